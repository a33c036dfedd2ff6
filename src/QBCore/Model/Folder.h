#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Receipt;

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        symbolName,
        colorHex,
        descriptionText,
        sourceID,
        sortOrder,
        createdAt,
        filterData,
        parent,
        children,
        receipts,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new folder, not in any context: defaults first, then `name`.
    static std::shared_ptr<Folder> make(const QString& name);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    QString symbolName() const;
    void setSymbolName(const QString& value);
    std::optional<QString> colorHex() const;
    void setColorHex(const std::optional<QString>& value);
    std::optional<QString> descriptionText() const;
    void setDescriptionText(const std::optional<QString>& value);
    std::optional<QString> sourceID() const;
    void setSourceID(const std::optional<QString>& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    std::optional<QByteArray> filterData() const;
    void setFilterData(const std::optional<QByteArray>& value);
    std::shared_ptr<Folder> parent() const;
    void setParent(const std::shared_ptr<Folder>& value);
    QList<std::shared_ptr<Folder>> children() const;
    void setChildren(const QList<std::shared_ptr<Folder>>& value);
    QList<std::shared_ptr<Receipt>> receipts() const;
    void setReceipts(const QList<std::shared_ptr<Receipt>>& value);

private:
    Folder();                       // a new object: the base applies the defaults
    explicit Folder(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
