/*
 * Shows how a receipt is tied to refunds, in one of three layouts: a refund linked to its
 * purchase, a refund without a link, or a purchase with its refunds. rebuild() discards the rows
 * and makes them anew from the receipt, and setReceipt(), refresh(), setReturnControls() and the
 * link actions all end in it. Links to other receipts go to the model by id, while linking and
 * unlinking go through ReceiptEdits.
 */
#include "RefundLinkField.h"

#include "RefundLinkButton.h"

#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/Shared/FieldNameStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Locale.h"

#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// Button and menu texts take '&' as a mnemonic; a person's text keeps its own.
QString escapedMnemonics(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

RefundLinkField::RefundLinkField(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    rows_ = new QWidget(this);
    form_ = new QFormLayout(rows_);
    form_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(rows_);
}

void RefundLinkField::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    receipt_ = std::move(receipt);
    rebuild();
}

void RefundLinkField::refresh()
{
    rebuild();
}

void RefundLinkField::setReturnControls(QWidget* controls)
{
    // The field owns the controls: the earlier ones are deleted at once, and null leaves it
    // without any. New ones sit above the rows and outlive each rebuild(), which only shows or
    // hides them.
    delete returnControls_;
    returnControls_ = controls;
    if (controls) {
        controls->setParent(this);
        column_->insertWidget(0, controls);
    }
    rebuild();
}

// One line to tell receipts apart by: merchant, day and total, in the current locale and the
// receipt's own currency. It serves both the links and the menu of purchases.
QString RefundLinkField::summary(const core::Receipt& receipt)
{
    const foundation::Locale locale = foundation::Locale::current();
    return QStringList{receipt.merchantName().value_or(tr("No merchant")),
                       foundation::formatDate(receipt.effectiveDate().toDateTime(), u"yMMMd", locale),
                       core::MoneyInput::format(receipt.total(), receipt.currencyCode(), locale)}
        .join(QStringLiteral(", "));
}

QAbstractButton* RefundLinkField::linkButton(const QString& title)
{
    return new RefundLinkButton(title, rows_);
}

void RefundLinkField::addRow(const QString& label, QWidget* content)
{
    // A missing setting reads as empty text here, so a missing and an empty one both give the
    // standard style.
    const QString style =
        model_.defaults().value(core::AppSettings::inspectorFieldNamesKey.toString()).toString();
    form_->addRow(fieldNameStyle(label, style.isEmpty() ? QStringLiteral("standard") : style, rows_),
                  content);
}

// Clears the form, then tests in a fixed order: no receipt, a linked purchase, a negative total,
// and anything else as a purchase. The link comes before the sign, so a linked receipt shows as a
// refund whatever its total, and an unlinked total of zero counts as a purchase.
void RefundLinkField::rebuild()
{
    // Rows go later: a row's own button or menu may be the one acting now.
    while (form_->rowCount() > 0) {
        // takeRow() only detaches the row; its widgets and layout items are then the caller's to
        // delete.
        const QFormLayout::TakeRowResult row = form_->takeRow(0);
        for (QLayoutItem* item : {row.labelItem, row.fieldItem}) {
            // The unlink row is added with an empty label, for which the form makes no label item.
            if (!item)
                continue;
            if (QWidget* widget = item->widget()) {
                // deleteLater() acts only once control is back in the event loop, so without
                // hide() the old widgets could still be seen among the new rows.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    if (!receipt_) {
        layout_ = Layout::none;
        if (returnControls_)
            returnControls_->hide();
        return;
    }
    // The handlers below capture this copy, which keeps the receipt alive and makes them act on
    // the one their row was built for, even if receipt_ has moved on.
    const std::shared_ptr<core::Receipt> receipt = receipt_;
    if (const auto purchase = receipt->refundOf()) {
        layout_ = Layout::linkedRefund;
        auto* open = linkButton(summary(*purchase));
        open->setObjectName(QStringLiteral("refundPurchaseLink"));
        connect(open, &QAbstractButton::clicked, this,
                [this, id = purchase->id()] { model_.revealReceipt(id); });
        addRow(tr("Refund for"), open);
        auto* unlink = linkButton(tr("Unlink from Purchase"));
        unlink->setObjectName(QStringLiteral("unlinkPurchase"));
        // The purchase keeps its return state and refund date.
        connect(unlink, &QAbstractButton::clicked, this, [this, receipt] {
            ReceiptEdits(model_).unlinkRefund(*receipt);
            // The row is built again from the receipt, which without its link is sorted by its
            // total: a negative one gets "Choose Purchase".
            rebuild();
        });
        form_->addRow(QString(), unlink);
    } else if (receipt->total() < foundation::Decimal(0)) {
        layout_ = Layout::unlinkedRefund;
        auto candidates = core::Refunds::candidateOriginals(*receipt, model_.mainContext(), candidateLimit);
        auto* choose = new QPushButton(tr("Choose Purchase"), rows_);
        choose->setObjectName(QStringLiteral("choosePurchase"));
        choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* menu = new QMenu(choose);
        // A failed fetch leaves the menu empty, which disables the button below just as having no
        // candidates does.
        if (candidates.ok()) {
            for (const auto& purchase : *candidates) {
                // Captures the purchase itself, because linkRefund() takes both receipts and not
                // an id.
                menu->addAction(escapedMnemonics(summary(*purchase)), this, [this, receipt, purchase] {
                    ReceiptEdits(model_).linkRefund(receipt, purchase);
                    rebuild();
                });
            }
        }
        choose->setMenu(menu);
        choose->setEnabled(!menu->isEmpty());
        addRow(tr("Refund for"), choose);
    } else {
        layout_ = Layout::purchase;
        for (const auto& refund : receipt->refunds()) {
            auto* open = linkButton(summary(*refund));
            connect(open, &QAbstractButton::clicked, this,
                    [this, id = refund->id()] { model_.revealReceipt(id); });
            addRow(tr("Refund"), open);
        }
        const foundation::Decimal refunded = core::Refunds::refundedAmount(*receipt);
        if (refunded > foundation::Decimal(0)) {
            const foundation::Locale locale = foundation::Locale::current();
            const auto money = [&](const foundation::Decimal& amount) {
                return core::MoneyInput::format(amount, receipt->currencyCode(), locale);
            };
            // With a total of 100, a refunded amount of 30 reads "30 of 100, 70 kept", each
            // formatted as money. At 100 or more it reads "All of 100", so an excess refund never
            // shows a negative amount kept.
            const QString text = refunded < receipt->total()
                                     ? tr("%1 of %2, %3 kept")
                                           .arg(money(refunded), money(receipt->total()),
                                                money(core::Refunds::remainingAmount(*receipt)))
                                     : tr("All of %1").arg(money(receipt->total()));
            auto* amount = new QLabel(text, rows_);
            amount->setObjectName(QStringLiteral("refundedAmount"));
            amount->setTextFormat(Qt::PlainText);
            amount->setWordWrap(true);
            amount->setForegroundRole(QPalette::PlaceholderText);
            addRow(tr("Refunded"), amount);
        }
    }
    // The return controls belong to purchases and are hidden for both kinds of refund.
    if (returnControls_)
        returnControls_->setVisible(layout_ == Layout::purchase);
}

} // namespace qb::ui
