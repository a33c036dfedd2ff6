/*
 * Derives the table, column and index names of a store from its schema and builds the SQL that
 * creates them. Apart from reading the recorded entity numbers, nothing here runs SQL: the methods
 * return text for a caller to execute. Entity numbers are made for a new store or read from an
 * existing one, then handed to the constructor; they become part of join table names, so they must
 * be the ones the file was made with. Statements for a new store are gathered entity by entity,
 * while order and search indexes are built separately. Const lookups fill two unlocked caches, so
 * one instance must not be used from several threads at once.
 */
#include "StoreLayout.h"

#include <algorithm>

namespace qb::objectstore {

// The schema is held by reference and both caches are keyed by the addresses of its entities, so
// it must outlive this object and its entities must stay where they are.
StoreLayout::StoreLayout(const Schema& schema, QHash<QString, int> entityNumbers)
    : schema_(schema)
    , numbers_(std::move(entityNumbers))
{}

QHash<QString, int> StoreLayout::numbersFor(const Schema& schema)
{
    QHash<QString, int> numbers;
    // Numbering starts at 1, which leaves the 0 that entityNumber() gives for an unknown name free
    // to mean "none". Three entities get 1, 2 and 3 by position, so a reordered schema would
    // number them differently; an existing store therefore needs readNumbers().
    int next = 1;
    for (const EntityDescription* entity : schema.entities())
        numbers.insert(entity->name(), next++);
    return numbers;
}

StoreResult<QHash<QString, int>> StoreLayout::readNumbers(SqliteDatabase& db)
{
    auto statement = db.prepare(QStringLiteral("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY"));
    if (!statement)
        return statement.error();
    QHash<QString, int> numbers;
    while (statement->step())
        numbers.insert(statement->text(1), static_cast<int>(statement->int64(0)));
    // step() answers false both at the end and on an error. Without this check a read that broke
    // off midway would pass for a complete, shorter map.
    if (statement->error())
        return *statement->error();
    return numbers;
}

QString StoreLayout::sqlType(AttributeType type)
{
    switch (type) {
    case AttributeType::uuid:
    case AttributeType::binary:
        return QStringLiteral("BLOB");
    case AttributeType::string:
        return QStringLiteral("VARCHAR");
    case AttributeType::boolean:
    case AttributeType::integer64:
        return QStringLiteral("INTEGER");
    case AttributeType::double_:
        return QStringLiteral("FLOAT");
    // TEXT affinity keeps the digits as written; a numeric one would turn "1.10" into 1.1.
    case AttributeType::decimal:
        // Canonical decimal text; compared through qb_deccmp / QB_DECIMAL.
        return QStringLiteral("TEXT");
    case AttributeType::date:
        return QStringLiteral("TIMESTAMP");
    }
    // Reached only by a value outside the enumerators above. With no default label, a compiler can
    // warn when an attribute type is added without a case.
    return QStringLiteral("BLOB");
}

// A destination or inverse that the schema lacks answers false, as does a to-one inverse, whose
// own column holds the link. A true answer is what joinTable() relies on.
bool StoreLayout::isManyToMany(const PropertyDescription& property) const
{
    if (property.kind != PropertyDescription::Kind::toMany)
        return false;
    const EntityDescription* destination = schema_.entity(property.destination);
    const int inverse = destination ? destination->indexOf(property.inverse) : -1;
    return inverse >= 0 && destination->property(inverse).kind == PropertyDescription::Kind::toMany;
}

// Requires isManyToMany(property), since the destination and inverse are used unchecked. The names
// come from the owner's point of view whichever side asks: if entity 2 owns "tags", with inverse
// "items" on entity 5, the table is Z_2TAGS, its owner column Z_2ITEMS and its destination column
// Z_5TAGS.
StoreLayout::JoinTable StoreLayout::joinTable(const EntityDescription& entity,
                                              const PropertyDescription& property, bool* ownerSide) const
{
    const EntityDescription* destination = schema_.entity(property.destination);
    const PropertyDescription& inverse = destination->property(destination->indexOf(property.inverse));
    // The declaring side names the table; without one, the name that sorts
    // first (entity, then relationship) does.
    bool owner = property.declaresDetails;
    // Comparing names lets two different sides reach the same answer independently: for Item.tags
    // and Tag.items, "Item" sorts before "Tag", so Item owns the table from either end.
    if (!property.declaresDetails && !inverse.declaresDetails)
        owner =
            std::make_pair(entity.name(), property.name) < std::make_pair(destination->name(), inverse.name);
    if (ownerSide)
        *ownerSide = owner;
    const EntityDescription& ownerEntity = owner ? entity : *destination;
    const PropertyDescription& ownerProperty = owner ? property : inverse;
    const EntityDescription& otherEntity = owner ? *destination : entity;
    const int n = entityNumber(ownerEntity.name());
    const int m = entityNumber(otherEntity.name());
    const QString rel = ownerProperty.name.toUpper();
    const QString inv = ownerProperty.inverse.toUpper();
    return {QStringLiteral("Z_%1%2").arg(n).arg(rel), QStringLiteral("Z_%1%2").arg(n).arg(inv),
            QStringLiteral("Z_%1%2").arg(m).arg(rel)};
}

const StoreLayout::JoinTable& StoreLayout::cachedJoinTable(const EntityDescription& entity,
                                                           int property) const
{
    // The two sides of a pair get separate entries: their table and column names agree, but
    // ownerSide differs.
    const auto key = std::make_pair(&entity, property);
    auto it = joins_.find(key);
    if (it == joins_.end()) {
        bool owner = false;
        JoinTable join = joinTable(entity, entity.property(property), &owner);
        // joinTable() reports the side only through its out parameter and leaves the field false,
        // so it is filled in before the entry is stored.
        join.ownerSide = owner;
        it = joins_.emplace(key, std::move(join)).first;
    }
    return it->second;
}

// Z_PRIMARYKEY has to come first, because each entity's statements insert a row into it. The
// identifier and schema version are placed inside quoted SQL literals, so neither may contain a
// single quote.
QStringList StoreLayout::createStatements(const QString& storeUuid) const
{
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, "
                                 "Z_SUPER INTEGER, Z_MAX INTEGER)");
    statements << QStringLiteral(
        "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), "
        "Z_PLIST BLOB)");
    statements << QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, '%1', "
                                 "CAST('{\"schemaVersion\":\"%2\"}' AS BLOB))")
                      .arg(storeUuid, schema_.versionIdentifier());
    // Order and search indexes, and sort keys, come when the store opens.
    for (const EntityDescription* entity : schema_.entities())
        statements << entityStatements(*entity);
    return statements;
}

