// Deleting a book, categories or a tag in batches: the dialogs count in the
// store what the receipts' lists counted, the batched deletion ends where
// the single deletion of the library's operations ends (checked against a
// second library the old way), it is one undo step, and a batch whose save
// fails is taken back whole while the batches before it stay.

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Sheets/DeleteBookDialog.h"
#include "QBUI/Sheets/DeleteCategoryDialog.h"
#include "QBUI/Sheets/ProgressSheet.h"
#include "QBUI/Sheets/SidebarActions.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include "SheetFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <functional>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::Receipt;
using Scope = core::ReceiptFilter::Scope;
using Progress = LibraryModel::WorkProgress;

// The lists and receipts both libraries of a case hold: books Home and
// Work, categories Food, Fuel, Medical (a personal tax line) and Ads (a
// business one), tags Trip and Lunch, a merchant that defaults to Food and
// Home, and 90 receipts "r00".. spread over them, one in five in Recently
// Deleted, every third a business expense.
struct Lists {
    std::shared_ptr<core::Book> home, work;
    std::shared_ptr<core::ReceiptCategory> food, fuel, medical, ads;
    std::shared_ptr<core::ReceiptTag> trip, lunch;
};

constexpr int receiptCount = 90;

Lists fill(objectstore::ModelContext& context)
{
    Lists lists;
    lists.home = core::Book::make(QStringLiteral("Home"), std::nullopt);
    lists.work = core::Book::make(QStringLiteral("Work"), std::nullopt);
    const auto category = [&](const char* name, const char* taxLine) {
        auto made = core::ReceiptCategory::make(QString::fromLatin1(name), QStringLiteral("tag"),
                                                QStringLiteral("#8E8E93"));
        if (taxLine)
            made->setTaxLineRaw(QString::fromLatin1(taxLine));
        context.insert(made);
        return made;
    };
    context.insert(lists.home);
    context.insert(lists.work);
    lists.food = category("Food", nullptr);
    lists.fuel = category("Fuel", nullptr);
    lists.medical = category("Medical", "personal.medical");
    lists.ads = category("Ads", "scheduleC.advertising");
    lists.trip = core::ReceiptTag::make(QStringLiteral("Trip"));
    lists.lunch = core::ReceiptTag::make(QStringLiteral("Lunch"));
    context.insert(lists.trip);
    context.insert(lists.lunch);
    auto merchant = core::Merchant::make(QStringLiteral("Corner Shop"));
    context.insert(merchant);
    merchant->setDefaultCategory(lists.food);
    merchant->setDefaultBook(lists.home);
    for (int i = 0; i < receiptCount; ++i) {
        auto receipt = Receipt::make(foundation::Decimal(10 + i), QStringLiteral("EUR"));
        receipt->setNotes(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')));
        receipt->setIsBusiness(i % 3 == 0);
        if (i % 5 == 4)
            receipt->setDeletedAt(foundation::Date::fromUnixSeconds(1'700'000'000));
        context.insert(receipt);
        receipt->setCategory(i % 3 == 2 ? nullptr : (i % 3 == 0 ? lists.food : lists.fuel));
        receipt->setBook(i % 4 == 3 ? lists.work : (i % 4 == 2 ? nullptr : lists.home));
        QList<std::shared_ptr<core::ReceiptTag>> tags;
        if (i % 2 == 0)
            tags.append(lists.trip);
        if (i % 7 == 0)
            tags.append(lists.lunch);
        receipt->setTags(tags);
    }
    return lists;
}

// What both libraries hold, by names: every receipt with its state, book,
// category, business flag and tags, then the lists and the merchant's
// defaults.
QString contents(const QString& store)
{
    return testsupport::sqliteShell(
        store, QStringLiteral(
                   "SELECT r.ZNOTES, r.ZDELETEDAT IS NOT NULL, IFNULL(b.ZNAME, '-'), IFNULL(c.ZNAME, '-'), "
                   "r.ZISBUSINESS FROM ZRECEIPT r LEFT JOIN ZBOOK b ON b.Z_PK = r.ZBOOK LEFT JOIN "
                   "ZRECEIPTCATEGORY c "
                   "ON c.Z_PK = r.ZCATEGORY ORDER BY r.ZNOTES; "
                   "SELECT group_concat(ZNAME) FROM (SELECT ZNAME FROM ZBOOK ORDER BY ZNAME); "
                   "SELECT group_concat(ZNAME) FROM (SELECT ZNAME FROM ZRECEIPTCATEGORY ORDER BY ZNAME); "
                   "SELECT group_concat(ZNAME) FROM (SELECT ZNAME FROM ZRECEIPTTAG ORDER BY ZNAME); "
                   "SELECT m.ZNAME, IFNULL(c.ZNAME, '-'), IFNULL(b.ZNAME, '-') FROM ZMERCHANT m LEFT JOIN "
                   "ZRECEIPTCATEGORY c ON c.Z_PK = m.ZDEFAULTCATEGORY LEFT JOIN ZBOOK b ON b.Z_PK = "
                   "m.ZDEFAULTBOOK;"));
}

// The tags of each receipt, by names, as the store links them.
QString taggings(const QString& store)
{
    const QString join = testsupport::sqliteShell(
        store, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                              "'Z\\_%TAGS' ESCAPE '\\'"));
    const auto entity = [&](const char* name) {
        return testsupport::sqliteShell(
            store,
            QStringLiteral("SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = '%1'").arg(QLatin1String(name)));
    };
    return testsupport::sqliteShell(
        store, QStringLiteral("SELECT r.ZNOTES, t.ZNAME FROM %1 j JOIN ZRECEIPT r ON r.Z_PK = j.Z_%2RECEIPTS "
                              "JOIN ZRECEIPTTAG t ON t.Z_PK = j.Z_%3TAGS ORDER BY r.ZNOTES, t.ZNAME")
                   .arg(join, entity("Receipt"), entity("ReceiptTag")));
}

class ListDeletionTest : public testsupport::SheetFixture {
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        lists_ = fill(context());
        saveSetUp();
    }

    QString state()
    {
        return contents(container_->path()) + QStringLiteral("\n--\n") + taggings(container_->path());
    }

    // Batches of 25, one per turn of the event loop.
    void smallBatches() { actions().setBatching({25, 25, 25, 0ms}); }

    // Every progress the model reported, none as (-1, -1).
    void recordProgress()
    {
        QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [this] {
            progress_.append(model().workProgress().value_or(Progress{-1, -1}));
        });
    }

    Lists lists_;
    QList<Progress> progress_;
};

