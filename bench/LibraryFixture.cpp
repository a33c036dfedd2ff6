/*
 * Builds a seeded library of books, folders and receipts in a store on disk, once per process, and
 * holds the timing and memory helpers the benchmarks share. `shared()` runs the constructor on
 * first use, which starts the application, opens the store, fills it in batches and returns once
 * the search indexes are done. The memory helpers work as a pair: `resetPeak()` before a step,
 * `peakMegabytes()` after it.
 */
#include "LibraryFixture.h"

#include <ctime>

#include <algorithm>

#include "QBCapture/Attachments/FileParser.h"
#include "QBCapture/Email/EmailPDF.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBUI/Capture/ReaderFileParser.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QFile>

#include <malloc.h>

#include "ReceiptTexts.h"

#include <random>
#include <unistd.h>

namespace qb::bench {

using core::ReceiptFilter;
using foundation::Decimal;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

// CPU time of the calling thread alone: sleeping, waiting and other threads' work don't count.
// Only the difference of two readings on the same thread means anything.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: of 10, index 5, the sixth smallest.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The key needs its colon, or the number after it would not parse. A line "VmHWM: 204800 kB" is
// cut to "204800 kB", then 204800, and gives 200. An unreadable file or an absent key gives 0.
double statusMegabytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

// The highest resident memory since the process started or since the last successful
// `resetPeak()`.
double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

void resetPeak()
{
    // What the making of the file freed goes back to the system first, so
    // that the peak is that of the step measured.
    malloc_trim(0);
    // Writing 5 here makes the kernel set the peak back to the present resident size. If the file
    // can't be opened, the old peak stands.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Read when the application is constructed, so it has to be set before that; no display is
    // needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // E-mail messages are rendered by a web engine, which needs this before
    // the application exists, and refuses its sandbox to root.
    capture::EmailPDF::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    capture::EmailPDF::allowRunningAsRoot();
    // QApplication keeps referring to `argc` and `argv` after its constructor, so they must
    // outlive this call.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void useReaders()
{
    ensureApplication();
    // A reader already named in the environment wins over the built-in path.
    if (qEnvironmentVariableIsEmpty("TALLYWORTH_READER"))
        qputenv("TALLYWORTH_READER", QB_READER);
    // The readers at the application's priority, so that the window's
    // figures are the application's.
    extraction::ReaderPool::lowerSharedPriority(extraction::ReaderPool::backgroundNiceness);
    // A parser installed earlier stays, also on repeated calls.
    if (!capture::FileParser::installed())
        capture::FileParser::install(
            std::make_shared<ui::ReaderFileParser>(extraction::ReaderPool::shared()));
}

// The first caller pays for the whole build, so call this ahead of a timed loop. Later callers get
// the same object, with whatever earlier benchmarks saved into it.
BenchLibrary& BenchLibrary::shared()
{
    static BenchLibrary library;
    return library;
}

QString BenchLibrary::storePath() const
{
    return dir.filePath(QStringLiteral("Library.store"));
}

BenchLibrary::BenchLibrary()
{
    ensureApplication();
    // For looking at the store with other tools after the run.
    if (qEnvironmentVariableIsSet("QB_BENCH_KEEP_LIBRARY")) {
        dir.setAutoRemove(false);
        qInfo("bench library kept in %s", qPrintable(dir.path()));
    }
    container = ModelContainer::open(storePath(), core::SchemaV4::schema()).value();
    defaults = std::make_unique<foundation::Defaults>(dir.filePath(QStringLiteral("Settings.json")));
    defaults->setValue(core::AppSettings::showsSidebarCountsKey.toString(), true);

    ModelContext context(*container);
    // The fixed seed repeats the same draws on each run. One more or one fewer draw shifts the
    // data of all later receipts.
    std::mt19937 rng(7);
    auto settings = core::LibrarySettings::make(core::RegionProfile::generic);
    settings->setBaseCurrencyCode(QStringLiteral("EUR"));
    context.insert(settings);

    std::vector<std::shared_ptr<core::Book>> bookList;
    for (int i = 0; i < books; ++i) {
        auto book = core::Book::make(QStringLiteral("Book %1").arg(i),
                                     i % 2 ? std::optional<qint64>(2021) : std::nullopt);
        book->setTargetAmount(Decimal(10'000 + 1000 * i));
        context.insert(book);
        bookList.push_back(book);
        bookIDs.push_back(book->id());
    }
    std::vector<std::shared_ptr<core::Folder>> folderList;
    for (int i = 0; i < folders - smartFolders; ++i) {
        auto folder = core::Folder::make(QStringLiteral("Folder %1").arg(i));
        context.insert(folder);
        // Only plain folders enter this list, so no receipt is filed into a smart one below.
        folderList.push_back(folder);
        folderIDs.push_back(folder->id());
    }
    // Smart folders of the usual kinds: amounts, a year, a book with a
    // payment method, business receipts.
    for (int i = 0; i < smartFolders; ++i) {
        QList<Token> tokens;
        Scope scope = Scope::all();
        // For ten smart folders: minimums of 100, 500 and 900 (i = 0, 4, 8), years 2021, 2020 and
        // 2024 (1, 5, 9), books 2 and 6, and twice the business filter (3, 7).
        switch (i % 4) {
        case 0:
            tokens = {Token::minimumTotal(Decimal(100 * (i + 1)))};
            break;
        case 1:
            tokens = {Token::year(2020 + i % 5)};
            break;
        case 2:
            scope = Scope::book(bookList[static_cast<size_t>(i)]->id());
            tokens = {Token::paymentMethod(core::PaymentMethod::card)};
            break;
        default:
            tokens = {Token::business(true), Token::maximumTotal(Decimal(50))};
            break;
        }
        auto folder = core::Folder::make(QStringLiteral("Smart %1").arg(i));
        folder->setFilterData(ReceiptFilter(scope, QString(), tokens).encoded().value());
        context.insert(folder);
        smartFolderIDs.push_back(folder->id());
    }

    const QString currencies[] = {QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP")};
    const QString methods[] = {QStringLiteral("card"), QStringLiteral("cash"),
                               QStringLiteral("bankTransfer")};
    for (int i = 0; i < receipts; ++i) {
        auto receipt = tillReceipt(rng, i, QStringLiteral("Corner Market %1").arg(i % 300));
        receipt->setCurrencyCode(currencies[rng() % 3]);
        receipt->setPaymentMethodRaw(methods[rng() % 3]);
        receipt->setIsBusiness(rng() % 4 == 0);
        // Not drawn from `rng`, so that the rest of the library stays as it was.
        if (i % 10 == 3)
            receipt->setReviewStateRaw(1);
        context.insert(receipt);
        // About two thirds of the receipts get a book; the others stay without one.
        if (rng() % 3 != 0)
            receipt->setBook(bookList[rng() % bookList.size()]);
        QList<std::shared_ptr<core::Folder>> in;
        // Zero, one or two draws, and two may pick the same folder.
        for (int f = static_cast<int>(rng() % 3); f > 0; --f)
            in.append(folderList[rng() % folderList.size()]);
        receipt->setFolders(in);
        // About one in twenty is marked deleted, so counts that leave those out come to less than
        // `receipts`.
        if (rng() % 20 == 0)
            receipt->setDeletedAt(foundation::Date::now());
        // Saving every 20,000 receipts, first at i = 19,999, bounds the unsaved changes the
        // context holds.
        if ((i + 1) % 20'000 == 0) {
            if (const auto saved = context.save(); !saved.ok())
                qFatal("%s", qPrintable(saved.error().description()));
        }
    }
    if (const auto saved = context.save(); !saved.ok())
        qFatal("%s", qPrintable(saved.error().description()));
    // Otherwise indexing could still be running during the first measurements.
    container->waitForSearchIndexes();
}

} // namespace qb::bench
