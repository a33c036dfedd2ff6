// The numbers beside a library window's lists: sidebar counts per book and
// folder, the totals of the window's query with the books' progress, and the
// month's missing bills, computed off the GUI thread from saved data and
// checked against the sqlite3 shell.

#include "QBUI/WindowModel/LibraryCounts.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Reader/RecurringBills.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDate>
#include <QEventLoop>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "WidgetApplication.h"

namespace qb::ui {
namespace {

using core::Book;
using core::Folder;
using core::Receipt;
using core::ReceiptFilter;
using foundation::Decimal;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::succeeded;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;
using Work = LibraryCounts::Work;

// Gives each test a main context to edit, settings to switch and the sqlite3 shell as an
// independent witness. LibraryCounts works from what is saved, so a test edits through context(),
// saves, requests an answer and waits for it before comparing.
class LibraryCountsTest : public testsupport::StoreTest<&core::SchemaV4::schema> {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        // The base's container becomes a shared pointer, the form handed to LibraryCounts.
        // container_ is empty afterwards, so tests have to go through container or context().
        container = std::shared_ptr<ModelContainer>(std::move(container_));
        // Edits stay unsaved until a test saves, as with the window's
        // debounced save.
        context().setAutosaveEnabled(false);
        // Counting is on by default here; the test of the switch turns it off itself.
        defaults.setValue(core::AppSettings::showsSidebarCountsKey.toString(), true);
    }

    ModelContext& context() { return container->mainContext(); }

    // Inserts and links but does not save. No category is set, so each receipt made here counts as
    // uncategorized.
    std::shared_ptr<Receipt> receipt(const char* total, const char* currency,
                                     const std::shared_ptr<Book>& book = nullptr,
                                     const QList<std::shared_ptr<Folder>>& folders = {})
    {
        auto made = Receipt::make(dec(total), QString::fromLatin1(currency));
        context().insert(made);
        made->setBook(book);
        made->setFolders(folders);
        return made;
    }

    // With filter data this makes a smart folder, which counts by its rule; without it a plain
    // one, which counts the receipts linked to it.
    std::shared_ptr<Folder> folder(const char* name, std::optional<QByteArray> filterData = std::nullopt)
    {
        auto made = Folder::make(QString::fromLatin1(name));
        made->setFilterData(std::move(filterData));
        context().insert(made);
        return made;
    }

    static QByteArray stored(const ReceiptFilter& filter) { return filter.encoded().value(); }

    // Two books (one with a target in the base currency), two plain
    // folders, smart folders by amount, by card and one that does not
    // decode; receipts in four currencies, some of them deleted.
    void seed()
    {
        auto settings = core::LibrarySettings::make(core::RegionProfile::generic);
        // Book progress adds up just the receipts in this currency, so the dollar receipt in
        // Household stays out of it.
        settings->setBaseCurrencyCode(QStringLiteral("EUR"));
        context().insert(settings);
        household = Book::make(QStringLiteral("Household"), std::nullopt);
        // Household alone has a target, hence the single progress entry the totals test expects.
        household->setTargetAmount(dec("500"));
        context().insert(household);
        travel = Book::make(QStringLiteral("Travel"), std::nullopt);
        context().insert(travel);
        auto card =
            core::PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("1234"), QStringLiteral("9876")});
        context().insert(card);
        plain = folder("Plain");
        empty = folder("Empty");
        big = folder("Big", stored(ReceiptFilter(Scope::all(), QString(), {Token::minimumTotal(dec("50"))})));
        // This rule combines a book scope with a card that has two last-four numbers, so a match
        // on either number counts, but only inside Household.
        byCard =
            folder("By card",
                   stored(ReceiptFilter(Scope::book(household->id()), QString(), {Token::card(card->id())})));
        broken = folder("Broken", QByteArray("{not a filter"));

