#pragma once

#include "ReceiptFieldWidget.h"

#include "QBCore/Model/ReturnState.h"

class QComboBox;
class QLabel;

namespace qb::ui {

class DayPicker;

// The return of a purchase: its state and the date that goes with it
// ("Return by" with the overdue note, "Returned on", "Refunded on"). A
// refund (linked to a purchase, or with a negative total) shows none of it;
// the refund link takes its place.
class ReturnField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    ReturnField(LibraryModel& model, QWidget* parent = nullptr);

    QComboBox* statePicker() const { return state_; }
    DayPicker* returnByPicker() const { return returnBy_; }
    DayPicker* returnedOnPicker() const { return returnedOn_; }
    DayPicker* refundedOnPicker() const { return refundedOn_; }
    QLabel* overdueNote() const { return overdue_; }

    void chooseState(core::ReturnState state);

protected:
    void show(const core::Receipt& receipt) override;

private:
    QComboBox* state_;
    DayPicker* returnBy_;
    QWidget* returnByRow_;
    QLabel* overdue_;
    DayPicker* returnedOn_;
    QWidget* returnedRow_;
    DayPicker* refundedOn_;
    QWidget* refundedRow_;
};

} // namespace qb::ui
