/*
 * Runs library commands against an SQLite store in a temporary folder and checks both the window
 * state they leave and the rows they write. Tests of commands build a LibraryModel, mostly with
 * ReceiptActions on top, put objects in through the main context, call the command, and often read
 * the result back through a separate SQLite shell, where an unsaved change would not show. Tests
 * with undo drain the event loop between steps, so that each step stands alone. The review
 * prompt's own tests need no model and work on the settings alone.
 */
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBUI/WindowModel/ReviewPrompt.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "PngBytes.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::Receipt;
using core::ReceiptFilter;
using core::ReviewState;
using foundation::Date;
using foundation::Decimal;
using testsupport::pngBytes;
using Kind = ReceiptFilter::Scope::Kind;

// Gives each test its own folder, settings file and container, so that counts such as SELECT
// COUNT(*) start from an empty store. Models are made on demand by model(), since some tests must
// prepare the context first or destroy the model early.
class LibraryModelOperationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Called before anything else is built and for its effect alone, as the result is dropped.
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use
        // container_ without checking it.
        ASSERT_TRUE(opened.ok());
        container_ = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    // Builds a model over the fixture's container and settings. The save, bills and search delays
    // are cut to milliseconds, while the search indicator waits 5 seconds, far longer than the
    // rest. The model is handed the settings object itself, so a test can change defaults_ after
    // the model exists.
    std::unique_ptr<LibraryModel> model()
    {
        LibraryModel::Timing timing;
        timing.saveDelay = 30ms;
        timing.billsDelay = 30ms;
        timing.searchDelay = 20ms;
        timing.searchIndicatorDelay = 5s;
        return std::make_unique<LibraryModel>(container_, false, QString(), *defaults_, timing);
    }
    // The actions work on the given model, so they must go before it does. Tests declare them
    // after the model, and locals are destroyed in reverse order.
    static std::unique_ptr<ReceiptActions> makeActions(LibraryModel& model)
    {
        return std::make_unique<ReceiptActions>(model);
    }

    // `count` receipts one day apart, newest first in the date sort; each
    // named "R<i>" in its notes so that store snapshots are readable.
    QList<std::shared_ptr<Receipt>> addReceipts(objectstore::ModelContext& context, int count,
                                                ReviewState review = ReviewState::confirmed)
    {
        QList<std::shared_ptr<Receipt>> made;
        for (int i = 0; i < count; ++i) {
            auto receipt = Receipt::make(Decimal(static_cast<long long>(i + 1)), QStringLiteral("EUR"));
            receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
            receipt->setNotes(QStringLiteral("R%1").arg(i));
            receipt->setReviewState(review);
            // Index order is therefore list order: receipt 0 is dated 1'700'000'000, receipt 1 is
            // 1'699'913'600 and receipt 2 is 1'699'827'200. Tests rely on this when they expect
            // made[0] at the top.
            receipt->setPurchaseDate(Date::fromUnixSeconds(1'700'000'000).addingSeconds(-86'400.0 * i));
            context.insert(receipt);
            made.append(receipt);
        }
        // One save covers the whole batch. It does not reload a model, so tests that need the rows
        // at once call reload() themselves.
        EXPECT_TRUE(context.save().ok());
        return made;
    }

    // Saves the whole context, not just the object, so anything inserted earlier and still pending
    // is written too. Handing the object back lets a test create, save and keep it in one
    // expression.
    template <typename Model>
    std::shared_ptr<Model> insertSaved(objectstore::ModelContext& context, std::shared_ptr<Model> object)
    {
        context.insert(object);
        EXPECT_TRUE(context.save().ok());
        return object;
    }

    // Runs several passes because handling one event may post another. It does not wait, so a
    // timer that is not yet due stays pending. Undo tests also call it to close the current undo
    // step before the next begins.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Opens the store by its path rather than through the context, so it sees what has been saved
    // and nothing that is still pending.
    QString shell(const QString& sql) { return testsupport::sqliteShell(container_->path(), sql); }

    // Everything of the receipts and attachments that these operations may
    // change, as another program reads it from the store (versions left out).
    QString receiptsInStore()
    {
        // Returns one string that tests compare before and after an operation. Ordering by Z_PK
        // keeps it stable between calls, and quote() writes NULL as a word, so a missing value
        // differs from an empty text. Attachments are included so that copies left behind by an
        // undo would show.
        return shell(QStringLiteral(
            "SELECT Z_PK, hex(ZID), quote(ZDELETEDAT), quote(ZNOTES), quote(ZRECOGNIZEDTEXT), "
            "ZREVIEWSTATERAW, "
            "quote(ZMERCHANTNAME), ZTOTAL, quote(ZBOOK), quote(ZCATEGORY) FROM ZRECEIPT ORDER BY Z_PK; "
            "SELECT Z_PK, ZRECEIPT, ZSORTORDER, ZORIGINALFILENAME FROM ZRECEIPTATTACHMENT ORDER BY Z_PK;"));
    }

    // The set has no order. An operation that is given it must take any order it needs, such as
    // which receipt is highest, from the list.
    static QSet<QUuid> idSet(const QList<std::shared_ptr<Receipt>>& receipts)
    {
        QSet<QUuid> ids;
        for (const auto& receipt : receipts)
            ids.insert(receipt->id());
        return ids;
    }

    // Matches what SQLite's hex() gives for the 16 id bytes: 32 digits in upper case. Qt's toHex()
    // gives lower case, and the text comparison in the queries is case-sensitive, so without
    // toUpper() ids with letters would not be found.
    static QString sqlID(const std::shared_ptr<Receipt>& receipt)
    {
        return QString::fromLatin1(receipt->id().toRfc4122().toHex().toUpper());
    }

    // Declared first so that it is destroyed last: the container and the settings are released
    // before the folder holding their files is removed.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    // Shared with the models, so the store and its main context live on when a test destroys a
    // model.
    std::shared_ptr<objectstore::ModelContainer> container_;
};

