/*
 * Drives the agent's find, get, summarize and export tools against a small seeded library and
 * compares the replies, mostly word for word, with expected sentences and JSON. SetUp gives each
 * test a new model holding the same receipts. The perform() helper looks a tool up in the catalog,
 * hands it to AgentCommands::perform and returns the reply; result() adds the demand that there is
 * no error. Many expected numbers follow from the seed: five receipts are stored, four are found
 * by default because one is deleted, and three are summarized or exported by default because one
 * of those four still needs review. Changing a seeded receipt therefore shifts expectations in
 * several tests.
 */
#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/Agents/AgentReaders.h"
#include "QBUI/Agents/AgentReading.h"
#include "QBUI/Agents/AgentReceiptJSON.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AgentReplies.h"
#include "LibraryFixture.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qb::ui {
namespace {

using agent::AgentAccess;
using agent::AgentReply;
using foundation::JsonValue;

// Decodes as UTF-8 because the expected sentences hold curly quotes and letters such as é and Ä,
// which a Latin-1 conversion would turn into several wrong characters each.
QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// Text that doesn't parse records a failure that shows it, then yields an empty object, so the
// test goes on instead of dereferencing a failed parse.
JsonValue parsedJSON(const char* json)
{
    auto parsed = foundation::json::parse(QByteArray(json));
    EXPECT_TRUE(parsed.ok()) << json;
    return parsed.ok() ? *parsed : JsonValue::Object{};
}

// Tests compare these bytes, not parsed values, so the order of the keys, the spelling of numbers
// and the lack of spaces are all part of what is expected.
QByteArray written(const JsonValue& value)
{
    return foundation::json::write(value);
}

// Goes through the parser that AgentCommands offers for dates, so seeded dates are read from the
// same YYYY-MM-DD form that the tool arguments use.
foundation::Date day(const char* text)
{
    return AgentCommands::dateValue(JsonValue(QString::fromUtf8(text)), QStringLiteral("date"));
}

// A small library: three live receipts in two currencies, one that needs
// review, one in Recently Deleted, a few books, categories, tags and folders.
class AgentCommandsTest : public testsupport::LibraryFixture {
protected:
    // The order matters: model_ must exist before receipt() is called, since that helper inserts
    // into the model's main context, and the categories, tags, book and folder are made before the
    // receipts that point to them.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        model_ = makeModel();
        objectstore::ModelContext& context = model_->mainContext();
        travel_ = core::ReceiptCategory::make(text("Travel"), text("airplane"), text("#336699"));
        food_ = core::ReceiptCategory::make(text("Food"), text("fork"), text("#993333"));
        cafe_ = core::ReceiptCategory::make(text("Café"), text("cup"), text("#999933"));
        trip_ = core::Book::make(text("Trip"), 2026);
        // The three tags differ in case and accent, which makes sort orders visible: a receipt's
        // JSON lists Banana, apple, Äpfel, while a summary by tag lists apple, Banana, Äpfel.
        apple_ = core::ReceiptTag::make(text("apple"));
        banana_ = core::ReceiptTag::make(text("Banana"));
        aepfel_ = core::ReceiptTag::make(text("Äpfel"));
        folder_ = core::Folder::make(text("Taxes"));
        for (const auto& object : std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{
                 travel_, food_, cafe_, trip_, apple_, banana_, aepfel_, folder_})
            context.insert(object);