        // The live receipts come to seven: four in Household, two in Travel and one without a
        // book. Plain holds four of them (12.34, 0.01, 150.00 and 3.333). The euros add up to
        // 12.34 + 99.99 - 20.00 = 92.33. Tests repeat these numbers, so a change here has to be
        // carried over to them.
        receipt("12.34", "EUR", household, {plain});
        receipt("99.99", "EUR", household)->setCardLastFour(QStringLiteral("1234"));
        receipt("0.01", "USD", household, {plain})->setCardLastFour(QStringLiteral("9876"));
        receipt("150.00", "USD", travel, {plain});
        receipt("75.5", "GBP", travel);
        receipt("3.333", "", nullptr, {plain});
        receipt("-20.00", "EUR", household); // a refund
        // Deleted receipts count nowhere.
        receipt("1000", "EUR", household, {plain})->setDeletedAt(foundation::Date::now());
        receipt("500", "USD", travel)->setDeletedAt(foundation::Date::now());
        // The shell and the background work read the saved store, so nothing above would be seen
        // without this.
        ASSERT_TRUE(succeeded(context().save()));
    }

    qint64 shellCount(const QString& condition) const
    {
        // The parentheses keep an OR inside the condition from escaping the test for live
        // receipts.
        return shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL AND (%1);")
                         .arg(condition))
            .toLongLong();
    }

    // The receipts a folder holds, through the store's join table.
    QString inFolder(const Folder& folder) const
    {
        // The join table's name and columns carry numbers assigned by the store, so they are
        // looked up instead of written down. The pattern takes names such as Z_3FOLDERS.
        const QString table = shell(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'Z_[0-9]*FOLDERS';"));
        const QString columns =
            shell(QStringLiteral("SELECT group_concat(name, ' ') FROM pragma_table_info('%1');").arg(table));
        QString receiptColumn, folderColumn;
        // Of the join table's two columns, the one ending in FOLDERS points to the folder and the
        // other to the receipt.
        for (const QString& column : columns.split(u' ')) {
            if (column.endsWith(QStringLiteral("FOLDERS")))
                folderColumn = column;
            else
                receiptColumn = column;
        }
        // The first arg call fills %1 to %3 together; the second then fills the remaining %4 with
        // the folder's key.
        return QStringLiteral("Z_PK IN (SELECT %1 FROM %2 WHERE %3 = %4)")
            .arg(receiptColumn, table, folderColumn)
            .arg(folder.persistentModelID().primaryKey);
    }

    static QString inBook(const Book& book)
    {
        return QStringLiteral("ZBOOK = %1").arg(book.persistentModelID().primaryKey);
    }

    // Count and sums per currency code of the live receipts `condition`
    // admits, summed exactly from the stored amounts.
    core::ReceiptTotals shellTotals(const QString& condition) const
    {
        // The amounts come out as text and are added as Decimal, because SQL's SUM would work in
        // floating point and could differ from the exact totals in the last digits.
        core::ReceiptTotals totals;
        const QString rows =
            shell(QStringLiteral("SELECT ZCURRENCYCODE || '|' || CAST(ZTOTAL AS TEXT) FROM ZRECEIPT "
                                 "WHERE ZDELETEDAT IS NULL AND (%1);")
                      .arg(condition));
        for (const QString& row : rows.split(u'\n', Qt::SkipEmptyParts)) {
            // A receipt without a currency gives the row "|3.333", which splits into an empty code
            // and the amount, so it is summed under the empty code.
            const QStringList parts = row.split(u'|');
            const auto amount = Decimal::fromString(QStringView(parts.value(1)));
            EXPECT_TRUE(amount) << row.toStdString();
            // An unreadable amount has already failed the test above; counting it as zero lets the
            // remaining rows be read.
            totals.byCurrency[parts.value(0)] += amount.value_or(Decimal(0));
            ++totals.count;
        }
        return totals;
    }

    // Runs the event loop until `counts` has announced a current answer of
    // each of `works` (requested before); false after a generous time-out.
    static bool waitFor(LibraryCounts& counts, std::initializer_list<Work> works)
    {
        // Signals sent before the connection below are missed, so call this right after the
        // requests without running the event loop in between. To wait for several kinds, name them
        // in one call: a second call could miss an answer that arrived during the first.
        QSet<Work> waiting(works.begin(), works.end());
        QEventLoop loop;
        // The loop is the receiver, so the connection ends with it and the captured locals are not
        // touched after the return.
        QObject::connect(&counts, &LibraryCounts::refreshed, &loop, [&](Work done) {
            waiting.remove(done);
            if (waiting.isEmpty())
                loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // Still holding a kind here means that the timer, not the answers, ended the loop.
        return waiting.isEmpty();
    }
    static bool waitFor(LibraryCounts& counts, Work work) { return waitFor(counts, {work}); }

    // How many current answers of each kind arrived.
    struct RefreshLog {
        // The slot captures this, so a log has to stay where it was made while counts can still
        // emit.
        explicit RefreshLog(LibraryCounts& counts)
        {
            QObject::connect(&counts, &LibraryCounts::refreshed, &counts,
                             [this](Work work) { ++seen[work]; });
        }
        QHash<Work, int> seen;
    };

    std::shared_ptr<ModelContainer> container;
    // dir_ belongs to the base class and so exists before this initializer runs.
    foundation::Defaults defaults{dir_.filePath(QStringLiteral("Settings.json"))};
    std::shared_ptr<Book> household, travel;
    std::shared_ptr<Folder> plain, empty, big, byCard, broken;
};

// --- Sidebar counts --------------------------------------------------------

TEST_F(LibraryCountsTest, sidebarCountsAgreeWithTheShellPerBookAndFolder)
{
    seed();
    LibraryCounts counts(container, defaults);
    counts.refreshSidebarCounts();
    ASSERT_TRUE(waitFor(counts, Work::sidebarCounts));

    // Apart from the empty folder's zero, the numbers come from SQL written separately from the
    // filter code. Big, for example, admits 99.99, 150.00 and 75.5.
    const LibraryCounts::SidebarCounts expected = {
        {Scope::book(household->id()), shellCount(inBook(*household))},
        {Scope::book(travel->id()), shellCount(inBook(*travel))},
        {Scope::folder(plain->id()), shellCount(inFolder(*plain))},
        {Scope::folder(empty->id()), 0},
        // A smart folder counts by its own scope and tokens.
        {Scope::folder(big->id()), shellCount(QStringLiteral("CAST(ZTOTAL AS REAL) >= 50"))},
        // A card rule counts with the card's last-four digits.
        {Scope::folder(byCard->id()),
         shellCount(inBook(*household) + QStringLiteral(" AND ZCARDLASTFOUR IN ('1234', '9876')"))},
    };
    // The undecodable smart folder has no entry; the others keep theirs.
    EXPECT_EQ(counts.sidebarCounts(), expected);
    // Fixed numbers as well, so that the comparison above cannot pass with both sides wrongly at
    // zero. By card gives 2: 99.99 on 1234 and 0.01 on 9876.
    EXPECT_EQ(expected.value(Scope::book(household->id())), 4);
    EXPECT_EQ(expected.value(Scope::folder(plain->id())), 4);
    EXPECT_EQ(expected.value(Scope::folder(byCard->id())), 2);
}

// The sidebar's plain folders are counted in one pass over the live
// receipts; unsaved links count from the objects.
TEST_F(LibraryCountsTest, countsPerFolderInOnePassAgreeWithTheShellAndSeeUnsavedLinks)
{
    seed();
    const auto live = objectstore::FetchDescriptor::of<Receipt>(
        objectstore::Expression::isNil(objectstore::Expression::root().member(QStringLiteral("deletedAt"))));
    const auto counted = context().fetchCountsPerRelated(live, QStringLiteral("folders"));
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted->value(plain->persistentModelID().primaryKey), shellCount(inFolder(*plain)));
    EXPECT_EQ(counted->value(plain->persistentModelID().primaryKey), 4);
    // A folder without receipts is left out of the result instead of being listed with zero.
    EXPECT_FALSE(counted->contains(empty->persistentModelID().primaryKey)) << "a folder holding none";

    // Linked to both folders but not saved: Empty goes from no entry to 1 and Plain from 4 to 5.
    auto unsaved = receipt("1", "EUR", nullptr, {empty, plain});
    const auto withUnsaved = context().fetchCountsPerRelated(live, QStringLiteral("folders"));
    ASSERT_TRUE(withUnsaved.ok());
    EXPECT_EQ(withUnsaved->value(empty->persistentModelID().primaryKey), 1);
    EXPECT_EQ(withUnsaved->value(plain->persistentModelID().primaryKey), 5);
    // Drops the unsaved receipt, so the calls below run against the seeded data again.
    context().rollback();

    // Only a many-to-many relationship, over every selected record.
    EXPECT_FALSE(context().fetchCountsPerRelated(live, QStringLiteral("book")).ok());
    auto paged = live;
    // A limit would count only some of the records, so the call has to refuse it.
    paged.fetchLimit = 2;
    EXPECT_FALSE(context().fetchCountsPerRelated(paged, QStringLiteral("folders")).ok());
}

TEST_F(LibraryCountsTest, specialListCountsAgreeWithTheShellAndFollowSaves)
{
    seed();
    LibraryCounts counts(container, defaults);
    QSignalSpy changed(&counts, &LibraryCounts::specialCountsChanged);
    counts.refreshSpecialCounts();
    ASSERT_TRUE(waitFor(counts, Work::specialCounts));
    EXPECT_EQ(counts.specialCounts().uncategorized, shellCount(QStringLiteral("ZCATEGORY IS NULL")));
    // Every live seeded receipt lacks a category, so all seven count.
    EXPECT_EQ(counts.specialCounts().uncategorized, 7);
    EXPECT_EQ(counts.specialCounts().needsReview, shellCount(QStringLiteral("ZREVIEWSTATERAW = 1")));

    // Deleted receipts count nowhere; a saved change shows at the next refresh.
    auto waiting = receipt("5", "EUR");
    waiting->setReviewState(core::ReviewState::needsReview);
    // This moment has already passed when the recount runs, and the warranty is still expected to
    // count.
    waiting->setWarrantyUntil(foundation::Date::now());
    receipt("6", "EUR")->setDeletedAt(foundation::Date::now());
    ASSERT_TRUE(succeeded(context().save()));
    // Later checks use the difference from here, so they do not depend on whether the first
    // refresh changed anything.
    const qint64 changesBefore = changed.count();
    counts.refreshSpecialCounts();
    ASSERT_TRUE(waitFor(counts, Work::specialCounts));
    EXPECT_EQ(changed.count(), changesBefore + 1);
    EXPECT_EQ(counts.specialCounts().needsReview, shellCount(QStringLiteral("ZREVIEWSTATERAW = 1")));
    EXPECT_EQ(counts.specialCounts().warranties, 1);
    // The seven from before and the new one awaiting review; the deleted one adds nothing.
    EXPECT_EQ(counts.specialCounts().uncategorized, 8);
    EXPECT_EQ(counts.specialCounts().openReturns, 0);

    // An answer that changes nothing is announced as refreshed only.
    counts.refreshSpecialCounts();
    // The refreshed signal comes even for equal numbers, which is what lets waitFor end here.
    ASSERT_TRUE(waitFor(counts, Work::specialCounts));
    EXPECT_EQ(changed.count(), changesBefore + 1);
}

TEST_F(LibraryCountsTest, countsSwitchedOffAreEmptiedOnceAndStayEmpty)
{
    seed();
    defaults.setValue(core::AppSettings::showsSidebarCountsKey.toString(), false);
    LibraryCounts counts(container, defaults);
    QSignalSpy changed(&counts, &LibraryCounts::sidebarCountsChanged);
    counts.refreshSidebarCounts();
    EXPECT_TRUE(counts.sidebarCounts().isEmpty());
    // The counts were empty to begin with, so switching off changes nothing and sends no signal.
    EXPECT_EQ(changed.count(), 0);

    defaults.setValue(core::AppSettings::showsSidebarCountsKey.toString(), true);
    counts.refreshSidebarCounts();
    ASSERT_TRUE(waitFor(counts, Work::sidebarCounts));
    // Two books and four folders; the folder whose filter does not decode has no entry.
    EXPECT_EQ(counts.sidebarCounts().size(), 6);
    EXPECT_EQ(changed.count(), 1);

    // Switched off with a recount under way: emptied at once, and the
    // recount's answer never arrives to fill them again.
    counts.refreshSidebarCounts();
    defaults.setValue(core::AppSettings::showsSidebarCountsKey.toString(), false);
    counts.refreshSidebarCounts();
    EXPECT_TRUE(counts.sidebarCounts().isEmpty());
    EXPECT_EQ(changed.count(), 2);
    counts.refreshSidebarCounts();
    // Already empty, so a second refresh while switched off stays silent.
    EXPECT_EQ(changed.count(), 2);
    // The outdated answer, if it was posted, comes before this one.
    counts.refreshTotals(ReceiptFilter());
    ASSERT_TRUE(waitFor(counts, Work::totals));
    QCoreApplication::processEvents();
    EXPECT_TRUE(counts.sidebarCounts().isEmpty());
}

TEST_F(LibraryCountsTest, aNewerRecountOutdatesTheOlderOne)
{
    seed();
    LibraryCounts counts(container, defaults);
    RefreshLog log(counts);
    QSignalSpy changed(&counts, &LibraryCounts::sidebarCountsChanged);
    counts.refreshSidebarCounts();
    receipt("8", "EUR", travel, {empty});
    // Saved between the two requests, so an answer made from the older state could lack this
    // receipt and be told apart from the newer one.
    ASSERT_TRUE(succeeded(context().save()));
    counts.refreshSidebarCounts();
    ASSERT_TRUE(waitFor(counts, Work::sidebarCounts));

    // Only the newer answer was taken (an older one would have come first).
    EXPECT_EQ(log.seen.value(Work::sidebarCounts), 1);
    // One change signal for two requests: the older answer was not put in place even for a moment.
    EXPECT_EQ(changed.count(), 1);
    // Empty held nothing in the seed, so 1 shows that the answer includes the save.
    EXPECT_EQ(counts.sidebarCounts().value(Scope::folder(empty->id())), 1);
    EXPECT_EQ(counts.sidebarCounts().value(Scope::book(travel->id())), shellCount(inBook(*travel)));

    // The same numbers again announce nothing.
    counts.refreshSidebarCounts();
    ASSERT_TRUE(waitFor(counts, Work::sidebarCounts));
    EXPECT_EQ(changed.count(), 1);
}

// --- The list's order -------------------------------------------------------

TEST_F(LibraryCountsTest, theListsOrderIsFoundFromSavedReceiptsAndOnlyTheNewestRequestAnswers)
{
    seed();
    LibraryCounts counts(container, defaults);
    // Every answer is kept with the number of the request it belongs to, so a stray answer to an
    // outdated request would show up as an extra entry.
    QList<std::pair<quint64, std::optional<LibraryCounts::OrderAnswer>>> answers;
    QObject::connect(&counts, &LibraryCounts::orderFound, &counts,
                     [&](quint64 generation, const std::optional<LibraryCounts::OrderAnswer>& answer) {
                         answers.append({generation, answer});
                     });
    // Polls the list instead of waiting for the signal, so an answer that arrived earlier is
    // noticed too. Callers clear answers before a new request, or this would return on the old
    // one.
    const auto waitForAnswer = [&] {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!answers.isEmpty())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // Anything still on its way would come now.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return !answers.isEmpty();
    };
    // The live receipts by total, highest first, as the store pages them.
    auto byTotal = core::ReceiptPaging::fetchDescriptor(ReceiptFilter(), core::ReceiptSort::totalHighest,
                                                        core::ReceiptThenBy::dateNewest, false, 0, 1);
    // The descriptor was built for a page of one; without its limit it fetches the whole order to
    // compare with.
    byTotal.fetchLimit.reset();
    auto expected = context().fetch<Receipt>(byTotal);
    ASSERT_TRUE(expected.ok());
    ASSERT_EQ(expected->size(), 7);

    // A request outdated by a newer one never answers.
    LibraryCounts::OrderRequest firstPage;
    firstPage.sort = core::ReceiptSort::totalHighest;
    firstPage.limit = 3;
    (void)counts.findOrder(firstPage);
    LibraryCounts::OrderRequest every = firstPage;
    // A limit of 0 asks for the whole order.
    every.limit = 0;
    every.withFacts = true;
    // findOrder returns the request's number, which the answer carries back.
    const quint64 newer = counts.findOrder(every);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].first, newer);
    ASSERT_TRUE(answers[0].second);
    const auto& all = *answers[0].second;
    EXPECT_TRUE(all.complete);
    ASSERT_EQ(all.keys.size(), 7);
    // Kept apart: `all` lives in `answers`, which the next requests reuse.
    const QList<qint64> allKeys = all.keys;
    ASSERT_TRUE(all.facts);
    ASSERT_EQ(all.facts->facts.size(), 7);
    QHash<QString, Decimal> totals;
    // The order is 150.00, 99.99, 75.5, 12.34, 3.333, 0.01, -20.00, compared as plain numbers
    // across currencies. Keys and facts run in parallel, and positionOfID leads from a receipt's
    // id back to its place.
    for (qsizetype i = 0; i < all.keys.size(); ++i) {
        const auto& receipt = expected->at(i);
        EXPECT_EQ(all.keys[i], receipt->persistentModelID().primaryKey) << i;
        EXPECT_EQ(all.facts->facts[i].id, receipt->id()) << i;
        EXPECT_EQ(all.facts->facts[i].currencyCode, receipt->currencyCode()) << i;
        EXPECT_EQ(all.facts->facts[i].total, receipt->total()) << i;
        EXPECT_EQ(all.facts->positionOfID.value(receipt->id(), -1), i);
        EXPECT_TRUE(all.facts->ids.contains(receipt->id()));
        totals[receipt->currencyCode()] += receipt->total();
    }
    EXPECT_EQ(all.facts->ids.size(), 7);
    EXPECT_EQ(all.facts->totals, totals);
    // 12.34, 99.99 and the refund of -20.00.
    EXPECT_EQ(all.facts->counts.value(QStringLiteral("EUR")), 3);

    // The first page of an order the store pages, of saved receipts only.
    const auto highest = receipt("5000", "EUR", household);
    // The 5000 receipt is still unsaved. It would lead this order, so the first three keys staying
    // as they were shows that unsaved receipts are left out.
    answers.clear();
    (void)counts.findOrder(firstPage);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_TRUE(answers[0].second);
    // Three of seven keys, so the order is marked incomplete.
    EXPECT_FALSE(answers[0].second->complete);
    EXPECT_EQ(answers[0].second->keys, allKeys.mid(0, 3));
    EXPECT_FALSE(answers[0].second->facts);

    // An order worked out in memory has every match, whatever the limit.
    LibraryCounts::OrderRequest byBook = firstPage;
    byBook.sort = core::ReceiptSort::book;
    // The minimum of 1 drops 0.01 and -20.00 from the seven, leaving five, still more than the
    // limit of 3.
    byBook.filter = ReceiptFilter(Scope::all(), QString(), {Token::minimumTotal(dec("1"))});
    answers.clear();
    (void)counts.findOrder(byBook);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_TRUE(answers[0].second);
    EXPECT_TRUE(answers[0].second->complete);
    EXPECT_EQ(answers[0].second->keys.size(), 5) << "12.34, 99.99, 150.00, 75.5 and 3.333";

    // Saved after those answers: the lane, which keeps its context between
    // requests, reads the store as it is now.
    ASSERT_TRUE(context().save().ok());
    answers.clear();
    (void)counts.findOrder(every);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_TRUE(answers[0].second);
    // Now saved, 5000 comes first and the seven earlier keys follow in their old order.
    EXPECT_EQ(answers[0].second->keys, QList<qint64>{highest->persistentModelID().primaryKey} + allKeys);
    ASSERT_TRUE(answers[0].second->facts);
    EXPECT_EQ(answers[0].second->facts->counts.value(QStringLiteral("EUR")), 4);
}

