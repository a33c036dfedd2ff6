/*
 * Builds JSON values and looks up or replaces object members. Objects are plain lists of pairs, so
 * each lookup walks the members in order. Type must list its values in the order of the variant's
 * alternatives, because type() casts the variant's index.
 */
#include "JsonValue.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>

namespace qb::foundation {

JsonValue::JsonValue(long long value)
    : data_(Number{std::to_string(value)})
{}

JsonValue::JsonValue(const Decimal& value)
    : data_(Number{value.toStdString()})
{
    assert(!value.isNaN());
}

JsonValue JsonValue::numberFromText(std::string text)
{
    JsonValue value;
    value.data_ = Number{std::move(text)};
    return value;
}

JsonValue JsonValue::fromDouble(double value)
{
    assert(std::isfinite(value));
    // The shortest form of a double needs at most 24 characters, so 64 leave room to spare.
    // to_chars writes no terminator; result.ptr marks the end.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return numberFromText(std::string(buffer.data(), result.ptr));
}

const JsonValue* JsonValue::find(QStringView key) const
{
    const Object* members = std::get_if<Object>(&data_);
    if (!members)
        return nullptr;
    for (const Member& member : *members) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

void JsonValue::insert(const QString& key, JsonValue value)
{
    // std::get throws std::bad_variant_access when this is no object.
    Object& members = std::get<Object>(data_);
    for (Member& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    // Appending may reallocate the list, so pointers from an earlier find() must not be used
    // afterwards.
    members.emplace_back(key, std::move(value));
}

const char* JsonValue::typeName(Type type)
{
    switch (type) {
    case Type::null:
        return "null";
    case Type::boolean:
        return "a boolean";
    case Type::number:
        return "a number";
    case Type::string:
        return "a string";
    case Type::array:
        return "an array";
    case Type::object:
        return "an object";
    }
    return "a value";
}

} // namespace qb::foundation
