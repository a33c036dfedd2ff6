#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <variant>

namespace qb::objectstore {

using foundation::Date;
using foundation::Decimal;

// The type of a stored attribute. Each maps to one SQLite column form, which
// stored files depend on: never change a mapping.
//   uuid       BLOB of 16 bytes
//   string     TEXT
//   boolean    INTEGER 0 or 1
//   integer64  INTEGER
//   double_    REAL
//   decimal    TEXT, canonical decimal text (exact; never REAL)
//   date       REAL, seconds since 2001-01-01 00:00:00 UTC
//   binary     BLOB
enum class AttributeType { uuid, string, boolean, integer64, double_, decimal, date, binary };

// One attribute value as the store holds it; std::monostate is "absent".
// A value type, copyable on purpose.
using AttributeValue =
    std::variant<std::monostate, QUuid, QString, bool, qint64, double, Decimal, Date, QByteArray>;

// Every field of every record in memory holds one.
static_assert(sizeof(AttributeValue) <= 32);

inline bool isAbsent(const AttributeValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// True when `value` is absent or of the variant alternative `type` stores.
bool fitsType(const AttributeValue& value, AttributeType type);

const char* typeName(AttributeType type);

} // namespace qb::objectstore
