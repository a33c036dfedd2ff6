/*
 * Keeps the latest receipt drag in one function-local static, which record() overwrites whole and
 * clearSource() resets in part.
 */
#include "ReceiptDragSession.h"

#include "ReceiptActions.h"

namespace qb::ui {
namespace {

struct Record {
    // Turns null by itself when the actions are destroyed, so source() never hands out a dangling
    // pointer.
    QPointer<ReceiptActions> source;
    QList<QUuid> ids;
    foundation::Date startedAt = foundation::Date::distantPast();
};

Record& current()
{
    static Record record;
    return record;
}

} // namespace

ReceiptActions* ReceiptDragSession::source()
{
    return current().source.data();
}

const QList<QUuid>& ReceiptDragSession::ids()
{
    return current().ids;
}

foundation::Date ReceiptDragSession::startedAt()
{
    return current().startedAt;
}

void ReceiptDragSession::record(ReceiptActions* source, QList<QUuid> ids, foundation::Date now)
{
    Record& record = current();
    record.source = source;
    record.ids = std::move(ids);
    record.startedAt = now;
}

void ReceiptDragSession::clearSource()
{
    // The ids and start time stay, so isCurrent() may still be true when there is no source.
    current().source.clear();
}

bool ReceiptDragSession::isCurrent(foundation::Date now, double lifetimeSeconds)
{
    return now.timeIntervalSinceReferenceDate() - current().startedAt.timeIntervalSinceReferenceDate() <
           lifetimeSeconds;
}

} // namespace qb::ui
