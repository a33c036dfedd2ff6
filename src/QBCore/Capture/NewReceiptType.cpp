/*
 * Chooses one document type for a new receipt, the book's before the library's, and puts the
 * receipt's book back if assigning the type moved it.
 */
#include "NewReceiptType.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/ObjectStore/ModelContext.h"

namespace qb::core {

void assignNewReceiptType(Receipt& receipt, objectstore::ModelContext& context, QStringView defaultsSuffix,
                          const foundation::Defaults& defaults)
{
    // Taken before a type is assigned, because assignType can change the receipt's book and the
    // last step needs the one it had.
    const std::shared_ptr<Book> book = receipt.book();
    if (auto type = book ? DocumentTypes::defaultTypeOfBook(book) : nullptr) {
        DocumentTypes::assignType(type, receipt);
    } else if (const auto typeID = AppSettings::newReceiptTypeForLibrary(defaultsSuffix, defaults)) {
        // The setting holds only an id; the type it names may be gone, in which case the fetch is
        // empty and nothing is assigned.
        auto fetched = context.fetch<DocumentType>(
            objectstore::FetchDescriptor::of<DocumentType>(identityPredicate(*typeID)));
        if (fetched.ok() && !fetched->isEmpty())
            DocumentTypes::assignType(fetched->first(), receipt);
    }
    // A receipt made in a book stays in it, whatever the type's default.
    if (book && receipt.book() != book)
        receipt.setBook(book);
}

} // namespace qb::core
