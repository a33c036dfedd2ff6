/*
 * Edits a receipt's tax through two independent inputs, a percentage and an amount, with a note
 * under them. The rate is stored by commitRate() once editing ends, the amount when its field
 * hands over its text. show() brings the stored values back and offers the computed tax as the
 * amount's placeholder. The locale kept here is used to read both inputs and to format the rate
 * and the note.
 */
#include "TaxField.h"

#include "QBUI/Shared/AmountField.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/MoneyInput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// An absent rate is shown as an empty field, not as 0.
QString rateText(const std::optional<foundation::Decimal>& rate, const foundation::Locale& locale)
{
    return rate ? core::MoneyInput::formatNumber(*rate, locale) : QString();
}

} // namespace

TaxField::TaxField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , rate_(new QLineEdit(this))
    , amount_(new AmountField(QString(), QStringLiteral("USD"), foundation::Decimal(0), this))
    , note_(nullptr)
    , locale_(foundation::Locale::current())
{
    auto* rateRow = new QHBoxLayout;
    rateRow->setContentsMargins(0, 0, 0, 0);
    rateRow->addWidget(subLabel(tr("Tax rate")));
    rateRow->addStretch(1);
    rate_->setFixedWidth(60);
    rate_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    rate_->setAccessibleName(tr("Tax rate"));
    rateRow->addWidget(rate_, 0, Qt::AlignVCenter);
    QLabel* percent = ScreenStyle::plainLabel(QStringLiteral("%"), this);
    ScreenStyle::setSecondary(percent);
    rateRow->addWidget(percent, 0, Qt::AlignVCenter);
    rows()->addLayout(rateRow);

    amount_->lineEdit()->setAccessibleName(tr("Tax"));
    rows()->addWidget(amount_);

    note_ = ScreenStyle::plainLabel(QString(), this);
    QFont caption = note_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note_->setFont(caption);
    ScreenStyle::setSecondary(note_);
    rows()->addWidget(note_);

    // Waits for Return or for focus to leave, so typing 19 does not store 1 on the way.
    connect(rate_, &QLineEdit::editingFinished, this, &TaxField::commitRate);
    amount_->setCommitsText(true);
    connect(amount_, &AmountField::textCommitted, this, [this](const QString& text) {
        if (receipt())
            finished(edits().commitText(EditedField::tax, *receipt(), text, locale_));
    });
}

void TaxField::setLocale(const foundation::Locale& locale)
{
    locale_ = locale;
    amount_->setLocale(locale);
    refresh();
}

void TaxField::commitRate()
{
    if (!receipt())
        return;
    // Leaving the field as it shows the stored rate is no edit.
    if (rate_->text() == rateText(receipt()->taxRate(), locale_))
        return;
    // The text is read in the same locale that rateText() formats with, so a rate shown here can
    // be read back.
    const auto outcome = edits().commitText(EditedField::taxRate, *receipt(), rate_->text(), locale_);
    // Either way the stored rate shows.
    rate_->setText(rateText(receipt()->taxRate(), locale_));
    // A refused or unchanged rate stops here: the field is already back to the stored value and
    // there is nothing to save.
    if (outcome == ReceiptEdits::Outcome::changed)
        committed();
}

void TaxField::show(const core::Receipt& receipt)
{
    const QString code = receipt.currencyCode();
    // A refresh during typing must not replace the unfinished text.
    if (!rate_->hasFocus())
        rate_->setText(rateText(receipt.taxRate(), locale_));
    const foundation::Decimal computed = core::Money::rounded(receipt.taxAmount(), code);
    amount_->setCurrencyCode(code);
    // The worked-out tax appears as a hint only; the amount itself stays absent until one is
    // entered.
    amount_->setPlaceholder(computed);
    amount_->setAmount(receipt.taxAmountEntered());
    // With no amount entered and a computed tax of 9.09, the note names 9.09 as coming from the
    // rate. Entering an amount hides it, as does a computed tax of zero.
    const bool fromRate = !receipt.taxAmountEntered() && !receipt.taxAmount().isZero();
    note_->setText(fromRate ? tr("From the rate: %1").arg(core::MoneyInput::format(computed, code, locale_))
                            : QString());
    note_->setVisible(fromRate);
}

} // namespace qb::ui
