/*
 * Checks how the app answers agents: which command a permission lets through, which library a name
 * means, what the replies hold and when the socket is open. Most fixture tests build a request,
 * hand its bytes to the service without a socket and decode the bytes that come back; one sends
 * its request through a real socket. The access setting and the list of libraries are shared state
 * that the service reads when it needs them, so a test can change them between requests. A command
 * that works on a library needs the service attached to a model first.
 */
#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/Agents/AgentService.h"
#include "QBUI/Agents/AgentSettingsView.h"
#include "QBUI/Agents/AgentSetup.h"
#include "QBUI/Capture/CaptureCoordinator.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"

#include "QBAgent/Access/AgentAccess.h"
#include "QBAgent/Catalog/AgentCatalog.h"
#include "QBAgent/Socket/AgentSocket.h"
#include "QBAgent/Wire/AgentWire.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AgentReplies.h"
#include "LibraryFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qb::ui {
namespace {

using agent::AgentAccess;
using agent::AgentLibrary;
using agent::AgentReply;
using foundation::JsonValue;

// Reads the literal as UTF-8, so that expected texts with curly quotes, accents or full-width
// letters compare as they are written here.
QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// The bytes must be valid JSON: the parse result is dereferenced without a check.
JsonValue parsed(const QByteArray& bytes)
{
    return *foundation::json::parse(bytes);
}

// Gives a test a service over a fresh model, with reading allowed but nothing attached yet. Each
// test calls attach itself, since some look at the service before that or change the access first.
// The listing callback returns `libraries_` as it is at the time of the call, so a test may
// replace the list at any point.
class AgentServiceTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below build on its directory, settings and model
        // factory.
        LibraryFixture::SetUp();
        // Sends the process's configuration directory into the test's own directory, so that a
        // test run doesn't touch the person's real one. It is set before the service exists, which
        // writes the access word to a file.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        model_ = makeModel();
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        service_ = std::make_unique<AgentService>(*defaults_, dir_.filePath(QStringLiteral("agent.sock")));
        service_->listLibraries = [this] { return libraries_; };
        allow(AgentAccess::read);
    }
    void TearDown() override
    {
        // The service goes while the variable still points into the test's directory, so that
        // nothing it does at its end can reach the real configuration.
        service_.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Only stores the setting. The next request is judged by it at once, but a service that is
    // already attached opens or closes its socket when updateListener is called.
    void allow(AgentAccess access)
    {
        defaults_->setValue(QStringLiteral("qb.agents.access"), foundation::rawValue(access));
    }
    // The reply to a request, as the socket would carry it.
    AgentReply ask(const char* tool, JsonValue arguments = JsonValue::Object{})
    {
        // Encodes and decodes with the same wire code a client uses, so a fault in either
        // direction shows up here as well.
        return agent::AgentWire::decodeReply(handle(agent::AgentWire::encodeRequest(text(tool), arguments)));
    }
    // Takes raw bytes, so that a test can also send what the encoder would never write. It runs
    // the event loop until the answer comes, for at most 60 seconds, and a second answer fails the
    // test.
    QByteArray handle(const QByteArray& request)
    {
        return testsupport::awaitBytes(
            [&](std::function<void(QByteArray)> done) { service_->handleRequest(request, std::move(done)); });
    }
    // The whole content of the access file, so a stray line break would fail a comparison. A file
    // that can't be opened gives an empty text, which equals none of the words.
    QString accessWord() const
    {
        QFile file(agent::AgentAccessSetting::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are destroyed from the last to the first: the capture coordinator refers to the
    // model, so the model is declared before it.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<CaptureCoordinator> capture_;
    std::unique_ptr<AgentService> service_;
    // The values are id, name, path, place, whether it is open, and the receipt count. The main
    // library has no path here, and its count of 0 is a known count, unlike a missing one.
    QList<AgentLibrary> libraries_{
        {text("main"), text("Tallyworth"), std::nullopt, text("On This Computer"), true, 0}};
};

TEST(AgentGate, LetsEachPermissionThroughWhatItAllows)
{
    // Runs over the whole catalog, so a tool added there is checked with no change here. What
    // decides is its read-only mark: a tool that changes the library but carries the mark would
    // pass with read access.
    for (const agent::AgentTool& tool : agent::AgentCatalog::tools()) {
        SCOPED_TRACE(tool.name.toStdString());
        // checkAccess returns the refusal, or nothing when the tool may run. A value is therefore
        // the bad case, and the last check expects none.
        const auto off = AgentCommands::checkAccess(tool, AgentAccess::off);
        ASSERT_TRUE(off);
        EXPECT_EQ(off->error,
                  text("AI agents are turned off. Turn them on in Tallyworth, Settings, Agents."));
        const auto read = AgentCommands::checkAccess(tool, AgentAccess::read);
        EXPECT_EQ(read.has_value(), !tool.isReadOnly);
        if (read) {
            EXPECT_EQ(read->error,
                      text("Tallyworth lets agents read but not change the library. The person can "
                           "change that in Settings, Agents."));
        }
        EXPECT_FALSE(AgentCommands::checkAccess(tool, AgentAccess::change));
    }
}

// Whatever isn't exactly one of the known words counts as off, so a damaged or mistyped setting
// closes access instead of opening it.
TEST(AgentAccessSetting, ReadsOnlyTheExactWords)
{
    QTemporaryDir dir;
    foundation::Defaults defaults(dir.filePath(QStringLiteral("Settings.json")));
    struct Case {
        QVariant stored;
        AgentAccess access;
    };
    // The first case stores an empty variant. “Read” fails by its case, “read ” by its trailing
    // space, and the boolean true by being no word at all, though it could be taken for a yes.
    for (const Case& c : {Case{QVariant(), AgentAccess::off}, Case{text("read"), AgentAccess::read},
                          Case{text("change"), AgentAccess::change}, Case{text("Read"), AgentAccess::off},
                          Case{text("read "), AgentAccess::off}, Case{text("off"), AgentAccess::off},
                          Case{true, AgentAccess::off}}) {
        defaults.setValue(QStringLiteral("qb.agents.access"), c.stored);
        EXPECT_EQ(agent::AgentAccessSetting::current(defaults), c.access)
            << c.stored.toString().toStdString();
    }
    // A run's override counts like a stored value.
    defaults.setValue(QStringLiteral("qb.agents.access"), text("off"));
    // The stored value is “off” at this point, so only the override can lead to change. The first
    // argument stands in the place of the program's name.
    defaults.applyArguments({text("tallyworth"), text("--setting"), text("qb.agents.access=change")});
    EXPECT_EQ(agent::AgentAccessSetting::current(defaults), AgentAccess::change);
}

// Goes through the refusals in turn, changing one condition at a time, so that each message can
// have only one cause.
TEST_F(AgentServiceTest, RefusesWhatItCannotAnswer)
{
    const QString unknown =
        text("Tallyworth doesn't know that command. The app and the command may be different versions.");
    // Bytes that are no request and a well-formed request with an unknown name get the same
    // message. The name differs from the real command by a hyphen in place of the underscore.
    EXPECT_EQ(agent::AgentWire::decodeReply(handle("not json")).error, unknown);
    EXPECT_EQ(ask("find-receipts").error, unknown);
    EXPECT_EQ(
        ask("describe_library").error,
        text("Tallyworth's library isn't open yet. Open the app and finish any first-launch steps, then try "
             "again."));
    // Up to here the command was known and reading was allowed, so the missing library alone
    // caused the refusal above.
    service_->attach(*model_, *capture_);
    allow(AgentAccess::off);
    EXPECT_EQ(ask("list_libraries").error,
              text("AI agents are turned off. Turn them on in Tallyworth, Settings, Agents."));
    allow(AgentAccess::read);
    EXPECT_EQ(
        ask("add_receipts", JsonValue::Object{{text("receipts"), JsonValue::Array{}}}).error,
        text(
            "Tallyworth lets agents read but not change the library. The person can change that in Settings, "
            "Agents."));
    // A refusal leaves nothing behind: the same service answers the next permitted command.
    EXPECT_TRUE(ask("find_receipts").result);
    allow(AgentAccess::change);
    // With access to change, the request gets past the gate and the command itself answers that it
    // has nothing to undo.
    EXPECT_EQ(ask("undo").error, text("There's no agent's change to undo. The person may have changed "
                                      "something since: they can use Undo in Tallyworth."));
    // Anything but text (or null, for no library) for "library" is
    // refused, never the main library.
    for (const JsonValue& library : {JsonValue(7), JsonValue(true), JsonValue(JsonValue::Array{})}) {
        const AgentReply refused = ask("describe_library", JsonValue::Object{{text("library"), library}});
        EXPECT_EQ(refused.error,
                  text("“library” needs text: a library's id, name or path, as list_libraries gives "
                       "them."));
        // An error alone would not show that the main library was left out of it; the missing
        // result does.
        EXPECT_FALSE(refused.result);
    }
}

TEST_F(AgentServiceTest, ListsTheLibrariesItself)
{
    service_->attach(*model_, *capture_);
    // This library has a path but no count, the reverse of the main one, so the two entries show
    // that a missing value drops its key instead of writing null.
    libraries_.append({text("6F9619FF-8B86-D011-B42D-00C04FC964FF"), text("Shop"),
                       text("/data/Shop.tallyworth"), text("data"), false, std::nullopt});
    const AgentReply listed = ask("list_libraries");
    ASSERT_TRUE(listed.result) << listed.error.value_or(QString()).toStdString();
    // Compares the written bytes, so the order of the keys counts, and so does the writer's habit
    // of escaping a slash as \/.
    EXPECT_EQ(
        foundation::json::write(*listed.result),
        QByteArray(
            R"({"libraries":[{"id":"main","name":"Tallyworth","place":"On This Computer","is_open":true,"is_main":true,"receipts":0},)"
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Shop","place":"data","is_open":false,"is_main":false,"path":"\/data\/Shop.tallyworth"}],"default":"main"})"));
}

// When the listing carries no counts, the service gets them from countReceipts, which may have to
// open a store. That must not hold up the GUI thread.
TEST_F(AgentServiceTest, CountsEachLibrarysReceiptsOnAWorker)
{
    service_->attach(*model_, *capture_);
    // The last value is the folder to count in. The first two libraries have one and “Gone” has
    // none, so of three entries two are counted.
    libraries_ = {{text("main"), text("Tallyworth"), std::nullopt, text("On This Computer"), true,
                   std::nullopt, text("/data/Main")},
                  {text("6F9619FF-8B86-D011-B42D-00C04FC964FF"), text("Shop"), text("/data/Shop.tallyworth"),
                   text("data"), false, std::nullopt, text("/data/Shop.tallyworth")},
                  {text("7F9619FF-8B86-D011-B42D-00C04FC964FF"), text("Gone"), text("/data/Gone.tallyworth"),
                   text("Not found"), false, std::nullopt, std::nullopt}};
    QThread* const gui = QThread::currentThread();
    // The counters are shared pointers copied into the callback, so they live as long as it does,
    // and atomic because it runs on another thread than the checks.
    auto counted = std::make_shared<std::atomic<int>>(0);
    auto onGui = std::make_shared<std::atomic<int>>(0);
    // Main gives 12. Shop gives nothing, so its entry has no “receipts” key, and the listing as a
    // whole still succeeds.
    service_->countReceipts = [gui, counted, onGui](const QString& folder) -> std::optional<qint64> {
        ++*counted;
        if (QThread::currentThread() == gui)
            ++*onGui;
        if (folder == text("/data/Main"))
            return 12;
        return std::nullopt; // a store that cannot be read
    };
    const AgentReply listed = ask("list_libraries");
    ASSERT_TRUE(listed.result) << listed.error.value_or(QString()).toStdString();
    EXPECT_EQ(
        foundation::json::write(*listed.result),
        QByteArray(
            R"({"libraries":[{"id":"main","name":"Tallyworth","place":"On This Computer","is_open":true,"is_main":true,"receipts":12},)"
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Shop","place":"data","is_open":false,"is_main":false,"path":"\/data\/Shop.tallyworth"},)"
            R"({"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Gone","place":"Not found","is_open":false,"is_main":false,"path":"\/data\/Gone.tallyworth"}],"default":"main"})"));
    // Two calls for three libraries: the one without a folder isn't asked about.
    EXPECT_EQ(counted->load(), 2);
    EXPECT_EQ(onGui->load(), 0) << "a store was counted on the GUI thread";
    // Other requests count nothing.
    ask("describe_library");
    EXPECT_EQ(counted->load(), 2);
}

TEST_F(AgentServiceTest, ANullLibraryIsTheMainOne)
{
    service_->attach(*model_, *capture_);
    // An explicit null is accepted like a left-out key, so a client that fills in all its
    // parameters still reaches the main library.
    const AgentReply described = ask("describe_library", JsonValue::Object{{text("library"), JsonValue()}});
    ASSERT_TRUE(described.result) << described.error.value_or(QString()).toStdString();
    EXPECT_EQ(foundation::json::write(*described.result->find(u"library")),
              QByteArray(R"({"id":"main","name":"Tallyworth"})"));
    // A number isn't turned into text and looked up as a name; it is refused by its type.
    EXPECT_EQ(ask("describe_library", JsonValue::Object{{text("library"), 5}}).error,
              text("“library” needs text: a library's id, name or path, as list_libraries gives them."));
}

TEST_F(AgentServiceTest, DescribesTheLibraryAndNamesIt)
{
    service_->attach(*model_, *capture_);
    objectstore::ModelContext& context = model_->mainContext();
    // The books go in against their sort order: “Later” with 2 before “Trip” with 1. The result
    // can start with “Trip” only if it is sorted.
    auto later = core::Book::make(text("Later"), std::nullopt);
    later->setSortOrder(2);
    auto first = core::Book::make(text("Trip"), 2026);
    first->setSortOrder(1);
    context.insert(later);
    context.insert(first);
    // Makes three receipts in “Trip”: the first needs review, the second is confirmed, and the
    // third is confirmed but deleted. That gives 2 receipts, 1 to review and 1 recently deleted
    // below, and 2 for the book, as the deleted one doesn't count there either.
    for (int i = 0; i < 3; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(i), text("EUR"));
        receipt->setReviewState(i == 0 ? core::ReviewState::needsReview : core::ReviewState::confirmed);
        if (i == 2)
            receipt->setDeletedAt(foundation::Date::now());
        context.insert(receipt);
        receipt->setBook(first);
    }
    // Names that differ only in case stay two tags, and “B” is expected first although it was
    // inserted last.
    context.insert(core::ReceiptTag::make(text("b")));
    context.insert(core::ReceiptTag::make(text("B")));
    // The filter data is what makes a folder smart in the answer.
    auto smart = core::Folder::make(text("Smart"));
    smart->setFilterData(QByteArray("{}"));
    context.insert(smart);
    auto choice = core::CustomField::make(text("Kind"), core::CustomFieldKind::choice);
    choice->setChoices({text("A"), text("B")});
    context.insert(choice);
    // An archived field must not be offered to an agent, so one custom field out of two is
    // expected below.
    auto archived = core::CustomField::make(text("Old"), core::CustomFieldKind::number);
    archived->setIsArchived(true);
    context.insert(archived);
    ASSERT_TRUE(context.save().ok());

    // The library's name is matched without its outer spaces and without regard to case, so “ MAIN
    // ” still finds the id “main”.
    const AgentReply described =
        ask("describe_library", JsonValue::Object{{text("library"), text(" MAIN ")}});
    ASSERT_TRUE(described.result) << described.error.value_or(QString()).toStdString();
    const JsonValue& result = *described.result;
    EXPECT_EQ(result.find(u"access")->toString(), text("read"));
    EXPECT_EQ(foundation::json::write(*result.find(u"counts")),
              QByteArray(R"({"receipts":2,"needs_review":1,"recently_deleted":1})"));
    const JsonValue::Array& books = result.find(u"books")->array();
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].find(u"name")->toString(), text("Trip"));
    EXPECT_EQ(books[0].find(u"receipts")->numberText(), "2");
    EXPECT_EQ(books[0].find(u"year")->numberText(), "2026");
    // find gives a null pointer for a key that isn't there: a book without a year has no “year”
    // key at all.
    EXPECT_EQ(books[1].find(u"year"), nullptr);
    EXPECT_EQ(books[0].find(u"id")->toString(), foundation::uuid::toString(first->id()));
    const JsonValue::Array& tags = result.find(u"tags")->array();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].find(u"name")->toString(), text("B"));
    EXPECT_EQ(result.find(u"folders")->array()[0].find(u"smart")->toBool(), true);
    const JsonValue::Array& fields = result.find(u"custom_fields")->array();
    ASSERT_EQ(fields.size(), 1u);
    // The id is new in each run, so it is spliced into the expected bytes.
    EXPECT_EQ(
        foundation::json::write(fields[0]),
        QByteArray(R"({"id":")") + foundation::uuid::toString(choice->id()).toLatin1() +
            QByteArray(
                R"(","name":"Kind","kind":"choice","value":"One of its choices.","choices":["A","B"]})"));
    // Fixed sizes of the two help lists. Whoever adds a field or a sort order to the help has to
    // raise the number here.
    EXPECT_EQ(result.find(u"field_help")->find(u"values")->object().size(), 27u);
    EXPECT_EQ(result.find(u"field_help")->find(u"sort")->array().size(), 8u);
    EXPECT_EQ(result.find(u"sync")->toString(), text("off"));
    // Only the type is checked, so that the test doesn't depend on which currency is the base.
    EXPECT_EQ(result.find(u"base_currency")->type(), JsonValue::Type::string);
    EXPECT_EQ(foundation::json::write(*result.find(u"library")),
              QByteArray(R"({"id":"main","name":"Tallyworth"})"));
}

