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
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            decided_ = false;
            pressedAt_ = mouse->position().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || decided_ || !(mouse->buttons() & Qt::LeftButton) || !watched_->dragEnabled())
            return false;
        const QPoint moved = mouse->position().toPoint() - pressedAt_;
        // The view picks drag or range selection at the first move; it sees
        // none until the way the pointer went is clear.
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return true;
        decided_ = true;
        if (std::abs(moved.y()) > std::abs(moved.x())) {
            dragWasEnabled_ = true;
            watched_->setDragEnabled(false);
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pressed_ = false;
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

} // namespace qb::ui
