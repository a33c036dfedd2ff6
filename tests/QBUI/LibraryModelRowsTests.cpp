/*
 * Drives LibraryModel, the model behind one window's receipt list, against a library on disk in a
 * temporary folder, and checks which receipts it lists, in what order, and when it reads them
 * again. Most tests share one path: receipts are inserted and saved through a model context, the
 * event loop is run so that the reload queued by the save happens, and rows, counts and selection
 * are compared with what the test wrote. A second ModelContext on the same container plays another
 * window. Counts, searches, next pages and many sort orders are worked out in the background, so
 * tests wait for those with a condition and use the fixture's settle() for queued work.
 */
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Reader/ReceiptPaging.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "MixedReceipts.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using foundation::Decimal;

// Gives each test its own folder, settings file and container, so no test sees another's receipts.
// A test may make several models over the one container to stand for several windows.
class LibraryModelRowsTest : public testing::Test {
protected:
    // A fatal assertion here ends SetUp, and GoogleTest then does not run the test body, so no
    // test starts with a null container_.
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        ASSERT_TRUE(opened.ok());
        // Held as a shared pointer because each LibraryModel takes a share of it, as do the
        // contexts that tests open on the same library.
        container_ = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    // Makes one window's model. Its delays are a few hundredths of a second, so waits for a save
    // or a search end quickly; the indicator's five seconds lie far beyond the 20 ms after which a
    // search is due. The caller owns the model, and as a local of the test body it is gone before
    // the fixture's members are.
    std::unique_ptr<LibraryModel> model()
    {
        LibraryModel::Timing timing;
        timing.saveDelay = 30ms;
        timing.billsDelay = 30ms;
        timing.searchDelay = 20ms;
        timing.searchIndicatorDelay = 5s;
        return std::make_unique<LibraryModel>(container_, false, QString(), *defaults_, timing);
    }

    // `count` receipts one day apart, the newest first in the date sort:
    // receipt i is dated `first` minus i days.
    QList<std::shared_ptr<Receipt>> addReceipts(objectstore::ModelContext& context, int count,
                                                Date first = Date::fromUnixSeconds(1'700'000'000),
                                                const QString& merchant = QStringLiteral("Corner Shop"))
    {
        // The list returned is in the order of the date sort, so tests use an index in it as a
        // position in the list: made[430] is expected at row 430 as long as nothing else was added
        // or moved.
        QList<std::shared_ptr<Receipt>> made;
        for (int i = 0; i < count; ++i) {
            // Receipt i costs i + 1 EUR, so totals can be worked out by hand: 1000 receipts add up
            // to 1000 * 1001 / 2 = 500,500.
            auto receipt = Receipt::make(Decimal(static_cast<long long>(i + 1)), QStringLiteral("EUR"));
            receipt->setMerchantName(merchant);
            // Steps back one day of 86,400 seconds for each receipt: receipt 0 is dated `first`,
            // receipt 2 is 172,800 seconds earlier. No two of one call share a date, so their
            // order has no ties.
            receipt->setPurchaseDate(first.addingSeconds(-86'400.0 * i));
            context.insert(receipt);
            made.append(receipt);
        }
        // The receipts are saved here, so models on this container are told of them without a
        // further save by the test. EXPECT is used because a fatal assertion cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(context.save().ok());
        return made;
    }

    // Runs what is queued on this thread, such as the reload a save asks for. It does not sleep: a
    // timer that has not run out, or an answer still being worked out in the background, is not
    // waited for and needs QTest::qWaitFor.
    static void settle()
    {
        // More than one round, because work done in one round may queue more for the next, as when
        // a save queues a reload and the reload tells its listeners.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Runs `change` and waits for the reload it starts to end: a change of
    // the sort, or a save, in a list whose order is found in the background.
    static void reloading(LibraryModel& library, const std::function<void()>& change)
    {
        // The spy is in place before `change` runs, so a reload that ends inside the call is
        // counted too.
        QSignalSpy reloaded(&library, &LibraryModel::reloaded);
        change();
        // Both conditions are needed. After a save the reload is only queued, so isOrdering() is
        // still false and would end the wait at once; the signal alone could come while a newer
        // order is still being found.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reloaded.isEmpty() && !library.isOrdering(); }, 10000));
        // A reload a save queued meanwhile starts now; it is waited for too.
        settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !library.isOrdering(); }, 10000));
        settle();
    }

    // Reads the database file with SQL, past the model and its contexts, so a count can be checked
    // against what was really written to disk.
    QString shell(const QString& sql) { return testsupport::sqliteShell(container_->path(), sql); }

    // Asks for the next page as the list does, until `count` rows are
    // loaded or no page adds any.
    static void loadPagesUpTo(LibraryModel& library, qint64 count)
    {
        // Rereads the size on each turn, since one call adds at most a page. With 200 of 450 rows
        // loaded, two calls bring 400 and then 450.
        while (static_cast<qint64>(library.rows().size()) < count) {
            const auto before = library.rows().size();
            library.loadMoreIfNeeded(library.rows().last());
            // Without this way out, a `count` larger than what the query matches would loop for
            // ever.
            if (library.rows().size() == before)
                break;
        }
    }

    static QList<QUuid> ids(const LibraryModel::Rows& rows)
    {
        QList<QUuid> list;
        for (const auto& row : rows)
            list.append(row->id());
        return list;
    }

    // Members are destroyed in reverse order, so the container and the settings go first, and the
    // folder is removed from disk last, once nothing of the fixture holds its files.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::shared_ptr<objectstore::ModelContainer> container_;
};

// Follows the number of `reloaded` signals next to the number of rows. The rows go 3, 4, 7, 9
// while the signals go 0, 1, 2, 3, so a reload too many shows even where the rows would be right
// either way.
TEST_F(LibraryModelRowsTest, aSaveReloadsOnceUnlessTheListWasReloadedSinceAndAnotherWindowsSaveAlways)
{
    auto library = model();
    addReceipts(library->mainContext(), 3);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(library->rows().size(), 3);
    QSignalSpy reloaded(library.get(), &LibraryModel::reloaded);

    // Saved, then shown at once (as intake shows its new receipts): the
    // rows hold the save already, so it reloads nothing more.
    addReceipts(library->mainContext(), 1);
    ASSERT_TRUE(library->saveNow().ok());
    // Called before the event loop has run, while the reload for the save just made is still due.
    // The one signal counted after settle() is this call's own; a second would mean that the saved
    // rows were read twice.
    library->reload();
    settle();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(library->rows().size(), 4);

    // A burst of saves with nothing reloaded between reloads once.
    for (int i = 0; i < 3; ++i) {
        addReceipts(library->mainContext(), 1);
        ASSERT_TRUE(library->saveNow().ok());
    }
    settle();
    // Three saves with no event loop between them add one signal to the count, not three, though
    // the rows hold the receipts of all three.
    EXPECT_EQ(reloaded.count(), 2);
    EXPECT_EQ(library->rows().size(), 7);

    // Another window's save after the last reload is reloaded for.
    objectstore::ModelContext other(*container_);
    addReceipts(other, 2);
    // A save in another context is waited for by its result, the 7 rows and 2 new ones, rather
    // than by settle().
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->rows().size() == 9; }, 5000));
    EXPECT_EQ(reloaded.count(), 3);
}

