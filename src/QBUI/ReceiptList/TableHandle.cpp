#include "TableHandle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>

namespace qb::ui {

namespace {

// The second try at keeping the focus, after the views the selection
// changed have settled.
constexpr int keepFocusAgainMs = 150;

} // namespace

TableHandle::TableHandle(QObject* parent)
    : QObject(parent)
{
    // Qt has no "current event": the handle notes the input events as they
    // are delivered and forgets each on the next turn of the loop.
    qApp->installEventFilter(this);
}

TableHandle::~TableHandle()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TableHandle::setTable(QTableView* table)
{
    if (table_ == table)
        return;
    table_ = table;
    Q_EMIT tableChanged(table);
}

bool TableHandle::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    InputEvent noted;
    noted.window = widget->window();
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        noted.kind = InputEvent::Kind::keyPress;
        noted.key = key->key();
        noted.modifiers = key->modifiers();
    } else {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        noted.kind = InputEvent::Kind::mouseButton;
        noted.globalPosition = mouse->globalPosition();
        noted.modifiers = mouse->modifiers();
    }
    current_ = noted;
    if (!clearQueued_) {
        clearQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            clearQueued_ = false;
            current_.reset();
        });
    }
    return false;
}

void TableHandle::keepFocusAfterSelection(std::function<bool()> editing)
{
    QTableView* table = table_;
    if (!table || !table->window() || !current_ || current_->window != table->window())
        return;
    if (current_->kind == InputEvent::Kind::mouseButton) {
        // The scroll area is the table itself here: its viewport and headers.
        const QRect bounds(table->mapToGlobal(QPoint(0, 0)), table->size());
        if (!bounds.contains(current_->globalPosition.toPoint()))
            return;
    } else {
        const Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (current_->key == Qt::Key_Tab || current_->key == Qt::Key_Backtab || (current_->modifiers & held))
            return;
    }
    const QPointer<QTableView> target = table;
    const auto focus = [target, editing] {
        if (target)
            focusListTable(target->window(), target, editing && editing());
    };
    QTimer::singleShot(0, table, focus);
    QTimer::singleShot(keepFocusAgainMs, table, focus);
}

void focusListTable(QWidget* window, QTableView* table, bool editing)
{
    if (!window || !table || window->focusWidget() == table)
        return;
    if (editing)
        return;
    // A delegate's editor open in a cell.
    const QWidget* focused = window->focusWidget();
    if (focused && focused != table->viewport() && table->isAncestorOf(focused))
        return;
    table->setFocus(Qt::OtherFocusReason);
}

} // namespace qb::ui