// --- Totals and book progress ----------------------------------------------

TEST_F(LibraryCountsTest, totalsAgreeWithTheShellPerCurrency)
{
    seed();
    LibraryCounts counts(container, defaults);
    const struct {
        const char* name;
        ReceiptFilter filter;
        QString condition;
        // The euro sum worked out by hand, as a check on the shell's. Household and the whole
        // library give 92.33, Plain has just 12.34 in euros, and the range from 0 to 100 leaves
        // out the refund: 12.34 + 99.99 = 112.33.
        const char* euros;
    } cases[] = {
        {"all", ReceiptFilter(), QStringLiteral("1"), "92.33"},
        {"book", ReceiptFilter(Scope::book(household->id()), QString(), {}), inBook(*household), "92.33"},
        {"folder", ReceiptFilter(Scope::folder(plain->id()), QString(), {}), inFolder(*plain), "12.34"},
        {"tokens",
         ReceiptFilter(Scope::all(), QString(),
                       {Token::minimumTotal(dec("0")), Token::maximumTotal(dec("100"))}),
         QStringLiteral("CAST(ZTOTAL AS REAL) BETWEEN 0 AND 100"), "112.33"},
    };
    for (const auto& c : cases) {
        counts.refreshTotals(c.filter);
        ASSERT_TRUE(waitFor(counts, Work::totals)) << c.name;
        const core::ReceiptTotals expected = shellTotals(c.condition);
        EXPECT_EQ(counts.totals(), expected) << c.name;
        EXPECT_EQ(expected.byCurrency.value(QStringLiteral("EUR")), dec(c.euros)) << c.name;
    }

    // The household book's progress: its live receipts in the base currency.
    ASSERT_EQ(counts.bookProgress().size(), 1);
    // The last request was limited to amounts from 0 to 100, yet the progress includes the refund:
    // it covers the whole book, not the window's filter.
    const core::BookProgress progress = counts.bookProgress().value(household->id());
    EXPECT_EQ(progress.target, dec("500"));
    EXPECT_EQ(progress.spent, shellTotals(inBook(*household) + QStringLiteral(" AND ZCURRENCYCODE = 'EUR'"))
                                  .byCurrency.value(QStringLiteral("EUR")));
    EXPECT_EQ(progress.spent, dec("92.33"));
}

