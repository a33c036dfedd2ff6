/*
 * Pins down how JSON text is parsed, written and converted to typed values. json::parse gives a
 * JsonValue that keeps number spellings and key order, and json::write turns it back into bytes.
 * json::decode and json::encode convert between text and C++ types, with JsonCoding specialized
 * for a struct and rawCases supplied for enums. Failures arrive as a JsonError, and the tests
 * compare its kind, so reporting another kind breaks them even when the input is still refused.
 */
#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/RawEnum.h"

#include <gtest/gtest.h>

#include "ParamNames.h"

#include <limits>

using namespace qb::foundation;

namespace {

// Gives a refusal back as text starting with "error: ", so a table row that fails to parse shows
// the reason in the comparison instead of stopping the test.
std::string roundTrip(const char* text)
{
    const auto parsed = json::parse(QByteArray(text));
    if (!parsed)
        return "error: " + parsed.error().description().toStdString();
    return json::write(*parsed).toStdString();
}

struct RewriteCase {
    const char* input;
    const char* output;
};

class JsonRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(JsonRewrite, readsAndWritesCompactly)
{
    EXPECT_EQ(roundTrip(GetParam().input), GetParam().output);
}

// Numbers keep their spelling, as 2.50, -0 and 1E-2 show, while spaces between tokens go. A slash
// comes out as \/ however it was read, and escapes of printable characters become UTF-8. For a
// repeated key the last value wins but the first position stays: k, other, k gives k:3 before
// other:2.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonRewrite,
    testing::Values(
        RewriteCase{R"( { "a" : [ 1 , 2.50 , -0 , 1e5 , 1E-2 ] } )", R"({"a":[1,2.50,-0,1e5,1E-2]})"},
        RewriteCase{R"([true,false,null])", R"([true,false,null])"}, RewriteCase{R"("a/b")", R"("a\/b")"},
        RewriteCase{R"("a\/b")", R"("a\/b")"}, RewriteCase{R"("\"\\\b\f\n\r\t")", R"("\"\\\b\f\n\r\t")"},
        RewriteCase{R"("\u001f\u0000")", R"("\u001f\u0000")"},
        RewriteCase{R"("\u00e9\u20ac")", "\"\xc3\xa9\xe2\x82\xac\""},
        RewriteCase{R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
        RewriteCase{"\"\xf0\x9f\x98\x80\"", "\"\xf0\x9f\x98\x80\""}, RewriteCase{"\xef\xbb\xbf[1]", "[1]"},
        RewriteCase{R"({"k":1,"other":2,"k":3})", R"({"k":3,"other":2})"}, RewriteCase{R"({})", R"({})"},
        RewriteCase{R"([])", R"([])"},
        RewriteCase{R"(12345678901234567890123456789012345678901234567890)",
                    R"(12345678901234567890123456789012345678901234567890)"}),
    qb::testsupport::paramNames([](const RewriteCase& c) { return c.input; }));

class JsonRefuses : public testing::TestWithParam<const char*> {};

TEST_P(JsonRefuses, malformedTextIsDataCorrupted)
{
    const auto parsed = json::parse(QByteArray(GetParam()));
    ASSERT_FALSE(parsed.ok()) << GetParam();
    EXPECT_EQ(parsed.error().kind(), JsonError::Kind::dataCorrupted);
    // The message has to say where the text went wrong, not only that it did.
    EXPECT_TRUE(parsed.error().message().contains(QStringLiteral("at byte")));
}

// The byte rows are invalid UTF-8 in different ways: c0 80 is an overlong form of U+0000, ed a0 80
// encodes a surrogate, f4 90 80 80 lies beyond U+10FFFF, and e2 82 breaks off before its third
// byte. Spellings that Decimal::fromString takes, such as "1.", ".5" and "+1", are still refused
// as JSON.
INSTANTIATE_TEST_SUITE_P(Table, JsonRefuses,
                         testing::Values("", "   ", "[1,]", "{\"a\":1,}", "01", "1.", ".5", "+1", "-", "1e",
                                         "1e+", "[1 2]", "{\"a\" 1}", "{a:1}", "\"abc", "\"a\nb\"", "\"\\x\"",
                                         "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
                                         "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
                                         "\"\xff\"", "\"\xe2\x82\"", "[1] x", "nul", "truex", "[", "{", "NaN",
                                         "Infinity", "'a'"),
                         qb::testsupport::paramNames([](const char* text) { return text; }));

TEST(Json, depthIsBounded)
{
    // Builds matching brackets, so the text is well formed at any depth and a refusal can only
    // come from the limit. The limit is inclusive: 256 levels pass and 257 do not.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    json::ReadLimits limits;
    limits.maxDepth = 256;
    EXPECT_TRUE(json::parse(nested(256), limits).ok());
    const auto tooDeep = json::parse(nested(257), limits);
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().kind(), JsonError::Kind::dataCorrupted);
    // Far beyond the limit the reader still stops cleanly, without
    // exhausting the stack.
    EXPECT_FALSE(json::parse(nested(1'000'000)).ok());
}

