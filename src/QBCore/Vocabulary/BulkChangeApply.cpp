#include "BulkChangeApply.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"
#include "QBCore/Vocabulary/Folders.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/UndoManager.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qb::core::LibraryActions {

using foundation::Calendar;
using foundation::Date;
using foundation::UndoManager;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::Predicate;
using objectstore::StoreResult;
using objectstore::StoreStatus;

namespace {

template <typename Model>
StoreResult<std::shared_ptr<Model>> firstWith(const Predicate& predicate, ModelContext& context)
{
    auto fetched = context.fetch<Model>(FetchDescriptor::of<Model>(predicate));
    if (!fetched)
        return fetched.error();
    return fetched->isEmpty() ? std::shared_ptr<Model>() : fetched->first();
}

// The objects of the ids that name one, in the order the set is visited.
template <typename Model>
StoreResult<QList<std::shared_ptr<Model>>> existing(const QSet<QUuid>& ids, ModelContext& context)
{
    QList<std::shared_ptr<Model>> found;
    for (const QUuid& id : ids) {
        auto object = firstWith<Model>(Model::idPredicate(id), context);
        if (!object)
            return object.error();
        if (*object)
            found.append(*object);
    }
    return found;
}

// Everything the change refers to, looked up once for all receipts.
struct Lookups {
    std::shared_ptr<ReceiptCategory> category; // for a set `categoryID`; null clears
    std::shared_ptr<Book> book;                // null leaves the book alone
    QList<std::shared_ptr<ReceiptTag>> tagsToAdd;
    std::shared_ptr<DocumentType> documentType; // for a set `documentTypeID`; null clears
    QList<std::shared_ptr<Folder>> foldersToAdd;
    QList<std::shared_ptr<Folder>> foldersToRemove;
    std::vector<std::pair<std::shared_ptr<CustomField>, CustomValueChange>> customValues;
    QString merchantName;               // trimmed; used only with `merchant`
    std::shared_ptr<Merchant> merchant; // null: merchants stay as they are
};

// Every fetch comes before the first change, so a failure leaves the
// context as it was: the merchant, the only object made here, is made last.
StoreResult<Lookups> lookUp(const BulkChange& change, ModelContext& context)
{
    Lookups found;
    if (change.categoryID && *change.categoryID) {
        auto category =
            firstWith<ReceiptCategory>(ReceiptCategory::idPredicate(**change.categoryID), context);
        if (!category)
            return category.error();
        found.category = *category;
    }
    if (change.bookID) {
        auto book = firstWith<Book>(Book::idPredicate(*change.bookID), context);
        if (!book)
            return book.error();
        found.book = *book;
    }
    auto tags = existing<ReceiptTag>(change.addTagIDs, context);
    if (!tags)
        return tags.error();
    found.tagsToAdd = *tags;
    if (change.documentTypeID && *change.documentTypeID) {
        auto type = firstWith<DocumentType>(identityPredicate(**change.documentTypeID), context);
        if (!type)
            return type.error();
        found.documentType = *type;
    }
    auto added = existing<Folder>(change.addFolderIDs, context);
    if (!added)
        return added.error();
    found.foldersToAdd = *added;
    auto removed = existing<Folder>(change.removeFolderIDs, context);
    if (!removed)
        return removed.error();
    found.foldersToRemove = *removed;
    for (auto entry = change.customValues.cbegin(); entry != change.customValues.cend(); ++entry) {
        auto field = firstWith<CustomField>(identityPredicate(entry.key()), context);
        if (!field)
            return field.error();
        if (*field)
            found.customValues.emplace_back(*field, entry.value());
    }
    if (change.merchantName) {
        found.merchantName = foundation::text::trimmedWhiteSpace(*change.merchantName);
        if (!found.merchantName.isEmpty()) {
            auto merchant = MerchantAutofill::matchingMerchant(found.merchantName, std::nullopt, context);
            if (!merchant)
                return merchant.error();
            found.merchant = *merchant;
            if (!found.merchant) {
                found.merchant = Merchant::make(found.merchantName);
                context.insert(found.merchant);
            }
        }
    }
    return found;
}

void applyTags(const QList<std::shared_ptr<ReceiptTag>>& tagsToAdd, const QSet<QUuid>& removeTagIDs,
               Receipt& receipt)
{
    QList<std::shared_ptr<ReceiptTag>> tags = receipt.tags();
    tags.removeIf([&](const std::shared_ptr<ReceiptTag>& tag) { return removeTagIDs.contains(tag->id()); });
    for (const auto& tag : tagsToAdd) {
        const QUuid id = tag->id();
        const bool has =
            std::any_of(tags.cbegin(), tags.cend(),
                        [&](const std::shared_ptr<ReceiptTag>& each) { return each->id() == id; });
        if (!has)
            tags.append(tag);
    }
    receipt.setTags(tags);
}

// Points a context's undo registrations at another manager (none for no
// recording) while it lives, and back at the context's own afterwards.
class UndoRedirect {
public:
    UndoRedirect(ModelContext& context, UndoManager* manager)
        : context_(context)
        , own_(context.undoManager())
    {
        context_.setUndoManager(manager);
    }
    ~UndoRedirect() { context_.setUndoManager(own_); }
    UndoRedirect(const UndoRedirect&) = delete;
    UndoRedirect& operator=(const UndoRedirect&) = delete;

private:
    ModelContext& context_;
    UndoManager* own_;
};

} // namespace

