/*
 * Checks how the window model and its receipt actions bring receipts into view, change folders and
 * payments, and open copies of attachments. A test makes a model on a new store in a temporary
 * folder, often with actions on that model, adds receipts through the main context and then asks
 * the model and the receipts what changed. Tests and model share that context, so hasChanges()
 * tells whether an action has saved. Delayed searches and saves and the results of workers need
 * the event loop, which runs in settle() and the waits; a check made before either sees what was
 * done at once.
 */
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Desktop/FileViewer.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "FakeOpener.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using foundation::Decimal;
using Scope = ReceiptFilter::Scope;
namespace AttachmentActions = capture::AttachmentActions;

// Holds the store and the settings but no model: each test makes its own, before or after filling
// the store, as the case needs.
class LibraryModelFocusTest : public testing::Test {
protected:
    // The application object comes first, since the models and their events depend on it. A fatal
    // failure here keeps the test body from running.
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        ASSERT_TRUE(opened.ok());
        container_ = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    // The short delays let a test wait out a debounced save or search in milliseconds. The model
    // shares the container and is given the fixture's settings, so a test can change a setting
    // after making it.
    std::unique_ptr<LibraryModel> model()
    {
        LibraryModel::Timing timing;
        timing.saveDelay = 30ms;
        timing.billsDelay = 30ms;
        timing.searchDelay = 20ms;
        timing.searchIndicatorDelay = 5s;
        return std::make_unique<LibraryModel>(container_, false, QString(), *defaults_, timing);
    }
    // The actions work on `model` by reference. Tests declare them after the model, so that they
    // are destroyed before it.
    static std::unique_ptr<ReceiptActions> makeActions(LibraryModel& model)
    {
        return std::make_unique<ReceiptActions>(model);
    }

