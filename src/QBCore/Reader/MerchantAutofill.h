#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QString>

#include <memory>
#include <optional>

namespace qb::core {

class Merchant;
class Receipt;

// Ties a receipt to a remembered merchant and lets the merchant fill it in.
// Neither operation creates, deletes or saves anything; use on the thread of
// the context whose objects are passed.
namespace MerchantAutofill {

// The merchant that `name` and `taxID` stand for: first the merchant whose tax
// ID has the same ASCII digits, then the first whose name folds
// (foldForMatching) to the same text, then the first one of whose other names
// does. Every merchant is fetched, in the store's order; nothing is fetched
// when neither the digits nor the folded name are left. Fails only with the
// error of that fetch.
objectstore::StoreResult<std::shared_ptr<Merchant>> matchingMerchant(const std::optional<QString>& name,
                                                                     const std::optional<QString>& taxID,
                                                                     objectstore::ModelContext& context);

// Links `receipt` to `merchant` and fills the receipt's empty fields from the
// merchant's defaults. When `previous` is another merchant, the defaults it
// left in place (same category, same tax rate, the same notes) are withdrawn
// first. The business flag is taken only with `includeBusinessFlag`. Writes
// the receipt only, never the merchant.
void applyDefaults(const std::shared_ptr<Merchant>& merchant, Receipt& receipt, bool includeBusinessFlag,
                   const std::shared_ptr<Merchant>& previous = nullptr);

} // namespace MerchantAutofill

} // namespace qb::core
