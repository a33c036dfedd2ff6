/*
 * Copies one receipt, its category and its book into a plain value through the model's accessors.
 */
#include "ReceiptFact.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

namespace qb::core {

ReceiptFact ReceiptFact::of(const Receipt& receipt)
{
    ReceiptFact fact;
    fact.id = receipt.id();
    // Read once, so `date` and `isDated` come from the same value; without a purchase date,
    // `createdAt` stands in and `isDated` is false.
    const std::optional<foundation::Date> purchased = receipt.purchaseDate();
    fact.date = purchased ? *purchased : receipt.createdAt();
    fact.isDated = purchased.has_value();
    fact.total = receipt.total();
    fact.currencyCode = receipt.currencyCode();
    fact.paymentMethod = receipt.paymentMethod();
    fact.isBusiness = receipt.isBusiness();
    fact.needsReview = receipt.reviewState() == ReviewState::needsReview;
    fact.merchantName = receipt.merchantName();
    // Without a category the optional stays empty. The braces fill the struct by position, so
    // swapping two adjacent strings would still compile.
    if (const auto category = receipt.category())
        fact.category =
            CategoryInfo{category->id(),       category->name(),    category->symbolName(),
                         category->colorHex(), category->taxLine(), category->deductiblePercent()};
    if (const auto book = receipt.book())
        fact.book = BookInfo{book->id(), book->name()};
    return fact;
}

} // namespace qb::core