    // `count` receipts one day apart, the newest first in the date sort.
    QList<std::shared_ptr<Receipt>> addReceipts(objectstore::ModelContext& context, int count,
                                                const QString& merchant = QStringLiteral("Corner Shop"),
                                                Date first = Date::fromUnixSeconds(1'700'000'000))
    {
        QList<std::shared_ptr<Receipt>> made;
        for (int i = 0; i < count; ++i) {
            // Receipt i has the total i + 1 and a date i days before `first`. made[2], for
            // example, has the total 3 and the time 1'700'000'000 - 172'800 = 1'699'827'200, so
            // index order is also row order in the date sort.
            auto receipt = Receipt::make(Decimal(static_cast<long long>(i + 1)), QStringLiteral("EUR"));
            receipt->setMerchantName(merchant);
            receipt->setPurchaseDate(first.addingSeconds(-86'400.0 * i));
            context.insert(receipt);
            made.append(receipt);
        }
        // Saved before returning, so a later hasChanges() speaks of what the test itself did.
        EXPECT_TRUE(context.save().ok());
        return made;
    }

    // Several turns, because handling one event may post another. It does not wait for timers that
    // are not yet due, so a delayed search or save may still be pending afterwards.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Asks the store on disk in SQL, which shows what was really saved where the objects in memory
    // would show unsaved values too.
    QString shell(const QString& sql) { return testsupport::sqliteShell(container_->path(), sql); }

    // Keeps the order of the rows and any repeated id, so that callers can check the sort and
    // count duplicates.
    static QList<QUuid> ids(const LibraryModel::Rows& rows)
    {
        QList<QUuid> list;
        for (const auto& row : rows)
            list.append(row->id());
        return list;
    }

    static bool lists(const LibraryModel& library, const QUuid& id)
    {
        return ids(library.rows()).contains(id);
    }

    // Declared first and so destroyed last: the folder is removed after the settings and the
    // container that use files in it are released.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::shared_ptr<objectstore::ModelContainer> container_;
};

// --- Bringing receipts into view ------------------------------------------

TEST_F(LibraryModelFocusTest, focusingSelectsScrollsAndShowsTheInspectorEvenForAnUnlistedID)
{
    auto library = model();
    addReceipts(library->mainContext(), 2);
    settle();
    // Hidden beforehand, so that finding it shown below is the work of focusReceipt().
    library->setShowsInspector(false);
    // An id that belongs to no receipt: focusing takes the id as it is and does not look for a row
    // first.
    const QUuid unlisted = QUuid::createUuid();
    library->focusReceipt(unlisted);
    EXPECT_EQ(library->selection(), QSet<QUuid>{unlisted});
    EXPECT_EQ(library->scrollRequest(), unlisted);
    EXPECT_TRUE(library->showsInspector());
}

TEST_F(LibraryModelFocusTest, revealingAListedReceiptKeepsTheSearchAndOneHiddenByItShowsAllReceipts)
{
    auto library = model();
    auto& context = library->mainContext();
    auto book = core::Book::make(QStringLiteral("Travel"), std::nullopt);
    context.insert(book);
    const auto shop = addReceipts(context, 3);
    const auto fuel = addReceipts(context, 2, QStringLiteral("Fuel Stop"));
    // Both merchants share the book, so the book's scope alone would list five receipts and it is
    // the search that hides the fuel ones.
    for (const auto& receipt : shop + fuel)
        receipt->setBook(book);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    // No saved search has this id. It serves as a mark that revealing either keeps or clears.
    const QUuid saved = QUuid::createUuid();

    struct Case {
        const char* name;
        QUuid target;
        bool hiddenBySearch;
    };
    // The rounds share one model, so each sets the whole state again before it reveals its target.
    for (const Case& c : {Case{"listed", shop[2]->id(), false}, Case{"hidden", fuel[1]->id(), true}}) {
        SCOPED_TRACE(c.name);
        library->setScope(Scope::book(book->id()));
        library->setActiveSavedSearch(saved);
        library->setSearchText(QStringLiteral("Corner"));
        library->setTokens({ReceiptFilter::Token::minimumTotal(Decimal(1))});
        // Applies the filter now instead of after the search delay. The three Corner Shop receipts
        // have totals 1, 2 and 3 and pass the minimum of 1; the two fuel receipts fail the text.
        library->reload();
        ASSERT_EQ(library->rows().size(), 3);
        // Another destination and a hidden inspector, so that the reveal has to bring back both.
        library->setDestination(LibraryModel::Destination::insights);
        library->setShowsInspector(false);

        library->revealReceipt(c.target);

        EXPECT_EQ(library->destination(), LibraryModel::Destination::receipts);
        EXPECT_EQ(library->selection(), QSet<QUuid>{c.target});
        EXPECT_EQ(library->scrollRequest(), c.target);
        EXPECT_TRUE(library->showsInspector());
        EXPECT_TRUE(lists(*library, c.target));
        // Clearing the search text alone would not do: the scope, the token and the saved search
        // are given up with it, and 3 + 2 = 5 receipts are listed.
        if (c.hiddenBySearch) {
            EXPECT_EQ(library->activeSavedSearch(), std::nullopt);
            EXPECT_EQ(library->searchText(), QString());
            EXPECT_TRUE(library->tokens().isEmpty());
            EXPECT_EQ(library->scope(), Scope::all());
            EXPECT_EQ(library->rows().size(), 5) << "all receipts";
            // A search still waiting from setSearchText() would run later and could filter the
            // revealed row away again.
            EXPECT_FALSE(library->hasScheduledSearch()) << "no search left to drop the receipt";
        } else {
            // The target was in the rows already, so nothing of what the person had narrowed down
            // to is lost.
            EXPECT_EQ(library->activeSavedSearch(), saved);
            EXPECT_EQ(library->searchText(), QStringLiteral("Corner"));
            EXPECT_EQ(library->tokens().size(), 1);
            EXPECT_EQ(library->scope(), Scope::book(book->id()));
            EXPECT_EQ(library->rows().size(), 3);
        }
    }
}

TEST_F(LibraryModelFocusTest, revealingAReceiptBeyondTheFirstPageLoadsItAndKeepsItSelected)
{
    auto library = model();
    // Index 240 is the 241st receipt by date, which lies past the first page of 200 rows.
    const auto made = addReceipts(library->mainContext(), 250);
    settle();
    library->setSearchText(QStringLiteral("nothing like this"));
    // Makes sure that a search matching nothing is really pending when the reveal comes; the
    // reveal has to cancel it.
    ASSERT_TRUE(library->hasScheduledSearch());
    const QUuid far = made[240]->id();

    library->revealReceipt(far);

    EXPECT_EQ(library->scope(), Scope::all());
    // The first page of 200 rows and the revealed receipt put before them.
    ASSERT_EQ(library->rows().size(), 201);
    EXPECT_EQ(library->rows().first()->id(), far) << "at the top of the rows";
    EXPECT_EQ(library->selection(), QSet<QUuid>{far});
    EXPECT_EQ(library->scrollRequest(), far);
    // The number of matches arrives later than the rows, so it is waited for. The wait also gives
    // a search that was not cancelled the time to run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 250; }));
    EXPECT_FALSE(library->hasScheduledSearch());
    // The next page does not list it twice.
    library->loadMoreIfNeeded(library->rows().last());
    // The remaining 50 receipts include the one already at the top. It is skipped, so 201 + 49 =
    // 250 rows are listed.
    const QList<QUuid> listed = ids(library->rows());
    EXPECT_EQ(listed.size(), 250);
    EXPECT_EQ(listed.count(far), 1);
}

TEST_F(LibraryModelFocusTest, showingInAllPutsAReceiptTheRowsDoNotHoldAtTheTop)
{
    auto library = model();
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 4);
    // A deleted receipt is not among the rows of the all scope, yet it can still be asked for by
    // id.
    made[3]->setDeletedAt(Date::fromUnixSeconds(1'700'100'000));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    library->setScope(Scope::needsReview());
    library->setSearchText(QStringLiteral("Corner"));
    library->setShowsInspector(false);
    library->setDestination(LibraryModel::Destination::recurringBills);

    library->showReceiptInAll(made[3]->id());

    EXPECT_EQ(library->destination(), LibraryModel::Destination::receipts);
    EXPECT_TRUE(library->showsInspector());
    EXPECT_EQ(library->scope(), Scope::all());
    EXPECT_EQ(library->searchText(), QString());
    EXPECT_FALSE(library->hasScheduledSearch());
    // made[3] is the oldest and would come last by date. Its place at the top shows that it was
    // put there and not sorted in.
    EXPECT_EQ(ids(library->rows()),
              (QList<QUuid>{made[3]->id(), made[0]->id(), made[1]->id(), made[2]->id()}));
    EXPECT_EQ(library->selection(), QSet<QUuid>{made[3]->id()});
    EXPECT_EQ(library->scrollRequest(), made[3]->id());

    // A listed receipt is not listed twice.
    library->showReceiptInAll(made[1]->id());
    // made[1] is in the rows already, so this call selects it without adding a second row.
    EXPECT_EQ(ids(library->rows()).count(made[1]->id()), 1);
    EXPECT_EQ(library->selection(), QSet<QUuid>{made[1]->id()});
}

TEST_F(LibraryModelFocusTest, showingWithDuplicatesListsExactlyThoseReceiptsTheGivenOneFirst)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 5);
    settle();
    // Text, token, scope and saved search are each set to something else first, since any of them
    // left in place could hide some of the receipts asked for.
    library->setSearchText(QStringLiteral("Corner"));
    library->setTokens({ReceiptFilter::Token::minimumTotal(Decimal(1))});
    library->setScope(Scope::returns());
    library->setActiveSavedSearch(QUuid::createUuid());

    library->showWithDuplicates(made[2]->id(), {made[4]->id(), made[0]->id()});

    ASSERT_EQ(library->tokens().size(), 1);
    const auto& token = library->tokens().first();
    ASSERT_EQ(token.kind(), ReceiptFilter::Token::Kind::receipts);
    // The token keeps the given order: the receipt asked about, then its duplicates as they were
    // passed.
    EXPECT_EQ(token.payload<QList<QUuid>>(), (QList<QUuid>{made[2]->id(), made[4]->id(), made[0]->id()}));
    EXPECT_EQ(library->scope(), Scope::all());
    EXPECT_EQ(library->searchText(), QString());
    EXPECT_EQ(library->activeSavedSearch(), std::nullopt);
    const QList<QUuid> listed = ids(library->rows());
    // Compared as sets, because this check is about which receipts are listed and not about the
    // order of the rows.
    EXPECT_EQ(QSet<QUuid>(listed.begin(), listed.end()),
              (QSet<QUuid>{made[0]->id(), made[2]->id(), made[4]->id()}));
    EXPECT_FALSE(library->hasScheduledSearch()) << "reloaded at once";
    EXPECT_EQ(library->selection(), QSet<QUuid>{made[2]->id()});
    EXPECT_EQ(library->scrollRequest(), made[2]->id());
    EXPECT_TRUE(library->showsInspector());
}

TEST_F(LibraryModelFocusTest, showingReturnsKeepsTheTypedSearch)
{
    auto library = model();
    addReceipts(library->mainContext(), 2);
    settle();
    library->setSearchText(QStringLiteral("Corner"));
    // The saved search is given up because the scope changes beneath it, while the text the person
    // typed stays and narrows the returns.
    library->setActiveSavedSearch(QUuid::createUuid());
    library->setDestination(LibraryModel::Destination::insights);

    library->showReturns();

    EXPECT_EQ(library->scope(), Scope::returns());
    EXPECT_EQ(library->searchText(), QStringLiteral("Corner"));
    EXPECT_EQ(library->activeSavedSearch(), std::nullopt);
    EXPECT_EQ(library->destination(), LibraryModel::Destination::receipts);
    // The text must also be in the filter that the rows are fetched with, not just in the search
    // field.
    EXPECT_EQ(library->currentFilter().text, QStringLiteral("Corner"));
}

// --- Folders, payments and creation requests -------------------------------

TEST_F(LibraryModelFocusTest, requestingTheKindAlreadyRequestedAnnouncesNothing)
{
    auto library = model();
    QSignalSpy changed(library.get(), &LibraryModel::createRequestChanged);
    library->requestCreate(LibraryModel::CreateRequest::folder);
    library->requestCreate(LibraryModel::CreateRequest::folder);
    // The second request for a folder changes nothing and sends no signal. A request for another
    // kind replaces the pending one and does send it.
    EXPECT_EQ(changed.count(), 1);
    library->requestCreate(LibraryModel::CreateRequest::tag);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(library->createRequest(), LibraryModel::CreateRequest::tag);
}

TEST_F(LibraryModelFocusTest, plainFoldersAreEveryNonSmartFolderBySortOrderThenNameWithNumbersByValue)
{
    auto& context = container_->mainContext();
    // Makes a folder and, if one is given, puts it inside `parent`. The order of the calls below
    // differs from the expected order, so the sort has to do the work.
    auto folder = [&](const QString& name, qint64 order, const std::shared_ptr<core::Folder>& parent = {}) {
        auto made = core::Folder::make(name);
        made->setSortOrder(order);
        context.insert(made);
        if (parent)
            made->setParent(parent);
        return made;
    };
    auto top = folder(QStringLiteral("Work"), 1);
    folder(QStringLiteral("folder 10"), 0);
    folder(QStringLiteral("Folder 2"), 0);
    folder(QStringLiteral("Inside"), 0, top);
    auto smart = folder(QStringLiteral("Big ones"), 0);
    // Filter data is what makes a folder smart. Even an empty filter counts, so "Big ones" must be
    // left out although its sort order is 0.
    smart->setFilterData(ReceiptFilter().encoded().value());
    ASSERT_TRUE(context.save().ok());
    auto library = model();

    QStringList names;
    for (const auto& plain : library->plainFolders())
        names.append(plain->name());
    // With case ignored and digits compared one by one, "folder 10" would come before "Folder 2";
    // by value, 2 comes before 10. "Inside" precedes its own parent "Work", because sort order 0
    // goes before 1 and nesting plays no part.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Folder 2"), QStringLiteral("folder 10"),
                                  QStringLiteral("Inside"), QStringLiteral("Work")}));
}

