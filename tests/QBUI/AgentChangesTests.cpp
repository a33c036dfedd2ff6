/*
 * These tests send JSON commands through AgentCommands to a real library model and compare the
 * replies word for word with the expected text. A change goes into the model's main context, is
 * saved to the store file and becomes a step on the undo manager, which the undo command later
 * takes back or redoes through the AgentService. What was really saved is checked from outside
 * that context, by a second context or by the sqlite3 shell. Several tests depend on the exact
 * stack of undo steps built up so far, so their calls cannot be reordered freely.
 */
#include "QBUI/Agents/AgentChanges.h"
#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/Agents/AgentReaders.h"
#include "QBUI/Agents/AgentReceiptJSON.h"
#include "QBUI/Agents/AgentService.h"
#include "QBUI/Agents/AgentValues.h"
#include "QBUI/Capture/CaptureCoordinator.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AgentReplies.h"
#include "LibraryFixture.h"
#include "SqliteShell.h"
#include "TextLayerPdf.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>

namespace qb::ui {
namespace {

using agent::AgentAccess;
using agent::AgentReply;
using foundation::JsonValue;

// The expected messages hold curly quotes, so the literals are decoded as UTF-8.
QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// Bad JSON marks the test as failed but still gives an empty object, so the caller can go on
// without a null check.
JsonValue parsedJSON(const QByteArray& json)
{
    auto parsed = foundation::json::parse(json);
    EXPECT_TRUE(parsed.ok()) << json.constData();
    return parsed.ok() ? *parsed : JsonValue::Object{};
}

// The fixture holds a library with two categories, a smart folder, a plain folder and two custom
// fields. Refusal messages list these by name, so adding or renaming one here changes the expected
// texts in the tests.
class AgentChangesTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        model_ = makeModel();
        service_ = std::make_unique<AgentService>(*defaults_, dir_.filePath(QStringLiteral("agent.sock")));
        objectstore::ModelContext& context = model_->mainContext();
        travel_ = core::ReceiptCategory::make(text("Travel"), text("airplane"), text("#336699"));
        food_ = core::ReceiptCategory::make(text("Food"), text("fork"), text("#993333"));
        smart_ = core::Folder::make(text("Big"));
        // Even an empty filter is filter data, and that is what makes this folder a smart one; the
        // plain folder gets none.
        smart_->setFilterData(core::ReceiptFilter().encoded().value());
        plain_ = core::Folder::make(text("Taxes"));
        choice_ = core::CustomField::make(text("Project"), core::CustomFieldKind::choice);
        choice_->setChoices({text("Alpha"), text("Beta")});
        number_ = core::CustomField::make(text("Km"), core::CustomFieldKind::number);
        for (const auto& object : std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{
                 travel_, food_, smart_, plain_, choice_, number_})
            context.insert(object);
        // The vocabulary is saved before a test starts, so the main context has no pending changes
        // and the store readers see the same objects.
        ASSERT_TRUE(context.save().ok());
    }

    // The answer comes through a callback, so awaitReply turns it into a return value. The
    // commands run with change access. The model is dereferenced here, so a test that has reset it
    // must call AgentCommands itself.
    AgentReply perform(const char* tool, const JsonValue& arguments)
    {
        return testsupport::awaitReply([&](const AgentAnswer& answer) {
            AgentCommands::perform(*agent::AgentCatalog::tool(text(tool)), arguments, AgentAccess::change,
                                   *model_, nullptr, service_.get(), answer);
        });
    }
    AgentReply perform(const char* tool, const QByteArray& json) { return perform(tool, parsedJSON(json)); }
    AgentReply perform(const char* tool, const char* json)
    {
        return perform(tool, parsedJSON(QByteArray(json)));
    }
    // For calls that should succeed. An error is reported together with the arguments, and an
    // empty object is returned; a find on that gives no member, so a caller that dereferences it
    // relies on success.
    JsonValue result(const char* tool, const QByteArray& json)
    {
        const AgentReply reply = perform(tool, json);
        EXPECT_FALSE(reply.error) << json.constData() << ": "
                                  << reply.error.value_or(QString()).toStdString();
        return reply.result.value_or(JsonValue::Object{});
    }
    // The counterpart for calls that should be refused: a result fails the test, and the text of
    // the error is returned for comparison.
    QString error(const char* tool, const QByteArray& json)
    {
        const AgentReply reply = perform(tool, json);
        EXPECT_FALSE(reply.result) << json.constData();
        return reply.error.value_or(QString());
    }

