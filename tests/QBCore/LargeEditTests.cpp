// Edits of tens of thousands of receipts in one context, as a person's bulk
// commands make them, and reads while those edits wait to be saved.
//
// Cost is measured as this thread's processor time (what other processes do
// meanwhile hardly moves it) at 3,000 and 30,000 receipts: an edit that
// costs in proportion takes about ten times as long at the larger size, one
// that searches what it did before about a hundred times.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/ReceiptSort.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using objectstore::PersistentIdentifier;
using objectstore::StoreStatus;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr int kSmall = 3'000;
constexpr int kLarge = 30'000;

// A store of `count` receipts in book "A" (book "B" stays empty), category
// "Food", each with one of the tags "t0" to "t4", dated a day apart. Made
// once per size; each test works on a copy.
class Libraries {
public:
    static QString storeOf(int count)
    {
        static Libraries libraries;
        auto found = libraries.made_.find(count);
        if (found == libraries.made_.end())
            found = libraries.made_.emplace(count, libraries.make(count)).first;
        return found->second;
    }

private:
    QString make(int count)
    {
        const QString path = dir_.filePath(QStringLiteral("Library-%1.store").arg(count));
        auto container = ModelContainer::open(path, SchemaV4::schema()).value();
        ModelContext context(*container);
        auto a = Book::make(QStringLiteral("A"), std::nullopt);
        auto b = Book::make(QStringLiteral("B"), std::nullopt);
        auto food =
            ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("cart"), QStringLiteral("#336699"));
        context.insert(a);
        context.insert(b);
        context.insert(food);
        std::vector<std::shared_ptr<ReceiptTag>> tags;
        for (int t = 0; t < 5; ++t) {
            tags.push_back(ReceiptTag::make(QStringLiteral("t%1").arg(t)));
            context.insert(tags.back());
        }
        for (int i = 0; i < count; ++i) {
            auto receipt = Receipt::make(Decimal(i % 997) + Decimal(1),
                                         i % 3 == 0 ? QStringLiteral("EUR") : QStringLiteral("USD"));
            receipt->setMerchantName(QStringLiteral("Shop %1").arg(i % 50));
            receipt->setPurchaseDate(Date(700'000'000.0 + 86'400.0 * i));
            context.insert(receipt);
            receipt->setBook(a);
            receipt->setCategory(food);
            receipt->setTags({tags[static_cast<std::size_t>(i % 5)]});
        }
        const StoreStatus saved = context.save();
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error().description().toStdString());
        return path;
    }

    QTemporaryDir dir_;
    std::map<int, QString> made_;
};

