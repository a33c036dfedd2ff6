#include "DayPicker.h"

#include "QBUI/ReceiptEditing/FieldRule.h"

namespace qb::ui {

DayPicker::DayPicker(QWidget* parent)
    : DayField(parent)
{}

void DayPicker::setInstant(const std::optional<foundation::Date>& instant)
{
    setDay(FieldRule::dayOf(instant.value_or(foundation::Date::now())));
}

} // namespace qb::ui
