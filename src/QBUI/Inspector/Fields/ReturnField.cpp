/*
 * Edits where a purchase stands in being returned, together with the one date that matters at that
 * stage. The state goes through chooseState() and the days through storesDays(), each tied to its
 * own edited field. show() fills the controls and decides which rows are visible from the receipt
 * alone, so a change of state swaps the date row when the receipt is shown again.
 */
#include "ReturnField.h"

#include "DayPicker.h"

#include "QBUI/Shared/StateTitles.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {

using core::ReturnState;

namespace {

// Box indexes map straight onto this table, so the entries must be added in the same order.
constexpr ReturnState states[] = {ReturnState::none, ReturnState::deciding, ReturnState::toReturn,
                                  ReturnState::returned, ReturnState::refunded};

} // namespace

ReturnField::ReturnField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , state_(new QComboBox(this))
    , returnBy_(new DayPicker(this))
    , overdue_(warningLabel(tr("The return deadline has passed.")))
    , returnedOn_(new DayPicker(this))
    , refundedOn_(new DayPicker(this))
{
    for (const ReturnState state : states)
        state_->addItem(StateTitles::returnState(state));
    state_->setAccessibleName(tr("Return"));
    rows()->addWidget(state_);
    returnByRow_ = labelledRow(tr("Return by"), returnBy_);
    rows()->addWidget(returnByRow_);
    rows()->addWidget(overdue_);
    returnedRow_ = labelledRow(tr("Returned on"), returnedOn_);
    rows()->addWidget(returnedRow_);
    refundedRow_ = labelledRow(tr("Refunded on"), refundedOn_);
    rows()->addWidget(refundedRow_);

    // activated reports a choice by the person, not setCurrentIndex(), so show() can set the box
    // without storing anything.
    connect(state_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(states)))
            chooseState(states[index]);
    });
    storesDays(returnBy_, EditedField::returnBy);
    storesDays(returnedOn_, EditedField::returnedAt);
    storesDays(refundedOn_, EditedField::refundedAt);
}

void ReturnField::chooseState(ReturnState state)
{
    if (!receipt())
        return;
    edits().setReturnState(*receipt(), state);
    committed();
}

void ReturnField::show(const core::Receipt& receipt)
{
    // A total of -5.00 makes a receipt a refund even with no purchase linked.
    const bool refund = receipt.refundOf() != nullptr || receipt.total() < foundation::Decimal(0);
    const ReturnState state = receipt.returnState();
    // The deadline is of use only before the goods go back: deciding and toReturn show "Return
    // by", while returned shows "Returned on" instead.
    const bool awaiting = state == ReturnState::deciding || state == ReturnState::toReturn;
    state_->setVisible(!refund);
    state_->setCurrentIndex(int(std::find(std::begin(states), std::end(states), state) - std::begin(states)));
    returnByRow_->setVisible(!refund && awaiting);
    overdue_->setVisible(!refund && core::LibraryActions::isReturnOverdue(foundation::Date::now(), receipt));
    returnedRow_->setVisible(!refund && state == ReturnState::returned);
    refundedRow_->setVisible(!refund && state == ReturnState::refunded);
    // Hidden pickers are set too, so none keeps a day from the receipt shown before.
    returnBy_->setInstant(receipt.returnBy());
    returnedOn_->setInstant(receipt.returnedAt());
    refundedOn_->setInstant(receipt.refundedAt());
}

} // namespace qb::ui
