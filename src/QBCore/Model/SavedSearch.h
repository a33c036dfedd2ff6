#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        queryData,
        sortOrder,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new saved search, not in any context: defaults first, then `name`.
    static std::shared_ptr<SavedSearch> make(const QString& name);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<QByteArray> queryData() const;
    void setQueryData(const std::optional<QByteArray>& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);

private:
    SavedSearch();                       // a new object: the base applies the defaults
    explicit SavedSearch(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