    // The saved store as another context reads it.
    QList<std::shared_ptr<core::Receipt>> stored()
    {
        // A new context on each call reads the store afresh, so unsaved changes in the main
        // context do not show. It is kept in a member because tests go on to follow the category,
        // tags and folders of the receipts it returned.
        storeReader_ = std::make_unique<objectstore::ModelContext>(*container_);
        return storeReader_->fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>()).value();
    }
    // The ID must be spelled as uuid::toString writes it, since the texts are compared exactly.
    // Deleted receipts are found too, because stored() does not filter them. The result is null
    // when nothing matches.
    std::shared_ptr<core::Receipt> storedReceipt(const QString& id)
    {
        for (const auto& receipt : stored()) {
            if (foundation::uuid::toString(receipt->id()) == id)
                return receipt;
        }
        return nullptr;
    }
    // The live receipts' merchants in the store file, read by the sqlite3 shell.
    QString sqliteMerchants()
    {
        // The inner query sorts first, so the joined text does not depend on the order of
        // insertion. Receipts with a deletion date are left out, and with no live receipt the
        // answer is an empty string.
        return testsupport::sqliteShell(storePath(),
                                        QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM (SELECT "
                                                       "ZMERCHANTNAME FROM ZRECEIPT WHERE ZDELETEDAT IS NULL "
                                                       "ORDER BY ZMERCHANTNAME);"))
            .trimmed();
    }
    // Counts the rows of all attachments, including those of receipts in Recently Deleted.
    QString sqliteAttachments()
    {
        return testsupport::sqliteShell(storePath(),
                                        QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT;"))
            .trimmed();
    }

    // Members are destroyed from the last to the first, so the reader and the service are gone
    // before the model.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<AgentService> service_;
    std::unique_ptr<objectstore::ModelContext> storeReader_;
    std::shared_ptr<core::ReceiptCategory> travel_, food_;
    std::shared_ptr<core::Folder> smart_, plain_;
    std::shared_ptr<core::CustomField> choice_, number_;
};

// Each case pairs one bad value object with the full message it must give. A message names the
// value as it was sent, so spaces and capitals come back unchanged.
TEST_F(AgentChangesTest, ValueObjectsRefuseWithTheNumberOfTheObject)
{
    struct Case {
        const char* values;
        const char* message;
    };
    // Some cases hold more than one fault and so fix which is reported. With both Total and zeta
    // unknown, the first is named; with a bad date and a bad currency, the currency is. Decimals
    // are judged by the currency in the same object: 19.999 has three where EUR uses two, and 5.5
    // has one where JPY uses none.
    const Case cases[] = {
        {R"({"Total": 1, "zeta": 2})", "There's no value “Total”. There are: merchant, tax_id, "
                                       "document_type, book, category, business, date, "
                                       "total, currency, tax_rate, tax_amount, tip, payment_method, "
                                       "card_last_four, document_number, reference, "
                                       "notes, tags, folders, review, reimbursement, warranty_until, "
                                       "return_state, return_by, pay_by, paid, "
                                       "custom."},
        {R"({"date": "x", "currency": "eur "})", "“currency” needs an ISO code such as EUR, not “eur ”."},
        {R"({"currency": null})", "“currency” needs an ISO code such as EUR, not “null”."},
        {R"({"currency": "EURO"})", "“currency” needs an ISO code such as EUR, not “EURO”."},
        {R"({"total": "19.999", "currency": "eur"})", "“total” has more decimals than EUR uses: 19.999."},
        {R"({"total": 5.5, "currency": "JPY"})", "“total” has more decimals than JPY uses: 5.5."},
        {R"({"total": "12,50"})", "“total” needs a number with a point, such as 19.99, not “12,50”."},
        {R"({"total": null})", "“total” needs a number with a point, such as 19.99, not “null”."},
        {R"({"tax_rate": -0.5})", "“tax_rate” is a percent from 0 to 100, not “-0.5”."},
        {R"({"tax_rate": 100.01})", "“tax_rate” is a percent from 0 to 100, not “100.01”."},
        {R"({"tax_rate": true})", "“tax_rate” is a percent from 0 to 100, not “true”."},
        {R"({"business": 1})", "“business” is true or false, not “1”."},
        {R"({"date": "2026-02-29"})", "“date” needs a date such as 2026-03-14, and “2026-02-29” isn't one."},
        {R"({"date": "2026-3-01"})", "“date” needs a date such as 2026-03-14, and “2026-3-01” isn't one."},
        {R"({"payment_method": "Cash"})",
         "“payment_method” can be: cash, card, bankTransfer, other, unknown. Not “Cash”."},
        {R"({"card_last_four": "12345"})", "“card_last_four” is exactly four digits, not “12345”."},
        {R"({"card_last_four": "12 34"})", "“card_last_four” is exactly four digits, not “12 34”."},
        {R"({"merchant": true})", "“merchant” needs text."},
        {R"({"category": "  "})", "“category” needs a name or ID."},
        {R"({"category": "Hotels"})", "There's no category “Hotels”. There are: Travel, Food."},
        {R"({"review": "Confirmed"})", "“review” can be: needs_review, confirmed. Not “Confirmed”."},
        {R"({"reimbursement": null})", "“reimbursement” can be: none, pending, reimbursed. Not “null”."},
        {R"({"tags": "travel"})", "“tags” needs an array of names."},
        {R"({"folders": null})", "“folders” needs an array of names or IDs."},
        {R"({"folders": ["big"]})", "“Big” is a smart folder, which fills itself by its rules."},
        {R"({"custom": []})", "“custom” needs an object of custom field name to value."},
        {R"({"custom": {"km": "abc"}})", "“Km” holds a number, not “abc”."},
        {R"({"custom": {"Project": "Gamma"}})",
         "“Gamma” isn't a choice of “Project”. The choices are: Alpha, Beta."},
        {R"({"custom": {"Colour": 1}})", "There's no custom field “Colour”. There are: Project, Km."},
    };
    for (const Case& c : cases) {
        // Two empty receipts, which are valid by themselves, go in front, so the faulty one is
        // third and the message must count from 1.
        const QByteArray add = QByteArray(R"({"receipts": [{}, {}, )") + c.values + "]}";
        EXPECT_EQ(error("add_receipts", add), text("Receipt 3: ") + text(c.message)) << c.values;
    }
    // The two valid receipts ahead of the faulty one must not be stored either: one refusal stops
    // the whole call. The undo name shows that no step was recorded.
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_NE(model_->mainContext().undoManager()->undoActionName(), text("New Receipt"));
}