TEST_F(AgentServiceTest, ChoosesTheLibraryANameMeans)
{
    service_->attach(*model_, *capture_);
    auto otherModel = makeModel();
    CaptureCoordinator otherCapture(*otherModel);
    QStringList opened;
    // Stands in for the shell: it notes the id it is asked for, fails for the third library and
    // gives the same second model for the others. The notes show which names got as far as
    // opening.
    service_->openLibrary = [&](const QString& id) -> foundation::Result<AgentService::Opened, QString> {
        opened.append(id);
        if (id == text("CCCCCCCC-0000-0000-0000-000000000003"))
            return text("That library is damaged.");
        return AgentService::Opened{otherModel.get(), &otherCapture};
    };
    const QString a = text("AAAAAAAA-0000-0000-0000-000000000001");
    const QString b = text("BBBBBBBB-0000-0000-0000-000000000002");
    const QString c = text("CCCCCCCC-0000-0000-0000-000000000003");
    // The names collide on purpose. “shop” and “SHOP” are equal when case is ignored, and the last
    // library is named like the id of the second, in lower case.
    libraries_ = {
        {text("main"), text("Home"), std::nullopt, text("On This Computer"), true, 1},
        {a, text("Café Receipts"), QDir::homePath() + text("/Libraries/Cafe.tallyworth"), text("Libraries"),
         false, 1},
        {b, text("shop"), text("/srv/Shop.tallyworth"), text("srv"), false, 1},
        {c, text("SHOP"), text("/srv/Other.tallyworth"), text("srv"), false, 1},
        {text("dddddddd-0000-0000-0000-000000000004"), b.toLower(), text("/srv/D.tallyworth"), text("srv"),
         false, 1},
    };
    struct Case {
        std::optional<QString> name;
        std::optional<QString> chosenID; // none: a refusal
        QString refusal;
    };
    // No name and an empty one mean the main library. Paths match after “~” is expanded and “./”
    // and the trailing slash are dropped. Names match without regard to case, accents or
    // full-width letters, so “cafe receipts” finds “Café Receipts”. Two libraries with a matching
    // name are refused with both ids, in list order. The last case finds its library but passes on
    // the error from opening it.
    const Case cases[] = {
        {std::nullopt, text("main"), {}},
        {text(""), text("main"), {}},
        {text("MaIn"), text("main"), {}},
        {text("Home"), text("main"), {}},
        {a.toLower(), a, {}},
        // The id wins over a library named like it.
        {b.toLower(), b, {}},
        {text("~/Libraries/Cafe.tallyworth/"), a, {}},
        {QDir::homePath() + text("/Libraries/./Cafe.tallyworth"), a, {}},
        {text("cafe receipts"), a, {}},
        {text("ＣＡＦÉ RECEIPTS"), a, {}},
        {text("Shop"), std::nullopt,
         text("Several libraries are called “Shop”: give the id instead. shop: ") + b + text(", SHOP: ") + c},
        {text("Nowhere"), std::nullopt,
         text("Tallyworth doesn't know a library “Nowhere”. It knows: Home (main), Café Receipts (") + a +
             text("), shop (") + b + text("), SHOP (") + c + text("), ") + b.toLower() +
             text(" (dddddddd-0000-0000-0000-000000000004). A library file it hasn't opened yet has to be "
                  "opened once "
                  "in Tallyworth, with File > Open Library.")},
        {c, std::nullopt, text("That library is damaged.")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name.value_or(text("(none)")).toStdString());
        auto choice = service_->resolveLibrary(test.name);
        // The error is read only when the choice failed, as a successful one holds none. The check
        // is fatal because the lines below rely on it.
        ASSERT_EQ(choice.ok(), test.chosenID.has_value())
            << (choice.ok() ? "" : choice.error().toStdString());
        if (!choice.ok()) {
            EXPECT_EQ(choice.error(), test.refusal);
            continue;
        }
        ASSERT_TRUE(choice->entry);
        EXPECT_EQ(choice->entry->id, *test.chosenID);
        EXPECT_EQ(choice->model, *test.chosenID == text("main") ? model_.get() : otherModel.get());
    }
    // Traced through the cases: the id in lower case gives a, the copied id b, two paths and two
    // names a four times, and the damaged one c. The main library, the ambiguous name and the
    // unknown one don't reach the callback. It gets the id as the list spells it, not as it was
    // asked for.
    EXPECT_EQ(opened, (QStringList{a, b, a, a, a, a, c}));

    // Before the shell says how, other libraries cannot be opened.
    AgentService bare(*defaults_, dir_.filePath(QStringLiteral("bare.sock")));
    // Has a list and a model but no openLibrary callback, so the refusal can't come from an
    // unknown name.
    bare.listLibraries = [this] { return libraries_; };
    bare.attach(*model_, *capture_);
    EXPECT_EQ(bare.resolveLibrary(a).error(), text("Tallyworth can't open other libraries here."));
}

