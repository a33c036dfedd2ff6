/*
 * Stacks a list above an optional pane, with a divider between them that changes the pane's height
 * by mouse, arrow keys or assistive technology. Each route computes a height within the limits and
 * ends in setStoredHeight(), which saves it and lays the children out again. While a drag runs, a
 * temporary height takes the place of the stored one, and the release saves it. The divider
 * handles no input itself: the parent watches its events through an event filter.
 */
#include "ListWithPreview.h"

#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qb::ui {

namespace {

// The 1-point separator line with 3 points above and below it.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        // dividerFactory() recognises the divider by this name, since the class has no meta-object
        // of its own to cast to.
        setObjectName(QStringLiteral("previewDivider"));
        setAccessibleName(ListWithPreview::tr("Preview divider"));
        setCursor(Qt::SizeVerCursor);
        // Tab can reach the divider, which the arrow keys need; clicking it does not take the
        // focus.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 3, width(), 1), palette().color(QPalette::Mid));
    }
};

// The divider to assistive technology: its value is the pane's height in
// points, and increment and decrement step it by 40 within its limits.
class DividerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    DividerAccessible(QWidget* divider, ListWithPreview* area)
        : QAccessibleWidget(divider, QAccessible::Splitter)
        , area_(area)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            const long points = std::lround(area_->currentHeight());
            // The number goes in twice: as the count that selects the plural form, and as the text
            // for %1.
            return ListWithPreview::tr("%1 points", nullptr, static_cast<int>(points)).arg(points);
        }
        return QAccessibleWidget::text(kind);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the value interface sits at its own address inside the object, so
        // the cast must come before the conversion to void*.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& name) override
    {
        if (name == increaseAction() || name == decreaseAction())
            area_->setStoredHeight(ListWithPreview::steppedHeight(area_->currentHeight(),
                                                                  name == increaseAction(), area_->height()));
        else
            QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override { return std::round(area_->currentHeight()); }
    void setCurrentValue(const QVariant& value) override
    {
        // std::clamp needs its lower bound not to exceed the upper one; maxHeight() guarantees
        // that by never going below the minimum.
        area_->setStoredHeight(std::clamp(value.toDouble(), ListWithPreview::minimumPaneHeight,
                                          ListWithPreview::maxHeight(area_->height())));
    }
    // Depends on the area's current height, so the limit moves when the area is resized.
    QVariant maximumValue() const override { return ListWithPreview::maxHeight(area_->height()); }
    QVariant minimumValue() const override { return ListWithPreview::minimumPaneHeight; }
    QVariant minimumStepSize() const override { return ListWithPreview::keyboardStep; }

private:
    QPointer<ListWithPreview> area_;
};

// Qt offers objects of other kinds here as well; a null result leaves them to the remaining
// factories.
QAccessibleInterface* dividerFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->objectName() != QStringLiteral("previewDivider"))
        return nullptr;
    if (auto* area = qobject_cast<ListWithPreview*>(widget->parentWidget()))
        return new DividerAccessible(widget, area);
    return nullptr;
}

} // namespace

double ListWithPreview::maxHeight(double areaHeight)
{
    // In an area too short for both, the pane's minimum wins and the list gives up its reserve.
    return std::max(minimumPaneHeight, areaHeight - listReserve);
}

double ListWithPreview::shownHeight(double areaHeight, double stored)
{
    // Because the upper limit is never below the minimum, the result lies between the two for any
    // finite stored height.
    return std::min(maxHeight(areaHeight), std::max(minimumPaneHeight, stored));
}

double ListWithPreview::draggedHeight(double start, double dragged, double areaHeight)
{
    // The pane lies below the divider, so dragging down shrinks it: from 300, a drag of +50 asks
    // for 250 and one of -50 for 350, before the limits apply.
    return shownHeight(areaHeight, start - dragged);
}