// Uses templateReads(), the model's own count of how often it read merchants and folders, to tell
// a reload of the rows from a reload of everything. The lists alone could not show it, since
// reading them again without need gives the same answer.
TEST_F(LibraryModelRowsTest, merchantsAndSmartFoldersAreReadAgainOnlyAfterASaveThatHoldsMoreThanReceipts)
{
    auto library = model();
    auto receipts = addReceipts(library->mainContext(), 2);
    auto pinned = core::Merchant::make(QStringLiteral("Parking"));
    pinned->setIsPinned(true);
    library->mainContext().insert(pinned);
    auto folder = core::Folder::make(QStringLiteral("Tax"));
    // A folder with filter data is a smart folder: it stands for a stored query. The query is kept
    // encoded, and the check of smartFolderFilters() below proves that its text comes back as
    // "tax".
    folder->setFilterData(
        ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("tax"), {}).encoded().value());
    library->mainContext().insert(folder);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(library->templates().size(), 1);
    ASSERT_EQ(library->smartFolderFilters().value(folder->id()).text, QStringLiteral("tax"));
    QSignalSpy reloaded(library.get(), &LibraryModel::reloaded);
    // Taken after the first settle(), so that the reads of the set-up are not counted; the
    // expectations below are all differences from this number.
    const quint64 reads = library->templateReads();

    // Saves of receipts alone reload the rows, and nothing else.
    for (int i = 0; i < 3; ++i) {
        receipts.at(0)->setNotes(QStringLiteral("note %1").arg(i));
        ASSERT_TRUE(library->saveNow().ok());
        // Settled inside the loop, so the three saves are not joined into one reload and three
        // signals are expected.
        settle();
    }
    EXPECT_EQ(reloaded.count(), 3);
    EXPECT_EQ(library->templateReads(), reads);
    EXPECT_EQ(library->rows().size(), 2);

    // A merchant's save, then a receipt's before the reload: both are read.
    pinned->setIsPinned(false);
    ASSERT_TRUE(library->saveNow().ok());
    folder->setFilterData(
        ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("vat"), {}).encoded().value());
    ASSERT_TRUE(library->saveNow().ok());
    receipts.at(1)->setNotes(QStringLiteral("later"));
    // The last of three saves before the event loop runs holds a receipt only. The reload they
    // share must still remember that earlier ones held a merchant and a folder; going by the
    // latest save alone would leave the old template and the old search "tax" in place.
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    // One more read, though both a merchant and a folder were saved: the pending saves share a
    // single reload.
    EXPECT_EQ(library->templateReads(), reads + 1);
    EXPECT_TRUE(library->templates().isEmpty());
    EXPECT_EQ(library->smartFolderFilters().value(folder->id()).text, QStringLiteral("vat"));

    // Another window's save of a merchant is read too.
    objectstore::ModelContext other(*container_);
    auto repeating = core::Merchant::make(QStringLiteral("Rent"));
    repeating->setRepeatMonths(1);
    other.insert(repeating);
    ASSERT_TRUE(other.save().ok());
    // This merchant is not pinned, yet it is listed as a template because it repeats every month.
    // The one unpinned above did not repeat, so it left the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->templates().size() == 1; }, 5000));
    EXPECT_EQ(library->recurringMerchants().size(), 1);

    // A reload of the person's own (a search) reads them as before.
    const quint64 beforeSearch = library->templateReads();
    library->reload();
    // Checked without settling: reload() has read the merchants by the time it returns. It reads
    // them whatever was saved, as no save tells it what changed.
    EXPECT_EQ(library->templateReads(), beforeSearch + 1);
}

// Receipts taken in save with their files: that changes no folder or
// merchant, so neither is read again; a save of anything else still is.
TEST_F(LibraryModelRowsTest, savesOfReceiptsWithTheirFilesReadNoMerchantsOrFoldersAgain)
{
    auto library = model();
    auto pinned = core::Merchant::make(QStringLiteral("Parking"));
    pinned->setIsPinned(true);
    library->mainContext().insert(pinned);
    auto folder = core::Folder::make(QStringLiteral("No file"));
    folder->setFilterData(
        ReceiptFilter(ReceiptFilter::Scope::missingAttachment(), QString(), {}).encoded().value());
    library->mainContext().insert(folder);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(library->templates().size(), 1);
    // The only folder so far has filter data, so there is no plain one. plainFolderChecks() counts
    // how often the model looked for one, and must not move while only receipts and files are
    // saved.
    EXPECT_FALSE(library->hasPlainFolders());
    const quint64 reads = library->templateReads();
    const int checks = library->plainFolderChecks();
    // Gathers the kind of each change as it is told, since lastDataChange() holds just the latest
    // and would be overwritten by the next save.
    QList<LibraryModel::DataChange> told;
    QObject::connect(library.get(), &LibraryModel::dataVersionChanged, library.get(),
                     [&] { told.append(library->lastDataChange()); });

    // Inserts a receipt, its file and the file's bytes into `context` and ties them together, but
    // leaves the save to the caller, so that a merchant's change can share it. The file is
    // returned because one is deleted later.
    const auto withFile = [](objectstore::ModelContext& context, const QByteArray& bytes) {
        auto receipt = Receipt::make(Decimal(5), QStringLiteral("EUR"));
        context.insert(receipt);
        auto file = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("scan.jpg"));
        context.insert(file);
        auto blob = core::AttachmentBlob::make(bytes);
        context.insert(blob);
        file->setBlob(blob);
        file->setReceipt(receipt);
        return file;
    };
    // Taken in here, then in another window, then a file removed.
    auto first = withFile(library->mainContext(), QByteArray("one"));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    objectstore::ModelContext other(*container_);
    withFile(other, QByteArray("two"));
    ASSERT_TRUE(other.save().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->rows().size() == 2; }, 5000));
    library->mainContext().deleteObject(first);
    // A removal counts like an addition here: a deleted file is still a change of receipts and
    // files alone.
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    // One change for each of the three saves: here, in the other context, and the removal. The
    // flags are then checked on each of them.
    ASSERT_EQ(told.size(), 3);
    for (const auto& change : told) {
        EXPECT_FALSE(change.receiptsOnly) << "a file's save may change how its receipt's row looks";
        EXPECT_TRUE(change.receiptsAndFilesOnly);
    }
    EXPECT_EQ(library->templateReads(), reads);
    EXPECT_FALSE(library->hasPlainFolders());
    EXPECT_EQ(library->plainFolderChecks(), checks);
    EXPECT_EQ(library->smartFolderFilters().value(folder->id()).scope,
              ReceiptFilter::Scope::missingAttachment());

    // A file saved with a merchant: the merchants and folders are read again.
    told.clear();
    withFile(library->mainContext(), QByteArray("three"));
    pinned->setIsPinned(false);
    folder->setFilterData(std::nullopt);
    // One save holds the new file, the merchant and the folder, so receiptsAndFilesOnly has to be
    // false for the whole change, though part of it is a receipt with its file.
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.first().receiptsAndFilesOnly);
    EXPECT_EQ(library->templateReads(), reads + 1);
    EXPECT_TRUE(library->templates().isEmpty());
    // Without filter data the folder is no longer a smart one: it leaves the stored searches and
    // is found as a plain folder instead, which takes one more check.
    EXPECT_FALSE(library->smartFolderFilters().contains(folder->id()));
    EXPECT_TRUE(library->hasPlainFolders());
    EXPECT_EQ(library->plainFolderChecks(), checks + 1);

    // Receipts alone are receipts with no files as well.
    told.clear();
    library->rows().first()->setNotes(QStringLiteral("note"));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().receiptsOnly);
    EXPECT_TRUE(told.first().receiptsAndFilesOnly);
}

// 450 receipts make two full pages of 200 and a last one of 50, so the test passes through a first
// page, a full next page and a page that runs out.
TEST_F(LibraryModelRowsTest, pagesOfTwoHundredAreLoadedWhenTheLastRowComesIntoView)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 450);
    settle();
    // A full first page: the count comes from the background, and meanwhile
    // it is never less than the rows loaded.
    EXPECT_GE(library->matchingCount(), 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 450; }));
    // The same number asked of the database itself, so that a wrong count in the model cannot be
    // hidden by the model agreeing with itself.
    EXPECT_EQ(QString::number(library->matchingCount()),
              shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")));
    ASSERT_EQ(library->rows().size(), 200);
    EXPECT_EQ(library->rows().first()->id(), made.first()->id()) << "newest first";

    library->loadMoreIfNeeded(library->rows()[10]);
    EXPECT_EQ(library->rows().size(), 200) << "only the last row asks for more";
    library->loadMoreIfNeeded(library->rows().last());
    EXPECT_EQ(library->rows().size(), 400);
    library->loadMoreIfNeeded(library->rows().last());
    ASSERT_EQ(library->rows().size(), 450);
    QList<QUuid> expected;
    for (const auto& receipt : made)
        expected.append(receipt->id());
    // Compares whole lists in order, which shows a skipped, repeated or misplaced receipt at a
    // page border at once.
    EXPECT_EQ(ids(library->rows()), expected);

    // A reload loads as many rows as were loaded.
    library->reload();
    // 450, not the 200 of a first page: someone who scrolled down must not lose their place when
    // the list reloads.
    EXPECT_EQ(library->rows().size(), 450);
}

// Checks that a count belongs to the query it was asked for. The book holds 300 of the 450
// receipts, so its count and that of All cannot be mistaken for each other.
TEST_F(LibraryModelRowsTest, onlyTheCountOfTheQueryShownIsTakenAndARunOutPageSettlesIt)
{
    auto library = model();
    auto& context = library->mainContext();
    auto book = core::Book::make(QStringLiteral("Trip"), std::nullopt);
    context.insert(book);
    const auto made = addReceipts(context, 450);
    for (int i = 0; i < 300; ++i)
        made[i]->setBook(book);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 450; }));

    // The book's count is asked for, then outdated by the way back to All.
    library->setScope(ReceiptFilter::Scope::book(book->id()));
    library->setScope(ReceiptFilter::Scope::all());
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 450; }));
    // Gives a late answer for the book the chance to arrive. If the model took it, the count
    // checked next would be 300 instead of 450.
    settle();
    EXPECT_EQ(library->matchingCount(), 450);

    // Pages that run out before the background count arrives settle it.
    library->setScope(ReceiptFilter::Scope::book(book->id()));
    library->loadMoreIfNeeded(library->rows().last());
    // The book's first page holds 200 rows and its second 100. A page shorter than 200 is the last
    // one, so 300 is known to be the full count without the background's answer, which must agree
    // when it comes.
    EXPECT_EQ(library->rows().size(), 300);
    EXPECT_EQ(library->matchingCount(), 300);
    settle();
    EXPECT_EQ(library->matchingCount(), 300);
}