// SQLite uses an index on an expression only for a query that writes the same expression, so sorts
// must take their key from here too. For a decimal column ZPRICE the key is CAST(ZPRICE AS REAL).
QString StoreLayout::orderKey(const EntityDescription& entity, int property) const
{
    // Decimal text and localized text order only through collations of ours,
    // which an index must not need (other programs read the store): decimals
    // by their value as a double, which orders the same way ties aside (sorts
    // break those ties by the exact value), text by its stored sort key.
    const PropertyDescription& p = entity.property(property);
    if (p.type == AttributeType::decimal)
        return QStringLiteral("CAST(%1 AS REAL)").arg(entity.column(property));
    if (hasSortKey(entity, property))
        return sortKeyColumn(entity, property);
    return entity.column(property);
}

bool StoreLayout::hasSortKey(const EntityDescription& entity, int property) const
{
    const std::vector<int>& keyed = sortKeyed(entity);
    return std::find(keyed.begin(), keyed.end(), property) != keyed.end();
}

// Lists, in ascending order, the text attributes that some order index of this entity sorts by, in
// either direction: both "title" and "-title" match the property "title". Fields that are merely
// carried do not count. An empty list is cached as well, so the schema is searched once per
// entity.
const std::vector<int>& StoreLayout::sortKeyed(const EntityDescription& entity) const
{
    auto found = sortKeyed_.find(&entity);
    if (found != sortKeyed_.end())
        return found->second;
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (!p.isAttribute() || p.type != AttributeType::string)
            continue;
        for (const OrderIndex& index : schema_.orderIndexes()) {
            if (index.entity == entity.name() &&
                (index.fields.contains(p.name) || index.fields.contains(u'-' + p.name))) {
                properties.push_back(i);
                // One match is enough; going on would list a field twice when two indexes name it.
                break;
            }
        }
    }
    return sortKeyed_.emplace(&entity, std::move(properties)).first->second;
}

QString StoreLayout::sortKeyColumn(const EntityDescription& entity, int property)
{
    return QStringLiteral("Z_SORTKEY") + entity.property(property).name.toUpper();
}

QString StoreLayout::searchTable(const EntityDescription& entity)
{
    return QStringLiteral("Z_SEARCH") + entity.name().toUpper();
}

QString StoreLayout::pendingTable(const EntityDescription& entity)
{
    return QStringLiteral("Z_SEARCHPENDING") + entity.name().toUpper();
}

QStringList StoreLayout::searchIndexStatements() const
{
    QStringList statements;
    for (const SearchIndex& index : schema_.searchIndexes()) {
        const EntityDescription* entity = schema_.entity(index.entity);
        if (!entity)
            continue;
        // Positions are left out: a search asks only which records hold every
        // trigram of a word, and confirms the word itself in the row.
        statements << QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(text, tokenize = "
                                     "'trigram', detail = 'none')")
                          .arg(searchTable(*entity));
        // The primary key holds a record at most once, however many times it is saved before being
        // indexed.
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Z_PK INTEGER PRIMARY KEY)")
                          .arg(pendingTable(*entity));
    }
    return statements;
}

