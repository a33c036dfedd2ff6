#include "DayPicker.h"

#include "Platform/Foundation/Calendar.h"

namespace qb::ui {

namespace {

QDateTime local(const foundation::Date& instant)
{
    return instant.clampedToDistantRange().toDateTime().toTimeZone(
        foundation::Calendar::current().timeZone());
}

} // namespace

DayPicker::DayPicker(QWidget* parent)
    : DayField(parent)
    , shown_(foundation::Date::now())
{
    connect(this, &DayField::dayEntered, this,
            [this](const QDate& day) { Q_EMIT dayChosen(instantOn(day)); });
}

void DayPicker::setInstant(const std::optional<foundation::Date>& instant)
{
    shown_ = instant.value_or(foundation::Date::now());
    setDay(local(shown_).date());
}

foundation::Date DayPicker::instantOn(const QDate& day) const
{
    const QDateTime at(day, local(shown_).time(), foundation::Calendar::current().timeZone());
    return foundation::Date::fromDateTime(at);
}

} // namespace qb::ui