TEST_F(AgentServiceTest, BoundsWhatItWrites)
{
    // Makes a reply of exactly the given size. A first reply with an empty string measures all the
    // bytes around it, and the rest is filled with “x”, one byte each: with 80 bytes around it, a
    // size of 100 takes 20 letters.
    const auto replyOfSize = [&](qsizetype size) {
        JsonValue result = JsonValue::Object{{text("s"), text("")}};
        const qsizetype overhead =
            service_->finishReply(AgentReply::withResult(result), text("describe_library"), std::nullopt)
                .size();
        result.insert(text("s"), QString(size - overhead, u'x'));
        return service_->finishReply(AgentReply::withResult(result), text("describe_library"), std::nullopt);
    };
    // The limit itself is allowed. One byte more, and the whole reply is replaced by a short
    // error, not cut off.
    EXPECT_EQ(replyOfSize(AgentService::largestReply).size(), AgentService::largestReply);
    EXPECT_EQ(agent::AgentWire::decodeReply(replyOfSize(AgentService::largestReply + 1)).error,
              text("That answer is too large to send. Ask for less at a time."));
    // Replies that name no library keep what the command wrote.
    const JsonValue own = JsonValue::Object{{text("library"), text("mine")}};
    EXPECT_EQ(agent::AgentWire::decodeReply(
                  service_->finishReply(AgentReply::withResult(own), text("undo"), std::nullopt))
                  .result,
              own);
    // With no list to look in, the main library is still named by its fixed id and name. For this
    // command the service's own “library” replaces the “mine” that the result carried.
    libraries_.clear();
    EXPECT_EQ(foundation::json::write(
                  *agent::AgentWire::decodeReply(
                       service_->finishReply(AgentReply::withResult(own), text("get_receipts"), std::nullopt))
                       .result->find(u"library")),
              QByteArray(R"({"id":"main","name":"Tallyworth"})"));
}

