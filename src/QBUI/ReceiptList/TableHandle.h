#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

#include <QTableView>
class QWidget;

namespace qb::ui {

// One per receipt table: how the parts of the list reach the table view
// once a tuner has tuned it (TableTuner). It holds the table weakly: empty
// until then, and again once that table is gone; whatever goes through it
// is skipped while it is empty. GUI thread only.
class TableHandle : public QObject {
    Q_OBJECT

public:
    explicit TableHandle(QObject* parent = nullptr);
    ~TableHandle() override;

    QTableView* table() const { return table_; }
    void setTable(QTableView* table);

    // The input event the application is handling at this moment: a mouse
    // button pressed or released, or a key pressed, and the window it went
    // to. None between events (a change made by a timer or a queued call).
    struct InputEvent {
        enum class Kind { mouseButton, keyPress };
        Kind kind = Kind::mouseButton;
        QPointer<QWidget> window;
        QPointF globalPosition;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    };
    const std::optional<InputEvent>& currentEvent() const { return current_; }

    // After the selection changed by a click in the table (or its scroll
    // area) or by a plain or shifted key other than Tab in its window, puts
    // the focus back on the table on the next turn and again 0.15 s later,
    // so that the selection's side effects elsewhere do not keep it.
    // `editing` tells, when each runs, whether an in-cell edit is active.
    void keepFocusAfterSelection(std::function<bool()> editing);

Q_SIGNALS:
    // The in-cell editor follows the table from here.
    void tableChanged(QTableView* table);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QTableView> table_;
    std::optional<InputEvent> current_;
    bool clearQueued_ = false;
};

// Gives `table` the keyboard focus of `window` unless it has it already or
// an in-cell edit holds it: `editing` (the editor's field is active) or an
// editor open inside the table.
void focusListTable(QWidget* window, QTableView* table, bool editing);

} // namespace qb::ui
