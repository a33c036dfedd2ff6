/*
 * Checks how LibraryModel reacts to saves, delays its own, and keeps its sort, scope and
 * selection, using stores opened in a temporary folder. A test builds one or more models over a
 * container, changes receipts through the model's own context or a second one, and then looks at
 * signals, counters and rows. Save notices and the reloads they cause are queued, so settle() must
 * run before they show. Delayed saves, background counts and in-memory orderings take longer and
 * are waited for with a spy or a condition. Models in one test share one defaults store, which is
 * how a second model reveals what the first one remembered.
 */
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;

// googletest builds a new fixture object per test, so no files, settings or receipts carry over.
// Members are destroyed in reverse order of declaration: the fixture gives up its container and
// defaults before QTemporaryDir removes the folder beneath them, so dir_ has to stay first.
class LibraryModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the tests run Qt's event loop, which needs an application object.
        testsupport::widgetApplication();
        // A fatal failure here ends SetUp and makes googletest skip the test body, so no test runs
        // without a usable folder.
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        container_ = open(QStringLiteral("Library"));
    }

    // The name becomes a path in the temporary folder, so different names give separate libraries.
    // Tests open "Other" next to "Library" to see what crosses between two stores and what stays
    // in one.
    std::shared_ptr<objectstore::ModelContainer> open(const QString& name)
    {
        auto opened = core::LibraryStore::openContainer(dir_.filePath(name), std::nullopt);
        EXPECT_TRUE(opened.ok());
        return std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    // Without an argument the model works on container_. The false makes it a library file's
    // model, which neither reads nor writes the remembered sort; tests about remembering construct
    // LibraryModel themselves and pass true.
    std::unique_ptr<LibraryModel> model(std::shared_ptr<objectstore::ModelContainer> container = {})
    {
        // The first time is the quiet pause before a scheduled save, kept short here so that tests
        // need not wait long.
        return std::make_unique<LibraryModel>(container ? container : container_, false, QString(),
                                              *defaults_, LibraryModel::Timing{30ms, 30ms});
    }

    // Saves straight away, so one call means one save notice and raises a listening model's
    // dataVersion by one. The caller picks the context: the model's own main context stands for
    // the window's work, a separate one for a save made elsewhere. The receipt is returned so a
    // test can edit it later and leave that edit unsaved.
    std::shared_ptr<core::Receipt> addReceipt(objectstore::ModelContext& context, bool needsReview)
    {
        auto receipt = core::Receipt::make(foundation::Decimal(), QStringLiteral("EUR"));
        if (needsReview)
            receipt->setReviewState(core::ReviewState::needsReview);
        context.insert(receipt);
        EXPECT_TRUE(context.save().ok());
        return receipt;
    }

    // Lets queued save notices arrive.
    static void settle()
    {
        // Several passes give work that a notice itself queues, such as the reload after a save, a
        // turn as well. This handles what is pending and returns; it does not wait for a timer or
        // a background result.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::shared_ptr<objectstore::ModelContainer> container_;
};

// Three edits within one pause must end in a single save. The debounce is seen from both sides:
// nothing stored while edits are fresh, then exactly one save once they stop.
TEST_F(LibraryModelTest, editsCloseTogetherAreSavedOnceAfterTheyGoQuiet)
{
    // A pause long enough that a busy machine settles before it ends.
    auto library = std::make_unique<LibraryModel>(container_, false, QString(), *defaults_,
                                                  LibraryModel::Timing{1s, 30ms});
    auto receipt = addReceipt(library->mainContext(), false);
    // Attached after addReceipt has saved, so the count starts at zero and covers just the edits
    // below.
    QSignalSpy saves(container_->changes(), &objectstore::ContainerChanges::didSave);
    for (const char* notes : {"a", "ab", "abc"}) {
        receipt->setNotes(QString::fromLatin1(notes));
        library->scheduleSave();
    }
    EXPECT_TRUE(library->hasScheduledSave());
    settle();
    EXPECT_EQ(saves.count(), 0) << "nothing is stored per edit";
    EXPECT_TRUE(library->mainContext().hasChanges());
    // The ten seconds are a ceiling for slow machines; the wait ends as soon as the save comes,
    // normally after about one second.
    ASSERT_TRUE(saves.wait(10000));
    // Gives a surplus second save the chance to show before the count is checked.
    settle();
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(library->mainContext().hasChanges());

    // Saving now takes the place of a pending save.
    receipt->setNotes(QStringLiteral("abcd"));
    library->scheduleSave();
    EXPECT_TRUE(library->saveNow().ok());
    EXPECT_FALSE(library->hasScheduledSave());
    // One debounced save plus this direct one. No settle() is needed, because the spy hears
    // didSave while saveNow() is still running; the queued part is how models receive it.
    EXPECT_EQ(saves.count(), 2);
}

// Follows two numbers that part ways under a hold: dataVersion counts saves as their notices
// arrive, while reloads can be put off and merged. Here dataVersion goes 1, 3, 4 as the reload
// count goes 1, 1, 2 up to the last release.
TEST_F(LibraryModelTest, everySaveInTheProcessCountsUpAndReloadsUnlessReloadsAreHeld)
{
    auto library = model();
    EXPECT_TRUE(library->libraryIsEmpty());
    QSignalSpy reloads(library.get(), &LibraryModel::reloaded);
    // Whether the newest reload's special counts have come back: an earlier
    // count may have read the same store and answered first.
    bool counted = false;
    // A reload makes the earlier answer stale, so the flag is cleared there and set again by the
    // next special count.
    QObject::connect(library.get(), &LibraryModel::reloaded, [&] { counted = false; });
    QObject::connect(&library->background(), &LibraryCounts::refreshed, [&](LibraryCounts::Work work) {
        if (work == LibraryCounts::Work::specialCounts)
            counted = true;
    });

    // A second context on the same container, so the save does not come from the model's own
    // context and reaches it purely as a notice.
    objectstore::ModelContext other(*container_);
    addReceipt(other, true);
    settle();
    EXPECT_EQ(library->dataVersion(), 1);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_FALSE(library->libraryIsEmpty());
    // The special lists are counted in the background.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted; }));
    EXPECT_EQ(library->needsReviewCount(), 1);

    // A cell being edited: the count waits, once, for the editing to end.
    library->holdReloads(this);
    addReceipt(other, true);
    addReceipt(other, true);
    settle();
    // Two more saves are counted at once, 1 + 2 = 3, although the rows and the review count still
    // show the state before the hold.
    EXPECT_EQ(library->dataVersion(), 3);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(library->needsReviewCount(), 1);
    library->releaseReloads(this);
    // The owed reload runs inside the release, with no settle() between, and two held saves cost
    // one reload.
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->needsReviewCount() == 3; }));
    // The hold is already gone and nothing is owed, so a repeated release must not reload again.
    library->releaseReloads(this);
    EXPECT_EQ(reloads.count(), 2);

    // Another library's save reaches this window too.
    auto elsewhere = open(QStringLiteral("Other"));
    addReceipt(elsewhere->mainContext(), false);
    settle();
    // The version is not tied to one container: the save in "Other" takes it from 3 to 4.
    EXPECT_EQ(library->dataVersion(), 4);
}