TEST_F(LibraryModelFocusTest, whetherAPlainFolderExistsIsKeptWhileOnlyReceiptsAreSaved)
{
    auto library = model();
    auto& context = library->mainContext();
    QSignalSpy told(library.get(), &LibraryModel::dataVersionChanged);
    // Every save of the library is told on the next turn.
    const auto saveAndHear = [&](objectstore::ModelContext& saving) {
        // Earlier signals are dropped, so that the one found belongs to this save. The count is
        // looked at before waiting, since wait() hears only signals sent after it is called.
        told.clear();
        ASSERT_TRUE(saving.save().ok());
        ASSERT_TRUE(told.count() > 0 || told.wait());
    };
    // Asked twice but looked up once: plainFolderChecks() counts the lookups and so shows whether
    // the kept answer was used.
    EXPECT_FALSE(library->hasPlainFolders());
    EXPECT_FALSE(library->hasPlainFolders());
    EXPECT_EQ(library->plainFolderChecks(), 1);

    // Readings and typed fields save receipts alone.
    const auto made = addReceipts(context, 2);
    saveAndHear(context);
    made[0]->setMerchantName(QStringLiteral("Corner Bakery"));
    saveAndHear(context);
    EXPECT_FALSE(library->hasPlainFolders());
    // Still 1: saves that touch receipts alone leave the kept answer in place, so typing in a
    // field does not cost a lookup of folders.
    EXPECT_EQ(library->plainFolderChecks(), 1);

    // A smart folder is no plain folder, but its save is read again.
    auto smart = core::Folder::make(QStringLiteral("Big ones"));
    smart->setFilterData(ReceiptFilter().encoded().value());
    context.insert(smart);
    saveAndHear(context);
    EXPECT_FALSE(library->hasPlainFolders());
    // The answer is the same as before, but a folder was saved, so it had to be looked up again.
    EXPECT_EQ(library->plainFolderChecks(), 2);

    // Its search taken away before any save: a plain folder at once.
    smart->setFilterData(std::nullopt);
    // Asked before any save, so the kept answer must also be dropped for an unsaved change to a
    // folder in the context.
    EXPECT_TRUE(library->hasPlainFolders());
    EXPECT_EQ(library->plainFolderChecks(), 3);
    // Saved, so that the other context below can find the folder in the store.
    saveAndHear(context);

    // Another context's delete of it is told as well.
    objectstore::ModelContext other(*container_);
    // The second context has its own object for the folder. Deleting it there touches nothing in
    // the model's context directly, so the model learns of it from the save.
    auto theirs = other.fetch<core::Folder>(objectstore::FetchDescriptor::of<core::Folder>());
    ASSERT_TRUE(theirs.ok());
    ASSERT_EQ(theirs->size(), 1);
    other.deleteObject(theirs->first());
    saveAndHear(other);
    EXPECT_FALSE(library->hasPlainFolders());
    EXPECT_EQ(library->plainFolderChecks(), 4);
}