// ---------------------------------------------------------------------------
// New receipts

struct ScopeCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and use just
    // letters, digits and underscores.
    const char* name;
    // A function rather than a value, so the scope is built while the test runs and can use that
    // test's own context.
    std::function<ReceiptFilter::Scope(objectstore::ModelContext&)> scope;
    // The kind of scope expected once the new receipt has been made.
    Kind afterwards;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class NewReceiptScope : public LibraryModelOperationsTest, public testing::WithParamInterface<ScopeCase> {};

TEST_P(NewReceiptScope, aScopeThatCannotShowTheReceiptGivesWayToAllReceipts)
{
    auto library = model();
    auto actions = makeActions(*library);
    // The next four calls put the window in a state that would hide the new receipt or its
    // details: a narrow scope, a search text, no inspector and another destination. The checks
    // below expect newReceipt() to undo each of them.
    library->setScope(GetParam().scope(library->mainContext()));
    library->setSearchText(QStringLiteral("coffee"));
    library->setShowsInspector(false);
    library->setDestination(Destination::insights);

    const auto receipt = actions->newReceipt();

    EXPECT_EQ(library->scope().kind(), GetParam().afterwards);
    EXPECT_EQ(library->destination(), Destination::receipts);
    EXPECT_TRUE(library->showsInspector());
    EXPECT_TRUE(library->searchText().isEmpty());
    EXPECT_EQ(library->selection(), QSet<QUuid>{receipt->id()});
    ASSERT_FALSE(library->rows().isEmpty());
    // This holds for the kept scopes as well, so a new receipt has to appear in the warranties and
    // missing attachment lists too.
    EXPECT_EQ(library->rows().first()->id(), receipt->id());
    // Read without settle() or any waiting, so a save left to the model's delayed timer would come
    // too late to be counted.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE hex(ZID) = '%1' AND ZTOTAL = 0")
                        .arg(sqlID(receipt))),
              QStringLiteral("1"))
        << "saved at once";
}

// Five cases fall back to all receipts and two keep their scope. The folder case uses a fresh
// random id that belongs to no folder, which stands for a folder that was deleted while it was in
// view.
INSTANTIATE_TEST_SUITE_P(
    Scopes, NewReceiptScope,
    testing::Values(
        ScopeCase{"needsReview", [](auto&) { return ReceiptFilter::Scope::needsReview(); }, Kind::all},
        ScopeCase{"returns", [](auto&) { return ReceiptFilter::Scope::returns(); }, Kind::all},
        ScopeCase{"notReimbursed", [](auto&) { return ReceiptFilter::Scope::notReimbursed(); }, Kind::all},
        ScopeCase{"recentlyDeleted", [](auto&) { return ReceiptFilter::Scope::recentlyDeleted(); },
                  Kind::all},
        ScopeCase{"warranties", [](auto&) { return ReceiptFilter::Scope::warranties(); }, Kind::warranties},
        ScopeCase{"missingAttachment", [](auto&) { return ReceiptFilter::Scope::missingAttachment(); },
                  Kind::missingAttachment},
        ScopeCase{"goneFolder", [](auto&) { return ReceiptFilter::Scope::folder(QUuid::createUuid()); },
                  Kind::all}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryModelOperationsTest, aNewReceiptInABookTakesTheBooksDefaultCategoryAndItsBusinessFlag)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    auto category = core::ReceiptCategory::make(QStringLiteral("Ads"), QStringLiteral("megaphone"),
                                                QStringLiteral("#FF9500"));
    category->setTaxLineRaw(QStringLiteral("scheduleC.advertising"));
    auto book = core::Book::make(QStringLiteral("Studio"), std::nullopt);
    // Inserted without a save of its own; the insertSaved() call for the book writes both
    // together.
    context.insert(category);
    book->setDefaultCategory(category);
    insertSaved(context, book);
    library->setScope(ReceiptFilter::Scope::book(book->id()));

    const auto receipt = actions->newReceipt();

    EXPECT_EQ(library->scope(), ReceiptFilter::Scope::book(book->id()));
    // The subqueries name no id because this store holds exactly one book and one category. An
    // unlinked column is NULL, and comparing NULL gives NULL rather than 1, so a missing link
    // fails the check as surely as a wrong one.
    EXPECT_EQ(shell(QStringLiteral("SELECT ZBOOK = (SELECT Z_PK FROM ZBOOK), "
                                   "ZCATEGORY = (SELECT Z_PK FROM ZRECEIPTCATEGORY), ZISBUSINESS "
                                   "FROM ZRECEIPT WHERE hex(ZID) = '%1'")
                        .arg(sqlID(receipt))),
              QStringLiteral("1|1|1"));
}