// Another order of the same receipts asks for no new counts; a save that
// comes just before it still brings its own, so none stays behind.
TEST_F(LibraryModelRowsTest, countsSavedJustBeforeANewOrderAreStillRight)
{
    auto library = model();
    auto& context = library->mainContext();
    addReceipts(context, 300);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->totals().count == 300; }));
    // Asks the store anew at each call, so the expected number follows the receipts added in the
    // loop instead of being fixed in the test.
    const auto needingReview = [&] {
        return context
            .fetchCount(objectstore::FetchDescriptor::of<Receipt>(
                core::ReceiptPredicates::scopePredicate(ReceiptFilter::Scope::needsReview())))
            .value();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->needsReviewCount() == needingReview(); }));

    for (const auto& [sort, reversed] :
         {std::pair{core::ReceiptSort::category, false}, std::pair{core::ReceiptSort::category, true},
          std::pair{core::ReceiptSort::merchant, false}}) {
        // The totals start at 300 and grow by 7 in each round, to 307, 314 and 321, so a count
        // left over from the round before differs from the one expected.
        const qint64 before = library->totals().count;
        addReceipts(context, 7);
        // The save inside addReceipts has only queued its reload when the sort changes. The new
        // order must not swallow the counts which that save asked for.
        reloading(*library, [&] { library->applyColumnSort(sort, reversed); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return library->totals().count == before + 7; }))
            << library->totals().count;
        EXPECT_TRUE(QTest::qWaitFor([&] { return library->needsReviewCount() == needingReview(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == before + 7; }))
            << library->matchingCount();
    }
}

// Pages must follow on from the rows already loaded, not from a bare offset in the store. With
// five receipts added before them, offset 200 would give the last five loaded rows once more.
TEST_F(LibraryModelRowsTest, receiptsAddedAtTheTopNeverMakeTheNextPageSkipOrRepeat)
{
    auto library = model();
    addReceipts(library->mainContext(), 450);
    settle();
    ASSERT_EQ(library->rows().size(), 200);
    // The count of the query loaded, worked out in the background (before
    // the other window saves, which a count still running would see).
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 450; }, 30000));

    // A cell is being edited, so the saves of another window do not reload:
    // five newer receipts now stand before the loaded rows in the store.
    library->holdReloads(this);
    objectstore::ModelContext other(*container_);
    // Dated later than all 450, so they belong at the very top of the newest-first list.
    const auto newer = addReceipts(other, 5, Date::fromUnixSeconds(1'800'000'000));
    settle();
    ASSERT_EQ(library->rows().size(), 200);
    // The count stays with the rows as well: it still speaks of the 450 receipts of the query as
    // it was loaded.
    EXPECT_EQ(library->matchingCount(), 450);

    loadPagesUpTo(*library, library->matchingCount());
    const QList<QUuid> listed = ids(library->rows());
    // A set drops repeats, so it is smaller than the list if any id came twice. Together with the
    // size of 450 and the absence of the new ids, this proves that each old receipt came once.
    EXPECT_EQ(QSet<QUuid>(listed.begin(), listed.end()).size(), listed.size()) << "no receipt twice";
    EXPECT_EQ(listed.size(), 450) << "every receipt that was there, none skipped";
    for (const auto& receipt : newer)
        EXPECT_FALSE(listed.contains(receipt->id())) << "the new ones come with the next reload";

    // The reload that waited loads as many rows as were loaded, from the top.
    library->releaseReloads(this);
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 455; }, 30000));
    // Still 450 rows out of 455: the five new receipts take the first places, and the five oldest
    // lie beyond the rows loaded.
    EXPECT_EQ(library->rows().size(), 450);
    EXPECT_EQ(library->rows().first()->id(), newer.first()->id());
}

// The model looks for the next page ahead of time, so that scrolling need not wait. The test
// checks that such a page equals the store's own, and that it is thrown away once a save may have
// moved its place.
TEST_F(LibraryModelRowsTest, aPageFoundInTheBackgroundIsTheStoresPageAndASaveOutdatesIt)
{
    auto library = model();
    addReceipts(library->mainContext(), 650);
    settle();
    ASSERT_EQ(library->rows().size(), 200);

    // Found in the background, the next page is exactly what the store
    // pages there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->nextPageFound(); }, 10000));
    // Asked for after nextPageFound() is true, so that this takes the page found ahead.
    library->loadMoreIfNeeded(library->rows().last());
    ASSERT_EQ(library->rows().size(), 400);
    // The first 400 receipts read in one go with the model's own filter and sort. Two pages put
    // together must equal them, border included.
    auto expected = library->mainContext().fetch<core::Receipt>(core::ReceiptPaging::fetchDescriptor(
        library->resolvedFilter(), library->sort(), library->thenBy(), library->sortReversed(), 0, 400));
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(ids(library->rows()), ids(*expected));

    // A save while the page after is found outdates it: newer receipts
    // stand before the loaded rows, and the page is read again without a
    // skip or a repeat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->nextPageFound(); }, 10000));
    library->holdReloads(this);
    objectstore::ModelContext other(*container_);
    addReceipts(other, 3, Date::fromUnixSeconds(1'800'000'000));
    settle();
    // Reloads are held, so the rows have not changed, yet the page found ahead is already gone:
    // the hold puts off the reload, not the news of the save.
    EXPECT_FALSE(library->nextPageFound());
    // The 250 receipts after the 400 loaded come as 200 and 50. The bound is the old count, as the
    // three new ones wait for the reload.
    loadPagesUpTo(*library, 650);
    const QList<QUuid> listed = ids(library->rows());
    EXPECT_EQ(QSet<QUuid>(listed.begin(), listed.end()).size(), listed.size()) << "no receipt twice";
    EXPECT_EQ(listed.size(), 650) << "every receipt that was there, none skipped";
    library->releaseReloads(this);
}

// A revealed receipt stands out of order at the top, so paging meets it a second time when it
// reaches its true place, and has to leave it out there.
TEST_F(LibraryModelRowsTest, aReceiptRevealedAtTheTopIsNotListedAgainByItsPage)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 450);
    settle();
    library->loadMoreIfNeeded(library->rows().last());
    ASSERT_EQ(library->rows().size(), 400);

    // Beyond the loaded pages: put at the top, and its own page comes later.
    const QUuid deep = made[430]->id();
    library->revealReceipt(deep);
    ASSERT_EQ(library->rows().first()->id(), deep);
    // One more than there are receipts, so the bound cannot end the loop early: it runs until a
    // page adds nothing, and a repeated receipt would have room to show.
    loadPagesUpTo(*library, 451);
    const QList<QUuid> listed = ids(library->rows());
    EXPECT_EQ(listed.count(deep), 1);
    EXPECT_EQ(QSet<QUuid>(listed.begin(), listed.end()).size(), 450) << "every receipt, none twice";
}

// The ids of `rows`, in order.
QList<QUuid> idsOf(const LibraryModel::Rows& rows)
{
    QList<QUuid> ids;
    for (const auto& row : rows)
        ids.append(row->id());
    return ids;
}

