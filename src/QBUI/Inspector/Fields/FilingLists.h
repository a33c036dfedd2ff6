#pragma once

#include <QList>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {
class Book;
class DocumentType;
class ReceiptCategory;
} // namespace qb::core

// What the inspector's filing pop-ups list, read afresh from the library on
// each call; a fetch that fails gives an empty list. GUI thread, on the
// main context.
namespace qb::ui::FilingLists {

// Every category, by sortOrder, then name in the localised standard order.
QList<std::shared_ptr<core::ReceiptCategory>> categories(objectstore::ModelContext& context);
// Every book, archived ones included, in the same order.
QList<std::shared_ptr<core::Book>> books(objectstore::ModelContext& context);
// Every document type, by sortOrder, then createdAt.
QList<std::shared_ptr<core::DocumentType>> documentTypes(objectstore::ModelContext& context);

// The pop-ups' value for an object: its id.
template <typename Model>
QVariant valueOf(const Model& object)
{
    return QVariant::fromValue(object.id());
}

// The object of `list` whose value is `value`; none when there is none.
template <typename Model>
std::shared_ptr<Model> withValue(const QList<std::shared_ptr<Model>>& list, const QVariant& value)
{
    for (const auto& object : list) {
        if (valueOf(*object) == value)
            return object;
    }
    return nullptr;
}

} // namespace qb::ui::FilingLists