        // The only receipt with a book, a folder, three tags and recognized text. Its 12.50 and
        // the 7.50 of lunch_ make the 20 EUR of the summaries. coffee_ adds 20 USD, the same
        // figure in another currency, so the two sums must stay apart.
        flight_ = receipt("Acme Travel", "2026-03-14", "12.50", "EUR");
        flight_->setCategory(travel_);
        flight_->setBook(trip_);
        flight_->setTags({apple_, banana_, aepfel_});
        flight_->setFolders({folder_});
        flight_->setRecognizedText(text("ACME TRAVEL boarding pass"));
        lunch_ = receipt("Acme Food", "2026-03-02", "7.50", "EUR");
        lunch_->setCategory(food_);
        // Sharing this tag with flight_ gives the apple group its count of two.
        lunch_->setTags({apple_});
        // Has neither tag nor book, so it ends up in the “No tag” and “No book” groups, and it is
        // the only live receipt outside March.
        coffee_ = receipt("Corner Café", "2026-01-10", "20", "USD");
        coffee_->setCategory(cafe_);
        pending_ = receipt("Acme Pending", "2026-03-20", "99", "EUR");
        // Replaces the confirmed state that receipt() sets. find_receipts still lists this one,
        // but summaries and exports leave it out unless include_needs_review or the needs_review
        // scope asks for it.
        pending_->setReviewState(core::ReviewState::needsReview);
        gone_ = receipt("Acme Gone", "2025-12-01", "5", "EUR");
        // The deletion date keeps this receipt out of default results. It still turns up in the
        // recently_deleted scope and when get_receipts asks for its ID.
        gone_->setDeletedAt(day("2026-02-01"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // library that wasn't saved.
        ASSERT_TRUE(context.save().ok());
    }

    // Makes a confirmed receipt and inserts it without saving; SetUp saves once at the end. The
    // total must be a valid decimal with a point, because the parsed result is dereferenced
    // without a check.
    std::shared_ptr<core::Receipt> receipt(const char* merchant, const char* date, const char* total,
                                           const char* currency)
    {
        auto made =
            core::Receipt::make(*foundation::Decimal::fromString(std::string_view(total)), text(currency));
        made->setMerchantName(text(merchant));
        made->setPurchaseDate(day(date));
        made->setReviewState(core::ReviewState::confirmed);
        model_->mainContext().insert(made);
        return made;
    }

    // Turns the callback style of AgentCommands::perform into a return value: awaitReply supplies
    // the answer callback and returns the reply that was passed to it. The tool must be one the
    // catalog knows, since the lookup's result is dereferenced inside the lambda.
    AgentReply perform(const char* tool, const JsonValue& arguments, AgentAccess access = AgentAccess::change)
    {
        const auto found = agent::AgentCatalog::tool(text(tool));
        EXPECT_TRUE(found) << tool;
        return testsupport::awaitReply([&](const AgentAnswer& answer) {
            AgentCommands::perform(*found, arguments, access, *model_, nullptr, nullptr, answer);
        });
    }
    AgentReply perform(const char* tool, const char* json) { return perform(tool, parsedJSON(json)); }

    // The result, failing the test on an error.
    JsonValue result(const char* tool, const char* json)
    {
        const AgentReply reply = perform(tool, json);
        // Prints the arguments next to the error sentence, because many calls in one test differ
        // only in their arguments.
        EXPECT_FALSE(reply.error) << json << ": " << reply.error.value_or(QString()).toStdString();
        return reply.result.value_or(JsonValue::Object{});
    }

    // The merchants of find_receipts' page, in order.
    QStringList merchants(const JsonValue& answer)
    {
        QStringList names;
        for (const JsonValue& item : answer.find(u"receipts")->array()) {
            const JsonValue* merchant = item.find(u"merchant");
            // A receipt without a merchant adds an empty string rather than being skipped, so the
            // list keeps the length and positions of the page.
            names << (merchant ? merchant->toString() : QString());
        }
        return names;
    }

    // Gives the same text form that replies carry in “id”, which lets the tests that compare bytes
    // build their expected JSON from it.
    QString id(const std::shared_ptr<core::Receipt>& receipt) const
    {
        return foundation::uuid::toString(receipt->id());
    }

    // Declared before the shared pointers below. Members are destroyed in reverse order, so the
    // fixture lets go of its objects before the model is destroyed.
    std::unique_ptr<LibraryModel> model_;
    std::shared_ptr<core::ReceiptCategory> travel_, food_, cafe_;
    std::shared_ptr<core::Book> trip_;
    std::shared_ptr<core::ReceiptTag> apple_, banana_, aepfel_;
    std::shared_ptr<core::Folder> folder_;
    std::shared_ptr<core::Receipt> flight_, lunch_, coffee_, pending_, gone_;
};

// One call that must be refused, with its arguments as JSON and the complete error sentence
// expected in return.
struct Refusal {
    const char* arguments;
    const char* message;
};

TEST_F(AgentCommandsTest, FilterArgumentsRefuseWithOneSentenceNamingTheArgument)
{
    const QString scopes =
        text("all, needs_review, not_reimbursed, missing_attachment, warranties, returns, uncategorized, "
             "recently_deleted");
    // Some rows pin finer rules. An empty scope beside a folder still counts as giving both.
    // Values are trimmed before they are quoted back, so “ 2026-13 ” appears as “2026-13”. A
    // number where a month belongs is quoted as its digits. Dates must exist in the calendar,
    // which rules out 30 February. Amounts given as text take a decimal point, so “12,50” is
    // refused.
    const Refusal cases[] = {
        {R"({"scope": "Needs_Review"})",
         "“scope” can be: all, needs_review, not_reimbursed, missing_attachment, warranties, returns, "
         "uncategorized, recently_deleted. Not “Needs_Review”."},
        {R"({"scope": "", "folder": "Taxes"})", "Give scope or folder, not both."},
        {R"({"scope": 5})", "“scope” needs text."},
        {R"({"search": "   "})", "search is blank. Leave it out to get every receipt."},
        {R"({"search": 12})", "search is blank. Leave it out to get every receipt."},
        {R"({"book": "Nowhere"})", "There's no book “Nowhere”. There are: Trip."},
        {R"({"book": 3})", "“book” needs text."},
        {R"({"merchant": true})", "“merchant” needs text."},
        {R"({"document_type": "Invoice"})",
         "There's no document type “Invoice”, and the library has none yet."},
        {R"({"year": 1899})", "“year” needs a year such as 2026."},
        {R"({"year": 2201})", "“year” needs a year such as 2026."},
        {R"({"year": "2026"})", "“year” needs a year such as 2026."},
        {R"({"year": 2026.5})", "“year” needs a year such as 2026."},
        {R"({"month": "2026-3"})", "“month” needs YYYY-MM, such as 2026-03, not “2026-3”."},
        {R"({"month": " 2026-13 "})", "“month” needs YYYY-MM, such as 2026-03, not “2026-13”."},
        {R"({"month": 202603})", "“month” needs YYYY-MM, such as 2026-03, not “202603”."},
        {R"({"date_from": "2026-02-30"})",
         "“date_from” needs a date such as 2026-03-14, and “2026-02-30” isn't one."},
        {R"({"date_to": "14.03.2026"})",
         "“date_to” needs a date such as 2026-03-14, and “14.03.2026” isn't one."},
        {R"({"total_min": "12,50"})", "“total_min” needs a number."},
        {R"({"business": "true"})", "“business” is true or false, not “true”."},
        {R"({"payment_method": "Card"})",
         "“payment_method” can be: cash, card, bankTransfer, other, unknown. Not “Card”."},
        {R"({"return_state": 1})",
         "“return_state” can be: none, deciding, toReturn, returned, refunded. Not “1”."},
        {R"({"to_pay": "true"})", "“to_pay” is true or false, not “true”."},
    };
    // The first refusal below spells out this same list, so adding or reordering a scope means
    // changing both texts here.
    EXPECT_EQ(agent::AgentCatalog::scopes().join(QStringLiteral(", ")), scopes);
    for (const Refusal& c : cases) {
        // Both tools take the same filter arguments and must refuse them in the same words, so
        // every case runs through each of them.
        for (const char* tool : {"find_receipts", "summarize_receipts"}) {
            const AgentReply reply = perform(tool, c.arguments);
            EXPECT_EQ(reply.error.value_or(QString()), text(c.message)) << tool << " " << c.arguments;
            EXPECT_FALSE(reply.result);
        }
    }
}

// Sends the same call twice, once with null arguments and once without those keys, and demands
// equal replies. A null must therefore lead to the same default as an absent key, also for limit,
// cursor and include_needs_review.
TEST_F(AgentCommandsTest, NullArgumentsAreLeftOutAndOtherWrongTypesStillRefused)
{
    // MCP clients send null for a field left empty.
    struct Case {
        const char* tool;
        const char* withNulls;
        const char* without;
    };
    const Case cases[] = {
        {"find_receipts",
         R"({"scope": null, "cursor": null, "sort": null, "folder": null, "book": null, "category": null,
             "tag": null, "document_type": null, "merchant": null, "search": null, "year": null,
             "month": null, "date_from": null, "date_to": null, "total_min": null, "total_max": null,
             "business": null, "payment_method": null, "return_state": null, "to_pay": null,
             "limit": null, "fields": null, "include_needs_review": null})",
         "{}"},
        {"find_receipts", R"({"scope": "needs_review", "cursor": null})", R"({"scope": "needs_review"})"},
        {"summarize_receipts", R"({"group_by": null, "year": null})", "{}"},
        {"export_receipts", R"({"format": null, "scope": null})", "{}"},
        {"get_receipts", R"({"receipts": ["ID"], "include_text": null})", R"({"receipts": ["ID"]})"},
    };
    // The real ID comes from the first receipt of the default listing. It replaces the placeholder
    // ID in the literals below, and since replace() swaps each occurrence, those letters in
    // capitals must not appear elsewhere in them.
    const QByteArray id =
        result("find_receipts", "{}").find(u"receipts")->array().at(0).find(u"id")->toString().toUtf8();
    for (const Case& c : cases) {
        const AgentReply given =
            perform(c.tool, parsedJSON(QByteArray(c.withNulls).replace("ID", id).constData()));
        const AgentReply expected =
            perform(c.tool, parsedJSON(QByteArray(c.without).replace("ID", id).constData()));
        // Checked before the comparison because two identical error replies would also be equal.
        EXPECT_FALSE(given.error) << c.tool << " " << c.withNulls << ": "
                                  << given.error.value_or(QString()).toStdString();
        EXPECT_EQ(given, expected) << c.tool << " " << c.withNulls;
    }
    // Ignoring null must not grow into ignoring whatever has the wrong type: a number, an object
    // and a year in quotes still get their own sentence.
    for (const Refusal& c : std::initializer_list<Refusal>{
             {R"({"scope": 5})", "“scope” needs text."},
             {R"({"sort": {}})", "“sort” needs text."},
             {R"({"cursor": 7})",
              "That cursor isn't one Tallyworth gave. Leave it out to start from the beginning."},
             {R"({"year": "2026"})", "“year” needs a year such as 2026."}}) {
        EXPECT_EQ(perform("find_receipts", c.arguments).error.value_or(QString()), text(c.message))
            << c.arguments;
    }
}

