/*
 * Builds the question box for a merchant's default category and opens it without waiting for the
 * answer. The choice is handled in the box's finished signal, where the category is remembered
 * first, if accepted, and `closed` runs after it.
 */
#include "MerchantOfferAlert.h"

#include "ReceiptEdits.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace qb::ui {

QString MerchantOfferAlert::title(const MerchantDefaultOffer& offer)
{
    // One arg() call fills both places in a single pass, so a category name that itself contains
    // "%2" is shown as it stands.
    return tr("Use “%1” for future receipts from %2?").arg(offer.category, offer.merchant);
}

QMessageBox* MerchantOfferAlert::present(LibraryModel& model, std::shared_ptr<core::Receipt> receipt,
                                         const MerchantDefaultOffer& offer, QWidget* parent,
                                         std::function<void()> closed)
{
    auto* alert = new QMessageBox(QMessageBox::Question, tr("Future Receipts"), title(offer),
                                  QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("merchantOfferAlert"));
    // Merchant and category names are the person's text.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(tr("New receipts from this merchant will get this category and business "
                                 "setting. You can change it in Settings > Merchants."));
    // The returned pointer dangles once the box has closed; a caller that keeps it needs a
    // QPointer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* use = alert->addButton(tr("Use for Future Receipts"), QMessageBox::AcceptRole);
    QPushButton* only = alert->addButton(tr("Only This Receipt"), QMessageBox::RejectRole);
    alert->setDefaultButton(use);
    alert->setEscapeButton(only);
    // The box can outlast the model, so the model is held weakly, while the receipt is kept alive
    // by its shared pointer. With the model gone nothing is remembered, but `closed` still runs.
    QPointer<LibraryModel> target(&model);
    QObject::connect(alert, &QDialog::finished, alert,
                     [alert, use, target, receipt = std::move(receipt), closed = std::move(closed)] {
                         if (alert->clickedButton() == use && target && receipt)
                             ReceiptEdits(*target).rememberCategoryForMerchant(receipt);
                         if (closed)
                             closed();
                     });
    // Returns at once, so the handler has to be connected before this.
    alert->open();
    return alert;
}

} // namespace qb::ui
