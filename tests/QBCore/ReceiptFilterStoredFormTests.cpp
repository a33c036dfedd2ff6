/*
 * Pins down the stored JSON form of a ReceiptFilter from three sides: exact bytes on writing,
 * equality after reading back, and the kind of error for documents that are refused. Helpers wrap
 * encoding and decoding, so a test body can compare plain values and a failure prints the document
 * concerned. The recurring theme is the version stamp: a filter made in memory carries 2, writing
 * replaces that by a number chosen from the content, and the version takes part in equality, so
 * many tests compare against stampedWithVersion(). A separate Python process checks the writer's
 * output as a second opinion. The last test damages bytes at random from a fixed seed.
 */
#include "QBCore/Queries/ReceiptFilter.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using foundation::JsonError;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;

// Both ids are also spelled out inside the literal documents below, in the upper case the writer
// produces, so a change here has to be repeated there.
const QUuid kBook = QUuid::fromString(QStringLiteral("9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"));
const QUuid kOther = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"));

// The text must be a valid decimal, since the result is unwrapped without a check.
Decimal amount(const char* text)
{
    return Decimal::fromString(text).value();
}

// Encodes or records a failure. An encoding error yields an empty string, so the caller's
// comparison fails too instead of touching a value that is not there.
std::string stored(const ReceiptFilter& filter)
{
    const auto bytes = filter.encoded();
    // The streamed message is evaluated on failure alone, so error() is not asked of a successful
    // result.
    EXPECT_TRUE(bytes.ok()) << bytes.error().description().toStdString();
    return bytes.ok() ? bytes->toStdString() : std::string();
}

// Decodes bytes the test expects to be good. A refusal is recorded as a non-fatal failure and a
// default filter stands in, so the test goes on to its own comparisons.
ReceiptFilter read(const QByteArray& bytes)
{
    const auto filter = ReceiptFilter::decoded(bytes);
    EXPECT_TRUE(filter.ok()) << bytes.toStdString() << ": " << filter.error().description().toStdString();
    return filter.ok() ? *filter : ReceiptFilter();
}

// Checks that both ways in refuse the bytes: decoded() with an error, fromStoredData() with no
// filter. If decoding succeeds after all, the result has kind invalidValue and an empty message,
// which no caller expects, so the caller's own check fails as well.
JsonError refusal(const QByteArray& bytes)
{
    const auto filter = ReceiptFilter::decoded(bytes);
    EXPECT_FALSE(filter.ok()) << bytes.toStdString();
    EXPECT_FALSE(ReceiptFilter::fromStoredData(bytes).has_value()) << bytes.toStdString();
    return filter.ok() ? JsonError(JsonError::Kind::invalidValue, {}, {}) : filter.error();
}

// A whole document around one token (or a list of them) and a scope.
QByteArray document(const char* tokens, const char* scope = R"({"all":{}})")
{
    // The version is fixed at 2 whatever the tokens are, so re-encoding what was read from here
    // may give another stamp. An empty tokens argument makes an empty list.
    return QByteArray(R"({"version":2,"scope":)") + scope + R"(,"text":"","tokens":[)" + tokens + "]}";
}

// Hands written documents to a reader independent of ours (python's json
// module and a restatement of the stored form, data/stored_filter_reader.py),
// each with the document it must equal, or with nothing to check only its
// form and version stamp. One process for all of them.
struct Written {
    QByteArray bytes;
    QByteArray expected;
};

