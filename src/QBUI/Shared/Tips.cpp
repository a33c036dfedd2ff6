/*
 * Decides which tip may show, from three entries in the settings: the identifiers of the closed
 * tips, the day a tip was last shown, and which tip that was. `show` asks `mayShow`, which asks
 * `isClosed`; `show` and `close` write only when something differs, then emit `changed`. The
 * center caches none of these entries and reads the settings anew for each answer. One center
 * serves the process, made by `configure` and reached through `shared`.
 */
#include "Tips.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QVariantList>

#include <memory>

namespace qb::ui {

namespace {

std::unique_ptr<TipCenter>& sharedCenter()
{
    static std::unique_ptr<TipCenter> center;
    return center;
}

} // namespace

TipCenter::Content TipCenter::content(Tip tip)
{
    switch (tip) {
    case Tip::addReceipt:
        return {tr("Add your first receipt"),
                tr("Click + to type one in, then drop its photo or PDF on the attachment strip in the "
                   "inspector."),
                u"plus.circle"};
    case Tip::fileByDragging:
        return {tr("File receipts by dragging"),
                tr("Drag receipts onto a book, category or tag in the sidebar. Select several to move them "
                   "together."),
                u"hand.draw"};
    }
    return {};
}

// These texts are what the settings store. Changing one orphans the stored entry, so a tip already
// closed would show again.
QString TipCenter::identifier(Tip tip)
{
    switch (tip) {
    case Tip::addReceipt:
        return QStringLiteral("AddReceiptTip");
    case Tip::fileByDragging:
        return QStringLiteral("FileByDraggingTip");
    }
    return {};
}

void TipCenter::configure(foundation::Defaults& defaults, std::function<QDateTime()> now)
{
    if (!sharedCenter())
        replaceShared(&defaults, std::move(now));
}

TipCenter* TipCenter::shared()
{
    return sharedCenter().get();
}

void TipCenter::replaceShared(foundation::Defaults* defaults, std::function<QDateTime()> now)
{
    // Destroys the previous center, so a pointer taken from `shared` earlier must not be used
    // after this.
    sharedCenter() = defaults ? std::make_unique<TipCenter>(*defaults, std::move(now)) : nullptr;
}

TipCenter::TipCenter(foundation::Defaults& defaults, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
{}

QString TipCenter::today() const
{
    // The day turns at local midnight. ISO text such as "2026-03-09" lets two days be compared as
    // strings.
    return now_().toLocalTime().date().toString(Qt::ISODate);
}

bool TipCenter::isClosed(Tip tip) const
{
    const QVariantList closed = defaults_.list(closedKey.toString()).value_or(QVariantList());
    return closed.contains(identifier(tip));
}

bool TipCenter::mayShow(Tip tip) const
{
    if (isClosed(tip))
        return false;
    // With "2026-03-09" and "AddReceiptTip" stored, the dragging tip is refused for the rest of
    // that day and allowed on the 10th.
    if (defaults_.text(shownDayKey.toString()) != today())
        return true;
    return defaults_.text(shownTipKey.toString()) == identifier(tip);
}

bool TipCenter::show(Tip tip)
{
    if (!mayShow(tip))
        return false;
    const QString day = today();
    // Showing the same tip again on the same day neither writes nor signals. Otherwise a slot that
    // answers `changed` by calling `show` would recurse without end.
    if (defaults_.text(shownDayKey.toString()) != day ||
        defaults_.text(shownTipKey.toString()) != identifier(tip)) {
        defaults_.setValue(shownDayKey.toString(), day);
        defaults_.setValue(shownTipKey.toString(), identifier(tip));
        Q_EMIT changed();
    }
    return true;
}

void TipCenter::close(Tip tip)
{
    if (isClosed(tip))
        return;
    QVariantList closed = defaults_.list(closedKey.toString()).value_or(QVariantList());
    closed.append(identifier(tip));
    defaults_.setValue(closedKey.toString(), closed);
    Q_EMIT changed();
}

} // namespace qb::ui
