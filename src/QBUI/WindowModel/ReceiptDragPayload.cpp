#include "ReceiptDragPayload.h"

#include "ReceiptActions.h"
#include "ReceiptDragSession.h"
#include "ReceiptDragText.h"

#include <QMetaObject>
#include <QMimeData>
#include <QSet>

namespace qb::ui {

ReceiptActions* ReceiptDragPayload::sourceLibrary(const QList<QUuid>& ids, const ReceiptActions& target,
                                                  foundation::Date now)
{
    ReceiptActions* source = ReceiptDragSession::source();
    if (!source || source == &target || ids.isEmpty())
        return nullptr;
    const QSet<QUuid> dropped(ids.cbegin(), ids.cend());
    const QList<QUuid>& recorded = ReceiptDragSession::ids();
    if (dropped != QSet<QUuid>(recorded.cbegin(), recorded.cend()))
        return nullptr;
    return ReceiptDragSession::isCurrent(now, ReceiptDragSession::sourceLifetimeSeconds) ? source : nullptr;
}

void ReceiptDragPayload::load(const QList<const QMimeData*>& items, QObject* receiver,
                              std::function<void(const QStringList& texts)> completion)
{
    Q_ASSERT(receiver);
    bool anyText = false;
    QStringList texts;
    for (const QMimeData* item : items) {
        // Not hasText(): it also answers true for a drop of files alone.
        if (!item || !(item->hasFormat(QStringLiteral("text/plain")) ||
                       item->hasFormat(QStringLiteral("text/plain;charset=utf-8"))))
            continue;
        anyText = true;
        QString text = item->text();
        if (!parseReceiptDragText(text).isEmpty())
            texts.append(std::move(text));
    }
    if (!anyText) {
        completion({});
        return;
    }
    // Callers count on one order of events whatever the drop holds: the
    // drop is handled first, then the texts arrive.
    QMetaObject::invokeMethod(
        receiver, [completion = std::move(completion), texts = std::move(texts)] { completion(texts); },
        Qt::QueuedConnection);
}

} // namespace qb::ui
