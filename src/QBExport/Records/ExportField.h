#pragma once

#include "QBCore/Model/CustomFieldKind.h"

#include <QString>
#include <QUuid>

namespace qb::exporting {

// One custom field as a column of an export. The kind says how its texts
// read back: only number and money values become numbers in a workbook, so
// an identifier such as "00123" stays text. A plain value.
struct ExportField {
    QUuid id;
    QString name;
    core::CustomFieldKind kind = core::CustomFieldKind::text;
    friend bool operator==(const ExportField&, const ExportField&) = default;
};

} // namespace qb::exporting