// Guards against reading the rows once per file during an intake. Two saves raise dataVersion to 2
// but give one reload.
TEST_F(LibraryModelTest, savesInOneTurnReloadOnceAfterTheirNotices)
{
    auto library = model();
    // Clears anything queued while the model was built, so the spy below sees just what the two
    // saves cause.
    settle();
    QSignalSpy reloads(library.get(), &LibraryModel::reloaded);
    // The window's own saves (an intake saving file after file): each
    // notice counts, and the rows are read once after them, in a turn of
    // their own.
    addReceipt(library->mainContext(), true);
    addReceipt(library->mainContext(), true);
    // Both saves are done, yet the event loop has not run, so the rows must still be the old,
    // empty ones.
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_TRUE(library->rows().empty());
    settle();
    EXPECT_EQ(library->dataVersion(), 2);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(library->rows().size(), 2u);
}

// The recount of missing bills has its own delay, separate from the reload. Saves close together
// share one recount, while a remote change skips the delay and any hold.
TEST_F(LibraryModelTest, aBurstOfSavesRecountsTheBillsOnceAndARemoteChangeAtOnce)
{
    auto library = model();
    QSignalSpy recounts(library.get(), &LibraryModel::missingBillsRecountDue);
    objectstore::ModelContext other(*container_);
    addReceipt(other, false);
    addReceipt(other, false);
    settle();
    // The notices have arrived by now, so a zero shows that the recount waits for its delay and is
    // not tied to the notice.
    EXPECT_EQ(recounts.count(), 0);
    ASSERT_TRUE(recounts.wait(2000));
    // A second recount from the same burst would turn up here and spoil the count of one.
    settle();
    EXPECT_EQ(recounts.count(), 1);

    library->holdReloads(this);
    QSignalSpy reloads(library.get(), &LibraryModel::reloaded);
    // Works within the call: reload, recount and version are checked right after it without
    // settle(). The version is 2 from the saves plus 1 for this change.
    library->noteRemoteChange();
    EXPECT_EQ(reloads.count(), 1) << "a remote change reloads whatever is held";
    EXPECT_EQ(recounts.count(), 2);
    EXPECT_EQ(library->dataVersion(), 3);
}