// A copy of the library of `count` receipts, open.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    explicit Library(int count)
    {
        const QString path = dir.filePath(QStringLiteral("Library.store"));
        const QString source = Libraries::storeOf(count);
        EXPECT_TRUE(QFile::copy(source, path));
        if (QFile::exists(source + QStringLiteral("-wal"))) {
            EXPECT_TRUE(QFile::copy(source + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        }
        container = ModelContainer::open(path, SchemaV4::schema()).value();
    }
};

template <typename Model>
std::shared_ptr<Model> named(ModelContext& context, const QString& name)
{
    auto found = context.fetch<Model>(FetchDescriptor::of<Model>(
        Expression::compare(Expression::Comparison::equal, Expression::root().member(QStringLiteral("name")),
                            Expression::constant(name))));
    return found && !found->isEmpty() ? found->front() : nullptr;
}

QList<std::shared_ptr<Receipt>> allReceipts(ModelContext& context)
{
    return context.fetch<Receipt>(FetchDescriptor::of<Receipt>()).value();
}

qint64 receiptCount(ModelContext& context)
{
    return context.fetchCount(FetchDescriptor::of<Receipt>()).value();
}

// One bulk edit of every receipt: `prepare` reads what a person's window
// would have read before (outside the timing) and gives the edit of one
// receipt; `check` says what must hold once saved (in a new context).
using EditOne = std::function<void(const std::shared_ptr<Receipt>&)>;
struct BulkEdit {
    const char* name;
    std::function<EditOne(ModelContext&)> prepare;
    std::function<void(ModelContext&, int count)> check;
};

void readBookA(ModelContext& context)
{
    EXPECT_FALSE(named<Book>(context, QStringLiteral("A"))->receipts().isEmpty());
}

EditOne deleting(ModelContext& context)
{
    return [&context](const std::shared_ptr<Receipt>& receipt) { context.deleteObject(receipt); };
}

const BulkEdit kBulkEdits[] = {
    {"DeleteEveryReceipt", deleting, [](ModelContext& context, int) { EXPECT_EQ(receiptCount(context), 0); }},
    {"DeleteEveryReceiptOfALoadedBook",
     [](ModelContext& context) {
         readBookA(context);
         return deleting(context);
     },
     [](ModelContext& context, int) {
         EXPECT_EQ(receiptCount(context), 0);
         EXPECT_TRUE(named<Book>(context, QStringLiteral("A"))->receipts().isEmpty());
     }},
    {"TagEveryReceipt",
     [](ModelContext& context) -> EditOne {
         auto taxes = ReceiptTag::make(QStringLiteral("Taxes"));
         context.insert(taxes);
         return [taxes](const std::shared_ptr<Receipt>& receipt) {
             auto tags = receipt->tags();
             tags.push_back(taxes);
             receipt->setTags(tags);
         };
     },
     [](ModelContext& context, int count) {
         EXPECT_EQ(named<ReceiptTag>(context, QStringLiteral("Taxes"))->receipts().size(), count);
     }},
    {"UntagEveryReceiptOfLoadedTags",
     [](ModelContext& context) -> EditOne {
         for (int t = 0; t < 5; ++t)
             EXPECT_FALSE(named<ReceiptTag>(context, QStringLiteral("t%1").arg(t))->receipts().isEmpty());
         return [](const std::shared_ptr<Receipt>& receipt) { receipt->setTags({}); };
     },
     [](ModelContext& context, int) {
         for (int t = 0; t < 5; ++t)
             EXPECT_TRUE(named<ReceiptTag>(context, QStringLiteral("t%1").arg(t))->receipts().isEmpty());
     }},
    {"MoveEveryReceiptBetweenLoadedBooks",
     [](ModelContext& context) -> EditOne {
         readBookA(context);
         auto b = named<Book>(context, QStringLiteral("B"));
         EXPECT_TRUE(b->receipts().isEmpty());
         return [b](const std::shared_ptr<Receipt>& receipt) { receipt->setBook(b); };
     },
     [](ModelContext& context, int count) {
         EXPECT_TRUE(named<Book>(context, QStringLiteral("A"))->receipts().isEmpty());
         EXPECT_EQ(named<Book>(context, QStringLiteral("B"))->receipts().size(), count);
     }},
};

class BulkEditCost : public testing::TestWithParam<BulkEdit> {
protected:
    // The processor time of the edit of every receipt and its save.
    double cost(int count)
    {
        Library library(count);
        double seconds = 0;
        {
            ModelContext context(*library.container);
            auto receipts = allReceipts(context);
            EXPECT_EQ(receipts.size(), count);
            const EditOne edit = GetParam().prepare(context);
            const double start = threadSeconds();
            for (const auto& receipt : receipts)
                edit(receipt);
            const StoreStatus saved = context.save();
            seconds = threadSeconds() - start;
            EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error().description().toStdString());
        }
        ModelContext fresh(*library.container);
        GetParam().check(fresh, count);
        return seconds;
    }
};

TEST_P(BulkEditCost, growsInProportionToTheNumberOfReceipts)
{
    const double small = cost(kSmall);
    const double large = cost(kLarge);
    // Ten times the receipts: about ten times the time, never a hundred.
    EXPECT_LT(large, 25 * small + 0.05)
        << kSmall << " receipts: " << small << " s, " << kLarge << " receipts: " << large << " s";
}

