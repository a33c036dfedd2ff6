// Every operation of the window model that becomes an undo step is undone
// and redone exactly: in the store (read back through a fresh context and by
// the sqlite3 shell) and in the window's rows and selection, alone and
// interleaved with the others.

#include "QBUI/BulkEditor/BulkEditor.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "LibrarySnapshot.h"
#include "PngBytes.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"

#include <QFile>
#include <QMenu>
#include <QTest>

#include <functional>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using foundation::Decimal;
using testsupport::pngBytes;

// Runs operations of a library window against two real libraries and checks that undo puts back
// the earlier state and redo repeats the change. The fixture builds a known set of receipts and
// lists, and each test then runs a step, lets the event loop and the saves settle, and takes a
// State to compare with later ones. A State joins raw store snapshots, a readable text of the
// contents, and the rows and selection of the home window. One parameterized test takes the
// operations singly, with an unrelated earlier step below them on the undo stack; the tests after
// it mix several steps. Snapshots read what has been saved, so settle() has to come between a
// change and the state() that should show it.
QString nameOrNothing(const std::shared_ptr<core::Book>& book)
{
    return book ? book->name() : QString();
}
QString nameOrNothing(const std::shared_ptr<core::ReceiptCategory>& category)
{
    return category ? category->name() : QString();
}
QString nameOrNothing(const std::shared_ptr<core::Merchant>& merchant)
{
    return merchant ? merchant->name() : QString();
}

// Sorts the names before joining them, so the order in which a relationship or a fetch yields its
// objects cannot make two equal sets differ: Trip and Home read as "Home,Trip" either way round.
template <typename Objects>
QString namesOf(const Objects& objects)
{
    QStringList names;
    for (const auto& object : objects)
        names.append(object->name());
    names.sort();
    return names.join(QLatin1Char(','));
}

// What a person sees of a library's receipts and lists, read through a
// context of its own. Without ids, receipts made again by a redo read the
// same as the ones made first.
QString libraryContents(objectstore::ModelContainer& container, bool withIDs)
{
    // Made for each call, so what is read comes from the store and not from objects that a
    // window's context holds with unsaved edits.
    objectstore::ModelContext context(container);
    QStringList lines;
    auto receipts = context.fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>());
    EXPECT_TRUE(receipts.ok());
    for (const auto& receipt : *receipts) {
        // Each file is listed with its sort order, so sorting the texts hides the order of the
        // relationship but still shows a page that changed its place.
        QStringList files;
        for (const auto& attachment : receipt->attachments())
            files.append(attachment->originalFilename().value_or(QString()) + QLatin1Char(':') +
                         QString::number(attachment->sortOrder()));
        files.sort();
        // One line for each receipt, its fields parted by bars; R0 without ids starts
        // "receipt|R0|Shop 0|". The word "receipt" stands in for the id so that the fields keep
        // their places. The deletion and payment dates are reduced to a word or nothing, so a
        // record made again at another moment still reads the same.
        lines.append(QStringList{withIDs ? receipt->id().toString() : QStringLiteral("receipt"),
                                 receipt->notes().value_or(QString()),
                                 receipt->merchantName().value_or(QString()), receipt->total().toString(),
                                 receipt->deletedAt() ? QStringLiteral("deleted") : QStringLiteral("live"),
                                 QString::number(receipt->reviewStateRaw()), receipt->paymentMethodRaw(),
                                 receipt->isBusiness() ? QStringLiteral("business") : QString(),
                                 receipt->paidAt() ? QStringLiteral("paid") : QString(),
                                 nameOrNothing(receipt->book()), nameOrNothing(receipt->category()),
                                 nameOrNothing(receipt->merchant()), namesOf(receipt->tags()),
                                 namesOf(receipt->folders()), files.join(QLatin1Char(','))}
                         .join(QLatin1Char('|')));
    }
    // The fetch asks for no order, so the lines are sorted to make the text depend on the contents
    // alone. Equal lines are both kept, so a receipt and its exact copy still count as two.
    lines.sort();
    auto merchants = context.fetch<core::Merchant>(objectstore::FetchDescriptor::of<core::Merchant>());
    EXPECT_TRUE(merchants.ok());
    // A merchant's default category and repeat months show in no receipt line, so a step that
    // changes only the merchant would go unseen without these lines.
    for (const auto& merchant : *merchants)
        lines.append(QStringLiteral("merchant %1|%2|%3")
                         .arg(merchant->name(), nameOrNothing(merchant->defaultCategory()))
                         .arg(merchant->repeatMonths()));
    auto tags = context.fetch<core::ReceiptTag>(objectstore::FetchDescriptor::of<core::ReceiptTag>());
    auto books = context.fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
    auto folders = context.fetch<core::Folder>(objectstore::FetchDescriptor::of<core::Folder>());
    EXPECT_TRUE(tags.ok() && books.ok() && folders.ok());
    // Lists the names whether or not a receipt uses them, so a tag, book or folder left behind by
    // a step shows up as a difference.
    lines.append(QStringLiteral("tags %1; books %2; folders %3")
                     .arg(namesOf(*tags), namesOf(*books), namesOf(*folders)));
    return lines.join(QLatin1Char('\n'));
}

