/*
 * Ties a check box to a day row: a click goes through setWarranty() to the shared edits, and
 * show() sets both from the stored date, so the row is visible only while there is one.
 */
#include "WarrantyField.h"

#include "DayPicker.h"

#include "QBCore/Model/Receipt.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace qb::ui {

WarrantyField::WarrantyField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , switch_(new QCheckBox(tr("Warranty"), this))
    , until_(new DayPicker(this))
{
    rows()->addWidget(switch_);
    untilRow_ = labelledRow(tr("Warranty until"), until_);
    rows()->addWidget(untilRow_);
    // clicked, unlike toggled, is not emitted by the setChecked() in show(), so showing a receipt
    // writes nothing back.
    connect(switch_, &QCheckBox::clicked, this, &WarrantyField::setWarranty);
    storesDays(until_, EditedField::warrantyUntil);
}

void WarrantyField::setFieldLabel(const QString& label)
{
    // A single & would mark a shortcut letter: "A&B" is set as "A&&B" and reads "A&B".
    switch_->setText(QString(label).replace(u'&', QStringLiteral("&&")));
}

void WarrantyField::setWarranty(bool on)
{
    if (!receipt())
        return;
    edits().setWarranty(*receipt(), on);
    committed();
}

void WarrantyField::show(const core::Receipt& receipt)
{
    const bool on = receipt.warrantyUntil().has_value();
    switch_->setChecked(on);
    untilRow_->setVisible(on);
    until_->setInstant(receipt.warrantyUntil());
}

} // namespace qb::ui
