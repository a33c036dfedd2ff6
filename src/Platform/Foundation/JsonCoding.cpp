/*
 * Turns parsed JSON values into C++ values and back, one type at a time. Stepping from a node into
 * a member or element makes a new node with a longer path, so a throw deep in a document still
 * names its place. Decoders check the JSON type first, then convert the number text or string, and
 * report faults through fail() or failType(), which throw. Narrower codings build on wider ones:
 * int on long long, Date on double, QUuid and QByteArray on QString. Encoders that refuse a value
 * throw with an empty path, since they have no node.
 */
#include "JsonCoding.h"

#include "Uuid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qb::foundation {

namespace {

// The top has an empty path, so its members get no leading dot: key "a" at the top gives "a", and
// "b" inside it gives "a.b".
QString memberPath(const QString& path, QStringView key)
{
    return path.isEmpty() ? key.toString() : path + u'.' + key.toString();
}

QString typeText(JsonValue::Type type)
{
    return QString::fromLatin1(JsonValue::typeName(type));
}

// The reference points into the document the node borrows, so it must not outlive that document.
// failType() never returns, so numberText() is reached for numbers alone.
const std::string& numberTextOf(const JsonNode& node)
{
    if (node.value().type() != JsonValue::Type::number)
        node.failType(JsonValue::Type::number);
    return node.value().numberText();
}

enum class IntegerText { integer, fraction, outOfRange };

// Whether JSON number text names an integer that fits in 64 bits, and which.
// Read from the digits themselves: a Decimal would round away a fraction
// below 10^-128 or beyond its 38th digit. Requires: JSON number grammar.
IntegerText readInteger(std::string_view text, long long& value)
{
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    // The loop below caps this at 10^12, which also keeps the multiplication by ten far from
    // 64-bit overflow.
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view power = text.substr(e + 1);
        const bool powerNegative = power.front() == '-';
        if (power.front() == '+' || powerNegative)
            power.remove_prefix(1);
        // Saturates: beyond any input's length, an exponent decides alone.
        for (const char c : power)
            exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
        if (powerNegative)
            exponent = -exponent;
        text = text.substr(0, e);
    }
    std::string digits(text);
    // Without the point the digits are a whole number, and each fraction digit lowers the exponent
    // by one. "1.50e2" becomes 150 with exponent 2 - 2 = 0.
    if (const std::size_t point = digits.find('.'); point != std::string::npos) {
        exponent -= static_cast<long long>(digits.size() - point - 1);
        digits.erase(point, 1);
    }
    const std::size_t first = digits.find_first_not_of('0');
    // Zero is settled before the exponent counts, so "0e999" and "-0.00" both read as 0. From here
    // on there is a nonzero digit, so the magnitude is at least 1, which the magnitude - 1 step at
    // the end needs.
    if (first == std::string::npos) {
        value = 0;
        return IntegerText::integer;
    }
    // Trailing zeros move into the exponent: 150 with exponent 0 becomes 15 with exponent 1, and
    // "3.0", now 30 with exponent -1, becomes 3 with exponent 0. Only after this does a negative
    // exponent prove a real fraction.
    const std::size_t last = digits.find_last_not_of('0');
    exponent += static_cast<long long>(digits.size() - 1 - last);
    const std::size_t length = last - first + 1;
    if (exponent < 0)
        return IntegerText::fraction; // the last nonzero digit is a fraction digit
    // 2^63 has 19 digits, so a longer number cannot fit. The bound also keeps the magnitude below
    // 10^19, well inside 128 bits, and the scaling loop to at most 18 turns.
    if (static_cast<long long>(length) + exponent > 19)
        return IntegerText::outOfRange;
    unsigned __int128 magnitude = 0;
    for (std::size_t i = first; i <= last; ++i)
        magnitude = magnitude * 10 + static_cast<unsigned>(digits[i] - '0');
    for (long long i = 0; i < exponent; ++i)
        magnitude *= 10;
    // The negative range reaches one further: the limit is 2^63 with a minus sign and 2^63 - 1
    // without, so -9223372036854775808 is accepted and 9223372036854775808 is not.
    const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 63) - (negative ? 0 : 1);
    if (magnitude > limit)
        return IntegerText::outOfRange;
    // Negated as magnitude - 1 so that -2^63 never passes through +2^63.
    value = negative ? -static_cast<long long>(magnitude - 1) - 1 : static_cast<long long>(magnitude);
    return IntegerText::integer;
}

} // namespace

JsonNode JsonNode::operator[](QStringView key) const
{
    requireObject();
    const JsonValue* member = value_->find(key);
    // The error carries the path of the object that was searched, not of the missing key, which is
    // named in the message instead.
    if (!member) {
        fail(JsonError::Kind::keyNotFound,
             QStringLiteral("No value associated with key \"%1\".").arg(key.toString()));
    }
    return JsonNode(*member, memberPath(path_, key));
}

// Only a missing or null member counts as absent. Calling this on a node that is no object still
// throws.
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
    // An index outside the array makes vector::at throw std::out_of_range. That is no JsonError,
    // so json::decode() would not catch it and turn it into a result.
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
    // Null is tested first so that it gets its own kind. Any other wrong type falls to the
    // mismatch below, for example "Expected a number but found a string instead."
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
    switch (readInteger(text, value)) {
    case IntegerText::integer:
        return value;
    // fail() never returns, so this case cannot run on into the next one.
    case IntegerText::fraction:
        node.fail(
            JsonError::Kind::dataCorrupted,
            QStringLiteral("Parsed JSON number <%1> is not an integer.").arg(QString::fromStdString(text)));
    // Leaves the switch for the throw below it, so no path reaches the end of the function without
    // a value.
    case IntegerText::outOfRange:
        break;
    }
    node.fail(JsonError::Kind::dataCorrupted,
              QStringLiteral("Parsed JSON number <%1> does not fit in a 64-bit integer.")
                  .arg(QString::fromStdString(text)));
}

// Goes through the 64-bit coding, so "3e2" is accepted and fractions are refused by the same
// rules. "3e9" passes there and fails the range check here, reported as 3000000000.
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
    // Checked here because fromDouble() merely asserts it, and an assert is gone when NDEBUG is
    // defined.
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
    // from_chars ignores the C locale, so "." is the decimal separator everywhere. It may stop
    // before the end without an error, hence the check on where it stopped. "1e400" comes back as
    // out of range.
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
    // NaN is refused along with unreadable text, matching encode(), so no NaN passes in either
    // direction.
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
    // Through the double coding a non-finite interval throws invalidValue instead of being
    // written.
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
    // A value that is no string fails here with a type error; dataCorrupted is kept for strings
    // that are not UUIDs.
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
    // Without the abort flag Qt skips characters outside the base64 alphabet and returns what is
    // left as a success.
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Non-Latin-1 characters would be mangled by toLatin1(), so they fail
    // the round trip check.
    if (!result || QString::fromLatin1(text.toLatin1()) != text) {
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Encountered data that is not valid base64 text."));
    }
    // A member of a local is not moved implicitly on return, so without std::move the bytes would
    // be copied.
    return std::move(result.decoded);
}

} // namespace qb::foundation