TEST_F(AgentServiceTest, ListensWhileAgentsAreAllowed)
{
    const QString socket = service_->socketPath();
    allow(AgentAccess::off);
    // Attaching while access is off opens no socket, yet it writes the word to the file.
    service_->attach(*model_, *capture_);
    EXPECT_FALSE(service_->isListening());
    EXPECT_EQ(accessWord(), text("off"));
    allow(AgentAccess::change);
    service_->updateListener();
    EXPECT_TRUE(service_->isListening());
    EXPECT_EQ(accessWord(), text("change"));
    // From change to read the service keeps listening; only the word in the file differs.
    allow(AgentAccess::read);
    service_->updateListener();
    EXPECT_TRUE(service_->isListening());
    EXPECT_EQ(accessWord(), text("read"));

    // A request through the socket is answered on this thread.
    std::atomic<bool> done = false;
    agent::AgentSocket::Exchange exchanged;
    // The exchange blocks until its reply is there, and the reply needs this thread's event loop.
    // Called on this thread it would wait for itself, so it gets a thread of its own.
    std::thread client([&] {
        exchanged = agent::AgentSocket::exchange(
            agent::AgentWire::encodeRequest(text("describe_library"), JsonValue::Object{}), socket);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    // The wait above is not fatal, so that the thread is joined even after a timeout; destroying a
    // joinable thread ends the program. After the join, `exchanged` can be read without a lock.
    client.join();
    ASSERT_EQ(exchanged.outcome, agent::AgentSocket::Outcome::replied);
    EXPECT_TRUE(agent::AgentWire::decodeReply(exchanged.reply).result);

    allow(AgentAccess::off);
    service_->updateListener();
    EXPECT_FALSE(service_->isListening());
    // The socket's file goes too, so a client doesn't find a path that nobody answers.
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_EQ(accessWord(), text("off"));
}

TEST_F(AgentServiceTest, ThePaneStoresTheChoiceAndHandsItOn)
{
    allow(AgentAccess::off);
    // SetUp has stored a value, so the key is removed to get the state of a first start, which
    // counts as off.
    defaults_->remove(QStringLiteral("qb.agents.access"));
    service_->attach(*model_, *capture_);
    AgentSettingsView pane(*defaults_, *service_, text("/opt/Tally worth/it's/tallyworth"));
    QComboBox* picker = pane.accessPicker();
    EXPECT_EQ(picker->currentText(), text("Do Nothing (Off)"));
    EXPECT_EQ(picker->count(), 3);
    // Opening the pane wrote nothing.
    EXPECT_FALSE(defaults_->contains(QStringLiteral("qb.agents.access")));
    // The rows are off, read and change, in this order. Choosing one stores its word and also
    // updates the service: the test itself doesn't call updateListener here.
    picker->setCurrentIndex(1);
    EXPECT_EQ(defaults_->text(QStringLiteral("qb.agents.access")), text("read"));
    EXPECT_TRUE(service_->isListening());
    EXPECT_EQ(accessWord(), text("read"));
    picker->setCurrentIndex(2);
    EXPECT_EQ(defaults_->text(QStringLiteral("qb.agents.access")), text("change"));
    picker->setCurrentIndex(0);
    EXPECT_EQ(defaults_->text(QStringLiteral("qb.agents.access")), text("off"));
    EXPECT_FALSE(service_->isListening());

    auto* copy = pane.findChild<QPushButton*>(QStringLiteral("copy Other MCP Apps"));
    ASSERT_TRUE(copy);
    copy->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_FALSE(copied.contains(u'\n'));
    // The path with its space and apostrophe comes back unchanged, since this text is for a JSON
    // file and has no shell quoting.
    EXPECT_EQ(parsed(copied.toUtf8()).find(u"mcpServers")->find(u"tallyworth")->find(u"command")->toString(),
              text("/opt/Tally worth/it's/tallyworth"));
}

TEST(AgentSetup, QuotesTheExecutableForTheShellAndWritesJsonWithTheWriter)
{
    // Inside single quotes a shell can't escape an apostrophe, so the quotes are closed, \' is
    // added and they are opened again: it's becomes 'it'\''s'. The two JSON commands below carry
    // the plain path instead.
    const QList<AgentSetup> lines = AgentSetup::lines(text("/opt/a b/it's"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].title, text("Claude Code"));
    EXPECT_EQ(lines[0].command, text("claude mcp add --scope user tallyworth -- '/opt/a b/it'\\''s' mcp"));
    EXPECT_EQ(lines[1].command, text("codex mcp add tallyworth -- '/opt/a b/it'\\''s' mcp"));
    EXPECT_EQ(lines[2].command,
              text(R"({"mcpServers":{"tallyworth":{"command":"/opt/a b/it's","args":["mcp"]}}})"));
    EXPECT_EQ(lines[3].command, text("sudo ln -sf '/opt/a b/it'\\''s' /usr/local/bin/tallyworth"));
    EXPECT_EQ(lines[3].note, text("Paste in Terminal, then run tallyworth help."));
    // The path here is C:"x. Its quote would end the JSON string early, so it has to come out as
    // \".
    EXPECT_EQ(AgentSetup::lines(text("C:\"x"))[2].command,
              text(R"({"mcpServers":{"tallyworth":{"command":"C:\"x","args":["mcp"]}}})"));
}

} // namespace
} // namespace qb::ui
