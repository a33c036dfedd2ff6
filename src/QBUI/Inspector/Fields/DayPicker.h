#pragma once

#include "QBUI/Shared/DayField.h"

#include "Platform/Foundation/Date.h"

#include <optional>

namespace qb::ui {

// The inspector's date field: the day of an instant in the person's time
// zone (today's when there is none; showing never writes), typed in the
// person's own way of writing dates or picked in the calendar (DayField).
// The row that shows it stores each day entered by its field's rule
// (ReceiptEdits::commitDay: at the time of day of the instant shown).
class DayPicker : public DayField {
    Q_OBJECT

public:
    explicit DayPicker(QWidget* parent = nullptr);

    void setInstant(const std::optional<foundation::Date>& instant);
    const foundation::Date& shown() const { return shown_; }
    // The day shown, or the day last chosen until the receipt shows it.
    QDate date() const { return day(); }

private:
    foundation::Date shown_;
};

} // namespace qb::ui
