// What users feel of the store, on a library of 100,000 receipts: saving a
// large import, opening the first page, counting a search (and against a
// plain scan of the same rows), listing a tag, and what each loaded receipt
// costs in memory.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/SqliteDatabase.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/ReceiptSort.h"

#include <QTemporaryDir>

#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <malloc.h>
#include <random>

using namespace qb::objectstore;
using qb::core::Receipt;
using qb::core::ReceiptCategory;
using qb::core::ReceiptFilter;
using qb::core::ReceiptSort;
using qb::core::ReceiptTag;
namespace ReceiptPredicates = qb::core::ReceiptPredicates;
using qb::foundation::Date;
using qb::foundation::Decimal;
using E = Expression;

namespace {

constexpr int kReceipts = 100'000;

// Two words of the item lines, each on 5 % of the receipts and both on
// 0.23 %: 5,000 receipts each, 230 of them shared.
bool holdsFirstWord(int i)
{
    return i % 20 == 0;
}

bool holdsSecondWord(int i)
{
    const int k = i / 20;
    return (i % 20 == 10 && k < 4770) || (i % 20 == 0 && k % 21 == 0 && k / 21 < 230);
}

// Fills a context with receipts as an import would; returns the tags.
std::vector<std::shared_ptr<ReceiptTag>> fill(ModelContext& context, int count)
{
    std::mt19937 rng(5);
    const QStringList merchants = {QStringLiteral("Corner Coffee"),  QStringLiteral("Fresh Market"),
                                   QStringLiteral("Hardware Depot"), QStringLiteral("Café Lumière"),
                                   QStringLiteral("City Parking"),   QStringLiteral("Book Nook"),
                                   QStringLiteral("Gas & Go"),       QStringLiteral("Pharmacy Plus")};
    std::vector<std::shared_ptr<ReceiptTag>> tags;
    for (int i = 0; i < 20; ++i) {
        tags.push_back(ReceiptTag::make(QStringLiteral("tag %1").arg(i)));
        context.insert(tags.back());
    }
    std::vector<std::shared_ptr<ReceiptCategory>> categories;
    for (int i = 0; i < 10; ++i) {
        categories.push_back(ReceiptCategory::make(QStringLiteral("Category %1").arg(i),
                                                   QStringLiteral("tag"), QStringLiteral("#336699")));
        context.insert(categories.back());
    }
    const QStringList& texts = qb::bench::tillTexts();
    for (int i = 0; i < count; ++i) {
        auto receipt = Receipt::make(Decimal(static_cast<long long>(rng() % 100000)) / Decimal(100),
                                     QStringLiteral("USD"));
        receipt->setMerchantName(merchants[static_cast<qsizetype>(rng() % merchants.size())]);
        receipt->setPurchaseDate(Date(600'000'000.0 + static_cast<double>(rng() % 200'000'000)));
        QString text = texts[i % texts.size()];
        if (holdsFirstWord(i))
            text += QStringLiteral("RHUBARB JAM         1 x 349   3.49\n");
        if (holdsSecondWord(i))
            text += QStringLiteral("TAHINI 300G         1 x 429   4.29\n");
        receipt->setRecognizedText(text + QString::number(i));
        // A few receipts of one project, which a search picks out.
        if (i % 700 == 0)
            receipt->setNotes(QStringLiteral("Kitchen renovation, Müller invoice %1").arg(i / 700));
        context.insert(receipt);
        receipt->setCategory(categories[rng() % categories.size()]);
        QList<std::shared_ptr<ReceiptTag>> chosen;
        for (unsigned k = rng() % 3; k > 0; --k) {
            const auto& tag = tags[rng() % tags.size()];
            if (!chosen.contains(tag))
                chosen.push_back(tag);
        }
        receipt->setTags(chosen);
    }
    return tags;
}

// One library shared by the read benchmarks.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    QUuid tagId;