// Runs all documents through one Python process. It has to return void because the ASSERT macros
// leave by a plain return; they end this helper, not the calling test.
void expectTheIndependentReaderAgrees(const std::vector<Written>& documents)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed as the independent JSON reader (./dev installs it)";
    QByteArray input;
    for (const Written& each : documents) {
        // Each document is preceded by its length in bytes and a newline, because documents may
        // contain newlines themselves. A body of `{}` is sent as "2", a newline, then `{}`; an
        // empty expectation is sent as "0" and a newline with nothing after it.
        input += QByteArray::number(each.bytes.size()) + '\n' + each.bytes;
        input += QByteArray::number(each.expected.size()) + '\n' + each.expected;
    }
    QProcess process;
    process.start(python, {QStringLiteral(QB_TEST_DATA_DIR "/stored_filter_reader.py")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(input);
    // Closing the channel gives the child its end of input once the buffered data is written.
    // waitForFinished() below also does the pending writing, as no event loop runs here.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The reader prints how many documents it handled. Comparing that with the number sent catches
    // a reader that stopped early and still exited with 0.
    EXPECT_EQ(process.readAllStandardOutput().trimmed().toLongLong(), static_cast<qint64>(documents.size()));
}

// The in-memory twin of kFirstWorkedExample; the two must change together. It is stamped 2 and the
// second example 1, so the pair covers both stamps.
ReceiptFilter firstWorkedExample()
{
    return ReceiptFilter(Scope::book(kBook), {},
                         {Token::year(2026),
                          Token::anyOf({Token::paymentMethod(PaymentMethod::card), Token::business(true)}),
                          Token::minimumTotal(amount("12.5"))});
}

// Compared byte for byte, so key order, the absence of spaces and the upper-case id all matter.
// The version tests also search this text for `"version":2` without a space.
const char kFirstWorkedExample[] =
    R"({"version":2,"scope":{"book":{"_0":"9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"}},)"
    R"("text":"","tokens":[{"year":{"_0":2026}},)"
    R"({"anyOf":{"_0":[{"paymentMethod":{"_0":"card"}},{"business":{"_0":true}}]}},)"
    R"({"minimumTotal":{"_0":12.5}}]})";

// The same document laid out over several lines, as people read it.
const char kFirstWorkedExampleForReading[] =
    "{\"version\": 2,\n"
    " \"scope\": {\"book\": {\"_0\": \"9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32\"}},\n"
    " \"text\": \"\",\n"
    " \"tokens\": [{\"year\": {\"_0\": 2026}},\n"
    "            {\"anyOf\": {\"_0\": [{\"paymentMethod\": {\"_0\": \"card\"}},\n"
    "                              {\"business\": {\"_0\": true}}]}},\n"
    "            {\"minimumTotal\": {\"_0\": 12.5}}]}";

const char kSecondWorkedExample[] =
    R"({"version":1,"scope":{"all":{}},"text":"",)"
    R"("tokens":[{"month":{"year":2026,"month":3}},{"business":{"_0":false}}]})";

// Every scope case and every token case with a payload of its own,
// conditions with and without operands, groups inside groups.
std::vector<ReceiptFilter> everyCase()
{
    // Sets operands regardless of whether this field and operator would use them, so that each one
    // passes through the encoder. The fraction .125 is an eighth and therefore exact in binary,
    // which lets the date be compared for equality after a round trip.
    SmartCondition full(Field::custom, Op::inRange);
    full.text = QStringLiteral("a/b");
    full.number = amount("0.1");
    full.number2 = amount("-12.50");
    full.date = Date(789000000.125);
    full.date2 = Date(-1);
    full.days = 14;
    full.reference = kOther;
    full.customID = kBook;
    full.customKind = CustomFieldKind::date;
    full.choice = QStringLiteral("Gr\u00fcn");
    full.digits = QStringList{QStringLiteral("1234")};
    // The values lean towards awkward input: empty lists and empty groups, a negative amount,
    // digits with leading zeros, and a merchant with a quote, a slash, a backslash and a character
    // outside the 16-bit range.
    const QList<Token> tokens{Token::year(2026),
                              Token::month(2026, 12),
                              Token::quarter(2025, 4),
                              Token::lastDays(365),
                              Token::yesterday(),
                              Token::business(false),
                              Token::paymentMethod(PaymentMethod::bankTransfer),
                              Token::minimumTotal(amount("0.99")),
                              Token::maximumTotal(amount("-100")),
                              Token::uncategorized(),
                              Token::returnState(ReturnState::refunded),
                              Token::returnOverdue(),
                              Token::toPay(),
                              Token::paymentOverdue(),
                              Token::merchant(QStringLiteral("Caf\u00e9 \"Zum\" 1/2 \\ \U0001F600")),
                              Token::category(kBook),
                              Token::book(kOther),
                              Token::tag(kBook),
                              Token::documentType(kOther),
                              Token::card(kBook),
                              Token::cardDigits({QStringLiteral("1234"), QStringLiteral("0000")}),
                              Token::condition(full),
                              Token::condition(SmartCondition(Field::needsReview, Op::isFalse)),
                              Token::anyOf({}),
                              Token::anyOf({Token::toPay(), Token::anyOf({Token::merchant({})})}),
                              Token::receipts({kOther, kBook}),
                              Token::receipts({})};
    std::vector<ReceiptFilter> filters;
    // These filters have no tokens, so each scope is tested by itself. The text has leading
    // spaces, a tab, a slash and a trailing newline, all of which must come back untrimmed.
    for (const Scope& scope :
         {Scope::all(), Scope::needsReview(), Scope::notReimbursed(), Scope::missingAttachment(),
          Scope::warranties(), Scope::returns(), Scope::recentlyDeleted(), Scope::book(kBook),
          Scope::category(kOther), Scope::tag(kBook), Scope::uncategorized(), Scope::folder(kOther)})
        filters.emplace_back(scope, QStringLiteral("  lunch\tin Paris/Nice\n"), QList<Token>{});
    filters.emplace_back(Scope::folder(kBook), QStringLiteral("x"), tokens);
    // One filter per token, since in the combined filter above one token that needs version 2
    // would hide a wrong stamp for the others. With 12 scopes, the combined filter and 27 tokens,
    // the result holds 40 filters.
    for (const Token& token : tokens)
        filters.emplace_back(Scope::all(), QString(), QList<Token>{token});
    return filters;
}

TEST(ReceiptFilterStoredForm, theWorkedExamplesAreWrittenByteForByte)
{
    EXPECT_EQ(stored(firstWorkedExample()), kFirstWorkedExample);
    const ReceiptFilter monthly(Scope::all(), {}, {Token::month(2026, 3), Token::business(false)});
    // The filter in memory says 2, yet the next line expects 1 in the bytes: the stamp comes from
    // the content, not from this member.
    EXPECT_EQ(monthly.version, 2);
    EXPECT_EQ(stored(monthly), kSecondWorkedExample);
}

TEST(ReceiptFilterStoredForm, theWorkedExamplesReadBackAsTheStampedFilters)
{
    EXPECT_EQ(read(kFirstWorkedExample), firstWorkedExample());
    EXPECT_EQ(read(kFirstWorkedExampleForReading), firstWorkedExample());

    const ReceiptFilter monthly(Scope::all(), {}, {Token::month(2026, 3), Token::business(false)});
    const ReceiptFilter back = read(kSecondWorkedExample);
    // Reading keeps the written version 1, so the original has to be stamped before the two can be
    // equal.
    EXPECT_EQ(back, monthly.stampedWithVersion());
    EXPECT_NE(back, monthly); // the version went from 2 to 1 on writing
    EXPECT_EQ(back.version, 1);
}

TEST(ReceiptFilterStoredForm, anIndependentReaderSeesTheSameDocuments)
{
    std::vector<Written> documents;
    // The expected text differs from ours in its white space, so this pair can only agree if the
    // reader compares parsed values instead of bytes.
    documents.push_back({firstWorkedExample().encoded().value(), kFirstWorkedExampleForReading});
    documents.push_back(
        {ReceiptFilter(Scope::all(), {}, {Token::month(2026, 3), Token::business(false)}).encoded().value(),
         R"({"tokens": [{"month": {"month": 3, "year": 2026}}, {"business": {"_0": false}}],
             "text": "", "scope": {"all": {}}, "version": 1})"});

    // The amount 0.10 is expected as 0.1 in the document below; the trailing zero carries no
    // value.
    SmartCondition rule(Field::date, Op::inRange);
    rule.date = Date(789000000.125);
    rule.number = amount("0.10");
    const ReceiptFilter filter(Scope::tag(kOther), QStringLiteral("Caf\u00e9 1/2 \"x\""),
                               {Token::merchant(QStringLiteral("A/B\\C\n")), Token::condition(rule),
                                Token::receipts({kBook}), Token::maximumTotal(amount("-0.5"))});
    // The expected text spells slashes plainly and the accented letter as raw UTF-8, while our
    // writer escapes slashes. Both spellings denote the same JSON string.
    documents.push_back(
        {filter.encoded().value(),
         "{\"version\": 2, \"scope\": {\"tag\": {\"_0\": "
         "\"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9\"}}, \"text\": \"Caf\xc3\xa9 1/2 \\\"x\\\"\", "
         "\"tokens\": [{\"merchant\": {\"_0\": \"A/B\\\\C\\n\"}}, "
         "{\"condition\": {\"_0\": {\"field\": \"date\", \"op\": \"inRange\", "
         "\"number\": 0.1, \"date\": 789000000.125}}}, "
         "{\"receipts\": {\"_0\": [\"9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32\"]}}, "
         "{\"maximumTotal\": {\"_0\": -0.5}}]}"});

    // Every case: the form and the stamp as the other reader restates them.
    for (const ReceiptFilter& each : everyCase())
        documents.push_back({each.encoded().value(), {}});
    expectTheIndependentReaderAgrees(documents);
}

TEST(ReceiptFilterStoredForm, theIndependentReaderCatchesAWrongDocument)
{
    // The oracle must be able to fail: a wrong stamp, a wrong payload shape.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty());
    // One process per document, so that each mistake must be caught on its own. In turn: stamp 2
    // where the content calls for 1, a payload on a case that has none, and a string where a
    // number belongs.
    for (const QByteArray& wrong :
         {QByteArray(R"({"version":2,"scope":{"all":{}},"text":"","tokens":[]})"),
          QByteArray(R"({"version":2,"scope":{"all":{}},"text":"","tokens":[{"toPay":{"_0":1}}]})"),
          QByteArray(R"({"version":1,"scope":{"all":{}},"text":"","tokens":[{"year":{"_0":"1"}}]})")}) {
        QProcess process;
        process.start(python, {QStringLiteral(QB_TEST_DATA_DIR "/stored_filter_reader.py")});
        ASSERT_TRUE(process.waitForStarted());
        // The closing "0" line is the empty expectation, which asks for the check of form and
        // stamp alone.
        process.write(QByteArray::number(wrong.size()) + '\n' + wrong + "0\n");
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        // Python itself exits with 1 on an uncaught exception and with 2 when it cannot open the
        // script, so demanding 3 keeps a broken script from passing as a caught mistake.
        EXPECT_EQ(process.exitCode(), 3) << wrong.toStdString();
    }
}

TEST(ReceiptFilterStoredForm, everyScopeAndTokenRoundTripsToTheStampedFilter)
{
    for (const ReceiptFilter& filter : everyCase()) {
        const QByteArray bytes = filter.encoded().value();
        const ReceiptFilter back = read(bytes);
        EXPECT_EQ(back, filter.stampedWithVersion()) << bytes.toStdString();
        // Equal filters must hash alike under the same seed, or they would go missing in a QHash
        // or QSet.
        EXPECT_EQ(qHash(back, 1), qHash(filter.stampedWithVersion(), 1));
        EXPECT_EQ(back.encoded().value(), bytes); // stable on rewriting
        // The way in that yields an optional must agree with decoded() on every good document.
        EXPECT_EQ(ReceiptFilter::fromStoredData(bytes), std::optional<ReceiptFilter>(back));
    }
}

TEST(ReceiptFilterStoredForm, casesWithoutPayloadAndConditionsAreWrittenAsTheirCaseName)
{
    EXPECT_EQ(stored(ReceiptFilter(Scope::returns(), {}, {Token::toPay(), Token::yesterday()})),
              R"({"version":2,"scope":{"returns":{}},"text":"","tokens":[{"toPay":{}},{"yesterday":{}}]})");
    // Operands that are not set leave no key behind, not even a null, and the read below must find
    // the reference still unset.
    SmartCondition noReference(Field::category, Op::isEmpty);
    EXPECT_EQ(stored(ReceiptFilter(Scope::all(), {}, {Token::condition(noReference)})),
              R"({"version":2,"scope":{"all":{}},"text":"","tokens":[)"
              R"({"condition":{"_0":{"field":"category","op":"isEmpty"}}}]})");
    EXPECT_FALSE(read(stored(ReceiptFilter(Scope::all(), {}, {Token::condition(noReference)})).c_str())
                     .tokens.front()
                     .payload<SmartCondition>()
                     .reference.has_value());
    // Cases with two values use named keys (year, quarter) where single values use _0. An empty
    // list is still written as [], and -3 days goes through as it is, so writing applies no range
    // check there.
    EXPECT_EQ(stored(ReceiptFilter(Scope::all(), {},
                                   {Token::quarter(2026, 1), Token::cardDigits({}), Token::lastDays(-3),
                                    Token::returnState(ReturnState::none)})),
              R"({"version":2,"scope":{"all":{}},"text":"","tokens":[{"quarter":{"year":2026,"quarter":1}},)"
              R"({"cardDigits":{"_0":[]}},{"lastDays":{"_0":-3}},{"returnState":{"_0":"none"}}]})");
}

TEST(ReceiptFilterStoredForm, slashesAreEscapedOnWritingAndReadEitherWay)
{
    const ReceiptFilter filter(Scope::all(), QStringLiteral("1/2"), {Token::merchant(QStringLiteral("A/B"))});
    EXPECT_EQ(stored(filter),
              R"({"version":2,"scope":{"all":{}},"text":"1\/2","tokens":[{"merchant":{"_0":"A\/B"}}]})");
    // No stamping is needed for this comparison, because the stamp for this content is 2, the same
    // as the version of a fresh filter.
    EXPECT_EQ(read(stored(filter).c_str()), filter);
    EXPECT_EQ(read(R"({"version":2,"scope":{"all":{}},"text":"1/2","tokens":[{"merchant":{"_0":"A/B"}}]})"),
              filter);
}

TEST(ReceiptFilterStoredForm, amountsAreReadExactly)
{
    // Trailing zeros and exponents are matters of spelling: 12.50 equals 12.5, and 1.25e3 equals
    // 1250.
    const ReceiptFilter back =
        read(document(R"({"minimumTotal":{"_0":12.50}},{"maximumTotal":{"_0":1.25e3}})"));
    EXPECT_EQ(back.tokens[0], Token::minimumTotal(amount("12.5")));
    EXPECT_EQ(back.tokens[1], Token::maximumTotal(amount("1250")));
    const ReceiptFilter tenth = read(document(R"({"minimumTotal":{"_0":0.1}})"));
    EXPECT_EQ(tenth.tokens[0].payload<Decimal>(), amount("0.1"));
    // The document was read with version 2 but is written with 1, as a minimum total alone does
    // not call for 2.
    EXPECT_EQ(stored(tenth),
              R"({"version":1,"scope":{"all":{}},"text":"","tokens":[{"minimumTotal":{"_0":0.1}}]})");
    // 38 significant digits survive, where a double would keep about 17.
    const ReceiptFilter precise =
        read(document(R"({"maximumTotal":{"_0":1234567890123456789012345678.9012345678}})"));
    EXPECT_EQ(precise.tokens[0].payload<Decimal>().toString(),
              QStringLiteral("1234567890123456789012345678.9012345678"));
}

TEST(ReceiptFilterStoredForm, readersAcceptAnyKeyOrderLowerCaseIdsAndIgnoreUnknownKeys)
{
    // Unknown keys are skipped at each level here: day inside month, futureCase2 beside tag,
    // comment at the top, and a payload on the scope all. Since futureCase2 is not a known case,
    // the tag object still counts as having exactly one key; two known cases in one object are
    // refused, as a later test shows.
    const ReceiptFilter back =
        read(R"({"tokens":[{"month":{"month":3,"year":2026,"day":9}},)"
             R"({"tag":{"_0":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"},"futureCase2":{}}],)"
             R"("comment":"ignored","text":"","scope":{"all":{"_0":5}},"version":2})");
    EXPECT_EQ(back, ReceiptFilter(Scope::all(), {}, {Token::month(2026, 3), Token::tag(kOther)}));
}