// A library of its own beside the fixture's, for moves and copies.
struct OtherLibrary {
    // Opens the container first and hands it to the model; the folder is kept because the snapshot
    // of the store needs it as well as the container's path.
    explicit OtherLibrary(const QString& folder, foundation::Defaults& defaults)
        : folder(folder)
    {
        auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
        EXPECT_TRUE(opened.ok());
        // Shared because the model is given it too, while state() goes on reading through this
        // pointer with contexts of its own.
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        model = std::make_unique<LibraryModel>(container, false, QString(), defaults,
                                               testsupport::LibraryFixture::quickTiming());
    }
    QString folder;
    std::shared_ptr<objectstore::ModelContainer> container;
    // Declared after the container, so it is destroyed before this struct lets go of the
    // container.
    std::unique_ptr<LibraryModel> model;
};

// The receipts and lists the operations act on: R0 to R5, confirmed and one
// day apart; R0 and R1 have a scan each, R3 is a bill to pay, R4 is in
// Recently Deleted and R5 needs review.
struct World {
    // The three references are borrowed from the fixture, so a World must not be used once the
    // models or the actions are reset. Copying a World copies references and shared pointers, and
    // both copies mean the same receipts.
    LibraryModel& home;
    // The home window's receipt actions.
    ReceiptActions& actions;
    LibraryModel& work;
    QList<std::shared_ptr<Receipt>> receipts;
    std::shared_ptr<core::ReceiptTag> trip;
    std::shared_ptr<core::Book> studio;
    std::shared_ptr<core::ReceiptCategory> travel;
    std::shared_ptr<core::Folder> taxes;
    std::shared_ptr<core::Merchant> power;
    QString scan; // a file to attach

    // The index is the number in the receipt's notes, 0 to 5; at() requires it to be in range.
    std::shared_ptr<Receipt> operator[](int i) const { return receipts.at(i); }
    // Gives a set, so the order of the numbers is lost and a repeated one counts once; rows()
    // below keeps both the order and the repeats.
    QSet<QUuid> ids(std::initializer_list<int> which) const
    {
        QSet<QUuid> set;
        for (int i : which)
            set.insert(receipts.at(i)->id());
        return set;
    }
    LibraryModel::Rows rows(std::initializer_list<int> which) const
    {
        LibraryModel::Rows list;
        for (int i : which)
            list.append(receipts.at(i));
        return list;
    }
};