TEST(Json, sizeIsBoundedBeforeParsing)
{
    json::ReadLimits limits;
    // The first text is 7 bytes and fits; the second is 11. Both are valid JSON, so the size alone
    // decides.
    limits.maxBytes = 8;
    EXPECT_TRUE(json::parse("[1,2,3]", limits).ok());
    const auto tooLarge = json::parse("[1,2,3,4,5]", limits);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().kind(), JsonError::Kind::dataCorrupted);
}

TEST(Json, numbersDecodeExactly)
{
    // These 29 digits are more than a double can hold, so the value must not pass through one on
    // its way to Decimal.
    EXPECT_EQ(json::decode<Decimal>("12345678901234567890.123456789").value().toStdString(),
              "12345678901234567890.123456789");
    EXPECT_EQ(json::decode<Decimal>("0.1").value(), *Decimal::fromString(std::string_view("0.1")));
    EXPECT_EQ(json::decode<long long>("9223372036854775807").value(), std::numeric_limits<long long>::max());
    EXPECT_EQ(json::decode<long long>("-9223372036854775808").value(), std::numeric_limits<long long>::min());
    EXPECT_EQ(json::decode<long long>("3.0").value(), 3);
    EXPECT_EQ(json::decode<long long>("1e2").value(), 100);
    EXPECT_EQ(json::decode<double>("0.6").value(), 0.6);

    // In turn one above the largest long long, a fraction, and a value far out of range. The JSON
    // type is right in each case, so the kind is dataCorrupted and not typeMismatch.
    for (const char* text : {"9223372036854775808", "1.5", "1e30"})
        EXPECT_EQ(json::decode<long long>(QByteArray(text)).error().kind(), JsonError::Kind::dataCorrupted)
            << text;
    EXPECT_EQ(json::decode<int>("2147483648").error().kind(), JsonError::Kind::dataCorrupted);
    // Beyond the largest double, about 1.8e308; it must be refused rather than turned into
    // infinity.
    EXPECT_EQ(json::decode<double>("1e400").error().kind(), JsonError::Kind::dataCorrupted);
    EXPECT_EQ(json::decode<Decimal>("1e400").error().kind(), JsonError::Kind::dataCorrupted);
    // Another JSON type is a typeMismatch, even when a string holds digits or a 0 could pass for
    // false. A null has its own kind, valueNotFound.
    EXPECT_EQ(json::decode<Decimal>("\"12\"").error().kind(), JsonError::Kind::typeMismatch);
    EXPECT_EQ(json::decode<QString>("12").error().kind(), JsonError::Kind::typeMismatch);
    EXPECT_EQ(json::decode<QString>("null").error().kind(), JsonError::Kind::valueNotFound);
    EXPECT_EQ(json::decode<bool>("0").error().kind(), JsonError::Kind::typeMismatch);
}