// Pages of an order found in memory, not by the store, must join up as those of the store do. Each
// list paged in is compared with one worked out in the test from all receipts at once.
TEST_F(LibraryModelRowsTest, aSortOrderedInMemoryLoadsPageByPageInItsOrder)
{
    auto library = model();
    auto& context = library->mainContext();
    const auto made = addReceipts(context, 450);
    QList<std::shared_ptr<core::ReceiptCategory>> categories;
    // Chosen so that plain character order would be wrong: it puts "Office 10" and "Travel" before
    // "food", and "office 9" after all of them.
    for (const char* name : {"Travel", "food", "Office 10", "office 9"}) {
        categories.append(core::ReceiptCategory::make(QString::fromLatin1(name), QStringLiteral("tag"),
                                                      QStringLiteral("#112233")));
        context.insert(categories.last());
    }
    // Receipts 4, 9, 14 and so on, 90 in all, stay without a category. The others spread over the
    // four: receipt 3 takes (3 * 7) % 4 = 1, "food", and receipt 1 takes 7 % 4 = 3, "office 9".
    // Large groups with the same key make the then-by decide most places.
    for (int i = 0; i < made.size(); ++i) {
        if (i % 5 != 4)
            made[i]->setCategory(categories[(i * 7) % categories.size()]);
    }
    ASSERT_TRUE(context.save().ok());
    settle();

    // Every match in the sort's order, as the loaded receipts give it.
    const auto expected = [&](core::ReceiptSort sort, core::ReceiptThenBy thenBy) {
        auto every = context.fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(
            objectstore::Expression::isNil(
                objectstore::Expression::root().member(QStringLiteral("deletedAt"))),
            core::sortDescriptors(sort)));
        // The fetched receipts are ordered by the same in-memory comparison in one piece, so a
        // difference points to the paging or to the order found in the background. No card names
        // are handed over, as these sorts do not read them.
        EXPECT_TRUE(every.ok());
        return idsOf(core::orderInMemory(*every, {}, thenBy, false, sort));
    };
    const auto loadAll = [&] {
        // The assertion inside stops the loop when a page adds nothing; without it, a count larger
        // than the rows that can come would hang the test.
        while (library->rows().size() < library->matchingCount()) {
            const auto before = library->rows().size();
            library->loadMoreIfNeeded(library->rows().last());
            ASSERT_GT(library->rows().size(), before);
        }
    };

    reloading(*library, [&] { library->setSort(core::ReceiptSort::category); });
    EXPECT_EQ(library->rows().size(), core::ReceiptPaging::pageSize);
    EXPECT_EQ(library->matchingCount(), 450);
    // The first row has a category, so the receipts without one do not come first, and "food"
    // stands before the names in capitals.
    EXPECT_EQ(library->rows().first()->category()->name(), QStringLiteral("food"));
    loadAll();
    EXPECT_EQ(idsOf(library->rows()), expected(core::ReceiptSort::category, core::ReceiptThenBy::dateNewest));

    // A change saved between pages (in a window that loaded one page): the
    // list reloads as far as it was, and the pages after it go on in the
    // new order, each receipt once.
    auto second = model();
    // Then-by and sort change in one go, and the wait is for the order of both: the receipts all
    // share one merchant name, so here the category alone decides the places above the last
    // tie-break.
    reloading(*second, [&] {
        second->setThenBy(core::ReceiptThenBy::category);
        second->setSort(core::ReceiptSort::merchant);
    });
    EXPECT_EQ(second->rows().size(), core::ReceiptPaging::pageSize);
    made[440]->setCategory(categories[1]);
    // Receipt 3 loses "food" and receipt 440 moves from "Travel" to "food". Each changes its place
    // under the then-by, across the border of the first page as well.
    made[3]->setCategory(nullptr);
    reloading(*second, [&] { ASSERT_TRUE(second->saveNow().ok()); });
    // One page was loaded before the save, so one page is loaded after it; the rest follows in the
    // loop below.
    EXPECT_EQ(second->rows().size(), core::ReceiptPaging::pageSize);
    while (second->rows().size() < second->matchingCount()) {
        const auto before = second->rows().size();
        second->loadMoreIfNeeded(second->rows().last());
        ASSERT_GT(second->rows().size(), before);
    }
    EXPECT_EQ(idsOf(second->rows()), expected(core::ReceiptSort::merchant, core::ReceiptThenBy::category));
    // At the end of the list, asking for more must leave the rows exactly as they are, the same
    // objects in the same order.
    const auto before = second->rows();
    second->loadMoreIfNeeded(second->rows().last());
    EXPECT_EQ(second->rows(), before);
}

// Receipts are told apart by their document number, which no sort reads.
QString labels(const LibraryModel::Rows& rows)
{
    // Joins the numbers into one string, which makes a failed comparison readable. A receipt
    // without a number gives an empty entry, so those after it keep their place.
    QStringList out;
    for (const auto& row : rows)
        out << row->documentNumber().value_or(QString());
    return out.join(u' ');
}

// Every order the list can show, found on the page lane (and the rows then
// paged in from it), is the order the loaded receipts give in memory: every
// kind of key, each then-by, both directions, card names and custom fields.
TEST_F(LibraryModelRowsTest, everyOrderFoundInTheBackgroundIsTheOrderOfTheLoadedReceipts)
{
    auto library = model();
    auto& context = library->mainContext();
    QList<std::shared_ptr<Receipt>> made;
    // The helper calls back for each receipt it wants, with a label, and goes on with the receipt
    // returned. Making and inserting it stays here, where it can also be noted in `made`.
    testsupport::fillMixedReceipts(context, 450, [&](const char* label) {
        auto receipt = Receipt::make(Decimal(10), QStringLiteral("EUR"));
        receipt->setDocumentNumber(QString::fromLatin1(label));
        // `made` has not grown yet, so its size is this receipt's index: the first gets the base
        // time, the fourth 180 seconds more. No two share a creation time.
        receipt->setCreatedAt(Date::fromUnixSeconds(1'700'000'000).addingSeconds(60.0 * made.size()));
        context.insert(receipt);
        made.append(receipt);
        return receipt;
    });
    // The names sort the other way round from the digits: Amex (5678) comes before Visa (1234). An
    // order by digits instead of names would therefore show.
    context.insert(core::PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("1234")}));
    context.insert(core::PaymentCard::make(QStringLiteral("Amex"), {QStringLiteral("5678")}));
    auto number = core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::number);
    auto text = core::CustomField::make(QStringLiteral("Client"), core::CustomFieldKind::text);
    context.insert(number);
    context.insert(text);
    const auto value = [&](const std::shared_ptr<core::CustomField>& field,
                           const std::shared_ptr<Receipt>& receipt, Date modified) {
        // The value is inserted first and then tied to its field and receipt. The time it was
        // modified is a parameter, because a receipt may hold several values of one field, and the
        // latest is the one that counts.
        auto held = core::CustomFieldValue::make();
        context.insert(held);
        held->setField(field);
        held->setReceipt(receipt);
        held->setModifiedAt(modified);
        return held;
    };
    const Date now = Date::fromUnixSeconds(1'750'000'000);
    // Every third receipt has a number from 0 to 10: receipt 3 gets 111 % 11 = 1, receipt 6 gets
    // 222 % 11 = 2. Every fifth has a text, which is empty for 0, 20, 40 and so on and otherwise
    // like "Client 5" for receipt 5. So there are many equal values, empty ones and receipts with
    // none.
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (i % 3 == 0)
            value(number, made[i], now)->setNumber(Decimal(static_cast<long long>((i * 37) % 11)));
        if (i % 5 == 0)
            value(text, made[i], now)
                ->setText(i % 4 == 0 ? QString() : QStringLiteral("Client %1").arg(i % 9));
    }
    // An older value of the same field is not the receipt's value.
    value(number, made[0], now.addingSeconds(-3600))->setNumber(Decimal(-50));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    auto cards = core::PaymentCards::allCards(context);
    ASSERT_TRUE(cards.ok());
    // Read back from the store, so the expected order uses the names as they were saved.
    const QHash<QString, QString> names = core::PaymentCards::namesByDigits(*cards);

    const auto expected = [&](core::ReceiptSort sort, core::ReceiptThenBy thenBy, bool reversed,
                              const std::shared_ptr<core::CustomField>& field, bool ascending) {
        // Built for one row at offset 0 and then freed of its limit, which gives the whole list
        // with the very filter and sort descriptors that paging uses.
        auto descriptor =
            core::ReceiptPaging::fetchDescriptor(library->resolvedFilter(), sort, thenBy, reversed, 0, 1);
        descriptor.fetchLimit.reset();
        auto every = context.fetch<Receipt>(descriptor);
        EXPECT_TRUE(every.ok());
        // For these sorts the store's order is already the final one, and ordering it again in
        // memory would test something else.
        if (core::isPaged(sort, thenBy, reversed))
            return labels(*every);
        if (sort != core::ReceiptSort::customField)
            return labels(core::orderInMemory(*every, names, thenBy, reversed, sort));
        // Two steps: the receipts are put in the order of the then-by first and then sorted by the
        // field's value, so that receipts with equal values are told apart by the then-by.
        return labels(core::CustomFields::sortReceiptsByValue(
            core::orderInMemory(*every, {}, thenBy, false, core::ReceiptSort::customField), *field,
            ascending));
    };
    int compared = 0;
    // Runs one case: makes `change`, waits for its order, pages to the end and compares the labels
    // with `order`. `order` is worked out before the call, while the list still shows the case
    // before.
    const auto check = [&](const std::string& what, const std::function<void()>& change,
                           const QString& order) {
        SCOPED_TRACE(what);
        bool inBackground = false;
        // isOrdering() is read straight after the change, before the event loop runs again. Later
        // the background may have answered, and it would be false for a good order too.
        reloading(*library, [&] {
            change();
            inBackground = library->isOrdering();
        });
        EXPECT_TRUE(inBackground) << "a change of the sort of 450 receipts is ordered on the page lane";
        // Paged in to the end (the count of a paged order may still be on
        // its way: the page that runs out settles it).
        while (library->canLoadMore()) {
            // A page may come back empty if the model learns from it that nothing is left; an
            // empty page while canLoadMore() stays true would loop for ever and fails instead.
            const auto before = library->rows().size();
            library->loadMoreIfNeeded(library->rows().last());
            ASSERT_TRUE(library->rows().size() > before || !library->canLoadMore());
        }
        EXPECT_EQ(library->matchingCount(), 450);
        EXPECT_EQ(labels(library->rows()), order);
        // Reached only if paging came to its end, since the fatal assertion above leaves this
        // lambda. A case cut short is missing from the total checked at the end.
        ++compared;
    };
    using core::ReceiptThenBy;
    // Takes the sorts from the enum itself, so a new one is tried here without being added by
    // hand.
    for (const core::ReceiptSort sort : foundation::allCases<core::ReceiptSort>()) {
        for (const ReceiptThenBy thenBy :
             {ReceiptThenBy::dateNewest, ReceiptThenBy::merchant, ReceiptThenBy::amountLowest}) {
            // A custom field sort needs a field and a direction, which applyColumnSort does not
            // take, so it has its own calls: two fields in two directions for each then-by.
            if (sort == core::ReceiptSort::customField) {
                for (const auto& field : {number, text}) {
                    for (const bool ascending : {true, false}) {
                        check(
                            field->name().toStdString() + '/' + foundation::rawValue(thenBy).toStdString() +
                                (ascending ? "/ascending" : "/descending"),
                            [&] {
                                library->setThenBy(thenBy);
                                library->sortByCustomField(field->id(), ascending);
                            },
                            expected(sort, thenBy, false, field, ascending));
                    }
                }
                continue;
            }
            // The reversal turns only the sorts ordered in memory.
            for (const bool reversed : {false, true}) {
                if (reversed && !core::sortsInMemory(sort))
                    continue;
                check(
                    foundation::rawValue(sort).toStdString() + '/' +
                        foundation::rawValue(thenBy).toStdString() + (reversed ? "/reversed" : ""),
                    [&] {
                        // Away first, so that every case is a change.
                        library->applyColumnSort(sort == core::ReceiptSort::dateNewest
                                                     ? core::ReceiptSort::dateOldest
                                                     : core::ReceiptSort::dateNewest,
                                                 false);
                        library->setThenBy(thenBy);
                        library->applyColumnSort(sort, reversed);
                    },
                    expected(sort, thenBy, reversed, nullptr, true));
            }
        }
    }
    // Eight sorts run one way and eleven both ways, 30 cases for each of three then-bys, and the
    // custom fields add 2 * 2 * 3 = 12: 102 in all. A sort added to the enum, or moved from one
    // kind to the other, fails here until the sum is brought up to date.
    EXPECT_EQ(compared, (8 + 11 * 2) * 3 + 2 * 2 * 3);
}