TEST_F(AgentChangesTest, AddsReceiptsFromValueObjects)
{
    // A missing list, an empty list and a list with one entry that is not an object all get the
    // same answer, and the valid entry beside the text is not added.
    for (const char* json : {R"({})", R"({"receipts": []})", R"({"receipts": [{}, "x"]})"})
        EXPECT_EQ(error("add_receipts", json), text("receipts is needed: an array of key to value."));
    QByteArray many = "{\"receipts\": [{}";
    // One object is already in the list, so a thousand more make 1001, one over the limit.
    for (int i = 0; i < 1000; ++i)
        many += ",{}";
    EXPECT_EQ(error("add_receipts", many + "]}"), text("Add at most 1000 receipts at a time."));
    EXPECT_TRUE(stored().isEmpty());

    // An empty object is a valid receipt. It gets a total of 0, the currency USD, a purchase date
    // and a state that asks for review.
    JsonValue answer = result("add_receipts", R"({"receipts": [{}]})");
    EXPECT_EQ(answer.find(u"added")->numberText(), "1");
    EXPECT_EQ(model_->mainContext().undoManager()->undoActionName(), text("New Receipt"));
    auto blank = storedReceipt(answer.find(u"ids")->array().at(0).toString());
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->total(), foundation::Decimal(0));
    EXPECT_EQ(blank->currencyCode(), text("USD"));
    EXPECT_EQ(blank->reviewState(), core::ReviewState::needsReview);
    EXPECT_TRUE(blank->purchaseDate());

    // The first receipt shows how values are tidied. The merchant loses its outer spaces, 19.990
    // passes as 19.99 because its last decimal is zero, and eur becomes EUR. Category, folder and
    // custom field names match whatever their capitals.
    answer = result(
        "add_receipts",
        R"({"receipts": [{"merchant": " Acme ", "total": "19.990", "currency": "eur", "category": "travel",
                      "tags": ["Trip", "trip", 4], "folders": ["taxes"], "date": "2026-03-14",
                      "custom": {"project": "Beta", "Km": 12.5}, "review": "confirmed", "card_last_four": "0042"},
                      {"merchant": 42, "notes": "  "}]})");
    // The step's name carries the number of receipts, so two in one call are one step and not two.
    EXPECT_EQ(model_->mainContext().undoManager()->undoActionName(), text("Add 2 Receipts"));
    const auto& ids = answer.find(u"ids")->array();
    ASSERT_EQ(ids.size(), 2u);
    auto acme = storedReceipt(ids[0].toString());
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->merchantName(), text("Acme"));
    EXPECT_EQ(acme->total().toString(), text("19.99"));
    EXPECT_EQ(acme->currencyCode(), text("EUR"));
    EXPECT_EQ(acme->category()->name(), text("Travel"));
    // Three entries leave one tag: trip is the same tag as Trip, whose spelling came first, and
    // the number 4 adds none.
    ASSERT_EQ(acme->tags().size(), 1);
    EXPECT_EQ(acme->tags().first()->name(), text("Trip"));
    EXPECT_EQ(acme->folders().size(), 1);
    EXPECT_EQ(acme->customValues().size(), 2);
    // The card digits are kept as text, so the leading zeros survive.
    EXPECT_EQ(acme->cardLastFour(), text("0042"));
    EXPECT_EQ(acme->reviewState(), core::ReviewState::confirmed);
    EXPECT_EQ(AgentCommands::dayText(acme->purchaseDate()), text("2026-03-14"));
    auto second = storedReceipt(ids[1].toString());
    // A number given as merchant is taken as its text, while notes made of spaces count as no
    // notes.
    EXPECT_EQ(second->merchantName(), text("42"));
    EXPECT_FALSE(second->notes());

    // SQL text in values is stored as the text it is, and names nothing.
    const QByteArray hostile = R"(x'); DELETE FROM ZRECEIPT; --%_)";
    answer = result("add_receipts", R"({"receipts": [{"merchant": ")" + hostile + R"(", "notes": ")" +
                                        hostile + R"(", "tags": [")" + hostile + R"("]}]})");
    EXPECT_EQ(storedReceipt(answer.find(u"ids")->array().at(0).toString())->merchantName(),
              QString::fromUtf8(hostile));
    // One blank receipt, two from the long call and this one make four. The two refusals that
    // follow must leave that number as it is.
    EXPECT_EQ(stored().size(), 4);
    EXPECT_EQ(error("add_receipts", R"({"receipts": [{"category": ")" + hostile + R"("}]})"),
              text("Receipt 1: There's no category “") + QString::fromUtf8(hostile) +
                  text("”. There are: Travel, Food."));
    EXPECT_EQ(error("update_receipts",
                    R"({"updates": [{"receipt": ")" + hostile + R"(", "values": {"notes": "x"}}]})"),
              text("Update 1: “") + QString::fromUtf8(hostile) + text("” isn't a receipt ID."));
    EXPECT_EQ(stored().size(), 4);
}

