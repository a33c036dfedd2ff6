#pragma once

#include "XLSXWorkbook.h"

#include "QBExport/Records/ExportSet.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QCoreApplication>

namespace qb::exporting {

// An export set laid out as the sheets of an Excel workbook: the receipts
// (one sheet, or one per book), each a row of typed cells with a filter
// row, a frozen header and per-currency total rows whose SUMIF formulas
// still add up after the person filters or edits; then Categories (each
// year's spending by category) and Tax Summary (each year's tax-form
// lines), both from the yearly reports over the set's facts, in the base
// currency alone. Pure; any thread; never fails.
class ReceiptWorkbook {
    Q_DECLARE_TR_FUNCTIONS(ReceiptWorkbook)

public:
    struct Options {
        // One receipts sheet per book instead of one for all receipts.
        bool sheetPerBook = false;
        // Splits dates into days; callers pass the person's (Gregorian).
        foundation::Calendar calendar = foundation::Calendar::current();
    };

    static XLSXWorkbook build(const ExportSet& set, const Options& options);
};

} // namespace qb::exporting