// A change of the sort leaves the rows as they are until the new order has
// come; a newer change outdates the older one, whose order is never taken.
TEST_F(LibraryModelRowsTest, aSortChangeKeepsTheRowsUntilItsOrderComesAndOnlyTheNewestIsTaken)
{
    auto library = model();
    auto& context = library->mainContext();
    QList<std::shared_ptr<Receipt>> made;
    testsupport::fillMixedReceipts(context, 450, [&](const char* label) {
        auto receipt = Receipt::make(Decimal(10), QStringLiteral("EUR"));
        receipt->setDocumentNumber(QString::fromLatin1(label));
        context.insert(receipt);
        made.append(receipt);
        return receipt;
    });
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    ASSERT_EQ(library->rows().size(), core::ReceiptPaging::pageSize);
    const QString before = labels(library->rows());
    // The fourth row of the date order. Where the order by book puts it depends on the mixed data,
    // so the test works out its new position below instead of fixing it.
    const QUuid chosen = library->rows()[3]->id();
    library->setSelection({chosen});

    QSignalSpy rowsChanged(library.get(), &LibraryModel::rowsChanged);
    QSignalSpy reloaded(library.get(), &LibraryModel::reloaded);
    library->setSort(core::ReceiptSort::category);
    EXPECT_TRUE(library->isOrdering());
    EXPECT_FALSE(library->canLoadMore()) << "no page is added to rows about to be replaced";
    // Asked for while the order is being found, this must add nothing; rows of the old order would
    // otherwise end up under the new one.
    library->loadMoreIfNeeded(library->rows().last());
    EXPECT_EQ(labels(library->rows()), before);
    // Made before the event loop has run, so the category order cannot have been taken yet.
    library->setSort(core::ReceiptSort::book);
    ASSERT_TRUE(library->isOrdering());
    EXPECT_EQ(labels(library->rows()), before) << "the rows stay until their order comes";
    EXPECT_EQ(rowsChanged.count(), 0);
    EXPECT_EQ(reloaded.count(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->isOrdering(); }, 10000));
    settle();
    // The rows changed once for two changes of the sort. Twice would mean that the list showed the
    // category order in passing.
    EXPECT_EQ(rowsChanged.count(), 1) << "the category order was outdated before it came";
    EXPECT_EQ(reloaded.count(), 1);
    auto every = context.fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(
        std::nullopt, core::sortDescriptors(core::ReceiptSort::book)));
    ASSERT_TRUE(every.ok());
    const auto byBook =
        core::orderInMemory(*every, {}, core::ReceiptThenBy::dateNewest, false, core::ReceiptSort::book);
    // The first page, and as far as the selected receipt when it lies
    // beyond it: it stays loaded and selected.
    const qsizetype position = std::find_if(byBook.begin(), byBook.end(),
                                            [&](const auto& receipt) { return receipt->id() == chosen; }) -
                               byBook.begin();
    // If the chosen receipt lies at position 349, 350 rows are expected; at position 12, the usual
    // 200.
    EXPECT_EQ(library->rows().size(), std::max<qsizetype>(core::ReceiptPaging::pageSize, position + 1));
    EXPECT_EQ(labels(library->rows()), labels(byBook.mid(0, library->rows().size())));
    EXPECT_EQ(library->selection(), QSet<QUuid>{chosen});
    EXPECT_EQ(library->matchingCount(), 450);
    EXPECT_TRUE(library->canLoadMore());

    // A search typed before the order comes brings its own rows: the order
    // of the query before it is dropped.
    library->setSort(core::ReceiptSort::notes);
    library->setSearchText(QStringLiteral("r1"));
    // Both have to be over: the search may still be due when the old order is dropped, and the
    // order may still be running when the search is taken.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !library->hasScheduledSearch() && !library->isOrdering(); }, 10000));
    settle();
    for (const auto& row : library->rows())
        EXPECT_TRUE(row->documentNumber()->startsWith(u"r1")) << row->documentNumber()->toStdString();
}

// The same promise as for the date order, but for a sort ordered in memory: the reload must
// stretch its first page to reach the selected receipt.
TEST_F(LibraryModelRowsTest, aSelectedReceiptFarDownAnOrderFoundInMemoryStaysLoadedAndSelected)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 450);
    // Receipt i is due i days after the first, so the order by due date equals the order of
    // `made`, and indices serve as positions again.
    for (int i = 0; i < made.size(); ++i)
        made[i]->setPayBy(Date::fromUnixSeconds(1'800'000'000).addingSeconds(86'400.0 * i));
    ASSERT_TRUE(library->saveNow().ok());
    reloading(*library, [&] { library->setSort(core::ReceiptSort::payBy); });
    ASSERT_EQ(library->rows().size(), core::ReceiptPaging::pageSize);
    const auto chosen = library->rows()[5];
    ASSERT_EQ(chosen->id(), made[5]->id());
    library->setSelection({chosen->id()});

    // Now due after receipt 350: position 350 of the whole list.
    chosen->setPayBy(made[350]->payBy()->addingSeconds(1));
    reloading(*library, [&] { ASSERT_TRUE(library->saveNow().ok()); });
    // Receipts 0 to 350 without number 5 are 350 receipts, so the chosen one lands at index 350,
    // and reaching it takes 351 rows.
    EXPECT_EQ(library->rows().size(), 351);
    EXPECT_EQ(library->rows().last()->id(), chosen->id());
    EXPECT_EQ(library->selection(), QSet<QUuid>{chosen->id()});
    // The next page goes on after it.
    library->loadMoreIfNeeded(library->rows().last());
    // The page after 351 rows holds the 99 receipts left. It starts with made[351], so the longer
    // first page has shifted where the next one begins.
    EXPECT_EQ(library->rows().size(), 450);
    EXPECT_EQ(library->rows()[351]->id(), made[351]->id());
}