// Holds a home window on the fixture's own library and a second library to transfer to. Tests
// reach the receipts through world_, and the undo stack they drive is that of the home window's
// main context, also for steps that change both libraries.
class LibraryModelUndoTest : public testsupport::LibraryFixture {
protected:
    // A failed ASSERT returns from here before world_ is set; googletest then skips the test body
    // but still runs TearDown, which copes with pointers that are empty.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        home_ = makeModel();
        homeActions_ = makeActions(*home_);
        // Lies in a folder of its own in the test's directory, so its store can be compared apart
        // from the home store.
        work_ = std::make_unique<OtherLibrary>(dir_.filePath(QStringLiteral("Work")), *defaults_);
        auto& context = home_->mainContext();
        // Filled in locally and copied into world_ near the end. The braces follow the order in
        // which World declares its members: three references, then seven empty values.
        World world{*home_, *homeActions_, *work_->model, {}, {}, {}, {}, {}, {}, {}};
        for (int i = 0; i < 6; ++i) {
            // The totals run from 1 for R0 to 6 for R5, and shop names and notes are numbered too,
            // so receipts can be told apart in the text even when it leaves out the ids.
            auto receipt = Receipt::make(Decimal(static_cast<long long>(i + 1)), QStringLiteral("EUR"));
            receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
            receipt->setNotes(QStringLiteral("R%1").arg(i));
            receipt->setReviewState(i == 5 ? core::ReviewState::needsReview : core::ReviewState::confirmed);
            // R0 is the newest and each next one is 86,400 seconds older, which puts R5 at
            // 1,699,568,000. No two share a date, so an order by purchase date has no ties.
            receipt->setPurchaseDate(Date::fromUnixSeconds(1'700'000'000).addingSeconds(-86'400.0 * i));
            context.insert(receipt);
            world.receipts.append(receipt);
        }
        // This is 500,000 seconds, a little under six days, after R0's purchase date.
        world[3]->setPayBy(Date::fromUnixSeconds(1'700'500'000));
        // Set on the record directly and not through the window's delete, so R4 starts out deleted
        // as part of the given data.
        world[4]->setDeletedAt(Date::fromUnixSeconds(1'700'000'000));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(capture::AttachmentActions::attachData(
                pngBytes(i == 0 ? Qt::red : Qt::blue), QStringLiteral("scan%1.png").arg(i), *world[i]));
        world.trip = core::ReceiptTag::make(QStringLiteral("Trip"));
        world.studio = core::Book::make(QStringLiteral("Studio"), std::nullopt);
        world.travel = core::ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("airplane"),
                                                   QStringLiteral("#8E8E93"));
        world.taxes = core::Folder::make(QStringLiteral("Taxes"));
        world.power = core::Merchant::make(QStringLiteral("Power Co"));
        context.insert(world.trip);
        context.insert(world.studio);
        context.insert(world.travel);
        context.insert(world.taxes);
        context.insert(world.power);
        // The snapshots and the fresh contexts read the store, so the records must be saved before
        // the first of them is taken.
        ASSERT_TRUE(testsupport::succeeded(context.save()));
        world.scan = dir_.filePath(QStringLiteral("page.png"));
        QFile scan(world.scan);
        ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
        scan.write(pngBytes(Qt::green));
        // Closing writes out what is still buffered, so the file is whole when a test attaches it.
        scan.close();
        world_ = std::make_unique<World>(world);
        // The receipts went into the context directly and not through the model's operations, so
        // the window's rows are read again here.
        home_->reload();
        // The undo group of the setup closes when its event ends, so settling has to come before
        // the stack is cleared; otherwise the setup could still turn up as a step afterwards.
        settle();
        // The setting up is no step a person could undo.
        undo().removeAllActions();
    }

    // Whatever borrows goes before what it borrows from: the world refers to the models and the
    // actions, and the actions were made for the home model.
    void TearDown() override
    {
        fresh_.reset();
        world_.reset();
        homeActions_.reset();
        home_.reset();
        work_.reset();
    }

    // The tests look at this one stack only, so a transfer has to be undone from the home window
    // in both libraries.
    foundation::UndoManager& undo() { return *home_->mainContext().undoManager(); }

