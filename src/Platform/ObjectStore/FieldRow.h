#pragma once

#include "AttributeValue.h"
#include "RepeatedTexts.h"
#include "Schema.h"
#include "SqliteDatabase.h"

#include <optional>
#include <vector>

namespace qb::objectstore {

struct FieldValues;

// One record as ModelContext::visitFieldRows hands it over: its primary key
// and the fields asked for, by their position in that list, each read in
// the type the caller names, straight from the store's columns. A field
// reads as FieldValues would hold it: absent (std::nullopt) where that
// holds no value of the type asked for (none stored, a type or kind other
// than the one named), a required attribute stored absent as its default.
// Valid only during the call it is handed to; not thread-safe.
class FieldRow {
public:
    // Over the current row of a statement that selects the key, then the
    // properties `indexes` of `entity`; `texts` (one per field) shares the
    // strings of repeated texts.
    FieldRow(const EntityDescription& entity, const std::vector<int>& indexes,
             const SqliteDatabase::Statement& statement, std::vector<RepeatedTexts>& texts);
    // Over values already read, as fetchFieldValues gives them.
    FieldRow(const EntityDescription& entity, const std::vector<int>& indexes, const FieldValues& values);

    qint64 primaryKey() const;

    // Attributes of the matching type.
    std::optional<QUuid> uuid(int field) const;
    std::optional<QString> text(int field) const;
    std::optional<bool> boolean(int field) const;
    std::optional<qint64> integer(int field) const;
    std::optional<double> real(int field) const;
    std::optional<Decimal> decimal(int field) const;
    std::optional<Date> date(int field) const;
    // The primary key of the record a to-one relationship links to.
    std::optional<qint64> relatedKey(int field) const;

private:
    const PropertyDescription& property(int field) const;
    // Whether `field` is an attribute of `type` (or, with no type, a to-one
    // relationship) whose column holds a value.
    bool stored(int field, std::optional<AttributeType> type) const;
    // The default of a required attribute of `type` stored absent, or none.
    template <typename T>
    std::optional<T> orDefault(int field, AttributeType type) const;
    template <typename T>
    std::optional<T> held(int field, AttributeType type) const;

    const EntityDescription& entity_;
    const std::vector<int>& indexes_;
    const SqliteDatabase::Statement* statement_ = nullptr;
    std::vector<RepeatedTexts>* texts_ = nullptr;
    const FieldValues* values_ = nullptr;
};

} // namespace qb::objectstore
