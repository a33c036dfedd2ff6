/*
 * Shows a receipt's purchase date in one day picker, falling back on its creation date, and stores
 * an entered day through the storesDays() connection of the base class.
 */
#include "PurchaseDateField.h"

#include "DayPicker.h"

#include "QBCore/Model/Receipt.h"

#include <QVBoxLayout>

namespace qb::ui {

PurchaseDateField::PurchaseDateField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , picker_(new DayPicker(this))
{
    picker_->setAccessibleName(tr("Date"));
    rows()->addWidget(picker_);
    storesDays(picker_, EditedField::purchaseDate);
}

void PurchaseDateField::show(const core::Receipt& receipt)
{
    picker_->setInstant(receipt.purchaseDate().value_or(receipt.createdAt()));
}

} // namespace qb::ui
