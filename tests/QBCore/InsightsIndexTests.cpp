// The Insights facts are read from an index in record order that carries
// them: without a search from that index alone, with one from the index and
// only those receipts' rows that its fields do not settle. A library made
// before the index gains it at open and reads the same facts as before.

#include "QBCore/Insights/InsightsReader.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/PredicateEngine.h"
#include "Platform/ObjectStore/SqliteDatabase.h"
#include "Platform/ObjectStore/StoreLayout.h"

#include <gtest/gtest.h>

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
using Token = ReceiptFilter::Token;
using testsupport::succeeded;

const QStringList kFactFields = {QStringLiteral("id"),           QStringLiteral("purchaseDate"),
                                 QStringLiteral("createdAt"),    QStringLiteral("total"),
                                 QStringLiteral("currencyCode"), QStringLiteral("paymentMethodRaw"),
                                 QStringLiteral("isBusiness"),   QStringLiteral("reviewStateRaw"),
                                 QStringLiteral("merchantName"), QStringLiteral("category"),
                                 QStringLiteral("book")};

bool inRecordOrder(const OrderIndex& index)
{
    return index.entity == QStringLiteral("Receipt") && index.fields.isEmpty();
}

// Today's schema without the index in record order.
const Schema& schemaBeforeIndex()
{
    static const Schema schema = [] {
        std::vector<OrderIndex> indexes = SchemaV4::schema().orderIndexes();
        std::erase_if(indexes, inRecordOrder);
        return Schema(SchemaV4::schema().versionIdentifier(), SchemaV4::schema().entities(), indexes,
                      SchemaV4::schema().searchIndexes());
    }();
    return schema;
}

std::vector<int> properties(const EntityDescription& entity, const QStringList& fields)
{
    std::vector<int> indexes;
    for (const QString& field : fields)
        indexes.push_back(entity.indexOf(field));
    return indexes;
}

class InsightsIndex : public testsupport::StoreTest<&schemaBeforeIndex> {
protected:
    // Receipts whose merchants, notes, texts, categories, books, amounts,
    // dates and deletion tell the searches below apart.
    void seed(ModelContext& context)
    {
        std::mt19937 rng(41);
        auto food = ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"),
                                          QStringLiteral("#336699"));
        context.insert(food);
        auto book = Book::make(QStringLiteral("Trip"), 2024);
        context.insert(book);
        bookID = book->id();
        const QString merchants[] = {QStringLiteral("Corner Market"), QStringLiteral("Bakery"),
                                     QStringLiteral("Zoo Shop")};
        const QString currencies[] = {QStringLiteral("EUR"), QStringLiteral("USD")};
        for (int i = 0; i < 240; ++i) {
            auto receipt = Receipt::make(Decimal(static_cast<qint64>(rng() % 3000)) / Decimal(100),
                                         currencies[rng() % 2]);
            if (i % 7 != 0)
                receipt->setMerchantName(merchants[rng() % 3]);
            if (i % 5 == 0)
                receipt->setNotes(QStringLiteral("paid with voucher %1").arg(i));
            if (i % 3 == 0)
                receipt->setRecognizedText(QStringLiteral("TOTAL\nespresso %1\nthank you").arg(i));
            if (rng() % 4 != 0)
                receipt->setPurchaseDate(Date(757'382'400.0 + 86'400.0 * static_cast<double>(rng() % 90)));
            receipt->setCreatedAt(Date(760'000'000.0 + static_cast<double>(i)));
            receipt->setReviewStateRaw(static_cast<qint64>(rng() % 2));
            receipt->setIsBusiness(rng() % 3 == 0);
            if (rng() % 8 == 0)
                receipt->setDeletedAt(Date(770'000'000.0));
            context.insert(receipt);
            if (rng() % 2)
                receipt->setCategory(food);
            if (rng() % 3 == 0)
                receipt->setBook(book);
        }
        ASSERT_TRUE(succeeded(context.save()));
    }

    // The facts in the order of their receipts' ids (a read gives them in
    // the store's order, which the index may change).
    static InsightsSnapshot read(ModelContainer& container, const ReceiptFilter& filter)
    {
        InsightsReader reader(std::shared_ptr<ModelContainer>(&container, [](auto*) {}));
        auto snapshot = reader.snapshot(filter);
        EXPECT_TRUE(snapshot.ok());
        if (!snapshot.ok())
            return {};
        std::sort(snapshot->facts.begin(), snapshot->facts.end(),
                  [](const ReceiptFact& a, const ReceiptFact& b) { return a.id < b.id; });
        return std::move(snapshot).value();
    }

    // Searches that the index's fields settle (merchants, amounts, books,
    // dates), that need the rows (notes, recognised text), that a category
    // settles, that are too short for the search index, and that match nothing.
    std::vector<std::pair<const char*, ReceiptFilter>> filters() const
    {
        const auto searched = [](const QString& text, QList<Token> tokens = {}) {
            ReceiptFilter filter(Scope::all(), text, tokens);
            filter.version = 2;
            return filter;
        };
        return {{"everything", ReceiptFilter()},
                {"merchant", searched(QStringLiteral("market"))},
                {"letter", searched(QStringLiteral("e"))},
                {"notes", searched(QStringLiteral("voucher"))},
                {"recognised text", searched(QStringLiteral("espresso"))},
                {"category", searched(QStringLiteral("groceries"))},
                {"amount", searched(QStringLiteral("12.5"))},
                {"nothing", searched(QStringLiteral("xylophone"))},
                {"book", ReceiptFilter(Scope::book(bookID), QString(), {})},
                {"month and word", searched(QStringLiteral("zoo"), {Token::month(2025, 1)})}};
    }

    QUuid bookID;
};

TEST_F(InsightsIndex, aLibraryMadeBeforeTheIndexGainsItAtOpenAndReadsTheSameFacts)
{
    // Given a library without the index, and the facts it reads
    {
        ModelContext context(*container_);
        seed(context);
    }
    std::vector<InsightsSnapshot> before;
    for (const auto& [name, filter] : filters())
        before.push_back(read(*container_, filter));
    ASSERT_FALSE(before.front().facts.isEmpty());

    // When it is opened with today's schema
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());

