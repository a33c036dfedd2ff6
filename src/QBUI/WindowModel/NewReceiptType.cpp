/*
 * A new receipt takes the default document type of its book, and only when that yields none the
 * type whose id the app settings hold, which is then looked up in the store.
 */
#include "NewReceiptType.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

void assignNewReceiptType(core::Receipt& receipt, objectstore::ModelContext& context,
                          QStringView defaultsSuffix, const foundation::Defaults& defaults)
{
    // Held from before a type is assigned, so that the last step can tell whether the assignment
    // moved the receipt.
    const std::shared_ptr<core::Book> book = receipt.book();
    if (auto type = book ? core::DocumentTypes::defaultTypeOfBook(book) : nullptr) {
        core::DocumentTypes::assignType(type, receipt);
    } else if (const auto typeID = core::AppSettings::newReceiptTypeForLibrary(defaultsSuffix, defaults)) {
        auto fetched = context.fetch<core::DocumentType>(
            objectstore::FetchDescriptor::of<core::DocumentType>(core::identityPredicate(*typeID)));
        // A failed fetch, or an id that no type has, leaves the receipt as it was.
        if (fetched.ok() && !fetched->isEmpty())
            core::DocumentTypes::assignType(fetched->first(), receipt);
    }
    // A receipt made in a book stays in it, whatever the type's default.
    if (book && receipt.book() != book)
        receipt.setBook(book);
}

} // namespace qb::ui