TEST(ReceiptFilterStoredForm, storedVersionsAboveTwoReadAsNoFilter)
{
    const QByteArray version2(kFirstWorkedExample);
    QByteArray version3 = version2;
    version3.replace("\"version\":2", "\"version\":3");
    // Guards the replacement above: if the literal ever changed its spacing, nothing would be
    // replaced and the checks below would run on a version 2 document.
    ASSERT_NE(version3, version2);

    // The bytes decode, and keep their version, but a reader must not use them.
    const auto decoded = ReceiptFilter::decoded(version3);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->version, 3);
    EXPECT_FALSE(ReceiptFilter::fromStoredData(version3).has_value());

    EXPECT_EQ(ReceiptFilter::fromStoredData(version2), std::optional<ReceiptFilter>(firstWorkedExample()));
    // Smaller versions are read as they are; nothing compares them with the cases.
    for (const char* version : {"1", "0", "-4"}) {
        QByteArray older = version2;
        older.replace("\"version\":2", QByteArray("\"version\":") + version);
        const std::optional<ReceiptFilter> filter = ReceiptFilter::fromStoredData(older);
        ASSERT_TRUE(filter.has_value()) << version;
        EXPECT_EQ(filter->version, QByteArray(version).toLongLong());
        EXPECT_EQ(filter->tokens, firstWorkedExample().tokens);
    }
    EXPECT_FALSE(ReceiptFilter::fromStoredData(std::nullopt).has_value());
    // Rewriting a filter read back stamps it again.
    EXPECT_EQ(stored(*ReceiptFilter::fromStoredData(QByteArray(R"({"version":0,"scope":{"all":{}},"text":"",)"
                                                               R"("tokens":[{"toPay":{}}]})"))),
              R"({"version":2,"scope":{"all":{}},"text":"","tokens":[{"toPay":{}}]})");
}