// An edit may throw a selected receipt far down the list. The reload then loads as far as that
// receipt, as the row being worked on would otherwise vanish along with its selection.
TEST_F(LibraryModelRowsTest, aSelectedReceiptThatMovesBeyondThePageStaysLoadedAndSelected)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 450);
    settle();
    const auto chosen = library->rows()[5];
    library->setSelection({chosen->id()});

    // Its date now puts it at position 350 of the whole list.
    chosen->setPurchaseDate(made[350]->purchaseDate()->addingSeconds(-1));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    // One second before receipt 350 in a newest-first list puts it right behind that one. The 350
    // others come first, so it is the 351st row and the last one loaded.
    EXPECT_EQ(library->rows().size(), 351);
    EXPECT_EQ(library->rows().last()->id(), chosen->id());
    EXPECT_EQ(library->selection(), QSet<QUuid>{chosen->id()});
}

// The reach for selected receipts ends at fifty. With 51 selected the reload keeps to the rows
// that were loaded, and a receipt that moved beyond them leaves the selection.
TEST_F(LibraryModelRowsTest, moreThanFiftySelectedDoNotExtendTheRows)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 450);
    settle();
    QSet<QUuid> selected;
    for (int i = 0; i < 51; ++i)
        selected.insert(library->rows()[i]->id());
    library->setSelection(selected);
    const auto moved = library->rows()[0];
    // Sends the first row to position 400, twice as far down as the rows go, so it can be kept
    // only by loading more.
    moved->setPurchaseDate(made[400]->purchaseDate()->addingSeconds(-1));
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    EXPECT_EQ(library->rows().size(), 200);
    // The other fifty are still among the first 200 rows and stay selected.
    EXPECT_EQ(library->selection().size(), 50);
    EXPECT_FALSE(library->selection().contains(moved->id()));
}

