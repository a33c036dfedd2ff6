// What the numbers beside a library window's lists cost on a library of
// 100,000 till receipts (about 2 KB of text each) in three currencies, with
// 20 books and 50 folders (ten of them smart): the sidebar counts and the
// totals with every book's progress, from the request on the GUI thread to
// the answer back there, and the GUI thread's longest block meanwhile.

#include "QBUI/WindowModel/LibraryCounts.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qb;
using core::ReceiptFilter;
using foundation::Decimal;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;
using Work = ui::LibraryCounts::Work;

namespace {

constexpr int kReceipts = 100'000;
constexpr int kBooks = 20;
constexpr int kFolders = 50;
constexpr int kSmartFolders = 10;

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct Library {
    QTemporaryDir dir;
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<foundation::Defaults> defaults;
    std::vector<QUuid> bookIDs;

    Library()
    {
        ensureApplication();
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), core::SchemaV4::schema())
                .value();
        defaults = std::make_unique<foundation::Defaults>(dir.filePath(QStringLiteral("Settings.json")));
        defaults->setValue(core::AppSettings::showsSidebarCountsKey.toString(), true);

        ModelContext context(*container);
        std::mt19937 rng(7);
        auto settings = core::LibrarySettings::make(core::RegionProfile::generic);
        settings->setBaseCurrencyCode(QStringLiteral("EUR"));
        context.insert(settings);

