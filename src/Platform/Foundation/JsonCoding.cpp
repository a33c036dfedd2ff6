#include "JsonCoding.h"

#include "Uuid.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qb::foundation {

namespace {

QString memberPath(const QString& path, QStringView key)
{
    return path.isEmpty() ? key.toString() : path + u'.' + key.toString();
}

QString typeText(JsonValue::Type type)
{
    return QString::fromLatin1(JsonValue::typeName(type));
}

const std::string& numberTextOf(const JsonNode& node)
{
    if (node.value().type() != JsonValue::Type::number)
        node.failType(JsonValue::Type::number);
    return node.value().numberText();
}

} // namespace

JsonNode JsonNode::operator[](QStringView key) const
{
    requireObject();
    const JsonValue* member = value_->find(key);
    if (!member) {
        fail(JsonError::Kind::keyNotFound,
             QStringLiteral("No value associated with key \"%1\".").arg(key.toString()));
    }
    return JsonNode(*member, memberPath(path_, key));
}

std::optional<JsonNode> JsonNode::ifPresent(QStringView key) const
{
    requireObject();
    const JsonValue* member = value_->find(key);
    if (!member || member->isNull())
        return std::nullopt;
    return JsonNode(*member, memberPath(path_, key));
}

qsizetype JsonNode::count() const
{
    requireArray();
    return static_cast<qsizetype>(value_->array().size());
}

JsonNode JsonNode::at(qsizetype index) const
{
    requireArray();
    const QString path = memberPath(path_, QStringLiteral("Index %1").arg(index));
    return JsonNode(value_->array().at(static_cast<std::size_t>(index)), path);
}

void JsonNode::requireObject() const
{
    if (value_->type() != JsonValue::Type::object)
        failType(JsonValue::Type::object);
}

void JsonNode::requireArray() const
{
    if (value_->type() != JsonValue::Type::array)
        failType(JsonValue::Type::array);
}

void JsonNode::fail(JsonError::Kind kind, const QString& message) const
{
    throw JsonError(kind, path_, message);
}

void JsonNode::failType(JsonValue::Type expected) const
{
    if (value_->isNull()) {
        fail(JsonError::Kind::valueNotFound,
             QStringLiteral("Expected %1 but found null instead.").arg(typeText(expected)));
    }
    fail(JsonError::Kind::typeMismatch, QStringLiteral("Expected %1 but found %2 instead.")
                                            .arg(typeText(expected), typeText(value_->type())));
}

bool JsonCoding<bool>::decode(const JsonNode& node)
{
    if (node.value().type() != JsonValue::Type::boolean)
        node.failType(JsonValue::Type::boolean);
    return node.value().toBool();
}

long long JsonCoding<long long>::decode(const JsonNode& node)
{
    const std::string& text = numberTextOf(node);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    // Integral values in other forms ("3.0", "3e2") are accepted as well.
    const std::optional<Decimal> exact = Decimal::fromString(text);
    if (exact) {
        if (const std::optional<long long> integer = exact->toInt64())
            return *integer;
    }
    node.fail(JsonError::Kind::dataCorrupted,
              QStringLiteral("Parsed JSON number <%1> does not fit in a 64-bit integer.")
                  .arg(QString::fromStdString(text)));
}

int JsonCoding<int>::decode(const JsonNode& node)
{
    const long long value = JsonCoding<long long>::decode(node);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Parsed JSON number <%1> does not fit in a 32-bit integer.").arg(value));
    }
    return static_cast<int>(value);
}

JsonValue JsonCoding<double>::encode(double value)
{
    if (!std::isfinite(value)) {
        throw JsonError(JsonError::Kind::invalidValue, QString(),
                        QStringLiteral("Unable to encode %1 directly in JSON.").arg(value));
    }
    return JsonValue::fromDouble(value);
}

double JsonCoding<double>::decode(const JsonNode& node)
{
    const std::string& text = numberTextOf(node);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Parsed JSON number <%1> does not fit in a double.")
                      .arg(QString::fromStdString(text)));
    }
    return value;
}

JsonValue JsonCoding<Decimal>::encode(const Decimal& value)
{
    if (value.isNaN()) {
        throw JsonError(JsonError::Kind::invalidValue, QString(),
                        QStringLiteral("Unable to encode a decimal that is not a number in JSON."));
    }
    return JsonValue(value);
}

Decimal JsonCoding<Decimal>::decode(const JsonNode& node)
{
    const std::string& text = numberTextOf(node);
    const std::optional<Decimal> value = Decimal::fromString(text);
    if (!value || value->isNaN()) {
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Parsed JSON number <%1> does not fit in a decimal.")
                      .arg(QString::fromStdString(text)));
    }
    return *value;
}

QString JsonCoding<QString>::decode(const JsonNode& node)
{
    if (node.value().type() != JsonValue::Type::string)
        node.failType(JsonValue::Type::string);
    return node.value().toString();
}

JsonValue JsonCoding<Date>::encode(const Date& value)
{
    return JsonCoding<double>::encode(value.timeIntervalSinceReferenceDate());
}

Date JsonCoding<Date>::decode(const JsonNode& node)
{
    return Date(JsonCoding<double>::decode(node));
}

JsonValue JsonCoding<QUuid>::encode(const QUuid& value)
{
    return uuid::toString(value);
}

QUuid JsonCoding<QUuid>::decode(const JsonNode& node)
{
    const QString text = JsonCoding<QString>::decode(node);
    if (const std::optional<QUuid> value = uuid::fromString(text))
        return *value;
    node.fail(JsonError::Kind::dataCorrupted,
              QStringLiteral("Attempted to decode a UUID from invalid UUID text \"%1\".").arg(text));
}

JsonValue JsonCoding<QByteArray>::encode(const QByteArray& value)
{
    return QString::fromLatin1(value.toBase64());
}

QByteArray JsonCoding<QByteArray>::decode(const JsonNode& node)
{
    const QString text = JsonCoding<QString>::decode(node);
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Non-Latin-1 characters would be mangled by toLatin1(), so they fail
    // the round trip check.
    if (!result || QString::fromLatin1(text.toLatin1()) != text) {
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Encountered data that is not valid base64 text."));
    }
    return std::move(result.decoded);
}

} // namespace qb::foundation
