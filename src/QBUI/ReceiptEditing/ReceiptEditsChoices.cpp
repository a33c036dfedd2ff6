// The edits of ReceiptEdits that choose a value, and the merchant's.

#include "ReceiptEdits.h"

#include "MerchantCompletion.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/DocumentTypes.h"
#include "QBCore/Vocabulary/MerchantLinks.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Calendar.h"

#include <algorithm>

namespace qb::ui {

using core::Receipt;
using foundation::Date;
using Outcome = ReceiptEdits::Outcome;

namespace {

// Tags are matched by id, not by pointer, so two objects that stand for the same tag count as one.
// Every entry of the receipt's list is dereferenced and must not be null.
bool holds(const Receipt& receipt, const core::ReceiptTag& tag)
{
    // Kept in a local so that both iterators below come from the same list.
    const auto tags = receipt.tags();
    return std::any_of(tags.cbegin(), tags.cend(),
                       [&tag](const auto& held) { return held->id() == tag.id(); });
}

} // namespace

// == The merchant ==

Outcome ReceiptEdits::setMerchantName(const QString& text, const std::shared_ptr<Receipt>& receipt)
{
    const QString trimmed = text.trimmed();
    // Read before anything is stored or linked: fillFromMerchant needs the merchant the receipt
    // had until now to tell which values came from its defaults.
    const auto previous = receipt->merchant();
    const Outcome stored =
        commitText(EditedField::merchant, *receipt, trimmed, foundation::Locale::current());
    // Clearing the name can count as a change too, but an empty name has no merchant to look up,
    // so neither autofill nor linking runs for it.
    if (stored != Outcome::changed || trimmed.isEmpty())
        return stored;
    // Filling comes before linking because linking may create a merchant of this name, and the
    // lookup could then find that new entry instead of one remembered earlier.
    fillFromMerchant(*receipt, previous);
    linkMerchant(receipt);
    return stored;
}

void ReceiptEdits::fillFromMerchant(Receipt& receipt, const std::shared_ptr<core::Merchant>& previous)
{
    if (!core::AppSettings::merchantAutofillIsOn(model_->defaults()))
        return;
    // A failed lookup counts as no match: the typed name stays.
    const auto match = core::MerchantAutofill::matchingMerchant(
        receipt.merchantName(), receipt.merchantTaxID(), model_->mainContext());
    // Two different misses end here: a lookup that failed, and one that succeeded but found no
    // merchant. The order matters, as the result may only be dereferenced once ok() holds.
    if (!match.ok() || !*match)
        return;
    core::MerchantAutofill::applyDefaults(*match, receipt, true, previous);
    save(EditedField::merchant);
}

void ReceiptEdits::linkMerchant(const std::shared_ptr<Receipt>& receipt)
{
    // Receipts in Needs Review are linked when they are confirmed.
    if (receipt->reviewState() != core::ReviewState::confirmed ||
        isBlankAfterSpacesAndTabs(receipt->merchantName().value_or(QString())))
        return;
    (void)core::LibraryActions::linkMerchant(receipt, model_->mainContext());
    // The result of linking is dropped, so this save is asked for whether or not the link was
    // made.
    save(EditedField::merchant);
}

bool ReceiptEdits::setCategory(const std::shared_ptr<core::ReceiptCategory>& category,
                               const std::shared_ptr<Receipt>& receipt)
{
    receipt->setCategory(category);
    // Must follow setCategory, since the flag is derived from the category the receipt holds at
    // this moment.
    receipt->syncBusinessFlagWithCategory();
    // Asked before linking: linking may create the merchant.
    const bool offers = core::AppSettings::merchantAutofillIsOn(model_->defaults()) &&
                        core::LibraryActions::isFirstCategoryForMerchant(receipt, model_->mainContext());
    if (receipt->reviewState() != core::ReviewState::needsReview)
        (void)core::LibraryActions::linkMerchant(receipt, model_->mainContext());
    save(EditedField::category);
    // The answer only tells the caller to ask. Nothing becomes a merchant default until
    // rememberCategoryForMerchant is called.
    return offers;
}

void ReceiptEdits::rememberCategoryForMerchant(const std::shared_ptr<Receipt>& receipt)
{
    (void)core::LibraryActions::rememberMerchantDefaults(receipt, model_->mainContext());
    // Saved under a field of its own rather than as a category edit, because the field's rule
    // decides how soon the save happens.
    save(EditedField::merchantDefaults);
}

// == Chosen values ==

void ReceiptEdits::setBook(Receipt& receipt, const std::shared_ptr<core::Book>& book)
{
    receipt.setBook(book);
    save(EditedField::book);
}

void ReceiptEdits::setDocumentType(Receipt& receipt, const std::shared_ptr<core::DocumentType>& type)
{
    // The assignment may fill in the category and the book as well; the one save below covers them
    // all.
    core::DocumentTypes::assignType(type, receipt);
    save(EditedField::documentType);
}

void ReceiptEdits::setPaymentMethod(Receipt& receipt, core::PaymentMethod method)
{
    receipt.setPaymentMethod(method);
    save(EditedField::paymentMethod);
}

void ReceiptEdits::setCard(Receipt& receipt, const core::PaymentCard& card)
{
    receipt.setPaymentMethod(core::PaymentMethod::card);
    // value(0) yields an empty entry for a card without numbers, where indexing would read past
    // the end of the list.
    receipt.setCardLastFour(card.lastFours().value(0));
    save(EditedField::paymentMethod);
}

void ReceiptEdits::setCardDigits(Receipt& receipt, const QString& digits)
{
    receipt.setPaymentMethod(core::PaymentMethod::card);
    // A changed entry is saved by commitText itself. When the digits are unchanged or refused, it
    // saves nothing, yet the method has already been set to card and still needs its save.
    // Example: a cash receipt that holds 1234 gets 1234 typed again; the digits are unchanged, but
    // the switch to card is stored here.
    if (commitText(EditedField::cardLastFour, receipt, digits, foundation::Locale::current()) !=
        Outcome::changed)
        save(EditedField::paymentMethod);
}

void ReceiptEdits::toggleTag(Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag)
{
    auto tags = receipt.tags();
    const auto sameTag = [&tag](const std::shared_ptr<core::ReceiptTag>& held) {
        return held->id() == tag->id();
    };
    // Removal takes out every entry with the id, so a list A, B, A becomes B when A is toggled,
    // and B, A when it is toggled once more.
    if (std::any_of(tags.cbegin(), tags.cend(), sameTag))
        tags.removeIf(sameTag);
    else
        tags.append(tag);
    receipt.setTags(tags);
    save(EditedField::tags);
}

bool ReceiptEdits::addTag(Receipt& receipt, const QString& name)
{
    // Trimming serves this test alone; the name is passed on as it was typed.
    if (name.trimmed().isEmpty())
        return false;
    const auto found = core::LibraryActions::findOrCreateTag(name, model_->mainContext());
    if (!found.ok() || !*found)
        return false;
    // A tag the receipt already has is a success as well: the list is left alone, no save is asked
    // for and the result is still true.
    if (!holds(receipt, **found)) {
        auto tags = receipt.tags();
        tags.append(*found);
        receipt.setTags(tags);
        save(EditedField::tags);
    }
    return true;
}

void ReceiptEdits::removeTag(Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag)
{
    auto tags = receipt.tags();
    // Removing a tag the receipt does not have leaves the list as it was, though it is still
    // written back and saved.
    tags.removeIf([&tag](const auto& held) { return held->id() == tag->id(); });
    receipt.setTags(tags);
    save(EditedField::tags);
}

void ReceiptEdits::setBusiness(Receipt& receipt, bool business)
{
    receipt.setIsBusiness(business);
    save(EditedField::business);
}

void ReceiptEdits::setReimbursement(Receipt& receipt, core::Reimbursement state)
{
    core::LibraryActions::setReimbursement(state, Date::now(), receipt);
    save(EditedField::reimbursement);
}

void ReceiptEdits::setReturnState(Receipt& receipt, core::ReturnState state)
{
    // The dates the state implies are counted in the Gregorian counterpart of the current
    // calendar, with the present moment as the day of the change.
    core::LibraryActions::setReturnState(state, Date::now(),
                                         foundation::Calendar::current().gregorianEquivalent(), receipt);
    save(EditedField::returnState);
}

void ReceiptEdits::setCurrency(Receipt& receipt, const QString& code)
{
    receipt.setCurrencyCode(code);
    save(EditedField::currency);
}

void ReceiptEdits::setToPay(Receipt& receipt, bool toPay)
{
    if (toPay) {
        // Computed once: a later change of the receipt's date leaves it.
        const auto calendar = foundation::Calendar::current().gregorianEquivalent();
        // Example: a receipt dated 10 March is due on 9 April.
        receipt.setPayBy(calendar.addingDays(receipt.effectiveDate(), 30));
    } else {
        receipt.setPayBy(std::nullopt);
        // The payment date has to go along with the due date. Turning this on again sets only the
        // due date, so a payment date left behind would make the receipt count as paid at once.
        receipt.setPaidAt(std::nullopt);
    }
    save(EditedField::payBy);
}

void ReceiptEdits::setPaid(Receipt& receipt, bool paid)
{
    core::LibraryActions::setPaid(paid, Date::now(), receipt);
    save(EditedField::paidAt);
}

void ReceiptEdits::setWarranty(Receipt& receipt, bool warranty)
{
    // addingMonths returns an optional, so a date that cannot be computed stores no warranty, just
    // as switching it off does. Example: a receipt dated 15 May 2025 is covered until 15 May 2026.
    receipt.setWarrantyUntil(
        warranty ? foundation::Calendar::current().addingMonths(receipt.effectiveDate(), 12) : std::nullopt);
    save(EditedField::warrantyUntil);
}

void ReceiptEdits::linkRefund(const std::shared_ptr<Receipt>& refund,
                              const std::shared_ptr<Receipt>& purchase)
{
    core::Refunds::linkRefund(refund, purchase, Date::now());
    save(EditedField::refundOf);
}

void ReceiptEdits::unlinkRefund(Receipt& refund)
{
    refund.setRefundOf(nullptr);
    save(EditedField::refundOf);
}

} // namespace qb::ui