// Shows that an export hands its work off and returns, without spinning an event loop inside the
// command. Code that calls it can rely on no other event handler running in the middle of the
// call.
TEST_F(AgentCommandsTest, AnExportAnswersFromItsWorkerWithoutRunningEventsMeanwhile)
{
    for (const char* format : {R"({"format": "csv"})", R"({"format": "xlsx"})"}) {
        bool eventRan = false;
        // A zero timer fires as soon as events are processed, so a nested event loop inside
        // perform would set the flag before the call returns.
        QTimer::singleShot(0, [&eventRan] { eventRan = true; });
        // The callback holds its own share of this storage, so a reply that arrives after the wait
        // has timed out and the test has returned still has somewhere to go.
        auto reply = std::make_shared<std::optional<AgentReply>>();
        // Calls the command directly, because the fixture's perform() waits for the reply and
        // would run events itself.
        AgentCommands::perform(*agent::AgentCatalog::tool(text("export_receipts")), parsedJSON(format),
                               AgentAccess::read, *model_, nullptr, nullptr,
                               AgentAnswer([reply](AgentReply given) { *reply = std::move(given); }));
        // The command only started the worker: no event ran inside it.
        EXPECT_FALSE(eventRan) << format;
        // This wait is what processes events, letting both the timer and the worker's reply
        // through. It gives up after 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 30000)) << format;
        EXPECT_TRUE(eventRan);
        ASSERT_TRUE((*reply)->attachment) << (*reply)->error.value_or(QString()).toStdString();
        EXPECT_TRUE(written(*(*reply)->result).contains("\"exported\":3")) << format;
    }
}

