#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;
class QFrame;

namespace qb::ui {

// A day typed or picked: a one-line field that shows a day in the person's
// numeric date format (DayText) and reads back a day typed over it in any
// way the person's locale writes dates, with a calendar that drops down
// from its trailing button, Alt+Down or F4. Up and Down step the day shown.
//
// A typed day is read when the editing finishes (Return, or the focus
// leaving after a change) and counts when it is another day than the one
// shown, so that tabbing through the field chooses nothing; text that
// names no day makes the alert sound and the day shown comes back. A day
// clicked in the calendar always counts, even the day shown.
//
// GUI thread only.
class DayField : public QLineEdit {
    Q_OBJECT

public:
    explicit DayField(QWidget* parent = nullptr);
    ~DayField() override;

    // The day shown (today until one is given).
    QDate day() const { return day_; }
    // Shows `day`, chooses nothing. While the field has the focus, the day
    // shown already keeps what is being typed.
    void setDay(const QDate& day);
    // The drop-down calendar, made on first use: making one for every field
    // of a form costs more than the rest of the form.
    QCalendarWidget* calendar();
    // Drops the calendar down below the field, the day shown chosen in it.
    void showCalendar();
    bool isCalendarShown() const;

Q_SIGNALS:
    // A day typed or picked in the calendar; the field shows it already.
    void dayEntered(const QDate& day);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readTyped();
    void choose(const QDate& day);
    void showDay();

    QDate day_;
    QPointer<QFrame> popup_;
    QCalendarWidget* calendar_ = nullptr;
};

} // namespace qb::ui
