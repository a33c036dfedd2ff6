#pragma once

#include "CSVColumn.h"

#include "QBExport/Records/ExportField.h"
#include "QBExport/Records/ExportReceipt.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The application's own CSV layout for receipts: a header of the 33 column
// titles and one title per custom field, then one row per receipt. The CSV
// import reads it back, so every title and field text here is a contract
// between the two: see CSVColumn. Pure functions; any thread.
//
// Texts that a spreadsheet would take for a formula carry an apostrophe
// (CSVWriter::guardFormula): the text columns (CSVColumn's isText, the
// bill period among them), custom values that are no plain number, and
// the custom fields' titles.
namespace qb::exporting::ReceiptCSV {

// The whole file: UTF-8 with a byte-order mark, "," between fields, CR LF
// after every line. With `negativeAmounts` the total, tax and tip are
// written negated (zero as it is).
QByteArray makeText(const QList<ExportReceipt>& receipts, const QList<ExportField>& customFields,
                    const foundation::Calendar& calendar, bool negativeAmounts);

// The header row: the 33 titles, then each custom field's name (with
// " (Custom)" when it equals one of the 33), guarded.
QStringList header(const QList<ExportField>& customFields);
// One receipt's row.
QStringList row(const ExportReceipt& receipt, const QList<ExportField>& customFields,
                const foundation::Calendar& calendar, bool negativeAmounts);

// The text of one fixed cell.
QString fieldText(CSVColumn column, const ExportReceipt& receipt, const foundation::Calendar& calendar,
                  bool negativeAmounts);

// "yyyy-mm-dd" of the date's day in `calendar`.
QString dayString(foundation::Date date, const foundation::Calendar& calendar);
// The plain decimal text with at least `fractionDigits` digits after the
// point (more digits go out as they are): 12.5 in two digits is "12.50".
QString amountText(const foundation::Decimal& amount, int fractionDigits);

// Names joined by "; ", a backslash before every ";" and every backslash in
// a name; splitList reads it back (names trimmed, empty ones dropped).
QString joinList(const QStringList& names);
QStringList splitList(const QString& text);

} // namespace qb::exporting::ReceiptCSV
