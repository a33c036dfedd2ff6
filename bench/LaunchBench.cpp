// Launching the application on a library of 100,000 receipts (2 KB texts):
// from process start to the window showing the ready library, beside the
// start-up in this process and beside opening the same store through the
// object store alone.

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>

#include "LibraryFixture.h"
#include "ReadyHome.h"
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace qb;

// A person's folders with a main library of 100,000 receipts whose
// first-run question was answered; made once, outside any timing.
using Home = bench::ReadyHome;

const Home& home()
{
    return bench::ReadyHome::shared();
}

// The store alone: open it and count its receipts, the least any window shows.
void BM_LaunchOpenStoreAlone(benchmark::State& state)
{
    const Home& h = home();
    for (auto _ : state) {
        auto container = core::LibraryStore::openContainer(h.library(), std::nullopt);
        auto count =
            (*container)->mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_LaunchOpenStoreAlone)->Unit(benchmark::kMillisecond);

// The start-up in this process: the library opened, its services built and
// the ready window's content made.
void BM_LaunchStartupToReadyInProcess(benchmark::State& state)
{
    const Home& h = home();
    foundation::Defaults settings(h.settings());
    for (auto _ : state) {
        app::LibraryBootstrap::Environment env;
        env.defaults = &settings;
        env.location = core::LibraryLocation{h.library()};
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale::current(); };
        app::LibraryBootstrap bootstrap(std::move(env));
        if (bootstrap.state().kind != app::LibraryBootstrap::State::Kind::ready)
            state.SkipWithError("the library did not open");
        ui::LibraryWindow window(*bootstrap.libraryModel(), *bootstrap.receiptActions(), bootstrap.capture());
        benchmark::DoNotOptimize(window.receiptList());
    }
}
BENCHMARK(BM_LaunchStartupToReadyInProcess)->Unit(benchmark::kMillisecond);

// The real executable, from starting the process to its window showing the
// ready library (its own log line, on the first turn of its event loop).
void BM_LaunchProcessToReadyWindow(benchmark::State& state)
{
    const Home& h = home();
    QProcessEnvironment env = h.environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("com.marrowfen.Quillbin.Startup.info=true"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(QB_APP), {});
        QByteArray output;
        while (!output.contains("window shown:") && process.waitForReadyRead(30'000))
            output += process.readAll();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!output.contains("window shown: ready"))
            state.SkipWithError(output.constData());
        state.SetIterationTime(seconds);
        process.kill();
        process.waitForFinished();
    }
}
BENCHMARK(BM_LaunchProcessToReadyWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