// Undo must not leave the store holding the undone text until a later save. Two libraries are
// open, both with unsaved edits, to show that the save stays within the library whose undo manager
// ran.
TEST_F(LibraryModelTest, undoInItsOwnLibrarySavesAtOnceAndNowhereElse)
{
    auto library = model();
    auto otherContainer = open(QStringLiteral("Other"));
    auto otherLibrary = model(otherContainer);
    auto receipt = addReceipt(library->mainContext(), false);
    auto elsewhere = addReceipt(otherLibrary->mainContext(), false);
    settle();

    foundation::UndoManager* undo = library->mainContext().undoManager();
    ASSERT_TRUE(undo);
    // An explicit group makes the edit one closed undo step, which canUndo() then confirms.
    undo->beginUndoGrouping();
    receipt->setNotes(QStringLiteral("typed"));
    undo->endUndoGrouping();
    library->scheduleSave();
    // Left unsaved and unscheduled on purpose: if the undo saved other libraries too, this change
    // would no longer be pending at the end.
    elsewhere->setNotes(QStringLiteral("pending elsewhere"));

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_FALSE(library->hasScheduledSave()) << "the debounced save gives way";
    EXPECT_FALSE(library->mainContext().hasChanges()) << "the undone change is stored at once";
    EXPECT_TRUE(otherLibrary->mainContext().hasChanges()) << "another library is not saved by this undo";
}

// Setters compare before they signal, so views do not refresh for a value they already show.
// Unlike the sort, the preview pane is remembered even by a library file's model, which is what
// model() builds.
TEST_F(LibraryModelTest, fieldsAnnounceOnlyRealChangesAndThePreviewPaneIsRemembered)
{
    auto library = model();
    EXPECT_FALSE(library->showsPreviewPane());
    QSignalSpy pane(library.get(), &LibraryModel::showsPreviewPaneChanged);
    library->setShowsPreviewPane(true);
    library->setShowsPreviewPane(true);
    EXPECT_EQ(pane.count(), 1);
    EXPECT_EQ(defaults_->boolean(QStringLiteral("showsPreviewPane")), true);
    // A second model on the same defaults, built after the change, starts with the pane shown.
    EXPECT_TRUE(model()->showsPreviewPane());

    QSignalSpy request(library.get(), &LibraryModel::columnRequestChanged);
    library->setColumnRequest(core::ColumnRequest::saveSetup(QStringLiteral("Tax")));
    // An equal request built anew counts as no change, so the comparison is by value. The three
    // calls give two signals: set and cleared.
    library->setColumnRequest(core::ColumnRequest::saveSetup(QStringLiteral("Tax")));
    library->setColumnRequest(std::nullopt);
    EXPECT_EQ(request.count(), 2);

    QSignalSpy focus(library.get(), &LibraryModel::listFocusRequestChanged);
    // The focus request is a number to be raised, not a flag: asking twice gives two different
    // values and therefore two signals, where setting true twice would give one.
    library->setListFocusRequest(library->listFocusRequest() + 1);
    library->setListFocusRequest(library->listFocusRequest() + 1);
    EXPECT_EQ(focus.count(), 2);
    EXPECT_TRUE(library->showsInspector());
    EXPECT_TRUE(library->defaultsSuffix().isEmpty());
}

