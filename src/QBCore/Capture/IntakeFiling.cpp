/*
 * Picks the book for files taken in and gives each new receipt its starting values. The caller
 * resolves the book with bookFor, then passes it to fileNewReceipt, which checks again that it
 * still exists. Filing runs from the general to the specific: book defaults, document type, bill,
 * given date, so that a later step can replace what an earlier one set.
 */
#include "IntakeFiling.h"

#include "QBCore/Capture/NewReceiptType.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Reader/MerchantAutofill.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::core::IntakeFiling {

std::shared_ptr<Book> bookFor(const std::shared_ptr<Book>& given, bool quietly,
                              const ReceiptFilter::Scope& inView, objectstore::ModelContext& context)
{
    if (given || quietly || inView.kind() != ReceiptFilter::Scope::Kind::book)
        return given;
    // A failed fetch and an id that matches no book both end as no book, so the caller can't tell
    // them apart.
    auto books = context.fetch<Book>(objectstore::FetchDescriptor::of<Book>(Book::idPredicate(inView.id())));
    return books && !books->empty() ? books->front() : nullptr;
}

void fileNewReceipt(Receipt& receipt, const std::shared_ptr<Book>& book, const std::optional<Bill>& bill,
                    const std::optional<foundation::Date>& purchaseDate, objectstore::ModelContext& context,
                    QStringView defaultsSuffix, const foundation::Defaults& defaults)
{
    // A book deleted while the files were prepared is no book.
    const auto alive = [](const std::shared_ptr<Book>& candidate) {
        return candidate && !candidate->isDeleted() ? candidate : nullptr;
    };
    std::shared_ptr<Book> filedIn = alive(book);
    if (bill && bill->merchant && alive(bill->merchant->defaultBook()))
        filedIn = bill->merchant->defaultBook();
    // The book goes in first: the type assignment below reads it from the receipt.
    receipt.setBook(filedIn);
    receipt.setCategory(filedIn ? filedIn->defaultCategory() : nullptr);
    receipt.syncBusinessFlagWithCategory();
    assignNewReceiptType(receipt, context, defaultsSuffix, defaults);
    if (bill) {
        // Drops the category that the book or the document type gave, so the merchant's defaults
        // meet an empty one. If they bring none, the default of the book the receipt has by then
        // is used.
        receipt.setCategory(nullptr);
        if (bill->merchant && !bill->merchant->isDeleted())
            MerchantAutofill::applyDefaults(bill->merchant, receipt, true);
        if (!receipt.category())
            receipt.setCategory(receipt.book() ? receipt.book()->defaultCategory() : nullptr);
        receipt.setBillPeriod(bill->period);
    }
    if (purchaseDate)
        receipt.setPurchaseDate(purchaseDate);
}

void addNameToNotes(Receipt& receipt, const QString& cleanedName)
{
    const QString notes = receipt.notes().value_or(QString()).trimmed();
    // Notes of "  lunch " and the name "cafe" become "lunch", a line feed and "cafe".
    receipt.setNotes(notes.isEmpty() ? cleanedName : notes + u'\n' + cleanedName);
}

} // namespace qb::core::IntakeFiling
