#pragma once

#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/RawEnum.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

namespace qb::core {

// What automatic reading found for one receipt: at most one value per
// receipt field, each with its text, a confidence from 0 to 1 and the source
// it came from, plus the QR payloads found, the document's recognised text
// with its source, and remarks for the person.
//
// A plain value, copyable on purpose. Its JSON form (see JsonCoding below) is
// the stored format of a receipt's `extractionData`; every writer and reader
// goes through it.
struct ExtractedReceipt {
    // The receipt fields reading fills. Raw values are stored: never change.
    enum class Field {
        merchant,
        date,     // ISO 8601 calendar date, "2026-03-14"
        subtotal, // POSIX decimal text, point separator, no grouping
        tax,
        tip,
        total,
        paymentMethod, // a PaymentMethod raw value
        cardLastFour,
        taxID,
        documentNumber,
        currency, // ISO 4217 code
    };

    // Where a value or the recognised text came from. Raw values are stored.
    enum class Source {
        pdfText,
        ocr,
        qrCode,
        rules,
        model,
        merchantMemory,
        userRule,
        fileName,
        documentDetails,
    };

    struct Value {
        QString text;
        double confidence = 0; // 1 is certain
        Source source = Source::rules;

        // Text as Unicode text (canonically equivalent strings are equal),
        // confidence numerically, source by case.
        friend bool operator==(const Value& a, const Value& b);
    };

    // A value below this confidence counts as low-confidence.
    static constexpr double lowConfidenceThreshold = 0.6;
    // The format version written by this system.
    static constexpr long long currentVersion = 1;

    long long version = currentVersion;
    std::map<Field, Value> fields;
    QStringList qrPayloads;
    std::optional<QString> recognizedText;
    std::optional<Source> textSource;
    QStringList notes;

    std::optional<Value> valueForField(Field field) const;
    // Stores `value` for `field`, replacing an earlier one; nothing removes it.
    void setValue(std::optional<Value> value, Field field);
    // True when the field has a value whose confidence is below 0.6.
    bool isLowConfidence(Field field) const;

    friend bool operator==(const ExtractedReceipt& a, const ExtractedReceipt& b);

    // The stored form behind a receipt's `extracted`: absent data, data that
    // does not decode and a result of a newer version all read as nothing.
    static std::optional<ExtractedReceipt> fromStoredData(const std::optional<QByteArray>& data);
    // Writing nothing, or a result that cannot be encoded (a confidence that
    // is not finite), stores no data at all, so no earlier result survives.
    static std::optional<QByteArray> toStoredData(const std::optional<ExtractedReceipt>& value);
};

constexpr auto rawCases(ExtractedReceipt::Field)
{
    using F = ExtractedReceipt::Field;
    return std::array{
        foundation::RawCase{F::merchant, u"merchant"},
        foundation::RawCase{F::date, u"date"},
        foundation::RawCase{F::subtotal, u"subtotal"},
        foundation::RawCase{F::tax, u"tax"},
        foundation::RawCase{F::tip, u"tip"},
        foundation::RawCase{F::total, u"total"},
        foundation::RawCase{F::paymentMethod, u"paymentMethod"},
        foundation::RawCase{F::cardLastFour, u"cardLastFour"},
        foundation::RawCase{F::taxID, u"taxID"},
        foundation::RawCase{F::documentNumber, u"documentNumber"},
        foundation::RawCase{F::currency, u"currency"},
    };
}

constexpr auto rawCases(ExtractedReceipt::Source)
{
    using S = ExtractedReceipt::Source;
    return std::array{
        foundation::RawCase{S::pdfText, u"pdfText"},
        foundation::RawCase{S::ocr, u"ocr"},
        foundation::RawCase{S::qrCode, u"qrCode"},
        foundation::RawCase{S::rules, u"rules"},
        foundation::RawCase{S::model, u"model"},
        foundation::RawCase{S::merchantMemory, u"merchantMemory"},
        foundation::RawCase{S::userRule, u"userRule"},
        foundation::RawCase{S::fileName, u"fileName"},
        foundation::RawCase{S::documentDetails, u"documentDetails"},
    };
}

} // namespace qb::core

namespace qb::foundation {

// {"text": ..., "confidence": ..., "source": ...}; all three required.
template <>
struct JsonCoding<core::ExtractedReceipt::Value> {
    static JsonValue encode(const core::ExtractedReceipt::Value& value);
    static core::ExtractedReceipt::Value decode(const JsonNode& node);
};

// The stored format, compact JSON:
//   {"version": 1,
//    "fields": ["total", {value}, "merchant", {value}, ...],   // flat pairs
//    "qrPayloads": [...],
//    "recognizedText": "...",   // only when present
//    "textSource": "ocr",       // only when present
//    "notes": [...]}
// Fields are written in declaration order; readers accept any order, let a
// later pair win over an earlier one for the same field, read a missing or
// null "recognizedText"/"textSource" as absent and ignore unknown keys.
template <>
struct JsonCoding<core::ExtractedReceipt> {
    static JsonValue encode(const core::ExtractedReceipt& value);
    static core::ExtractedReceipt decode(const JsonNode& node);
};

} // namespace qb::foundation
