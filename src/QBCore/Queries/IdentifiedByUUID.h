#pragma once

#include "Platform/ObjectStore/Predicate.h"

#include <QUuid>

#include <concepts>

namespace qb::core {

// The one way to look a model object up again by its `id`: code that holds
// an object's UUID (a selection, a window, a background reader) fetches with
// Class::idPredicate(id) and takes the first result; an empty result means
// the object is gone or belongs to another library. The predicate runs in
// the store, matches Recently Deleted receipts like any other, and holds its
// UUID by value.
//
// Adopted by Book, Receipt, ReceiptCategory, ReceiptTag, Merchant,
// ReceiptAttachment and Folder. The other model classes do not adopt it;
// code that looks them up by id uses identityPredicate() below.
template <typename Model>
concept IdentifiedByUUID = requires(const QUuid& id)
{
    {
        Model::idPredicate(id)
        } -> std::same_as<objectstore::Predicate>;
};

// The object's `id` equals `id`: the test every idPredicate() returns, and
// the one to use for a class that has no idPredicate().
objectstore::Predicate identityPredicate(const QUuid& id);

} // namespace qb::core
