#pragma once

#include "Platform/Foundation/Date.h"

#include <QDateEdit>

#include <optional>

namespace qb::ui {

// A date picker that shows the day of an instant in the person's time zone
// (today's when there is none; showing never writes). dayChosen() carries
// the picked day at the shown instant's time of day. A day picked in the
// calendar always counts, even the day shown; a typed day counts when the
// editing ends on another day than the one shown, so tabbing through the
// field writes nothing. Text that is no date never gets past the editor.
class DayPicker : public QDateEdit {
    Q_OBJECT

public:
    explicit DayPicker(QWidget* parent = nullptr);

    void setInstant(const std::optional<foundation::Date>& instant);
    const foundation::Date& shown() const { return shown_; }
    // `day` at the time of day of the shown instant.
    foundation::Date instantOn(const QDate& day) const;
    // The pop-up calendar, made on first use: making one for every picker
    // of a form costs more than the rest of the form.
    QCalendarWidget* calendar();

Q_SIGNALS:
    void dayChosen(const foundation::Date& instant);

protected:
    // The calendar pops up from a click or a key: it is made just before.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDate shownDay() const;

    foundation::Date shown_;
    bool calendarConnected_ = false;
};

} // namespace qb::ui