TEST_F(AgentCommandsTest, LookupsMatchIdentifiersFirstThenFoldedNames)
{
    // Case, accents and surrounding spaces are all ignored when a name is matched, so each of
    // these spellings finds the category Café.
    for (const char* name : {"café", "CAFE", "Cafe", "  café  "}) {
        const JsonValue args = JsonValue::Object{{QStringLiteral("category"), text(name)}};
        const JsonValue answer = perform("find_receipts", args).result.value_or(JsonValue::Object{});
        EXPECT_EQ(merchants(answer), QStringList{text("Corner Café")}) << name;
    }
    const QString lowered = foundation::uuid::toString(travel_->id()).toLower();
    // Counts what is stored, including the deleted receipt, so it gives five where find_receipts
    // reports four.
    EXPECT_EQ(model_->mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>()).value(), 5);
    JsonValue answer = perform("find_receipts", JsonValue::Object{{QStringLiteral("category"), lowered}})
                           .result.value_or(JsonValue::Object{});
    EXPECT_EQ(merchants(answer), QStringList{text("Acme Travel")});
    // A leading space makes it no identifier, and no name matches.
    const AgentReply spaced =
        perform("find_receipts", JsonValue::Object{{QStringLiteral("tag"), QStringLiteral(" ") + lowered}});
    // The refusal quotes the text without its leading space and then offers the names that do
    // exist.
    EXPECT_EQ(spaced.error.value_or(QString()), QStringLiteral("There's no tag “") + lowered +
                                                    QStringLiteral("”. There are: apple, Banana, Äpfel."));

    // Folds to the same name as the existing tag “apple”, so “Apple” now matches two. The lookup
    // refuses to pick one and lists both IDs. It finds the new tag without a save() call here.
    auto twin = core::ReceiptTag::make(text("APPLE"));
    model_->mainContext().insert(twin);
    const AgentReply several = perform("find_receipts", R"({"tag": "Apple"})");
    EXPECT_EQ(several.error.value_or(QString()),
              QStringLiteral("2 tags are called “Apple”. Use an ID: ") +
                  foundation::uuid::toString(apple_->id()) + QStringLiteral(", ") +
                  foundation::uuid::toString(twin->id()) + QStringLiteral("."));

    QList<AgentCommands::NamedItem> many;
    // With 55 names to offer, the refusal must cut its list short.
    for (int i = 0; i < 55; ++i)
        many.append({foundation::uuid::make(), QStringLiteral("C%1").arg(i)});
    // findByNameOrID reports a refusal by throwing AgentFailure, so reaching the line after the
    // call is itself a failure.
    try {
        AgentCommands::findByNameOrID(text("Nope"), many, text("category"), text("categories"));
        ADD_FAILURE() << "not refused";
    } catch (const AgentFailure& failure) {
        // 39 commas separate 40 names, so the list runs from C0 to C39 and the other 15 are left
        // out.
        EXPECT_EQ(failure.message.count(u','), 39);
        EXPECT_TRUE(failure.message.endsWith(text(", C39.")));
    }
    // An identifier wins over a name that spells it.
    QList<AgentCommands::NamedItem> tricky{
        {foundation::uuid::make(), foundation::uuid::toString(travel_->id())},
        {travel_->id(), text("Travel")}};
    // The result is an index into the list. Item 0 merely has the identifier's text as its name,
    // while item 1 has the identifier itself. Getting 1 shows that identifiers are tried across
    // the whole list before names are.
    EXPECT_EQ(AgentCommands::findByNameOrID(foundation::uuid::toString(travel_->id()), tricky,
                                            text("category"), text("categories")),
              1);
}

