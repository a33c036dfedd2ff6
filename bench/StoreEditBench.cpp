// Large edits in one context, as a person's bulk commands make them: every
// receipt deleted outright, a tag set on receipts one at a time, and reads
// while tens of thousands of changes wait to be saved. Each runs at 3,000
// and 30,000 receipts, so the two times show whether the cost grows with
// the number of receipts or faster.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/ReceiptSort.h"

#include "ReceiptTexts.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

#include <cstdio>
#include <malloc.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace qb::objectstore;
using qb::core::Book;
using qb::core::Receipt;
using qb::core::ReceiptCategory;
using qb::core::ReceiptFilter;
using qb::core::ReceiptSort;
using qb::core::ReceiptTag;
using qb::foundation::Date;
using qb::foundation::Decimal;

namespace {

// A library of `count` receipts in one book and one category, each with a
// tag of five and a till text of about 2 KB.
struct EditLibrary {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    explicit EditLibrary(int count)
    {
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        ModelContext context(*container);
        auto book = Book::make(QStringLiteral("Household"), std::nullopt);
        context.insert(book);
        auto category = ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"),
                                              QStringLiteral("#336699"));
        context.insert(category);
        std::vector<std::shared_ptr<ReceiptTag>> tags;
        for (int i = 0; i < 5; ++i) {
            tags.push_back(ReceiptTag::make(QStringLiteral("tag %1").arg(i)));
            context.insert(tags.back());
        }
        std::mt19937 rng(11);
        for (int i = 0; i < count; ++i) {
            auto receipt = qb::bench::tillReceipt(rng, i, QStringLiteral("Corner Coffee"));
            context.insert(receipt);
            receipt->setBook(book);
            receipt->setCategory(category);
            receipt->setTags({tags[static_cast<std::size_t>(i) % tags.size()]});
        }
        if (const StoreStatus saved = context.save(); !saved.ok())
            qFatal("%s", qPrintable(saved.error().description()));
    }
};

QList<std::shared_ptr<Receipt>> allReceipts(ModelContext& context)
{
    return context.fetch<Receipt>(FetchDescriptor::of<Receipt>()).value();
}

// Every receipt deleted with deleteObject and one save; with the book's
// list of receipts read first when the second argument is 1.
void BM_DeleteEveryReceipt(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EditLibrary library(static_cast<int>(state.range(0)));
        ModelContext context(*library.container);
        auto receipts = allReceipts(context);
        if (state.range(1) == 1)
            benchmark::DoNotOptimize(receipts.front()->book()->receipts().size());
        state.ResumeTiming();
        for (const auto& receipt : receipts)
            context.deleteObject(receipt);
        if (const StoreStatus saved = context.save(); !saved.ok())
            state.SkipWithError(qPrintable(saved.error().description()));
    }
}
BENCHMARK(BM_DeleteEveryReceipt)
    ->Args({3000, 0})
    ->Args({30000, 0})
    ->Args({3000, 1})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A new tag added to every receipt, one receipt at a time, then saved; with
// the tag's list read first when the second argument is 1.
void BM_TagEveryReceipt(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EditLibrary library(static_cast<int>(state.range(0)));
        ModelContext context(*library.container);
        auto receipts = allReceipts(context);
        auto tag = ReceiptTag::make(QStringLiteral("Taxes 2024"));
        context.insert(tag);
        if (state.range(1) == 1)
            benchmark::DoNotOptimize(tag->receipts().size());
        state.ResumeTiming();
        for (const auto& receipt : receipts) {
            auto tags = receipt->tags();
            tags.push_back(tag);
            receipt->setTags(tags);
        }
        if (const StoreStatus saved = context.save(); !saved.ok())
            state.SkipWithError(qPrintable(saved.error().description()));
    }
}
BENCHMARK(BM_TagEveryReceipt)
    ->Args({3000, 0})
    ->Args({30000, 0})
    ->Args({3000, 1})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The receipt list's first page and its count while `range(0)` receipts
// hold unsaved changes (their notes), of a library of 30,000.
void BM_PageAndCountWithPendingChanges(benchmark::State& state)
{
    static EditLibrary library(30000);
    ModelContext context(*library.container);
    auto receipts = allReceipts(context);
    for (qsizetype i = 0; i < std::min<qsizetype>(receipts.size(), state.range(0)); ++i)
        receipts[i]->setNotes(QStringLiteral("checked %1").arg(i));
    FetchDescriptor page = FetchDescriptor::of<Receipt>(
        qb::core::ReceiptPredicates::predicate(ReceiptFilter(), qb::foundation::Calendar::current()),
        qb::core::sortDescriptors(ReceiptSort::dateNewest));
    page.fetchLimit = 200;
    FetchDescriptor count = page;
    count.fetchLimit.reset();
    count.sortBy.clear();
    for (auto _ : state) {
        auto rows = context.fetch<Receipt>(page);
        auto counted = context.fetchCount(count);
        if (!rows || rows->size() != 200 || !counted || *counted != 30000)
            state.SkipWithError("the page or the count is wrong");
    }
    context.rollback();
}
BENCHMARK(BM_PageAndCountWithPendingChanges)->Arg(0)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Bytes in use on the heap.
long heapBytes()
{
    return static_cast<long>(mallinfo2().uordblks);
}

