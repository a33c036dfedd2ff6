#pragma once

#include "QBExport/Report/ReportColumn.h"

namespace qb::ui {

// The columns of reports live with the report itself, in the export module.
using ReportColumn = exporting::ReportColumn;

} // namespace qb::ui
