#pragma once

#include "ReceiptFieldWidget.h"

class QCheckBox;

namespace qb::ui {

class DayPicker;

// The warranty: turned on, it runs one calendar year from the receipt's
// date (29 February gives 28 February); turned off, it is cleared.
class WarrantyField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    WarrantyField(LibraryModel& model, QWidget* parent = nullptr);

    // The person's name for the field, on its switch.
    void setFieldLabel(const QString& label);

    QCheckBox* warrantySwitch() const { return switch_; }
    DayPicker* untilPicker() const { return until_; }

    void setWarranty(bool on);

protected:
    void show(const core::Receipt& receipt) override;

private:
    QCheckBox* switch_;
    DayPicker* until_;
    QWidget* untilRow_;
};

} // namespace qb::ui
