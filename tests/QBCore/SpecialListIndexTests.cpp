// The receipts' indexes for the lists (review state, deletion, dates,
// category and warranty for the special lists and the list waiting for
// review; book, deletion and dates for a book's list) count and page without
// reading the receipts' rows, and the index of their identifiers answers
// lookups by id. None changes an answer: a library made before them gives
// the same counts, pages and lookups once it has gained them at open.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/PredicateEngine.h"
#include "Platform/ObjectStore/SqliteDatabase.h"
#include "Platform/ObjectStore/StoreLayout.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Reader/ReceiptPaging.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <algorithm>
#include <random>

namespace qb::core {
namespace {

using namespace qb::objectstore;
using foundation::Date;
using foundation::Decimal;
using Scope = ReceiptFilter::Scope;
using testsupport::succeeded;

const QString kIdIndex = QStringLiteral("ZRECEIPT_ZID_ORDER");
const QString kIndex = QStringLiteral(
    "ZRECEIPT_ZREVIEWSTATERAW_ZDELETEDAT_ZPURCHASEDATE_ZCREATEDAT_ZCATEGORY_ZWARRANTYUNTIL_ORDER");

const QString kOldDateIndex = QStringLiteral("ZRECEIPT_ZPURCHASEDATE_ZCREATEDAT_ORDER");
const QString kDateIndex = QStringLiteral("ZRECEIPT_ZPURCHASEDATE_ZCREATEDAT_ZDELETEDAT_ORDER");
const QString kSummaryIndex = QStringLiteral(
    "ZRECEIPT_ZCURRENCYCODE_ZDELETEDAT_ZPURCHASEDATE_ZCREATEDAT_ZTOTAL_ZBOOK_ZCATEGORY_"
    "ZDOCUMENTTYPE_ZISBUSINESS_ZPAYMENTMETHODRAW_ZCARDLASTFOUR_ZREVIEWSTATERAW_ZRETURNSTATERAW_"
    "ZREIMBURSEMENTRAW_ZBILLPERIOD_ZMERCHANT_ZMERCHANTNAME_ZPAYBY_ZRETURNBY_ZWARRANTYUNTIL_"
    "ZTAXAMOUNTENTERED_ZTAXRATE_ZTIPAMOUNT_ORDER");

const QString kFactsIndex = QStringLiteral(
    "ZRECEIPT_Z_PK_ZDELETEDAT_ZID_ZPURCHASEDATE_ZCREATEDAT_ZTOTAL_ZCURRENCYCODE_ZPAYMENTMETHODRAW_"
    "ZISBUSINESS_ZREVIEWSTATERAW_ZMERCHANTNAME_ZCATEGORY_ZBOOK_ORDER");

// The receipt schema as it was before the indexes: the date order without
// the deletion date.
const Schema& schemaBeforeIndex()
{
    static const Schema schema = [] {
        std::vector<OrderIndex> indexes = SchemaV4::schema().orderIndexes();
        std::erase_if(indexes, [](const OrderIndex& index) {
            return index.entity == QStringLiteral("Receipt") && !index.fields.isEmpty() &&
                   (index.fields.front() == QStringLiteral("reviewStateRaw") ||
                    index.fields.front() == QStringLiteral("book") ||
                    index.fields.front() == QStringLiteral("category") ||
                    index.fields == QStringList{QStringLiteral("id")} ||
                    index.fields.front() == QStringLiteral("purchaseDate"));
        });
        indexes.push_back(OrderIndex{QStringLiteral("Receipt"),
                                     {QStringLiteral("purchaseDate"), QStringLiteral("createdAt")}});
        return Schema(SchemaV4::schema().versionIdentifier(), SchemaV4::schema().entities(), indexes,
                      SchemaV4::schema().searchIndexes());
    }();
    return schema;
}

class SpecialListIndex : public testsupport::StoreTest<&schemaBeforeIndex> {
protected:
    // Receipts in every combination the lists tell apart, with dates that
    // tie now and then and some without a purchase date.
    void seed(ModelContext& context, int count)
    {
        std::mt19937 rng(23);
        auto category =
            ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#336699"));
        context.insert(category);
        categoryID = category->id();
        auto book = Book::make(QStringLiteral("Taxes"), 2024);
        context.insert(book);
        bookID = book->id();
        const ReturnState returns[] = {ReturnState::none, ReturnState::deciding, ReturnState::toReturn,
                                       ReturnState::returned, ReturnState::refunded};
        for (int i = 0; i < count; ++i) {
            auto receipt = Receipt::make(Decimal(static_cast<qint64>(rng() % 5000)) / Decimal(100),
                                         QStringLiteral("EUR"));
            if (rng() % 6 != 0)
                receipt->setPurchaseDate(Date(700'000'000.0 + 86'400.0 * static_cast<double>(rng() % 40)));
            receipt->setCreatedAt(Date(800'000'000.0 + static_cast<double>(rng() % 50)));
            receipt->setReviewStateRaw(static_cast<qint64>(rng() % 3));
            receipt->setReturnStateRaw(foundation::rawValue(returns[rng() % std::size(returns)]));
            if (rng() % 3 == 0)
                receipt->setWarrantyUntil(Date(900'000'000.0));
            if (rng() % 5 == 0)
                receipt->setDeletedAt(Date(850'000'000.0));
            context.insert(receipt);
            if (rng() % 2)
                receipt->setCategory(category);
            if (rng() % 3 == 0)
                receipt->setBook(book);
        }
        ASSERT_TRUE(succeeded(context.save()));
    }

    QUuid bookID;
    QUuid categoryID;

    struct Answer {
        qint64 count = 0;
        QList<QUuid> page;
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    static Answer answer(ModelContext& context, const Scope& scope, ReceiptSort sort)
    {
        const ReceiptFilter filter(scope, QString(), {});
        Answer answer;
        answer.count = ReceiptPaging::count(filter, context).value();
        auto page = context.fetch<Receipt>(
            ReceiptPaging::fetchDescriptor(filter, sort, ReceiptThenBy::dateNewest, false, 0, 50));
        for (const auto& receipt : page.value())
            answer.page.append(receipt->id());
        return answer;
    }

    // Every seventh receipt by a list of ids, and one by its id alone.
    static QList<QUuid> lookups(ModelContext& context)
    {
        const auto every = context.fetch<Receipt>(FetchDescriptor::of<Receipt>()).value();
        QList<QUuid> all;
        for (const auto& receipt : every)
            all.append(receipt->id());
        std::sort(all.begin(), all.end());
        QList<QUuid> wanted;
        for (qsizetype i = 0; i < all.size(); i += 7)
            wanted.append(all[i]);
        QList<QUuid> found;
        const auto listed = context.fetch<Receipt>(byIDs(wanted)).value();
        for (const auto& receipt : listed)
            found.append(receipt->id());
        std::sort(found.begin(), found.end());
        const auto one =
            context.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(wanted.first())))
                .value();
        for (const auto& receipt : one)
            found.append(receipt->id());
        return found;
    }

    static FetchDescriptor byIDs(const QList<QUuid>& ids)
    {
        return FetchDescriptor::of<Receipt>(
            Expression::listContains(Expression::list(ids), Expression::root().member(QStringLiteral("id"))));
    }

    // The steps SQLite plans for counting what `scope` matches.
    QStringList countPlan(const Scope& scope)
    {
        const ReceiptFilter filter(scope, QString(), {});
        return plan(FetchDescriptor::of<Receipt>(
            ReceiptPredicates::predicate(filter, foundation::Calendar::current())));
    }

    QStringList plan(const FetchDescriptor& descriptor)
    {
        auto db = SqliteDatabase::open(storePath(), SqliteDatabase::Mode::readWrite);
        EXPECT_TRUE(db.ok());
        const StoreLayout layout(SchemaV4::schema(), StoreLayout::readNumbers(**db).value());
        auto sql = PredicateEngine::compile(layout, descriptor);
        EXPECT_TRUE(sql.ok());
        // Counted as a count is; with an order, the ids in that order.
        const QString query =
            descriptor.sortBy.empty()
                ? QStringLiteral("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM ZRECEIPT t0 WHERE ") + sql->where
                : QStringLiteral("EXPLAIN QUERY PLAN SELECT t0.Z_PK FROM ZRECEIPT t0 WHERE %1 ORDER BY %2")
                      .arg(sql->where, sql->orderBy);
        auto plan = (*db)->prepare(query);
        EXPECT_TRUE(plan.ok());
        for (std::size_t i = 0; i < sql->parameters.size(); ++i)
            PredicateEngine::bind(*plan, static_cast<int>(i) + 1, sql->parameters[i]);
        QStringList steps;
        while (plan->step())
            steps << plan->text(3);
        return steps;
    }
};

TEST_F(SpecialListIndex, anOlderLibraryGainsTheIndexAndAnswersAsBefore)
{
    {
        ModelContext context(*container_);
        seed(context, 400);
    }
    const std::vector<std::pair<Scope, ReceiptSort>> lists = {
        {Scope::all(), ReceiptSort::dateNewest},
        {Scope::all(), ReceiptSort::dateOldest},
        {Scope::needsReview(), ReceiptSort::dateNewest},
        {Scope::needsReview(), ReceiptSort::dateOldest},
        {Scope::needsReview(), ReceiptSort::totalHighest},
        {Scope::uncategorized(), ReceiptSort::dateNewest},
        {Scope::warranties(), ReceiptSort::dateNewest},
        {Scope::returns(), ReceiptSort::returnBy},
        {Scope::recentlyDeleted(), ReceiptSort::added},
        {Scope::book(bookID), ReceiptSort::dateNewest},
        {Scope::book(bookID), ReceiptSort::dateOldest},
        {Scope::category(categoryID), ReceiptSort::dateNewest},
    };
    std::vector<Answer> before;
    QList<QUuid> lookedUp;
    {
        ModelContext context(*container_);
        for (const auto& [scope, sort] : lists)
            before.push_back(answer(context, scope, sort));
        lookedUp = lookups(context);
    }
    ASSERT_EQ(lookedUp.size(), 400 / 7 + 1 + 1);
    EXPECT_TRUE(
        shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kIndex)).isEmpty());
    EXPECT_EQ(shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kOldDateIndex)),
              kOldDateIndex);
    container_.reset();

    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kIndex)), kIndex);
    EXPECT_EQ(shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kIdIndex)),
              kIdIndex);
    // The order index the schema no longer names is gone, its successor made.
    EXPECT_EQ(shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kDateIndex)),
              kDateIndex);
    EXPECT_TRUE(shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kOldDateIndex))
                    .isEmpty());
    ModelContext context(**reopened);
    EXPECT_EQ(lookups(context), lookedUp);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const Answer after = answer(context, lists[i].first, lists[i].second);
        EXPECT_GT(after.count, 0) << i;
        EXPECT_EQ(after, before[i]) << "list " << i;
    }
}

