#pragma once

#include "QBCore/Vocabulary/BulkChange.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>

#include <memory>

namespace qb::core {

class Receipt;

// Applying a BulkChange to many receipts: the bulk editor's apply, dropping
// receipts on a book, category or tag, and filing them into a folder. Use on
// the thread of the context the receipts live in.
namespace LibraryActions {

// Applies `change` to `receipts` (objects of `context`), in list order.
// Every id is looked up once, before anything changes; ids that name nothing
// are no errors: a missing category or document type clears it, a missing
// book leaves the book alone, missing tags, folders and custom fields are
// skipped. A merchant name links every receipt to the merchant it matches
// (MerchantAutofill::matchingMerchant), or to one new merchant, inserted.
// Per receipt, in this order: merchant, document type (with its defaults,
// DocumentTypes::assignType), category (the business flag follows it unless
// the change sets the flag), book, payment method, card digits, business
// flag, reimbursement, tags (taken off, then added), return state (its dates
// counted in the Gregorian equivalent of `calendar`), custom values
// (CustomFields::editValue), notes, purchase date, total. Folders change
// last, for all receipts at once: added, then taken out; smart folders take
// no receipts. `now` stamps reimbursement and return dates.
//
// Does not save and registers no undo step of its own. Fails only with the
// error of a failed lookup, before any receipt changed or any object was
// created.
objectstore::StoreStatus applyBulkChange(const BulkChange& change,
                                         const QList<std::shared_ptr<Receipt>>& receipts,
                                         objectstore::ModelContext& context, foundation::Date now,
                                         const foundation::Calendar& calendar);

// The bulk change as one action of the person: applies `change` as
// applyBulkChange does and saves `context` once. When the context has an
// undo manager that records, the whole change is one undo step in it (inside
// the group the caller has open, if any; apart from what the current event
// recorded before), registered only once the save succeeded; the caller may
// name it (UndoManager::setActionName). When the lookups or the save fail,
// exactly this change is taken back (earlier unsaved changes of the context
// stay, and the undo manager is as it was) and the error is returned; after
// a failed lookup nothing is saved.
objectstore::StoreStatus applyBulkChangeAndSave(const BulkChange& change,
                                                const QList<std::shared_ptr<Receipt>>& receipts,
                                                objectstore::ModelContext& context, foundation::Date now,
                                                const foundation::Calendar& calendar);

} // namespace LibraryActions

} // namespace qb::core
