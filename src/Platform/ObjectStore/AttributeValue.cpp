/*
 * Checks a stored value against the type declared for its attribute and gives each type a readable
 * name; both functions are plain switches over AttributeType and keep no state.
 */
#include "AttributeValue.h"

namespace qb::objectstore {

bool fitsType(const AttributeValue& value, AttributeType type)
{
    // An absent value fits each type, so a caller that requires a value has to test for that
    // itself.
    if (isAbsent(value))
        return true;
    switch (type) {
    case AttributeType::uuid:
        return std::holds_alternative<QUuid>(value);
    case AttributeType::string:
        return std::holds_alternative<QString>(value);
    case AttributeType::boolean:
        return std::holds_alternative<bool>(value);
    case AttributeType::integer64:
        // The match is on the exact alternative held, with no conversion: a qint64 of 3 does not
        // fit double_ or decimal.
        return std::holds_alternative<qint64>(value);
    case AttributeType::double_:
        return std::holds_alternative<double>(value);
    case AttributeType::decimal:
        return std::holds_alternative<Decimal>(value);
    case AttributeType::date:
        return std::holds_alternative<Date>(value);
    case AttributeType::binary:
        return std::holds_alternative<QByteArray>(value);
    }
    // Reached when the type is none of the listed enumerators, as after a cast from a bad number;
    // nothing present fits such a type.
    return false;
}

const char* typeName(AttributeType type)
{
    switch (type) {
    case AttributeType::uuid:
        return "UUID";
    case AttributeType::string:
        return "string";
    case AttributeType::boolean:
        return "boolean";
    case AttributeType::integer64:
        return "64-bit integer";
    case AttributeType::double_:
        return "double";
    case AttributeType::decimal:
        return "decimal";
    case AttributeType::date:
        return "date";
    case AttributeType::binary:
        return "binary data";
    }
    // Fallback for a number outside the enumerators, so the result is not null.
    return "value";
}

} // namespace qb::objectstore