// The counts a reload of the window asks for read indexes alone, never the
// receipts' rows (all but the returns', whose text field an order index could
// hold only by its sort key), and so do a book's and a category's.
TEST_F(SpecialListIndex, theSpecialListsAreCountedWithoutReadingTheReceipts)
{
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context, 50);
    }
    for (const Scope& scope : {Scope::all(), Scope::needsReview(), Scope::uncategorized(),
                               Scope::warranties(), Scope::book(bookID), Scope::category(categoryID)}) {
        const QStringList steps = countPlan(scope);
        const auto readsRows = [](const QString& step) {
            return step.startsWith(QStringLiteral("SCAN t0")) &&
                   !step.contains(QStringLiteral("COVERING INDEX"));
        };
        const auto covered = [](const QString& step) {
            return step.contains(QStringLiteral("COVERING INDEX"));
        };
        EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), readsRows) &&
                    std::any_of(steps.begin(), steps.end(), covered))
            << static_cast<int>(scope.kind()) << ": " << steps.join(u'\n').toStdString();
    }
    ModelContext context(**reopened);
    auto some = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(some.ok());
    // A receipt without notes is never in a list of notes, and always not in it.
    const Expression notes = Expression::root().member(QStringLiteral("notes"));
    const Expression inList =
        Expression::listContains(Expression::list(QStringList{QStringLiteral("x")}), notes);
    EXPECT_EQ(context.fetchCount(FetchDescriptor::of<Receipt>(inList)).value(), 0);
    EXPECT_EQ(context.fetchCount(FetchDescriptor::of<Receipt>(Expression::negate(inList))).value(),
              some->size());
    const QList<QUuid> ids = {some->front()->id(), some->back()->id()};
    // A page of ids in the list's order is looked up too, not found by
    // going through the list's order.
    const FetchDescriptor ordered =
        FetchDescriptor::of<Receipt>(byIDs(ids).predicate.value(), sortDescriptors(ReceiptSort::dateNewest));
    for (const FetchDescriptor& lookup :
         {byIDs(ids), FetchDescriptor::of<Receipt>(Receipt::idPredicate(ids.front())), ordered}) {
        const QStringList steps = plan(lookup);
        const auto scans = [](const QString& step) { return step.startsWith(QStringLiteral("SCAN")); };
        const auto searches = [](const QString& step) {
            return step.startsWith(QStringLiteral("SEARCH")) && step.contains(kIdIndex);
        };
        EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), scans) &&
                    std::any_of(steps.begin(), steps.end(), searches))
            << steps.join(u'\n').toStdString();
    }
    // The live receipts in date order, as All Receipts pages them (the rows
    // before a page skipped): within the date index alone.
    const FetchDescriptor allByDate =
        ReceiptPaging::fetchDescriptor(ReceiptFilter(Scope::all(), QString(), {}), ReceiptSort::dateNewest,
                                       ReceiptThenBy::dateNewest, false, 0, 200);
    const QStringList steps = plan(allByDate);
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const QString& step) {
        return step.contains(QStringLiteral("COVERING INDEX ") + kDateIndex);
    })) << steps.join(u'\n').toStdString();
    // A smart folder's count over the whole library reads the small fields'
    // index (or the narrower one of the Insights facts, which carries the
    // same fields), not the receipts' rows.
    const ReceiptFilter smart(Scope::all(), QString(),
                              {ReceiptFilter::Token::minimumTotal(Decimal(10)),
                               ReceiptFilter::Token::paymentMethod(PaymentMethod::card)});
    const QStringList counted = plan(
        FetchDescriptor::of<Receipt>(ReceiptPredicates::predicate(smart, foundation::Calendar::current())));
    EXPECT_TRUE(std::any_of(counted.begin(), counted.end(), [](const QString& step) {
        return step.contains(QStringLiteral("COVERING INDEX ") + kSummaryIndex) ||
               step.contains(QStringLiteral("COVERING INDEX ") + kFactsIndex);
    })) << counted.join(u'\n').toStdString();
}

