#pragma once

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QPointer>
#include <QUuid>

namespace qb::ui {

class ReceiptActions;

// The current receipt drag, one record for the whole process: the actions
// of the window the drag began in, the dragged receipts and when it began. Kept in
// memory only, never saved. A new drag out of any window replaces all three
// values; a drop on the same library leaves them; a completed move or copy
// into another library clears only the source.
//
// GUI thread only.
class ReceiptDragSession {
public:
    // How long a record counts as current when a drop is tested for coming
    // from another library (ReceiptDragPayload::sourceLibrary).
    static constexpr double sourceLifetimeSeconds = 300;
    // How long it counts as current when a window falls back on it for
    // dropped items that carry no text.
    static constexpr double fallbackLifetimeSeconds = 120;

    // The actions of the library window the drag began in; none at launch,
    // after clearSource(), and by itself once they are gone.
    static ReceiptActions* source();
    // The dragged receipts in the order recorded; empty at launch.
    static const QList<QUuid>& ids();
    // When the drag began; the distant past at launch.
    static foundation::Date startedAt();

    // A drag of `ids` began in `source`'s window at `now`.
    static void record(ReceiptActions* source, QList<QUuid> ids, foundation::Date now);
    // The dragged receipts were moved or copied into another library.
    static void clearSource();

    // Whether the drag began less than `lifetimeSeconds` before `now`
    // (exactly that long before is too old).
    static bool isCurrent(foundation::Date now, double lifetimeSeconds);

    ReceiptDragSession() = delete;
};

} // namespace qb::ui
