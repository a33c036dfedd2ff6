#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

// The receipts text: the one form in which dragged receipts travel, between
// the application's own views and window model and out to other
// applications (as UTF-8 plain text):
//
//   quillbin-receipts:<UUID>,<UUID>,...
//
// - the prefix exactly, lower case, nothing before it;
// - each receipt's id in the 36-character 8-4-4-4-12 form, written with
//   upper-case letters; read in either case;
// - a single "," between two ids; no spaces, no line break, nothing else
//   (no library, count or version). No ids gives the prefix alone.
//
// The text names receipts only; which library they come from is known from
// ReceiptDragSession. Built only by receiptDragText() and read only by
// parseReceiptDragText(). Pure functions; any thread.
namespace qb::ui {

inline constexpr QStringView receiptDragPrefix = u"quillbin-receipts:";

// The most receipts a text names when read: a drop of more names is refused
// as a whole rather than cut short.
inline constexpr qsizetype maximumReceiptDragIDs = 100000;
// The longest text read: the prefix and maximumReceiptDragIDs ids with
// their separators. A longer text is read as naming nothing, without being
// scanned.
inline constexpr qsizetype maximumReceiptDragTextLength =
    receiptDragPrefix.size() + maximumReceiptDragIDs * 37 - 1;

// The prefix followed by the ids in the given order, duplicates included,
// joined by ",".
QString receiptDragText(const QList<QUuid>& ids);

// The ids a text names, in text order, duplicates kept. Never fails:
// - a text that does not begin with the prefix (compared exactly, case and
//   all), or that is longer than maximumReceiptDragTextLength, names none;
// - the rest is split at every ","; empty pieces add nothing, so a leading,
//   trailing or doubled "," changes nothing;
// - each piece must be exactly a UUID in the 36-character form; any other
//   piece (spaces, braces, a missing hyphen) is skipped, never trimmed.
QList<QUuid> parseReceiptDragText(QStringView text);

} // namespace qb::ui
