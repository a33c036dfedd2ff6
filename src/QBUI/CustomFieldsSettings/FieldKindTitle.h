#pragma once

#include "QBCore/Model/CustomFieldKind.h"

#include <QString>

namespace qb::ui {

// The name of a custom field's kind wherever the settings name it: "Text",
// "Number", "Amount", "Date", "Checkbox", "Choice List". GUI thread.
QString fieldKindTitle(core::CustomFieldKind kind);

} // namespace qb::ui
