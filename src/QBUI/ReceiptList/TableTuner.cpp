#include "TableTuner.h"

#include "TableHandle.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include <cstdlib>

namespace qb::ui {

TableTuner::TableTuner(TableHandle& handle, bool compact, QObject* parent)
    : QObject(parent)
    , handle_(&handle)
    , compact_(compact)
{}

void TableTuner::setCompact(bool compact)
{
    if (compact == compact_)
        return;
    compact_ = compact;
    if (handle_ && handle_->table())
        applyRowHeight(*handle_->table());
}

void TableTuner::attach(QTableView* table)
{
    if (!table)
        return;
    if (watched_ && watched_ != table) {
        watched_->viewport()->removeEventFilter(this);
        disconnect(heightWatch_);
    }
    if (watched_ != table) {
        watched_ = table;
        viewport_ = table->viewport();
        table->viewport()->installEventFilter(this);
        heightWatch_ = connect(table->verticalHeader(), &QHeaderView::sectionResized, this,
                               &TableTuner::enforceRowHeight);
    }
    QHeaderView* rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    applyRowHeight(*table);
    if (handle_)
        handle_->setTable(table);
}

void TableTuner::applyRowHeight(QTableView& table)
{
    const int height = rowHeight(compact_);
    QHeaderView* rows = table.verticalHeader();
    enforcing_ = true;
    // The style's minimum may lie above a compact row.
    rows->setMinimumSectionSize(height);
    rows->setDefaultSectionSize(height);
    for (int row = 0; row < rows->count(); ++row) {
        if (rows->sectionSize(row) != height && !rows->isSectionHidden(row))
            rows->resizeSection(row, height);
    }
    enforcing_ = false;
}

void TableTuner::enforceRowHeight()
{
    if (enforcing_ || !watched_)
        return;
    applyRowHeight(*watched_);
}

bool TableTuner::eventFilter(QObject* watched, QEvent* event)
{
    if (!viewport_ || watched != viewport_.data())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (restarting_)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            decided_ = false;
            pressedAt_ = mouse->position().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (restarting_)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint at = mouse->position().toPoint();
        // A range being swept that the pointer takes out of the table
        // sideways, towards the sidebar: a drag of what was pressed after all.
        if (sweeping_) {
            if (at.x() >= 0 && at.x() < static_cast<QWidget*>(viewport_.data())->width())
                return false;
            dragInstead(at, mouse->globalPosition().toPoint());
            return true;
        }
        if (decided_ || !watched_->dragEnabled())
            return false;
        const QPoint moved = at - pressedAt_;
        // The view picks drag or range selection at the first move; it sees
        // none until the way the pointer went is clear.
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return true;
        decided_ = true;
        if (std::abs(moved.y()) > std::abs(moved.x())) {
            dragWasEnabled_ = true;
            sweeping_ = true;
            beforeSweep_ = watched_->selectionModel()->selection();
            watched_->setDragEnabled(false);
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (!restarting_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pressed_ = false;
            sweeping_ = false;
            if (dragWasEnabled_) {
                dragWasEnabled_ = false;
                watched_->setDragEnabled(true);
            }
        }
        return false;
    default:
        return false;
    }
}

void TableTuner::dragInstead(const QPoint& at, const QPoint& globalAt)
{
    QTableView& table = *watched_;
    QWidget* viewport = table.viewport();
    sweeping_ = false;
    restarting_ = true;
    // The view ends its sweep, the selection is put back as it was when the
    // row was pressed, and the view sees the press again with dragging on:
    // its own drag of the pressed rows begins.
    const auto send = [viewport](QEvent::Type type, const QPoint& local, const QPoint& global,
                                 Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const QPoint offset = globalAt - at;
    send(QEvent::MouseButtonRelease, at, globalAt, Qt::LeftButton, Qt::NoButton);
    table.selectionModel()->select(beforeSweep_, QItemSelectionModel::ClearAndSelect);
    dragWasEnabled_ = false;
    table.setDragEnabled(true);
    send(QEvent::MouseButtonPress, pressedAt_, pressedAt_ + offset, Qt::LeftButton, Qt::LeftButton);
    const QPoint first = pressedAt_ + QPoint(at.x() < pressedAt_.x() ? -1 : 1, 0);
    send(QEvent::MouseMove, first, first + offset, Qt::NoButton, Qt::LeftButton);
    // Runs the drag until it ends (the button let go).
    send(QEvent::MouseMove, at, globalAt, Qt::NoButton, Qt::LeftButton);
    restarting_ = false;
    pressed_ = false;
}

} // namespace qb::ui