TEST_F(LibraryModelOperationsTest, aNewReceiptCarriesTheTagOrPlainFolderInViewButNoSmartFolder)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    auto tag = insertSaved(context, core::ReceiptTag::make(QStringLiteral("Trip")));
    auto folder = insertSaved(context, core::Folder::make(QStringLiteral("Taxes")));
    auto smart = core::Folder::make(QStringLiteral("Big"));
    // Filter data is what sets a smart folder apart from the plain one above. The encoded filter
    // is dereferenced directly, so it has to encode for the test to go on.
    smart->setFilterData(*ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("big"), {}).encoded());
    insertSaved(context, smart);
    library->reload();
    // If the filter did not read back, this folder would have none, and the last part of the test
    // would be trying a plain folder instead.
    ASSERT_TRUE(smart->filter()) << "the smart folder's filter must read back for this test";

    library->setScope(ReceiptFilter::Scope::tag(tag->id()));
    const auto tagged = actions->newReceipt();
    library->setScope(ReceiptFilter::Scope::folder(folder->id()));
    const auto filed = actions->newReceipt();
    EXPECT_EQ(library->scope(), ReceiptFilter::Scope::folder(folder->id()));
    library->setScope(ReceiptFilter::Scope::folder(smart->id()));
    const auto loose = actions->newReceipt();
    // A smart folder gives way to all receipts, while the plain folder above stays in view. Its
    // contents follow from a filter, so a receipt cannot simply be put into it.
    EXPECT_EQ(library->scope(), ReceiptFilter::Scope::all());

    EXPECT_EQ(tagged->tags().size(), 1);
    EXPECT_EQ(filed->folders().size(), 1);
    EXPECT_TRUE(loose->folders().isEmpty());
    EXPECT_TRUE(loose->tags().isEmpty());
    EXPECT_FALSE(context.hasChanges()) << "each new receipt is saved at once";
}

TEST_F(LibraryModelOperationsTest, aNewReceiptIsInTheBaseCurrencyOrInUSDWhenTheSettingsCannotBeRead)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    auto settings = core::LibrarySettings::make(core::RegionProfile::greece);
    settings->setBaseCurrencyCode(QStringLiteral("CHF"));
    // The settings are saved with CHF so that the first receipt shows the stored currency being
    // used, and not the USD fallback.
    insertSaved(context, settings);
    EXPECT_EQ(actions->newReceipt()->currencyCode(), QStringLiteral("CHF"));

    auto connection = container_->connect();
    ASSERT_TRUE(connection.ok());
    // Dropping the table through a second connection makes the next read of the settings fail. The
    // first receipt has already used them, so this also shows that newReceipt() does not go on
    // using CHF from before. The receipt must still be made and saved, now in USD.
    ASSERT_TRUE((*connection)->execute(QStringLiteral("DROP TABLE ZLIBRARYSETTINGS;")).ok());
    const auto receipt = actions->newReceipt();
    EXPECT_EQ(receipt->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(
        shell(QStringLiteral("SELECT ZCURRENCYCODE FROM ZRECEIPT WHERE hex(ZID) = '%1'").arg(sqlID(receipt))),
        QStringLiteral("USD"));
}

TEST_F(LibraryModelOperationsTest, aReceiptFromATemplateTakesTheMerchantsBookOverTheBookInView)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    auto inView = insertSaved(context, core::Book::make(QStringLiteral("In view"), std::nullopt));
    auto own = insertSaved(context, core::Book::make(QStringLiteral("Own"), std::nullopt));
    auto plain = insertSaved(context, core::Merchant::make(QStringLiteral("Power Co")));
    auto booked = core::Merchant::make(QStringLiteral("Water Co"));
    // The one difference that matters between the two merchants: Power Co has no default book and
    // takes the book in view, while Water Co brings its own.
    booked->setDefaultBook(own);
    insertSaved(context, booked);
    library->setScope(ReceiptFilter::Scope::book(inView->id()));

    const auto first = actions->newReceiptFromTemplate(plain);
    const auto second = actions->newReceiptFromTemplate(booked);

    EXPECT_EQ(first->book(), inView);
    EXPECT_EQ(second->book(), own);
    EXPECT_EQ(library->selection(), QSet<QUuid>{second->id()});
    // This receipt is in the book Own, not in the one that was in view, yet it must be the first
    // row. The list therefore cannot stay limited to the earlier book.
    EXPECT_EQ(library->rows().first()->id(), second->id());
    EXPECT_EQ(shell(QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZMERCHANTNAME")),
              QStringLiteral("Power Co\nWater Co"));
}