    Library()
    {
        qb::bench::tillTexts();
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        ModelContext context(*container);
        const auto tags = fill(context, kReceipts);
        tagId = tags[3]->id();
        if (const StoreStatus saved = context.save(); !saved.ok())
            qFatal("%s", qPrintable(saved.error().description()));
        // Searches are measured with the search index caught up, as a
        // library is once it has been open for a while.
        container->waitForSearchIndexes();
    }

    static Library& shared()
    {
        static Library library;
        return library;
    }
};

void BM_InsertAndSave100kReceipts(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        qb::bench::tillTexts();
        QTemporaryDir dir;
        auto container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        state.ResumeTiming();
        ModelContext context(*container);
        fill(context, kReceipts);
        if (const StoreStatus saved = context.save(); !saved.ok())
            state.SkipWithError(qPrintable(saved.error().description()));
    }
}
BENCHMARK(BM_InsertAndSave100kReceipts)->Unit(benchmark::kMillisecond)->Iterations(1);

// One save of 200 receipts with a 100 KB picture each, as a batch of an
// import makes: every picture is a file of its own beside the store, which
// must be on disk before the commit that names it.
void BM_SaveOf200ReceiptsWithPictures(benchmark::State& state)
{
    std::mt19937 rng(7);
    QByteArray picture(100 * 1024, Qt::Uninitialized);
    for (char& byte : picture)
        byte = static_cast<char>(rng());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        ModelContext context(*container);
        for (int i = 0; i < 200; ++i) {
            auto receipt = Receipt::make(Decimal(i + 1), QStringLiteral("EUR"));
            context.insert(receipt);
            auto attachment = qb::core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
            context.insert(attachment);
            attachment->setReceipt(receipt);
            // A copy of its own each, as every picture read from disk is.
            QByteArray bytes(picture.constData(), picture.size());
            bytes[0] = static_cast<char>(i);
            auto blob = qb::core::AttachmentBlob::make(bytes);
            context.insert(blob);
            attachment->setBlob(blob);
        }
        state.ResumeTiming();
        if (const StoreStatus saved = context.save(); !saved.ok())
            state.SkipWithError(qPrintable(saved.error().description()));
    }
}
BENCHMARK(BM_SaveOf200ReceiptsWithPictures)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FetchFirstPageOf200ByDate(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    for (auto _ : state) {
        FetchDescriptor d =
            FetchDescriptor::of<Receipt>(E::isNil(E::root().member(QStringLiteral("deletedAt"))),
                                         {SortDescriptor{QStringLiteral("purchaseDate"), false}});
        d.fetchLimit = 200;
        auto page = context.fetch<Receipt>(d);
        if (!page || page->size() != 200)
            state.SkipWithError("the page is not full");
        benchmark::DoNotOptimize(page->front()->total());
    }
}
BENCHMARK(BM_FetchFirstPageOf200ByDate)->Unit(benchmark::kMillisecond);

void BM_CountWithSearchPredicate(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    // A search word as the receipt list tests it: several text fields and
    // the category's name, each by folded containment.
    const QString word = QStringLiteral("lumiere");
    const auto contains = [&](const char* fieldName) {
        return E::standardContains(E::root().member(QString::fromLatin1(fieldName)), E::constant(word));
    };
    const E predicate = E::both(
        E::isNil(E::root().member(QStringLiteral("deletedAt"))),
        E::either(
            E::either(E::either(contains("merchantName"), contains("notes")), contains("documentNumber")),
            E::ifPresent(
                E::root().member(QStringLiteral("category")),
                [&](const E& category) {
                    return E::standardContains(category.member(QStringLiteral("name")), E::constant(word));
                },
                false)));
    for (auto _ : state) {
        auto count = context.fetchCount(FetchDescriptor::of<Receipt>(predicate));
        if (!count || *count == 0)
            state.SkipWithError("nothing matched");
        benchmark::DoNotOptimize(*count);
    }
}
BENCHMARK(BM_CountWithSearchPredicate)->Unit(benchmark::kMillisecond);