// A book's sums per currency (its progress) read the book's index alone: it
// carries the amounts and currencies by their stored values.
TEST_F(SpecialListIndex, aBooksSumsPerCurrencyReadItsIndexAlone)
{
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context, 50);
    }
    const QString index =
        QStringLiteral("ZRECEIPT_ZBOOK_ZDELETEDAT_ZPURCHASEDATE_ZCREATEDAT_ZTOTAL_ZCURRENCYCODE_ORDER");
    EXPECT_TRUE(shell(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(index))
                    .endsWith(QStringLiteral("ZCREATEDAT, ZTOTAL, ZCURRENCYCODE)")));
    const QString plan = shell(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT ZCURRENCYCODE, COUNT(*), group_concat(ZTOTAL) FROM ZRECEIPT "
        "WHERE ZBOOK = 1 AND ZDELETEDAT IS NULL GROUP BY ZCURRENCYCODE"));
    EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX ") + index)) << plan.toStdString();
}

// What the bills checklist asks of its candidates (a bill period or a date
// in a window, unlinked or linked to a bill, their merchants' links and
// names) is read from the summary index alone, and with no order asked for
// the answers still come in key order, as a fetch gives them.
TEST_F(SpecialListIndex, theBillsCandidatesAreReadFromTheSummaryIndexInKeyOrder)
{
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context, 120);
    }
    const Expression deletedAt = Expression::root().member(QStringLiteral("deletedAt"));
    const Expression billPeriod = Expression::root().member(QStringLiteral("billPeriod"));
    const Expression unlinked = Expression::ifPresent(
        Expression::root().member(QStringLiteral("merchant")),
        [](const Expression& merchant) {
            return Expression::listContains(Expression::list(QList<QUuid>{QUuid::createUuid()}),
                                            merchant.member(QStringLiteral("id")));
        },
        true);
    const FetchDescriptor candidates = FetchDescriptor::of<Receipt>(Expression::both(
        Expression::both(Expression::isNil(deletedAt),
                         Expression::either(Expression::notNil(billPeriod),
                                            ReceiptPredicates::dateIn(Date(700'000'000.0 + 86'400.0 * 10),
                                                                      Date(700'000'000.0 + 86'400.0 * 30)))),
        unlinked));
    const QStringList steps = plan(candidates);
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const QString& step) {
        return step.startsWith(QStringLiteral("SCAN t0 USING COVERING INDEX ") + kSummaryIndex);
    })) << steps.join(u'\n').toStdString();

    ModelContext context(**reopened);
    auto fetched = context.fetch<Receipt>(candidates);
    ASSERT_TRUE(fetched.ok());
    ASSERT_GT(fetched->size(), 10);
    std::vector<qint64> expected;
    for (const auto& receipt : *fetched)
        expected.push_back(receipt->persistentModelID().primaryKey);
    ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));
    auto ids = context.fetchIdentifiers(candidates);
    ASSERT_TRUE(ids.ok());
    auto values =
        context.fetchFieldValues(candidates, {QStringLiteral("merchant"), QStringLiteral("merchantName")});
    ASSERT_TRUE(values.ok());
    std::vector<qint64> identified;
    for (const PersistentIdentifier& id : *ids)
        identified.push_back(id.primaryKey);
    std::vector<qint64> read;
    for (const FieldValues& row : *values)
        read.push_back(row.id.primaryKey);
    EXPECT_EQ(identified, expected);
    EXPECT_EQ(read, expected);
}