    // Lets the current event end (which closes the undo group it opened) and
    // waits for a transfer's worker and the debounced saves of both libraries.
    void settle()
    {
        // Handling one event can post another, so a few rounds are run and not just one.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Waited for before the saves, because a transfer still at work may go on to change either
        // context after it looked saved. The wait ends as soon as the condition holds; 20 seconds
        // is the limit.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !homeActions_->isTransferring(); }, 20000))
            << "the transfer ended";
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return !home_->mainContext().hasChanges() && !work_->model->mainContext().hasChanges();
            },
            5000))
            << "the edits were saved";
        // One more round handles what the saves themselves may have posted, so that a caller reads
        // the window after it has caught up.
        QCoreApplication::processEvents();
    }

    // An earlier step of the person's, which undoing later steps must leave alone.
    void registerEarlierStep()
    {
        // The step touches no record, it only counts. It lies on the stack as a marker: an undo
        // that reaches too far raises the count, and one that stops in the right place leaves
        // "Earlier Work" as the next action name.
        undo().registerUndo([this] { ++earlierStepUndone_; });
        undo().setActionName(QStringLiteral("Earlier Work"));
        // Ends the event so that the marker's group is closed and the operation that follows
        // cannot join it.
        settle();
    }

    // The two store texts are for exact comparison, keys and ids included; contents is the looser
    // view that still matches when a redo makes records anew. Rows keep their order and the
    // selection has none.
    struct State {
        std::string homeStore;
        std::string workStore;
        QString contents; // both libraries, without ids
        QList<QUuid> rows;
        QSet<QUuid> selection;
    };

    // Reads the stores as they are at this moment without waiting for anything, so callers settle
    // first.
    State state()
    {
        State state;
        state.homeStore = testsupport::librarySnapshot(libraryFolder(), container_->path());
        state.workStore = testsupport::librarySnapshot(work_->folder, work_->container->path());
        state.contents = libraryContents(*container_, false) + QStringLiteral("\n--\n") +
                         libraryContents(*work_->container, false);
        for (const auto& row : home_->rows())
            state.rows.append(row->id());
        state.selection = home_->selection();
        return state;
    }

    // The store exactly as in `expected`, ids and keys included, and the
    // window's rows in the same order.
    void expectRestored(const State& expected, const std::string& when)
    {
        // The selection is left to the callers, since what it should be after an undo depends on
        // the operation.
        const State now = state();
        EXPECT_EQ(now.homeStore, expected.homeStore) << when;
        EXPECT_EQ(now.workStore, expected.workStore) << when;
        // Compares with a field and not with the State passed in, so a test has to set
        // expectedContents_ to the contents with ids, taken at the same moment as `expected`,
        // before calling this.
        EXPECT_EQ(libraryContents(*container_, true), expectedContents_) << when;
        EXPECT_EQ(now.rows, expected.rows) << when;
        // An undo is a change like any other and must reach the store too; edits still pending
        // here would mean that it did not.
        EXPECT_FALSE(home_->mainContext().hasChanges()) << when;
    }

    // What the change made, again. Where the redo makes records anew (a
    // combination, a transfer) they have new keys, ids and dates; elsewhere
    // the store is as the change left it, to the byte.
    void expectReapplied(const State& expected, const std::string& when, bool remade)
    {
        const State now = state();
        if (!remade) {
            EXPECT_EQ(now.homeStore, expected.homeStore) << when;
            EXPECT_EQ(now.workStore, expected.workStore) << when;
            EXPECT_EQ(now.rows, expected.rows) << when;
        }
        // Checked in both cases, and covers both libraries, since this text has no ids in it.
        EXPECT_EQ(now.contents, expected.contents) << when;
        EXPECT_EQ(QSet<QUuid>(now.rows.begin(), now.rows.end()),
                  QSet<QUuid>(expected.rows.begin(), expected.rows.end()))
            << when;
        EXPECT_FALSE(home_->mainContext().hasChanges()) << when;
    }

    // The receipt as the store holds it, read through a context of its own.
    std::shared_ptr<Receipt> storedReceipt(const QUuid& id)
    {
        // Kept in a member so that the context outlives this call and the returned receipt can
        // still be read. The next call replaces it, so use a returned receipt before asking for
        // another.
        fresh_ = std::make_unique<objectstore::ModelContext>(*container_);
        auto found =
            fresh_->fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(id)));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        // A failed lookup is already recorded above; an empty receipt is returned in place of null
        // so that callers can go through the pointer without a crash.
        return found.ok() && !found->isEmpty() ? found->first() : Receipt::make(Decimal(0), QString());
    }

    std::unique_ptr<LibraryModel> home_;
    std::unique_ptr<ReceiptActions> homeActions_;
    std::unique_ptr<OtherLibrary> work_;
    std::unique_ptr<objectstore::ModelContext> fresh_;
    std::unique_ptr<World> world_;
    // The home library's contents with ids, which expectRestored() compares with; each test sets
    // it for the state it is about to return to.
    QString expectedContents_;
    int earlierStepUndone_ = 0;
};

// ---------------------------------------------------------------------------
// Each operation alone

// The selection after the step is undone: as it was before the step, or as
// the step left it (less receipts that are gone again), where nothing asks
// for the earlier one back.
enum class SelectionAfterUndo { asBefore, asLeft };

// The functions take the world as an argument because the cases are built when the suite is
// registered, before a fixture exists that they could capture.
struct UndoCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // May be null. Undo steps it leaves lie below the "Earlier Work" marker, which is registered
    // after it.
    std::function<void(World&)> prepare; // not part of the step
    std::function<void(World&)> step;
    SelectionAfterUndo selection = SelectionAfterUndo::asBefore;
    bool redoRemakes = false; // see expectReapplied
};

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const UndoCase& operation, std::ostream* out)
{
    *out << operation.name;
}

void selectOnly(World& w, QSet<QUuid> ids)
{
    w.home.setSelection(std::move(ids));
}

// LibraryModelUndoTest is already a complete fixture, so the parameter is added beside it with
// WithParamInterface and plain tests can go on using the same base.
class UndoEachOperation : public LibraryModelUndoTest, public testing::WithParamInterface<UndoCase> {};