StoreStatus applyBulkChange(const BulkChange& change, const QList<std::shared_ptr<Receipt>>& receipts,
                            ModelContext& context, Date now, const Calendar& calendar)
{
    auto lookups = lookUp(change, context);
    if (!lookups)
        return lookups.error();
    const Lookups& found = *lookups;
    const Calendar gregorian = calendar.gregorianEquivalent();
    const bool changesTags = !found.tagsToAdd.isEmpty() || !change.removeTagIDs.isEmpty();
    const bool changesFolders = !found.foldersToAdd.isEmpty() || !found.foldersToRemove.isEmpty();

    // A list the context reads for the first time is checked against every
    // unsaved change of the context, which would make the steps below
    // quadratic in the number of receipts: the lists they read are read
    // before the first change.
    for (const std::shared_ptr<Receipt>& receipt : receipts) {
        if (changesTags)
            receipt->tags();
        if (!found.customValues.empty())
            receipt->customValues();
        if (changesFolders)
            receipt->folders();
    }

    for (const std::shared_ptr<Receipt>& receipt : receipts) {
        if (found.merchant) {
            // Only the name and the link: the receipt's own fields are the
            // person's, so no merchant defaults come along.
            receipt->setMerchantName(found.merchantName);
            receipt->setMerchant(found.merchant);
        }
        if (change.documentTypeID)
            DocumentTypes::assignType(found.documentType, *receipt);
        if (change.categoryID) {
            receipt->setCategory(found.category);
            if (!change.isBusiness)
                receipt->syncBusinessFlagWithCategory();
        }
        if (found.book)
            receipt->setBook(found.book);
        if (change.paymentMethod)
            receipt->setPaymentMethod(*change.paymentMethod);
        // After the payment method: digits mean the receipt was paid by card.
        if (change.cardLastFour) {
            receipt->setPaymentMethod(PaymentMethod::card);
            // An empty text stays an empty text, not an absent one.
            const QString& digits = *change.cardLastFour;
            receipt->setCardLastFour(digits.isNull() ? QStringLiteral("") : digits);
        }
        if (change.isBusiness)
            receipt->setIsBusiness(*change.isBusiness);
        if (change.reimbursement)
            setReimbursement(*change.reimbursement, now, *receipt);
        if (changesTags)
            applyTags(found.tagsToAdd, change.removeTagIDs, *receipt);
        if (change.returnState)
            setReturnState(*change.returnState, now, gregorian, *receipt);
        for (const auto& [field, valueChange] : found.customValues) {
            CustomFields::editValue(field, receipt, context,
                                    [&valueChange](CustomFieldValue& value) { valueChange.apply(value); });
        }
        if (change.notes)
            receipt->setNotes(change.notes->apply(receipt->notes()));
        if (change.purchaseDate)
            receipt->setPurchaseDate(change.purchaseDate);
        if (change.total)
            receipt->setTotal(*change.total);
    }

    // Adding first, so that a folder named in both sets ends up without the
    // receipts.
    for (const auto& folder : found.foldersToAdd)
        Folders::addReceipts(receipts, folder);
    for (const auto& folder : found.foldersToRemove)
        Folders::removeReceipts(receipts, folder);
    return {};
}

StoreStatus applyBulkChangeAndSave(const BulkChange& change, const QList<std::shared_ptr<Receipt>>& receipts,
                                   ModelContext& context, Date now, const Calendar& calendar)
{
    // The change is recorded apart from the context's own undo manager, so
    // that exactly it can be taken back after a failure, whatever else the
    // context holds unsaved and whatever groups the manager has open, and
    // so that a failure leaves the manager's steps (redo included) as they
    // were.
    auto recorded = std::make_shared<UndoManager>();
    StoreStatus outcome;
    {
        const UndoRedirect redirect(context, recorded.get());
        recorded->beginUndoGrouping();
        outcome = applyBulkChange(change, receipts, context, now, calendar);
        recorded->endUndoGrouping();
    }
    if (outcome.ok())
        outcome = context.save();
    if (!outcome.ok()) {
        const UndoRedirect silent(context, nullptr);
        recorded->undo();
        return outcome;
    }

    UndoManager* const undo = context.undoManager();
    if (undo && recorded->canUndo()) {
        // Undoing replays the recorded steps through the context, which
        // records their reverse in `undo` as the step that redo runs.
        undo->registerStep(QString(), [recorded] { recorded->undo(); });
    }
    return outcome;
}

} // namespace qb::core::LibraryActions
