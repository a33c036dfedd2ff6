/*
 * Keeps the full instant beside the day DayField displays, so its time of day remains available
 * through shown().
 */
#include "DayPicker.h"

#include "QBUI/ReceiptEditing/FieldRule.h"

namespace qb::ui {

DayPicker::DayPicker(QWidget* parent)
    : DayField(parent)
    , shown_(foundation::Date::now())
{}

void DayPicker::setInstant(const std::optional<foundation::Date>& instant)
{
    shown_ = instant.value_or(foundation::Date::now());
    setDay(FieldRule::dayOf(shown_));
}

} // namespace qb::ui