// Goes through prepare, marker, step, undo, redo and undo again, and settles after each. The
// second undo shows that the redo has registered an undo that leads back to the same state, which
// a single round would not.
TEST_P(UndoEachOperation, undoRestoresExactlyTheStateBeforeAndRedoAppliesTheStepAgain)
{
    const UndoCase& operation = GetParam();
    World& w = *world_;
    if (operation.prepare)
        operation.prepare(w);
    // Closes the undo group of the preparation and saves its edits, so neither can run into the
    // marker or the step.
    settle();
    registerEarlierStep();
    const State before = state();
    expectedContents_ = libraryContents(*container_, true);

    operation.step(w);
    settle();
    const State after = state();
    // The two stores are joined, so a change in either library is enough. Without this check an
    // operation that did nothing would pass all the comparisons below.
    ASSERT_NE(after.homeStore + after.workStore, before.homeStore + before.workStore)
        << "the operation changed nothing to undo";
    ASSERT_TRUE(undo().canUndo());
    // The marker was on top before the step, so its name still being there would mean that the
    // step registered nothing.
    ASSERT_NE(undo().undoActionName(), QStringLiteral("Earlier Work")) << "the operation made a step";
    const QSet<QUuid> leftSelection = after.selection;

    undo().undo();
    settle();
    expectRestored(before, "undo");
    // Receipts that the step made are no longer listed after its undo. Had a step left two new
    // copies selected, their ids would drop out of the intersection below and the expected
    // selection would be empty.
    QSet<QUuid> listed;
    for (const auto& row : home_->rows())
        listed.insert(row->id());
    EXPECT_EQ(home_->selection(), operation.selection == SelectionAfterUndo::asBefore
                                      ? before.selection
                                      : leftSelection & listed);
    EXPECT_EQ(earlierStepUndone_, 0) << "the earlier step stays";
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Earlier Work"));
    ASSERT_TRUE(undo().canRedo());

    undo().redo();
    settle();
    expectReapplied(after, "redo", operation.redoRemakes);

    undo().undo();
    settle();
    expectRestored(before, "undo after redo");
    EXPECT_EQ(earlierStepUndone_, 0);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Earlier Work"));
}

// Walks down by exact titles: "Move to Book/Studio" first enters the submenu "Move to Book", then
// triggers "Studio" in it. A path that ends on a submenu triggers nothing, and a title with a
// slash in it cannot be reached. The ASSERT leaves only this function, so a caller carries on
// after a missing item.
void triggerMenuItem(QMenu& menu, const QString& path)
{
    QMenu* current = &menu;
    const QStringList titles = path.split(QLatin1Char('/'));
    for (const QString& title : titles) {
        QAction* found = nullptr;
        for (QAction* action : current->actions()) {
            if (action->text() == title)
                found = action;
        }
        ASSERT_NE(found, nullptr) << title.toStdString();
        if (found->menu())
            current = found->menu();
        else
            found->trigger();
    }
}