INSTANTIATE_TEST_SUITE_P(Edits, BulkEditCost, testing::ValuesIn(kBulkEdits),
                         [](const testing::TestParamInfo<BulkEdit>& info) {
                             return std::string(info.param.name);
                         });

// Removing members of a list long enough to be indexed leaves exactly the
// others, before and after the save, and a rollback brings them all back.
TEST(LongLists, keepExactlyTheMembersNotRemoved)
{
    Library library(kSmall);
    ModelContext context(*library.container);
    auto a = named<Book>(context, QStringLiteral("A"));
    auto receipts = allReceipts(context);
    ASSERT_EQ(a->receipts().size(), kSmall);
    std::set<QUuid> kept;
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        if (i % 3 == 1)
            context.deleteObject(receipts[i]);
        else if (i % 3 == 2)
            receipts[i]->setBook(nullptr);
        else
            kept.insert(receipts[i]->id());
    }
    const auto idsOf = [](const QList<std::shared_ptr<Receipt>>& list) {
        std::set<QUuid> ids;
        for (const auto& receipt : list)
            ids.insert(receipt->id());
        return ids;
    };
    EXPECT_EQ(idsOf(a->receipts()), kept);
    EXPECT_EQ(a->receipts().size(), static_cast<qsizetype>(kept.size()));

    context.rollback();
    EXPECT_EQ(a->receipts().size(), kSmall);

    for (qsizetype i = 0; i < receipts.size(); i += 3)
        receipts[i]->setBook(nullptr);
    for (qsizetype i = 0; i < receipts.size(); i += 6)
        receipts[i]->setBook(a); // back again, after the list was indexed
    ASSERT_TRUE(context.save().ok());
    ModelContext fresh(*library.container);
    EXPECT_EQ(named<Book>(fresh, QStringLiteral("A"))->receipts().size(), kSmall - kSmall / 3 + kSmall / 6);
    EXPECT_EQ(a->receipts().size(), kSmall - kSmall / 3 + kSmall / 6);
}

// The receipt list's reads: a page in date order, the count and the totals
// of the receipts of book "A" whose total is at least 100.
struct ListReads {
    std::vector<QUuid> page;
    std::vector<QUuid> all;
    qint64 count = 0;
    std::map<QString, QString> totals; // currency -> sum

    friend bool operator==(const ListReads&, const ListReads&) = default;
};

FetchDescriptor listDescriptor(ModelContext& context)
{
    const auto a = named<Book>(context, QStringLiteral("A"));
    // The book by its id, as the receipt list asks for it.
    const Expression inBook = Expression::ifPresent(
        Expression::root().member(QStringLiteral("book")),
        [&](const Expression& book) {
            return Expression::compare(Expression::Comparison::equal, book.member(QStringLiteral("id")),
                                       Expression::constant(a ? a->id() : QUuid()));
        },
        false);
    return FetchDescriptor::of<Receipt>(
        Expression::both(inBook, Expression::compare(Expression::Comparison::greaterOrEqual,
                                                     Expression::root().member(QStringLiteral("total")),
                                                     Expression::constant(Decimal(100)))),
        sortDescriptors(ReceiptSort::dateNewest));
}

ListReads readList(ModelContext& context)
{
    ListReads reads;
    FetchDescriptor page = listDescriptor(context);
    page.fetchOffset = 150;
    page.fetchLimit = 200;
    const auto rows = context.fetch<Receipt>(page).value();
    for (const auto& receipt : rows)
        reads.page.push_back(receipt->id());
    FetchDescriptor all = listDescriptor(context);
    const auto ids = context.fetchIdentifiers(all).value();
    for (const PersistentIdentifier& id : ids)
        reads.all.push_back(context.model<Receipt>(id)->id());
    reads.count = context.fetchCount(all).value();
    const auto sums = context.fetchSums(all, QStringLiteral("total"), QStringLiteral("currencyCode"));
    EXPECT_TRUE(sums.ok()) << (sums.ok() ? "" : sums.error().description().toStdString());
    if (!sums.ok())
        return reads;
    for (const auto& sum : *sums)
        reads.totals[std::get<QString>(sum.group)] =
            sum.sum.toString() + QStringLiteral(" in ") + QString::number(sum.count);
    return reads;
}

