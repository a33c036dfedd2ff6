#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Receipt;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_FOLDER_FIELDS(attribute, toOne, toMany)                                                           \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(symbolName, setSymbolName, QString, QStringLiteral("folder"))                                  \
    attribute(colorHex, setColorHex, std::optional<QString>, absent)                                         \
    attribute(descriptionText, setDescriptionText, std::optional<QString>, absent)                           \
    attribute(sourceID, setSourceID, std::optional<QString>, absent)                                         \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(filterData, setFilterData, std::optional<QByteArray>, absent)                                  \
    toOne(parent, setParent, Folder, children, inverseSide)                                                  \
    toMany(children, setChildren, Folder, parent, nullify)                                                   \
    toMany(receipts, setReceipts, Receipt, folders, inverseSide)
// clang-format on

// A folder of receipts, possibly inside another folder. A folder with
// `filterData` (the JSON of one ReceiptFilter) is a smart folder; one without
// is plain. `sortOrder` orders siblings. Deleting a folder deletes nothing:
// its sub-folders become top-level and its receipts lose it. Nothing prevents
// a cycle through `parent`; tree walkers must guard against one.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class Folder : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(Folder, QB_FOLDER_FIELDS)

    // A new folder, not in any context: defaults first, then `name`.
    static std::shared_ptr<Folder> make(const QString& name);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);

    // The receipt filter of a smart folder: nothing for a plain folder, and
    // nothing when `filterData` does not decode or was written by a newer
    // format (ReceiptFilter::fromStoredData). The bytes stay as they are.
    std::optional<ReceiptFilter> filter() const;
};

} // namespace qb::core