// ---------------------------------------------------------------------------
// Counting in the store

// Each list's count of live receipts, as the dialogs show it, against the
// count of the list's receipts in memory that the dialogs made before; with
// unsaved changes of the window counted too.
TEST_F(ListDeletionTest, theStoreCountsWhatTheReceiptListsCounted)
{
    // Unsaved: a live Fuel receipt put into Food, a Food receipt deleted,
    // a Trip tag taken off.
    auto found = context().fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(found.ok());
    for (const auto& receipt : *found) {
        if (receipt->notes() == QStringLiteral("r01"))
            receipt->setCategory(lists_.food);
        if (receipt->notes() == QStringLiteral("r03"))
            receipt->setDeletedAt(foundation::Date::now());
        if (receipt->notes() == QStringLiteral("r06"))
            receipt->setTags({});
    }
    const auto live = [](const QList<std::shared_ptr<Receipt>>& receipts) {
        return std::count_if(receipts.begin(), receipts.end(),
                             [](const auto& receipt) { return !receipt->deletedAt(); });
    };
    struct Case {
        const char* name;
        Scope scope;
        qsizetype inMemory;
    };
    const Case cases[] = {
        {"Food", Scope::category(lists_.food->id()), live(lists_.food->receipts())},
        {"Fuel", Scope::category(lists_.fuel->id()), live(lists_.fuel->receipts())},
        {"Medical", Scope::category(lists_.medical->id()), live(lists_.medical->receipts())},
        {"Home", Scope::book(lists_.home->id()), core::LibraryActions::liveReceipts(*lists_.home).size()},
        {"Work", Scope::book(lists_.work->id()), core::LibraryActions::liveReceipts(*lists_.work).size()},
        {"Trip", Scope::tag(lists_.trip->id()), live(lists_.trip->receipts())},
        {"Lunch", Scope::tag(lists_.lunch->id()), live(lists_.lunch->receipts())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SheetSupport::liveReceiptCount(context(), c.scope), c.inMemory);
    }
    EXPECT_EQ(SheetSupport::liveReceiptCount(context(), Scope::category(QUuid::createUuid())), 0);

    DeleteCategoryDialog categories(actions(), {lists_.food->id(), lists_.fuel->id()}, {});
    EXPECT_EQ(categories.receiptCount(), live(lists_.food->receipts()) + live(lists_.fuel->receipts()));
    DeleteBookDialog book(actions(), lists_.home->id());
    EXPECT_EQ(book.liveCount(), core::LibraryActions::liveReceipts(*lists_.home).size());
    context().rollback();
}