// Typing does not search at each key: the model waits until no key has come for the search delay
// and then asks once, in the background, while the old rows stay.
TEST_F(LibraryModelRowsTest, aSearchFindsTheReceiptsTheQueryGivesAfterTheTypingGoesQuiet)
{
    auto library = model();
    addReceipts(library->mainContext(), 30, Date::fromUnixSeconds(1'700'000'000),
                QStringLiteral("Harbour Bakery"));
    addReceipts(library->mainContext(), 20, Date::fromUnixSeconds(1'650'000'000),
                QStringLiteral("Fuel Depot"));
    // The text indexes are filled apart from the save. A search made before they are ready could
    // miss receipts, so tests that search wait here first.
    container_->waitForSearchIndexes();
    settle();
    ASSERT_EQ(library->matchingCount(), 50);

    QSignalSpy searches(&library->background(), &LibraryCounts::refreshed);
    // Typed without running the event loop, so the 20 ms start anew with each key and only "bak"
    // is left to be searched.
    for (const char* typed : {"b", "ba", "bak"})
        library->setSearchText(QString::fromLatin1(typed));
    EXPECT_TRUE(library->hasScheduledSearch());
    // Set up after the typing, so the signal waited for is the one the search brings.
    QSignalSpy rows(library.get(), &LibraryModel::rowsChanged);
    ASSERT_TRUE(rows.wait(5000));
    EXPECT_FALSE(library->hasScheduledSearch());
    EXPECT_EQ(library->matchingCount(), 30);
    ASSERT_EQ(library->rows().size(), 30);
    for (const auto& row : library->rows())
        EXPECT_EQ(row->merchantName(), QStringLiteral("Harbour Bakery"));
    int searchAnswers = 0;
    // A comparison counts as 0 or 1, so this adds up the answers that were searches and passes
    // over the background's other kinds of work.
    for (const auto& signal : searches)
        searchAnswers += signal[0].value<LibraryCounts::Work>() == LibraryCounts::Work::search;
    EXPECT_EQ(searchAnswers, 1) << "one background search for the three keystrokes";
    EXPECT_FALSE(library->loadedFilter()->text == QStringLiteral("bak"))
        << "a search leaves the loaded query";
    EXPECT_FALSE(library->isSearching());

    // A reload before the search answers wins: the search is dropped.
    library->setSearchText(QStringLiteral("fuel"));
    library->reload();
    // Checked without settling: reload() has read the query with "fuel" by the time it returns, so
    // the search that was due has nothing left to do.
    EXPECT_FALSE(library->hasScheduledSearch());
    EXPECT_EQ(library->matchingCount(), 20);
}

// A list nobody sees is not worth a query. The search stays due while another screen is shown and
// runs when the list comes back, unless a reload has read it by then.
TEST_F(LibraryModelRowsTest, aSearchTypedWhileAnotherScreenIsShownRunsOnceTheListIsShownAgain)
{
    auto library = model();
    addReceipts(library->mainContext(), 30, Date::fromUnixSeconds(1'700'000'000),
                QStringLiteral("Harbour Bakery"));
    addReceipts(library->mainContext(), 20, Date::fromUnixSeconds(1'650'000'000),
                QStringLiteral("Fuel Depot"));
    container_->waitForSearchIndexes();
    settle();
    ASSERT_EQ(library->matchingCount(), 50);

    for (const auto destination :
         {LibraryModel::Destination::insights, LibraryModel::Destination::recurringBills}) {
        SCOPED_TRACE(static_cast<int>(destination));
        // Given another screen than the list, when a search is typed:
        library->setDestination(destination);
        QSignalSpy searches(&library->background(), &LibraryCounts::refreshed);
        QSignalSpy rows(library.get(), &LibraryModel::rowsChanged);
        // The first round types "bakery" and the second clears it again, so the test covers both a
        // search that narrows the list, 50 to 30, and one that widens it, 30 to 50.
        library->setSearchText(library->searchText().isEmpty() ? QStringLiteral("bakery") : QString());
        // then nothing is read for the hidden list, though a search is due;
        EXPECT_TRUE(library->hasScheduledSearch());
        // 200 ms is ten times the search delay, enough for a search to have started if the hidden
        // list did not hold it back.
        EXPECT_FALSE(rows.wait(200));
        for (const auto& signal : searches)
            EXPECT_NE(signal[0].value<LibraryCounts::Work>(), LibraryCounts::Work::search);
        // The old count of the hidden list: with the text just cleared it is still the 30 of
        // "bakery", and with "bakery" just typed still the 50 of all receipts.
        EXPECT_EQ(library->matchingCount(), library->searchText().isEmpty() ? 30 : 50);

        // and when the list is shown again, it takes the search.
        library->setDestination(LibraryModel::Destination::receipts);
        EXPECT_TRUE(library->hasScheduledSearch());
        ASSERT_TRUE(rows.wait(5000));
        EXPECT_FALSE(library->hasScheduledSearch());
        EXPECT_EQ(library->matchingCount(), library->searchText().isEmpty() ? 50 : 30);
        EXPECT_EQ(library->rows().size(), library->matchingCount());
    }

    // A reload meanwhile reads the search itself: none is left due.
    library->setDestination(LibraryModel::Destination::insights);
    library->setSearchText(QStringLiteral("fuel"));
    library->reload();
    EXPECT_FALSE(library->hasScheduledSearch());
    EXPECT_EQ(library->matchingCount(), 20);
    library->setDestination(LibraryModel::Destination::receipts);
    EXPECT_FALSE(library->hasScheduledSearch());
}

// A result of more than one page is shown before its size is known, so the count is allowed to be
// behind at first, though not below the rows on screen.
TEST_F(LibraryModelRowsTest, aLargeSearchResultShowsItsFirstPageThenItsCount)
{
    auto library = model();
    addReceipts(library->mainContext(), 20, Date::fromUnixSeconds(1'700'000'000),
                QStringLiteral("Fuel Depot"));
    addReceipts(library->mainContext(), 430, Date::fromUnixSeconds(1'650'000'000),
                QStringLiteral("Harbour Bakery"));
    container_->waitForSearchIndexes();
    settle();

    QSignalSpy rows(library.get(), &LibraryModel::rowsChanged);
    library->setSearchText(QStringLiteral("bakery"));
    ASSERT_TRUE(rows.wait(5000));
    ASSERT_EQ(library->rows().size(), 200);
    for (const auto& row : library->rows())
        EXPECT_EQ(row->merchantName(), QStringLiteral("Harbour Bakery"));
    // Either the full 430 or a number of at least the rows shown, depending on whether the
    // background has answered yet.
    EXPECT_GE(library->matchingCount(), 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 430; }));
    EXPECT_EQ(QString::number(library->matchingCount()),
              shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZMERCHANTNAME = 'Harbour Bakery'")));

    // A newer search outdates the count of the older one.
    library->setSearchText(QStringLiteral("harbour"));
    library->setSearchText(QStringLiteral("fuel"));
    // The spy is the same as above, so this waits for a further change of the rows, the one that
    // the search for "fuel" brings.
    ASSERT_TRUE(rows.wait(5000));
    settle();
    // 20 matches, and not the 430 that "harbour" would have given had its count been taken late.
    EXPECT_EQ(library->matchingCount(), 20);
}

// A page found ahead for the list without a search must not be added to a search result. This is
// tried for a sort paged by the store and for one ordered in memory.
TEST_F(LibraryModelRowsTest, theNextPagesOfASearchHoldOnlyItsMatchesInEverySort)
{
    auto library = model();
    // The bakery receipts are the older ones: the list without a search
    // begins with the others, and its next page holds them too.
    addReceipts(library->mainContext(), 250, Date::fromUnixSeconds(1'700'000'000),
                QStringLiteral("Fuel Depot"));
    const auto bakery = addReceipts(library->mainContext(), 330, Date::fromUnixSeconds(1'650'000'000),
                                    QStringLiteral("Harbour Bakery"));
    // Notes run from "Loaf 0" to "Loaf 39" and repeat, so the sort by notes meets equal keys, and
    // numbers that must be ordered by value: "Loaf 9" before "Loaf 10".
    for (int i = 0; i < bakery.size(); ++i)
        bakery[i]->setNotes(QStringLiteral("Loaf %1").arg(i % 40));
    ASSERT_TRUE(library->saveNow().ok());
    container_->waitForSearchIndexes();
    settle();

    for (const auto sort : {core::ReceiptSort::dateNewest, core::ReceiptSort::notes}) {
        SCOPED_TRACE(foundation::rawValue(sort).toStdString());
        // The second round begins with "bakery" still typed, so the search is cleared before the
        // sort is changed.
        library->setSearchText(QString());
        library->setSort(sort);
        settle();
        // The rest of the list without a search has been found meanwhile.
        if (sort == core::ReceiptSort::dateNewest)
            ASSERT_TRUE(QTest::qWaitFor([&] { return library->nextPageFound(); }, 10000));
        QSignalSpy rows(library.get(), &LibraryModel::rowsChanged);
        library->setSearchText(QStringLiteral("bakery"));
        ASSERT_TRUE(rows.wait(5000));
        ASSERT_EQ(library->rows().size(), 200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return library->matchingCount() == 330; }, 10000));
        // The 330 matches come as 200 and 130. A page left over from the plain list would bring
        // "Fuel Depot" rows into the second part, which the check of the merchants catches.
        while (library->rows().size() < library->matchingCount()) {
            const auto before = library->rows().size();
            library->loadMoreIfNeeded(library->rows().last());
            ASSERT_GT(library->rows().size(), before);
        }
        EXPECT_EQ(library->rows().size(), 330);
        for (const auto& row : library->rows())
            EXPECT_EQ(row->merchantName(), QStringLiteral("Harbour Bakery"));
        if (sort == core::ReceiptSort::notes) {
            for (qsizetype i = 1; i < library->rows().size(); ++i) {
                // Each row is compared with the one before it. Zero is allowed because equal notes
                // occur, and their order is the then-by's affair.
                EXPECT_LE(foundation::text::localizedStandardCompare(*library->rows()[i - 1]->notes(),
                                                                     *library->rows()[i]->notes()),
                          0);
            }
        }
    }
}

// Choosing a smart folder swaps its stored query in for the folder, and what is typed narrows it
// further. A plain folder holds receipts itself, so there the folder stays the scope and the field
// is the whole text.
TEST_F(LibraryModelRowsTest, aSmartFolderJoinsItsStoredSearchWithTheSearchField)
{
    auto library = model();
    auto folder = core::Folder::make(QStringLiteral("Tax"));
    folder->setFilterData(
        ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("tax"), {}).encoded().value());
    library->mainContext().insert(folder);
    auto plain = core::Folder::make(QStringLiteral("Plain"));
    library->mainContext().insert(plain);
    ASSERT_TRUE(library->saveNow().ok());
    settle();

    library->setScope(ReceiptFilter::Scope::folder(folder->id()));
    EXPECT_EQ(library->currentFilter().text, QStringLiteral("tax"));
    library->setSearchText(QStringLiteral("2024"));
    // The stored text comes first and the typed text after a space, so both must match. The scope
    // is the one stored with the search, here all receipts, and no longer the folder.
    EXPECT_EQ(library->currentFilter().text, QStringLiteral("tax 2024"));
    EXPECT_EQ(library->currentFilter().scope, ReceiptFilter::Scope::all());
    EXPECT_EQ(library->folderInView(), nullptr) << "a smart folder shows its search";

    library->setScope(ReceiptFilter::Scope::folder(plain->id()));
    // "tax" went with the smart folder, while the typed "2024" stays in the field across the
    // change of scope.
    EXPECT_EQ(library->currentFilter().text, QStringLiteral("2024"));
    EXPECT_EQ(library->currentFilter().scope, ReceiptFilter::Scope::folder(plain->id()));
    ASSERT_NE(library->folderInView(), nullptr);
}

// A year and a month together would narrow the list twice by date, so the later token takes the
// place of the earlier one. Tokens of another kind are left alone.
TEST_F(LibraryModelRowsTest, twoDateTokensNeverStandTogether)
{
    auto library = model();
    using Token = ReceiptFilter::Token;
    library->setTokens({Token::year(2024), Token::uncategorized()});
    library->setTokens(library->tokens() + QList<Token>{Token::month(2024, 3)});
    // year(2024) was first and is gone, month(2024, 3) stays as the one just added, and
    // uncategorized keeps its place before it.
    EXPECT_EQ(library->tokens(), (QList<Token>{Token::uncategorized(), Token::month(2024, 3)}));
    EXPECT_TRUE(library->hasScheduledSearch());
}

// Amounts of different currencies cannot be added, so the totals keep one sum for each: 10.50 +
// 4.25 = 14.75 in EUR and 7 in USD.
TEST_F(LibraryModelRowsTest, selectedTotalsCountLoadedRowsPerCurrency)
{
    auto library = model();
    auto& context = library->mainContext();
    auto a = Receipt::make(Decimal::fromString(QStringLiteral("10.50")).value(), QStringLiteral("EUR"));
    auto b = Receipt::make(Decimal::fromString(QStringLiteral("4.25")).value(), QStringLiteral("EUR"));
    auto c = Receipt::make(Decimal::fromString(QStringLiteral("7")).value(), QStringLiteral("USD"));
    for (const auto& receipt : {a, b, c})
        context.insert(receipt);
    ASSERT_TRUE(library->saveNow().ok());
    settle();

    library->setSelection({a->id()});
    // One selected receipt gives no totals, as a sum of one would say nothing that its row does
    // not.
    EXPECT_FALSE(library->selectedTotals());
    library->setSelection({a->id(), b->id(), c->id()});
    auto totals = library->selectedTotals();
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->count, 3);
    EXPECT_EQ(totals->byCurrency.value(QStringLiteral("EUR")),
              Decimal::fromString(QStringLiteral("14.75")).value());
    EXPECT_EQ(totals->byCurrency.value(QStringLiteral("USD")), Decimal(7));
    EXPECT_EQ(library->selectedReceipts().size(), 3);
}

// Receipts just taken in are shown where the window already is if they belong there; otherwise the
// window goes to Needs Review, so that new ones are not hidden by the scope.
TEST_F(LibraryModelRowsTest, newReceiptsFiledInTheBookShownAppearAtTheTop)
{
    auto library = model();
    auto& context = library->mainContext();
    auto book = core::Book::make(QStringLiteral("Trip"), std::nullopt);
    context.insert(book);
    auto old = addReceipts(context, 3);
    for (const auto& receipt : old)
        receipt->setBook(book);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    library->setScope(ReceiptFilter::Scope::book(book->id()));
    ASSERT_EQ(library->rows().size(), 3);

    objectstore::ModelContext capture(*container_);
    // Dated before the three already in the book, so the date sort by itself would put them last,
    // far from the eye in a long list.
    auto taken = addReceipts(capture, 2, Date::fromUnixSeconds(1'500'000'000));
    // The book is looked up by its persistent id in `capture`, since a relationship has to join
    // objects of the same context, and `book` belongs to the window's.
    for (const auto& receipt : taken)
        receipt->setBook(capture.model<core::Book>(book->persistentModelID()));
    ASSERT_TRUE(capture.save().ok());
    // With reloads held, the two rows that appear come from showNewReceipts() itself and not from
    // the reload the save asked for.
    library->holdReloads(this);
    library->showNewReceipts({taken[0]->id(), taken[1]->id()});
    EXPECT_EQ(library->scope(), ReceiptFilter::Scope::book(book->id()));
    ASSERT_EQ(library->rows().size(), 5);
    EXPECT_EQ(library->scrollRequest(), taken[0]->id());

    // One taken in elsewhere: the window shows Needs Review.
    auto loose = addReceipts(capture, 1);
    // This receipt was given no book, so it cannot be shown in the scope of the book.
    library->showNewReceipts({loose[0]->id()});
    EXPECT_EQ(library->scope(), ReceiptFilter::Scope::needsReview());
}

// A selection may reach past the loaded rows. It is kept as ids, with what the totals need read
// apart from the rows, so 1000 receipts can be selected with 200 rows loaded.
TEST_F(LibraryModelRowsTest, selectAllOverUnloadedReceiptsSelectsEveryMatchWithoutLoadingIt)
{
    auto library = model();
    const auto made = addReceipts(library->mainContext(), 1000);
    settle();
    ASSERT_EQ(library->rows().size(), 200);
    QSignalSpy selections(library.get(), &LibraryModel::selectionChanged);
    library->loadAndSelectAll();
    EXPECT_TRUE(library->selection().isEmpty()) << "the ids are found in the background";
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->selection().size() == 1000; }));
    // One signal for all 1000, so that whoever listens does its work once and not for each receipt
    // or page.
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(library->rows().size(), 200) << "no row is loaded for it";
    EXPECT_EQ(library->matchingCount(), 1000);

    // Everything selected counts, loaded or not: totals 1 to 1000 in EUR,
    // and the receipts themselves in list order.
    const auto totals = library->selectedTotals();
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->count, 1000);
    EXPECT_EQ(totals->byCurrency.value(QStringLiteral("EUR")), Decimal(500'500));
    EXPECT_EQ(ids(library->selectedReceipts()), ids(made));

    // Pages load as before, already selected.
    library->loadMoreIfNeeded(library->rows().last());
    EXPECT_EQ(library->rows().size(), 400);
    EXPECT_EQ(library->selection().size(), 1000);
    EXPECT_EQ(library->selectedTotals()->count, 1000);

    // A save reloads the same query: every receipt that still matches stays
    // selected, one deleted elsewhere leaves the selection, and the facts
    // of those not loaded are read anew.
    objectstore::ModelContext other(*container_);
    // made[700] costs 701 and made[900] costs 901, and both lie beyond the 400 rows loaded, so the
    // new totals cannot come from the rows.
    other.deleteObject(other.model(made[700]->persistentModelID()));
    other.model<Receipt>(made[900]->persistentModelID())->setTotal(Decimal(100'901));
    reloading(*library, [&] { ASSERT_TRUE(other.save().ok()); });
    EXPECT_EQ(library->rows().size(), 400);
    EXPECT_EQ(library->selection().size(), 999);
    EXPECT_FALSE(library->selection().contains(made[700]->id()));
    // 500,500 less the deleted 701, less the old 901, plus the new 100,901 gives 599,799. Totals
    // kept from before the save would still say 500,500.
    EXPECT_EQ(library->selectedTotals()->byCurrency.value(QStringLiteral("EUR")),
              Decimal(500'500 - 701 - 901 + 100'901));
    EXPECT_EQ(library->selectedReceipts().size(), 999);

    // A row's own click leaves only that row selected.
    library->setSelection({made[3]->id()});
    EXPECT_EQ(ids(library->selectedReceipts()), QList<QUuid>{made[3]->id()});
    EXPECT_FALSE(library->selectedTotals());

    // Another query keeps only the selected rows it loads.
    library->loadAndSelectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->selection().size() == 999; }));
    // A different query ends the hold on receipts that are not loaded. None of these is kept by
    // Needs Review, and going back to All does not bring the old selection back.
    library->setScope(ReceiptFilter::Scope::needsReview());
    library->setScope(ReceiptFilter::Scope::all());
    EXPECT_EQ(library->selection().size(), 0);
}

// A receipt edited so that it no longer matches the search would drop out of the list under the
// user's hands. It keeps its row as long as the same query is shown.
TEST_F(LibraryModelRowsTest, anEditedSearchResultStaysUntilTheQueryChanges)
{
    auto library = model();
    auto made = addReceipts(library->mainContext(), 3, Date::fromUnixSeconds(1'700'000'000),
                            QStringLiteral("Harbour Bakery"));
    container_->waitForSearchIndexes();
    settle();
    library->setSearchText(QStringLiteral("bakery"));
    library->reload(); // the same query is now the loaded one
    ASSERT_EQ(library->rows().size(), 3);
    library->setSelection({made[1]->id()});

    // Takes "bakery" out of the only text that matched, so the store's answer to the search is now
    // two receipts.
    made[1]->setMerchantName(QStringLiteral("Fuel Depot"));
    ASSERT_TRUE(library->saveNow().ok());
    container_->waitForSearchIndexes();
    settle();
    ASSERT_EQ(library->rows().size(), 3) << "the receipt being edited keeps its place";
    EXPECT_EQ(library->rows()[1]->id(), made[1]->id());
    // The count is that of the query, 2, while three rows are listed: the row kept is an extra one
    // and does not count as a match.
    EXPECT_EQ(library->matchingCount(), 2);

    // A reload of another query lets it go.
    library->setSearchText(QStringLiteral("harbour"));
    library->reload();
    // "harbour" matched the edited receipt before as well, but it is a new query, so the store's
    // two matches are listed and nothing is held over.
    EXPECT_EQ(library->rows().size(), 2);
}

// A scope can name something that another window deletes. The model then falls back to All, as the
// window would otherwise go on showing an empty list for a book or folder that no longer exists.
TEST_F(LibraryModelRowsTest, aBookOrFolderInViewThatIsDeletedElsewhereLeavesTheWindowInAllReceipts)
{
    auto library = model();
    auto& context = library->mainContext();
    auto book = core::Book::make(QStringLiteral("Trip"), std::nullopt);
    auto folder = core::Folder::make(QStringLiteral("Kept"));
    context.insert(book);
    context.insert(folder);
    addReceipts(context, 4);
    settle();

    objectstore::ModelContext other(*container_);
    for (const auto& [scope, id] :
         {std::pair{ReceiptFilter::Scope::book(book->id()), book->persistentModelID()},
          std::pair{ReceiptFilter::Scope::folder(folder->id()), folder->persistentModelID()}}) {
        library->setScope(scope);
        ASSERT_EQ(library->scope(), scope);
        // None of the four receipts is in the book or the folder, so 0 here and 4 after the
        // deletion tell the two scopes apart.
        EXPECT_EQ(library->matchingCount(), 0);
        // Deleted through the id in the other context, as that context cannot delete an object
        // belonging to the window's own.
        other.deleteObject(other.model(id));
        ASSERT_TRUE(other.save().ok());
        settle();
        EXPECT_EQ(library->scope(), ReceiptFilter::Scope::all());
        EXPECT_EQ(library->matchingCount(), 4);
    }
}

// A save reaches the windows on the same container, whatever scope they show, and stops there: a
// window on another library sees none of it, even though all three share one settings object.
TEST_F(LibraryModelRowsTest, twoWindowsOnOneLibraryAndOneOnAnotherFollowEachOthersSaves)
{
    auto first = model();
    auto second = model();
    auto opened = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Other")), std::nullopt);
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<objectstore::ModelContainer> otherLibrary(std::move(*opened));
    auto elsewhere = std::make_unique<LibraryModel>(otherLibrary, false, QStringLiteral(".other"), *defaults_,
                                                    LibraryModel::Timing{30ms, 30ms});
    addReceipts(first->mainContext(), 3);
    settle();
    ASSERT_EQ(second->rows().size(), 3);

    second->setScope(ReceiptFilter::Scope::needsReview());
    auto receipt = first->rows().first();
    receipt->setReviewState(core::ReviewState::needsReview);
    first->scheduleSave();
    // The change has been made but only scheduled to be saved, and the event loop has not run
    // since, so the second window cannot know of it yet.
    EXPECT_EQ(second->rows().size(), 0) << "nothing shows before the save";
    QSignalSpy reloaded(second.get(), &LibraryModel::reloaded);
    // Covers the save delay and the reload that follows; the second window shows Needs Review, so
    // the receipt moves into its list from outside.
    ASSERT_TRUE(reloaded.wait(2000));
    ASSERT_EQ(second->rows().size(), 1);
    EXPECT_EQ(second->rows().first()->id(), receipt->id());
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->needsReviewCount() == 1; }));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1")),
              QStringLiteral("1"));

    // The other library's window keeps to its own receipts.
    EXPECT_EQ(elsewhere->matchingCount(), 0);
    EXPECT_TRUE(elsewhere->libraryIsEmpty());
    addReceipts(elsewhere->mainContext(), 2);
    settle();
    EXPECT_EQ(elsewhere->matchingCount(), 2);
    EXPECT_EQ(first->matchingCount(), 3);
}

} // namespace
} // namespace qb::ui
