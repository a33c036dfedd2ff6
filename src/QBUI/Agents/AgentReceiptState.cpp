/*
 * Copies a receipt into a plain value and writes such a value back into the store, which is how an
 * agent's change is undone and redone. capture reads the receipt's fields and reduces its links to
 * identifiers; apply looks those identifiers up again in the context it is given. inverse holds
 * one map of states from before a change and one from after it, puts the first back and returns
 * itself with the two swapped, so each run prepares the next one in the other direction. Nothing
 * here saves the context; that is left to the caller.
 */
#include "AgentReceiptState.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

namespace {

// A failed fetch gives an empty list, so callers can't tell it from a store that holds no such
// objects.
template <typename Model>
QList<std::shared_ptr<Model>> everything(objectstore::ModelContext& context)
{
    auto fetched = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    return fetched ? std::move(*fetched) : QList<std::shared_ptr<Model>>{};
}

// Compares identifiers in memory over all objects of the type, so the cost grows with their
// number. No identifier gives null without a fetch, and so does one that matches nothing.
template <typename Model>
std::shared_ptr<Model> withID(objectstore::ModelContext& context, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const auto& object : everything<Model>(context)) {
        if (object->id() == *id)
            return object;
    }
    return nullptr;
}

// The result follows the order of the fetch, not of `ids`, and an identifier that matches nothing
// adds nothing: for A, B and C with B gone, it holds A and C.
template <typename Model>
QList<std::shared_ptr<Model>> withIDs(objectstore::ModelContext& context, const QList<QUuid>& ids)
{
    QList<std::shared_ptr<Model>> found;
    for (const auto& object : everything<Model>(context)) {
        if (ids.contains(object->id()))
            found.append(object);
    }
    return found;
}

template <typename Model>
std::optional<QUuid> idOf(const std::shared_ptr<Model>& object)
{
    return object ? std::optional<QUuid>(object->id()) : std::nullopt;
}

// Hands the fetch result on unopened, unlike everything, because apply has to tell a failure from
// an empty answer before it makes a receipt.
objectstore::StoreResult<QList<std::shared_ptr<core::Receipt>>>
receiptsWithID(objectstore::ModelContext& context, const QUuid& id)
{
    return context.fetch<core::Receipt>(
        objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
}

} // namespace

// Reads relations as well as fields, so the receipt's linked objects must be reachable. An empty
// link is recorded as no identifier, which apply later turns into a cleared link.
AgentReceiptState AgentReceiptState::capture(const core::Receipt& receipt)
{
    AgentReceiptState state;
    state.id = receipt.id();
    state.merchantName = receipt.merchantName();
    state.merchantTaxID = receipt.merchantTaxID();
    state.documentNumber = receipt.documentNumber();
    state.notes = receipt.notes();
    state.cardLastFour = receipt.cardLastFour();
    state.externalReference = receipt.externalReference();
    state.currencyCode = receipt.currencyCode();
    state.purchaseDate = receipt.purchaseDate();
    state.createdAt = receipt.createdAt();
    state.reimbursedAt = receipt.reimbursedAt();
    state.warrantyUntil = receipt.warrantyUntil();
    state.returnBy = receipt.returnBy();
    state.returnedAt = receipt.returnedAt();
    state.refundedAt = receipt.refundedAt();
    state.payBy = receipt.payBy();
    state.paidAt = receipt.paidAt();
    state.deletedAt = receipt.deletedAt();
    state.total = receipt.total();
    state.taxRate = receipt.taxRate();
    state.taxAmountEntered = receipt.taxAmountEntered();
    state.tipAmount = receipt.tipAmount();
    state.paymentMethodRaw = receipt.paymentMethodRaw();
    state.reimbursementRaw = receipt.reimbursementRaw();
    state.returnStateRaw = receipt.returnStateRaw();
    state.isBusiness = receipt.isBusiness();
    state.reviewStateRaw = receipt.reviewStateRaw();
    state.book = idOf(receipt.book());
    state.category = idOf(receipt.category());
    state.merchant = idOf(receipt.merchant());
    state.documentType = idOf(receipt.documentType());
    for (const auto& tag : receipt.tags())
        state.tags.append(tag->id());
    for (const auto& folder : receipt.folders())
        state.folders.append(folder->id());
    for (const auto& value : receipt.customValues()) {
        // A custom value is recorded under its field's identifier, so one without a field has
        // nothing to be found by later and is left out.
        const auto field = value->field();
        if (!field)
            continue;
        state.custom.append({field->id(), value->text(), value->number(), value->date(), value->flag(),
                             value->currencyCode()});
    }
    return state;
}

