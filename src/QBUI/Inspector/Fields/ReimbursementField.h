#pragma once

#include "ReceiptFieldWidget.h"

#include "QBCore/Model/Reimbursement.h"

class QComboBox;

namespace qb::ui {

// Whether the receipt is to be reimbursed; the reimbursement date follows
// the state and has no control of its own.
class ReimbursementField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    ReimbursementField(LibraryModel& model, QWidget* parent = nullptr);

    QComboBox* picker() const { return picker_; }
    void choose(core::Reimbursement state);

protected:
    void show(const core::Receipt& receipt) override;

private:
    QComboBox* picker_;
};

} // namespace qb::ui