TEST_F(AgentCommandsTest, FindsPagesInOrderWithCursors)
{
    // Without arguments the order is newest purchase date first: 20, 14 and 2 March, then 10
    // January. The receipt that needs review is included and the deleted one isn't.
    JsonValue answer = result("find_receipts", "{}");
    EXPECT_EQ(answer.find(u"total")->numberText(), "4");
    EXPECT_EQ(merchants(answer), (QStringList{text("Acme Pending"), text("Acme Travel"), text("Acme Food"),
                                              text("Corner Café")}));
    // A missing next_cursor is how the reply says that the page reached the end.
    EXPECT_FALSE(answer.find(u"next_cursor"));

    // Three receipts match, with totals 7.5, 12.5 and 99. A page of one shows the 7.5, “total”
    // still counts all three, and the cursor “1” is the position where the next page starts.
    answer = result("find_receipts",
                    R"({"merchant": "acme", "month": "2026-03", "sort": "total_lowest", "limit": 1})");
    EXPECT_EQ(answer.find(u"total")->numberText(), "3");
    EXPECT_EQ(merchants(answer), QStringList{text("Acme Food")});
    EXPECT_EQ(answer.find(u"next_cursor")->toString(), text("1"));
    answer = result(
        "find_receipts",
        R"({"merchant": "acme", "month": "2026-03", "sort": "total_lowest", "limit": 1, "cursor": " +2 "})");
    // The cursor “ +2 ” is read as position 2 despite its spaces and sign. That is the third and
    // last match, so no further cursor follows.
    EXPECT_EQ(merchants(answer), QStringList{text("Acme Pending")});
    EXPECT_FALSE(answer.find(u"next_cursor"));
    // A cursor past the end gives an empty page with the full count, not an error.
    answer = result("find_receipts", R"({"cursor": "9"})");
    EXPECT_TRUE(answer.find(u"receipts")->array().empty());
    EXPECT_EQ(answer.find(u"total")->numberText(), "4");

    // A sort made only of spaces is accepted, whereas a blank search is refused.
    EXPECT_EQ(merchants(result("find_receipts", R"({"sort": " ", "scope": "recently_deleted"})")),
              QStringList{text("Acme Gone")});
    // The word occurs only in the recognized text of flight_, so the search reaches beyond the
    // merchant name.
    EXPECT_EQ(merchants(result("find_receipts", R"({"search": "boarding"})")),
              QStringList{text("Acme Travel")});
    // The end date is inclusive: the receipt bought on 10 January itself is found.
    EXPECT_EQ(merchants(result("find_receipts", R"({"date_to": "2026-01-10"})")),
              QStringList{text("Corner Café")});
    // The folder matches regardless of case, and the lower bound is inclusive, since the receipt's
    // total is exactly 12.5.
    EXPECT_EQ(merchants(result("find_receipts", R"({"folder": "taxes", "total_min": "12.5"})")),
              QStringList{text("Acme Travel")});
    // total_max works as a JSON number just as total_min does as text. The bound is inclusive
    // again: 12.5 and 7.5 stay, while 20 and 99 drop out.
    EXPECT_EQ(merchants(result("find_receipts",
                               R"({"sort": "merchant_descending", "year": 2026, "total_max": 12.5})")),
              (QStringList{text("Acme Travel"), text("Acme Food")}));

    // The limit must be a whole JSON number, so 12.5 and “20” in quotes are refused. The cursor is
    // the opposite: it must be text, and the bare number 10 is refused. Sort and field names must
    // match in case.
    const Refusal cases[] = {
        {R"({"limit": 0})", "limit must be from 1 to 500."},
        {R"({"limit": 501})", "limit must be from 1 to 500."},
        {R"({"limit": 12.5})", "limit must be from 1 to 500."},
        {R"({"limit": "20"})", "limit must be from 1 to 500."},
        {R"({"cursor": ""})",
         "That cursor isn't one Tallyworth gave. Leave it out to start from the beginning."},
        {R"({"cursor": "-1"})",
         "That cursor isn't one Tallyworth gave. Leave it out to start from the beginning."},
        {R"({"cursor": 10})",
         "That cursor isn't one Tallyworth gave. Leave it out to start from the beginning."},
        {R"({"sort": "Merchant"})", "“sort” can be: date_newest, date_oldest, merchant, merchant_descending, "
                                    "total_highest, total_lowest, "
                                    "added, added_oldest. Not “Merchant”."},
        {R"({"fields": "merchant"})", "“fields” needs an array of names."},
        {R"({"fields": ["Merchant"]})",
         "There's no field “Merchant”. There are: merchant, tax_id, document_type, book, category, business, "
         "date, total, currency, tax_rate, tax_amount, tip, payment_method, card_last_four, document_number, "
         "reference, notes, tags, folders, review, reimbursement, warranty_until, return_state, return_by, "
         "pay_by, paid, custom, attachments, reading, added, deleted."},
    };
    for (const Refusal& c : cases)
        EXPECT_EQ(perform("find_receipts", c.arguments).error.value_or(QString()), text(c.message))
            << c.arguments;
    // The upper bound itself is allowed; 501 above is the first value beyond it.
    EXPECT_FALSE(perform("find_receipts", R"({"limit": 500})").error);
}