// ---------------------------------------------------------------------------
// The batched deletion ends as the single deletion did

struct DeletionCase {
    const char* name;
    // The batched deletion through the window's actions.
    std::function<void(ReceiptActions&, const Lists&)> batched;
    // The same deletion the old way: the library's operations on the whole
    // list in one step.
    std::function<void(objectstore::ModelContext&, const Lists&)> atOnce;
    int changed; // receipts the batches change
    // How many of them the progress reports done, turn after turn.
    QList<int> progress;
};

void PrintTo(const DeletionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListDeletionCases : public ListDeletionTest, public testing::WithParamInterface<DeletionCase> {};

TEST_P(ListDeletionCases, batchesEndWhereTheSingleDeletionEndsAndAreUndoneAsOneStep)
{
    const DeletionCase& c = GetParam();
    // Given the same library twice, one deleted the old way
    auto opened = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Reference")), std::nullopt);
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<objectstore::ModelContainer> reference(std::move(*opened));
    {
        objectstore::ModelContext other(*reference);
        const Lists theirs = fill(other);
        ASSERT_TRUE(other.save().ok());
        c.atOnce(other, theirs);
        ASSERT_TRUE(other.save().ok());
    }
    const QString expected =
        contents(reference->path()) + QStringLiteral("\n--\n") + taggings(reference->path());
    const QString before = state();
    ASSERT_NE(expected, before) << "the deletion changes something";
    smallBatches();
    recordProgress();

    // When the window deletes in batches of 25
    c.batched(actions(), lists_);
    waitForDeletions();

    // Then the library is as the single deletion left the other
    EXPECT_EQ(state(), expected);
    EXPECT_FALSE(context().hasChanges());
    QList<Progress> expectedProgress;
    for (int done : c.progress)
        expectedProgress.append(Progress{done, c.changed, Progress::Work::updatingReceipts});
    expectedProgress.append(Progress{-1, -1});
    EXPECT_EQ(progress_, expectedProgress);

    // and one undo brings everything back, one redo deletes it again
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    waitForDeletions();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(undo().canUndo()) << "the deletion was one step";
    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    waitForDeletions();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(state(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListDeletionCases,
    testing::Values(
        DeletionCase{
            "categoryWithoutDestination",
            [](ReceiptActions& a, const Lists& l) { a.deleteCategories({l.food->id()}, std::nullopt); },
            [](objectstore::ModelContext& c, const Lists& l) {
                (void)core::LibraryActions::deleteCategory(l.food, nullptr, true, c);
            },
            30,
            {0, 25, 30}},
        DeletionCase{
            "categoryIntoAPersonalOne",
            [](ReceiptActions& a, const Lists& l) { a.deleteCategories({l.food->id()}, l.medical->id()); },
            [](objectstore::ModelContext& c, const Lists& l) {
                (void)core::LibraryActions::deleteCategory(l.food, l.medical, true, c);
            },
            30,
            {0, 25, 30}},
        DeletionCase{"twoCategoriesIntoABusinessOne",
                     [](ReceiptActions& a, const Lists& l) {
                         a.deleteCategories({l.food->id(), l.fuel->id()}, l.ads->id());
                     },
                     [](objectstore::ModelContext& c, const Lists& l) {
                         (void)core::LibraryActions::deleteCategory(l.food, l.ads, true, c);
                         (void)core::LibraryActions::deleteCategory(l.fuel, l.ads, true, c);
                     },
                     60,
                     {0, 25, 30, 55, 60}},
        DeletionCase{"bookIntoRecentlyDeleted",
                     [](ReceiptActions& a, const Lists& l) { a.deleteBook(l.home->id(), std::nullopt); },
                     [](objectstore::ModelContext& c, const Lists& l) {
                         // The receipts' dates are not compared: only whether they are deleted.
                         core::LibraryActions::deleteBook(l.home, nullptr, c, foundation::Date::now());
                     },
                     46,
                     {0, 25, 46}},
        DeletionCase{"bookIntoAnother",
                     [](ReceiptActions& a, const Lists& l) { a.deleteBook(l.home->id(), l.work->id()); },
                     [](objectstore::ModelContext& c, const Lists& l) {
                         core::LibraryActions::deleteBook(l.home, l.work, c, foundation::Date::now());
                     },
                     46,
                     {0, 25, 46}},
        DeletionCase{"tag",
                     [](ReceiptActions& a, const Lists& l) { a.deleteTag(l.trip->id()); },
                     [](objectstore::ModelContext& c, const Lists& l) { c.deleteObject(l.trip); },
                     45,
                     {0, 25, 45}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A failing batch

// Another program makes the store refuse changes of receipts once the first
// batch is saved: the second batch is taken back whole, the run stops with
// an alert, the category stays with the receipts not moved, and the first
// batch stays moved, undone as the person's step.
TEST_F(ListDeletionTest, aBatchWhoseSaveFailsIsTakenBackWholeAndTheBatchesBeforeItStay)
{
    smallBatches();
    QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [this] {
        if (model().workProgress() == Progress{25, 30, Progress::Work::updatingReceipts})
            sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, "
                               "'refused'); END;"));
    });
    recordProgress();
    LibraryWindow window(model(), actions(), nullptr);
    QSignalSpy problems(&actions(), &ReceiptActions::deletionProblem);
    const QString inFood =
        QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT r JOIN ZRECEIPTCATEGORY c ON c.Z_PK = r.ZCATEGORY "
                       "WHERE c.ZNAME = '%1'");

    actions().deleteCategories({lists_.food->id()}, lists_.medical->id());
    waitForDeletions();

    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.first().at(0).toString(), QStringLiteral("The category couldn’t be deleted."));
    const QString text = problems.first().at(1).toString();
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("5 receipts could not be changed and keep their category, which was kept. (")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    EXPECT_EQ(progress_, (QList<Progress>{{0, 30, Progress::Work::updatingReceipts},
                                          {25, 30, Progress::Work::updatingReceipts},
                                          {-1, -1}}));
    EXPECT_EQ(sql(inFood.arg(QStringLiteral("Food"))), QStringLiteral("5"));
    EXPECT_EQ(sql(inFood.arg(QStringLiteral("Medical"))), QStringLiteral("25"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY WHERE ZNAME = 'Food'")),
              QStringLiteral("1"));
    EXPECT_FALSE(context().hasChanges()) << "nothing of the failed batch waits for a later save";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QMessageBox*>(QStringLiteral("deletionProblemAlert")); }, 5000));
    EXPECT_EQ(window.progressSheet(), nullptr);

    sql(QStringLiteral("DROP TRIGGER refuse"));
    undoLast();
    EXPECT_EQ(sql(inFood.arg(QStringLiteral("Food"))), QStringLiteral("30"));
    EXPECT_EQ(sql(inFood.arg(QStringLiteral("Medical"))), QStringLiteral("0"));
}