// Integers are read from the exact number text: any nonzero fraction, however
// small or far beyond the 38 digits of a decimal, is refused, as is a value
// beyond the type's range; other spellings of an integer are accepted.
struct IntegerCase {
    const char* text;
    std::optional<long long> int64; // nothing: dataCorrupted
    std::optional<int> int32;
};

void PrintTo(const IntegerCase& c, std::ostream* out)
{
    *out << c.text;
}

class JsonInteger : public testing::TestWithParam<IntegerCase> {};

// Decodes the same text as both widths, so a row such as 2147483648 shows the wider type taking
// what the narrower one refuses. The ASSERTs on ok() come first because the values are
// dereferenced after them.
TEST_P(JsonInteger, decodesOnlyExactIntegersInRange)
{
    const IntegerCase& c = GetParam();
    const QByteArray text(c.text);
    const auto int64 = json::decode<long long>(text);
    const auto int32 = json::decode<int>(text);
    ASSERT_EQ(int64.ok(), c.int64.has_value()) << c.text;
    ASSERT_EQ(int32.ok(), c.int32.has_value()) << c.text;
    if (c.int64)
        EXPECT_EQ(*int64, *c.int64) << c.text;
    else
        EXPECT_EQ(int64.error().kind(), JsonError::Kind::dataCorrupted) << c.text;
    if (c.int32)
        EXPECT_EQ(*int32, *c.int32) << c.text;
    else
        EXPECT_EQ(int32.error().kind(), JsonError::Kind::dataCorrupted) << c.text;
}

constexpr long long kInt64Max = std::numeric_limits<long long>::max();
constexpr long long kInt64Min = std::numeric_limits<long long>::min();
// Lets a table row say that a width refuses the text, where a bare nullopt would read as "not
// given".
constexpr std::nullopt_t kRefused = std::nullopt;

// The exponent is applied to the digits exactly: 123.4500e2 is 12345 and 100e-2 is 1. Zero stays
// zero under an exponent too large for 64 bits, but 1 with such an exponent is refused. The row
// with a distant final 1 would become 1 if it were first rounded to 38 digits. The smallest int is
// spelled -2147483647 - 1 because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonInteger,
    testing::Values(
        IntegerCase{"0", 0, 0}, IntegerCase{"-0", 0, 0}, IntegerCase{"-0.0", 0, 0},
        IntegerCase{"0e-999", 0, 0}, IntegerCase{"0.000e99999999999999999999", 0, 0},
        IntegerCase{"1.0", 1, 1}, IntegerCase{"1e2", 100, 100}, IntegerCase{"1E+2", 100, 100},
        IntegerCase{"100e-2", 1, 1}, IntegerCase{"123.4500e2", 12345, 12345},
        IntegerCase{"-2147483648", -2147483648LL, -2147483647 - 1},
        IntegerCase{"2147483647", 2147483647, 2147483647}, IntegerCase{"2147483648", 2147483648LL, kRefused},
        IntegerCase{"-2147483649", -2147483649LL, kRefused},
        IntegerCase{"9.223372036854775807e18", kInt64Max, kRefused},
        IntegerCase{"-92233720368547758080e-1", kInt64Min, kRefused},
        IntegerCase{"9223372036854775808", kRefused, kRefused},
        IntegerCase{"-9223372036854775809", kRefused, kRefused},
        IntegerCase{"9.223372036854775808e18", kRefused, kRefused}, IntegerCase{"1e19", kRefused, kRefused},
        IntegerCase{"1e99999999999999999999", kRefused, kRefused}, IntegerCase{"1e-200", kRefused, kRefused},
        IntegerCase{"-1E-200", kRefused, kRefused}, IntegerCase{"1e-129", kRefused, kRefused},
        IntegerCase{"0.5", kRefused, kRefused}, IntegerCase{"-0.5", kRefused, kRefused},
        IntegerCase{"1.5e0", kRefused, kRefused}, IntegerCase{"12345e-1", kRefused, kRefused},
        IntegerCase{"1.00000000000000000000000000000000000000001", kRefused, kRefused},
        IntegerCase{"99999999999999999999999999999999999999.9", kRefused, kRefused}),
    qb::testsupport::paramNames([](const IntegerCase& c) { return c.text; }));