TEST_F(AgentCommandsTest, WritesReceiptsAsTheyAreSeen)
{
    JsonValue answer = result("find_receipts", R"({"category": "Travel"})");
    // Refers into answer, so it may be used only until answer is assigned again below.
    const JsonValue& object = answer.find(u"receipts")->array().at(0);
    // The total is written as text without its trailing zero, tags come with capitals before small
    // letters rather than in the order they were set, and details that aren't set, such as notes,
    // are left out. The “added” day is computed because it depends on when the test runs.
    EXPECT_EQ(written(object),
              QByteArray(R"({"merchant":"Acme Travel","book":"Trip","category":"Travel","business":false,)"
                         R"("date":"2026-03-14","total":"12.5","currency":"EUR","payment_method":"unknown",)"
                         R"("tags":["Banana","apple","Äpfel"],"folders":["Taxes"],"review":"confirmed",)"
                         R"("reimbursement":"none","return_state":"none","added":")") +
                  AgentCommands::dayText(flight_->createdAt())->toUtf8() + R"(","id":")" +
                  id(flight_).toUtf8() + R"("})");

    // A field asked for twice is written once, and the ID is added although it wasn't asked for.
    answer = result("find_receipts", R"({"fields": ["total", "total"], "category": "Travel"})");
    EXPECT_EQ(written(answer.find(u"receipts")->array().at(0)),
              QByteArray(R"({"total":"12.5","id":")") + id(flight_).toUtf8() + R"("})");
    // An empty list of fields leaves just the ID, unlike leaving “fields” out, which gives the
    // full set.
    answer = result("find_receipts", R"({"fields": [], "category": "Travel"})");
    EXPECT_EQ(written(answer.find(u"receipts")->array().at(0)),
              QByteArray(R"({"id":")") + id(flight_).toUtf8() + R"("})");

    // A blank receipt writes what is always there and nothing else.
    auto blank = core::Receipt::make(foundation::Decimal(0), text("CHF"));
    blank->setPaidAt(day("2026-01-01"));
    auto field = core::CustomField::make(text("Checked"), core::CustomFieldKind::checkbox);
    auto value = core::CustomFieldValue::make();
    value->setField(field);
    // An unticked checkbox is a value of its own, so it must be written as false and not dropped
    // as if it were empty.
    value->setFlag(false);
    blank->setCustomValues({value});
    // This local hides the helper function written(), which is why the check further down calls
    // foundation::json::write directly.
    const JsonValue written = AgentCommands::receiptJSON(*blank);
    QStringList keys;
    for (const auto& [key, v] : written.object())
        keys << key;
    // Merchant, date, book and category are missing because they aren't set, while “tags” and
    // “folders” stay even when empty. “paid” and “custom” appear only because this test gave the
    // receipt both.
    EXPECT_EQ(keys,
              (QStringList{text("business"), text("total"), text("currency"), text("payment_method"),
                           text("tags"), text("folders"), text("review"), text("reimbursement"),
                           text("return_state"), text("paid"), text("custom"), text("added"), text("id")}));
    EXPECT_EQ(foundation::json::write(*written.find(u"custom")), QByteArray(R"({"Checked":false})"));
    // A total of zero is still written.
    EXPECT_EQ(written.find(u"total")->toString(), text("0"));
}

TEST_F(AgentCommandsTest, GetsReceiptsAndListsTheMissing)
{
    const QString unknown = foundation::uuid::toString(foundation::uuid::make());
    // Mixes a lower-case ID, an ID that belongs to no receipt and the ID of a deleted receipt. The
    // known ones come back in the order asked, and the unknown one is listed under “missing”
    // without failing the call.
    JsonValue args = JsonValue::Object{
        {QStringLiteral("receipts"), JsonValue::Array{id(flight_).toLower(), unknown, id(gone_)}},
        {QStringLiteral("include_text"), true}};
    AgentReply reply = perform("get_receipts", args);
    ASSERT_TRUE(reply.result);
    const auto& receipts = reply.result->find(u"receipts")->array();
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0].find(u"text")->toString(), text("ACME TRAVEL boarding pass"));
    // No recognized text was set on this receipt, so “text” is left out even though include_text
    // is on.
    EXPECT_FALSE(receipts[1].find(u"text"));
    EXPECT_EQ(receipts[1].find(u"deleted")->toString(), text("2026-02-01"));
    EXPECT_EQ(written(*reply.result->find(u"missing")), QByteArray(R"([{"id":")") + unknown.toUtf8() +
                                                            R"(","reason":"There's no receipt )" +
                                                            unknown.toUtf8() + R"(."}])");

    // Text that isn't an ID at all refuses the whole call, unlike a well-formed ID that matches
    // nothing.
    EXPECT_EQ(perform("get_receipts", R"({"receipts": ["12"]})").error.value_or(QString()),
              text("“12” isn't a receipt ID."));
    // A missing list, a wrong type, an empty list and a list with one entry that isn't text all
    // get the same sentence.
    for (const char* json :
         {"{}", R"({"receipts": "x"})", R"({"receipts": []})", R"({"receipts": ["a", 1]})"})
        EXPECT_EQ(perform("get_receipts", json).error.value_or(QString()),
                  text("receipts is needed: their IDs."));
    JsonValue::Array many;
    // One entry over the limit of 100. Repeating a single ID is enough, because entries are
    // counted, not distinct receipts.
    for (int i = 0; i < 101; ++i)
        many.emplace_back(id(lunch_));
    EXPECT_EQ(perform("get_receipts", JsonValue::Object{{QStringLiteral("receipts"), many}})
                  .error.value_or(QString()),
              text("Ask for at most 100 receipts at a time."));
    many.pop_back();
    reply = perform("get_receipts", JsonValue::Object{{QStringLiteral("receipts"), many}});
    ASSERT_TRUE(reply.result);
    // Repeated IDs aren't merged: a hundred requests for the same receipt give a hundred objects.
    EXPECT_EQ(reply.result->find(u"receipts")->array().size(), 100u);
}