// Names are looked up once and then served from the cache, so a rename shows after a reload and
// not before. The view mode and create request are checked here for signalling real changes only.
TEST_F(LibraryModelTest, namesAreCachedUntilTheNextReload)
{
    auto& context = container_->mainContext();
    auto folder = core::Folder::make(QStringLiteral("Taxes"));
    context.insert(folder);
    ASSERT_TRUE(context.save().ok());
    auto library = model();
    EXPECT_EQ(library->cachedName(folder->id()), QStringLiteral("Taxes"));
    // Renamed in memory and not saved, so no save notice can trigger a reload; the explicit
    // reload() below is what refreshes the name.
    folder->setName(QStringLiteral("Tax 2025"));
    EXPECT_EQ(library->cachedName(folder->id()), QStringLiteral("Taxes")) << "kept until the next reload";
    library->reload();
    EXPECT_EQ(library->cachedName(folder->id()), QStringLiteral("Tax 2025"));

    QSignalSpy mode(library.get(), &LibraryModel::viewModeChanged);
    library->setViewMode(LibraryModel::ViewMode::grid);
    library->setViewMode(LibraryModel::ViewMode::grid);
    EXPECT_EQ(mode.count(), 1);
    QSignalSpy create(library.get(), &LibraryModel::createRequestChanged);
    library->setCreateRequest(LibraryModel::CreateRequest::book);
    // Clearing an already cleared request is silent: book, cleared, cleared gives two signals.
    library->setCreateRequest(std::nullopt);
    library->setCreateRequest(std::nullopt);
    EXPECT_EQ(create.count(), 2);
}

// Sidebar counts arrive some time after the reload that asked for them, so the test waits for a
// value and not for a signal.
TEST_F(LibraryModelTest, theSidebarCountsFollowEveryReloadInTheBackground)
{
    // Set before the model is built, so the counts are already switched on when it starts.
    defaults_->setValue(QStringLiteral("showsSidebarCounts"), true);
    auto& context = container_->mainContext();
    auto book = core::Book::make(QStringLiteral("Home"), std::nullopt);
    context.insert(book);
    ASSERT_TRUE(context.save().ok());
    auto library = model();
    QSignalSpy counts(library.get(), &LibraryModel::sidebarCountsChanged);
    for (int i = 0; i < 2; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(), QStringLiteral("EUR"));
        receipt->setBook(book);
        context.insert(receipt);
    }
    // The receipts were inserted through the container's main context, and the model saves that
    // same context, so one call stores both.
    ASSERT_TRUE(library->saveNow().ok());
    const auto bookScope = core::ReceiptFilter::Scope::book(book->id());
    // An earlier count may still answer with the book empty, so one signal is not proof. The loop
    // checks the value after each wait of up to 50 ms and gives up after 100 rounds, about five
    // seconds. The fallback of -1 keeps a missing entry apart from a real count of zero.
    for (int round = 0; round < 100 && library->sidebarCounts().value(bookScope, -1) != 2; ++round)
        counts.wait(50);
    EXPECT_EQ(library->sidebarCounts().value(bookScope, -1), 2);
}

// A model may be closed with a save still scheduled and notices still to come; neither may reach
// it afterwards.
TEST_F(LibraryModelTest, aModelThatIsGoneHearsNothingMore)
{
    auto library = model();
    auto receipt = addReceipt(library->mainContext(), false);
    receipt->setNotes(QStringLiteral("x"));
    library->scheduleSave();
    library.reset();
    objectstore::ModelContext other(*container_);
    addReceipt(other, false);
    // Delivers the notice while no model exists, so the new one below cannot receive it late.
    settle();
    // Nothing reached the dropped model; a new one sees both receipts.
    auto again = model();
    EXPECT_FALSE(again->libraryIsEmpty());
    // The version counts notices heard by this model, not saves in the store, so it starts at zero
    // although the library already has receipts.
    EXPECT_EQ(again->dataVersion(), 0);
}