TEST_F(LibraryModelFocusTest, addingToAFolderChangesOnlyListedReceiptsAndSavesAtOnce)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    auto book = core::Book::make(QStringLiteral("Travel"), std::nullopt);
    context.insert(book);
    auto folder = core::Folder::make(QStringLiteral("Taxes"));
    context.insert(folder);
    const auto made = addReceipts(context, 3);
    // The book holds made[0] and made[1]; made[2] stays outside, and so is not listed once the
    // scope is the book.
    made[0]->setBook(book);
    made[1]->setBook(book);
    ASSERT_TRUE(library->saveNow().ok());
    library->setScope(Scope::book(book->id()));
    ASSERT_EQ(library->rows().size(), 2);

    // Of the two ids asked for, only made[0] is also listed. made[2] is passed to show that an id
    // from outside the rows is left alone.
    actions->addToFolder({made[0]->id(), made[2]->id()}, folder->id());

    // No event loop has run since the action, so the delayed save cannot have done this.
    EXPECT_FALSE(context.hasChanges()) << "saved at once";
    EXPECT_FALSE(library->hasScheduledSave());
    ASSERT_EQ(made[0]->folders().size(), 1);
    EXPECT_EQ(made[0]->folders().first()->id(), folder->id());
    EXPECT_TRUE(made[1]->folders().isEmpty()) << "not asked for";
    EXPECT_TRUE(made[2]->folders().isEmpty()) << "not listed in the window";
}

