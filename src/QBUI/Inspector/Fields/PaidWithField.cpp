/*
 * Offers the payment methods in a pop-up and, below it, a line for the card's digits. A choice or
 * a keystroke is written to the receipt through edits(), and show() brings the receipt's values
 * back into the controls. With no receipt set, the writing paths do nothing.
 */
#include "PaidWithField.h"

#include "KeyboardPopUp.h"

#include "QBUI/Shared/StateTitles.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qb::ui {

using core::PaymentMethod;

namespace {

constexpr PaymentMethod methods[] = {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::bankTransfer,
                                     PaymentMethod::other, PaymentMethod::unknown};

} // namespace

PaidWithField::PaidWithField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , popUp_(new KeyboardPopUp(this))
    , digits_(new QLineEdit(this))
{
    rows()->addWidget(popUp_, 0, Qt::AlignLeading);
    digitsRow_ = labelledRow(tr("Card ending in"), digits_);
    rows()->addWidget(digitsRow_);
    connect(digits_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!receipt())
            return;
        // The commit runs inside typing_.write(), with the receipt as its key, so that keystrokes
        // join one undo step instead of making one each.
        typing_.write(this->model().mainContext().undoManager(), receipt().get(), [&] {
            finished(edits().commitText(EditedField::cardLastFour, *receipt(), text,
                                        foundation::Locale::current()));
        });
    });
}

void PaidWithField::chooseMethod(PaymentMethod method)
{
    if (!receipt())
        return;
    edits().setPaymentMethod(*receipt(), method);
    committed();
}

void PaidWithField::setCardDigits(const QString& digits)
{
    if (!receipt())
        return;
    edits().setCardDigits(*receipt(), digits);
    committed();
}

void PaidWithField::show(const core::Receipt& receipt)
{
    QList<KeyboardPopUp::Item> items;
    for (const PaymentMethod method : methods)
        items.append({StateTitles::paymentMethod(method), std::nullopt, std::nullopt, int(method)});
    const PaymentMethod method = receipt.paymentMethod();
    popUp_->update(items, int(method), tr("Paid with"), [this](const QVariant& value) {
        const int chosen = value.toInt();
        // The pop-up hands back a plain number; matching it against the list means a number
        // outside it chooses nothing.
        for (const PaymentMethod candidate : methods) {
            if (int(candidate) == chosen)
                chooseMethod(candidate);
        }
    });
    digitsRow_->setVisible(method == PaymentMethod::card);
    // Compares what the typed text would be stored as, not the text itself. Blanks in the line
    // store none, so with no digits on the receipt they stay put and the cursor is not disturbed.
    if (FieldRule::of(EditedField::cardLastFour).storedText(digits_->text()) != receipt.cardLastFour())
        digits_->setText(receipt.cardLastFour().value_or(QString()));
    // Differs from the digits row above: with the method unknown that row is hidden, yet this flag
    // is true.
    showsCardRow_ = method == PaymentMethod::card || method == PaymentMethod::unknown;
}

} // namespace qb::ui
