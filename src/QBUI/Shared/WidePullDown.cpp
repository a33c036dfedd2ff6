/*
 * Pairs a push button's menu with a list of callbacks by position. `setContent` fills the menu and
 * `actions_` in one pass, and a triggered entry calls `choose` with its index. Both size hints go
 * through `fittedSize`. The title is shortened only while painting, so `title_` and the accessible
 * name keep the full text.
 */
#include "WidePullDown.h"

#include "QBUI/Shared/MenuText.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace qb::ui {

namespace {

constexpr int noOfferWidth = 220;
constexpr int leastWidth = 80;
constexpr int fallbackHeight = 22;

} // namespace

WidePullDown::WidePullDown(QWidget* parent)
    : QPushButton(parent)
    , menu_(new QMenu(this))
{
    // Stretches and shrinks with the width it is given.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMenu(menu_);
}

void WidePullDown::setContent(const QString& title, QList<Item> items)
{
    title_ = title;
    setText(menuText(title));
    setAccessibleName(title);
    actions_.clear();
    // The items may be replaced from the action of one of them: the old ones
    // go once that action has returned.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    for (int index = 0; index < items.size(); ++index) {
        Item& item = items[index];
        // Stored before the separator check, so a separator takes a slot too and the entries after
        // it keep their index in the item list.
        actions_.push_back(std::move(item.action));
        if (item.title.isEmpty()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(menuText(item.title));
        connect(action, &QAction::triggered, this, [this, index] { choose(index); });
    }
    updateGeometry();
}

void WidePullDown::choose(int index)
{
    // An item may come without an action; calling an empty std::function would throw.
    if (index < 0 || std::size_t(index) >= actions_.size() || !actions_[std::size_t(index)])
        return;
    // The action may update this button, replacing the list it came from.
    const std::function<void()> action = actions_[std::size_t(index)];
    action();
}

// With no width offered, an intrinsic width of 180 gives 220 and one of 300 gives 300. An offered
// width replaces both: 150.4 gives 150 even if the title needs more, and 50 is raised to 80.
QSize WidePullDown::fittedSize(std::optional<qreal> offeredWidth, QSize intrinsic)
{
    int width = std::max(noOfferWidth, intrinsic.width());
    if (offeredWidth && std::isfinite(*offeredWidth))
        width = int(std::lround(*offeredWidth));
    width = std::max(leastWidth, width);
    const int height = intrinsic.height() > 0 ? intrinsic.height() : fallbackHeight;
    return {width, height};
}

QSize WidePullDown::sizeHint() const
{
    return fittedSize(std::nullopt, QPushButton::sizeHint());
}

QSize WidePullDown::minimumSizeHint() const
{
    // Offering the least width keeps the minimum at 80 however long the title is, so a long title
    // cannot stop a layout from shrinking the button.
    return fittedSize(qreal(leastWidth), QPushButton::sizeHint());
}

void WidePullDown::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int room = contents.width() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this) -
                     2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    // Elided before `menuText` is applied, so the width is measured on the title as written. The
    // room can go negative on a very narrow button, hence the floor at 0.
    option.text = menuText(option.fontMetrics.elidedText(title_, Qt::ElideRight, std::max(0, room)));
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace qb::ui
