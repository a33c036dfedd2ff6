#pragma once

#include "Decimal.h"

#include <QString>
#include <QStringView>

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qb::foundation {

// One JSON value as read or about to be written.
//
// Numbers keep their exact text (the JSON grammar's form), so an amount read
// from JSON is never rounded through a binary float; readers choose the type
// (integer, Decimal, double) when they decode. Objects keep their keys in
// order of insertion; a key appears at most once.
//
// A value type, copyable on purpose.
class JsonValue {
public:
    enum class Type { null, boolean, number, string, array, object };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value)
        : data_(value)
    {}
    JsonValue(int value)
        : JsonValue(static_cast<long long>(value))
    {}
    JsonValue(long value)
        : JsonValue(static_cast<long long>(value))
    {}
    JsonValue(long long value);
    // Requires: !value.isNaN(); NaN has no JSON form (callers check first).
    JsonValue(const Decimal& value);
    JsonValue(QString value)
        : data_(std::move(value))
    {}
    // Copied as code units, so a leading U+FEFF is kept (fromUtf16 drops it).
    JsonValue(const char16_t* value)
        : data_(QStringView(value).toString())
    {}
    // Narrow literals would silently become booleans; spell text as QString.
    JsonValue(const char*) = delete;
    JsonValue(Array value)
        : data_(std::move(value))
    {}
    JsonValue(Object value)
        : data_(std::move(value))
    {}

    // A number from its text. Requires: `text` follows the JSON number grammar.
    static JsonValue numberFromText(std::string text);
    // A double in its shortest text that reads back as the same double.
    // Requires: finite (JSON has no form for infinities and NaN).
    static JsonValue fromDouble(double value);

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::null; }

    // Requires: the matching type().
    bool toBool() const { return std::get<bool>(data_); }
    const std::string& numberText() const { return std::get<Number>(data_).text; }
    const QString& toString() const { return std::get<QString>(data_); }
    const Array& array() const { return std::get<Array>(data_); }
    Array& array() { return std::get<Array>(data_); }
    const Object& object() const { return std::get<Object>(data_); }
    Object& object() { return std::get<Object>(data_); }

    // Object members by key; nullptr when absent or when this is no object.
    const JsonValue* find(QStringView key) const;
    // Sets a member of an object, replacing an existing one in its place.
    // Requires: type() == Type::object.
    void insert(const QString& key, JsonValue value);

    friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.data_ == b.data_; }

    static const char* typeName(Type type);

private:
    struct Number {
        std::string text;
        friend bool operator==(const Number&, const Number&) = default;
    };
    std::variant<std::monostate, bool, Number, QString, Array, Object> data_;
};

} // namespace qb::foundation
