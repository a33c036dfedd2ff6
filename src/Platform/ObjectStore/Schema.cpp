/*
 * Builds and checks the description of what a store holds. Free functions make the fields, each
 * starting from a default-constructed PropertyDescription and setting what differs. An
 * EntityDescription takes a list of them and derives lookup tables, ordinals and SQL names that
 * are all addressed by a field's position in that list. A Schema then resolves names across its
 * entities and collects each inconsistency as text. It keeps plain pointers to the entity
 * descriptions and does not own them, so they must outlive it.
 */
#include "Schema.h"

#include "Platform/Foundation/Uuid.h"

#include <QtGlobal>

namespace qb::objectstore {

AttributeValue DefaultValue::make() const
{
    // A UUID or time is made at each call, so two objects given defaults from one description get
    // separate identifiers. An absent default gives an empty AttributeValue.
    switch (kind) {
    case Kind::absent:
        return {};
    case Kind::value:
        return value;
    case Kind::newUUID:
        return foundation::uuid::make();
    case Kind::now:
        return Date::now();
    }
    return {};
}

PropertyDescription attribute(QString name, AttributeType type, AttributeValue defaultValue)
{
    // Wrapping the value in a DefaultValue selects the other overload, so this does not call
    // itself. The kind becomes Kind::value even when the value passed in is empty.
    return attribute(std::move(name), type, DefaultValue::of(std::move(defaultValue)));
}

PropertyDescription attribute(QString name, AttributeType type, DefaultValue defaultValue)
{
    PropertyDescription p;
    p.kind = PropertyDescription::Kind::attribute;
    p.name = std::move(name);
    p.type = type;
    p.optional = false;
    p.defaultValue = std::move(defaultValue);
    return p;
}

PropertyDescription optionalAttribute(QString name, AttributeType type)
{
    PropertyDescription p;
    p.kind = PropertyDescription::Kind::attribute;
    p.name = std::move(name);
    p.type = type;
    // The default stays Kind::absent, so make() gives an empty value for this field.
    p.optional = true;
    return p;
}

namespace {

PropertyDescription relationship(PropertyDescription::Kind kind, QString name, QString destination,
                                 QString inverse, DeleteRule rule, bool declaresDetails)
{
    // The attribute members keep their initial values, so a relationship still carries type
    // string. Code that looks at the type must check isAttribute() first.
    PropertyDescription p;
    p.kind = kind;
    p.name = std::move(name);
    p.destination = std::move(destination);
    p.inverse = std::move(inverse);
    p.deleteRule = rule;
    p.declaresDetails = declaresDetails;
    return p;
}

} // namespace

PropertyDescription toOne(QString name, QString destination, QString inverse)
{
    return relationship(PropertyDescription::Kind::toOne, std::move(name), std::move(destination),
                        std::move(inverse), DeleteRule::nullify, false);
}

PropertyDescription toMany(QString name, QString destination, QString inverse)
{
    return relationship(PropertyDescription::Kind::toMany, std::move(name), std::move(destination),
                        std::move(inverse), DeleteRule::nullify, false);
}

PropertyDescription toOne(QString name, QString destination, QString inverse, DeleteRule rule)
{
    // Passing a rule marks this side as the declaring one, even when the rule is nullify. Writing
    // nullify out is therefore not the same as leaving it off: Schema reports a pair in which both
    // sides pass a rule.
    return relationship(PropertyDescription::Kind::toOne, std::move(name), std::move(destination),
                        std::move(inverse), rule, true);
}

PropertyDescription toMany(QString name, QString destination, QString inverse, DeleteRule rule)
{
    return relationship(PropertyDescription::Kind::toMany, std::move(name), std::move(destination),
                        std::move(inverse), rule, true);
}

PropertyDescription externallyStored(PropertyDescription property)
{
    Q_ASSERT(property.isAttribute() && property.type == AttributeType::binary);
    property.externalStorage = true;
    // A field stored outside the row is also loaded lazily, so wrapping it in loadedLazily() as
    // well changes nothing.
    property.loadsLazily = true;
    return property;
}

PropertyDescription loadedLazily(PropertyDescription property)
{
    Q_ASSERT(property.isAttribute());
    property.loadsLazily = true;
    return property;
}

EntityDescription::EntityDescription(QString name, std::vector<PropertyDescription> properties,
                                     Factory makeForRecord)
    : name_(std::move(name))
    , properties_(std::move(properties))
    , factory_(std::move(makeForRecord))
{
    ordinals_.reserve(properties_.size());
    // Reads the member, since the parameter was moved from in the initialiser list.
    table_ = QStringLiteral("Z") + name_.toUpper();
    for (const PropertyDescription& p : properties_)
        columns_.push_back(columnName(p.name));
    for (int i = 0; i < propertyCount(); ++i) {
        // Names must be unique because QHash::insert replaces an existing entry: indexOf() would
        // then find only the later of two fields.
        Q_ASSERT_X(!index_.contains(properties_[static_cast<std::size_t>(i)].name), "EntityDescription",
                   "a field is declared twice");
        index_.insert(properties_[static_cast<std::size_t>(i)].name, i);
        // Only the chosen counter advances, so attributes and relationships are numbered
        // separately from 0. Fields declared as attribute, to-one, attribute, to-many get the
        // ordinals 0, 0, 1, 1, and both counts end at 2.
        ordinals_.push_back(properties_[static_cast<std::size_t>(i)].isRelationship() ? relationshipCount_++
                                                                                      : attributeCount_++);
    }
}

QString EntityDescription::columnName(const QString& fieldName)
{
    // Case is lost here: "bookName" becomes "ZBOOKNAME".
    return QStringLiteral("Z") + fieldName.toUpper();
}

Schema::Schema(QString versionIdentifier, std::vector<const EntityDescription*> entities,
               std::vector<OrderIndex> orderIndexes, std::vector<SearchIndex> searchIndexes)
    : version_(std::move(versionIdentifier))
    , entities_(std::move(entities))
    , orderIndexes_(std::move(orderIndexes))
    , searchIndexes_(std::move(searchIndexes))
{
    // The checks call entity(), which reads entities_, so they run only once the members are set.
    // They add to problems_ and go on, so one construction lists every inconsistency they find.
    for (const SearchIndex& index : searchIndexes_) {
        const EntityDescription* entity = this->entity(index.entity);
        for (const QString& field : index.fields) {
            // An unknown entity gives -1 like an unknown field, so both are reported by the same
            // message. The tests below depend on their order: property() must not be given -1, and
            // the type means something only for an attribute.
            const int property = entity ? entity->indexOf(field) : -1;
            if (property < 0 || !entity->property(property).isAttribute() ||
                entity->property(property).type != AttributeType::string)
                problems_ << QStringLiteral("the search index of %1 names %2, which is no text of it")
                                 .arg(index.entity, field);
        }
    }
    for (const OrderIndex& index : orderIndexes_) {
        const EntityDescription* entity = this->entity(index.entity);
        // Carried names are looked up as written. The "-" prefix is understood only in the key
        // fields below.
        for (const QString& field : index.carried) {
            const int property = entity ? entity->indexOf(field) : -1;
            if (property < 0 || !(entity->property(property).isAttribute() ||
                                  entity->property(property).kind == PropertyDescription::Kind::toOne))
                problems_
                    << QStringLiteral(
                           "the order index of %1 carries %2, which is no attribute or to-one link of it")
                           .arg(index.entity, field);
        }
        for (const QString& key : index.fields) {
            // Strips one leading minus, so "-amount" is looked up as "amount".
            const QString field = key.startsWith(u'-') ? key.mid(1) : key;
            const int property = entity ? entity->indexOf(field) : -1;
            // A to-one link is a column of the row too (the related row's key),
            // so it can lead an index: a book's receipts in date order.
            const bool column =
                property >= 0 && (entity->property(property).isAttribute() ||
                                  entity->property(property).kind == PropertyDescription::Kind::toOne);
            if (!column)
                problems_ << QStringLiteral(
                                 "the order index of %1 names %2, which is no attribute or to-one link of it")
                                 .arg(index.entity, field);
        }
    }
    for (const EntityDescription* entity : entities_) {
        for (const PropertyDescription& p : entity->properties()) {
            if (!p.isRelationship())
                continue;
            const QString where = entity->name() + u'.' + p.name;
            const EntityDescription* destination = this->entity(p.destination);
            if (!destination) {
                problems_ << where + QStringLiteral(" leads to %1, which the schema does not list")
                                         .arg(p.destination);
                // Without a destination there is nothing to look the inverse up in, so the
                // remaining checks are skipped for this field.
                continue;
            }
            const int inverse = destination->indexOf(p.inverse);
            if (inverse < 0) {
                problems_ << where + QStringLiteral(" names the inverse %1.%2, which does not exist")
                                         .arg(p.destination, p.inverse);
                continue;
            }
            const PropertyDescription& back = destination->property(inverse);
            // Both the entity and the field must match. If Book.receipts leads to Receipt with
            // inverse "book", then Receipt.book must lead to Book with inverse "receipts".
            if (back.destination != entity->name() || back.inverse != p.name)
                problems_ << where + QStringLiteral(" and its inverse do not name each other");
            if (back.declaresDetails && p.declaresDetails)
                problems_ << where +
                                 QStringLiteral(" and its inverse both declare the relationship's details");
        }
    }
    // Where Qt assertions are enabled, an inconsistent schema stops the program here with all
    // problems in one message. Otherwise construction completes and problems() holds the list.
    Q_ASSERT_X(problems_.isEmpty(), "Schema", qPrintable(problems_.join(QStringLiteral("; "))));
}

// The first match wins. The pointer refers to an element of this schema's own vector, so it must
// not be kept longer than the schema.
const SearchIndex* Schema::searchIndex(const QString& entity) const
{
    for (const SearchIndex& index : searchIndexes_) {
        if (index.entity == entity)
            return &index;
    }
    return nullptr;
}

const EntityDescription* Schema::entity(const QString& name) const
{
    for (const EntityDescription* entity : entities_) {
        if (entity->name() == name)
            return entity;
    }
    return nullptr;
}

// The result is the position in the list given to the constructor, so reordering that list changes
// it. An unknown name gives -1, which callers must check before indexing.
int Schema::entityIndex(const QString& name) const
{
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        if (entities_[i]->name() == name)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace qb::objectstore
