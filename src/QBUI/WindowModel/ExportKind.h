#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <array>

namespace qb::ui {

// What the export sheet writes: a workbook, the receipt CSV, a PDF report
// or the original files. A plain value; its identity is its raw value, and a
// raw value outside the table makes no kind.
enum class ExportKind { excel, csv, pdf, originals };

constexpr auto rawCases(ExportKind)
{
    using foundation::RawCase;
    return std::array{RawCase{ExportKind::excel, u"excel"}, RawCase{ExportKind::csv, u"csv"},
                      RawCase{ExportKind::pdf, u"pdf"}, RawCase{ExportKind::originals, u"originals"}};
}

} // namespace qb::ui
