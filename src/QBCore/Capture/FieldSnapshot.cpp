/*
 * Copies a receipt's fields into a plain value that can later be compared with the receipt. The
 * category and the book are kept by id, so the snapshot holds no model object.
 */
#include "FieldSnapshot.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

namespace qb::core {

FieldSnapshot FieldSnapshot::of(const Receipt& receipt)
{
    FieldSnapshot snapshot;
    snapshot.merchantName = receipt.merchantName();
    snapshot.purchaseDate = receipt.purchaseDate();
    snapshot.total = receipt.total();
    // The tax as entered, the same getter the reading compares with later; another getter here
    // could make an untouched field look changed.
    snapshot.taxAmount = receipt.taxAmountEntered();
    snapshot.tip = receipt.tipAmount();
    snapshot.paymentMethod = receipt.paymentMethod();
    snapshot.cardLastFour = receipt.cardLastFour();
    snapshot.taxID = receipt.merchantTaxID();
    snapshot.isBusiness = receipt.isBusiness();
    snapshot.currencyCode = receipt.currencyCode();
    // Without a category the id stays empty, which equals a receipt that still has none.
    if (const auto category = receipt.category())
        snapshot.categoryID = category->id();
    if (const auto book = receipt.book())
        snapshot.bookID = book->id();
    return snapshot;
}

} // namespace qb::core