// A deletion asked for while another runs follows it; a tag gone meanwhile
// is nothing to delete.
TEST_F(ListDeletionTest, aSecondDeletionWaitsForTheFirst)
{
    smallBatches();
    QSignalSpy ended(&actions(), &ReceiptActions::batchDeletionEnded);
    actions().deleteTag(lists_.trip->id());
    actions().deleteBook(lists_.work->id(), std::nullopt);
    actions().deleteTag(lists_.trip->id());
    EXPECT_TRUE(actions().isDeletingInBatches());
    waitForDeletions();
    EXPECT_EQ(ended.size(), 3);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME) FROM ZRECEIPTTAG")), QStringLiteral("Lunch"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME) FROM (SELECT ZNAME FROM ZBOOK ORDER BY ZNAME)")),
              QStringLiteral("Home"));
}

// The dialogs close at once and the window shows the progress until the
// last batch is saved.
TEST_F(ListDeletionTest, theDeleteBookSheetClosesAndTheProgressSheetFollowsTheBatches)
{
    smallBatches();
    LibraryWindow window(model(), actions(), nullptr);
    QStringList texts;
    QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [&] {
        if (ProgressSheet* sheet = window.progressSheet())
            texts.append(sheet->text());
    });
    DeleteBookDialog dialog(actions(), lists_.home->id());
    dialog.deleteBook();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    waitForDeletions();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Updating 0 of 46 receipts…"),
                                  QStringLiteral("Updating 25 of 46 receipts…"),
                                  QStringLiteral("Updating 46 of 46 receipts…")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.progressSheet() == nullptr; }, 5000));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZBOOK WHERE ZNAME = 'Home'")), QStringLiteral("0"));
}