TEST(ReceiptFilterStoredForm, aCaseThisReleaseDoesNotKnowFailsTheWholeDocument)
{
    // An unknown case name is ignored like any unknown key, which leaves its object with no known
    // key and gives the message about the number of keys. Indexes in the path count from 0, so
    // Index 1 is the second token; the good tokens around it do not save the document.
    const JsonError unknown =
        refusal(document(R"({"year":{"_0":2026}},{"quarterly":{"_0":1}},{"toPay":{}})"));
    EXPECT_EQ(unknown.kind(), JsonError::Kind::typeMismatch);
    EXPECT_EQ(unknown.message(), QStringLiteral("Invalid number of keys found, expected one."));
    EXPECT_EQ(unknown.codingPath(), QStringLiteral("tokens.Index 1"));

    // Here the count is wrong the other way: both names are known, so the reader cannot choose
    // between them.
    const JsonError two = refusal(document(R"({"year":{"_0":2026},"month":{"year":2026,"month":1}})"));
    EXPECT_EQ(two.kind(), JsonError::Kind::typeMismatch);
    EXPECT_EQ(two.message(), QStringLiteral("Invalid number of keys found, expected one."));

    // The path runs through the group, naming the outer token, its case, its payload key and then
    // the position within the group.
    const JsonError nested = refusal(document(R"({"anyOf":{"_0":[{"toPay":{}},{}]}})"));
    EXPECT_EQ(nested.message(), QStringLiteral("Invalid number of keys found, expected one."));
    EXPECT_EQ(nested.codingPath(), QStringLiteral("tokens.Index 0.anyOf._0.Index 1"));

    const JsonError scope = refusal(document("", R"({"everything":{}})"));
    EXPECT_EQ(scope.kind(), JsonError::Kind::typeMismatch);
    EXPECT_EQ(scope.codingPath(), QStringLiteral("scope"));
    EXPECT_EQ(scope.message(), QStringLiteral("Invalid number of keys found, expected one."));
}

