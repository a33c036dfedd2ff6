#pragma once

#include "Schema.h"
#include "SqliteDatabase.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace qb::objectstore {

// The SQLite layout of a store, derived from its schema and the entity
// numbers recorded in the store. Stored files depend on it: backups and
// checks read it with plain SQL.
//
//   Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX)  entity numbers, and the
//                highest primary key ever given per entity (keys are never
//                reused, so an identifier never names a later record)
//   Z_METADATA   (Z_VERSION, Z_UUID, Z_PLIST)    the store's identifier, and
//                in Z_PLIST a JSON object {"schemaVersion": "4.0.0"}
//   Z<ENTITY>    (Z_PK, Z_ENT, Z_OPT, Z<FIELD>...) one table per entity: a
//                column per attribute (see AttributeType for the forms)
//                and one per to-one relationship holding the target's Z_PK
//   Z_<n><REL>   (Z_<n><INVERSE>, Z_<m><REL))    one table per to-many pair
//                whose sides are both to-many, named after the declaring
//                side (entity number n, relationship REL), one row per link
//                (a WITHOUT ROWID table keyed by both columns)
//   indexes      on every to-one column, partial (non-NULL keys only, as most
//                links are empty), and on each join table's second column;
//                store-internal, for finding a record's related records;
//                and Z<ENTITY>_<FIELD>_..._ORDER for each order index of the
//                schema (Z<ENTITY>_Z_PK_<FIELD>_..._ORDER, keyed by Z_PK, for
//                one in record order)
//   Z_SORTKEY<FIELD>  a column beside each text field an order index names:
//                the field's localized sort key (see text::
//                localizedStandardSortKey) in the locale that Z_SORTKEYLOCALE
//                (Z_LOCALE) records; the order index keeps the key, and every
//                key is made again when the store opens in another locale
//   Z_SEARCH<ENTITY>  an FTS5 table (trigram tokens, no positions) whose row
//                Z_PK holds the folded text of the indexed fields, joined by
//                line breaks; derived data, rebuilt when missing
//   Z_SEARCHPENDING<ENTITY> (Z_PK)  records saved since they were last
//                indexed (written by every save, emptied by the indexer)
//
// A one-to-many pair lives in the to-one side's column only.
class StoreLayout {
public:
    StoreLayout(const Schema& schema, QHash<QString, int> entityNumbers);

    // Entity numbers in schema order, for a new store.
    static QHash<QString, int> numbersFor(const Schema& schema);
    // Reads the numbers recorded in an existing store.
    static StoreResult<QHash<QString, int>> readNumbers(SqliteDatabase& db);

    const Schema& schema() const { return schema_; }
    int entityNumber(const QString& entity) const { return numbers_.value(entity); }

    // Statements that create the tables of a new store (in one transaction);
    // opening it adds its order and search indexes and sort keys.
    QStringList createStatements(const QString& storeUuid) const;
    // The parts of that: one entity's number, table and indexes (with the
    // join tables it declares); one to-one column's index; one to-many
    // property's join table (nothing unless it is the declaring side).
    QStringList entityStatements(const EntityDescription& entity) const;
    QString toOneIndexStatement(const EntityDescription& entity, int property) const;
    QStringList joinTableStatements(const EntityDescription& entity, int property) const;
    // The schema's order indexes, made when missing.
    QStringList orderIndexStatements() const;
    // The name of an order index of `entity` in record order (one with no
    // keys of its own) that carries every one of `properties`, or an empty
    // text when there is none.
    QString recordOrderIndex(const EntityDescription& entity, const std::vector<int>& properties) const;
    // How an order index keeps a field (the same form as sorts by it begin
    // with): decimals by their value as a double, text by its sort key.
    QString orderKey(const EntityDescription& entity, int property) const;
    // Text fields that keep a sort key beside them, and the key's column.
    bool hasSortKey(const EntityDescription& entity, int property) const;
    const std::vector<int>& sortKeyed(const EntityDescription& entity) const;
    static QString sortKeyColumn(const EntityDescription& entity, int property);
    // The search index tables of an entity, made when missing.
    static QString searchTable(const EntityDescription& entity);
    static QString pendingTable(const EntityDescription& entity);
    QStringList searchIndexStatements() const;

    struct JoinTable {
        QString table;
        QString ownerColumn;       // holds the declaring side's key
        QString destinationColumn; // holds the other side's key
        bool ownerSide = false;    // whether the property asked about is the declaring side
    };
    // The join table of a to-many property whose inverse is to-many too;
    // `ownerSide` tells whether `property` is on the declaring side.
    JoinTable joinTable(const EntityDescription& entity, const PropertyDescription& property,
                        bool* ownerSide) const;
    // The same, worked out once per property (saves ask for it per link).
    const JoinTable& cachedJoinTable(const EntityDescription& entity, int property) const;
    bool isManyToMany(const PropertyDescription& property) const;

    static QString sqlType(AttributeType type);

private:
    const Schema& schema_;
    QHash<QString, int> numbers_;
    // Node-based, so references handed out stay valid as it grows.
    mutable std::map<std::pair<const EntityDescription*, int>, JoinTable> joins_;
    // Saves ask for every record they write.
    mutable std::map<const EntityDescription*, std::vector<int>> sortKeyed_;
};

} // namespace qb::objectstore
