#pragma once

#include "FieldRule.h"

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Vocabulary/BulkChange.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qb::core {
class Book;
class CustomField;
class DocumentType;
class Merchant;
class PaymentCard;
class Receipt;
class ReceiptCategory;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The one way a person's edit reaches a receipt's fields, from a list cell,
// the inspector or the bulk editor: each edit is read, refused or stored by
// its field's rule (FieldRule) and saved as the rule says, in the library's
// main context. The widgets keep what they show (menus, focus, the text
// being typed) and decide when an edit is made; what it does is decided
// here. No widget is involved.
//
// A refused edit changes nothing and calls the refusal (the desktop's alert
// sound unless set). A typed value equal to the stored one changes and
// saves nothing; a choice is always made, the same one included.
//
// Borrows the model, which must outlive it; cheap to make, copyable on
// purpose. GUI thread only.
class ReceiptEdits {
public:
    enum class Outcome { changed, unchanged, refused };

    explicit ReceiptEdits(LibraryModel& model);

    LibraryModel& model() const { return *model_; }
    void setRefusal(std::function<void()> refuse) { refuse_ = std::move(refuse); }
    // Refuses an entry that a control could not read itself.
    Outcome refuse() const;

    // == Typed values ==

    // `text` typed for `field` (a field that takes text and is no custom
    // field), read in `locale` and stored by the field's rule.
    Outcome commitText(EditedField field, core::Receipt& receipt, const QString& text,
                       const foundation::Locale& locale);
    // A day picked or typed into a day field (a FieldRule::Input::day),
    // stored at the time of day of the date the field shows: `shown`, else
    // the stored date (the purchase date shows the creation date while it
    // has none); at the start of the day when the field shows none.
    Outcome commitDay(EditedField field, core::Receipt& receipt, QDate day,
                      const std::optional<foundation::Date>& shown = std::nullopt);
    // `text` typed for a custom field of kind text, number, money or date;
    // refused for the other kinds.
    Outcome commitCustomText(const std::shared_ptr<core::CustomField>& field,
                             const std::shared_ptr<core::Receipt>& receipt, const QString& text,
                             const foundation::Locale& locale);

    // == The merchant ==

    // A finished name (a list cell's): stored by the rule (a list cell
    // trims it first); when it changed and is not empty, the receipt is
    // filled from its merchant and linked to it (both below).
    Outcome setMerchantName(const QString& text, const std::shared_ptr<core::Receipt>& receipt);
    // With merchant autofill on, the defaults of the remembered merchant
    // that the receipt's name (and tax ID) match, the business flag
    // included; values that came from `previous`'s defaults give way.
    void fillFromMerchant(core::Receipt& receipt, const std::shared_ptr<core::Merchant>& previous);
    // A confirmed receipt with a name is linked to the merchant of that name,
    // made when there is none; other receipts are left as they are.
    void linkMerchant(const std::shared_ptr<core::Receipt>& receipt);
    // Sets the category (none clears it) and the business flag its tax line
    // implies, links the merchant of a confirmed receipt. True when the
    // person should be offered to keep the category for the merchant
    // (merchant autofill on, and the merchant defaults to another or none).
    bool setCategory(const std::shared_ptr<core::ReceiptCategory>& category,
                     const std::shared_ptr<core::Receipt>& receipt);
    // The offer taken: the receipt's category and business flag become its
    // merchant's defaults; saved at once.
    void rememberCategoryForMerchant(const std::shared_ptr<core::Receipt>& receipt);

    // == Chosen values ==

    void setBook(core::Receipt& receipt, const std::shared_ptr<core::Book>& book);
    // The type, with its default category and book where the receipt's are
    // empty or the previous type's (DocumentTypes::assignType).
    void setDocumentType(core::Receipt& receipt, const std::shared_ptr<core::DocumentType>& type);
    // The method; the card digits stay, so Card brings them back.
    void setPaymentMethod(core::Receipt& receipt, core::PaymentMethod method);
    // Paid by the card, with its first number.
    void setCard(core::Receipt& receipt, const core::PaymentCard& card);
    // Paid by card, with digits stored as the cardLastFour rule reads them.
    void setCardDigits(core::Receipt& receipt, const QString& digits);
    // Takes the tag off when the receipt has it (every entry of it), else
    // adds it at the end.
    void toggleTag(core::Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag);
    // The library's tag of that name (made when there is none) added unless
    // the receipt has it; false for a blank name or when no tag was found.
    bool addTag(core::Receipt& receipt, const QString& name);
    void removeTag(core::Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag);
    void setBusiness(core::Receipt& receipt, bool business);
    void setReimbursement(core::Receipt& receipt, core::Reimbursement state);
    // The state, with the dates it implies (LibraryActions::setReturnState).
    void setReturnState(core::Receipt& receipt, core::ReturnState state);
    // The currency code alone: the amounts are not converted.
    void setCurrency(core::Receipt& receipt, const QString& code);
    // On: due 30 days after the receipt's date; off: neither due nor paid.
    void setToPay(core::Receipt& receipt, bool toPay);
    // Paid keeps or sets the payment date (now); unpaid clears it.
    void setPaid(core::Receipt& receipt, bool paid);
    // On: warranty until one year after the receipt's date; off: none.
    void setWarranty(core::Receipt& receipt, bool warranty);
    void linkRefund(const std::shared_ptr<core::Receipt>& refund,
                    const std::shared_ptr<core::Receipt>& purchase);
    // The purchase keeps its return state and refund date.
    void unlinkRefund(core::Receipt& refund);
    // A choice field's value: the text, or none.
    void chooseCustomChoice(const std::shared_ptr<core::CustomField>& field,
                            const std::shared_ptr<core::Receipt>& receipt,
                            const std::optional<QString>& text);
    // A checkbox field: set when it was not, else cleared (which deletes
    // the value).
    void toggleCustomCheckbox(const std::shared_ptr<core::CustomField>& field,
                              const std::shared_ptr<core::Receipt>& receipt);

    // == Many receipts ==

    // Applies the change to `receipts` as one undo step and saves at once;
    // edits waiting for the debounced save are saved first, on their own.
    // All or nothing: when the change cannot be applied or saved, exactly
    // it is taken back and the error returned. An empty change does nothing.
    objectstore::StoreStatus applyBulkChange(const core::BulkChange& change,
                                             const QList<std::shared_ptr<core::Receipt>>& receipts);

private:
    // The save the field's rule asks for.
    void save(EditedField field);
    Outcome changed(EditedField field);

    LibraryModel* model_;
    std::function<void()> refuse_;
};

} // namespace qb::ui