// One long history on two receipts. Every successful change adds one undo step, and the refused
// calls in between must add none, or the undo replies further down would name the wrong step.
TEST_F(AgentChangesTest, UpdatesDeletesRestoresAndUndoesAsOneStepEach)
{
    const JsonValue added = result("add_receipts", R"({"receipts": [{"merchant": "Acme", "total": 10},
                                                                     {"merchant": "Bolt", "total": 20}]})");
    const QByteArray acme = added.find(u"ids")->array().at(0).toString().toUtf8();
    const QByteArray bolt = added.find(u"ids")->array().at(1).toString().toUtf8();
    EXPECT_EQ(sqliteMerchants(), text("Acme,Bolt"));
    // A file is saved at once and is no undo step.
    const QByteArray pdf = testsupport::textLayerPdf({1}, "ACME TOTAL 10.00").toBase64();
    // The attachment is stored at once, but the last step is still the adding of the two receipts,
    // so a later undo does not take the file away by itself.
    ASSERT_TRUE(
        perform("add_attachment", R"({"receipt": ")" + acme + R"(", "data_base64": ")" + pdf + R"("})")
            .result);
    EXPECT_EQ(sqliteAttachments(), text("1"));
    EXPECT_EQ(model_->mainContext().undoManager()->undoActionName(), text("Add 2 Receipts"));

    EXPECT_EQ(error("update_receipts", R"({"updates": []})"), text("updates is needed."));
    EXPECT_EQ(error("update_receipts", R"({"updates": [{"receipt": ")" + acme + R"(", "values": {}}]})"),
              text("Update 1: values is needed."));
    // A number is not accepted as an ID, and the message shows empty quotes instead of the 7.
    EXPECT_EQ(error("update_receipts", R"({"updates": [{"receipt": 7, "values": {"notes": "x"}}]})"),
              text("Update 1: “” isn't a receipt ID."));
    // The second update spells the same ID in small letters, so repeats are found by the ID and
    // not by its text. The first update, valid alone, is refused along with it.
    EXPECT_EQ(error("update_receipts", R"({"updates": [{"receipt": ")" + acme +
                                           R"(", "values": {"notes": "x"}},
                                                      {"receipt": ")" +
                                           acme.toLower() + R"(", "values": {"notes": "y"}}]})"),
              text("Update 2: Receipt ") + QString::fromUtf8(acme.toLower()) +
                  text(" is named more than once. Name each receipt once."));

    // Three values of one receipt change in one call. They must come back together in one undo, so
    // they belong to a single step.
    EXPECT_EQ(result("update_receipts",
                     R"({"updates": [{"receipt": ")" + acme +
                         R"(", "values": {"category": "Food", "total": "12.34", "tags": ["New"]}}]})")
                  .find(u"updated")
                  ->numberText(),
              "1");
    EXPECT_EQ(storedReceipt(QString::fromUtf8(acme))->category()->name(), text("Food"));
    EXPECT_EQ(model_->mainContext().undoManager()->undoActionName(), text("Edit Receipt"));

    // Undo puts the total, category and tags back; the new tag stays.
    EXPECT_EQ(foundation::json::write(*perform("undo", "{}").result),
              QByteArray(R"({"undone":"Edit Receipt"})"));
    // This call also renews the store reader, which the tag count below then uses; without it the
    // count would come from an older context.
    auto back = storedReceipt(QString::fromUtf8(acme));
    EXPECT_FALSE(back->category());
    // The total returns from 12.34 to the 10 it was added with, and the receipt has no category
    // again, as before the edit.
    EXPECT_EQ(back->total(), foundation::Decimal(10));
    EXPECT_TRUE(back->tags().isEmpty());
    EXPECT_EQ(storeReader_->fetchCount(objectstore::FetchDescriptor::of<core::ReceiptTag>()).value(), 1);
    EXPECT_EQ(sqliteAttachments(), text("1"));
    // Spaces around the action are ignored, so this is a redo. The next redo finds nothing, since
    // the edit was the one step undone.
    EXPECT_EQ(foundation::json::write(*perform("undo", R"({"action": " redo "})").result),
              QByteArray(R"({"redone":"Edit Receipt"})"));
    EXPECT_EQ(storedReceipt(QString::fromUtf8(acme))->total().toString(), text("12.34"));
    EXPECT_EQ(error("undo", R"({"action": "redo"})"), text("There's no agent's change to redo."));

    // Delete and restore, each undone and redone.
    EXPECT_EQ(error("delete_receipts", R"({"receipts": [1]})"), text("receipts is needed: their IDs."));
    // Deleting only sets a deletion date: the receipt drops out of the live merchants, but its row
    // stays in the store.
    EXPECT_EQ(result("delete_receipts", R"({"receipts": [")" + bolt + R"("]})")
                  .find(u"moved_to_recently_deleted")
                  ->numberText(),
              "1");
    EXPECT_EQ(sqliteMerchants(), text("Acme"));
    // A second deletion is refused and not silently accepted, and so is restoring a receipt that
    // is not deleted. The second refusal names the ID in its usual spelling although it was sent
    // in small letters.
    EXPECT_EQ(error("delete_receipts", R"({"receipts": [")" + bolt + R"("]})"),
              text("Receipt ") + QString::fromUtf8(bolt) +
                  text(" is in Recently Deleted. Put it back with restore_receipts first."));
    EXPECT_EQ(error("restore_receipts", R"({"receipts": [")" + acme.toLower() + R"("]})"),
              text("Receipt ") + QString::fromUtf8(acme) + text(" isn't in Recently Deleted."));
    // The date is kept so that the redo below can be compared with it: redoing must bring back the
    // first deletion date, not stamp a new one.
    const auto firstDeletion = storedReceipt(QString::fromUtf8(bolt))->deletedAt();
    ASSERT_TRUE(firstDeletion);
    EXPECT_EQ(foundation::json::write(*perform("undo", "{}").result),
              QByteArray(R"({"undone":"Delete Receipt"})"));
    EXPECT_EQ(sqliteMerchants(), text("Acme,Bolt"));
    perform("undo", R"({"action": "redo"})");
    EXPECT_EQ(storedReceipt(QString::fromUtf8(bolt))->deletedAt(), firstDeletion);
    EXPECT_EQ(
        result("restore_receipts", R"({"receipts": [")" + bolt + R"("]})").find(u"restored")->numberText(),
        "1");
    EXPECT_EQ(sqliteMerchants(), text("Acme,Bolt"));

    // Undoing the adding moves the receipts to Recently Deleted, files and all.
    perform("undo", "{}"); // restore
    // Four steps lie on the stack: add, edit, delete and restore. Undoing goes from the newest
    // down, so three undos must pass before the adding is on top.
    perform("undo", "{}"); // delete (redone)
    perform("undo", "{}"); // edit
    EXPECT_EQ(foundation::json::write(*perform("undo", "{}").result),
              QByteArray(R"({"undone":"Add 2 Receipts"})"));
    // No live merchant is left, yet both rows are still in the store with a deletion date, which
    // is what lets the redo below bring them back.
    EXPECT_EQ(sqliteMerchants(), QString());
    EXPECT_EQ(stored().size(), 2);
    EXPECT_TRUE(storedReceipt(QString::fromUtf8(acme))->deletedAt());
    perform("undo", R"({"action": "Redo"})"); // a capital letter undoes: nothing is left
    // That the adding can still be redone shows that the failed undo above did not disturb the
    // steps waiting for redo.
    EXPECT_EQ(foundation::json::write(*perform("undo", R"({"action": "redo"})").result),
              QByteArray(R"({"redone":"Add 2 Receipts"})"));
    EXPECT_EQ(sqliteMerchants(), text("Acme,Bolt"));
}

