// What the settings window's Merchants pane costs in a library of 20,000
// merchants with a receipt each: the pane made and shown (the merchants
// read, their rows made, the receipts' links checked), and one keystroke in
// its filter until the list holds the rows that pass. Both are GUI-thread
// work and should stay within a frame (16 ms).

#include "QBUI/Managers/ManagerList.h"
#include "QBUI/Managers/MerchantManager.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qb;

namespace {

constexpr int kMerchants = 20'000;

// Made once, outside any timing: merchants named like shops, each with one
// confirmed receipt linked to it.
struct MerchantLibrary {
    QTemporaryDir dir;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<foundation::Defaults> defaults;

    static MerchantLibrary& shared()
    {
        static MerchantLibrary library;
        return library;
    }

private:
    MerchantLibrary()
    {
        bench::ensureApplication();
        auto opened =
            core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
        if (!opened) {
            std::fprintf(stderr, "could not make the library\n");
            std::exit(1);
        }
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        defaults = std::make_unique<foundation::Defaults>(dir.filePath(QStringLiteral("Settings.json")));
        static const char* const words[] = {"Corner", "Harbour", "City",  "Green", "North", "Lighthouse",
                                            "Office", "Market",  "Books", "Fuel",  "Cafe",  "Hardware"};
        auto& context = container->mainContext();
        for (int i = 0; i < kMerchants; ++i) {
            const QString name =
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromLatin1(words[i % 12]), QString::fromLatin1(words[(i / 12) % 12]))
                    .arg(i);
            auto merchant = core::Merchant::make(name);
            if (i % 50 == 0)
                merchant->setRepeatMonths(1);
            context.insert(merchant);
            auto receipt = core::Receipt::make(*foundation::Decimal::fromString(QStringLiteral("12.50")),
                                               QStringLiteral("USD"));
            receipt->setMerchantName(name);
            receipt->setMerchant(merchant);
            context.insert(receipt);
        }
        if (!context.save().ok()) {
            std::fprintf(stderr, "could not save the library\n");
            std::exit(1);
        }
    }
};

std::unique_ptr<ui::LibraryModel> makeModel(MerchantLibrary& library)
{
    ui::LibraryModel::Timing timing;
    timing.searchIndicatorDelay = std::chrono::seconds(60);
    timing.billsDelay = std::chrono::seconds(60);
    timing.saveDelay = std::chrono::seconds(60);
    auto model =
        std::make_unique<ui::LibraryModel>(library.container, false, QString(), *library.defaults, timing);
    QCoreApplication::processEvents();
    return model;
}

// The pane made and shown: the GUI thread's longest block from making it
// to its rows being listed (they are read on a worker), and that time.
void BM_MerchantsPaneOpens(benchmark::State& state)
{
    MerchantLibrary& library = MerchantLibrary::shared();
    auto model = makeModel(library);
    std::vector<double> blocks;
    std::vector<double> listed;
    for (auto _ : state) {
        std::unique_ptr<ui::MerchantManager> pane;
        const bench::GuiMeasured measured =
            bench::runUntil([&] { return pane && !pane->isReading(); },
                            [&] {
                                pane = std::make_unique<ui::MerchantManager>(*model);
                                pane->resize(900, 600);
                                pane->show();
                            });
        if (!measured.answered || pane->list()->rows().rowCount() != kMerchants)
            state.SkipWithError("the pane does not list every merchant");
        state.SetIterationTime(measured.longestBlockMs / 1000);
        blocks.push_back(measured.longestBlockMs);
        listed.push_back(measured.seconds * 1000);
        pane.reset();
        QCoreApplication::processEvents();
    }
    state.counters["longest_block_ms"] = bench::median(blocks);
    state.counters["listed_after_ms"] = bench::median(listed);
}
BENCHMARK(BM_MerchantsPaneOpens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// One more letter typed into the filter, until the list holds its rows.
void BM_MerchantsPaneFilterKeystroke(benchmark::State& state)
{
    MerchantLibrary& library = MerchantLibrary::shared();
    auto model = makeModel(library);
    ui::MerchantManager pane(*model);
    pane.resize(900, 600);
    pane.show();
    (void)bench::runUntil([&] { return !pane.isReading(); }, [] {});
    const QString typed[] = {QStringLiteral("c"),    QStringLiteral("co"),    QStringLiteral("cor"),
                             QStringLiteral("corn"), QStringLiteral("corne"), QStringLiteral("corner")};
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        const QString& text = typed[step % 6];
        ++step;
        QElapsedTimer timer;
        timer.start();
        pane.filterField()->setText(text);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        if (pane.list()->rows().rowCount() == 0)
            state.SkipWithError("the filter hides every merchant");
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = bench::median(times);
}
BENCHMARK(BM_MerchantsPaneFilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
