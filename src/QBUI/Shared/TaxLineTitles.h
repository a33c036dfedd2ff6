#pragma once

#include "QBCore/Model/TaxLine.h"

#include <QString>

namespace qb::ui {

// The title a tax line is shown under, localized: "Schedule C 16a: Mortgage
// interest" for a Schedule C line (the line label passed as printed, letters
// included), the title alone for the personal medical line.
QString titleText(core::TaxLine line);

} // namespace qb::ui
