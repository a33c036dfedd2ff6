/*
 * Holds the result of reading a receipt as values keyed by field, compares such results, and
 * converts them to and from stored JSON. The stored-data functions wrap the JSON codings at the
 * end of the file and turn failures into an empty optional, so callers get no error detail. The
 * encoder and decoder must agree on key names, on which keys may be missing, and on the flat
 * layout of the fields array.
 */
#include "ExtractedReceipt.h"

namespace qb::core {

namespace {

// Equality of Unicode text: canonically equivalent sequences are equal.
bool sameText(const QString& a, const QString& b)
{
    // The plain comparison comes first, so identical strings skip normalizing. A single "é"
    // (U+00E9) equals "e" followed by U+0301, since both have the same composed form.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    // Sizes are compared first because this form of std::equal takes no end for `b` and would read
    // past it if `b` were shorter. Order counts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameText);
}

} // namespace

bool operator==(const ExtractedReceipt::Value& a, const ExtractedReceipt::Value& b)
{
    // Confidence is compared exactly, with no tolerance.
    return sameText(a.text, b.text) && a.confidence == b.confidence && a.source == b.source;
}

std::optional<ExtractedReceipt::Value> ExtractedReceipt::valueForField(Field field) const
{
    const auto it = fields.find(field);
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

// An empty `value` removes the field's entry, so a later valueForField() finds nothing; otherwise
// an existing entry is replaced.
void ExtractedReceipt::setValue(std::optional<Value> value, Field field)
{
    if (value)
        fields.insert_or_assign(field, std::move(*value));
    else
        fields.erase(field);
}

bool ExtractedReceipt::isLowConfidence(Field field) const
{
    const auto it = fields.find(field);
    // A field without an entry is not low, and neither is a confidence exactly at the threshold.
    return it != fields.end() && it->second.confidence < lowConfidenceThreshold;
}

bool operator==(const ExtractedReceipt& a, const ExtractedReceipt& b)
{
    // Presence is compared first: once both sides agree and `a` has text, `b` has it too, so both
    // can be dereferenced. Two absent texts are equal, but absent and empty differ.
    const bool sameRecognized = a.recognizedText.has_value() == b.recognizedText.has_value() &&
                                (!a.recognizedText || sameText(*a.recognizedText, *b.recognizedText));
    return a.version == b.version && a.fields == b.fields && sameTexts(a.qrPayloads, b.qrPayloads) &&
           sameRecognized && a.textSource == b.textSource && sameTexts(a.notes, b.notes);
}

std::optional<ExtractedReceipt> ExtractedReceipt::fromStoredData(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    // Malformed data and a newer version both end as no result; an equal or older version is
    // accepted as decoded.
    foundation::Result<ExtractedReceipt, foundation::JsonError> decoded =
        foundation::json::decode<ExtractedReceipt>(*data);
    // A result written by a newer version may mean something else: drop it.
    if (!decoded || decoded->version > currentVersion)
        return std::nullopt;
    return std::move(decoded).value();
}

std::optional<QByteArray> ExtractedReceipt::toStoredData(const std::optional<ExtractedReceipt>& value)
{
    if (!value)
        return std::nullopt;
    foundation::Result<QByteArray, foundation::JsonError> encoded = foundation::json::encode(*value);
    // An encoding failure returns the same empty optional as an absent value, so a caller that
    // must tell them apart has to check `value` itself.
    if (!encoded)
        return std::nullopt;
    return std::move(encoded).value();
}

} // namespace qb::core

namespace qb::foundation {

using core::ExtractedReceipt;

JsonValue JsonCoding<ExtractedReceipt::Value>::encode(const ExtractedReceipt::Value& value)
{
    return JsonValue::Object{
        {QStringLiteral("text"), value.text},
        {QStringLiteral("confidence"), JsonCoding<double>::encode(value.confidence)},
        {QStringLiteral("source"), JsonCoding<ExtractedReceipt::Source>::encode(value.source)},
    };
}

ExtractedReceipt::Value JsonCoding<ExtractedReceipt::Value>::decode(const JsonNode& node)
{
    ExtractedReceipt::Value value;
    value.text = node.decode<QString>(u"text");
    value.confidence = node.decode<double>(u"confidence");
    value.source = node.decode<ExtractedReceipt::Source>(u"source");
    return value;
}

JsonValue JsonCoding<ExtractedReceipt>::encode(const ExtractedReceipt& value)
{
    // Fields go into one flat array, each name followed by its value: two fields give four
    // elements, hence the doubled reserve.
    JsonValue::Array fields;
    fields.reserve(value.fields.size() * 2);
    for (const auto& [field, fieldValue] : value.fields) {
        fields.push_back(JsonCoding<ExtractedReceipt::Field>::encode(field));
        fields.push_back(JsonCoding<ExtractedReceipt::Value>::encode(fieldValue));
    }
    JsonValue object{JsonValue::Object{}};
    object.insert(QStringLiteral("version"), JsonValue(value.version));
    object.insert(QStringLiteral("fields"), std::move(fields));
    object.insert(QStringLiteral("qrPayloads"), JsonCoding<QStringList>::encode(value.qrPayloads));
    // An absent optional leaves its key out altogether, which the decoder accepts for this key and
    // `textSource` through decodeIfPresent().
    if (value.recognizedText)
        object.insert(QStringLiteral("recognizedText"), *value.recognizedText);
    if (value.textSource)
        object.insert(QStringLiteral("textSource"),
                      JsonCoding<ExtractedReceipt::Source>::encode(*value.textSource));
    object.insert(QStringLiteral("notes"), JsonCoding<QStringList>::encode(value.notes));
    return object;
}

ExtractedReceipt JsonCoding<ExtractedReceipt>::decode(const JsonNode& node)
{
    ExtractedReceipt result;
    result.version = node.decode<long long>(u"version");

    const JsonNode fields = node[u"fields"];
    const qsizetype count = fields.count();
    // Checked before the loop, which reads in pairs: with 3 elements, the step at i = 2 would ask
    // for element 3, past the end.
    if (count % 2 != 0) {
        fields.fail(
            JsonError::Kind::dataCorrupted,
            QStringLiteral("Expected pairs of a field name and a value, found %1 elements.").arg(count));
    }
    for (qsizetype i = 0; i < count; i += 2) {
        const auto field = fields.at(i).decode<ExtractedReceipt::Field>();
        // A later pair for the same field wins.
        result.fields.insert_or_assign(field, fields.at(i + 1).decode<ExtractedReceipt::Value>());
    }

    // Both lists are read as required keys, matching the encoder, which writes them even when
    // empty.
    result.qrPayloads = node.decode<QStringList>(u"qrPayloads");
    result.recognizedText = node.decodeIfPresent<QString>(u"recognizedText");
    result.textSource = node.decodeIfPresent<ExtractedReceipt::Source>(u"textSource");
    result.notes = node.decode<QStringList>(u"notes");
    return result;
}

} // namespace qb::foundation