TEST_F(LibraryModelFocusTest, removingFromTheFolderInViewDoesNothingUnlessAPlainFolderIsShown)
{
    auto& context = container_->mainContext();
    auto plain = core::Folder::make(QStringLiteral("Taxes"));
    auto smart = core::Folder::make(QStringLiteral("Everything"));
    // An empty filter matches every receipt, so the smart folder lists both, just as the book and
    // the all scope do.
    smart->setFilterData(ReceiptFilter().encoded().value());
    auto book = core::Book::make(QStringLiteral("Travel"), std::nullopt);
    context.insert(plain);
    context.insert(smart);
    context.insert(book);
    const auto made = addReceipts(context, 2);
    for (const auto& receipt : made) {
        receipt->setBook(book);
        receipt->setFolders({plain});
    }
    ASSERT_TRUE(context.save().ok());
    auto library = model();
    auto actions = makeActions(*library);

    for (const Scope& scope : {Scope::folder(smart->id()), Scope::book(book->id()), Scope::all()}) {
        library->setScope(scope);
        ASSERT_EQ(library->rows().size(), 2);
        // A pending change works as a marker: any save of the context would clear hasChanges(), so
        // it still being set shows that the action did not save.
        made[1]->setNotes(QStringLiteral("unsaved"));
        actions->removeFromFolderInView({made[0]->id(), made[1]->id()});
        EXPECT_EQ(made[0]->folders().size(), 1);
        EXPECT_TRUE(context.hasChanges()) << "nothing saved";
    }

    library->setScope(Scope::folder(plain->id()));
    ASSERT_EQ(library->rows().size(), 2);
    // The random id matches no row and is passed over. made[1] is listed but not asked for, so it
    // keeps its folder.
    actions->removeFromFolderInView({made[0]->id(), QUuid::createUuid()});
    EXPECT_TRUE(made[0]->folders().isEmpty());
    EXPECT_EQ(made[1]->folders().size(), 1);
    // The whole context is saved, so the pending note on made[1] goes to the store with the change
    // of folder.
    EXPECT_FALSE(context.hasChanges()) << "saved at once";
}