// The undo command takes back a step only while the agent's own change is on top. A person's later
// edit must not be undone by the agent.
TEST_F(AgentChangesTest, APersonsEditEndsTheAgentsUndo)
{
    const JsonValue added = result("add_receipts", R"({"receipts": [{"merchant": "Acme"}]})");
    foundation::UndoManager& undo = *model_->mainContext().undoManager();
    EXPECT_EQ(undo.undoActionName(), text("New Receipt"));
    // The person edits: their step goes on top, and the agent's is theirs now.
    auto receipt = storedReceipt(added.find(u"ids")->array().at(0).toString());
    // The receipt read from the store belongs to another context. The edit has to go through the
    // main context's own object for its undo manager to record it.
    auto mine = model_->mainContext().model<core::Receipt>(receipt->persistentModelID());
    mine->setNotes(text("mine"));
    // Closing the group ends the person's edit as a step of its own, so it lies above the agent's
    // step before the agent tries to undo.
    undo.closeAutomaticGroup();
    EXPECT_EQ(error("undo", "{}"), text("There's no agent's change to undo. The person may have changed "
                                        "something since: they can use Undo in Tallyworth."));
    // The person's undo removes just the note, and the agent's step is on top of the stack again.
    undo.undo();
    EXPECT_EQ(undo.undoActionName(), text("New Receipt"));
}