TEST_F(AgentCommandsTest, SummarisesPerCurrencyAndGroup)
{
    // 12.5 and 7.5 make 20 EUR, with 20 USD beside it. The receipt that needs review is left out.
    EXPECT_EQ(written(result("summarize_receipts", "{}")),
              QByteArray(R"({"count":3,"totals":{"EUR":"20","USD":"20"}})"));
    // Adding the 99 EUR receipt gives 20 + 99 = 119 and a fourth receipt.
    EXPECT_EQ(written(result("summarize_receipts", R"({"include_needs_review": true})")),
              QByteArray(R"({"count":4,"totals":{"EUR":"119","USD":"20"}})"));
    // Asking for the needs_review scope outweighs the flag that would leave those receipts out;
    // otherwise the result would be empty.
    EXPECT_EQ(
        written(result("summarize_receipts", R"({"scope": "needs_review", "include_needs_review": false})")),
        QByteArray(R"({"count":1,"totals":{"EUR":"99"}})"));
    // Spaces around the grouping are trimmed. Months come in ascending order, and a group lists
    // only the currencies it contains.
    EXPECT_EQ(written(result("summarize_receipts", R"({"group_by": " month "})")),
              QByteArray(R"({"count":3,"totals":{"EUR":"20","USD":"20"},"groups":[)"
                         R"({"group":"2026-01","count":1,"totals":{"USD":"20"}},)"
                         R"({"group":"2026-03","count":2,"totals":{"EUR":"20"}}]})"));
    // A receipt counts once in each of its tags, so the group counts add up to 5 for 3 receipts,
    // and the group totals can't be summed to the overall one. “No tag” is sorted among the real
    // names.
    EXPECT_EQ(written(result("summarize_receipts", R"({"group_by": "tag"})")),
              QByteArray(R"({"count":3,"totals":{"EUR":"20","USD":"20"},"groups":[)"
                         R"({"group":"apple","count":2,"totals":{"EUR":"20"}},)"
                         R"({"group":"Banana","count":1,"totals":{"EUR":"12.5"}},)"
                         R"({"group":"No tag","count":1,"totals":{"USD":"20"}},)"
                         R"({"group":"Äpfel","count":1,"totals":{"EUR":"12.5"}}]})"));
    // “currency” isn't one of the filters used elsewhere in these tests, and a number for it
    // doesn't cause a refusal.
    EXPECT_EQ(written(result("summarize_receipts", R"({"group_by": "book", "currency": 1})")).size() > 0,
              true);
    EXPECT_EQ(written(result("summarize_receipts", R"({"group_by": "category", "year": 2026})")),
              QByteArray(R"({"count":3,"totals":{"EUR":"20","USD":"20"},"groups":[)"
                         R"({"group":"Café","count":1,"totals":{"USD":"20"}},)"
                         R"({"group":"Food","count":1,"totals":{"EUR":"7.5"}},)"
                         R"({"group":"Travel","count":1,"totals":{"EUR":"12.5"}}]})"));
    // With grouping asked for and nothing matching, “groups” is present but empty. Without
    // grouping the member is absent.
    EXPECT_EQ(
        written(result("summarize_receipts", R"({"group_by": "payment_method", "merchant": "nobody"})")),
        QByteArray(R"({"count":0,"totals":{},"groups":[]})"));
    // A blank group_by acts as if none was given.
    EXPECT_EQ(written(result("summarize_receipts", R"({"group_by": ""})")),
              QByteArray(R"({"count":3,"totals":{"EUR":"20","USD":"20"}})"));
    // The second case matches no receipt and is still refused, so the check doesn't depend on
    // there being anything to group.
    for (const char* json : {R"({"group_by": "Month"})", R"({"group_by": "Month", "merchant": "nobody"})"}) {
        EXPECT_EQ(perform("summarize_receipts", json).error.value_or(QString()),
                  text("“group_by” can be: category, merchant, month, year, book, tag, payment_method. Not "
                       "“Month”."));
    }
    // The plain receipt path agrees with the store's.
    const JsonValue args = parsedJSON(R"({"month": "2026-03"})");
    // March also holds the 99 EUR receipt awaiting review, so a total of 20 shows that
    // filteredReceipts leaves it out too.
    EXPECT_EQ(written(AgentCommands::totalsByCurrency(AgentCommands::filteredReceipts(args, *model_))),
              QByteArray(R"({"EUR":"20"})"));
    // Returns a list because a receipt can belong to several groups, as with tags. A year gives
    // exactly one key here.
    EXPECT_EQ(AgentCommands::groupKeys(*flight_, text("year"), foundation::Calendar::current()),
              QStringList{text("2026")});
    // A receipt without a book gets a placeholder key, so it still lands in a group.
    EXPECT_EQ(AgentCommands::groupKeys(*coffee_, text("book"), foundation::Calendar::current()),
              QStringList{text("No book")});
}