TEST_F(LibraryModelFocusTest, markingPaidTouchesOnlyReceiptsWithAPayByDate)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 3);
    // Only these two have a pay-by date, which is what makes a receipt a bill. made[1] is selected
    // with them but has none.
    made[0]->setPayBy(Date::fromUnixSeconds(1'700'500'000));
    made[2]->setPayBy(Date::fromUnixSeconds(1'700'500'000));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    QSet<QUuid> all;
    for (const auto& receipt : made)
        all.insert(receipt->id());

    const Date before = Date::now();
    actions->markSelectionPaid(all, true);
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(made[0]->paidAt());
    EXPECT_GE(*made[0]->paidAt(), before);
    EXPECT_TRUE(made[2]->paidAt());
    EXPECT_FALSE(made[1]->paidAt()) << "an ordinary receipt is no bill";
    EXPECT_FALSE(context.hasChanges());
    // Counted in the store itself: two rows with a paid date show that the marking was saved and
    // that the third receipt was left out.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZPAIDAT IS NOT NULL")),
              QStringLiteral("2"));

    // Unmarking removes the paid date and reaches only the id given, so made[2] stays paid.
    actions->markSelectionPaid({made[0]->id()}, false);
    EXPECT_FALSE(made[0]->paidAt());
    EXPECT_TRUE(made[2]->paidAt());
    EXPECT_FALSE(context.hasChanges());
}

// --- Quick Look ---------------------------------------------------------------

mode_t modeOf(const QString& path)
{
    // lstat() does not follow a link, so the mode is that of the entry itself and not of something
    // it points to.
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so that
    // a result can be compared with a plain 0600 or 0700.
    return info.st_mode & 07777;
}

// The same colour gives the same bytes on each call, so a test can tell which attachment a copy
// came from by encoding its colour again.
QByteArray jpegOf(Qt::GlobalColor color)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Gives empty bytes for a file that cannot be opened, so an empty result also stands for a missing
// copy.
QByteArray contentsOf(const QUrl& url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testsupport::ScopedVariable;

// Sends the copies to temporary folders of the test's own and catches what would be opened, so no
// real viewer starts and the files left behind can be counted.
class LibraryModelQuickLookTest : public LibraryModelFocusTest {
protected:
    // Quick Look, its copies written on a worker and opened.
    static void quickLook(ReceiptActions& actions)
    {
        // Starts the work and then runs the event loop until it is finished, for up to ten
        // seconds. When there is nothing to write, the condition holds at once.
        actions.quickLookSelection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !actions.isPreparingQuickLook(); }, 10000))
            << "the copies were written";
    }

    void SetUp() override
    {
        LibraryModelFocusTest::SetUp();
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(temporary_.isValid());
    }

    // A saved receipt of `merchant` with one attachment per colour, attached
    // in that order.
    std::shared_ptr<Receipt> receiptWith(objectstore::ModelContext& context, const QString& merchant,
                                         const QList<Qt::GlobalColor>& colors)
    {
        auto receipt = Receipt::make(Decimal(12), QStringLiteral("EUR"));
        receipt->setMerchantName(merchant);
        receipt->setPurchaseDate(Date::fromUnixSeconds(1'700'000'000));
        context.insert(receipt);
        // The attaching order gives the first page order. The name is the same for each
        // attachment, so tests tell them apart by content.
        for (const Qt::GlobalColor color : colors)
            EXPECT_TRUE(
                AttachmentActions::attachData(jpegOf(color), QStringLiteral("scan.jpg"), *receipt).ok());
        EXPECT_TRUE(context.save().ok());
        return receipt;
    }

    // Spelled out here and not asked of the code under test, so the place of the copies is itself
    // checked.
    QString root() const { return QDir(runtime_.path()).filePath(QStringLiteral("QuillbinAttachments")); }
    // The attachment folders in the root folder.
    QStringList copyFolders() const
    {
        return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Members are made in this order: the folders exist before the variables name them, and the
    // variables are set before any test makes its model and actions.
    QTemporaryDir runtime_;
    QTemporaryDir temporary_;
    ScopedVariable runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
    ScopedVariable temporaryVariable_{"TMPDIR", temporary_.path()};
    QList<QUrl> opened_;
    // Declared after `opened_`, which its function appends to. Returning true reports the file as
    // opened.
    desktop::FileViewer::ScopedOpener opener_{[this](const QUrl& file) {
        opened_.append(file);
        return true;
    }};
};

TEST_F(LibraryModelQuickLookTest, nothingOpensWithoutASelectionOrWithoutAttachments)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    receiptWith(context, QStringLiteral("Corner Cafe"), {Qt::red});
    const auto bare = receiptWith(context, QStringLiteral("Bare"), {});
    settle();
    QSignalSpy items(library.get(), &LibraryModel::quickLookItemsChanged);
    QSignalSpy url(library.get(), &LibraryModel::quickLookURLChanged);

    // Nothing is selected yet. The second call has a selection, but a receipt without attachments;
    // the Corner Cafe receipt has one and must not be opened in its place.
    quickLook(*actions);
    library->setSelection({bare->id()});
    quickLook(*actions);

    EXPECT_EQ(library->quickLookURL(), std::nullopt);
    EXPECT_TRUE(library->quickLookItems().isEmpty());
    // The sum is 0 only if neither signal was sent: asking in vain must not even announce an
    // unchanged state.
    EXPECT_EQ(items.count() + url.count(), 0);
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_TRUE(copyFolders().isEmpty());
}

TEST_F(LibraryModelQuickLookTest, pagesThroughTheSelectionsAttachmentsInRowAndPageOrderWrittenPrivately)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto first = receiptWith(context, QStringLiteral("Corner Cafe"), {Qt::red, Qt::green});
    const auto second = receiptWith(context, QStringLiteral("Fuel Stop"), {Qt::blue});
    // Newest first: the second receipt is the first row.
    second->setPurchaseDate(Date::fromUnixSeconds(1'700'100'000));
    // The green page comes before the red one.
    const auto pages = AttachmentActions::orderedAttachments(*first);
    // pages[0] is the red page, attached first; 5 moves it behind the green one.
    pages[0]->setSortOrder(5);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(ids(library->rows()), (QList<QUuid>{second->id(), first->id()}));
    // Copies are then named after the merchant, which gives both pages of the first receipt the
    // same file name.
    defaults_->setValue(QStringLiteral("outgoingFileNaming"), QStringLiteral("merchant"));
    // A set has no order, so the order of the files has to come from the rows and, within a
    // receipt, from the pages.
    library->setSelection({first->id(), second->id()});
    QList<int> order;
    QObject::connect(library.get(), &LibraryModel::quickLookItemsChanged, [&] { order.append(1); });
    QObject::connect(library.get(), &LibraryModel::quickLookURLChanged, [&] { order.append(2); });

    quickLook(*actions);

    const QList<QUrl> items = library->quickLookItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(contentsOf(items[0]), jpegOf(Qt::blue));
    EXPECT_EQ(contentsOf(items[1]), jpegOf(Qt::green));
    EXPECT_EQ(contentsOf(items[2]), jpegOf(Qt::red));
    const QStringList names{QStringLiteral("Fuel Stop.jpeg"), QStringLiteral("Corner Cafe.jpeg"),
                            QStringLiteral("Corner Cafe.jpeg")};
    const QList<std::shared_ptr<core::ReceiptAttachment>> attachments{
        AttachmentActions::orderedAttachments(*second).first(), pages[1], pages[0]};
    for (int i = 0; i < 3; ++i) {
        // Each copy has a folder named by its attachment's id. That is what lets two files called
        // "Corner Cafe.jpeg" exist side by side without one overwriting the other.
        const QString folder = QDir(root()).filePath(foundation::uuid::toString(attachments[i]->id()));
        EXPECT_EQ(items[i], QUrl::fromLocalFile(QDir(folder).filePath(names[i])));
        // Only the owner may read the copies or enter their folders, whatever the process's
        // default mode would allow.
        EXPECT_EQ(modeOf(items[i].toLocalFile()), mode_t(0600));
        EXPECT_EQ(modeOf(folder), mode_t(0700));
    }
    EXPECT_EQ(modeOf(root()), mode_t(0700));
    EXPECT_EQ(library->quickLookURL(), items.first());
    // The list is announced before the file shown, so whoever hears of a new file finds it in the
    // list already.
    EXPECT_EQ(order, (QList<int>{1, 2})) << "the file shown is set last";
    EXPECT_EQ(opened_, items) << "with no panel to page through them, every file opens in a viewer";

    // Paging to another file opens that one.
    library->setQuickLookURL(items[2]);
    EXPECT_EQ(opened_, items + QList<QUrl>{items[2]});
}

TEST_F(LibraryModelQuickLookTest, aMerchantNameCannotTakeACopyOutOfItsFolder)
{
    auto library = model();
    auto actions = makeActions(*library);
    // The name holds slashes, parent steps and a backslash. Used as a path unchanged, it would
    // lead out of the attachment's folder.
    const auto receipt = receiptWith(library->mainContext(), QStringLiteral("../../evil/..\\x"), {Qt::red});
    settle();
    defaults_->setValue(QStringLiteral("outgoingFileNaming"), QStringLiteral("merchant"));
    library->setSelection({receipt->id()});

    quickLook(*actions);

    ASSERT_EQ(library->quickLookItems().size(), 1);
    const QFileInfo copy(library->quickLookItems().first().toLocalFile());
    const QString folder = QDir(root()).filePath(
        foundation::uuid::toString(AttachmentActions::orderedAttachments(*receipt)[0]->id()));
    // The copy lies directly in its attachment's folder, not in a folder below or beside it.
    EXPECT_EQ(copy.absolutePath(), folder);
    EXPECT_FALSE(copy.fileName().contains(u'/'));
    // The copy is the one entry there, hidden ones included, so no part of the name became a
    // folder of its own.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{copy.fileName()});
    EXPECT_EQ(contentsOf(library->quickLookItems().first()), jpegOf(Qt::red));
}

TEST_F(LibraryModelQuickLookTest, invokedAgainItOpensEveryFileAgainAndClosingRemovesTheCopies)
{
    // The desktop's viewers are programs of their own: whether the person
    // closed them is not known, so each Quick Look opens the files again.
    auto library = model();
    auto actions = makeActions(*library);
    const auto receipt =
        receiptWith(library->mainContext(), QStringLiteral("Corner Cafe"), {Qt::red, Qt::blue});
    const auto other = receiptWith(library->mainContext(), QStringLiteral("Fuel Stop"), {Qt::green});
    settle();
    library->setSelection({receipt->id()});
    quickLook(*actions);
    ASSERT_EQ(library->quickLookItems().size(), 2);
    // Two attachments make two folders, one for each copy.
    ASSERT_EQ(copyFolders().size(), 2);
    const QList<QUrl> shown = library->quickLookItems();

    quickLook(*actions);

    // Four openings in all: the same two files, in the same order, once for each ask.
    EXPECT_EQ(opened_, shown + shown);
    EXPECT_EQ(library->quickLookItems(), shown);
    EXPECT_EQ(library->quickLookURL(), shown.first());
    for (const QUrl& file : shown)
        EXPECT_EQ(contentsOf(file).isEmpty(), false) << "the copies are there for the viewers";

    // Another selection: its copy opens, the earlier ones go.
    library->setSelection({other->id()});
    quickLook(*actions);
    ASSERT_EQ(library->quickLookItems().size(), 1);
    EXPECT_EQ(opened_.last(), library->quickLookItems().first());
    for (const QUrl& file : shown)
        EXPECT_FALSE(QFileInfo::exists(file.toLocalFile()));
    // Two folders went and one came, so copies do not pile up as the selection changes.
    EXPECT_EQ(copyFolders().size(), 1);

    // Closed by the window in its own way: the copies go.
    library->setQuickLookURL(std::nullopt);
    EXPECT_TRUE(library->quickLookItems().isEmpty());
    EXPECT_TRUE(copyFolders().isEmpty());
}

TEST_F(LibraryModelQuickLookTest, asksWhileCopiesAreWrittenWaitAndOnlyTheNewestIsShown)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto first = receiptWith(context, QStringLiteral("Corner Cafe"), {Qt::red});
    const auto between = receiptWith(context, QStringLiteral("Fuel Stop"), {Qt::green});
    const auto newest = receiptWith(context, QStringLiteral("Book Nook"), {Qt::blue, Qt::yellow});
    settle();

    // The first ask's copies are written on a worker; the two asks after it
    // come before they are back.
    library->setSelection({first->id()});
    actions->quickLookSelection();
    // Without this the test could pass without an overlap: the later asks must find the first one
    // still at work.
    ASSERT_TRUE(actions->isPreparingQuickLook());
    library->setSelection({between->id()});
    actions->quickLookSelection();
    library->setSelection({newest->id()});
    // Asks for the third time and waits until the work is finished, including the ask that had to
    // wait its turn.
    quickLook(*actions);

    const QList<QUrl> items = library->quickLookItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(contentsOf(items[0]), jpegOf(Qt::blue));
    EXPECT_EQ(contentsOf(items[1]), jpegOf(Qt::yellow));
    EXPECT_EQ(library->quickLookURL(), items.first());
    EXPECT_EQ(opened_, items) << "neither earlier ask opened anything";
    // The two folders are those of the blue and the yellow attachment.
    EXPECT_EQ(copyFolders().size(), 2) << "the first ask's copy went, the one between was never written";
}

TEST_F(LibraryModelQuickLookTest, closedWhileCopiesAreWrittenNothingMoreOpensAndTheCopiesGo)
{
    auto library = model();
    auto actions = makeActions(*library);
    auto& context = library->mainContext();
    const auto shown = receiptWith(context, QStringLiteral("Corner Cafe"), {Qt::red});
    const auto writing = receiptWith(context, QStringLiteral("Fuel Stop"), {Qt::green});
    const auto waiting = receiptWith(context, QStringLiteral("Book Nook"), {Qt::blue});
    settle();
    library->setSelection({shown->id()});
    quickLook(*actions);
    // One file is already open, so the count below can show that the two later asks add none.
    ASSERT_EQ(opened_.size(), 1);

    library->setSelection({writing->id()});
    actions->quickLookSelection();
    ASSERT_TRUE(actions->isPreparingQuickLook());
    library->setSelection({waiting->id()});
    actions->quickLookSelection();
    // Closed by the window before the copies are back.
    library->setQuickLookURL(std::nullopt);
    // Closing does not stop the worker at once, so the test waits for its result to come back and
    // be dropped before it looks for copies.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions->isPreparingQuickLook(); }, 10000));

    EXPECT_EQ(library->quickLookURL(), std::nullopt);
    EXPECT_TRUE(library->quickLookItems().isEmpty());
    EXPECT_EQ(opened_.size(), 1);
    EXPECT_TRUE(copyFolders().isEmpty());

    // An ask after the closing opens as ever.
    quickLook(*actions);
    // The selection is still the Book Nook receipt, whose waiting ask was dropped by the closing,
    // so this opens it for the first time.
    ASSERT_EQ(library->quickLookItems().size(), 1);
    EXPECT_EQ(contentsOf(library->quickLookItems().first()), jpegOf(Qt::blue));
    EXPECT_EQ(opened_.size(), 2);
}

TEST_F(LibraryModelQuickLookTest, theCopiesGoWithTheActions)
{
    auto library = model();
    auto actions = makeActions(*library);
    const auto receipt = receiptWith(library->mainContext(), QStringLiteral("Corner Cafe"), {Qt::red});
    settle();
    library->setSelection({receipt->id()});
    quickLook(*actions);
    // Taken as a string before the reset, so that the path can still be checked once the actions
    // are gone.
    const QString copy = library->quickLookItems().first().toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(copy));

    // The model lives on; it is the end of the actions that removes the copies and their folders.
    actions.reset();

    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(copyFolders().isEmpty());
}

TEST_F(LibraryModelQuickLookTest, theViewerIsGivenLocalFilesOnly)
{
    // A web address and a relative path are both refused before the opener is called, as the empty
    // list below shows.
    EXPECT_FALSE(desktop::FileViewer::open(QUrl(QStringLiteral("https://example.com/a.pdf"))));
    EXPECT_FALSE(desktop::FileViewer::open(QUrl::fromLocalFile(QStringLiteral("relative/a.pdf"))));
    EXPECT_TRUE(opened_.isEmpty());
    const QUrl file = QUrl::fromLocalFile(QDir(runtime_.path()).filePath(QStringLiteral("a.pdf")));
    // No such file was written: an absolute local path is enough for it to be handed to the
    // opener.
    EXPECT_TRUE(desktop::FileViewer::open(file));
    EXPECT_EQ(opened_, QList<QUrl>{file});
}

} // namespace
} // namespace qb::ui
