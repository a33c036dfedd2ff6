/*
 * Checks how receipt rows become a prompt for a language model and how its answer becomes a
 * receipt record. Most reading tests run a FakeModelServer that replies with scripted HTTP, put a
 * SystemModelReader over a loopback model in front of it, and compare the outcome as one line of
 * text made by describe(). ScriptedModel replaces the server where the number of calls matters.
 * The remaining tests call the static steps directly: trimming rows, converting a generated
 * record, writing the schema and reading content. In each server test the server is declared
 * before the reader, so it is destroyed after it.
 */
#include "QBExtraction/Reading/SystemModelReader.h"

#include "Platform/Foundation/Json.h"
#include "Platform/LanguageModel/LoopbackLanguageModel.h"

#include <gtest/gtest.h>

#include "FakeModelServer.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

using qb::core::ExtractedReceipt;
using qb::extraction::GeneratedReceipt;
using qb::extraction::SystemModelReader;
using qb::foundation::JsonValue;
using qb::languagemodel::AnswerSchema;
using qb::languagemodel::LanguageModel;
using qb::languagemodel::LanguageModelError;
using qb::languagemodel::LoopbackLanguageModel;
using qb::testsupport::FakeModelServer;
using Field = ExtractedReceipt::Field;

namespace {

// Gives a field the name that describe() prints. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a new field; until it is added here, it prints
// as "?".
const char* fieldName(Field field)
{
    switch (field) {
    case Field::merchant:
        return "merchant";
    case Field::date:
        return "date";
    case Field::subtotal:
        return "subtotal";
    case Field::tax:
        return "tax";
    case Field::tip:
        return "tip";
    case Field::total:
        return "total";
    case Field::paymentMethod:
        return "paymentMethod";
    case Field::cardLastFour:
        return "cardLastFour";
    case Field::taxID:
        return "taxID";
    case Field::documentNumber:
        return "documentNumber";
    case Field::currency:
        return "currency";
    }
    return "?";
}

// "merchant=Corner Cafe | total=10.8" in field order, "(no fields)" or
// "(no answer)". A value not of the model's confidence and source shows it.
std::string describe(const std::optional<ExtractedReceipt>& receipt)
{
    if (!receipt)
        return "(no answer)";
    // An answer with no usable field is a different outcome from no answer at all, and several
    // tests depend on telling the two apart.
    if (receipt->fields.empty())
        return "(no fields)";
    std::string out;
    for (const auto& [field, value] : receipt->fields) {
        if (!out.empty())
            out += " | ";
        out += fieldName(field);
        out += '=';
        out += value.text.toStdString();
        // The comparison with 0.7 is exact, so it holds only while the reader stores that very
        // literal and does not compute the confidence. A deviation marks the text and fails the
        // caller's comparison without a check of its own.
        if (value.confidence != 0.7 || value.source != ExtractedReceipt::Source::model)
            out += " (not as the model's)";
    }
    return out;
}

std::shared_ptr<LanguageModel> loopback(const FakeModelServer& server)
{
    // The model is given the server's address only, so the server has to be running whenever the
    // reader asks.
    return std::make_shared<LoopbackLanguageModel>(server.url(), QStringLiteral("local"));
}

// Wraps the model's content in a successful chat reply. The content is taken as text and not as a
// JSON value, which lets the failure cases send broken JSON inside a well-formed response.
QByteArray answering(const char* content)
{
    return FakeModelServer::reply(200, FakeModelServer::chatAnswer(QString::fromUtf8(content)));
}

// Reads with a cancel flag that is never raised, for tests that are not about cancellation. The
// flag is a local, so it lasts exactly as long as the call.
std::optional<ExtractedReceipt> read(SystemModelReader& reader, const QStringList& rows)
{
    const std::atomic_bool cancel = false;
    return reader.read(rows, cancel);
}

// A model that answers from a script and counts what it is asked.
class ScriptedModel final : public LanguageModel {
public:
    // Availability is fixed for the model's lifetime, so a test picks one of the two behaviours
    // when it builds the model.
    explicit ScriptedModel(bool available)
        : available_(available)
    {}