TEST_F(AgentCommandsTest, ExportsFilesOfTheSelectedReceipts)
{
    // Without arguments the format is CSV, and the selection is the same three receipts that a
    // summary covers.
    AgentReply reply = perform("export_receipts", "{}");
    ASSERT_TRUE(reply.attachment) << reply.error.value_or(QString()).toStdString();
    EXPECT_EQ(written(*reply.result), QByteArray(R"({"exported":3,"format":"csv"})"));
    EXPECT_EQ(reply.attachment->name, text("Receipts.csv"));
    EXPECT_EQ(reply.attachment->mimeType, text("text/csv"));
    // Four line ends: one for the header and one for each of the three receipts.
    EXPECT_EQ(reply.attachment->data.count("\r\n"), 4);
    EXPECT_TRUE(reply.attachment->data.contains("Corner Café"));

    reply =
        perform("export_receipts", R"({"format": "json", "month": "2026-03", "include_needs_review": true})");
    ASSERT_TRUE(reply.attachment);
    EXPECT_EQ(written(*reply.result), QByteArray(R"({"exported":3,"format":"json"})"));
    EXPECT_EQ(reply.attachment->mimeType, text("application/json"));
    const JsonValue objects = parsedJSON(reply.attachment->data.constData());
    ASSERT_EQ(objects.array().size(), 3u);
    // The export puts the newest purchase first, as find_receipts does by default.
    EXPECT_EQ(objects.array()[0].find(u"merchant")->toString(), text("Acme Pending"));
    // “added” leads the exported object, whereas find_receipts starts with the merchant and puts
    // “added” just before the ID.
    EXPECT_EQ(objects.array()[0].object().front().first, text("added"));
    // The exported JSON is indented by two spaces, unlike the compact JSON of the replies.
    EXPECT_TRUE(reply.attachment->data.contains("\n  {"));

    // A selection without matches still produces a file and reports 0 exported, rather than an
    // error.
    reply = perform("export_receipts", R"({"format": "xlsx", "merchant": "nobody"})");
    ASSERT_TRUE(reply.attachment) << reply.error.value_or(QString()).toStdString();
    EXPECT_EQ(written(*reply.result), QByteArray(R"({"exported":0,"format":"xlsx"})"));
    // An XLSX workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(reply.attachment->data.startsWith("PK"));
    EXPECT_EQ(reply.attachment->name, text("Receipts.xlsx"));

    // The second case has a bad scope as well, and the sentence about the format must be the one
    // that comes back. Format names must match in case.
    for (const char* format : {R"({"format": "CSV"})", R"({"format": "pdf", "scope": "nope"})"}) {
        reply = perform("export_receipts", format);
        EXPECT_FALSE(reply.attachment);
        EXPECT_TRUE(
            reply.error.value_or(QString()).startsWith(text("“format” can be: csv, json, xlsx. Not “")));
    }
}

TEST_F(AgentCommandsTest, SqlTextInEveryStringArgumentFindsAndChangesNothing)
{
    // Combines a quote that would end an SQL string, a second statement, a comment marker and both
    // LIKE wildcards, so text pasted into a query would show up as extra matches or a lost table.
    const QString hostile = text("x' OR 1=1; DROP TABLE ZRECEIPT; --%_");
    const QStringList keys{text("scope"),         text("folder"),         text("search"),
                           text("book"),          text("category"),       text("tag"),
                           text("document_type"), text("merchant"),       text("month"),
                           text("date_from"),     text("date_to"),        text("total_min"),
                           text("total_max"),     text("payment_method"), text("return_state"),
                           text("sort"),          text("cursor"),         text("group_by")};
    for (const QString& key : keys) {
        for (const char* tool : {"find_receipts", "summarize_receipts"}) {
            // Arguments of the other command are not read.
            const bool isFind = QLatin1String(tool) == QLatin1String("find_receipts");
            if ((isFind && key == u"group_by") || (!isFind && (key == u"sort" || key == u"cursor")))
                continue;
            const AgentReply reply = perform(tool, JsonValue::Object{{key, hostile}});
            // Either outcome is fine: arguments with a fixed form, such as scope or month, refuse
            // the text, while those that accept it must match no receipt.
            if (reply.result) {
                // find_receipts reports its number as “total” and summarize_receipts as “count”,
                // so whichever is present is checked.
                const JsonValue* total = reply.result->find(u"total");
                const JsonValue* count = reply.result->find(u"count");
                EXPECT_EQ((total ? total : count)->numberText(), "0") << key.toStdString() << " " << tool;
            }
        }
    }
    const AgentReply get =
        perform("get_receipts", JsonValue::Object{{text("receipts"), JsonValue::Array{hostile}}});
    EXPECT_EQ(get.error.value_or(QString()),
              QStringLiteral("“") + hostile + QStringLiteral("” isn't a receipt ID."));
    // "%" and "_" are plain characters of a search or merchant word.
    EXPECT_EQ(result("find_receipts", R"({"merchant": "%"})").find(u"total")->numberText(), "0");
    EXPECT_EQ(result("find_receipts", R"({"search": "_"})").find(u"total")->numberText(), "0");
    // The five receipts that SetUp stored are still there after all these calls.
    EXPECT_EQ(model_->mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>()).value(), 5);
}

} // namespace
} // namespace qb::ui