TEST(ReceiptFilterStoredForm, documentsItCannotUseAreRefusedWithTheirKindOfError)
{
    using K = JsonError::Kind;
    struct Case {
        QByteArray bytes;
        K kind;
    };
    // The kinds follow a pattern: a missing key is keyNotFound, a null is valueNotFound, a wrong
    // JSON type is typeMismatch, and a right type with an unusable value is dataCorrupted, as is
    // broken JSON. Thus "2" as a version is a mismatch but 1.5 is corrupt, and so is
    // 9223372036854775808, one more than a signed 64-bit integer holds. Raw values are case
    // sensitive, so "Card" is corrupt although "card" is valid. An object naming no known case is
    // a typeMismatch.
    const std::vector<Case> table = {
        {"", K::dataCorrupted},
        {"{\"version\":2,", K::dataCorrupted},
        {"not json", K::dataCorrupted},
        {"[]", K::typeMismatch},
        {"null", K::valueNotFound},
        {R"({"scope":{"all":{}},"text":"","tokens":[]})", K::keyNotFound},
        {R"({"version":null,"scope":{"all":{}},"text":"","tokens":[]})", K::valueNotFound},
        {R"({"version":"2","scope":{"all":{}},"text":"","tokens":[]})", K::typeMismatch},
        {R"({"version":1.5,"scope":{"all":{}},"text":"","tokens":[]})", K::dataCorrupted},
        {R"({"version":9223372036854775808,"scope":{"all":{}},"text":"","tokens":[]})", K::dataCorrupted},
        {R"({"version":2,"text":"","tokens":[]})", K::keyNotFound},
        {R"({"version":2,"scope":"all","text":"","tokens":[]})", K::typeMismatch},
        {R"({"version":2,"scope":{"all":{}},"tokens":[]})", K::keyNotFound},
        {R"({"version":2,"scope":{"all":{}},"text":null,"tokens":[]})", K::valueNotFound},
        {R"({"version":2,"scope":{"all":{}},"text":3,"tokens":[]})", K::typeMismatch},
        {R"({"version":2,"scope":{"all":{}},"text":""})", K::keyNotFound},
        {R"({"version":2,"scope":{"all":{}},"text":"","tokens":{}})", K::typeMismatch},
        {document("", R"({})"), K::typeMismatch},
        {document("", R"({"all":null})"), K::valueNotFound},
        {document("", R"({"all":true})"), K::typeMismatch},
        {document("", R"({"book":{}})"), K::keyNotFound},
        {document("", R"({"book":{"_0":"9B2E61D4"}})"), K::dataCorrupted},
        {document("", R"({"folder":{"_0":null}})"), K::valueNotFound},
        {document("[]"), K::typeMismatch},
        {document("{}"), K::typeMismatch},
        {document(R"({"toPay":[]})"), K::typeMismatch},
        {document(R"({"year":{}})"), K::keyNotFound},
        {document(R"({"year":{"_0":"2026"}})"), K::typeMismatch},
        {document(R"({"month":{"year":2026}})"), K::keyNotFound},
        {document(R"({"quarter":{"year":2026,"_0":1}})"), K::keyNotFound},
        {document(R"({"business":{"_0":"true"}})"), K::typeMismatch},
        {document(R"({"business":{"_0":1}})"), K::typeMismatch},
        {document(R"({"paymentMethod":{"_0":"Card"}})"), K::dataCorrupted},
        {document(R"({"returnState":{"_0":"lost"}})"), K::dataCorrupted},
        {document(R"({"minimumTotal":{"_0":"12.5"}})"), K::typeMismatch},
        {document(R"({"merchant":{"_0":null}})"), K::valueNotFound},
        {document(R"({"card":{"_0":"not a uuid"}})"), K::dataCorrupted},
        {document(R"({"cardDigits":{"_0":"1234"}})"), K::typeMismatch},
        {document(R"({"receipts":{"_0":["9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F3"]}})"), K::dataCorrupted},
        {document(R"({"anyOf":{"_0":{}}})"), K::typeMismatch},
        {document(
             R"({"anyOf":{"_0":[{"year":{"_0":1}},{"condition":{"_0":{"field":"total","op":"between"}}}]}})"),
         K::dataCorrupted},
        {document(R"({"condition":{"_0":{"op":"is"}}})"), K::keyNotFound},
        {document(R"({"condition":{"_0":[]}})"), K::typeMismatch},
    };
    for (const Case& c : table) {
        const JsonError error = refusal(c.bytes);
        EXPECT_EQ(error.kind(), c.kind) << c.bytes.toStdString() << ": " << error.description().toStdString();
    }
}