// ---------------------------------------------------------------------------
// Recently Deleted and back, with undo

TEST_F(LibraryModelOperationsTest, deleteOrRestoreOfAMixRestoresOnlyThoseInRecentlyDeleted)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 3);
    made[0]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
    made[1]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
    ASSERT_TRUE(context.save().ok());

    // The ids hold two deleted receipts and one live one. A single deleted receipt among them
    // turns the command into a restore, and the live R2 is passed over rather than deleted. That
    // is why the undo name below counts 2 although 3 ids were given.
    actions->deleteOrRestore(idSet(made));
    settle();

    EXPECT_EQ(shell(QStringLiteral("SELECT ZNOTES, ZDELETEDAT IS NULL FROM ZRECEIPT ORDER BY ZNOTES")),
              QStringLiteral("R0|1\nR1|1\nR2|1"));
    EXPECT_EQ(context.undoManager()->undoActionName(), QStringLiteral("Restore 2 Receipts"));
}

TEST_F(LibraryModelOperationsTest, movingToRecentlyDeletedIsOneNamedStepThatUndoAndRedoReplayInTheStore)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 4);
    // Closes the step made by the inserts, so that undoing the deletion later cannot take the
    // receipts themselves away.
    settle();
    const QString before = receiptsInStore();
    foundation::UndoManager* undo = context.undoManager();
    ASSERT_NE(undo, nullptr);
    // An earlier step of the window, which undoing this one must leave alone.
    undo->registerUndo([] {});
    undo->setActionName(QStringLiteral("Typing"));
    // Ends the typing step here. Without this it could share a step with the deletion, and one
    // undo would take back both.
    settle();
    // One more receipt is selected than will be deleted, to show that just the affected ids leave
    // the selection.
    library->setSelection({made[0]->id(), made[1]->id(), made[3]->id()});

    actions->deleteOrRestore({made[0]->id(), made[1]->id()});
    settle();

    EXPECT_EQ(library->selection(), QSet<QUuid>{made[3]->id()}) << "the affected ids leave the selection";
    EXPECT_EQ(library->rows().size(), 2) << "reloaded";
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete 2 Receipts"));
    const QString deleted = receiptsInStore();
    EXPECT_EQ(
        shell(QStringLiteral("SELECT ZNOTES FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL ORDER BY ZNOTES")),
        QStringLiteral("R0\nR1"));

    undo->undo();
    settle();
    EXPECT_EQ(receiptsInStore(), before);
    // Undo selects the receipts it brought back. It does not return to the earlier selection of
    // three, so made[3] is no longer selected.
    EXPECT_EQ(library->selection(), (QSet<QUuid>{made[0]->id(), made[1]->id()}));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Typing")) << "the earlier step keeps its name";
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Restore 2 Receipts")) << "named by what the undo did";
    ASSERT_TRUE(undo->canRedo());

    undo->redo();
    settle();
    EXPECT_EQ(
        shell(QStringLiteral("SELECT ZNOTES FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL ORDER BY ZNOTES")),
        QStringLiteral("R0\nR1"));
    EXPECT_FALSE(context.hasChanges());
    // The redo deletes the two receipts that the undo had selected, so nothing remains selected.
    EXPECT_TRUE(library->selection().isEmpty());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete 2 Receipts"));

    undo->undo();
    settle();
    EXPECT_EQ(receiptsInStore(), before) << "a second undo after redo";
    // Guards the comparisons above: if the snapshot did not show a deletion, they would hold even
    // when undo did nothing.
    EXPECT_NE(deleted, before);
}

TEST_F(LibraryModelOperationsTest, undoingAStepOfAClosedWindowChangesNothing)
{
    // The window hands its own undo manager to the context, which outlives the model.
    foundation::UndoManager windowUndo;
    auto& context = container_->mainContext();
    // Set before the receipts are added and before the model exists, so both the inserts and the
    // deletion are recorded in this manager.
    context.setUndoManager(&windowUndo);
    const auto made = addReceipts(context, 2);
    settle(); // the inserts are a step of their own
    auto library = model();
    auto actions = makeActions(*library);
    actions->deleteOrRestore(idSet(made));
    settle();
    const QString deleted = receiptsInStore();
    // Makes sure a step is there to undo; otherwise the unchanged store at the end would prove
    // nothing.
    ASSERT_TRUE(windowUndo.canUndo());

    // The actions go first because they were built on the model. The step they registered stays in
    // the manager, so the undo below runs after both are gone and must not touch them.
    actions.reset();
    library.reset();
    windowUndo.undo();
    settle();

    EXPECT_EQ(receiptsInStore(), deleted);
    EXPECT_FALSE(context.hasChanges());
    // The context belongs to the container and outlives this function, while the undo manager is a
    // local. Clearing it keeps the context from holding a pointer to a destroyed object.
    context.setUndoManager(nullptr);
}

