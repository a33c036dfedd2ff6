#pragma once

#include "AttributeValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qb::objectstore {

class PersistentModel;

enum class DeleteRule {
    nullify, // deleting the object clears the links to it
    cascade, // deleting the object deletes the objects it links to here
};

// How a stored field gets its value in a new object.
struct DefaultValue {
    enum class Kind { absent, value, newUUID, now };
    Kind kind = Kind::absent;
    AttributeValue value;

    static DefaultValue absent() { return {}; }
    static DefaultValue of(AttributeValue value) { return {Kind::value, std::move(value)}; }
    static DefaultValue newUUID() { return {Kind::newUUID, {}}; }
    static DefaultValue now() { return {Kind::now, {}}; }

    // The value a new object (or a row that gains the field) takes.
    AttributeValue make() const;
};

// One stored field of an entity: an attribute or one side of a relationship.
struct PropertyDescription {
    enum class Kind { attribute, toOne, toMany };

    Kind kind = Kind::attribute;
    QString name;

    // Attributes.
    AttributeType type = AttributeType::string;
    bool optional = true;
    DefaultValue defaultValue;
    // Kept in a file of its own beside the store when large.
    bool externalStorage = false;
    // Not read with the row; loaded on first read (large text and bytes).
    bool loadsLazily = false;

    // Relationships. Every relationship is optional; a to-many one is a list
    // whose default is empty. The side that declares the details names the
    // delete rule; the other side takes nullify.
    QString destination;
    QString inverse;
    DeleteRule deleteRule = DeleteRule::nullify;
    bool declaresDetails = false;

    bool isAttribute() const { return kind == Kind::attribute; }
    bool isRelationship() const { return kind != Kind::attribute; }
};

// Builders that read like the declarations they stand for.
PropertyDescription attribute(QString name, AttributeType type, AttributeValue defaultValue);
PropertyDescription attribute(QString name, AttributeType type, DefaultValue defaultValue);
PropertyDescription optionalAttribute(QString name, AttributeType type);
PropertyDescription toOne(QString name, QString destination, QString inverse);
PropertyDescription toMany(QString name, QString destination, QString inverse);
// The side that declares the details of the pair.
PropertyDescription toOne(QString name, QString destination, QString inverse, DeleteRule rule);
PropertyDescription toMany(QString name, QString destination, QString inverse, DeleteRule rule);
// Options on an attribute.
PropertyDescription externallyStored(PropertyDescription property);
PropertyDescription loadedLazily(PropertyDescription property);

// The schema description of one model class: its entity name and its stored
// fields in declaration order, plus how the store makes an object of the
// class for an existing record. Immutable after construction; any thread.
class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<PersistentModel>()>;

    EntityDescription(QString name, std::vector<PropertyDescription> properties, Factory makeForRecord);

    const QString& name() const { return name_; }
    const std::vector<PropertyDescription>& properties() const { return properties_; }
    const PropertyDescription& property(int index) const
    {
        return properties_[static_cast<std::size_t>(index)];
    }
    int propertyCount() const { return static_cast<int>(properties_.size()); }
    // -1 when there is no such field.
    int indexOf(const QString& name) const { return index_.value(name, -1); }
    // Position of a relationship among the entity's relationships, and how
    // many there are. Requires: `property` is a relationship.
    int relationshipOrdinal(int property) const { return ordinals_[static_cast<std::size_t>(property)]; }
    int relationshipCount() const { return relationshipCount_; }
    // Position of an attribute among the entity's attributes, and how many
    // there are. Requires: `property` is an attribute.
    int attributeOrdinal(int property) const { return ordinals_[static_cast<std::size_t>(property)]; }
    int attributeCount() const { return attributeCount_; }

    // An object for an existing record, with no defaults applied.
    std::shared_ptr<PersistentModel> makeForRecord() const { return factory_(); }

    // Store layout: "Z" + name in capitals, for the table and each column.
    const QString& tableName() const { return table_; }
    const QString& column(int property) const { return columns_[static_cast<std::size_t>(property)]; }
    static QString columnName(const QString& fieldName);

private:
    QString name_;
    std::vector<PropertyDescription> properties_;
    QHash<QString, int> index_;
    std::vector<int> ordinals_; // by property: relationship or attribute ordinal
    QString table_;
    std::vector<QString> columns_;
    int relationshipCount_ = 0;
    int attributeCount_ = 0;
    Factory factory_;
};

// An order the store keeps an index for, so that pages in that order read
// only their own rows: an entity and attributes, first key first, each
// ascending or, written "-name", descending (an index serves its order and
// the reverse). Not a constraint and invisible to fetches, which give the
// same results without it; a store of this schema gets it when opened.
//
// `carried` attributes follow the keys by their stored values, unordered:
// queries that read nothing else of the rows they find (a sum of amounts
// per currency) are answered from the index alone.
//
// With no `fields`, the index keeps record order (the primary key) and
// carries its attributes: a read of most records that asks for them reads
// the index in that order and visits a record's row, in the same order,
// only for what its test needs beyond them (see
// FetchDescriptor::readsCarriedFields).
struct OrderIndex {
    QString entity;
    QStringList fields;
    QStringList carried = {};
};

// Text fields of an entity that the store keeps a search index of, so that
// containment tests on them look only at the records that can match: a
// trigram index of the folded text, consulted before the exact test and
// never instead of it (results are the same with or without it). Kept up to
// date by a thread of the container after each save; records not indexed
// yet are always tested in full.
struct SearchIndex {
    QString entity;
    QStringList fields;
};

// A schema version: its identifier ("4.0.0"), its entities, the orders the
// store keeps indexes for and the fields it keeps a search index of. Checks at construction that every
// relationship names an entity of the schema and an inverse that names it
// back, and that every ordered field is an attribute.
class Schema {
public:
    Schema(QString versionIdentifier, std::vector<const EntityDescription*> entities,
           std::vector<OrderIndex> orderIndexes = {}, std::vector<SearchIndex> searchIndexes = {});

    const QString& versionIdentifier() const { return version_; }
    const std::vector<const EntityDescription*>& entities() const { return entities_; }
    const std::vector<OrderIndex>& orderIndexes() const { return orderIndexes_; }
    const std::vector<SearchIndex>& searchIndexes() const { return searchIndexes_; }
    // The search index of an entity, or nullptr.
    const SearchIndex* searchIndex(const QString& entity) const;
    // nullptr when the schema has no such entity.
    const EntityDescription* entity(const QString& name) const;
    // Position of the entity in the schema (its entity number less one).
    int entityIndex(const QString& name) const;
    // What is inconsistent in the declarations (a relationship naming an
    // entity or inverse that is not there, sides that do not name each
    // other, both sides declaring details); empty for a sound schema.
    const QStringList& problems() const { return problems_; }

private:
    QString version_;
    std::vector<const EntityDescription*> entities_;
    std::vector<OrderIndex> orderIndexes_;
    std::vector<SearchIndex> searchIndexes_;
    QStringList problems_;
};

} // namespace qb::objectstore