// A capture that finishes in the background changes its receipt too. That must not count as a
// person's edit, or the agent could no longer undo its own step.
TEST_F(AgentChangesTest, AReadingThatEndsLeavesTheAgentsStepsWhereTheyWere)
{
    result("add_receipts", R"({"receipts": [{"merchant": "Acme"}]})");
    CaptureCoordinator capture(*model_);
    // The extractor is replaced by one that returns a fixed merchant, so the outcome does not
    // depend on what a real reading would make of the PDF.
    capture.setMakeExtractor([](core::RegionProfile, bool) {
        return CaptureCoordinator::Reader([](const QByteArray&, bool, const std::atomic_bool*) {
            core::ExtractedReceipt read;
            read.fields[core::ExtractedReceipt::Field::merchant] = core::ExtractedReceipt::Value{
                text("Corner Cafe"), 0.9, core::ExtractedReceipt::Source::rules};
            return foundation::Result<core::ExtractedReceipt, QString>(read);
        });
    });
    // The spy is set up before the intake, so a reading that ends quickly cannot be missed.
    QSignalSpy read(&capture, &CaptureCoordinator::receiptRead);
    const auto taken =
        capture.intakeFiles({{testsupport::textLayerPdf({1}, "CORNER CAFE"), text("scan.pdf")}}, {}, false,
                            std::nullopt, std::nullopt, true);
    ASSERT_EQ(taken.created.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !read.isEmpty(); }, 20000));
    // Work that the reading left in the event queue gets its turn here, before the agent's step is
    // checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(foundation::json::write(*perform("undo", "{}").result),
              QByteArray(R"({"undone":"New Receipt"})"));
    EXPECT_EQ(foundation::json::write(*perform("undo", R"({"action": "redo"})").result),
              QByteArray(R"({"redone":"New Receipt"})"));
    // Both receipts are live after the undo and the redo, and the captured one kept the merchant
    // that its reading gave it.
    EXPECT_EQ(sqliteMerchants(), text("Acme,Corner Cafe"));
}

// While someone else holds an undo group open, a command must put off its step and its answer. It
// has to return to the caller meanwhile and not spin an event loop of its own, which could run
// other code in the middle of a change.
TEST_F(AgentChangesTest, AStepWaitsForAnOpenUndoGroupWithoutRunningEventsMeanwhile)
{
    foundation::UndoManager& undo = *model_->mainContext().undoManager();
    // Unlike perform, this returns without waiting for the answer. The reply sits in a shared
    // pointer held by the callback, so an answer that comes late still has somewhere to go.
    const auto start = [&](const char* tool, const char* json,
                           std::shared_ptr<std::optional<AgentReply>> reply) {
        AgentCommands::perform(*agent::AgentCatalog::tool(text(tool)), parsedJSON(QByteArray(json)),
                               AgentAccess::change, *model_, nullptr, service_.get(),
                               AgentAnswer([reply](AgentReply given) { *reply = std::move(given); }));
    };
    // The order counts: the second pass undoes the receipt that the first pass added.
    for (const char* tool : {"add_receipts", "undo"}) {
        SCOPED_TRACE(tool);
        // Another part of the application holds a group open.
        undo.beginUndoGrouping();
        bool eventRan = false;
        // A timer of zero fires as soon as events are processed. If the flag is set right after
        // the command returns, the command itself must have run the event loop.
        QTimer::singleShot(0, [&eventRan] { eventRan = true; });
        auto reply = std::make_shared<std::optional<AgentReply>>();
        start(tool, tool == std::string_view("undo") ? "{}" : R"({"receipts": [{"merchant": "Acme"}]})",
              reply);
        EXPECT_FALSE(eventRan) << "the command ran events while it waited";
        EXPECT_FALSE(reply->has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return eventRan; }, 5000));
        // Events have now run, but the group is still open, so the command must still be waiting.
        // Ending the group is what lets the answer come.
        EXPECT_FALSE(reply->has_value());
        undo.endUndoGrouping();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 5000));
        ASSERT_TRUE((*reply)->result) << (*reply)->error.value_or(QString()).toStdString();
    }
    // The undo in the second pass took the receipt away again, which leaves no live merchant and
    // one step to redo.
    EXPECT_EQ(sqliteMerchants(), QString());
    EXPECT_EQ(foundation::json::write(*perform("undo", R"({"action": "redo"})").result),
              QByteArray(R"({"redone":"New Receipt"})"));
}