// The name spells out the columns and directions, so ascending and descending indexes on one field
// can coexist. For table ZNOTE with fields "-date" and carried "title", the result is
// ZNOTE_ZDATEDESC_ZTITLE_ORDER on (ZDATE DESC, ZTITLE), if date is neither decimal nor text.
QStringList StoreLayout::orderIndexStatements() const
{
    QStringList statements;
    for (const OrderIndex& index : schema_.orderIndexes()) {
        const EntityDescription* entity = schema_.entity(index.entity);
        if (!entity)
            continue;
        QStringList names;
        QStringList keys;
        // An index without fields follows record order, and the carried columns come after Z_PK.
        if (index.fields.isEmpty()) {
            names << QStringLiteral("Z_PK");
            keys << QStringLiteral("Z_PK");
        }
        for (const QString& key : index.fields) {
            const bool descending = key.startsWith(u'-');
            const QString field = descending ? key.mid(1) : key;
            names << EntityDescription::columnName(field) + (descending ? QStringLiteral("DESC") : QString());
            keys << orderKey(*entity, entity->indexOf(field)) +
                        (descending ? QStringLiteral(" DESC") : QString());
        }
        // Carried fields use the plain column rather than orderKey(): they are there to be read
        // from the index, not sorted by.
        for (const QString& field : index.carried) {
            names << EntityDescription::columnName(field);
            keys << entity->column(entity->indexOf(field));
        }
        // IF NOT EXISTS compares names only. A change to a key expression that leaves the name
        // alone would keep the old index in existing stores.
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_%2_ORDER ON %1 (%3)")
                          .arg(entity->tableName(), names.join(u'_'), keys.join(QStringLiteral(", ")));
    }
    return statements;
}

// Rebuilds the name that orderIndexStatements() gives such an index, so the two must change
// together. The first fitting index in schema order wins, and an empty `properties` accepts any
// index in record order.
QString StoreLayout::recordOrderIndex(const EntityDescription& entity,
                                      const std::vector<int>& properties) const
{
    for (const OrderIndex& index : schema_.orderIndexes()) {
        if (index.entity != entity.name() || !index.fields.isEmpty())
            continue;
        const bool carriesAll = std::all_of(properties.begin(), properties.end(), [&](int property) {
            return index.carried.contains(entity.property(property).name);
        });
        if (!carriesAll)
            continue;
        QStringList names = {QStringLiteral("Z_PK")};
        for (const QString& field : index.carried)
            names << EntityDescription::columnName(field);
        return QStringLiteral("%1_%2_ORDER").arg(entity.tableName(), names.join(u'_'));
    }
    return {};
}

QStringList StoreLayout::entityStatements(const EntityDescription& entity) const
{
    QStringList statements;
    statements << QStringLiteral(
                      "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (%1, '%2', 0, 0)")
                      .arg(entityNumber(entity.name()))
                      .arg(entity.name());
    QStringList columns = {QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER"),
                           QStringLiteral("Z_OPT INTEGER")};
    // Held back until after CREATE TABLE, since an index needs its table to exist.
    QStringList indexes;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.isAttribute()) {
            columns << entity.column(i) + u' ' + sqlType(p.type);
        } else if (p.kind == PropertyDescription::Kind::toOne) {
            columns << entity.column(i) + QStringLiteral(" INTEGER");
            indexes << toOneIndexStatement(entity, i);
        } else if (isManyToMany(p)) {
            // Both sides of a pair get here, but only the owner receives statements, so the table
            // is created once. A to-many property with a to-one inverse matches no branch and adds
            // nothing to this table.
            statements << joinTableStatements(entity, i);
        }
    }
    statements
        << QStringLiteral("CREATE TABLE %1 (%2)").arg(entity.tableName(), columns.join(QStringLiteral(", ")));
    statements << indexes;
    return statements;
}

// A lookup by a given key can still use the partial index, because an equality test already rules
// out NULL.
QString StoreLayout::toOneIndexStatement(const EntityDescription& entity, int property) const
{
    // Partial: most links are empty, and an index of NULLs only costs.
    return QStringLiteral("CREATE INDEX %1_%2_INDEX ON %1 (%2) WHERE %2 IS NOT NULL")
        .arg(entity.tableName(), entity.column(property));
}

// Requires a many-to-many property, as joinTable() does.
QStringList StoreLayout::joinTableStatements(const EntityDescription& entity, int property) const
{
    bool owner = false;
    const JoinTable join = joinTable(entity, entity.property(property), &owner);
    if (!owner)
        return {};
    // The primary key refuses a duplicate link and finds links from the owner's side. The second
    // index reverses the columns for lookups from the other side, and holds both, so the table
    // itself need not be read.
    return {QStringLiteral("CREATE TABLE %1 (%2 INTEGER, %3 INTEGER, PRIMARY KEY (%2, %3)) WITHOUT ROWID")
                .arg(join.table, join.ownerColumn, join.destinationColumn),
            QStringLiteral("CREATE INDEX %1_%2_INDEX ON %1 (%2, %3)")
                .arg(join.table, join.destinationColumn, join.ownerColumn)};
}

} // namespace qb::objectstore