// --- Scope, sort and selection ----------------------------------------------

using core::ReceiptSort;
using core::ReceiptThenBy;
using Scope = core::ReceiptFilter::Scope;

// Runs each set of stored values through a main library's model and a library file's model. The
// first restores what is usable and falls back per setting; the second must show the plain
// defaults whatever is stored.
TEST_F(LibraryModelTest, theMainLibraryRestoresItsRememberedSortAndALibraryFileNever)
{
    // What the defaults hold before opening, followed by what the main library's model must then
    // report.
    struct Case {
        std::map<QString, QVariant> stored;
        ReceiptSort sort;
        ReceiptThenBy thenBy;
        bool reversed;
        bool hasField;
        bool ascending;
    };
    const QString field = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The reversal survives for tags but is dropped for merchant. returnBy is not restored, and
    // customField needs a valid field id, so both fall back to dateNewest. In the last case the
    // parts fail separately: "Merchant" does not match because of its capital, the field is no id
    // and "no" is not a boolean, yet the valid "category" is still used as the second key.
    const std::vector<Case> cases{
        {{}, ReceiptSort::dateNewest, ReceiptThenBy::dateNewest, false, false, true},
        {{{QStringLiteral("receiptSort"), QStringLiteral("merchant")},
          {QStringLiteral("receiptSortReversed"), true}},
         ReceiptSort::merchant,
         ReceiptThenBy::dateNewest,
         false,
         false,
         true},
        {{{QStringLiteral("receiptSort"), QStringLiteral("tags")},
          {QStringLiteral("receiptSortReversed"), true}},
         ReceiptSort::tags,
         ReceiptThenBy::dateNewest,
         true,
         false,
         true},
        {{{QStringLiteral("receiptSort"), QStringLiteral("returnBy")}},
         ReceiptSort::dateNewest,
         ReceiptThenBy::dateNewest,
         false,
         false,
         true},
        {{{QStringLiteral("receiptSort"), QStringLiteral("customField")}},
         ReceiptSort::dateNewest,
         ReceiptThenBy::dateNewest,
         false,
         false,
         true},
        {{{QStringLiteral("receiptSort"), QStringLiteral("customField")},
          {QStringLiteral("receiptSortField"), field},
          {QStringLiteral("receiptSortAscending"), false}},
         ReceiptSort::customField,
         ReceiptThenBy::dateNewest,
         false,
         true,
         false},
        {{{QStringLiteral("receiptSort"), QStringLiteral("Merchant")},
          {QStringLiteral("receiptSortThenBy"), QStringLiteral("category")},
          {QStringLiteral("receiptSortField"), QStringLiteral("not an id")},
          {QStringLiteral("receiptSortAscending"), QStringLiteral("no")}},
         ReceiptSort::dateNewest,
         ReceiptThenBy::category,
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        // Otherwise keys from the previous case would remain, and a case that leaves a key out
        // would not test its absence.
        for (const QString& key : defaults_->keys())
            defaults_->remove(key);
        for (const auto& [key, value] : c.stored)
            defaults_->setValue(key, value);
        LibraryModel main(container_, true, QString(), *defaults_, {});
        EXPECT_EQ(main.sort(), c.sort);
        EXPECT_EQ(main.thenBy(), c.thenBy);
        EXPECT_EQ(main.sortReversed(), c.reversed);
        EXPECT_EQ(main.sortField().has_value(), c.hasField);
        EXPECT_EQ(main.sortAscending(), c.ascending);

        // Opened on the same defaults while the case's values are still stored, so the plain
        // results come from ignoring them.
        LibraryModel file(container_, false, QStringLiteral(".ABC"), *defaults_, {});
        EXPECT_EQ(file.sort(), ReceiptSort::dateNewest);
        EXPECT_EQ(file.thenBy(), ReceiptThenBy::dateNewest);
        EXPECT_FALSE(file.sortReversed());
        EXPECT_FALSE(file.sortField());
        EXPECT_TRUE(file.sortAscending());
    }
}

// A reversed sort is ordered in memory, which normally happens in the background. On opening it
// must be finished before the constructor returns, or the window would first show another order.
TEST_F(LibraryModelTest, aRememberedReversedSortOpensInItsReversedOrder)
{
    auto& context = container_->mainContext();
    QStringList made;
    for (const char* name : {"Books", "Fuel", ""}) {
        auto receipt = core::Receipt::make(foundation::Decimal(1), QStringLiteral("EUR"));
        receipt->setMerchantName(QString::fromLatin1(name));
        if (*name) {
            auto category = core::ReceiptCategory::make(QString::fromLatin1(name), QStringLiteral("tag"),
                                                        QStringLiteral("#112233"));
            context.insert(category);
            receipt->setCategory(category);
        }
        context.insert(receipt);
    }
    ASSERT_TRUE(context.save().ok());
    defaults_->setValue(QStringLiteral("receiptSort"), QStringLiteral("category"));
    defaults_->setValue(QStringLiteral("receiptSortReversed"), true);

    // Opened in the order it shows: reversed, the receipt without a
    // category last in both directions.
    LibraryModel main(container_, true, QString(), *defaults_, {});
    EXPECT_TRUE(main.sortReversed());
    EXPECT_FALSE(main.isOrdering()) << "the window opens in its order";
    QStringList merchants;
    for (const auto& row : main.rows())
        merchants << row->merchantName().value_or(QString());
    // By category name Books precedes Fuel, so the reversal puts Fuel first. Reversing the whole
    // list would have put the uncategorised receipt at the top.
    EXPECT_EQ(merchants, (QStringList{QStringLiteral("Fuel"), QStringLiteral("Books"), QString()}));
}

// The returns scope imposes its own sort for as long as it is shown. That sort is not written to
// the defaults, so the user's choice is still there to come back to.
TEST_F(LibraryModelTest, returnsAreSortedByTheirLastDayAndLeavingThemBringsTheSortBack)
{
    LibraryModel main(container_, true, QString(), *defaults_, {});
    main.setSort(ReceiptSort::dateOldest);
    QSignalSpy reloads(&main, &LibraryModel::reloaded);
    main.setScope(Scope::returns());
    EXPECT_EQ(main.sort(), ReceiptSort::returnBy);
    // The imposed sort is in effect but the stored one is untouched; writing returnBy here would
    // lose dateOldest.
    EXPECT_EQ(defaults_->text(QStringLiteral("receiptSort")), QStringLiteral("dateOldest"));
    main.setScope(Scope::all());
    EXPECT_EQ(main.sort(), ReceiptSort::dateOldest);
    const int afterRoundTrip = reloads.count();
    main.setScope(Scope::all());
    EXPECT_EQ(reloads.count(), afterRoundTrip) << "choosing the scope already shown reloads nothing";

    auto file = model();
    file->setSort(ReceiptSort::merchant);
    file->setScope(Scope::returns());
    file->setScope(Scope::needsReview());
    // A library file has no remembered sort to return to, so it goes to dateNewest and not back to
    // merchant.
    EXPECT_EQ(file->sort(), ReceiptSort::dateNewest);
    EXPECT_EQ(defaults_->text(QStringLiteral("receiptSort")), QStringLiteral("dateOldest"))
        << "a library file never writes the remembered sort";
}

// The second argument asks for a reversed order. Sorts worked out in memory, such as category,
// keep it as a flag; dateOldest carries its direction in itself, so the flag stays off.
TEST_F(LibraryModelTest, columnSortsTurnTheReversalOnlyForSortsOrderedInMemory)
{
    LibraryModel main(container_, true, QString(), *defaults_, {});
    QSignalSpy reloads(&main, &LibraryModel::reloaded);
    main.applyColumnSort(ReceiptSort::category, false);
    EXPECT_EQ(main.sort(), ReceiptSort::category);
    EXPECT_FALSE(main.sortReversed());
    // The first ordering has to finish before its reloads are counted, or its late reload would be
    // taken for the one from the reversal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.isOrdering(); }));
    const int first = reloads.count();
    // The order is found in the background: the reload ends when it comes.
    main.applyColumnSort(ReceiptSort::category, true);
    EXPECT_TRUE(main.sortReversed());
    EXPECT_TRUE(main.isOrdering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloads.count() == first + 1; }));
    EXPECT_FALSE(main.isOrdering());
    EXPECT_EQ(defaults_->boolean(QStringLiteral("receiptSortReversed")), true);

    // Another sort from the menu clears the reversal, and remembers that.
    main.setSort(ReceiptSort::merchant);
    EXPECT_FALSE(main.sortReversed());
    EXPECT_EQ(defaults_->boolean(QStringLiteral("receiptSortReversed")), false);

    main.applyColumnSort(ReceiptSort::dateOldest, true);
    EXPECT_EQ(main.sort(), ReceiptSort::dateOldest);
    EXPECT_FALSE(main.sortReversed());
}