    // Then it has the index in record order, and every read gives the same facts
    const StoreLayout layout(SchemaV4::schema(), {});
    const EntityDescription& receipt = Receipt::schemaMetadata();
    const QString index = layout.recordOrderIndex(receipt, properties(receipt, kFactFields));
    ASSERT_FALSE(index.isEmpty());
    EXPECT_TRUE(shell(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(index))
                    .contains(QStringLiteral("(Z_PK, ZDELETEDAT, ZID,")));
    const auto cases = filters();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const InsightsSnapshot after = read(**reopened, cases[i].second);
        EXPECT_EQ(after, before[i]) << cases[i].first;
        if (std::string_view(cases[i].first) != "nothing")
            EXPECT_FALSE(after.facts.isEmpty()) << cases[i].first;
    }
}

// A version of the app whose schema does not name the index drops it when
// it opens the library; a read meanwhile reads the table instead.
TEST_F(InsightsIndex, aReadWhoseIndexWasDroppedReadsTheTable)
{
    // Given a library with the index, and the facts read through it
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context);
    }
    std::vector<InsightsSnapshot> before;
    for (const auto& [name, filter] : filters())
        before.push_back(read(**reopened, filter));

    // When the index goes while the library is open
    const StoreLayout layout(SchemaV4::schema(), {});
    const EntityDescription& receipt = Receipt::schemaMetadata();
    const QString index = layout.recordOrderIndex(receipt, properties(receipt, kFactFields));
    shell(QStringLiteral("DROP INDEX %1").arg(index));
    ASSERT_TRUE(
        shell(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(index)).isEmpty());

    // Then every read still gives the same facts
    const auto cases = filters();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read(**reopened, cases[i].second), before[i]) << cases[i].first;
}

// Only fields the index carries name it: a read asking for more reads the
// table as before.
TEST_F(InsightsIndex, theIndexIsNamedOnlyForFieldsItCarries)
{
    const StoreLayout layout(SchemaV4::schema(), {});
    const EntityDescription& receipt = Receipt::schemaMetadata();
    EXPECT_FALSE(layout.recordOrderIndex(receipt, properties(receipt, kFactFields)).isEmpty());
    EXPECT_FALSE(layout.recordOrderIndex(receipt, properties(receipt, {QStringLiteral("total")})).isEmpty());
    EXPECT_TRUE(layout
                    .recordOrderIndex(receipt,
                                      properties(receipt, kFactFields + QStringList{QStringLiteral("notes")}))
                    .isEmpty());
    EXPECT_TRUE(layout.recordOrderIndex(Book::schemaMetadata(), {}).isEmpty());
}

// The read of the facts scans the index, never the table: the whole
// library from the index alone, a search with a row looked up only where
// the test goes past the index's fields.
TEST_F(InsightsIndex, theFactsOfEveryFilterAreReadThroughTheIndex)
{
    container_.reset();
    auto reopened = ModelContainer::open(storePath(), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok());
    {
        ModelContext context(**reopened);
        seed(context);
    }
    auto db = SqliteDatabase::open(storePath(), SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(db.ok());
    const StoreLayout layout(SchemaV4::schema(), StoreLayout::readNumbers(**db).value());
    const EntityDescription& receipt = Receipt::schemaMetadata();
    const QString index = layout.recordOrderIndex(receipt, properties(receipt, kFactFields));
    QStringList columns = {QStringLiteral("t0.Z_PK")};
    for (const QString& field : kFactFields)
        columns << QStringLiteral("t0.") + receipt.column(receipt.indexOf(field));
    for (const auto& [name, filter] : filters()) {
        // The select the read makes, as ContextState makes it.
        const FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(
            ReceiptPredicates::predicate(filter, foundation::Calendar::current().gregorianEquivalent()));
        auto sql = PredicateEngine::compile(layout, descriptor);
        ASSERT_TRUE(sql.ok()) << name;
        auto plan =
            (*db)->prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT %1 FROM ZRECEIPT t0 INDEXED BY %2 "
                                          "WHERE %3")
                               .arg(columns.join(QStringLiteral(", ")), index, sql->where));
        ASSERT_TRUE(plan.ok()) << name;
        for (std::size_t i = 0; i < sql->parameters.size(); ++i)
            PredicateEngine::bind(*plan, static_cast<int>(i) + 1, sql->parameters[i]);
        QStringList steps;
        while (plan->step())
            steps << plan->text(3);
        const QString first = steps.value(0);
        EXPECT_TRUE(first.startsWith(QStringLiteral("SCAN t0 USING ")) && first.endsWith(u' ' + index))
            << name << ": " << steps.join(u'\n').toStdString();
        if (std::string_view(name) == "everything")
            EXPECT_EQ(first, QStringLiteral("SCAN t0 USING COVERING INDEX ") + index);
    }
}

} // namespace
} // namespace qb::core