TEST_F(LibraryModelOperationsTest, theDeleteCommandInRecentlyDeletedOnlyAsksToDeleteForGood)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 2);
    made[0]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
    ASSERT_TRUE(context.save().ok());
    library->setScope(ReceiptFilter::Scope::recentlyDeleted());
    library->setSelection({made[0]->id()});
    const QString before = receiptsInStore();

    actions->deleteSelection();

    // The command just records which ids are to be confirmed for deletion; the unchanged snapshot
    // below shows that no row is touched yet.
    EXPECT_EQ(library->deletingForever(), std::optional<QSet<QUuid>>(QSet<QUuid>{made[0]->id()}));
    EXPECT_EQ(receiptsInStore(), before);

    // Elsewhere the same command moves the selection to Recently Deleted.
    library->setScope(ReceiptFilter::Scope::all());
    library->setSelection({made[1]->id()});
    actions->deleteSelection();
    // Receipt 0 was deleted at the start and receipt 1 just now, so no live receipt is left.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL")),
              QStringLiteral("0"));
}

// ---------------------------------------------------------------------------
// Combining, with undo

TEST_F(LibraryModelOperationsTest, combiningKeepsTheHighestInTheListAndUndoRedoReplayItInTheStore)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 3);
    // Each receipt gets one attachment, so the store starts with three. Their file names differ,
    // which keeps them apart in the snapshot.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(capture::AttachmentActions::attachData(pngBytes(i == 0 ? Qt::red : Qt::blue),
                                                           QStringLiteral("scan%1.png").arg(i), *made[i]));
    ASSERT_TRUE(context.save().ok());
    library->reload();
    settle();
    const QString before = receiptsInStore();
    foundation::UndoManager* undo = context.undoManager();

    // The ids come as an unordered set, so the receipt to keep is found by its place in the list:
    // made[0] has the newest date and stands at the top.
    actions->combineReceipts(idSet(made));
    settle();

    EXPECT_EQ(library->selection(), QSet<QUuid>{made[0]->id()});
    EXPECT_EQ(library->scrollRequest(), std::optional<QUuid>(made[0]->id()));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Combine 3 Receipts"));
    // The first column tells whether a receipt is live, the second whether its notes hold both
    // other names. instr() gives 0 when the text is absent. R0 gives 1|1 after taking over the
    // notes, while R1 and R2 give 0|0, being deleted and still holding just their own.
    const QString combined = QStringLiteral("SELECT ZDELETEDAT IS NULL, instr(ZNOTES, 'R1') > 0 AND "
                                            "instr(ZNOTES, 'R2') > 0 FROM ZRECEIPT ORDER BY Z_PK");
    EXPECT_EQ(shell(combined), QStringLiteral("1|1\n0|0\n0|0"));
    // The kept receipt's own attachment and one copy from each of the other two.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT WHERE ZRECEIPT = "
                                   "(SELECT Z_PK FROM ZRECEIPT WHERE hex(ZID) = '%1')")
                        .arg(sqlID(made[0]))),
              QStringLiteral("3"));

    undo->undo();
    settle();
    // The snapshot covers attachments and notes, so undo has to remove the two copies and restore
    // the old notes as well as bring back the two receipts.
    EXPECT_EQ(receiptsInStore(), before);
    EXPECT_EQ(library->selection(), idSet(made));
    EXPECT_FALSE(context.hasChanges());

    undo->redo();
    settle();
    EXPECT_EQ(shell(combined), QStringLiteral("1|1\n0|0\n0|0"));
    // Three originals and two copies. The originals stay with the receipts in Recently Deleted,
    // which is why the total is 5 and not 3.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT")), QStringLiteral("5"))
        << "the two copies made again";
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Combine 3 Receipts"));

    // The redo created new copies, so this undo must remove those and not look for the pair that
    // the first undo already removed.
    undo->undo();
    settle();
    EXPECT_EQ(receiptsInStore(), before) << "undo after redo";
}

TEST_F(LibraryModelOperationsTest, combiningWithAReceiptInRecentlyDeletedDoesNothing)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 2);
    made[1]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
    ASSERT_TRUE(context.save().ok());
    library->reload();
    const QString before = receiptsInStore();
    // Adding the receipts may itself have left something to undo, so the test compares the state
    // before and after instead of expecting a fixed answer.
    const bool couldUndo = context.undoManager()->canUndo();

    actions->combineReceipts(idSet(made));
    settle();

    EXPECT_EQ(receiptsInStore(), before);
    EXPECT_EQ(context.undoManager()->canUndo(), couldUndo);
    EXPECT_TRUE(library->selection().isEmpty());
}

