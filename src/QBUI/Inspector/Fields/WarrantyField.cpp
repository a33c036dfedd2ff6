#include "WarrantyField.h"

#include "DayPicker.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Calendar.h"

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
    connect(switch_, &QCheckBox::clicked, this, &WarrantyField::setWarranty);
    connect(until_, &DayPicker::dayChosen, this, [this](const foundation::Date& instant) {
        if (!receipt())
            return;
        receipt()->setWarrantyUntil(instant);
        committed();
    });
}

void WarrantyField::setFieldLabel(const QString& label)
{
    switch_->setText(QString(label).replace(u'&', QStringLiteral("&&")));
}

void WarrantyField::setWarranty(bool on)
{
    if (!receipt())
        return;
    receipt()->setWarrantyUntil(
        on ? foundation::Calendar::current().addingMonths(receipt()->effectiveDate(), 12) : std::nullopt);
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
