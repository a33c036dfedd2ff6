#pragma once

// A small schema of its own for the object store's tests: shelves hold
// items (one-to-many, cascade), items carry labels (many-to-many), each item
// may own one blob (one-to-one, cascade, bytes stored outside the row).

#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/PersistentModel.h"
#include "Platform/ObjectStore/Schema.h"

namespace qb::testsupport {

using namespace qb::objectstore;

class Item;
class Label;
class Blob;

class Shelf : public PersistentModel {
public:
    enum class Field : int { id, name, createdAt, items, favourite };
    static const EntityDescription& schemaMetadata();
    static std::shared_ptr<Shelf> make(const QString& name);

    QUuid id() const { return valueAs<QUuid>(Field::id); }
    void setId(const QUuid& value) { setValue(Field::id, value); }
    QString name() const { return valueAs<QString>(Field::name); }
    void setName(const QString& value) { setValue(Field::name, value); }
    foundation::Date createdAt() const { return valueAs<foundation::Date>(Field::createdAt); }
    QList<std::shared_ptr<Item>> items() const;
    void setItems(const QList<std::shared_ptr<Item>>& value);
    std::shared_ptr<Item> favourite() const;
    void setFavourite(const std::shared_ptr<Item>& value);

private:
    Shelf()
        : PersistentModel(schemaMetadata())
    {}
    explicit Shelf(ForRecord tag)
        : PersistentModel(schemaMetadata(), tag)
    {}
};

class Item : public PersistentModel {
public:
    enum class Field : int {
        id,
        title,
        price,
        count,
        weight,
        bought,
        isNew,
        notes,
        shelf,
        labels,
        blob,
        favouriteOf
    };
    static const EntityDescription& schemaMetadata();
    static std::shared_ptr<Item> make(const QString& title, const foundation::Decimal& price);

    QUuid id() const { return valueAs<QUuid>(Field::id); }
    void setId(const QUuid& value) { setValue(Field::id, value); }
    QString title() const { return valueAs<QString>(Field::title); }
    void setTitle(const QString& value) { setValue(Field::title, value); }
    std::optional<QString> titleIfAny() const { return optionalValueAs<QString>(Field::title); }
    foundation::Decimal price() const { return valueAs<foundation::Decimal>(Field::price); }
    void setPrice(const foundation::Decimal& value) { setValue(Field::price, value); }
    qint64 count() const { return valueAs<qint64>(Field::count); }
    void setCount(qint64 value) { setValue(Field::count, value); }
    std::optional<double> weight() const { return optionalValueAs<double>(Field::weight); }
    void setWeight(std::optional<double> value) { setOptionalValue(Field::weight, value); }
    std::optional<foundation::Date> bought() const
    {
        return optionalValueAs<foundation::Date>(Field::bought);
    }
    void setBought(std::optional<foundation::Date> value) { setOptionalValue(Field::bought, value); }
    bool isNew() const { return valueAs<bool>(Field::isNew); }
    void setIsNew(bool value) { setValue(Field::isNew, value); }
    std::optional<QString> notes() const { return optionalValueAs<QString>(Field::notes); }
    void setNotes(std::optional<QString> value) { setOptionalValue(Field::notes, value); }
    std::shared_ptr<Shelf> shelf() const { return relatedAs<Shelf>(Field::shelf); }
    void setShelf(const std::shared_ptr<Shelf>& value) { setRelated(Field::shelf, value); }
    QList<std::shared_ptr<Label>> labels() const;
    void setLabels(const QList<std::shared_ptr<Label>>& value);
    void addLabel(const std::shared_ptr<Label>& value);
    std::shared_ptr<Blob> blob() const;
    void setBlob(const std::shared_ptr<Blob>& value);

private:
    Item()
        : PersistentModel(schemaMetadata())
    {}
    explicit Item(ForRecord tag)
        : PersistentModel(schemaMetadata(), tag)
    {}
};

class Label : public PersistentModel {
public:
    enum class Field : int { id, text, items };
    static const EntityDescription& schemaMetadata();
    static std::shared_ptr<Label> make(const QString& text);

    QUuid id() const { return valueAs<QUuid>(Field::id); }
    QString text() const { return valueAs<QString>(Field::text); }
    void setText(const QString& value) { setValue(Field::text, value); }
    QList<std::shared_ptr<Item>> items() const { return relatedListAs<Item>(Field::items); }
    void setItems(const QList<std::shared_ptr<Item>>& value) { setRelatedListOf(Field::items, value); }

private:
    Label()
        : PersistentModel(schemaMetadata())
    {}
    explicit Label(ForRecord tag)
        : PersistentModel(schemaMetadata(), tag)
    {}
};

class Blob : public PersistentModel {
public:
    enum class Field : int { data, item };
    static const EntityDescription& schemaMetadata();
    static std::shared_ptr<Blob> make(const QByteArray& data);

    std::optional<QByteArray> data() const { return optionalValueAs<QByteArray>(Field::data); }
    void setData(const std::optional<QByteArray>& value) { setOptionalValue(Field::data, value); }
    std::shared_ptr<Item> item() const { return relatedAs<Item>(Field::item); }

private:
    Blob()
        : PersistentModel(schemaMetadata())
    {}
    explicit Blob(ForRecord tag)
        : PersistentModel(schemaMetadata(), tag)
    {}
};

const Schema& testSchema();

} // namespace qb::testsupport
