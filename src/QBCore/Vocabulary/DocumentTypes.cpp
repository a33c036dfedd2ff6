/*
 * Lists and creates document types and applies their defaults to books and receipts. A book's
 * default type is not stored as a choice of its own here: it is worked out from the types that
 * name the book, taking the first in list order, and changing it means editing those types.
 * Assigning a type to a receipt may also replace its category and book, depending on the review
 * state and on what the previous type would have put there. Objects are changed in memory and no
 * function saves.
 */
#include "DocumentTypes.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Model/SortOrders.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include <algorithm>
#include <limits>

namespace qb::core::DocumentTypes {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace {

// Whether a type's default replaces what the receipt has: always while the
// receipt waits for review, otherwise only where the person left nothing or
// the previous type put its own default there.
template <typename Model>
bool takesDefault(bool needsReview, const std::shared_ptr<Model>& current,
                  const std::shared_ptr<Model>& previousDefault)
{
    // Example for a confirmed receipt whose previous type defaults to Travel: a category of Travel
    // counts as filled in by that type and gives way, while Office counts as the person's choice
    // and stays.
    if (needsReview || !current)
        return true;
    return previousDefault && previousDefault->id() == current->id();
}

// Whether `candidate` comes before `kept` in list order.
bool comesBefore(const DocumentType& candidate, const DocumentType& kept)
{
    if (candidate.sortOrder() != kept.sortOrder())
        return candidate.sortOrder() < kept.sortOrder();
    // With equal order and equal creation time neither comes before the other, so a scan keeps the
    // one it met first.
    return candidate.createdAt() < kept.createdAt();
}

} // namespace

StoreResult<QList<std::shared_ptr<DocumentType>>> allTypes(ModelContext& context)
{
    // comesBefore applies the same two keys to lists already in memory; change both together, or a
    // book's default type will no longer be the first one shown in the list.
    return context.fetch<DocumentType>(
        FetchDescriptor::of<DocumentType>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                         SortDescriptor{QStringLiteral("createdAt"), true}}));
}

StoreResult<std::shared_ptr<DocumentType>> create(const QString& name, const QStringList& hiddenFields,
                                                  ModelContext& context)
{
    // The type is only a local object until the insert below, so an early return simply drops it.
    std::shared_ptr<DocumentType> type = DocumentType::make(name, QStringLiteral("doc.text"));
    auto existing = allTypes(context);
    if (!existing)
        return existing.error();
    // Both reads come before the insert: a read that fails leaves the
    // context as it was, with no half-made type to be saved later.
    auto fields = CustomFields::allFields(context);
    if (!fields)
        return fields.error();
    // The new type is not among the fetched ones, so it cannot count itself: with orders 0, 1 and
    // 4 it gets 5.
    type->setSortOrder(SortOrders::next(*existing));
    type->setHiddenFields(hiddenFields);
    context.insert(type);
    for (const auto& field : std::as_const(*fields)) {
        if (!field->showsWithoutType())
            continue;
        // The setter takes the whole list, so the current types are read first and the new one is
        // added; setting a list of just the new type would detach the others.
        QList<std::shared_ptr<DocumentType>> types = field->documentTypes();
        types.append(type);
        field->setDocumentTypes(types);
    }
    return type;
}

std::shared_ptr<DocumentType> defaultTypeOfBook(const std::shared_ptr<Book>& book)
{
    if (!book)
        return nullptr;
    std::shared_ptr<DocumentType> kept;
    const QList<std::shared_ptr<DocumentType>> types = book->defaultForTypes();
    for (const auto& type : types) {
        if (!kept || comesBefore(*type, *kept))
            kept = type;
    }
    return kept;
}

void setDefaultBook(const std::shared_ptr<DocumentType>& type, const std::shared_ptr<Book>& book)
{
    Q_ASSERT(book);
    // The assertion disappears in release builds, so the check is repeated for them.
    if (!book)
        return;
    const std::shared_ptr<DocumentType> current = defaultTypeOfBook(book);
    if (!current && !type)
        return;
    if (current && type && current->id() == type->id())
        return;
    // Past the checks above the two types differ, so clearing the old one cannot undo the
    // assignment that follows.
    if (current)
        current->setDefaultBook(nullptr);
    // A type holds a single default book, so one that named another book until now stops being a
    // candidate for that book.
    if (type)
        type->setDefaultBook(book);
}

void assignType(const std::shared_ptr<DocumentType>& type, Receipt& receipt)
{
    // Must be read before the new type is set; afterwards the receipt would report the new type as
    // its previous one, and the test for a repeated assignment would always succeed.
    const std::shared_ptr<DocumentType> previous = receipt.documentType();
    receipt.setDocumentType(type);
    if (!type)
        return;
    if (previous && previous->id() == type->id())
        return;
    const bool needsReview = receipt.reviewState() == ReviewState::needsReview;

    if (const std::shared_ptr<ReceiptCategory> category = type->defaultCategory()) {
        const std::shared_ptr<ReceiptCategory> current = receipt.category();
        // When the category already matches, nothing is touched, not even the business flag, so a
        // flag set by hand survives. A type without a default category leaves the receipt's
        // category alone, even one that came from the previous type.
        if (!current || current->id() != category->id()) {
            const auto previousDefault = previous ? previous->defaultCategory() : nullptr;
            if (takesDefault(needsReview, current, previousDefault)) {
                receipt.setCategory(category);
                receipt.syncBusinessFlagWithCategory();
            }
        }
    }

    // Judged apart from the category: a confirmed receipt may keep a chosen category and still
    // move to the new type's book.
    if (const std::shared_ptr<Book> book = type->defaultBook()) {
        const std::shared_ptr<Book> current = receipt.book();
        if (!current || current->id() != book->id()) {
            const auto previousDefault = previous ? previous->defaultBook() : nullptr;
            if (takesDefault(needsReview, current, previousDefault))
                receipt.setBook(book);
        }
    }
}

} // namespace qb::core::DocumentTypes