// Unsaved changes of every kind a read must see: new receipts, deletions,
// moves out of and into the book, new dates (the order) and totals (the
// test), and changes of fields the reads do not look at.
void changeALot(ModelContext& context)
{
    auto a = named<Book>(context, QStringLiteral("A"));
    auto b = named<Book>(context, QStringLiteral("B"));
    auto receipts = allReceipts(context);
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        const auto& receipt = receipts[i];
        switch (i % 7) {
        case 0:
            receipt->setNotes(QStringLiteral("looked at"));
            break;
        case 1:
            context.deleteObject(receipt);
            break;
        case 2:
            receipt->setPurchaseDate(Date(710'000'000.0 - 3'600.0 * static_cast<double>(i)));
            break;
        case 3:
            receipt->setTotal(Decimal(150) + Decimal(static_cast<long long>(i % 5)));
            break;
        case 4:
            receipt->setBook(b);
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < 400; ++i) {
        auto receipt =
            Receipt::make(Decimal(90 + i % 30), i % 2 ? QStringLiteral("EUR") : QStringLiteral("USD"));
        receipt->setPurchaseDate(Date(700'000'000.0 + 43'200.0 * i));
        context.insert(receipt);
        receipt->setBook(i % 4 ? a : b);
    }
}

TEST(ReadsWithUnsavedChanges, agreeWithTheSameReadsOnceSaved)
{
    Library library(kSmall);
    ModelContext context(*library.container);
    changeALot(context);
    const ListReads unsaved = readList(context);
    ASSERT_TRUE(context.save().ok());
    ModelContext fresh(*library.container);
    const ListReads saved = readList(fresh);
    EXPECT_EQ(unsaved.page, saved.page);
    EXPECT_EQ(unsaved.all, saved.all);
    EXPECT_EQ(unsaved.count, saved.count);
    EXPECT_EQ(unsaved.totals, saved.totals);
    EXPECT_EQ(saved.page.size(), 200u);
}

// Changes that do not touch what a read tests or orders leave its cost
// where it is, rather than reading every row into memory to merge them.
TEST(ReadsWithUnsavedChanges, costNoMoreWhenTheChangesDoNotTouchWhatTheyRead)
{
    Library library(kLarge);
    // The store's own background work (indexing what the copy holds) is
    // done first: a commit of it would make the timed reads refresh.
    library.container->waitForSearchIndexes();
    ModelContext context(*library.container);
    FetchDescriptor page = FetchDescriptor::of<Receipt>(
        ReceiptPredicates::predicate(ReceiptFilter(), foundation::Calendar::current()),
        sortDescriptors(ReceiptSort::dateNewest));
    page.fetchLimit = 200;
    FetchDescriptor count = page;
    count.fetchLimit.reset();
    const auto timed = [&] {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const double start = threadSeconds();
            EXPECT_EQ(context.fetch<Receipt>(page).value().size(), 200);
            EXPECT_EQ(context.fetchCount(count).value(), kLarge);
            best = std::min(best, threadSeconds() - start);
        }
        return best;
    };
    const double none = timed();
    auto receipts = allReceipts(context);
    for (const auto& receipt : receipts)
        receipt->setNotes(QStringLiteral("looked at"));
    const double pending = timed();
    // Reading every row would cost about a hundred times as much here.
    EXPECT_LT(pending, 10 * none + 0.05)
        << "no changes: " << none << " s, " << kLarge << " changes: " << pending << " s";
}

} // namespace
} // namespace qb::core