// The process's resident memory now, in bytes.
long residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The process's peak resident memory so far, in bytes.
long peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// The memory a bulk import of `range(0)` new receipts with 2 KB texts takes:
// the receipts made in one context and saved once. The heap is read before
// and after the save; the process's peak covers the save itself (run this
// benchmark alone for that figure).
void BM_BulkSaveMemory(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        const QStringList& texts = qb::bench::tillTexts();
        malloc_trim(0);
        const long before = heapBytes();
        state.ResumeTiming();
        long peak = before;
        {
            ModelContext context(*container);
            for (int i = 0; i < state.range(0); ++i) {
                auto receipt = Receipt::make(Decimal(i % 10000) / Decimal(100), QStringLiteral("USD"));
                receipt->setMerchantName(QStringLiteral("Corner Coffee"));
                receipt->setRecognizedText(texts[i % texts.size()] + QString::number(i));
                context.insert(receipt);
            }
            peak = heapBytes();
            state.counters["rss_MB_before_save"] = static_cast<double>(residentBytes()) / 1e6;
            if (const StoreStatus saved = context.save(); !saved.ok())
                state.SkipWithError(qPrintable(saved.error().description()));
            state.counters["heap_MB_after_save"] = static_cast<double>(heapBytes() - before) / 1e6;
        }
        state.counters["heap_MB_before_save"] = static_cast<double>(peak - before) / 1e6;
        state.counters["peak_rss_MB"] = static_cast<double>(peakResidentBytes()) / 1e6;
    }
}
BENCHMARK(BM_BulkSaveMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Saving 100,000 new receipts against plain SQLite inserting the very rows
// the save wrote into an empty store with the same tables and indexes, on
// one connection set up as the store's are.
void BM_SaveAgainstPlainInserts(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("Saved.store"));
        const QString plain = dir.filePath(QStringLiteral("Plain.store"));
        double saveSeconds = 0;
        {
            auto container = ModelContainer::open(saved, qb::core::SchemaV4::schema()).value();
            ModelContext context(*container);
            std::mt19937 rng(3);
            for (int i = 0; i < count; ++i)
                context.insert(
                    qb::bench::tillReceipt(rng, i, QStringLiteral("Corner Coffee %1").arg(i % 300)));
            const auto start = std::chrono::steady_clock::now();
            if (const StoreStatus status = context.save(); !status.ok())
                state.SkipWithError(qPrintable(status.error().description()));
            saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // An empty store of the same layout.
        (void)ModelContainer::open(plain, qb::core::SchemaV4::schema()).value();
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(plain).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768;",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, QStringLiteral("ATTACH '%1' AS saved").arg(saved).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
        // The saved rows, in memory, column by column as stored.
        std::vector<std::vector<QByteArray>> rows;
        std::vector<std::vector<int>> types;
        int columns = 0;
        {
            sqlite3_stmt* read = nullptr;
            sqlite3_prepare_v2(db, "SELECT * FROM saved.ZRECEIPT", -1, &read, nullptr);
            columns = sqlite3_column_count(read);
            while (sqlite3_step(read) == SQLITE_ROW) {
                std::vector<QByteArray> row;
                std::vector<int> type;
                for (int c = 0; c < columns; ++c) {
                    type.push_back(sqlite3_column_type(read, c));
                    row.emplace_back(static_cast<const char*>(sqlite3_column_blob(read, c)),
                                     sqlite3_column_bytes(read, c));
                }
                rows.push_back(std::move(row));
                types.push_back(std::move(type));
            }
            sqlite3_finalize(read);
        }
        sqlite3_exec(db, "DETACH saved", nullptr, nullptr, nullptr);
        QStringList marks;
        for (int c = 0; c < columns; ++c)
            marks << QStringLiteral("?");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            db, QStringLiteral("INSERT INTO ZRECEIPT VALUES (%1)").arg(marks.join(u',')).toUtf8().constData(),
            -1, &insert, nullptr);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            sqlite3_reset(insert);
            for (int c = 0; c < columns; ++c) {
                const QByteArray& value = rows[r][static_cast<std::size_t>(c)];
                switch (types[r][static_cast<std::size_t>(c)]) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(insert, c + 1, value.toLongLong());
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(insert, c + 1, value.toDouble());
                    break;
                case SQLITE_TEXT:
                    sqlite3_bind_text(insert, c + 1, value.constData(), int(value.size()), SQLITE_STATIC);
                    break;
                case SQLITE_BLOB:
                    sqlite3_bind_blob(insert, c + 1, value.constData(), int(value.size()), SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_null(insert, c + 1);
                }
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double plainSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.counters["save_s"] = saveSeconds;
        state.counters["plain_inserts_s"] = plainSeconds;
        state.counters["ratio"] = saveSeconds / plainSeconds;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAgainstPlainInserts)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
