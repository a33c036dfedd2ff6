/*
 * Shows whether a receipt is to be paid, by when, and whether that has happened. The due date and
 * the payment date on the receipt decide what is visible: no due date hides all but the first
 * switch, and no payment date hides the "Paid on" row. Switches and pickers write through edits(),
 * after which show() runs again.
 */
#include "PayByField.h"

#include "DayPicker.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Calendar.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {

// Members are initialised in the header's order, so due_ must stay declared ahead of the pickers
// and the switch that take it as parent.
PayByField::PayByField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , toPay_(new QCheckBox(tr("To pay"), this))
    , due_(new QWidget(this))
    , payBy_(new DayPicker(due_))
    , paid_(new QCheckBox(due_))
    , overdue_(warningLabel(tr("The Pay By date has passed.")))
    , paidOn_(new DayPicker(due_))
{
    rows()->addWidget(toPay_);
    auto* due = new QVBoxLayout(due_);
    due->setContentsMargins(0, 0, 0, 0);
    due->addWidget(labelledRow(tr("Pay by"), payBy_));
    due->addWidget(labelledRow(tr("Paid"), paid_));
    overdue_->setParent(due_);
    due->addWidget(overdue_);
    paidRow_ = labelledRow(tr("Paid on"), paidOn_);
    due->addWidget(paidRow_);
    rows()->addWidget(due_);

    // clicked, unlike toggled, is not emitted by setChecked(), so show() can set both switches
    // without starting an edit.
    connect(toPay_, &QCheckBox::clicked, this, &PayByField::setToPay);
    connect(paid_, &QCheckBox::clicked, this, &PayByField::setPaid);
    storesDays(payBy_, EditedField::payBy);
    storesDays(paidOn_, EditedField::paidAt);
}

void PayByField::setFieldLabel(const QString& label)
{
    toPay_->setText(QString(label).replace(u'&', QStringLiteral("&&")));
}

void PayByField::setToPay(bool on)
{
    if (!receipt())
        return;
    edits().setToPay(*receipt(), on);
    committed();
}

void PayByField::setPaid(bool paid)
{
    if (!receipt())
        return;
    edits().setPaid(*receipt(), paid);
    committed();
}

void PayByField::show(const core::Receipt& receipt)
{
    const bool due = receipt.payBy().has_value();
    toPay_->setChecked(due);
    due_->setVisible(due);
    // The controls inside due_ keep their old values while hidden; they are filled again once
    // there is a due date.
    if (!due)
        return;
    payBy_->setInstant(receipt.payBy());
    const bool paid = receipt.paidAt().has_value();
    paid_->setChecked(paid);
    overdue_->setVisible(core::LibraryActions::isPaymentOverdue(
        foundation::Date::now(), foundation::Calendar::current().gregorianEquivalent(), receipt));
    paidRow_->setVisible(paid);
    if (paid)
        paidOn_->setInstant(receipt.paidAt());
}

} // namespace qb::ui
