#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace qb::core {

class Book;
class Merchant;
class Receipt;

// How a receipt's merchant text (`merchantName`) and its link to a
// remembered Merchant are kept together: finding or creating a receipt's
// merchant, linking many receipts at once, learning a merchant's defaults,
// new receipts from a merchant, and renaming a merchant, which merges it into
// another one when the new name is taken.
//
// Names are compared by their matching key (foldForMatching); declined names
// are compared as exact strings. Lookups by name fetch every merchant and
// compare in memory, in the store's order, since keys are not stored.
//
// Nothing here saves; the caller saves and registers the undo step. The
// operations that can fail do every fetch before their first change, so a
// failure leaves the context as it was. Use on the thread of the context.
namespace LibraryActions {

// The receipt's merchant, linked: the merchant it is linked to, or the one its
// trimmed name and tax ID match (MerchantAutofill::matchingMerchant), or a new
// merchant of that name, inserted. A merchant without a tax ID takes the
// receipt's. Nothing when the name is absent or blank; an existing link then
// stays. Fails with the error of the lookup, before anything changed.
objectstore::StoreResult<std::shared_ptr<Merchant>>
findOrCreateMerchant(const std::shared_ptr<Receipt>& receipt, objectstore::ModelContext& context);

// After the receipt's merchant name changed: unlinks it, then links it as
// findOrCreateMerchant does. A failed lookup gives nullptr and leaves the
// receipt unlinked.
std::shared_ptr<Merchant> relinkMerchant(const std::shared_ptr<Receipt>& receipt,
                                         objectstore::ModelContext& context);

// Links the receipt (findOrCreateMerchant) and lets the merchant learn from
// it. A pinned or recurring merchant only fills its absent defaults (category,
// business flag, tax rate). Any other merchant follows the receipt: its
// category and business flag once it has a default category (the first one is
// offered to the person instead, see isFirstCategoryForMerchant), and its tax
// rate whenever the receipt has one.
objectstore::StoreResult<std::shared_ptr<Merchant>> linkMerchant(const std::shared_ptr<Receipt>& receipt,
                                                                 objectstore::ModelContext& context);

// "Use for Future Receipts": links the receipt and makes its category and
// business flag the merchant's defaults; its tax rate only when the merchant
// has none. Nothing, and no merchant created, when the receipt has no
// category.
objectstore::StoreResult<std::shared_ptr<Merchant>>
rememberMerchantDefaults(const std::shared_ptr<Receipt>& receipt, objectstore::ModelContext& context);

// Whether to offer "Use for Future Receipts" after a category was set: true
// when the receipt has a category and a name, and its merchant (linked, or
// matched by name and tax ID) is unknown or has no default category. A failed
// lookup counts as unknown. Creates and changes nothing.
bool isFirstCategoryForMerchant(const std::shared_ptr<Receipt>& receipt, objectstore::ModelContext& context);

// The first merchant, other than `excluding` (the same object), whose own
// name has the matching key of `name`; other names are not consulted.
// nullptr when there is none.
objectstore::StoreResult<std::shared_ptr<Merchant>>
existingMerchant(const QString& name, const std::shared_ptr<Merchant>& excluding,
                 objectstore::ModelContext& context);

// The receipts of the merchant, Recently Deleted ones included, in fetch
// order: those linked to it, and the unlinked ones whose merchant name has
// the key of its name or of one of its other names. Receipts linked to
// another merchant never count. Changes nothing.
objectstore::StoreResult<QList<std::shared_ptr<Receipt>>>
receiptsMatchingMerchant(const std::shared_ptr<Merchant>& merchant, objectstore::ModelContext& context);

// What mergeMerchants did: the merchant that remains, and how many receipts
// it took over or renamed. A copyable value.
struct MerchantMerge {
    std::shared_ptr<Merchant> merchant;
    qint64 receiptsMoved = 0;
};

// Renames the merchant to the trimmed `newName`. When another merchant already
// has that name (existingMerchant), the merchant is merged into it instead:
// the other merchant keeps its name, takes the receipts, names, declined
// names, absent defaults, pin and (when it has none) the recurring schedule,
// and the merchant is deleted. Either way the merchant's receipts
// (receiptsMatchingMerchant, as before the rename) are linked to the survivor
// and named after it. A blank name or the unchanged name changes nothing.
objectstore::StoreResult<MerchantMerge> mergeMerchants(const std::shared_ptr<Merchant>& merchant,
                                                       const QString& newName,
                                                       objectstore::ModelContext& context);

// Appends `name`, as given, to the merchant's `otherNames`, unless its key is
// empty or already that of the merchant's name or of one of its other names.
void addOtherName(const QString& name, Merchant& merchant);

// Links every live, unlinked receipt that has a merchant name (with
// `confirmedOnly`, only confirmed ones) to the merchant whose name or other
// name has the same key; a merchant's own name wins over another's other
// name. A name no merchant has gets a new merchant, which later receipts of
// the same key join, unless its key is in `excludedKeys`. A merchant without
// a tax ID takes the receipt's; tax IDs play no part in matching. Returns the
// number of merchants created. One fetch of receipts, one of merchants.
objectstore::StoreResult<qint64> linkReceiptsToMerchants(objectstore::ModelContext& context,
                                                         bool confirmedOnly,
                                                         const QSet<QString>& excludedKeys);
// The same for `receipts` alone, for a caller that knows which receipts
// can need it (those it just made): those of them that are live, unlinked
// and named (with `confirmedOnly`, confirmed) are linked, with one fetch of
// merchants and none of receipts.
objectstore::StoreResult<qint64> linkReceiptsToMerchants(objectstore::ModelContext& context,
                                                         const QList<std::shared_ptr<Receipt>>& receipts,
                                                         bool confirmedOnly,
                                                         const QSet<QString>& excludedKeys);

// A new receipt for the merchant, inserted: total 0 in `currencyCode`,
// purchased `now`, in `book` (none leaves it without one), linked to the
// merchant and filled from its defaults, business flag included. The
// merchant's default book is not applied.
std::shared_ptr<Receipt> newReceipt(const std::shared_ptr<Merchant>& merchant,
                                    const std::shared_ptr<Book>& book, const QString& currencyCode,
                                    objectstore::ModelContext& context,
                                    foundation::Date now = foundation::Date::now());

} // namespace LibraryActions

} // namespace qb::core