// Overwrites instead of merging: an optional field that is empty in the state is emptied on the
// receipt too, apart from the currency and the creation date. A field added to the struct has to
// be added both in capture and here, or undo will silently leave it as it is.
void AgentReceiptState::apply(const AgentReceiptState& state, objectstore::ModelContext& context)
{
    auto found = receiptsWithID(context, state.id);
    // A failed fetch is not the same as no receipt: making one would
    // duplicate it, so the state is skipped.
    if (!found)
        return;
    std::shared_ptr<core::Receipt> receipt;
    if (!found->isEmpty()) {
        receipt = found->first();
    } else {
        // The zero and the currency are only starting values. The total is always replaced below,
        // the currency only when the state has one.
        receipt = core::Receipt::make(foundation::Decimal(0), QStringLiteral("USD"));
        // The new receipt takes over the recorded identifier, so that the next receiptsWithID, for
        // example from a redo, finds this receipt and doesn't make another.
        receipt->setId(state.id);
        context.insert(receipt);
    }
    receipt->setMerchantName(state.merchantName);
    receipt->setMerchantTaxID(state.merchantTaxID);
    receipt->setDocumentNumber(state.documentNumber);
    receipt->setNotes(state.notes);
    receipt->setCardLastFour(state.cardLastFour);
    receipt->setExternalReference(state.externalReference);
    // The state's currency is optional, so without one the receipt keeps what it has. The creation
    // date below is handled the same way.
    receipt->setCurrencyCode(state.currencyCode.value_or(receipt->currencyCode()));
    receipt->setPurchaseDate(state.purchaseDate);
    receipt->setCreatedAt(state.createdAt.value_or(receipt->createdAt()));
    receipt->setReimbursedAt(state.reimbursedAt);
    receipt->setWarrantyUntil(state.warrantyUntil);
    receipt->setReturnBy(state.returnBy);
    receipt->setReturnedAt(state.returnedAt);
    receipt->setRefundedAt(state.refundedAt);
    receipt->setPayBy(state.payBy);
    receipt->setPaidAt(state.paidAt);
    receipt->setDeletedAt(state.deletedAt);
    receipt->setTotal(state.total);
    receipt->setTaxRate(state.taxRate);
    receipt->setTaxAmountEntered(state.taxAmountEntered);
    receipt->setTipAmount(state.tipAmount);
    receipt->setPaymentMethodRaw(state.paymentMethodRaw);
    receipt->setReimbursementRaw(state.reimbursementRaw);
    receipt->setReturnStateRaw(state.returnStateRaw);
    receipt->setIsBusiness(state.isBusiness);
    receipt->setReviewStateRaw(state.reviewStateRaw);
    // Links are looked up afresh by identifier, since the objects may have been made again since
    // the capture. A target that isn't found clears the link.
    receipt->setBook(withID<core::Book>(context, state.book));
    receipt->setCategory(withID<core::ReceiptCategory>(context, state.category));
    receipt->setMerchant(withID<core::Merchant>(context, state.merchant));
    receipt->setDocumentType(withID<core::DocumentType>(context, state.documentType));
    receipt->setTags(withIDs<core::ReceiptTag>(context, state.tags));
    receipt->setFolders(withIDs<core::Folder>(context, state.folders));

    // The state holds no identifiers for the custom values themselves, so the old ones can't be
    // matched to it. They are all deleted and made anew from the recorded list.
    for (const auto& value : receipt->customValues())
        context.deleteObject(value);
    const auto fields = everything<core::CustomField>(context);
    for (const CustomValue& recorded : state.custom) {
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&recorded](const auto& f) { return f->id() == recorded.field; });
        // The custom field itself is gone, so its recorded value has nowhere to belong and is
        // dropped.
        if (field == fields.end())
            continue;
        auto value = core::CustomFieldValue::make();
        context.insert(value);
        value->setField(*field);
        value->setReceipt(receipt);
        value->setText(recorded.text);
        value->setNumber(recorded.number);
        value->setDate(recorded.date);
        value->setFlag(recorded.flag);
        value->setCurrencyCode(recorded.currency);
    }
}

// Each receipt given here gets a state, so a receipt that doesn't exist yet needs its entry
// without a state from the caller.
AgentReceiptState::Map AgentReceiptState::snapshots(const QList<std::shared_ptr<core::Receipt>>& receipts)
{
    Map map;
    for (const auto& receipt : receipts)
        map.append({receipt->id(), capture(*receipt)});
    return map;
}

// For a receipt R that an agent made, `before` holds R without a state and `after` holds R with
// one. Undo moves R to Recently Deleted and returns the swapped inverse; redo then applies the
// state, whose empty deletion date brings the same R back.
AgentInverse AgentReceiptState::inverse(Map before, Map after)
{
    return AgentInverse{[before = std::move(before), after = std::move(after)](LibraryModel& model) {
        objectstore::ModelContext& context = model.mainContext();
        for (const auto& [id, state] : before) {
            if (state) {
                apply(*state, context);
                continue;
            }
            auto found = receiptsWithID(context, id);
            // A receipt that is missing, or was already deleted in the meantime, is left as it is.
            if (found && !found->isEmpty() && !found->first()->deletedAt())
                core::RecentlyDeleted::moveToRecentlyDeleted({found->first()}, foundation::Date::now());
        }
        return inverse(after, before);
    }};
}

} // namespace qb::ui