        std::vector<std::shared_ptr<core::Book>> books;
        for (int i = 0; i < kBooks; ++i) {
            auto book = core::Book::make(QStringLiteral("Book %1").arg(i),
                                         i % 2 ? std::optional<qint64>(2021) : std::nullopt);
            book->setTargetAmount(Decimal(10'000 + 1000 * i));
            context.insert(book);
            books.push_back(book);
            bookIDs.push_back(book->id());
        }
        std::vector<std::shared_ptr<core::Folder>> folders;
        for (int i = 0; i < kFolders - kSmartFolders; ++i) {
            auto folder = core::Folder::make(QStringLiteral("Folder %1").arg(i));
            context.insert(folder);
            folders.push_back(folder);
        }
        // Smart folders of the usual kinds: amounts, a year, a book with a
        // payment method, business receipts.
        for (int i = 0; i < kSmartFolders; ++i) {
            QList<Token> tokens;
            Scope scope = Scope::all();
            switch (i % 4) {
            case 0:
                tokens = {Token::minimumTotal(Decimal(100 * (i + 1)))};
                break;
            case 1:
                tokens = {Token::year(2020 + i % 5)};
                break;
            case 2:
                scope = Scope::book(books[static_cast<size_t>(i)]->id());
                tokens = {Token::paymentMethod(core::PaymentMethod::card)};
                break;
            default:
                tokens = {Token::business(true), Token::maximumTotal(Decimal(50))};
                break;
            }
            auto folder = core::Folder::make(QStringLiteral("Smart %1").arg(i));
            folder->setFilterData(ReceiptFilter(scope, QString(), tokens).encoded().value());
            context.insert(folder);
        }

        const QString currencies[] = {QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP")};
        const QString methods[] = {QStringLiteral("card"), QStringLiteral("cash"),
                                   QStringLiteral("bankTransfer")};
        for (int i = 0; i < kReceipts; ++i) {
            auto receipt = bench::tillReceipt(rng, i, QStringLiteral("Corner Market %1").arg(i % 300));
            receipt->setCurrencyCode(currencies[rng() % 3]);
            receipt->setPaymentMethodRaw(methods[rng() % 3]);
            receipt->setIsBusiness(rng() % 4 == 0);
            context.insert(receipt);
            if (rng() % 3 != 0)
                receipt->setBook(books[rng() % books.size()]);
            QList<std::shared_ptr<core::Folder>> in;
            for (int f = static_cast<int>(rng() % 3); f > 0; --f)
                in.append(folders[rng() % folders.size()]);
            receipt->setFolders(in);
            if (rng() % 20 == 0)
                receipt->setDeletedAt(foundation::Date::now());
            if ((i + 1) % 20'000 == 0) {
                if (const auto saved = context.save(); !saved.ok())
                    qFatal("%s", qPrintable(saved.error().description()));
            }
        }
        if (const auto saved = context.save(); !saved.ok())
            qFatal("%s", qPrintable(saved.error().description()));
        container->waitForSearchIndexes();
    }

    static Library& shared()
    {
        static Library library;
        return library;
    }
};

// Runs the GUI thread's event loop until `counts` answers `work`, ticking
// every millisecond to find the longest time the loop could not run.
struct Measured {
    double seconds = 0;
    double longestBlockMs = 0;
    bool answered = false;
};

// With `idleMs`, nothing is awaited: the loop just runs that long.
Measured untilAnswered(ui::LibraryCounts& counts, Work work, const std::function<void()>& request,
                       std::optional<int> idleMs = std::nullopt)
{
    Measured measured;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 nowNs = clock.nsecsElapsed();
        measured.longestBlockMs = std::max(measured.longestBlockMs, (nowNs - lastTick) / 1e6);
        lastTick = nowNs;
    });
    const auto connection = QObject::connect(&counts, &ui::LibraryCounts::refreshed, &loop, [&](Work done) {
        if (done == work) {
            measured.answered = true;
            measured.seconds = clock.nsecsElapsed() / 1e9;
            loop.quit();
        }
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    if (idleMs) {
        QTimer::singleShot(*idleMs, &loop, [&] {
            measured.answered = true;
            measured.seconds = clock.nsecsElapsed() / 1e9;
            loop.quit();
        });
    }
    clock.start();
    request(); // its own cost on the GUI thread counts as a block too
    const qint64 requestNs = clock.nsecsElapsed();
    measured.longestBlockMs = requestNs / 1e6;
    lastTick = requestNs;
    tick.start();
    loop.exec();
    QObject::disconnect(connection);
    return measured;
}

void report(benchmark::State& state, const Measured& measured, double& longest)
{
    if (!measured.answered) {
        state.SkipWithError("no answer within a minute");
        return;
    }
    state.SetIterationTime(measured.seconds);
    longest = std::max(longest, measured.longestBlockMs);
    state.counters["guiLongestBlockMs"] = longest;
}

void BM_SidebarCountsOffTheGuiThread(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        report(state, untilAnswered(counts, Work::sidebarCounts, [&] { counts.refreshSidebarCounts(); }),
               longest);
    }
    if (counts.sidebarCounts().size() != kBooks + kFolders)
        state.SkipWithError("not every book and folder was counted");
}
BENCHMARK(BM_SidebarCountsOffTheGuiThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_TotalsAndBookProgressOffTheGuiThread(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        report(state, untilAnswered(counts, Work::totals, [&] { counts.refreshTotals(ReceiptFilter()); }),
               longest);
    }
    if (counts.totals().byCurrency.size() != 3 || counts.bookProgress().size() != kBooks)
        state.SkipWithError("totals or progress incomplete");
    state.counters["receipts"] = static_cast<double>(counts.totals().count);
}
BENCHMARK(BM_TotalsAndBookProgressOffTheGuiThread)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// Both at once, as after every reload of the window.
void BM_CountsAndTotalsTogether(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        bool totalsDone = false;
        const auto connection = QObject::connect(&counts, &ui::LibraryCounts::refreshed, [&](Work work) {
            totalsDone = totalsDone || work == Work::totals;
        });
        Measured measured = untilAnswered(counts, Work::sidebarCounts, [&] {
            counts.refreshSidebarCounts();
            counts.refreshTotals(ReceiptFilter(Scope::book(library.bookIDs.front()), QString(), {}));
        });
        while (measured.answered && !totalsDone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
        report(state, measured, longest);
    }
}
BENCHMARK(BM_CountsAndTotalsTogether)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same ticking with nothing requested, for 300 ms: how long the GUI
// thread's loop goes unserved on this machine anyway.
void BM_GuiThreadIdleBaseline(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state)
        report(state,
               untilAnswered(
                   counts, Work::missingBills, [] {}, 300),
               longest);
}
BENCHMARK(BM_GuiThreadIdleBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A recount outdated by a newer one 20 ms after it started, timed from the
// newer request: the older one is interrupted in the store, so the answer
// comes about as soon as a single recount's would, not after both.
void BM_OutdatedRecountThenNewer(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        counts.refreshSidebarCounts();
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
        report(state, untilAnswered(counts, Work::sidebarCounts, [&] { counts.refreshSidebarCounts(); }),
               longest);
    }
}
BENCHMARK(BM_OutdatedRecountThenNewer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
