#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <QItemSelection>
#include <QTableView>

namespace qb::ui {

class TableHandle;

// Tunes the receipt table view: a fixed row height for regular or compact
// rows, put back whenever anything else changes it, and rows that a drag
// takes along only when the pointer first moves sideways (moving up or
// down from a pressed row selects a range instead, until the pointer leaves
// the table sideways: then the rows selected at the press are dragged after
// all, as the way to the sidebar's books, categories, tags and folders often
// begins steeply). Records the tuned
// table in the list's handle. GUI thread only.
class TableTuner : public QObject {
    Q_OBJECT

public:
    TableTuner(TableHandle& handle, bool compact, QObject* parent = nullptr);

    static int rowHeight(bool compact) { return compact ? 20 : 24; }

    bool compact() const { return compact_; }
    // The handle's table, when it has one, takes the new height at once.
    void setCompact(bool compact);

    // Tunes `table` and makes it the handle's table; a table tuned before is
    // left as it is and no longer watched.
    void attach(QTableView* table);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyRowHeight(QTableView& table);
    void enforceRowHeight();
    // The sweep of a range left the table sideways at `at`: the view drags
    // the rows that were selected at the press instead.
    void dragInstead(const QPoint& at, const QPoint& globalAt);

    QPointer<TableHandle> handle_;
    bool compact_;
    QPointer<QTableView> watched_;
    // Its viewport as a plain object: eventFilter() sees the viewport's last
    // events while the table is being destroyed, and touches no table then.
    QPointer<QObject> viewport_;
    QMetaObject::Connection heightWatch_;
    bool enforcing_ = false;
    // The gesture of the left button held in the table.
    QPoint pressedAt_;
    bool pressed_ = false;
    bool decided_ = false;
    bool dragWasEnabled_ = false;
    // A range is being swept; the selection it began from.
    bool sweeping_ = false;
    QItemSelection beforeSweep_;
    // The view is being sent the gesture again (dragInstead).
    bool restarting_ = false;
};

} // namespace qb::ui
