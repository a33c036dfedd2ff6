#pragma once

#include "Date.h"
#include "Decimal.h"
#include "Json.h"
#include "JsonError.h"
#include "JsonValue.h"
#include "Result.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qb::foundation {

// How a type is written to and read from JSON. Specialise with
//   static JsonValue encode(const T&);        // may throw JsonError(invalidValue)
//   static T decode(const JsonNode&);          // throws JsonError
template <typename T>
struct JsonCoding;

// A read position in a decoded JSON document: a value and the coding path
// that leads to it. Typed reads throw JsonError with that path, so a decoder
// reads like the data it expects and any fault reports where it lies.
//
// Borrows the value: the document must outlive the node.
class JsonNode {
public:
    JsonNode(const JsonValue& value, QString codingPath = {})
        : value_(&value)
        , path_(std::move(codingPath))
    {}

    const JsonValue& value() const { return *value_; }
    const QString& codingPath() const { return path_; }
    bool isNull() const { return value_->isNull(); }

    // The member at `key`. Throws typeMismatch when this is no object and
    // keyNotFound when the key is missing. A null member is returned as is.
    JsonNode operator[](QStringView key) const;
    // The member at `key`, or nothing when it is missing or null.
    std::optional<JsonNode> ifPresent(QStringView key) const;

    // Array access. Throws typeMismatch when this is no array.
    qsizetype count() const;
    // Requires: 0 <= index < count().
    JsonNode at(qsizetype index) const;

    // Throws typeMismatch unless this is an object (an array).
    void requireObject() const;
    void requireArray() const;

    template <typename T>
    T decode() const
    {
        return JsonCoding<T>::decode(*this);
    }
    template <typename T>
    T decode(QStringView key) const
    {
        return (*this)[key].template decode<T>();
    }
    template <typename T>
    std::optional<T> decodeIfPresent(QStringView key) const
    {
        const std::optional<JsonNode> member = ifPresent(key);
        if (!member)
            return std::nullopt;
        return member->template decode<T>();
    }

    // Throws the given error at this node's path.
    [[noreturn]] void fail(JsonError::Kind kind, const QString& message) const;
    // Throws typeMismatch (or valueNotFound for null) expecting `expected`.
    [[noreturn]] void failType(JsonValue::Type expected) const;

private:
    const JsonValue* value_;
    QString path_;
};

// Entry points: the whole decode or encode, errors as values.
namespace json {

template <typename T>
Result<T, JsonError> decode(const QByteArray& bytes, const ReadLimits& limits = {})
{
    Result<JsonValue, JsonError> document = parse(bytes, limits);
    if (!document)
        return document.error();
    try {
        return JsonNode(*document).decode<T>();
    } catch (const JsonError& error) {
        return error;
    }
}

template <typename T>
Result<JsonValue, JsonError> toValue(const T& value)
{
    try {
        return JsonCoding<T>::encode(value);
    } catch (const JsonError& error) {
        return error;
    }
}

template <typename T>
Result<QByteArray, JsonError> encode(const T& value)
{
    Result<JsonValue, JsonError> encoded = toValue(value);
    if (!encoded)
        return encoded.error();
    return write(*encoded);
}

} // namespace json

// Standard codings, matching the platform encoder's defaults.

template <>
struct JsonCoding<bool> {
    static JsonValue encode(bool value) { return value; }
    static bool decode(const JsonNode& node);
};

// Integers must be written as integral numbers that fit ("3", "3.0", "3e2"),
// judged on the exact text ("1e-200" is no integer); anything else is
// dataCorrupted.
template <>
struct JsonCoding<long long> {
    static JsonValue encode(long long value) { return value; }
    static long long decode(const JsonNode& node);
};

template <>
struct JsonCoding<int> {
    static JsonValue encode(int value) { return value; }
    static int decode(const JsonNode& node);
};

// Non-finite doubles have no JSON form: encoding throws invalidValue.
template <>
struct JsonCoding<double> {
    static JsonValue encode(double value);
    static double decode(const JsonNode& node);
};

// Exact number text both ways; NaN has no JSON form (invalidValue).
template <>
struct JsonCoding<Decimal> {
    static JsonValue encode(const Decimal& value);
    static Decimal decode(const JsonNode& node);
};

template <>
struct JsonCoding<QString> {
    static JsonValue encode(const QString& value) { return value; }
    static QString decode(const JsonNode& node);
};

// Seconds since 2001-01-01 00:00:00 UTC, as a number.
template <>
struct JsonCoding<Date> {
    static JsonValue encode(const Date& value);
    static Date decode(const JsonNode& node);
};

// Upper-case text "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
template <>
struct JsonCoding<QUuid> {
    static JsonValue encode(const QUuid& value);
    static QUuid decode(const JsonNode& node);
};

// Base64 text.
template <>
struct JsonCoding<QByteArray> {
    static JsonValue encode(const QByteArray& value);
    static QByteArray decode(const JsonNode& node);
};

template <typename T>
struct JsonCoding<std::vector<T>> {
    static JsonValue encode(const std::vector<T>& values)
    {
        JsonValue::Array array;
        array.reserve(values.size());
        for (const T& value : values)
            array.push_back(JsonCoding<T>::encode(value));
        return array;
    }
    static std::vector<T> decode(const JsonNode& node)
    {
        const qsizetype n = node.count();
        std::vector<T> values;
        values.reserve(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            values.push_back(node.at(i).template decode<T>());
        return values;
    }
};

template <typename T>
struct JsonCoding<QList<T>> {
    static JsonValue encode(const QList<T>& values)
    {
        JsonValue::Array array;
        array.reserve(static_cast<std::size_t>(values.size()));
        for (const T& value : values)
            array.push_back(JsonCoding<T>::encode(value));
        return array;
    }
    static QList<T> decode(const JsonNode& node)
    {
        const qsizetype n = node.count();
        QList<T> values;
        values.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            values.push_back(node.at(i).template decode<T>());
        return values;
    }
};

} // namespace qb::foundation