void BM_CountWithSearchIncludingRecognizedText(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    const E predicate = E::either(E::standardContains(E::root().member(QStringLiteral("merchantName")),
                                                      E::constant(QStringLiteral("lumiere"))),
                                  E::standardContains(E::root().member(QStringLiteral("recognizedText")),
                                                      E::constant(QStringLiteral("99999"))));
    for (auto _ : state) {
        auto count = context.fetchCount(FetchDescriptor::of<Receipt>(predicate));
        benchmark::DoNotOptimize(*count);
    }
}
BENCHMARK(BM_CountWithSearchIncludingRecognizedText)->Unit(benchmark::kMillisecond);

// Three search words and two tokens (a year range and an amount floor), as
// a person narrows the list; the predicate the receipt list builds.
Predicate threeWordSearch(const char* words)
{
    const ReceiptFilter filter(
        ReceiptFilter::Scope::all(), QString::fromLatin1(words),
        {ReceiptFilter::Token::lastDays(100'000), ReceiptFilter::Token::minimumTotal(Decimal(1))});
    return ReceiptPredicates::predicate(filter, qb::foundation::Calendar::current());
}

// Words most receipts hold, and words of a few receipts.
const char* const kCommonWords = "corner coffee beans";
const char* const kRareWords = "kitchen renovation muller";

void BM_CountThreeWordSearch(benchmark::State& state, const char* words)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    const Predicate predicate = threeWordSearch(words);
    for (auto _ : state) {
        auto count = context.fetchCount(FetchDescriptor::of<Receipt>(predicate));
        if (!count)
            state.SkipWithError(qPrintable(count.error().description()));
        state.counters["receipts"] = static_cast<double>(*count);
    }
}
BENCHMARK_CAPTURE(BM_CountThreeWordSearch, common, kCommonWords)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountThreeWordSearch, rare, kRareWords)->Unit(benchmark::kMillisecond);

void BM_FirstPageThreeWordSearch(benchmark::State& state, const char* words)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    FetchDescriptor d = FetchDescriptor::of<Receipt>(threeWordSearch(words),
                                                     qb::core::sortDescriptors(ReceiptSort::dateNewest));
    d.fetchLimit = 200;
    for (auto _ : state) {
        auto page = context.fetch<Receipt>(d);
        if (!page)
            state.SkipWithError(qPrintable(page.error().description()));
        state.counters["receipts"] = static_cast<double>(page->size());
    }
}
BENCHMARK_CAPTURE(BM_FirstPageThreeWordSearch, common, kCommonWords)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPageThreeWordSearch, rare, kRareWords)->Unit(benchmark::kMillisecond);

// The first page of 200 in every order that pages in the store, with no
// search: what the list shows when it opens.
void BM_FirstPageBySort(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    const auto sort = static_cast<ReceiptSort>(state.range(0));
    FetchDescriptor d = FetchDescriptor::of<Receipt>(
        ReceiptPredicates::predicate(ReceiptFilter(), qb::foundation::Calendar::current()),
        qb::core::sortDescriptors(sort));
    d.fetchLimit = 200;
    for (auto _ : state) {
        auto page = context.fetch<Receipt>(d);
        if (!page || page->size() != 200)
            state.SkipWithError("the page is not full");
    }
    state.SetLabel(qb::foundation::rawValue(sort).toStdString());
}
BENCHMARK(BM_FirstPageBySort)
    ->DenseRange(0, 7) // the eight sorts that page in the store
    ->Unit(benchmark::kMillisecond);