// ---------------------------------------------------------------------------
// Confirming

TEST_F(LibraryModelOperationsTest, confirmAndNextMovesToTheNextReceiptNeedingReviewThenAboveThenNone)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 4, ReviewState::needsReview);
    // Set directly and not through an action, so this receipt adds nothing to the confirmation
    // count and gets no merchant.
    made[2]->setReviewState(ReviewState::confirmed);
    ASSERT_TRUE(context.save().ok());
    library->reload();
    settle();

    // Starts in the middle of the list. Confirming R1 skips R2, already confirmed, and selects R3;
    // confirming R3 finds nothing below and goes to R0 at the top; confirming R0 leaves nothing to
    // select.
    library->setSelection({made[1]->id()});
    actions->confirmAndNext();
    EXPECT_EQ(library->selection(), QSet<QUuid>{made[3]->id()}) << "the next below, skipping confirmed";
    actions->confirmAndNext();
    EXPECT_EQ(library->selection(), QSet<QUuid>{made[0]->id()}) << "from the top when none is below";
    actions->confirmAndNext();
    EXPECT_TRUE(library->selection().isEmpty()) << "the last one";

    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1")),
              QStringLiteral("0"));
    // One for each confirmAndNext() call. The count is kept in the settings, so the prompt can
    // build on it across launches.
    EXPECT_EQ(defaults_->integer(QStringLiteral("review.confirmed")), std::optional<qint64>(3));
    EXPECT_FALSE(library->asksForReview()) << "no launch days recorded";
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZMERCHANT")), QStringLiteral("3"))
        << "each confirmed receipt links its merchant";
}

TEST_F(LibraryModelOperationsTest, confirmingTheLastReceiptNeedingReviewAsksForAReviewWhenThePromptSaysSo)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 2, ReviewState::needsReview);
    library->reload();
    // The first launch and the four launch days already satisfy the prompt, so the outcome depends
    // on the count and on whether a receipt is left to review. Starting from 18, the two
    // confirmations bring the count to 19 and then 20.
    defaults_->setValue(QStringLiteral("review.firstLaunch"), QDateTime::currentDateTimeUtc().addDays(-30));
    defaults_->setValue(QStringLiteral("review.launchDays"),
                        QVariantList{QStringLiteral("2026-01-01"), QStringLiteral("2026-01-02"),
                                     QStringLiteral("2026-01-03"), QStringLiteral("2026-01-04")});
    defaults_->setValue(QStringLiteral("review.confirmed"), 18);

    library->setSelection({made[0]->id()});
    actions->confirmAndNext();
    EXPECT_FALSE(library->asksForReview()) << "another receipt still needs review";
    // Needs no new selection, because the first call has already moved it to the other receipt.
    actions->confirmAndNext();
    EXPECT_TRUE(library->asksForReview()) << "the 20th confirmation, and none left";
}

TEST_F(LibraryModelOperationsTest, theConfirmAndNextCommandGoesThroughTheInspectorWhenItIsShown)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 2, ReviewState::needsReview);
    // Still marked as needing review but in Recently Deleted, so it must not be offered as the
    // next receipt.
    made[1]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
    ASSERT_TRUE(context.save().ok());
    library->reload();
    library->setSelection({made[0]->id()});
    ASSERT_TRUE(actions->canConfirmAndNext());

    library->setShowsInspector(true);
    // With the inspector shown, the command just raises the request counter and leaves the receipt
    // as it is; the confirming is left to whoever answers the request. With it hidden, the second
    // call below confirms directly and the counter stays at 1.
    actions->confirmAndNextCommand();
    EXPECT_EQ(library->confirmRequest(), 1);
    EXPECT_EQ(made[0]->reviewState(), ReviewState::needsReview);

    library->setShowsInspector(false);
    actions->confirmAndNextCommand();
    EXPECT_EQ(library->confirmRequest(), 1);
    EXPECT_EQ(made[0]->reviewState(), ReviewState::confirmed);
    EXPECT_FALSE(actions->canConfirmAndNext()) << "nothing selected";

    library->setSelection({made[0]->id()});
    EXPECT_FALSE(actions->canConfirmAndNext()) << "already confirmed";
}

TEST_F(LibraryModelOperationsTest, confirmingSeveralConfirmsThoseNeedingReviewAndKeepsTheSelection)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 3, ReviewState::needsReview);
    made[2]->setReviewState(ReviewState::confirmed);
    ASSERT_TRUE(context.save().ok());
    library->reload();
    // Selects one receipt while three are passed in, so the test can tell the ids given from the
    // selection. Unlike confirmAndNext(), this command does not move on.
    library->setSelection({made[0]->id()});

    actions->confirmReceipts(idSet(made));

    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1")),
              QStringLiteral("0"));
    // Two and not three: the receipt that was already confirmed is not counted again.
    EXPECT_EQ(defaults_->integer(QStringLiteral("review.confirmed")), std::optional<qint64>(2));
    EXPECT_EQ(library->selection(), QSet<QUuid>{made[0]->id()});
}