// A custom field sort consists of three stored parts: the sort, the field's id and the direction.
// A second model must recover them together, since the sort cannot be restored without its field.
TEST_F(LibraryModelTest, aCustomFieldSortNamesItsFieldAndIsRemembered)
{
    auto& context = container_->mainContext();
    auto field = core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::text);
    context.insert(field);
    ASSERT_TRUE(context.save().ok());
    LibraryModel main(container_, true, QString(), *defaults_, {});
    // There is no name while another sort is in use, even though the library has a custom field.
    EXPECT_FALSE(main.customSortFieldName());
    main.sortByCustomField(field->id(), false);
    EXPECT_EQ(main.sort(), ReceiptSort::customField);
    EXPECT_EQ(main.customSortFieldName(), QStringLiteral("Project"));
    EXPECT_EQ(defaults_->text(QStringLiteral("receiptSort")), QStringLiteral("customField"));
    EXPECT_EQ(defaults_->boolean(QStringLiteral("receiptSortAscending")), false);

    LibraryModel again(container_, true, QString(), *defaults_, {});
    EXPECT_EQ(again.sort(), ReceiptSort::customField);
    EXPECT_EQ(again.sortField(), field->id());
    EXPECT_FALSE(again.sortAscending());
}

// A prepared bulk change belongs to the receipts selected when it was made, so it must not carry
// over to a different selection. The ids match no receipts, as the rule depends on the selection
// alone.
TEST_F(LibraryModelTest, aNewSelectionDropsThePendingBulkChange)
{
    auto library = model();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    library->setSelection({a});
    core::BulkChange change;
    change.isBusiness = true;
    library->setBulkChange(change);
    library->setSelection({a});
    EXPECT_FALSE(library->bulkChange().isEmpty()) << "the same selection again keeps it";
    // Adding b while keeping a is already a different selection, so the change is dropped.
    library->setSelection({a, b});
    EXPECT_TRUE(library->bulkChange().isEmpty());
}

// folderInView() gives a folder when the scope names an existing one without a filter. A scope of
// another kind, a smart folder and an unknown id give none.
TEST_F(LibraryModelTest, theFolderInViewIsAPlainFolderOnly)
{
    auto& context = container_->mainContext();
    auto plain = core::Folder::make(QStringLiteral("Taxes"));
    auto smart = core::Folder::make(QStringLiteral("Big"));
    // Stored filter data is what makes the folder smart; even a filter with no conditions set is
    // enough.
    smart->setFilterData(core::ReceiptFilter().encoded().value());
    context.insert(plain);
    context.insert(smart);
    ASSERT_TRUE(context.save().ok());
    auto library = model();
    EXPECT_FALSE(library->folderInView());
    library->setScope(Scope::folder(plain->id()));
    ASSERT_TRUE(library->folderInView());
    EXPECT_EQ(library->folderInView()->name(), QStringLiteral("Taxes"));
    library->setScope(Scope::folder(smart->id()));
    EXPECT_FALSE(library->folderInView());
    library->setScope(Scope::folder(QUuid::createUuid()));
    EXPECT_FALSE(library->folderInView());
}

} // namespace
} // namespace qb::ui