// A header click that orders the live receipts in memory by a due date,
// the tax or the notes reads its few fields from an index (the small
// fields' one, or a smaller one holding them), not from every receipt's row
// with its recognised text.
TEST_F(SpecialListIndex, theOrdersWorkedOutInMemoryReadTheSmallFieldsIndex)
{
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context, 50);
    }
    for (const char* columns : {"ZPAYBY, ZPURCHASEDATE, ZCREATEDAT", "ZRETURNBY, ZPURCHASEDATE, ZCREATEDAT",
                                "ZWARRANTYUNTIL, ZPURCHASEDATE, ZCREATEDAT",
                                "ZTAXAMOUNTENTERED, ZTAXRATE, ZTOTAL, ZTIPAMOUNT, ZPURCHASEDATE, ZCREATEDAT",
                                "ZNOTES, ZNOTES, ZPURCHASEDATE, ZCREATEDAT"}) {
        const QString plan =
            shell(QStringLiteral("EXPLAIN QUERY PLAN SELECT Z_PK, %1 FROM ZRECEIPT WHERE ZDELETEDAT IS NULL")
                      .arg(QLatin1String(columns)));
        EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX ")))
            << columns << ": " << plan.toStdString();
    }
}

// A month's receipts are found through the date index, with or without a
// search word, not by reading every receipt's row: a date range tests its
// column in a form an index serves, and a missing date still never matches.
TEST_F(SpecialListIndex, aMonthIsFoundThroughTheDateIndex)
{
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context, 200);
        auto every = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        ASSERT_TRUE(every.ok());
        for (qsizetype i = 0; i < every->size(); i += 3)
            (*every)[i]->setMerchantName(QStringLiteral("Corner Shop"));
        ASSERT_TRUE(succeeded(context.save()));
    }
    (*reopened)->waitForSearchIndexes();
    ModelContext context(**reopened);
    const Date day(700'000'000.0 + 86'400.0 * 10);
    const auto month = foundation::Calendar::current().components(day);
    for (const QString& text : {QString(), QStringLiteral("corner")}) {
        const ReceiptFilter filter(Scope::all(), text,
                                   {ReceiptFilter::Token::month(month.year, month.month)});
        const FetchDescriptor matching = FetchDescriptor::of<Receipt>(
            ReceiptPredicates::predicate(filter, foundation::Calendar::current()));
        const QStringList steps = plan(matching);
        EXPECT_TRUE(std::none_of(steps.begin(), steps.end(),
                                 [](const QString& step) {
                                     return step.startsWith(QStringLiteral("SCAN t0")) &&
                                            !step.contains(QStringLiteral("COVERING INDEX"));
                                 }))
            << text.toStdString() << ": " << steps.join(u'\n').toStdString();
        // The same receipts as reading each one gives.
        auto every = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        ASSERT_TRUE(every.ok());
        qint64 expected = 0;
        for (const auto& receipt : *every) {
            const Date effective = receipt->purchaseDate().value_or(receipt->createdAt());
            const auto parts = foundation::Calendar::current().components(effective);
            expected += !receipt->deletedAt() && parts.year == month.year && parts.month == month.month &&
                        (text.isEmpty() ||
                         receipt->merchantName().value_or(QString()).contains(text, Qt::CaseInsensitive));
        }
        EXPECT_GT(expected, 0);
        EXPECT_EQ(context.fetchCount(matching).value(), expected) << text.toStdString();
    }
}

} // namespace
} // namespace qb::core