// ---------------------------------------------------------------------------
// Select All

TEST_F(LibraryModelOperationsTest, selectAllSelectsEveryRowOnlyWhileReceiptsAreShown)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 3);
    library->reload();

    // While another destination is shown, Select All must neither select hidden rows nor ask for
    // the list's focus. The focus request is a counter, so it stays at 0 here and reaches 1 after
    // the call that works.
    library->setDestination(Destination::insights);
    library->selectAll();
    EXPECT_TRUE(library->selection().isEmpty());
    EXPECT_EQ(library->listFocusRequest(), 0);

    library->setDestination(Destination::receipts);
    library->selectAll();
    EXPECT_EQ(library->selection(), idSet(made));
    EXPECT_EQ(library->listFocusRequest(), 1);
}

// ---------------------------------------------------------------------------
// Duplicating and attaching

TEST_F(LibraryModelOperationsTest, duplicatesStandAtTheTopSelectedAndTheListScrollsToTheFirst)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 3);
    made[2]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
    ASSERT_TRUE(context.save().ok());
    library->reload();

    library->setScope(ReceiptFilter::Scope::recentlyDeleted());
    // Nothing is duplicated while Recently Deleted is in view, even though two of the ids given
    // belong to live receipts.
    actions->duplicateReceipts(idSet(made));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("3"));

    library->setScope(ReceiptFilter::Scope::all());
    actions->duplicateReceipts({made[2]->id()});
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("3"))
        << "only receipts in Recently Deleted: nothing";

    // In a mix, the live R0 and R1 are copied and the deleted R2 is passed over, so three rows
    // become five.
    actions->duplicateReceipts(idSet(made));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNOTES FROM ZRECEIPT ORDER BY Z_PK")),
              QStringLiteral("R0\nR1\nR2\nR0\nR1"));
    // Fatal, because the two rows below are read by index.
    ASSERT_GE(library->rows().size(), 2);
    const auto first = library->rows()[0];
    const auto second = library->rows()[1];
    EXPECT_EQ(QSet<QUuid>({first->id(), second->id()}), library->selection());
    EXPECT_FALSE(idSet(made).contains(first->id()));
    EXPECT_EQ(library->scrollRequest(), std::optional<QUuid>(first->id()));
    // The order of the two copies is left open. If the second carries R0's notes, the first must
    // carry R1's; otherwise the first must carry R0's. Either way they cannot both be copies of
    // the same receipt.
    EXPECT_EQ(first->notes(), second->notes() == made[0]->notes() ? made[1]->notes() : made[0]->notes());
}

// ---------------------------------------------------------------------------
// Saved searches

TEST_F(LibraryModelOperationsTest, aSavedSearchShowsItsScopeTextAndTokens)
{
    auto library = model();
    auto& context = library->mainContext();
    auto category =
        insertSaved(context, core::ReceiptCategory::make(QStringLiteral("Tea"), QStringLiteral("cup"),
                                                         QStringLiteral("#FF9500")));
    auto search = core::SavedSearch::make(QStringLiteral("Tea shops"));
    // Scope, text and token all differ from a fresh window's, so each of the checks at the end
    // needs the search to be applied. The search itself is never inserted, as showSavedSearch()
    // takes the object directly.
    search->setQueryData(*ReceiptFilter(ReceiptFilter::Scope::category(category->id()),
                                        QStringLiteral("green"), {ReceiptFilter::Token::business(true)})
                              .encoded());
    auto unreadable = core::SavedSearch::make(QStringLiteral("Broken"));
    unreadable->setQueryData(QByteArray("not json"));

    // Tried first, while no search is active, so that data which cannot be decoded is seen to
    // leave it that way.
    library->showSavedSearch(*unreadable);
    EXPECT_EQ(library->activeSavedSearch(), std::nullopt);

    library->showSavedSearch(*search);
    EXPECT_EQ(library->activeSavedSearch(), std::optional<QUuid>(search->id()));
    EXPECT_EQ(library->scope(), ReceiptFilter::Scope::category(category->id()));
    EXPECT_EQ(library->searchText(), QStringLiteral("green"));
    EXPECT_EQ(library->tokens(), QList<ReceiptFilter::Token>{ReceiptFilter::Token::business(true)});
}

// ---------------------------------------------------------------------------
// The review prompt's decision

