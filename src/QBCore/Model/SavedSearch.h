#pragma once

#include "Platform/ObjectStore/ModelFields.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_SAVED_SEARCH_FIELDS(attribute, toOne, toMany)                                                     \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(queryData, setQueryData, std::optional<QByteArray>, absent)                                    \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})
// clang-format on

// A named receipt query of earlier versions (one ReceiptFilter as JSON in
// `queryData`, opaque here), ordered by ascending `sortOrder`. The application
// makes no new ones; rows come from older stores.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class SavedSearch : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(SavedSearch, QB_SAVED_SEARCH_FIELDS)

    // A new saved search, not in any context: defaults first, then `name`.
    static std::shared_ptr<SavedSearch> make(const QString& name);
};

} // namespace qb::core
