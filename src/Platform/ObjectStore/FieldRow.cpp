/*
 * Reads the fields of one record from either of two sources: the current row of an SQLite
 * statement, or a FieldValues read earlier. The constructor used sets statement_ and texts_ or
 * values_, and the accessors branch on values_ to pick the source. On the statement side they ask
 * stored() first and fall back to orDefault(); on the other side held() or a direct lookup
 * answers. Nothing is copied at construction, so the entity, the index list and the source must
 * outlive the row.
 */
#include "FieldRow.h"

#include "ContextState.h"
#include "FieldValues.h"

namespace qb::objectstore {

FieldRow::FieldRow(const EntityDescription& entity, const std::vector<int>& indexes,
                   const SqliteDatabase::Statement& statement, std::vector<RepeatedTexts>& texts)
    : entity_(entity)
    , indexes_(indexes)
    , statement_(&statement)
    , texts_(&texts)
{}

FieldRow::FieldRow(const EntityDescription& entity, const std::vector<int>& indexes,
                   const FieldValues& values)
    : entity_(entity)
    , indexes_(indexes)
    , values_(&values)
{}

qint64 FieldRow::primaryKey() const
{
    return values_ ? values_->id.primaryKey : statement_->int64(0);
}

const PropertyDescription& FieldRow::property(int field) const
{
    // A caller's field number is a position in indexes_, not in the entity: with indexes {4, 0,
    // 7}, field 2 is property 7, and its value lies in statement column 3, since column 0 holds
    // the key.
    return entity_.property(indexes_[static_cast<std::size_t>(field)]);
}

bool FieldRow::stored(int field, std::optional<AttributeType> type) const
{
    const PropertyDescription& p = property(field);
    // The kind and type are tested before the column, so a mismatch reads as absent instead of
    // being converted by SQLite.
    if (type ? !p.isAttribute() || p.type != *type : p.kind != PropertyDescription::Kind::toOne)
        return false;
    return !statement_->isNull(field + 1);
}

template <typename T>
std::optional<T> FieldRow::orDefault(int field, AttributeType type) const
{
    const PropertyDescription& p = property(field);
    // The type is checked again because stored() answers false both for an empty column and for a
    // wrong type; only the former may take a default.
    if (!p.isAttribute() || p.type != type || p.optional)
        return std::nullopt;
    const AttributeValue value = p.defaultValue.make();
    if (const T* made = std::get_if<T>(&value))
        return *made;
    return std::nullopt;
}

// No default is filled in on this path: a std::monostate in values_ comes out as std::nullopt.
template <typename T>
std::optional<T> FieldRow::held(int field, AttributeType type) const
{
    const PropertyDescription& p = property(field);
    if (!p.isAttribute() || p.type != type)
        return std::nullopt;
    if (const T* value = std::get_if<T>(&values_->values[static_cast<std::size_t>(field)]))
        return *value;
    return std::nullopt;
}

std::optional<QUuid> FieldRow::uuid(int field) const
{
    if (values_)
        return held<QUuid>(field, AttributeType::uuid);
    if (stored(field, AttributeType::uuid)) {
        const std::string_view bytes = statement_->bytes(field + 1);
        // A blob of any other length is not a UUID and is treated like an empty column.
        if (bytes.size() == 16)
            return QUuid::fromRfc4122(QByteArrayView(bytes.data(), 16));
    }
    return orDefault<QUuid>(field, AttributeType::uuid);
}

std::optional<QString> FieldRow::text(int field) const
{
    if (values_)
        return held<QString>(field, AttributeType::string);
    // Each field has its own RepeatedTexts, indexed by position without the column's offset of
    // one.
    if (stored(field, AttributeType::string))
        return (*texts_)[static_cast<std::size_t>(field)].text(statement_->bytes(field + 1));
    return orDefault<QString>(field, AttributeType::string);
}

std::optional<bool> FieldRow::boolean(int field) const
{
    if (values_)
        return held<bool>(field, AttributeType::boolean);
    if (stored(field, AttributeType::boolean))
        return statement_->int64(field + 1) != 0;
    return orDefault<bool>(field, AttributeType::boolean);
}

std::optional<qint64> FieldRow::integer(int field) const
{
    if (values_)
        return held<qint64>(field, AttributeType::integer64);
    if (stored(field, AttributeType::integer64))
        return statement_->int64(field + 1);
    return orDefault<qint64>(field, AttributeType::integer64);
}

std::optional<double> FieldRow::real(int field) const
{
    if (values_)
        return held<double>(field, AttributeType::double_);
    if (stored(field, AttributeType::double_))
        return statement_->real(field + 1);
    return orDefault<double>(field, AttributeType::double_);
}

std::optional<Decimal> FieldRow::decimal(int field) const
{
    if (values_)
        return held<Decimal>(field, AttributeType::decimal);
    if (stored(field, AttributeType::decimal)) {
        // Bytes that yield no decimal fall through to the default, as an empty column does.
        if (auto value = storedDecimal(statement_->bytes(field + 1), property(field)))
            return value;
    }
    return orDefault<Decimal>(field, AttributeType::decimal);
}

std::optional<Date> FieldRow::date(int field) const
{
    if (values_)
        return held<Date>(field, AttributeType::date);
    if (stored(field, AttributeType::date))
        return Date(statement_->real(field + 1));
    return orDefault<Date>(field, AttributeType::date);
}

std::optional<qint64> FieldRow::relatedKey(int field) const
{
    if (values_) {
        if (property(field).kind != PropertyDescription::Kind::toOne)
            return std::nullopt;
        if (const qint64* key = std::get_if<qint64>(&values_->values[static_cast<std::size_t>(field)]))
            return *key;
        return std::nullopt;
    }
    // With no type given, stored() accepts only a to-one relationship; an empty link stays absent,
    // as relationships take no default here.
    if (stored(field, std::nullopt))
        return statement_->int64(field + 1);
    return std::nullopt;
}

} // namespace qb::objectstore