TEST_F(LibraryModelOperationsTest, theReviewPromptAsksOnlyWhenEveryConditionHolds)
{
    // Whole seconds, as the settings keep dates to the millisecond.
    const Date now = Date::fromUnixSeconds(1'800'000'000);
    // Writes the four settings afresh for each case, so nothing a previous call stored can affect
    // the next. An empty asked text removes the key, which stands for never having asked.
    const auto prepare = [&](int days, qint64 confirmed, double ageSeconds, const QString& asked) {
        defaults_->setValue(QStringLiteral("review.firstLaunch"),
                            now.addingSeconds(-ageSeconds).toDateTime());
        QVariantList list;
        // The pattern has one digit for the day, so it gives proper dates for up to nine days; the
        // cases use three or four.
        for (int i = 0; i < days; ++i)
            list.append(QStringLiteral("2026-01-0%1").arg(i + 1));
        defaults_->setValue(QStringLiteral("review.launchDays"), list);
        defaults_->setValue(QStringLiteral("review.confirmed"), confirmed);
        if (asked.isEmpty())
            defaults_->remove(QStringLiteral("review.lastAskedVersion"));
        else
            defaults_->setValue(QStringLiteral("review.lastAskedVersion"), asked);
    };
    struct Case {
        int days;
        qint64 confirmed;
        double age;
        QString asked;
        bool asks;
    };
    const QString current = ReviewPrompt::currentAppVersion();
    // The first case sits exactly on each limit: 4 days, 20 confirmations and 604800 seconds,
    // which is 7 times 86400. The next three each miss one limit by one day, one confirmation or
    // one second. The last two differ in the version last asked about: the current one blocks the
    // question, another does not.
    for (const Case& c :
         {Case{4, 20, 604800, {}, true}, Case{3, 25, 604800, {}, false}, Case{4, 19, 604800, {}, false},
          Case{4, 20, 604799, {}, false}, Case{4, 20, 604800, current, false},
          Case{4, 20, 604800, QStringLiteral("x"), true}}) {
        prepare(c.days, c.confirmed, c.age, c.asked);
        // A stored 19 must answer no, so the call does not add the present confirmation before
        // comparing. The caller has to raise the count first.
        EXPECT_EQ(ReviewPrompt::noteConfirmedReceipt(now, *defaults_), c.asks)
            << c.days << " days, " << c.confirmed << " confirmed, " << c.age << " s";
    }
    defaults_->remove(QStringLiteral("review.firstLaunch"));
    EXPECT_FALSE(ReviewPrompt::noteConfirmedReceipt(now, *defaults_));
}

TEST_F(LibraryModelOperationsTest, eachLaunchNotesItsDayOnceAndTheFirstLaunchOnceKeepingThirtyDays)
{
    const QString days = QStringLiteral("review.launchDays");
    const QString first = QStringLiteral("review.firstLaunch");
    // Built from a plain date and time, which Qt takes as local time, so the days in this test are
    // local calendar days.
    const auto at = [](int year, int month, int day, int hour) {
        return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0)));
    };
    // Reads the list anew at each call. A missing or unreadable list comes back empty, so a failed
    // check shows as a difference rather than a crash.
    const auto stored = [&] {
        QStringList texts;
        for (const QVariant& day : defaults_->list(days).value_or(QVariantList()))
            texts.append(day.toString());
        return texts;
    };

    // The first launch is stored once; the same day twice counts once.
    ReviewPrompt::noteLaunch(at(2026, 3, 9, 8), *defaults_);
    // Late on the same calendar day, 15 hours after the first launch, so it adds no entry.
    ReviewPrompt::noteLaunch(at(2026, 3, 9, 23), *defaults_);
    // Midnight already belongs to the new day. The 10th is absent from the result, as days without
    // a launch are not filled in.
    ReviewPrompt::noteLaunch(at(2026, 3, 11, 0), *defaults_);
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("2026-03-09"), QStringLiteral("2026-03-11")}));
    // Still the time of the first call, 8 o'clock on the 9th; the two later launches leave it
    // alone.
    EXPECT_EQ(defaults_->date(first), at(2026, 3, 9, 8).toDateTime());

    // A first launch of another type stays; a list of something else starts over.
    defaults_->setValue(first, QStringLiteral("yesterday"));
    // Numbers instead of date texts. They must be dropped and not kept beside the new day, so the
    // list ends with one entry.
    defaults_->setValue(days, QVariantList{1, 2});
    ReviewPrompt::noteLaunch(at(2026, 3, 12, 9), *defaults_);
    EXPECT_EQ(defaults_->text(first), QStringLiteral("yesterday"));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2026-03-12")});

    // The 31st distinct day drops the oldest.
    defaults_->remove(days);
    // January's 31 days are one more than the list keeps. The 1st falls out, leaving the 2nd to
    // the 31st in order.
    for (int day = 1; day <= 31; ++day)
        ReviewPrompt::noteLaunch(at(2026, 1, day, 12), *defaults_);
    const QStringList kept = stored();
    // Fatal, because front() and back() below need a list that is not empty.
    ASSERT_EQ(kept.size(), 30);
    EXPECT_EQ(kept.front(), QStringLiteral("2026-01-02"));
    EXPECT_EQ(kept.back(), QStringLiteral("2026-01-31"));
}

} // namespace
} // namespace qb::ui
