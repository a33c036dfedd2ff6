/*
 * Finds the name behind an id whose model type the caller need not know, by trying one type after
 * another and remembering the outcome per id, so a repeated lookup needs no fetch.
 */
#include "NameCache.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/IdentifiedByUUID.h"

#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {
namespace {

// The name of the first object of `Model` with the id; none for no object
// or a failed fetch.
template <typename Model>
std::optional<QString> nameOf(const QUuid& id, objectstore::ModelContext& context)
{
    auto found = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>(core::identityPredicate(id)));
    if (!found.ok() || found->isEmpty())
        return std::nullopt;
    return found->first()->name();
}

} // namespace

std::optional<QString> NameCache::cachedName(const QUuid& id, objectstore::ModelContext& context)
{
    // Testing the iterator, not the value, tells a remembered "no name" from an id not yet looked
    // up.
    if (const auto cached = names_.constFind(id); cached != names_.constEnd())
        return *cached;
    std::optional<QString> name = nameOf<core::ReceiptCategory>(id, context);
    // Later types are fetched only while no name is found: a tag's id takes three fetches,
    // category, book, then tag.
    if (!name)
        name = nameOf<core::Book>(id, context);
    if (!name)
        name = nameOf<core::ReceiptTag>(id, context);
    if (!name)
        name = nameOf<core::DocumentType>(id, context);
    if (!name)
        name = nameOf<core::PaymentCard>(id, context);
    if (!name)
        name = nameOf<core::Folder>(id, context);
    // An empty result is stored too, so an unmatched id does not repeat all six fetches.
    names_.insert(id, name);
    return name;
}

} // namespace qb::ui