// The model can be destroyed while a command waits for its turn on the undo manager. The waiting
// command must then still answer, and must not touch the model or leave a step behind.
TEST_F(AgentChangesTest, AWindowClosedWhileAStepWaitsLeavesNothingBehind)
{
    foundation::UndoManager& undo = *model_->mainContext().undoManager();
    // This group is never closed, so the command cannot finish in the usual way and has to notice
    // that the model is gone.
    undo.beginUndoGrouping();
    auto reply = std::make_shared<std::optional<AgentReply>>();
    AgentCommands::perform(*agent::AgentCatalog::tool(text("add_receipts")),
                           parsedJSON(R"({"receipts": [{"merchant": "Acme"}]})"), AgentAccess::change,
                           *model_, nullptr, service_.get(),
                           AgentAnswer([reply](AgentReply given) { *reply = std::move(given); }));
    ASSERT_FALSE(reply->has_value());
    // The library's window goes, its model and undo manager with it.
    model_.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 5000));
    // The change was saved before the wait; only its step is not there.
    ASSERT_TRUE((*reply)->result) << (*reply)->error.value_or(QString()).toStdString();
    EXPECT_EQ(sqliteMerchants(), text("Acme"));
    // This goes to AgentCommands::undo directly, because the fixture's perform needs the model
    // that was just reset.
    const AgentReply undone = testsupport::awaitReply(
        [&](const AgentAnswer& answer) { AgentCommands::undo(JsonValue::Object{}, *service_, answer); });
    EXPECT_EQ(undone.error,
              text("There's no agent's change to undo. The person may have changed something since: "
                   "they can use Undo in Tallyworth."));
}

TEST_F(AgentChangesTest, AChangeThatCannotBeSavedIsNotDone)
{
    testsupport::sqliteShell(storePath(),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ZRECEIPT BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END;"));
    const QString refused = error("add_receipts", R"({"receipts": [{"merchant": "Acme"}]})");
    EXPECT_TRUE(refused.startsWith(text("Tallyworth couldn't save that: "))) << refused.toStdString();
    // The failed receipt must be gone from the main context as well. If it stayed there as a
    // pending insert, the next successful save would store it after all.
    EXPECT_FALSE(model_->mainContext().hasChanges());
    EXPECT_TRUE(model_->mainContext()
                    .fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>())
                    ->isEmpty());
    // The failed change left no step, so there is nothing for the agent to undo.
    EXPECT_EQ(error("undo", "{}"), text("There's no agent's change to undo. The person may have changed "
                                        "something since: they can use Undo in Tallyworth."));
    testsupport::sqliteShell(storePath(), QStringLiteral("DROP TRIGGER refuse;"));
    EXPECT_TRUE(result("add_receipts", R"({"receipts": [{"merchant": "Acme"}]})").find(u"added"));
    // One Acme after the second try shows that the first left nothing behind; a leftover would
    // give Acme,Acme.
    EXPECT_EQ(sqliteMerchants(), text("Acme"));
}