// {"anyOf":{"_0":[{"year":{"_0":n}}, <level n - 1>]}} down to a year token.
QByteArray nestedGroups(int levels)
{
    if (levels == 0)
        return R"({"year":{"_0":0}})";
    return QByteArray(R"({"anyOf":{"_0":[{"year":{"_0":)") + QByteArray::number(levels) + "}}," +
           nestedGroups(levels - 1) + "]}}";
}

// Builds the same tree as nestedGroups(), but from the inside out: the loop wraps the previous
// token each time, so the highest level ends up outermost. The two must keep the same numbering
// and member order, since their results are compared byte for byte.
Token nestedToken(int levels)
{
    Token token = Token::year(0);
    for (int level = 1; level <= levels; ++level)
        token = Token::anyOf({Token::year(level), token});
    return token;
}

TEST(ReceiptFilterStoredForm, deeplyNestedGroupsRoundTripInTheirOrder)
{
    // 84 levels is the deepest the reader accepts (json::ReadLimits' depth of 256).
    for (int levels : {1, 2, 10, 84}) {
        const ReceiptFilter filter(Scope::all(), {}, {nestedToken(levels)});
        const QByteArray bytes = filter.encoded().value();
        EXPECT_EQ(bytes, document(nestedGroups(levels).constData())) << levels;
        EXPECT_EQ(read(bytes), filter) << levels;
    }
}

