#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Records of fields to CSV bytes. Pure functions; any thread.
namespace qb::exporting::CSVWriter {

// UTF-8 with a byte-order mark, each row's fields escaped and joined by
// `delimiter`, every row (the last one too) ended by CR LF. No rows give the
// mark alone.
QByteArray data(const QList<QStringList>& rows, QChar delimiter);

// One row as data() writes it, its CR LF included, appended to `text`.
void appendRow(QString& text, const QStringList& row, QChar delimiter);

// `text` without control characters other than tab, line feed and carriage
// return (C0, DEL and C1): what no field of a file written here carries.
QString withoutControls(const QString& text);

// The field without stray controls (withoutControls), quoted (its double
// quotes doubled) when it holds the delimiter, a double quote or a line
// end, or begins or ends with white space; as it is otherwise (an empty
// field as nothing).
QString escapeField(const QString& field, QChar delimiter);

// The text without stray controls, with an apostrophe before it when a
// spreadsheet would read it as a formula: it begins with "=", "+", "-",
// "@", a tab or a carriage return.
QString guardFormula(const QString& text);

} // namespace qb::exporting::CSVWriter