void BM_FetchReceiptsWithATag(benchmark::State& state)
{
    Library& library = Library::shared();
    const QUuid tag = library.tagId;
    for (auto _ : state) {
        ModelContext context(*library.container);
        auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>(
            E::anyElement(E::root().member(QStringLiteral("tags")), [&](const E& t) {
                return E::compare(E::Comparison::equal, t.member(QStringLiteral("id")), E::constant(tag));
            })));
        if (!receipts || receipts->isEmpty())
            state.SkipWithError("no receipt has the tag");
        state.counters["receipts"] = static_cast<double>(receipts->size());
    }
}
BENCHMARK(BM_FetchReceiptsWithATag)->Unit(benchmark::kMillisecond);

// A search of two words that each occur on 5 % of the receipts and
// together on 0.23 %, counted through the store (the time reported), and the
// same count by a plain scan of every row on the same file: with LIKE, and
// with the store's own folded containment. The ratios are the store's time
// over each scan's.
void BM_CountTwoWordSearchAgainstAScan(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    const Predicate predicate = ReceiptPredicates::predicate(
        ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("rhubarb tahini"), {}),
        qb::foundation::Calendar::current());
    // A connection of its own, set up as the store's are.
    auto db = SqliteDatabase::open(library.container->path(), SqliteDatabase::Mode::readWrite);
    if (!db) {
        state.SkipWithError(qPrintable(db.error().description()));
        return;
    }
    QStringList words;
    for (const char* test : {"%1 LIKE %2", "qb_contains(%1, %2)"}) {
        QStringList each;
        for (const char* word : {"?1", "?2"}) {
            QStringList fields;
            for (const char* name :
                 {"merchantName", "notes", "documentNumber", "merchantTaxID", "recognizedText"})
                fields << QString::fromLatin1(test).arg(
                    EntityDescription::columnName(QString::fromLatin1(name)), QString::fromLatin1(word));
            each << u'(' + fields.join(QStringLiteral(" OR ")) + u')';
        }
        words << each.join(QStringLiteral(" AND "));
    }
    const auto scan = [&](const QString& test, const QString& first, const QString& second) -> qint64 {
        auto statement = (*db)->prepare(
            QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL AND ") + test);
        if (!statement)
            return -1;
        statement->bindText(1, first);
        statement->bindText(2, second);
        return statement->step() ? statement->int64(0) : -1;
    };
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    double store = 0;
    double like = 0;
    double contains = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto count = context.fetchCount(FetchDescriptor::of<Receipt>(predicate));
        const auto counted = Clock::now();
        const qint64 liked = scan(words[0], QStringLiteral("%rhubarb%"), QStringLiteral("%tahini%"));
        const auto scanned = Clock::now();
        const qint64 found = scan(words[1], QStringLiteral("rhubarb"), QStringLiteral("tahini"));
        const auto end = Clock::now();
        if (!count || *count != 230 || liked != 230 || found != 230) {
            state.SkipWithError("the counts differ from 230");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(counted - start).count());
        store += milliseconds(counted - start);
        like += milliseconds(scanned - counted);
        contains += milliseconds(end - scanned);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["store_ms"] = store / n;
    state.counters["like_scan_ms"] = like / n;
    state.counters["contains_scan_ms"] = contains / n;
    state.counters["ratio_to_like"] = store / like;
    state.counters["ratio_to_contains"] = store / contains;
}
BENCHMARK(BM_CountTwoWordSearchAgainstAScan)->Unit(benchmark::kMillisecond)->UseManualTime();

// Bytes in use on the heap (resident memory would hide what freed pages of
// earlier benchmarks already hold).
long heapBytes()
{
    return static_cast<long>(mallinfo2().uordblks);
}

void BM_MemoryPerLoadedReceipt(benchmark::State& state)
{
    Library& library = Library::shared();
    for (auto _ : state) {
        ModelContext context(*library.container);
        const long before = heapBytes();
        auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        const long after = heapBytes();
        state.counters["bytes_per_receipt"] =
            static_cast<double>(after - before) / static_cast<double>(receipts->size());
        state.counters["receipts"] = static_cast<double>(receipts->size());
    }
}
BENCHMARK(BM_MemoryPerLoadedReceipt)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