enum class Level { none = 0, one = 1, hundred = 100 };

// The unnamed parameter carries no value; its type selects the overload, so each enum can have its
// own rawCases.
constexpr auto rawCases(Level)
{
    return std::array{RawCase{Level::none, 0}, RawCase{Level::one, 1}, RawCase{Level::hundred, 100}};
}

TEST(Json, integerRawValuesAreReadExactly)
{
    EXPECT_EQ(json::decode<Level>("0").value(), Level::none);
    EXPECT_EQ(json::decode<Level>("1.0").value(), Level::one);
    EXPECT_EQ(json::decode<Level>("1e2").value(), Level::hundred);
    // The long row of nines would round to 1, a valid case, so rounding before the lookup would
    // wrongly accept it. The 2 is an exact integer but has no case, and it is refused with the
    // same kind.
    for (const char* text : {"1e-200", "0.5", "0.99999999999999999999999999999999999999999", "1e-129", "2"}) {
        const auto decoded = json::decode<Level>(QByteArray(text));
        ASSERT_FALSE(decoded.ok()) << text;
        EXPECT_EQ(decoded.error().kind(), JsonError::Kind::dataCorrupted) << text;
    }
}

TEST(Json, numbersEncodeInShortestExactForm)
{
    // Encoding a Decimal drops the trailing zero, unlike parsing and writing, where 2.50 keeps its
    // spelling.
    EXPECT_EQ(json::encode(*Decimal::fromString(std::string_view("12.50"))).value(), QByteArray("12.5"));
    EXPECT_EQ(json::encode(0.1).value(), QByteArray("0.1"));
    EXPECT_EQ(json::encode(1.0).value(), QByteArray("1"));
    // The sum is not the double nearest to 0.3, so the written text needs enough digits to bring
    // back the same bits.
    EXPECT_EQ(json::decode<double>(json::encode(0.1 + 0.2).value()).value(), 0.1 + 0.2);
    // JSON has no spelling for infinity or NaN, so encoding has to fail instead of writing text
    // that the parser would refuse.
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(json::encode(bad).error().kind(), JsonError::Kind::invalidValue);
    EXPECT_EQ(json::encode(Decimal::nan()).error().kind(), JsonError::Kind::invalidValue);
}