    bool isAvailable() const override { return available_; }
    void prewarm() override { ++prewarms; }
    qb::foundation::Result<JsonValue, LanguageModelError>
    respond(const QString&, const QString&, const AnswerSchema&, const std::atomic_bool&) const override
    {
        // Counting comes before the answer, and the arguments are ignored: whatever the rows say,
        // the total is "5.00", which describe() shows as "total=5".
        ++responds;
        return JsonValue(JsonValue::Object{{QStringLiteral("total"), JsonValue(QStringLiteral("5.00"))}});
    }

    // Mutable because respond() is const and still has to count. Both counters are atomic, so they
    // stay correct if calls arrive from another thread.
    mutable std::atomic_int responds = 0;
    std::atomic_int prewarms = 0;

private:
    bool available_;
};

// Follows one good answer through the whole path. The merchant loses its outer white space,
// "10.80" becomes 10.8, the null tip disappears and "**** 1234" is cut down to its four digits.
TEST(SystemModelReaderTests, readsTheModelsAnswerAsModelValues)
{
    // Given a server whose model fills in every field
    FakeModelServer server(FakeModelServer::answering(
        answering(R"({"merchant":" Corner Cafe\n","date":"2024-05-06","subtotal":"10.00","tax":"0.80",)"
                  R"("tip":null,"total":"10.80","paymentMethod":"card","cardLastFour":"**** 1234"})")));
    SystemModelReader reader(loopback(server));
    ASSERT_TRUE(reader.isAvailable());

    // When the reader reads three rows
    const auto receipt = read(
        reader, {QStringLiteral("CORNER CAFE"), QStringLiteral("05/06/2024"), QStringLiteral("TOTAL 10.80")});

    // Then the values of the right form come back as the model's
    EXPECT_EQ(describe(receipt),
              "merchant=Corner Cafe | date=2024-05-06 | subtotal=10 | tax=0.8 | total=10.8 | "
              "paymentMethod=card | cardLastFour=1234");
    // The checks below dereference the receipt, so the test has to stop here if there is none.
    ASSERT_TRUE(receipt);
    // Apart from the fields, the record carries only its version: the reader adds no notes or
    // barcode payloads and does not claim to know the recognised text or where it came from.
    EXPECT_EQ(receipt->version, 1);
    EXPECT_TRUE(receipt->notes.isEmpty());
    EXPECT_TRUE(receipt->qrPayloads.isEmpty());
    EXPECT_FALSE(receipt->recognizedText);
    EXPECT_FALSE(receipt->textSource);

    // And the request carried the instructions, the prompt and the schema
    const auto body = qb::foundation::json::parse(server.lastBody());
    ASSERT_TRUE(body.ok());
    const JsonValue::Array& messages = body->find(u"messages")->array();
    // The instructions and the receipt's rows travel as separate messages, in that order. The size
    // is asserted before the two are indexed.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].find(u"content")->toString(), SystemModelReader::readingInstructions);
    // The rows are joined with line feeds under a fixed heading. Three short rows are far below
    // the limits of trimmedLines(), so they arrive complete.
    EXPECT_EQ(messages[1].find(u"content")->toString(),
              QStringLiteral("Receipt text:\nCORNER CAFE\n05/06/2024\nTOTAL 10.80"));
    const JsonValue* format = body->find(u"response_format")->find(u"json_schema");
    EXPECT_EQ(format->find(u"name")->toString(), QStringLiteral("GeneratedReceipt"));
    // This compares values, which shows that the request uses the reader's own schema. The
    // schema's exact text is pinned in theSchemaDescribesEveryFieldInOrder.
    EXPECT_TRUE(*format->find(u"schema") == GeneratedReceipt::generationSchema());
}

// The request test compares the sent message with the same constant and would pass after any
// rewording. This one spells the text out, so that a change to the prompt has to be made on
// purpose in both places.
TEST(SystemModelReaderTests, theInstructionsAreWordForWord)
{
    EXPECT_EQ(
        SystemModelReader::readingInstructions.toStdString(),
        "You extract structured data from the OCR text of a single shopping receipt or invoice. Only use "
        "values that appear in the text. If a value is not present, leave it empty. Amounts are plain "
        "numbers without currency symbols.");
}

TEST(SystemModelReaderTests, keepsValuesTheTextDoesNotBearOut)
{
    // The reader checks form only; judging values against the text is the pipeline's.
    FakeModelServer server(
        FakeModelServer::answering(answering(R"({"merchant":"Imaginary Store","total":"99.99"})")));
    // The only row is "HELLO", which contains neither the store nor the amount, yet both values
    // come back because their form is right.
    SystemModelReader reader(loopback(server));
    EXPECT_EQ(describe(read(reader, {QStringLiteral("HELLO")})), "merchant=Imaginary Store | total=99.99");
}

// Each value here is a string, so the answer is accepted as a whole, and then each one fails its
// own form check: a blank merchant, a date with slashes, a total that is no number and a payment
// method with a capital letter.
TEST(SystemModelReaderTests, anAnswerWithoutUsableValuesIsStillAnAnswer)
{
    FakeModelServer server(FakeModelServer::answering(
        answering(R"({"merchant":"  ","date":"06/05/2024","total":"n/a","paymentMethod":"Card"})")));
    SystemModelReader reader(loopback(server));
    EXPECT_EQ(describe(read(reader, {QStringLiteral("HELLO")})), "(no fields)");
}

// A failure in transport, in JSON or in the kind of a property discards the whole answer. In the
// last case the merchant is fine, but a total sent as the number 10.8 and not as a string still
// leaves nothing.
TEST(SystemModelReaderTests, givesNoAnswerWhenTheModelFails)
{
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"connection closed", ""},
        {"server error", FakeModelServer::reply(500, "{}")},
        {"malformed JSON content", answering(R"({"merchant":"Corner)")},
        {"content not an object", answering(R"(["Corner Cafe"])")},
        {"a property of the wrong kind", answering(R"({"merchant":"Corner Cafe","total":10.8})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a server and a reader of its own, so no connection or state is carried
        // over from the case before.
        FakeModelServer server(FakeModelServer::answering(c.reply));
        SystemModelReader reader(loopback(server));
        EXPECT_EQ(describe(read(reader, {QStringLiteral("CORNER CAFE")})), "(no answer)");
    }
}

TEST(SystemModelReaderTests, aCancelledReadingGivesNoAnswerPromptly)
{
    // Given a server that answers only after the reading was given up
    FakeModelServer server([](FakeModelServer& self, int connection, const QByteArray&) {
        // The test does not release the handler before it joins the caller, so the answer cannot
        // be what ends the reading.
        self.waitForRelease();
        FakeModelServer::send(connection, answering(R"({"merchant":"Too Late"})"));
    });
    SystemModelReader reader(loopback(server));
    std::atomic_bool cancel = false;
    // Written by the caller thread and looked at only after join(), which orders the two accesses;
    // it needs no lock.
    std::optional<ExtractedReceipt> outcome;
    std::thread caller([&] { outcome = reader.read({QStringLiteral("CORNER CAFE")}, cancel); });

    // When the pipeline's limit passes while the model is busy
    server.waitForRequest();
    // The clock is read before the flag is raised, so the measured time covers the whole way from
    // the cancellation to the end of the thread.
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel = true;
    caller.join();

    // Then the reading ends at once with no answer
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::milliseconds(250));
    EXPECT_EQ(describe(outcome), "(no answer)");
}

// Availability is checked before anything is passed on: with an unavailable model, neither read()
// nor prewarm() reaches it, and both counters stay at zero.
TEST(SystemModelReaderTests, anUnavailableModelIsNeverAsked)
{
    const auto model = std::make_shared<ScriptedModel>(false);
    SystemModelReader reader(model);
    EXPECT_FALSE(reader.isAvailable());
    EXPECT_EQ(describe(read(reader, {QStringLiteral("TOTAL 5.00")})), "(no answer)");
    reader.prewarm();
    EXPECT_EQ(model->responds, 0);
    EXPECT_EQ(model->prewarms, 0);

    SystemModelReader none(std::make_shared<qb::languagemodel::UnavailableLanguageModel>());
    EXPECT_FALSE(none.isAvailable());
    EXPECT_EQ(describe(read(none, {QStringLiteral("TOTAL 5.00")})), "(no answer)");
}

// The counterpart of the test above. One read and one prewarm() give one call of each kind, which
// also shows that reading does not prewarm the model by itself.
TEST(SystemModelReaderTests, anAvailableModelIsAskedAndPrewarmed)
{
    const auto model = std::make_shared<ScriptedModel>(true);
    SystemModelReader reader(model);
    EXPECT_TRUE(reader.isAvailable());
    EXPECT_EQ(describe(read(reader, {QStringLiteral("TOTAL 5.00")})), "total=5");
    reader.prewarm();
    EXPECT_EQ(model->responds, 1);
    EXPECT_EQ(model->prewarms, 1);
}

// Rows "row 1" ... padded with "x" so that the text joined with line feeds
// has exactly `characters` characters.
QStringList rows(int count, int characters)
{
    // The count must be at least 1, because the padding goes on the last row, and the wanted
    // length must not be below that of the bare rows, since padding can only add.
    QStringList result;
    int used = count - 1; // the line feeds
    for (int i = 1; i <= count; ++i) {
        result.append(QStringLiteral("row %1 ").arg(i));
        used += result.last().size();
    }
    // For 70 rows and 4001 characters: nine rows of 6 and 61 rows of 7 make 481, the 69 line feeds
    // bring it to 550, and 3451 "x" fill the rest.
    result.last().append(QString(characters - used, u'x'));
    return result;
}

// "1-25,…,31-70": the rows kept, by the number in "row n".
std::string describeRows(const QStringList& lines)
{
    std::string out;
    // Rows are numbered from 1, so 0 can stand for "no run is open".
    int first = 0;
    int last = 0;
    // Writes the open run, if there is one, and closes it. A run of a single row is written as one
    // number, without a dash.
    const auto flush = [&] {
        if (first == 0)
            return;
        if (!out.empty())
            out += ',';
        out += std::to_string(first);
        if (last != first)
            out += '-' + std::to_string(last);
        first = 0;
    };
    for (const QString& line : lines) {
        if (line == u"\u2026") {
            flush();
            out += out.empty() ? "…" : ",…";
            continue;
        }
        // Takes the second word, so the padding after the number does not matter: "row 70 xxx"
        // gives 70.
        const int number = line.section(u' ', 1, 1).toInt();
        // A number that continues the run only extends it. Any gap or step back falls through,
        // which writes the run and starts another, so lost or reordered rows show in the result.
        if (first != 0 && number == last + 1) {
            last = number;
            continue;
        }
        flush();
        first = last = number;
    }
    flush();
    return out;
}

// Trimming needs more than 65 rows and more than 4000 characters together. It then keeps the first
// 25 and the last 40 rows and puts one row with an ellipsis between them. Of 70 rows, 26 to 30 go;
// of 66, only row 26 does.
TEST(SystemModelReaderTests, trimsOnlyTextsThatAreBothLongAndTall)
{
    QStringList combining = rows(70, 4000);
    // Ten more UTF-16 units, but as combining marks no more characters.
    combining.last().chop(10);
    // Each round adds a letter and a combining accent: two UTF-16 units but one visible character.
    // Ten rounds replace the ten characters cut off above.
    for (int i = 0; i < 10; ++i)
        combining.last().append(QStringLiteral("e\u0301"));
    // Confirms that the text is over the limit by QString's own count. If trimming counted UTF-16
    // units, this case would lose rows; it is expected to keep all 70.
    ASSERT_EQ(combining.join(u'\n').size(), 4010);

    const struct {
        const char* name;
        QStringList rows;
        const char* expected;
    } cases[] = {
        {"70 rows, 4001 characters", rows(70, 4001), "1-25,…,31-70"},
        {"70 rows, 4000 characters", rows(70, 4000), "1-70"},
        {"70 rows, 4000 characters with combining marks", combining, "1-70"},
        {"65 long rows", rows(65, 20000), "1-65"},
        {"66 long rows", rows(66, 20000), "1-25,…,27-66"},
        {"66 short rows", rows(66, 700), "1-66"},
        {"no rows", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeRows(SystemModelReader::trimmedLines(c.rows)), c.expected);
    }
    // Rows kept are kept whole.
    const QStringList long70 = rows(70, 4001);
    // The last row holds all the padding, 3458 characters of it and its label, so it is the row
    // where cutting by length would show.
    EXPECT_EQ(SystemModelReader::trimmedLines(long70).last(), long70.last());
}

// Each case sets one property and checks what survives. A value of the wrong form is dropped
// quietly and never turns the record into a failure; refusing a whole answer is left to
// fromContent().
TEST(SystemModelReaderTests, convertKeepsOnlyValuesOfTheRightForm)
{
    // Builds a record with a single property set, chosen by member pointer, so whatever describe()
    // prints comes from that property alone.
    const auto field = [](std::optional<QString> GeneratedReceipt::*member, const char16_t* text) {
        GeneratedReceipt generated;
        generated.*member = QString::fromUtf16(text);
        return generated;
    };
    // The rules differ by field. A merchant is trimmed, and a no-break space counts as blank, but
    // a date with a leading space is refused. Dates must exist, so 2025-02-30 fails and 2024-02-29
    // passes. Amounts lose grouping commas, a currency sign and trailing zeros: "1,234.50" gives
    // 1234.5. Card numbers keep their last four digits, so "1234567890" gives 7890, while three
    // digits are too few.
    const struct {
        const char* name;
        GeneratedReceipt generated;
        const char* expected;
    } cases[] = {
        {"nothing", {}, "(no fields)"},
        {"merchant trimmed", field(&GeneratedReceipt::merchant, u"\t Corner Cafe \n"),
         "merchant=Corner Cafe"},
        {"merchant empty", field(&GeneratedReceipt::merchant, u""), "(no fields)"},
        {"merchant blank", field(&GeneratedReceipt::merchant, u" \u00a0\n "), "(no fields)"},
        {"date", field(&GeneratedReceipt::date, u"2024-05-06"), "date=2024-05-06"},
        {"date without zeros", field(&GeneratedReceipt::date, u"2024-5-6"), "(no fields)"},
        {"date with slashes", field(&GeneratedReceipt::date, u"06/05/2024"), "(no fields)"},
        {"date with a space", field(&GeneratedReceipt::date, u" 2024-05-06"), "(no fields)"},
        {"date with a time", field(&GeneratedReceipt::date, u"2024-05-06T10:00"), "(no fields)"},
        {"date past the month's end", field(&GeneratedReceipt::date, u"2025-02-30"), "(no fields)"},
        {"date in month zero", field(&GeneratedReceipt::date, u"2025-00-10"), "(no fields)"},
        {"date in month thirteen", field(&GeneratedReceipt::date, u"2025-13-01"), "(no fields)"},
        {"date on day zero", field(&GeneratedReceipt::date, u"2025-03-00"), "(no fields)"},
        {"date on a leap day", field(&GeneratedReceipt::date, u"2024-02-29"), "date=2024-02-29"},
        {"total with grouping", field(&GeneratedReceipt::total, u"1,234.50"), "total=1234.5"},
        {"total with a symbol", field(&GeneratedReceipt::total, u"$12.30"), "total=12.3"},
        {"total unreadable", field(&GeneratedReceipt::total, u"twelve"), "(no fields)"},
        {"subtotal", field(&GeneratedReceipt::subtotal, u"41.37"), "subtotal=41.37"},
        {"tax", field(&GeneratedReceipt::tax, u"3.00"), "tax=3"},
        {"tip", field(&GeneratedReceipt::tip, u"0.50"), "tip=0.5"},
        {"tip with two points", field(&GeneratedReceipt::tip, u"1.2.3"), "(no fields)"},
        {"payment by card", field(&GeneratedReceipt::paymentMethod, u"card"), "paymentMethod=card"},
        {"payment in cash", field(&GeneratedReceipt::paymentMethod, u"cash"), "paymentMethod=cash"},
        {"payment other", field(&GeneratedReceipt::paymentMethod, u"other"), "paymentMethod=other"},
        {"payment Card", field(&GeneratedReceipt::paymentMethod, u"Card"), "(no fields)"},
        {"payment unknown", field(&GeneratedReceipt::paymentMethod, u"bankTransfer"), "(no fields)"},
        {"card digits masked", field(&GeneratedReceipt::cardLastFour, u"**** 1234"), "cardLastFour=1234"},
        {"card digits three", field(&GeneratedReceipt::cardLastFour, u"123"), "(no fields)"},
        {"card digits ten", field(&GeneratedReceipt::cardLastFour, u"1234567890"), "cardLastFour=7890"},
        {"card digits none", field(&GeneratedReceipt::cardLastFour, u"VISA"), "(no fields)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(SystemModelReader::convert(c.generated)), c.expected);
    }
}

// Compares the written text and not the values, so the order of the properties and the wording of
// the descriptions are pinned too.
TEST(GeneratedReceiptTests, theSchemaDescribesEveryFieldInOrder)
{
    // All eight properties are required and extras are forbidden, so a model says "not on the
    // receipt" with null. That is why each type allows null and why the payment enum lists it as
    // well. The writer escapes the slash in the total's description.
    const QByteArray expected =
        R"({"type":"object","properties":{)"
        R"("merchant":{"type":["string","null"],"description":"Store or business name as printed at the top of the receipt"},)"
        R"("date":{"type":["string","null"],"description":"Purchase date in yyyy-MM-dd format"},)"
        R"("subtotal":{"type":["string","null"],"description":"Subtotal before tax and tip, as printed, digits and a dot only, e.g. 41.37"},)"
        R"("tax":{"type":["string","null"],"description":"Sales tax amount, digits and a dot only"},)"
        R"("tip":{"type":["string","null"],"description":"Tip or gratuity amount if present, digits and a dot only"},)"
        R"("total":{"type":["string","null"],"description":"Final amount paid (total \/ amount due), digits and a dot only"},)"
        R"("paymentMethod":{"type":["string","null"],"description":"How it was paid","enum":["cash","card","other",null]},)"
        R"("cardLastFour":{"type":["string","null"],"description":"Last four digits of the payment card if printed"}},)"
        R"("required":["merchant","date","subtotal","tax","tip","total","paymentMethod","cardLastFour"],)"
        R"("additionalProperties":false})";
    EXPECT_EQ(qb::foundation::json::write(GeneratedReceipt::generationSchema()).toStdString(),
              expected.toStdString());
}

// Covers the step between parsed JSON and the record. Null and a missing property both mean
// absent, unknown names are skipped, and a known name with anything but a string or null refuses
// the whole content.
TEST(GeneratedReceiptTests, readsContentByNameAndRefusesWrongKinds)
{
    const struct {
        const char* name;
        const char* content;
        const char* expected; // the record's content again, or "(error)"
    } cases[] = {
        {"all strings", R"({"merchant":"A","total":"1.00","cardLastFour":"1234"})",
         R"({"merchant":"A","total":"1.00","cardLastFour":"1234"})"},
        {"nulls are absent", R"({"merchant":null,"date":"2024-01-02","tip":null})",
         R"({"date":"2024-01-02"})"},
        {"other properties ignored", R"({"currency":"EUR","total":"3"})", R"({"total":"3"})"},
        {"empty", R"({})", R"({})"},
        {"a number", R"({"total":12.5})", "(error)"},
        {"a boolean", R"({"merchant":true})", "(error)"},
        {"an object", R"({"date":{"year":2024}})", "(error)"},
        {"not an object", R"(["A"])", "(error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = qb::foundation::json::parse(QByteArray(c.content));
        // Each content is valid JSON, so an "(error)" below can come only from fromContent() and
        // not from the parser.
        ASSERT_TRUE(content.ok());
        const std::optional<GeneratedReceipt> generated = GeneratedReceipt::fromContent(*content);
        // Writing the record back shows exactly which properties it took in: the nulls and the
        // unknown currency are gone from the text.
        EXPECT_EQ(generated ? qb::foundation::json::write(generated->generatedContent()).toStdString()
                            : "(error)",
                  c.expected);
    }
}

} // namespace
