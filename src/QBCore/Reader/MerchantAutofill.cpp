/*
 * Looks up the stored merchant behind a name or tax ID, and carries a merchant's defaults over to
 * a receipt. The lookup compares normalised text in memory over one fetched list, in passes from
 * the strongest evidence to the weakest. Filling works in two steps whose order matters: values
 * left by the previous merchant are cleared first, because the second step writes most fields only
 * where the receipt has nothing yet.
 */
#include "MerchantAutofill.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/TaxIDValidator.h"
#include "QBCore/Queries/TextMatching.h"

namespace qb::core::MerchantAutofill {

using objectstore::FetchDescriptor;
using objectstore::StoreResult;

namespace {

bool isEmpty(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

} // namespace

StoreResult<std::shared_ptr<Merchant>> matchingMerchant(const std::optional<QString>& name,
                                                        const std::optional<QString>& taxID,
                                                        objectstore::ModelContext& context)
{
    const QString digits = TaxIDValidator::digitsOnly(taxID.value_or(QString()));
    const QString key = foldForMatching(name.value_or(QString()));
    if (digits.isEmpty() && key.isEmpty())
        return std::shared_ptr<Merchant>();
    auto merchants = context.fetch<Merchant>(FetchDescriptor::of<Merchant>());
    if (!merchants)
        return merchants.error();
    // Without this guard, an input with no digits would equal the empty digits of a merchant
    // without a tax ID.
    if (!digits.isEmpty()) {
        for (const auto& merchant : std::as_const(*merchants)) {
            if (TaxIDValidator::digitsOnly(merchant->taxID().value_or(QString())) == digits)
                return merchant;
        }
    }
    if (!key.isEmpty()) {
        for (const auto& merchant : std::as_const(*merchants)) {
            if (foldForMatching(merchant->name()) == key)
                return merchant;
        }
        // A separate pass, so a merchant's own name beats another's alias: if the first merchant
        // lists "Acme" as an other name and the second is called "Acme", the second is returned.
        for (const auto& merchant : std::as_const(*merchants)) {
            const QStringList others = merchant->otherNames();
            for (const QString& other : others) {
                if (foldForMatching(other) == key)
                    return merchant;
            }
        }
    }
    return std::shared_ptr<Merchant>();
}

void applyDefaults(const std::shared_ptr<Merchant>& merchant, Receipt& receipt, bool includeBusinessFlag,
                   const std::shared_ptr<Merchant>& previous)
{
    if (previous && previous->id() != merchant->id()) {
        const auto previousCategory = previous->defaultCategory();
        const auto category = receipt.category();
        // Category and tax rate are withdrawn only if the new merchant has its own to offer;
        // otherwise the old value stays.
        if (previousCategory && category && category->id() == previousCategory->id() &&
            merchant->defaultCategory())
            receipt.setCategory(nullptr);
        const auto previousRate = previous->defaultTaxRate();
        const auto rate = receipt.taxRate();
        // With defaults of 19 before and 7 now, a receipt at 19 is cleared here and gets 7 below;
        // one at 16 keeps 16.
        if (previousRate && rate && *rate == *previousRate && merchant->defaultTaxRate())
            receipt.setTaxRate(std::nullopt);
        const auto previousNotes = previous->defaultNotes();
        // Unlike category and rate, matching notes go even when the new merchant has none.
        if (!isEmpty(previousNotes) && receipt.notes() == previousNotes)
            receipt.setNotes(std::nullopt);
    }

    receipt.setMerchant(merchant);
    if (isEmpty(receipt.merchantName()))
        receipt.setMerchantName(merchant->name());
    if (isEmpty(receipt.merchantTaxID()))
        receipt.setMerchantTaxID(merchant->taxID());
    if (!receipt.category())
        receipt.setCategory(merchant->defaultCategory());
    if (!receipt.taxRate())
        receipt.setTaxRate(merchant->defaultTaxRate());
    if (isEmpty(receipt.notes()))
        receipt.setNotes(merchant->defaultNotes());
    // A zero total counts as not filled in.
    if (receipt.total().isZero()) {
        if (const auto amount = merchant->defaultAmount())
            receipt.setTotal(*amount);
    }
    // This overwrites the receipt's flag without looking at its current value.
    if (includeBusinessFlag) {
        if (const auto business = merchant->defaultIsBusiness())
            receipt.setIsBusiness(*business);
    }
}

} // namespace qb::core::MerchantAutofill
