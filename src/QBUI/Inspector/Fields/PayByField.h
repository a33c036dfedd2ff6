#pragma once

#include "ReceiptFieldWidget.h"

class QCheckBox;
class QLabel;

namespace qb::ui {

class DayPicker;

// The bill to pay: "To pay" turned on sets the due date 30 days after the
// receipt's date, turned off clears both the due date and the payment.
// While due: the due date, "Paid" (the payment date kept or set to now),
// the overdue note while unpaid past the due day, and the payment date.
class PayByField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    PayByField(LibraryModel& model, QWidget* parent = nullptr);

    // The person's name for the field, on its switch.
    void setFieldLabel(const QString& label);

    QCheckBox* toPaySwitch() const { return toPay_; }
    DayPicker* payByPicker() const { return payBy_; }
    QCheckBox* paidSwitch() const { return paid_; }
    DayPicker* paidOnPicker() const { return paidOn_; }
    QLabel* overdueNote() const { return overdue_; }

    void setToPay(bool on);
    void setPaid(bool paid);

protected:
    void show(const core::Receipt& receipt) override;

private:
    QCheckBox* toPay_;
    QWidget* due_;
    DayPicker* payBy_;
    QCheckBox* paid_;
    QLabel* overdue_;
    QWidget* paidRow_;
    DayPicker* paidOn_;
};

} // namespace qb::ui