TEST_F(LibraryCountsTest, aNewerTotalsRequestOutdatesTheOlderOne)
{
    seed();
    LibraryCounts counts(container, defaults);
    RefreshLog log(counts);
    QSignalSpy changed(&counts, &LibraryCounts::totalsChanged);
    counts.refreshTotals(ReceiptFilter());
    counts.refreshTotals(ReceiptFilter(Scope::book(travel->id()), QString(), {}));
    ASSERT_TRUE(waitFor(counts, Work::totals));
    // The first request goes unannounced, so the totals do not pass through the whole library's
    // numbers on the way to Travel's.
    EXPECT_EQ(log.seen.value(Work::totals), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(counts.totals(), shellTotals(inBook(*travel)));
}

TEST_F(LibraryCountsTest, aFailedTotalsReadKeepsTheEarlierTotalsAndProgress)
{
    seed();
    LibraryCounts counts(container, defaults);
    counts.refreshTotals(ReceiptFilter());
    ASSERT_TRUE(waitFor(counts, Work::totals));
    const core::ReceiptTotals before = counts.totals();
    const LibraryCounts::BookProgressMap progressBefore = counts.bookProgress();
    ASSERT_EQ(before.count, 7);

    // Written through the shell, past the context, this leaves text in the amount column that
    // cannot be read as a number, so the next totals read fails.
    shell(QStringLiteral("UPDATE ZRECEIPT SET ZTOTAL = 'twelve' WHERE ZDELETEDAT IS NULL;"));
    // Made after the first answer, so the spies see signals from the failed read alone.
    QSignalSpy totalsChanged(&counts, &LibraryCounts::totalsChanged);
    QSignalSpy progressChanged(&counts, &LibraryCounts::bookProgressChanged);
    counts.refreshTotals(ReceiptFilter());
    // A failed read is announced as refreshed as well; the kept values and the silent change
    // signals are what set it apart.
    ASSERT_TRUE(waitFor(counts, Work::totals));
    EXPECT_EQ(counts.totals(), before);
    EXPECT_EQ(counts.bookProgress(), progressBefore);
    EXPECT_EQ(totalsChanged.count(), 0);
    EXPECT_EQ(progressChanged.count(), 0);
}

// --- Saved data only -------------------------------------------------------

TEST_F(LibraryCountsTest, unsavedEditsShowOnlyAfterTheSave)
{
    seed();
    LibraryCounts counts(container, defaults);
    const ReceiptFilter travelScope(Scope::book(travel->id()), QString(), {});
    counts.refreshSidebarCounts();
    counts.refreshTotals(travelScope);
    // Both kinds are awaited in one call, since their answers may come in either order.
    ASSERT_TRUE(waitFor(counts, {Work::sidebarCounts, Work::totals}));
    const qint64 countBefore = counts.sidebarCounts().value(Scope::book(travel->id()));
    const core::ReceiptTotals totalsBefore = counts.totals();

    receipt("40", "CHF", travel);
    // Makes sure the edit really is pending; had it been saved already, the unchanged numbers
    // below would prove nothing.
    ASSERT_TRUE(context().hasChanges());
    counts.refreshSidebarCounts();
    counts.refreshTotals(travelScope);
    ASSERT_TRUE(waitFor(counts, {Work::sidebarCounts, Work::totals}));
    EXPECT_EQ(counts.sidebarCounts().value(Scope::book(travel->id())), countBefore);
    EXPECT_EQ(counts.totals(), totalsBefore);

    ASSERT_TRUE(succeeded(context().save()));
    counts.refreshSidebarCounts();
    counts.refreshTotals(travelScope);
    ASSERT_TRUE(waitFor(counts, {Work::sidebarCounts, Work::totals}));
    EXPECT_EQ(counts.sidebarCounts().value(Scope::book(travel->id())), countBefore + 1);
    EXPECT_EQ(counts.totals(), shellTotals(inBook(*travel)));
    // No seeded receipt is in CHF, so these 40 can come only from the new one.
    EXPECT_EQ(counts.totals().byCurrency.value(QStringLiteral("CHF")), dec("40"));
}

// --- Missing bills ---------------------------------------------------------

TEST_F(LibraryCountsTest, missingBillsFollowSavesAfterTheDelay)
{
    const foundation::Calendar calendar = foundation::Calendar::current();
    const QDate today = QDate::currentDate();
    // The bill starts well before the three months expected to be missing, so its start does not
    // cut the count short.
    const QDate anchor = today.addMonths(-6);
    const QDate lastMonth = today.addMonths(-1);
    auto bill = core::Merchant::make(QStringLiteral("Power Company"));
    bill->setRepeatMonths(1);
    bill->setRepeatsFrom(calendar.date(anchor.year(), anchor.month(), 1));
    context().insert(bill);
    ASSERT_TRUE(succeeded(context().save()));

    LibraryCounts counts(container, defaults);
    RefreshLog log(counts);
    EXPECT_EQ(counts.missingBillsDelay(), std::chrono::milliseconds(500));
    counts.refreshMissingBills();
    ASSERT_TRUE(waitFor(counts, Work::missingBills));
    // This month's bill is not due before the month ends; the three months
    // before it are still missing.
    EXPECT_EQ(counts.missingBillsCount(), 3);

    // Paid last month, not saved yet: a recount still sees three.
    auto paid = receipt("80", "EUR");
    paid->setMerchant(bill);
    // The period key, together with the merchant, marks which month's bill this receipt pays.
    paid->setBillPeriod(core::RecurringBills::periodKey(lastMonth.year(), lastMonth.month()));
    counts.refreshMissingBills();
    ASSERT_TRUE(waitFor(counts, Work::missingBills));
    EXPECT_EQ(counts.missingBillsCount(), 3);

    // A save only schedules the recount: nothing before the delay.
    ASSERT_TRUE(succeeded(context().save()));
    counts.scheduleMissingBills();
    // The 500 ms delay is still in force, so processing events right away must not bring a new
    // number.
    EXPECT_TRUE(counts.missingBillsScheduled());
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.missingBillsCount(), 3);

    // A run of saves gives one recount once they are quiet.
    counts.setMissingBillsDelay(std::chrono::milliseconds(0));
    // Taken while the recount scheduled above is still pending, so the comparison below also shows
    // that it was folded into the run that follows.
    const int before = log.seen.value(Work::missingBills);
    counts.scheduleMissingBills();
    counts.scheduleMissingBills();
    counts.scheduleMissingBills();
    ASSERT_TRUE(waitFor(counts, Work::missingBills));
    QCoreApplication::processEvents();
    EXPECT_FALSE(counts.missingBillsScheduled());
    EXPECT_EQ(log.seen.value(Work::missingBills), before + 1);
    // Last month's bill is now saved as paid, which leaves two of the three.
    EXPECT_EQ(counts.missingBillsCount(), 2);
}

