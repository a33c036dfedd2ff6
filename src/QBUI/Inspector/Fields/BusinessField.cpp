/*
 * Shows the receipt's business flag as a check box and stores each click through edits(), followed
 * by committed().
 */
#include "BusinessField.h"

#include "QBCore/Model/Receipt.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace qb::ui {

BusinessField::BusinessField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , switch_(new QCheckBox(tr("Business expense"), this))
{
    rows()->addWidget(switch_);
    // clicked, unlike toggled, is not emitted by setChecked(), so show() does not write back to
    // the receipt.
    connect(switch_, &QCheckBox::clicked, this, &BusinessField::setBusiness);
}

void BusinessField::setFieldLabel(const QString& label)
{
    // A single & would mark a shortcut letter; doubled, it is drawn as typed.
    switch_->setText(QString(label).replace(u'&', QStringLiteral("&&")));
}

void BusinessField::setBusiness(bool business)
{
    if (!receipt())
        return;
    edits().setBusiness(*receipt(), business);
    committed();
}

void BusinessField::show(const core::Receipt& receipt)
{
    switch_->setChecked(receipt.isBusiness());
}

} // namespace qb::ui
