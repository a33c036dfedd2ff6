// What bringing in a CSV file of 100,000 receipts costs: validating it (the
// plan and every row, as the import sheet reads it) beside Python's csv
// module reading the same file, and importing the rows into a new library
// in one transaction, with the process's peak memory. Run alone
// (--benchmark_filter=CSV) for a peak that is the import's own.

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/CsvImport/CSVImportPlan.h"
#include "QBExport/CsvImport/CSVImporter.h"

#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>

#include <random>

#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

using namespace qb;

namespace {

// Both benchmarks compare their result with this number, so a run that loses rows ends as an error
// and not as a good time.
constexpr int kReceipts = 100'000;

using bench::peakMegabytes;
using bench::resetPeak;
using bench::statusMegabytes;

const foundation::Calendar& gregorian()
{
    // Built on the first call and kept. The dates are made, written as text and read back with
    // this one calendar, so the two directions agree.
    static const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    return calendar;
}

// Our own export of 100,000 receipts with the fields people fill in: 40
// merchants, 12 categories, 3 books, tags, notes of a sentence or two, and
// two custom fields.
const QByteArray& fileOfReceipts()
{
    // The lambda runs once, on the first call, and both benchmarks then share the bytes. They ask
    // for them before their own timers start, so making the file is not counted.
    static const QByteArray bytes = [] {
        // The fixed seed repeats the drawn values from run to run, but the receipt and field ids
        // are fresh UUIDs, so the bytes themselves differ between runs.
        std::mt19937 rng(46);
        const QList<exporting::ExportField> fields = {
            {QUuid::createUuid(), QStringLiteral("Project"), core::CustomFieldKind::text},
            {QUuid::createUuid(), QStringLiteral("Miles"), core::CustomFieldKind::number}};
        QList<exporting::ExportReceipt> receipts;
        receipts.reserve(kReceipts);
        for (int i = 0; i < kReceipts; ++i) {
            exporting::ExportReceipt r;
            r.id = QUuid::createUuid();
            // Days stop at 28 so that the date exists in every month, February included; the years
            // run from 2015 to 2024.
            r.purchaseDate =
                gregorian().date(2015 + int(rng() % 10), 1 + int(rng() % 12), 1 + int(rng() % 28));
            r.createdAt = *r.purchaseDate;
            // The comma inside the name means the field has to be quoted in a comma-separated
            // file, so the readers' handling of quotes is part of the cost.
            r.merchantName = QStringLiteral("Merchant %1, Ltd.").arg(rng() % 40);
            r.categoryName = QStringLiteral("Category %1").arg(rng() % 12);
            r.bookName = QStringLiteral("Book %1").arg(rng() % 3);
            r.total = foundation::Decimal::fromParts(false, rng() % 100'000, -2);
            r.currencyCode = QStringLiteral("EUR");
            r.taxRate = foundation::Decimal(24);
            r.paymentMethod = rng() % 2 ? core::PaymentMethod::card : core::PaymentMethod::cash;
            r.tags = {QStringLiteral("tag %1").arg(rng() % 20)};
            r.notes = QStringLiteral("Lunch with the team about the spring catalogue, table %1.").arg(i);
            // The values are keyed by the ids made above, which ties each one to its column in
            // `fields`.
            r.customValues = {{fields[0].id, QStringLiteral("P-%1").arg(rng() % 50)},
                              {fields[1].id, QString::number(rng() % 300)}};
            receipts.append(r);
        }
        return exporting::ReceiptCSV::makeText(receipts, fields, gregorian(), false);
    }();
    return bytes;
}

std::optional<double> pythonCsvSeconds(const QString& path)
{
    // The clock runs inside the script, so starting the interpreter is not counted. `newline=''`
    // leaves line ends to the csv module, `utf-8-sig` drops a byte order mark if there is one, and
    // `list` makes the reader go through the whole file.
    static const char* script = R"(
import csv, sys, time
start = time.perf_counter()
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
print(time.perf_counter() - start)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // This is also false when Python cannot be started or needs more than ten minutes; the caller
    // then leaves its counter out.
    if (!python.waitForFinished(600'000) || python.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

// The rows as the import sheet holds them, receipts and problems.
QList<exporting::CSVImportPlan::Row> validate(const QByteArray& bytes, double& seconds)
{
    QElapsedTimer timer;
    timer.start();
    // The time covers both reading the plan and making the rows. A file that gives no plan yields
    // no rows, which the caller notices by the count.
    const auto plan = exporting::CSVImportPlan::read(bytes, core::RegionProfile::greece);
    QList<exporting::CSVImportPlan::Row> rows;
    if (plan)
        rows = plan->makeRows(gregorian(), QStringLiteral("EUR"));
    seconds = timer.nsecsElapsed() / 1e9;
    return rows;
}

qsizetype readyCount(const QList<exporting::CSVImportPlan::Row>& rows)
{
    return std::count_if(rows.begin(), rows.end(),
                         [](const exporting::CSVImportPlan::Row& row) { return row.receipt.has_value(); });
}

void BM_CSVValidateHundredThousand(benchmark::State& state)
{
    const QByteArray& bytes = fileOfReceipts();
    // Reset only after the file has been made, so the peak leaves out the memory used to generate
    // it; the finished bytes still count in both figures.
    resetPeak();
    state.counters["start_MB"] = statusMegabytes("VmRSS:");
    double seconds = 0;
    qsizetype ready = 0;
    for (auto _ : state)
        ready = readyCount(validate(bytes, seconds));
    if (ready != kReceipts)
        state.SkipWithError("not every row was ready");
    state.counters["seconds"] = seconds;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["MB"] = double(bytes.size()) / 1e6;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("receipts.csv")));
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
        // Closing writes out what QFile still buffers, so Python finds the complete file.
        file.close();
        if (const auto python = pythonCsvSeconds(file.fileName()))
            state.counters["python_csv_seconds"] = *python;
    }
}
BENCHMARK(BM_CSVValidateHundredThousand)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CSVImportHundredThousand(benchmark::State& state)
{
    double validation = 0;
    // Done before the loop and its time dropped: only the import is measured here, but the rows
    // stay in memory throughout.
    const QList<exporting::CSVImportPlan::Row> rows = validate(fileOfReceipts(), validation);
    double seconds = 0;
    for (auto _ : state) {
        // Declared before the container, so it is destroyed after it: the store is let go before
        // its folder is removed.
        QTemporaryDir dir;
        auto container = objectstore::ModelContainer::open(dir.filePath(QStringLiteral("Library.store")),
                                                           core::SchemaV4::schema());
        if (!container.ok()) {
            state.SkipWithError("no library");
            return;
        }
        // Opening the library comes before this, so neither the peak nor the timer includes
        // creating the store.
        resetPeak();
        state.counters["start_MB"] = statusMegabytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        // The first star takes the container's pointer out of the result, the second the container
        // itself.
        const auto result = exporting::CSVImporter::apply(rows, **container, std::nullopt);
        seconds = timer.nsecsElapsed() / 1e9;
        if (!result.ok() || result->imported != kReceipts) {
            state.SkipWithError("the import failed");
            return;
        }
    }
    state.counters["seconds"] = seconds;
    // With the file and its rows in memory, as the sheet holds them while
    // the import runs.
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_CSVImportHundredThousand)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
