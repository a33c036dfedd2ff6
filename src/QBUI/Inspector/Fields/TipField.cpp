/*
 * Edits the tip through a single amount field. Committed text is passed to the receipt edits, and
 * show() sets the receipt's currency and stored tip.
 */
#include "TipField.h"

#include "QBUI/Shared/AmountField.h"

#include "QBCore/Model/Receipt.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qb::ui {

// USD is only a starting value; show() replaces it with the receipt's currency.
TipField::TipField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , amount_(new AmountField(QString(), QStringLiteral("USD"), foundation::Decimal(0), this))
{
    amount_->lineEdit()->setAccessibleName(tr("Tip"));
    rows()->addWidget(amount_);
    amount_->setCommitsText(true);
    connect(amount_, &AmountField::textCommitted, this, [this](const QString& text) {
        if (receipt())
            finished(edits().commitText(EditedField::tip, *receipt(), text, amount_->locale()));
    });
}

void TipField::setLocale(const foundation::Locale& locale)
{
    // No copy is kept here, because the commit asks the amount field for its locale.
    amount_->setLocale(locale);
}

void TipField::show(const core::Receipt& receipt)
{
    amount_->setCurrencyCode(receipt.currencyCode());
    amount_->setAmount(receipt.tipAmount());
}

} // namespace qb::ui
