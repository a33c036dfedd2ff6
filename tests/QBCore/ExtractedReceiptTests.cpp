/*
 * Pins the JSON form of a receipt reading and the rules for reading it back. A filled sample goes
 * through encode and decode, and again through the stored-data pair, and must come out equal, so
 * equality has a test of its own. Malformed input runs through a table whose rows give the error
 * kind for the whole decode. The stored-data functions sit on top of the same form and give an
 * empty optional where the codec gives an error.
 */
#include "QBCore/Model/ExtractedReceipt.h"

#include <gtest/gtest.h>

#include <limits>

using qb::core::ExtractedReceipt;
using qb::foundation::JsonError;
namespace json = qb::foundation::json;
using Field = ExtractedReceipt::Field;
using Source = ExtractedReceipt::Source;

namespace {

// The literal is read as UTF-8, so accented text such as "Café Luna" arrives as the intended
// characters.
ExtractedReceipt::Value value(const char* text, double confidence, Source source)
{
    return {QString::fromUtf8(text), confidence, source};
}

// Only for receipts that are expected to encode: the result is unwrapped without a check. The test
// of failing encodes calls json::encode itself and looks at the error.
std::string encoded(const ExtractedReceipt& receipt)
{
    return json::encode(receipt).value().toStdString();
}

// Fills the optional recognized text and its source as well as the lists, with fields from four
// different sources and one non-ASCII text, so a round trip covers more than the required keys.
ExtractedReceipt sample()
{
    ExtractedReceipt receipt;
    receipt.setValue(value("Café Luna", 0.92, Source::ocr), Field::merchant);
    receipt.setValue(value("2026-03-14", 0.8, Source::rules), Field::date);
    receipt.setValue(value("12.50", 0.55, Source::model), Field::total);
    receipt.setValue(value("EUR", 1, Source::qrCode), Field::currency);
    receipt.qrPayloads = {QStringLiteral("https://example.invalid/r?id=1"), QStringLiteral("second")};
    receipt.recognizedText = QStringLiteral("CAFE LUNA\nTOTAL 12,50");
    receipt.textSource = Source::ocr;
    receipt.notes = {QStringLiteral("The parts do not add up to the total.")};
    return receipt;
}

TEST(ExtractedReceipt, emptyResultHasTheFixedForm)
{
    const ExtractedReceipt empty;
    // The unset recognizedText and textSource are left out, not written as null. The empty lists
    // are still written, since a missing "fields" or "notes" key makes a decode fail.
    EXPECT_EQ(encoded(empty), R"({"version":1,"fields":[],"qrPayloads":[],"notes":[]})");
    const auto decoded =
        json::decode<ExtractedReceipt>(R"({"version":1,"fields":[],"qrPayloads":[],"notes":[]})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, empty);
}

TEST(ExtractedReceipt, writesFieldsAsFlatPairsAndEscapesSlashes)
{
    ExtractedReceipt receipt;
    // Total is set before merchant, yet merchant comes first in the expected text: the order of
    // the setValue calls does not reach the output.
    receipt.setValue(value("12.50", 0.5, Source::model), Field::total);
    receipt.setValue(value("A/B", 1, Source::fileName), Field::merchant);
    // The "fields" value is one flat array alternating a name and its value object, so two fields
    // give four elements. A confidence of 1 is written without a fraction.
    EXPECT_EQ(encoded(receipt),
              R"({"version":1,"fields":["merchant",{"text":"A\/B","confidence":1,"source":"fileName"},)"
              R"("total",{"text":"12.50","confidence":0.5,"source":"model"}],)"
              R"("qrPayloads":[],"notes":[]})");
}

TEST(ExtractedReceipt, roundTripsWhateverThePairOrder)
{
    const ExtractedReceipt receipt = sample();
    const auto decoded = json::decode<ExtractedReceipt>(json::encode(receipt).value());
    ASSERT_TRUE(decoded.ok()) << decoded.error().description().toStdString();
    EXPECT_EQ(*decoded, receipt);

    // The top-level keys, the field pairs and the keys inside the total value all stand in another
    // order than the encoder uses.
    const QByteArray reordered = R"({"notes":[],"qrPayloads":[],"fields":[)"
                                 R"("total",{"source":"model","confidence":0.3,"text":"9"},)"
                                 R"("merchant",{"text":"M","confidence":0.9,"source":"rules"}],"version":1})";
    const auto fromReordered = json::decode<ExtractedReceipt>(reordered);
    ASSERT_TRUE(fromReordered.ok());
    ExtractedReceipt expected;
    expected.setValue(value("M", 0.9, Source::rules), Field::merchant);
    expected.setValue(value("9", 0.3, Source::model), Field::total);
    EXPECT_EQ(*fromReordered, expected);
}

TEST(ExtractedReceipt, laterPairWinsAndExtraKeysAreIgnored)
{
    // The pairs are read in turn, so the second "tip" replaces the first and one entry is left.
    // Unknown keys are skipped both at the top level and inside a value object.
    const auto decoded = json::decode<ExtractedReceipt>(
        R"({"version":1,"extra":{"a":1},"fields":["tip",{"text":"1","confidence":0.1,"source":"ocr","x":true},)"
        R"("tip",{"text":"2","confidence":0.2,"source":"rules"}],"qrPayloads":[],"notes":[]})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->valueForField(Field::tip), value("2", 0.2, Source::rules));
    EXPECT_EQ(decoded->fields.size(), 1U);
}

TEST(ExtractedReceipt, setValueReplacesAndRemoves)
{
    ExtractedReceipt receipt;
    // Clearing a field that was never set must not leave an empty entry behind.
    receipt.setValue(std::nullopt, Field::tax);
    EXPECT_TRUE(receipt.fields.empty());
    receipt.setValue(value("1", 0.7, Source::ocr), Field::tax);
    receipt.setValue(value("2", 0.9, Source::rules), Field::tax);
    EXPECT_EQ(receipt.valueForField(Field::tax), value("2", 0.9, Source::rules));
    receipt.setValue(std::nullopt, Field::tax);
    EXPECT_FALSE(receipt.valueForField(Field::tax).has_value());
    EXPECT_EQ(encoded(receipt), R"({"version":1,"fields":[],"qrPayloads":[],"notes":[]})");
}

TEST(ExtractedReceipt, lowConfidenceIsStrictlyBelowTheThreshold)
{
    ExtractedReceipt receipt;
    // A field without a value is not low in confidence; there is nothing to doubt.
    EXPECT_FALSE(receipt.isLowConfidence(Field::total));
    // 0.6 sits on the threshold and is not low, while 0.59 is, so the comparison has to be a
    // strict less-than.
    receipt.setValue(value("1", 0.6, Source::ocr), Field::total);
    EXPECT_FALSE(receipt.isLowConfidence(Field::total));
    receipt.setValue(value("1", 0.59, Source::ocr), Field::total);
    EXPECT_TRUE(receipt.isLowConfidence(Field::total));
}

TEST(ExtractedReceipt, equalityComparesTextAsUnicode)
{
    ExtractedReceipt a;
    ExtractedReceipt b;
    // One é is a single code point, the other an e followed by a combining accent. QString's own
    // == compares code units and would call them different, so equality has to treat canonically
    // equivalent text as the same.
    a.setValue(value("Caf\u00e9", 1, Source::ocr), Field::merchant);
    b.setValue(value("Cafe\u0301", 1, Source::ocr), Field::merchant);
    EXPECT_EQ(a, b);
    b.setValue(value("Cafe", 1, Source::ocr), Field::merchant);
    EXPECT_NE(a, b);
    // Starting again from a copy leaves textSource as the only difference, which shows that it
    // takes part in equality.
    b = a;
    b.textSource = Source::pdfText;
    EXPECT_NE(a, b);
}

TEST(ExtractedReceipt, absentRecognizedTextReadsFromNullOrMissing)
{
    // An explicit null and a missing key must read alike for the two optional keys. For required
    // keys they are different errors, as the table below shows.
    for (const char* text :
         {R"({"version":1,"fields":[],"qrPayloads":[],"notes":[],"recognizedText":null,"textSource":null})",
          R"({"version":1,"fields":[],"qrPayloads":[],"notes":[]})"}) {
        const auto decoded = json::decode<ExtractedReceipt>(QByteArray(text));
        ASSERT_TRUE(decoded.ok()) << text;
        EXPECT_FALSE(decoded->recognizedText.has_value());
        EXPECT_FALSE(decoded->textSource.has_value());
    }
}

// One malformed document and the error kind it must give. The name also becomes the suffix of the
// test's name, so gtest needs it to be unique and made of letters and digits only.
struct BadCase {
    const char* name;
    const char* json;
    JsonError::Kind kind;
};

class ExtractedReceiptRefuses : public testing::TestWithParam<BadCase> {};

// There is no partial result: one bad value deep inside a list refuses the whole document.
TEST_P(ExtractedReceiptRefuses, wholeDecodeFails)
{
    const BadCase& c = GetParam();
    const auto decoded = json::decode<ExtractedReceipt>(QByteArray(c.json));
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().kind(), c.kind)
        << c.name << ": " << decoded.error().description().toStdString();
}

// An absent key is keyNotFound, a null where a value is required is valueNotFound, and a wrong
// JSON type is typeMismatch. A value of the right type that cannot be used is dataCorrupted, such
// as version 1.5, an odd number of "fields" elements, or the source "OCR" in capitals.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractedReceiptRefuses,
    testing::Values(
        BadCase{"notJson", "not json", JsonError::Kind::dataCorrupted},
        BadCase{"notObject", "[]", JsonError::Kind::typeMismatch},
        BadCase{"noVersion", R"({"fields":[],"qrPayloads":[],"notes":[]})", JsonError::Kind::keyNotFound},
        BadCase{"nullVersion", R"({"version":null,"fields":[],"qrPayloads":[],"notes":[]})",
                JsonError::Kind::valueNotFound},
        BadCase{"fractionalVersion", R"({"version":1.5,"fields":[],"qrPayloads":[],"notes":[]})",
                JsonError::Kind::dataCorrupted},
        BadCase{"stringVersion", R"({"version":"1","fields":[],"qrPayloads":[],"notes":[]})",
                JsonError::Kind::typeMismatch},
        BadCase{"noFields", R"({"version":1,"qrPayloads":[],"notes":[]})", JsonError::Kind::keyNotFound},
        BadCase{"fieldsObject", R"({"version":1,"fields":{},"qrPayloads":[],"notes":[]})",
                JsonError::Kind::typeMismatch},
        BadCase{"oddFields", R"({"version":1,"fields":["total"],"qrPayloads":[],"notes":[]})",
                JsonError::Kind::dataCorrupted},
        BadCase{
            "unknownField",
            R"({"version":1,"fields":["vat",{"text":"1","confidence":1,"source":"ocr"}],"qrPayloads":[],"notes":[]})",
            JsonError::Kind::dataCorrupted},
        BadCase{
            "fieldNameNotString",
            R"({"version":1,"fields":[3,{"text":"1","confidence":1,"source":"ocr"}],"qrPayloads":[],"notes":[]})",
            JsonError::Kind::typeMismatch},
        BadCase{
            "unknownSource",
            R"({"version":1,"fields":["tip",{"text":"1","confidence":1,"source":"OCR"}],"qrPayloads":[],"notes":[]})",
            JsonError::Kind::dataCorrupted},
        BadCase{"missingConfidence",
                R"({"version":1,"fields":["tip",{"text":"1","source":"ocr"}],"qrPayloads":[],"notes":[]})",
                JsonError::Kind::keyNotFound},
        BadCase{
            "missingText",
            R"({"version":1,"fields":["tip",{"confidence":1,"source":"ocr"}],"qrPayloads":[],"notes":[]})",
            JsonError::Kind::keyNotFound},
        BadCase{"unknownTextSource",
                R"({"version":1,"fields":[],"qrPayloads":[],"notes":[],"textSource":"camera"})",
                JsonError::Kind::dataCorrupted},
        BadCase{"recognizedTextNumber",
                R"({"version":1,"fields":[],"qrPayloads":[],"notes":[],"recognizedText":5})",
                JsonError::Kind::typeMismatch},
        BadCase{"payloadNotString", R"({"version":1,"fields":[],"qrPayloads":[1],"notes":[]})",
                JsonError::Kind::typeMismatch},
        BadCase{"noNotes", R"({"version":1,"fields":[],"qrPayloads":[]})", JsonError::Kind::keyNotFound},
        BadCase{"nullNotes", R"({"version":1,"fields":[],"qrPayloads":[],"notes":null})",
                JsonError::Kind::valueNotFound}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ExtractedReceipt, storedDataReadsOnlyWhatThisVersionUnderstands)
{
    EXPECT_FALSE(ExtractedReceipt::fromStoredData(std::nullopt).has_value());
    EXPECT_FALSE(ExtractedReceipt::fromStoredData(QByteArray("\x01\x02 not json")).has_value());
    // Well formed in every other way, so the version number 2 alone causes the refusal.
    EXPECT_FALSE(ExtractedReceipt::fromStoredData(
                     QByteArray(R"({"version":2,"fields":[],"qrPayloads":[],"notes":[]})"))
                     .has_value());
    // A lower version is accepted and kept as read: it stays 0 and is not raised to 1.
    const auto versionZero = ExtractedReceipt::fromStoredData(
        QByteArray(R"({"version":0,"fields":[],"qrPayloads":[],"notes":[]})"));
    ASSERT_TRUE(versionZero.has_value());
    EXPECT_EQ(versionZero->version, 0);

    const ExtractedReceipt receipt = sample();
    EXPECT_EQ(ExtractedReceipt::fromStoredData(ExtractedReceipt::toStoredData(receipt)), receipt);
}

TEST(ExtractedReceipt, unencodableResultStoresNothing)
{
    EXPECT_FALSE(ExtractedReceipt::toStoredData(std::nullopt).has_value());
    // JSON has no number for NaN or infinity, so a single such confidence makes the whole encode
    // fail, and toStoredData gives no bytes instead of a document lacking that field.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ExtractedReceipt receipt = sample();
        receipt.setValue(value("1", bad, Source::ocr), Field::tip);
        EXPECT_FALSE(ExtractedReceipt::toStoredData(receipt).has_value());
        const auto failure = json::encode(receipt);
        ASSERT_FALSE(failure.ok());
        EXPECT_EQ(failure.error().kind(), JsonError::Kind::invalidValue);
    }
}

TEST(ExtractedReceipt, fieldCasesAreInDeclarationOrder)
{
    const auto cases = qb::foundation::allCases<Field>();
    // The count and three positions are pinned, so adding, removing or moving a case shows up
    // here.
    ASSERT_EQ(cases.size(), 11U);
    EXPECT_EQ(qb::foundation::rawValue(cases.front()), QStringLiteral("merchant"));
    EXPECT_EQ(qb::foundation::rawValue(cases[7]), QStringLiteral("cardLastFour"));
    EXPECT_EQ(qb::foundation::rawValue(cases.back()), QStringLiteral("currency"));
    EXPECT_EQ(qb::foundation::fromRaw<Source>(u"documentDetails"), Source::documentDetails);
    // Raw values are matched by exact spelling; the capital P is enough to find nothing.
    EXPECT_FALSE(qb::foundation::fromRaw<Source>(u"PdfText").has_value());
}

} // namespace