// Each case gives a name, an optional preparation, the step, and where they differ from the
// defaults the expected selection and whether a redo makes records anew. A selection is made in
// prepare, so that it belongs to the state that the undo should return to.
INSTANTIATE_TEST_SUITE_P(
    Operations, UndoEachOperation,
    testing::Values(
        UndoCase{"editMerchantName", [](World& w) { selectOnly(w, w.ids({0})); },
                 [](World& w) { ReceiptEdits(w.home).setMerchantName(QStringLiteral("Bakery"), w[0]); }},
        UndoCase{"setCategory", nullptr,
                 [](World& w) { (void)ReceiptEdits(w.home).setCategory(w.travel, w[1]); }},
        UndoCase{"rememberCategoryForMerchant",
                 [](World& w) {
                     // Sets the category on the record itself, so the model has to be told to
                     // save; settle() then waits for that save before the step begins.
                     w[1]->setCategory(w.travel);
                     w.home.scheduleSave();
                 },
                 [](World& w) { ReceiptEdits(w.home).rememberCategoryForMerchant(w[1]); }},
        UndoCase{"bulkEditor",
                 [](World& w) {
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     // The editor is given the rows, but apply() takes no change: it is set on the
                     // model first, so the order of these lines matters. The change mixes a
                     // relationship, the tag, with a plain value, the payment method, and both
                     // must come back in one undo.
                     BulkEditor editor(w.home, w.actions, w.rows({0, 1}));
                     core::BulkChange change;
                     change.addTagIDs = {w.trip->id()};
                     change.paymentMethod = core::PaymentMethod::cash;
                     w.home.setBulkChange(change);
                     ASSERT_TRUE(editor.apply());
                 }},
        UndoCase{"bulkChangeOfReceiptEdits",
                 [](World& w) {
                     selectOnly(w, w.ids({2, 3}));
                 },
                 [](World& w) {
                     core::BulkChange change;
                     change.isBusiness = true;
                     // The receipts come from the window's selection, so the R2 and R3 chosen in
                     // prepare decide what is changed.
                     ASSERT_TRUE(
                         ReceiptEdits(w.home).applyBulkChange(change, w.home.selectedReceipts()).ok());
                 }},
        UndoCase{"deleteSelection", [](World& w) { selectOnly(w, w.ids({2})); },
                 [](World& w) { w.actions.deleteSelection(); }},
        UndoCase{"deleteSeveral",
                 [](World& w) {
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     // The same call serves for deleting and for restoring: here it gets live
                     // receipts, in the next case one that is deleted.
                     w.actions.deleteOrRestore(w.ids({0, 1}));
                 }},
        UndoCase{"restoreTheSelection",
                 [](World& w) {
                     // R4 is in Recently Deleted from the start, so the window has to show that
                     // scope before R4 is selected there.
                     w.home.setScope(ReceiptFilter::Scope::recentlyDeleted());
                     selectOnly(w, w.ids({4}));
                 },
                 [](World& w) { w.actions.deleteOrRestore(w.home.selection()); }, SelectionAfterUndo::asLeft},
        UndoCase{"dropOnRecentlyDeleted", [](World& w) { selectOnly(w, w.ids({3})); },
                 [](World& w) {
                     (void)w.actions.dropReceipts({receiptDragText(w.ids({3}).values())},
                                                  ReceiptFilter::Scope::recentlyDeleted(), Qt::NoModifier);
                 }},
        UndoCase{"moveToBook",
                 [](World& w) {
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     QMenu menu;
                     // Fills a menu that is never shown; triggering its item runs the action as a
                     // click would.
                     MoveToBookMenu::addTo(menu, w.actions, w.ids({0, 1}));
                     triggerMenuItem(menu, QStringLiteral("Move to Book/Studio"));
                 }},
        UndoCase{"tagByDrop",
                 [](World& w) {
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     (void)w.actions.dropReceipts({receiptDragText(w.ids({0, 1}).values())},
                                                  ReceiptFilter::Scope::tag(w.trip->id()), Qt::NoModifier);
                 }},
        UndoCase{"tagInAListCell", nullptr,
                 [](World& w) {
                     // R2 has no tag at the start, so the toggle adds Trip.
                     ListCellCommits commits(w.home);
                     commits.toggleTag(*w[2], w.trip);
                 }},
        UndoCase{"categoryByDrop", nullptr,
                 [](World& w) {
                     (void)w.actions.dropReceipts({receiptDragText(w.ids({2, 3}).values())},
                                                  ReceiptFilter::Scope::category(w.travel->id()),
                                                  Qt::NoModifier);
                 }},
        UndoCase{"addToFolder", nullptr,
                 [](World& w) {
                     w.actions.addToFolder(w.ids({0, 2}), w.taxes->id());
                 }},
        UndoCase{"removeFromFolderInView",
                 [](World& w) {
                     // Puts R0 and R2 in the folder and the step takes out R0 alone, so the undo
                     // has to bring a row back into a list that still holds another.
                     core::Folders::addReceipts(w.rows({0, 2}), w.taxes);
                     (void)w.home.saveNow();
                     // The step is given receipts but no folder, so the folder has to be the one
                     // the window is showing.
                     w.home.setScope(ReceiptFilter::Scope::folder(w.taxes->id()));
                 },
                 [](World& w) { w.actions.removeFromFolderInView(w.ids({0})); }},
        UndoCase{"markPaid", nullptr, [](World& w) { w.actions.markSelectionPaid(w.ids({3}), true); }},
        UndoCase{"confirmReceipts", nullptr, [](World& w) { w.actions.confirmReceipts(w.ids({5})); }},
        UndoCase{"confirmAndNext", [](World& w) { selectOnly(w, w.ids({5})); },
                 [](World& w) { w.actions.confirmAndNext(); }, SelectionAfterUndo::asLeft},
        UndoCase{"duplicate",
                 [](World& w) {
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     w.actions.duplicateReceipts(w.ids({0, 1}));
                 },
                 SelectionAfterUndo::asLeft},
        UndoCase{"combine",
                 [](World& w) {
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     w.actions.combineReceipts(w.ids({0, 1}));
                 },
                 SelectionAfterUndo::asBefore, true},
        UndoCase{"moveToAnotherLibrary",
                 [](World& w) {
                     // Both receipts have a scan, so the files have to travel to the other library
                     // and come back with the undo.
                     selectOnly(w, w.ids({0, 1}));
                 },
                 [](World& w) {
                     (void)w.actions.transferReceipts(w.ids({0, 1}).values(), w.work, true);
                 },
                 SelectionAfterUndo::asLeft, true},
        UndoCase{"copyToAnotherLibrary",
                 [](World& w) {
                     // Pairs a receipt that has a scan with one that has none.
                     selectOnly(w, w.ids({0, 2}));
                 },
                 [](World& w) {
                     (void)w.actions.transferReceipts(w.ids({0, 2}).values(), w.work, false);
                 },
                 SelectionAfterUndo::asBefore, true},
        UndoCase{"newReceipt", nullptr, [](World& w) { (void)w.actions.newReceipt(); }},
        UndoCase{"newReceiptFromTemplate", nullptr,
                 [](World& w) { (void)w.actions.newReceiptFromTemplate(w.power); }},
        UndoCase{"attachFiles", nullptr,
                 [](World& w) {
                     // Attached through intake, as the inspector strip attaches.
                     CaptureCoordinator capture(w.home);
                     // Starts below zero so that any answer ends the wait, even a count of 0,
                     // which then fails the check for 1 at once and not after the full 20 seconds.
                     int attached = -1;
                     capture.attachFiles({w.scan}, w[2], [&attached](int count) { attached = count; });
                     // The callback writes to a local variable and the coordinator is a local too,
                     // so the step must not return before the answer has come.
                     ASSERT_TRUE(QTest::qWaitFor([&] { return attached >= 0; }, 20000));
                     EXPECT_EQ(attached, 1);
                 }},
        UndoCase{"expectEveryMonth", nullptr, [](World& w) { w.actions.expectEveryMonth(w[3]); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Steps interleaved

struct WalkStep {
    // There is no preparation here: changes of scope and selection that a step needs are made
    // inside run.
    const char* name;
    std::function<void(World&)> run;
    bool redoRemakes = false; // see expectReapplied
};

// Takes a state before the first step and after each one, undoes all the way down and then redoes
// all the way up. states[i] is the state before step i and states[i + 1] the one after it, so each
// undo and redo is compared with its own neighbour.
TEST_F(LibraryModelUndoTest, eachStepOfAnInterleavedWalkIsUndoneAndRedoneAlone)
{
    World& w = *world_;
    // The order matters, as later steps build on earlier ones: R0 and R1 are already tagged, moved
    // and categorized when they are combined, and R2 must have been deleted before it can be
    // restored.
    const QList<WalkStep> steps{
        {"tag R0", [](World& w) { ListCellCommits(w.home).toggleTag(*w[0], w.trip); }},
        {"tag R1", [](World& w) { ListCellCommits(w.home).toggleTag(*w[1], w.trip); }},
        {"delete R2",
         [](World& w) {
             w.home.setSelection(w.ids({2}));
             w.actions.deleteSelection();
         }},
        {"edit R3",
         [](World& w) { ReceiptEdits(w.home).setMerchantName(QStringLiteral("Corner Shop"), w[3]); }},
        {"move R0 and R3 to a book",
         [](World& w) {
             QMenu menu;
             MoveToBookMenu::addTo(menu, w.actions, w.ids({0, 3}));
             triggerMenuItem(menu, QStringLiteral("Move to Book/Studio"));
         }},
        {"bulk edit R0 and R1",
         [](World& w) {
             BulkEditor editor(w.home, w.actions, w.rows({0, 1}));
             core::BulkChange change;
             change.categoryID = std::optional<QUuid>(w.travel->id());
             w.home.setBulkChange(change);
             ASSERT_TRUE(editor.apply());
         }},
        {"duplicate R1", [](World& w) { w.actions.duplicateReceipts(w.ids({1})); }},
        {"combine R0 and R1",
         [](World& w) {
             // The steps after this one use only R5, R2 and R3, so none of them relies on R0 or R1
             // still being live.
             w.actions.combineReceipts(w.ids({0, 1}));
         },
         true},
        // R5 has no book, category or tag, which a move would make in the
        // other library for good.
        {"move R5 to another library",
         [](World& w) { (void)w.actions.transferReceipts(w.ids({5}).values(), w.work, true); }, true},
        {"restore R2",
         [](World& w) {
             // The scope changes and changes back within the step, so the state taken after it
             // lists the rows under all receipts and not under Recently Deleted.
             w.home.setScope(ReceiptFilter::Scope::recentlyDeleted());
             w.home.setSelection(w.ids({2}));
             w.actions.deleteOrRestore(w.home.selection());
             w.home.setScope(ReceiptFilter::Scope::all());
         }},
        {"mark R3 paid", [](World& w) { w.actions.markSelectionPaid(w.ids({3}), true); }},
    };

    QList<State> states{state()};
    QStringList contents{libraryContents(*container_, true)};
    for (const WalkStep& step : steps) {
        step.run(w);
        settle();
        states.append(state());
        contents.append(libraryContents(*container_, true));
        // Compares the last two states, which after the first step are states[1] and states[0].
        ASSERT_NE(states.last().homeStore + states.last().workStore,
                  states.at(states.size() - 2).homeStore + states.at(states.size() - 2).workStore)
            << step.name << " changed nothing";
    }

    // Counts from the number of steps down to 1. With 11 steps the first round undoes "mark R3
    // paid", step 10, and expects states[10], the state before it.
    for (qsizetype i = steps.size(); i > 0; --i) {
        ASSERT_TRUE(undo().canUndo()) << steps.at(i - 1).name;
        undo().undo();
        settle();
        expectedContents_ = contents.at(i - 1);
        expectRestored(states.at(i - 1), std::string("undo of ") + steps.at(i - 1).name);
    }
    // The setup cleared the stack and this test registers no marker, so an empty stack after one
    // undo for each step shows that no step left a second entry.
    EXPECT_FALSE(undo().canUndo()) << "one step per operation, no more";

    // Once a redo made records anew, the later states differ in their keys too.
    bool remade = false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(undo().canRedo()) << steps.at(i).name;
        undo().redo();
        settle();
        // Stays true once set. Steps 0 to 6 are compared to the byte; from step 7, the
        // combination, the comparison is by contents, also for the restore of R2 and the payment
        // of R3 that follow.
        remade = remade || steps.at(i).redoRemakes;
        expectReapplied(states.at(i + 1), std::string("redo of ") + steps.at(i).name, remade);
    }
    EXPECT_FALSE(undo().canRedo());
}

// Undoes across two kinds of step made in different places, list cells and the receipt actions:
// the first undo must take back the delete alone, the second only the later of the two tags.
TEST_F(LibraryModelUndoTest, tagTwoDeleteAThirdAndUndoTwiceBringsTheThirdBackAndKeepsTheTags)
{
    World& w = *world_;
    ListCellCommits commits(w.home);
    commits.toggleTag(*w[0], w.trip);
    // Ends the event between the two tags so that each gets an undo group of its own; the second
    // undo below relies on it.
    settle();
    commits.toggleTag(*w[1], w.trip);
    settle();
    const State tagged = state();
    expectedContents_ = libraryContents(*container_, true);
    w.home.setSelection(w.ids({2}));
    w.actions.deleteSelection();
    settle();
    ASSERT_EQ(undo().undoActionName(), QStringLiteral("Delete 1 Receipt"));

    undo().undo();
    settle();
    expectRestored(tagged, "the delete undone");
    EXPECT_EQ(w.home.selection(), w.ids({2})) << "the receipt brought back is selected";

    undo().undo();
    settle();
    // The second undo must not disturb what the first one did, so R2 is read from the store once
    // more.
    EXPECT_FALSE(storedReceipt(w[2]->id())->deletedAt().has_value());
    // Only a receipt whose single tag is Trip has the name between two bars; the closing line,
    // "tags Trip; books", does not match. The count is 2 with both tags on and 1 once R1's has
    // gone.
    EXPECT_EQ(libraryContents(*container_, false).count(QStringLiteral("|Trip|")), 1) << "only R1's tag went";
}

// Undo groups normally close with the event, so two changes in one event could end up in a single
// step. The test makes an edit and a delete without settling in between and expects two steps,
// undone one at a time.
TEST_F(LibraryModelUndoTest, aStepOfTheModelInTheSameEventAsAnEditIsAStepOfItsOwn)
{
    World& w = *world_;
    registerEarlierStep();
    const State before = state();
    const QString contentsBefore = libraryContents(*container_, true);

    // No end of event in between, as when a script or a drop does both.
    ReceiptEdits(w.home).setMerchantName(QStringLiteral("Bakery"), w[0]);
    w.actions.deleteOrRestore(w.ids({1}));
    settle();
    const QString bothDone = libraryContents(*container_, true);
    // The delete came last, so it has to be on top; the edit's own step is checked by the first
    // undo below, which must leave "Bakery" in place.
    ASSERT_EQ(undo().undoActionName(), QStringLiteral("Delete 1 Receipt"));

    undo().undo();
    settle();
    EXPECT_EQ(storedReceipt(w[0]->id())->merchantName(), QStringLiteral("Bakery"))
        << "the edit stays when the delete is undone";
    EXPECT_FALSE(storedReceipt(w[1]->id())->deletedAt().has_value());

    undo().undo();
    settle();
    // Set only now because the first undo is checked through storedReceipt() and not through
    // expectRestored().
    expectedContents_ = contentsBefore;
    expectRestored(before, "both undone");
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Earlier Work"));
    EXPECT_EQ(earlierStepUndone_, 0);

    // Both redos run in one event as well, the edit first and then the delete, so the second
    // cannot count on the event ending in between.
    undo().redo();
    undo().redo();
    settle();
    // The ids can be compared here because neither step makes a receipt.
    EXPECT_EQ(libraryContents(*container_, true), bothDone);
}

} // namespace
} // namespace qb::ui