double ListWithPreview::steppedHeight(double shown, bool taller, double areaHeight)
{
    return shownHeight(areaHeight, shown + (taller ? keyboardStep : -keyboardStep));
}

ListWithPreview::ListWithPreview(QWidget* list, QWidget* pane, foundation::Defaults& defaults,
                                 QWidget* parent)
    : QWidget(parent)
    , list_(list)
    , pane_(pane)
    , defaults_(defaults)
{
    // Before the divider exists: an interface asked for earlier would be
    // the plain one, kept for the divider's life.
    static const bool accessible = [] {
        QAccessible::installFactory(dividerFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    divider_ = new Divider(this);
    list_->setParent(this);
    pane_->setParent(this);
    divider_->installEventFilter(this);
    // Comes last because it touches all three children; the pane starts hidden and the list fills
    // the area.
    setShowsPane(false);
}

double ListWithPreview::storedHeight() const
{
    const QString key = core::AppSettings::previewPaneHeightKey.toString();
    // Falls back from a real number to an integer and then to the default, so a height saved as a
    // whole number is still read.
    const double stored = defaults_.real(key).value_or(
        static_cast<double>(defaults_.integer(key).value_or(core::AppSettings::previewPaneDefaultHeight)));
    return std::isfinite(stored) ? stored : core::AppSettings::previewPaneDefaultHeight;
}

void ListWithPreview::setStoredHeight(double height)
{
    // Saved exactly as given; the limits are applied when it is read for display. A stored 500
    // shows as 300 where the area allows 300, and returns to 500 once there is room again.
    defaults_.setValue(core::AppSettings::previewPaneHeightKey.toString(), height);
    arrange();
}

double ListWithPreview::currentHeight() const
{
    // A height being dragged takes precedence over the stored one, so arrange() follows the
    // pointer without a settings write.
    return shownHeight(height(), dragged_.value_or(storedHeight()));
}

void ListWithPreview::setShowsPane(bool shows)
{
    // Set before arrange(), which reads it to choose the layout.
    showsPane_ = shows;
    pane_->setVisible(shows);
    divider_->setVisible(shows);
    arrange();
}

void ListWithPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ListWithPreview::arrange()
{
    if (!showsPane_) {
        list_->setGeometry(rect());
        return;
    }
    const int pane = static_cast<int>(std::lround(currentHeight()));
    // The list gets what the pane and divider leave, and never a negative height when the area is
    // shorter than both together.
    const int list = std::max(0, height() - pane - dividerHeight);
    list_->setGeometry(0, 0, width(), list);
    divider_->setGeometry(0, list, width(), dividerHeight);
    pane_->setGeometry(0, list + dividerHeight, width(), pane);
    divider_->setAccessibleDescription(tr("%1 points", nullptr, pane).arg(pane));
}

bool ListWithPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != divider_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            break;
        // Global coordinates are needed because the divider moves under the pointer during the
        // drag, which would shift local ones.
        pressY_ = press->globalPosition().y();
        dragStart_.reset();
        dragged_.reset();
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!(move->buttons() & Qt::LeftButton))
            break;
        const double dragged = move->globalPosition().y() - pressY_;
        // Movement under one point does not start a drag, so a plain click stores nothing.
        if (!dragStart_ && std::abs(dragged) < 1)
            return true;
        if (!dragStart_)
            dragStart_ = currentHeight();
        // Stored once, on release: storing writes the settings file.
        dragged_ = draggedHeight(*dragStart_, dragged, height());
        arrange();
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragStart_.reset();
        // The exchange clears dragged_ before setStoredHeight() lays out, so that layout already
        // uses the saved height. Without a drag it is empty and nothing is written.
        if (const std::optional<double> dragged = std::exchange(dragged_, std::nullopt))
            setStoredHeight(*dragged);
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            break;
        // Up makes the pane taller, matching the direction in which the divider moves.
        setStoredHeight(steppedHeight(currentHeight(), key == Qt::Key_Up, height()));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qb::ui