TEST_F(LibraryCountsTest, noRecurringBillMeansNoneMissing)
{
    seed();
    LibraryCounts counts(container, defaults);
    QSignalSpy changed(&counts, &LibraryCounts::missingBillsCountChanged);
    counts.refreshMissingBills();
    ASSERT_TRUE(waitFor(counts, Work::missingBills));
    EXPECT_EQ(counts.missingBillsCount(), 0);
    // The count starts at zero, so an answer of zero changes nothing and sends no signal.
    EXPECT_EQ(changed.count(), 0);
}

// --- Lifetime --------------------------------------------------------------

TEST_F(LibraryCountsTest, goingAwayWhileWorkRunsAnswersNothingAndLeavesTheStoreUsable)
{
    seed();
    int answers = 0;
    {
        // The inner scope destroys counts with three requests under way and one recount scheduled,
        // without running the event loop first.
        LibraryCounts counts(container, defaults);
        // Connected without a receiver object; the counter lives outside the scope, so a late
        // signal would still have a valid place to be counted.
        QObject::connect(&counts, &LibraryCounts::refreshed, [&answers] { ++answers; });
        counts.refreshSidebarCounts();
        counts.refreshTotals(ReceiptFilter());
        counts.refreshMissingBills();
        counts.scheduleMissingBills();
    }
    // Anything posted before the object went away would be delivered here.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);

    // A second instance on the same container shows that the abandoned work has not left the store
    // blocked.
    LibraryCounts again(container, defaults);
    again.refreshSidebarCounts();
    ASSERT_TRUE(waitFor(again, Work::sidebarCounts));
    EXPECT_EQ(again.sidebarCounts().value(Scope::book(household->id())), 4);
}

} // namespace
} // namespace qb::ui