// While the person's own pending edits cannot be saved, an agent's change
// would be saved or lost with them: it is refused before anything changes,
// so that what was answered with failure is never saved later, and an agent
// that retries as told makes no duplicate.
TEST_F(AgentChangesTest, AChangeAnsweredWithFailureIsNeverSavedLater)
{
    const JsonValue added = result("add_receipts", R"({"receipts": [{"merchant": "Acme", "total": "5"}]})");
    const QString acme = added.find(u"ids")->array().at(0).toString();
    // This trigger stops updates alone, so an insert would pass. The refusal of add_receipts below
    // therefore comes from the person's pending edit and not from the new receipt.
    testsupport::sqliteShell(storePath(),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END;"));
    auto mine = model_->mainContext().model<core::Receipt>(storedReceipt(acme)->persistentModelID());
    mine->setNotes(text("mine"));
    // The save fails but the note stays pending in the main context, which is the state that the
    // three commands meet.
    EXPECT_FALSE(model_->saveNow().ok());

    // Adding, updating and deleting are each tried while the note cannot be saved, and all must be
    // refused with the store's own reason in the message.
    for (const auto& [tool, arguments] :
         {std::pair{"add_receipts", QByteArray(R"({"receipts": [{"merchant": "Bolt"}]})")},
          std::pair{"update_receipts",
                    R"({"updates": [{"receipt": ")" + acme.toUtf8() + R"(", "values": {"total": "9"}}]})"},
          std::pair{"delete_receipts", R"({"receipts": [")" + acme.toUtf8() + R"("]})"}}) {
        SCOPED_TRACE(tool);
        const QString refused = error(tool, arguments);
        EXPECT_TRUE(refused.startsWith(text("Tallyworth couldn't save that: "))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(text("refused"))) << refused.toStdString();
    }
    testsupport::sqliteShell(storePath(), QStringLiteral("DROP TRIGGER refuse;"));
    // With the trigger gone the person's note is saved. Anything the refused commands had left
    // pending would be saved along with it and show in the checks that follow.
    ASSERT_TRUE(model_->saveNow().ok());
    EXPECT_EQ(sqliteMerchants(), text("Acme"));
    EXPECT_EQ(testsupport::sqliteShell(storePath(), QStringLiteral("SELECT ZTOTAL, ZNOTES FROM ZRECEIPT;"))
                  .trimmed(),
              text("5|mine"));

    // Retried as told, the change is made once.
    result("add_receipts", R"({"receipts": [{"merchant": "Bolt"}]})");
    EXPECT_EQ(sqliteMerchants(), text("Acme,Bolt"));
}

// The service outlives the model, so it can still hold a step whose library is closed. The undo
// must answer with a failure instead of reaching into the closed library.
TEST_F(AgentChangesTest, AStepOfAClosedLibraryAnswersAFailure)
{
    result("add_receipts", R"({"receipts": [{"merchant": "Acme"}]})");
    model_.reset();
    // The same call is made twice, and the order of messages is part of the test: the first answer
    // says that the library is closed and drops the step, so the second finds no step at all.
    for (const char* message :
         {"That change was made in a library that's closed now, so Tallyworth can't undo it.",
          "There's no agent's change to undo. The person may have changed something since: they can use Undo "
          "in "
          "Tallyworth."}) {
        const AgentReply reply = testsupport::awaitReply(
            [&](const AgentAnswer& answer) { AgentCommands::undo(JsonValue::Object{}, *service_, answer); });
        EXPECT_FALSE(reply.result) << "undone";
        EXPECT_EQ(reply.error, text(message));
    }
}

TEST_F(AgentChangesTest, OrganizesTheVocabularyKeepingIdentifiersThroughUndo)
{
    // Actions and kinds must be spelled exactly, in small letters, while names clash whatever
    // their capitals: travel is refused because of Travel, and BIG because of the smart folder
    // Big. The message repeats the name as it was sent.
    const struct {
        const char* arguments;
        const char* message;
    } refusals[] = {
        {R"({"action": "Create", "kind": "book", "name": "X"})",
         "“action” can be: create, rename. Not “Create”."},
        {R"({"action": "create", "kind": "Book", "name": "X"})",
         "“kind” can be: book, category, tag, folder. Not “Book”."},
        {R"({"action": "create", "kind": "book", "name": "  "})", "name is needed."},
        {R"({"action": "rename", "kind": "tag", "name": "X"})", "target is needed."},
        {R"({"action": "create", "kind": "category", "name": "travel"})",
         "There's already a category called “travel”. Use another name."},
        {R"({"action": "create", "kind": "folder", "name": "BIG"})",
         "There's already a folder called “BIG”. Use another name."},
        {R"({"action": "rename", "kind": "category", "target": "Hotels", "name": "Inns"})",
         "There's no category “Hotels”. There are: Travel, Food."},
        {R"({"action": "rename", "kind": "category", "target": "Food", "name": "Travel"})",
         "There's already a category called “Travel”. Use another name."},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(error("organize", c.arguments), text(c.message)) << c.arguments;

    // The name is sent with spaces around it and must be stored without them. The ID in the answer
    // is kept to follow the book through undo and redo.
    const QString id = result("organize", R"({"action": "create", "kind": "book", "name": " Trips "})")
                           .find(u"id")
                           ->toString();
    EXPECT_EQ(model_->mainContext().undoManager()->undoActionName(), text("New Book"));
    // Looks the book up by its ID in a context of its own, so it sees what was saved. An empty
    // text means that no book has that ID.
    const auto bookNamed = [this](const QString& wanted) {
        objectstore::ModelContext reader(*container_);
        const auto books = reader.fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>()).value();
        for (const auto& book : books) {
            if (foundation::uuid::toString(book->id()) == wanted)
                return book->name();
        }
        return QString();
    };
    EXPECT_EQ(bookNamed(id), text("Trips"));
    EXPECT_EQ(foundation::json::write(*perform("undo", "{}").result), QByteArray(R"({"undone":"New Book"})"));
    // Undoing the creation takes the book out of the store. The redo must bring it back under the
    // same ID, or an agent holding that ID would lose it.
    EXPECT_EQ(bookNamed(id), QString());
    perform("undo", R"({"action": "redo"})");
    EXPECT_EQ(bookNamed(id), text("Trips"));

    // A rename to its own name in other letters is no clash.
    EXPECT_EQ(
        result("organize", R"({"action": "rename", "kind": "category", "target": "food", "name": "FOOD"})")
            .find(u"id")
            ->toString(),
        foundation::uuid::toString(food_->id()));
    EXPECT_EQ(model_->mainContext().undoManager()->undoActionName(), text("Rename Category"));
    // This object was put into the main context in SetUp, so the rename, its undo and its redo can
    // be read from it directly without a new fetch.
    EXPECT_EQ(food_->name(), text("FOOD"));
    perform("undo", "{}");
    EXPECT_EQ(food_->name(), text("Food"));
    perform("undo", R"({"action": "redo"})");
    EXPECT_EQ(food_->name(), text("FOOD"));
}

} // namespace
} // namespace qb::ui
