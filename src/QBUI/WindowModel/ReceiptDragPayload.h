#pragma once

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <functional>

class QMimeData;
class QObject;

namespace qb::ui {

class ReceiptActions;

// Reading dropped receipts: which texts of a drop name receipts, and whether
// the drop comes from another library's window. GUI thread only.
namespace ReceiptDragPayload {

// The actions of the window that a current drag of exactly these receipts
// came from, when that is another library's than `target`; none otherwise:
// no source (none recorded, cleared, or gone), the source is `target` itself, no ids,
// a set of ids other than the recorded one (order and repetitions do not
// count), or a drag that began ReceiptDragSession::sourceLifetimeSeconds or
// more before `now`. A caller given a source moves (or copies) the receipts
// from it, then clears ReceiptDragSession's source; otherwise it treats the
// ids as receipts of its own library.
ReceiptActions* sourceLibrary(const QList<QUuid>& ids, const ReceiptActions& target, foundation::Date now);

// Reads the plain text of every dropped item (in drop order) and calls `completion` once, on the GUI thread,
// with the texts in which parseReceiptDragText() finds at least one receipt id, each whole and in item order.
// Items without text, with other text, or with a text beyond maximumReceiptDragTextLength add nothing.
//
// The texts are read before returning, as a drop's data lives only while the
// drop is handled. With no item that offers text, `completion` runs at once,
// before returning, with no texts; otherwise it runs later from the event
// loop, and not at all when `receiver` is destroyed before then.
// Requires: `receiver` is not null and lives on the GUI thread.
void load(const QList<const QMimeData*>& items, QObject* receiver,
          std::function<void(const QStringList& texts)> completion);

} // namespace ReceiptDragPayload

} // namespace qb::ui