TEST(Json, platformValueForms)
{
    // Lower case is accepted on reading, but writing gives upper case. The form with braces is
    // refused, although QUuid itself can read it.
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(json::encode(id).value(), QByteArray("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));
    EXPECT_EQ(json::decode<QUuid>("\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"").value(), id);
    EXPECT_EQ(json::decode<QUuid>("\"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}\"").error().kind(),
              JsonError::Kind::dataCorrupted);

    EXPECT_EQ(json::encode(Date(86400.5)).value(), QByteArray("86400.5"));
    EXPECT_EQ(json::decode<Date>("-1.25").value(), Date(-1.25));

    // The length is passed because the first byte is zero and would otherwise end the array at
    // once. In base64 the bytes 00 ff split into 000000, 001111 and 111100, which are A, P and 8,
    // with one = as padding.
    EXPECT_EQ(json::encode(QByteArray("\x00\xff", 2)).value(), QByteArray("\"AP8=\""));
    EXPECT_EQ(json::decode<QByteArray>("\"AP8=\"").value(), QByteArray("\x00\xff", 2));
    // A character outside the base64 alphabet must cause a refusal, not be skipped.
    EXPECT_EQ(json::decode<QByteArray>("\"A*8=\"").error().kind(), JsonError::Kind::dataCorrupted);
}

// A small nested type to show coding paths.
struct Line {
    QString name;
    std::vector<Decimal> amounts;
};

TEST(Json, writesPrettySortedAndWithPlainSlashesWhenAsked)
{
    // The keys are out of order at both levels, b before a and z before y, so the expected text
    // shows that sorting reaches nested objects. The empty array and object show that they stay on
    // one line even when pretty printed.
    const JsonValue value = json::parse(R"({"b":[1,{"z":"a/b","y":[]}],"a":{},"c":"/"})").value();
    json::WriteOptions pretty;
    pretty.prettyPrinted = true;
    pretty.sortedKeys = true;
    pretty.escapesSlashes = false;
    EXPECT_EQ(json::write(value, pretty).toStdString(), "{\n"
                                                        "  \"a\" : {},\n"
                                                        "  \"b\" : [\n"
                                                        "    1,\n"
                                                        "    {\n"
                                                        "      \"y\" : [],\n"
                                                        "      \"z\" : \"a/b\"\n"
                                                        "    }\n"
                                                        "  ],\n"
                                                        "  \"c\" : \"/\"\n"
                                                        "}");
    // The default options write what write() writes.
    EXPECT_EQ(json::write(value, json::WriteOptions{}), json::write(value));
    // Only the slash option changes here, so the text stays compact and the keys keep their input
    // order.
    json::WriteOptions plain;
    plain.escapesSlashes = false;
    EXPECT_EQ(json::write(value, plain), QByteArray(R"({"b":[1,{"z":"a/b","y":[]}],"a":{},"c":"/"})"));
}

} // namespace

// A specialization has to be declared in a namespace that encloses the template, which the unnamed
// one does not. It is therefore closed before this point and opened again after it. This must also
// stay ahead of the first decode or encode of a Line.
template <>
struct qb::foundation::JsonCoding<Line> {
    static JsonValue encode(const Line& line)
    {
        // Keys are written in the order listed here, which the expected text in the test below
        // relies on.
        return JsonValue::Object{
            {QStringLiteral("name"), line.name},
            {QStringLiteral("amounts"), JsonCoding<std::vector<Decimal>>::encode(line.amounts)}};
    }
    static Line decode(const JsonNode& node)
    {
        // Braces evaluate their members from left to right, so name is read before amounts.
        // Nothing is checked here: a failed member surfaces as the error of the json::decode call
        // that started the reading.
        return {node.decode<QString>(u"name"), node.decode<std::vector<Decimal>>(u"amounts")};
    }
};

namespace {

TEST(Json, errorsNameTheirCodingPath)
{
    const auto wrongType =
        json::decode<std::vector<Line>>(R"([{"name":"a","amounts":[1]},{"name":"b","amounts":[1,"2"]}])");
    ASSERT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.error().kind(), JsonError::Kind::typeMismatch);
    // The string "2" is the second amount of the second line, and indexes count from 0.
    EXPECT_EQ(wrongType.error().codingPath(), QStringLiteral("Index 1.amounts.Index 1"));

    const auto missing = json::decode<std::vector<Line>>(R"([{"amounts":[]}])");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), JsonError::Kind::keyNotFound);
    // For a missing key the path ends at the object that lacks it; the key itself is named only in
    // the description.
    EXPECT_EQ(missing.error().codingPath(), QStringLiteral("Index 0"));
    EXPECT_TRUE(missing.error().description().contains(QStringLiteral("\"name\"")));

    const Line line{QStringLiteral("x"), {Decimal(1), *Decimal::fromString(std::string_view("0.10"))}};
    EXPECT_EQ(json::encode(line).value(), QByteArray(R"({"name":"x","amounts":[1,0.1]})"));
}

// U+FEFF and U+FFFE are ordinary characters inside JSON strings, wherever
// they stand; only a UTF-8 byte order mark before the whole text is skipped.
class JsonByteOrderCharacters : public testing::TestWithParam<std::u16string> {};

QByteArray escaped(QStringView text)
{
    QByteArray out;
    for (const QChar unit : text)
        out += QStringLiteral("\\u%1").arg(unit.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    return out;
}

TEST_P(JsonByteOrderCharacters, surviveDecodeEncodeDecodeInKeysAndValues)
{
    const QString text = QStringView(GetParam()).toString();
    // Makes sure the test's own conversion has not dropped a leading U+FEFF, which would leave the
    // checks below with nothing to show.
    ASSERT_EQ(text.size(), static_cast<qsizetype>(GetParam().size()));
    for (const QByteArray& spelled : {text.toUtf8(), escaped(text)}) {
        const QByteArray document = "{\"" + spelled + "\":[\"" + spelled + "\"]}";
        const auto first = json::parse(document);
        ASSERT_TRUE(first.ok()) << document.toStdString();
        ASSERT_EQ(first->object().size(), 1U);
        EXPECT_EQ(first->object()[0].first, text);
        EXPECT_EQ(first->object()[0].second.array().at(0).toString(), text);

        const QByteArray written = json::write(*first);
        // Both spellings must be written as raw UTF-8. Comparing with unescaped text works because
        // no row holds a quote, a slash or a control character.
        EXPECT_EQ(written, "{\"" + text.toUtf8() + "\":[\"" + text.toUtf8() + "\"]}");
        const auto second = json::parse(written);
        ASSERT_TRUE(second.ok());
        EXPECT_EQ(*second, *first);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JsonByteOrderCharacters,
                         testing::Values(u"\ufeff", u"\ufffe", u"\ufeffAB", u"\ufffeAB", u"A\ufeffB",
                                         u"A\ufffeB", u"AB\ufeff", u"AB\ufffe", u"\ufeff\ufeff",
                                         u"\ufffe\ufeffA\ufeff", u"\ufeff\u00e9\U0001F600"),
                         qb::testsupport::paramNames([](const std::u16string& text) { return text; }));

TEST(Json, keysDifferingByALeadingByteOrderCharacterStayApart)
{
    const auto parsed = json::parse(R"({"\ufeffk":1,"k":2,"\ufffek":3})");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->object().size(), 3U);
    EXPECT_EQ(JsonNode(*parsed).decode<int>(u"\ufeffk"), 1);
    EXPECT_EQ(JsonNode(*parsed).decode<int>(u"k"), 2);
    EXPECT_EQ(JsonNode(*parsed).decode<int>(u"\ufffek"), 3);
}

enum class Marked { plain, marked, swapped };

// The raw values differ only in their first character, so stripping it anywhere would make marked
// the same as plain.
constexpr auto rawCases(Marked)
{
    return std::array{RawCase{Marked::plain, u"m"}, RawCase{Marked::marked, u"\ufeffm"},
                      RawCase{Marked::swapped, u"\ufffem"}};
}

TEST(Json, utf16LiteralsKeepByteOrderCharacters)
{
    // The expected text goes through QStringView, which copies the units as they are.
    // QString::fromUtf16 would take a leading U+FEFF as a byte order mark and drop it.
    EXPECT_EQ(JsonValue(u"\ufeffA").toString(), QStringView(u"\ufeffA").toString());
    EXPECT_EQ(JsonValue(u"\ufffeAB").toString(), QStringView(u"\ufffeAB").toString());
    for (const Marked value : allCases<Marked>()) {
        const QByteArray encoded = json::encode(value).value();
        EXPECT_EQ(json::decode<Marked>(encoded).value(), value) << encoded.toStdString();
    }
    EXPECT_EQ(rawValue(Marked::marked), QStringView(u"\ufeffm").toString());
    EXPECT_EQ(rawValue(Marked::swapped), QStringView(u"\ufffem").toString());
}

TEST(Json, loneSurrogatesAreWrittenAsReplacementCharacters)
{
    const QString broken = QString(QChar(0xD800)) + QStringLiteral("a");
    // The literal is split after \xbd because a is a hex digit and would otherwise be taken into
    // the escape.
    EXPECT_EQ(json::write(JsonValue(broken)), QByteArray("\"\xef\xbf\xbd"
                                                         "a\""));
}

} // namespace