TEST(ReceiptFilterStoredForm, groupsTooDeepToReadBackAreNeverWritten)
{
    // One level more makes 2 + 3 * 85 + 2 = 259, past the limit of 256. The writer has to refuse
    // it, or a filter could be saved that can no longer be loaded.
    const ReceiptFilter tooDeep(Scope::all(), {}, {nestedToken(85)});
    const auto bytes = tooDeep.encoded();
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().kind(), JsonError::Kind::invalidValue);
    // The reader indeed refuses such a document: nothing crashes, no filter.
    EXPECT_EQ(refusal(document(nestedGroups(85).constData())).kind(), JsonError::Kind::dataCorrupted);
    // Far beyond the limit, at about 15000 open brackets, the reader must give up in an orderly
    // way and not exhaust the stack.
    EXPECT_FALSE(ReceiptFilter::fromStoredData(document(nestedGroups(5000).constData())).has_value());
}

TEST(ReceiptFilterStoredForm, anAmountThatIsNotANumberIsNeverWritten)
{
    // JSON has no spelling for a value that is not a number, so encoding must report an error
    // instead of writing a document no reader could parse.
    const auto bytes = ReceiptFilter(Scope::all(), {}, {Token::minimumTotal(Decimal::nan())}).encoded();
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().kind(), JsonError::Kind::invalidValue);
}