// ---------------------------------------------------------------------------
// The receipts change on workers

// The receipts' batches are saved by workers' contexts: the window's main
// context saves only the category's own deletion, and sees each receipt
// moved; undone, it sees them back in the category that came back.
TEST_F(ListDeletionTest, workersSaveTheReceiptsAndTheWindowSeesTheirChangesAndTheirUndo)
{
    smallBatches();
    const auto foodReceipts = lists_.food->receipts();
    ASSERT_EQ(foodReceipts.size(), 30);
    QSet<objectstore::PersistentIdentifier> receiptIDs;
    for (const auto& receipt : foodReceipts)
        receiptIDs.insert(receipt->persistentModelID());
    int mainSaves = 0;
    int receiptsSavedByMain = 0;
    const auto token = context().didSave.connect([&](const objectstore::SaveInfo& info) {
        ++mainSaves;
        for (const auto& id : info.updated)
            receiptsSavedByMain += receiptIDs.contains(id) ? 1 : 0;
    });

    actions().deleteCategories({lists_.food->id()}, lists_.medical->id());
    waitForDeletions();

    EXPECT_EQ(mainSaves, 1) << "the category's deletion";
    EXPECT_EQ(receiptsSavedByMain, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY WHERE ZNAME = 'Food'")),
              QStringLiteral("0"));
    QStringList shown;
    for (const auto& receipt : foodReceipts)
        shown.append(receipt->category() ? receipt->category()->name() : QStringLiteral("-"));
    EXPECT_EQ(shown.count(QStringLiteral("Medical")), 30) << shown.join(u',').toStdString();

    undoLast();

    EXPECT_EQ(receiptsSavedByMain, 0) << "the undo puts the receipts back on workers too";
    shown.clear();
    for (const auto& receipt : foodReceipts)
        shown.append(receipt->category() ? receipt->category()->name() : QStringLiteral("-"));
    EXPECT_EQ(shown.count(QStringLiteral("Food")), 30) << shown.join(u',').toStdString();
    const auto food = SheetSupport::fetchByID<core::ReceiptCategory>(context(), lists_.food->id());
    ASSERT_NE(food, nullptr);
    EXPECT_EQ(food->receipts().size(), 30);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT r JOIN ZRECEIPTCATEGORY c ON c.Z_PK = "
                                 "r.ZCATEGORY WHERE c.ZNAME = 'Food'")),
              QStringLiteral("30"));
}

