#pragma once

#include "ReceiptFieldWidget.h"

namespace qb::ui {

class DayPicker;

// The date of purchase; shows the creation date while there is none, and
// a picked day becomes the purchase date (at the time of day shown).
class PurchaseDateField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    PurchaseDateField(LibraryModel& model, QWidget* parent = nullptr);

    DayPicker* picker() const { return picker_; }

protected:
    void show(const core::Receipt& receipt) override;

private:
    DayPicker* picker_;
};

} // namespace qb::ui