TEST(ReceiptFilterStoredForm, damagedBytesReadAsNoFilterOrAsAFilterThatRewritesStably)
{
    ReceiptFilter rich(Scope::folder(kBook), QStringLiteral("Caf\u00e9"), {});
    // Gathers every token twice, once from the combined filter and once from the single-token
    // ones, 54 in all; the scope-only filters add none. This gives the damage below a document
    // with all token cases in it.
    for (const ReceiptFilter& each : everyCase())
        rich.tokens.append(each.tokens);
    const QByteArray bytes = rich.encoded().value();

    // Every proper prefix is cut-off JSON.
    for (qsizetype length = 0; length < bytes.size(); ++length)
        ASSERT_FALSE(ReceiptFilter::fromStoredData(bytes.left(length)).has_value()) << length;

    // Random damage: either refused, or a filter whose own stored form reads
    // back to itself.
    std::mt19937 rng(20260316);
    // Made up of JSON punctuation, digits and letters of its keywords, so that a change often
    // yields something close to valid JSON and gets past the first syntax check.
    const QByteArray alphabet = R"({}[]":,0123456789-.eE tfnulrsa_\/)";
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = bytes;
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < changes; ++i) {
            // The size cannot reach 0 here: at most three changes remove at most 8 bytes each, 24
            // in all, from a document far longer than that.
            const qsizetype at = static_cast<qsizetype>(rng() % static_cast<unsigned>(damaged.size()));
            switch (rng() % 3) {
            case 0:
                damaged[at] = alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
                break;
            case 1:
                // Removes 1 to 8 bytes; near the end QByteArray cuts the count down to what is
                // left.
                damaged.remove(at, 1 + static_cast<qsizetype>(rng() % 8));
                break;
            default:
                damaged.insert(at, alphabet[static_cast<qsizetype>(rng() % alphabet.size())]);
                break;
            }
        }
        const std::optional<ReceiptFilter> filter = ReceiptFilter::fromStoredData(damaged);
        if (!filter)
            continue;
        ++accepted;
        // Whatever the reader accepts must also be writable, so nothing it lets through may be too
        // deep or not a number.
        const auto rewritten = filter->encoded();
        ASSERT_TRUE(rewritten.ok()) << damaged.toStdString();
        // Compared with the stamped filter, because damage can hit the version digit: a 2 turned
        // into 0 still reads, and rewriting puts the proper stamp back.
        EXPECT_EQ(ReceiptFilter::fromStoredData(*rewritten), filter->stampedWithVersion())
            << damaged.toStdString();
    }
    EXPECT_GT(accepted, 0); // some damage lands in texts or digits and still reads
}

} // namespace
} // namespace qb::core