// The window's rows and sidebar counts wait for the end: no reload while
// the workers change the receipts, then the destination book's rows and
// count hold the deleted book's live receipts too.
TEST_F(ListDeletionTest, theRowsAndSidebarCountsFollowOnceTheDeletionIsDone)
{
    smallBatches();
    defaults_->setValue(core::AppSettings::showsSidebarCountsKey.toString(), true);
    const Scope work = Scope::book(lists_.work->id());
    const auto liveWork = core::LibraryActions::liveReceipts(*lists_.work).size();
    const auto liveHome = core::LibraryActions::liveReceipts(*lists_.home).size();
    ASSERT_GT(liveHome, 0);
    model().setScope(work);
    model().reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().sidebarCounts().value(work, -1) == liveWork; }, 5000));
    ASSERT_EQ(model().rows().size(), liveWork);
    int reloadsWhileDeleting = 0;
    QObject::connect(&model(), &LibraryModel::reloaded, &model(),
                     [&] { reloadsWhileDeleting += model().holdsReload() ? 1 : 0; });

    actions().deleteBook(lists_.home->id(), lists_.work->id());
    waitForDeletions();

    EXPECT_EQ(reloadsWhileDeleting, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().rows().size() == liveWork + liveHome; }, 5000))
        << model().rows().size();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return model().sidebarCounts().value(work, -1) == liveWork + liveHome; }, 5000))
        << model().sidebarCounts().value(work, -1);
}

// An undo asked for while the redo still runs follows it: the library ends
// as it was before the deletion, every redo and undo once more the same.
TEST_F(ListDeletionTest, anUndoWhileTheRedoRunsFollowsIt)
{
    smallBatches();
    const QString before = state();
    actions().deleteBook(lists_.home->id(), lists_.work->id());
    waitForDeletions();
    const QString deleted = state();
    ASSERT_NE(deleted, before);
    undoLast();
    ASSERT_EQ(state(), before);

    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    EXPECT_TRUE(actions().isDeletingInBatches());
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    waitForDeletions();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(state(), before);

    undo().redo();
    waitForDeletions();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(state(), deleted);
}

// A step made after the deletion is undone first; then the deletion, on
// workers; redone, both come back in their order.
TEST_F(ListDeletionTest, aDeletionIsUndoneAndRedoneAfterALaterStepOfItsOwn)
{
    smallBatches();
    const QString before = state();
    actions().deleteBook(lists_.home->id(), lists_.work->id());
    waitForDeletions();
    const QString deleted = state();
    ASSERT_NE(deleted, before);
    settle();
    lists_.work->setName(QStringLiteral("Work renamed"));
    ASSERT_TRUE(model().saveNow().ok());
    const QString renamed = state();
    ASSERT_NE(renamed, deleted);

    undoLast();
    EXPECT_EQ(state(), deleted) << "the rename is undone first";
    undoLast();
    EXPECT_EQ(state(), before);

    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    waitForDeletions();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(state(), deleted);
    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    waitForDeletions();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(state(), renamed);
}

// The window closes while a worker saves a batch: what was saved stays,
// every receipt is in the category or its destination, and the category
// is kept, to be deleted again.
TEST_F(ListDeletionTest, closingTheWindowMidwayLosesNothing)
{
    smallBatches();
    bool closing = false;
    QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [&] {
        if (closing || model().workProgress() != Progress{25, 30, Progress::Work::updatingReceipts})
            return;
        closing = true;
        // Two hops: the next batch goes to its worker first.
        QMetaObject::invokeMethod(
            &model(),
            [this] {
                QMetaObject::invokeMethod(
                    &model(), [this] { actions_.reset(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    actions().deleteCategories({lists_.food->id()}, lists_.medical->id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions_ == nullptr; }, 10000));
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    settle();

    const QString inCategory =
        QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT r JOIN ZRECEIPTCATEGORY c ON c.Z_PK = r.ZCATEGORY "
                       "WHERE c.ZNAME = '%1'");
    const int food = sql(inCategory.arg(QStringLiteral("Food"))).toInt();
    const int medical = sql(inCategory.arg(QStringLiteral("Medical"))).toInt();
    EXPECT_EQ(food + medical, 30);
    EXPECT_GE(medical, 25);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY WHERE ZNAME = 'Food'")),
              QStringLiteral("1"));
    EXPECT_FALSE(context().hasChanges());
}

} // namespace
} // namespace qb::ui
