/*
 * Lets the person choose a receipt's reimbursement state from a combo box. A choice goes through
 * choose() to the receipt edits and then to committed(), while show() turns the stored state back
 * into a position in the box. Both directions rely on the same table of states.
 */
#include "ReimbursementField.h"

#include "QBUI/Shared/StateTitles.h"

#include "QBCore/Model/Receipt.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace qb::ui {

using core::Reimbursement;

namespace {

// The box is filled in this order, so a box index doubles as an index here: pending is 1 both when
// chosen and when shown.
constexpr Reimbursement states[] = {Reimbursement::none, Reimbursement::pending, Reimbursement::reimbursed};

} // namespace

ReimbursementField::ReimbursementField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , picker_(new QComboBox(this))
{
    for (const Reimbursement state : states)
        picker_->addItem(StateTitles::reimbursement(state));
    picker_->setAccessibleName(tr("Reimbursement"));
    rows()->addWidget(picker_);
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(states)))
            choose(states[index]);
    });
}

void ReimbursementField::choose(Reimbursement state)
{
    if (!receipt())
        return;
    edits().setReimbursement(*receipt(), state);
    committed();
}

void ReimbursementField::show(const core::Receipt& receipt)
{
    const auto at = std::find(std::begin(states), std::end(states), receipt.reimbursement());
    picker_->setCurrentIndex(int(at - std::begin(states)));
}

} // namespace qb::ui
