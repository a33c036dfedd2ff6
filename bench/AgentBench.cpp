// An agent's describe_library from the command line to the running
// application with 100,000 receipts, warm, process start included: the
// whole of what a script or an agent waits for. Beside it, the sqlite3 shell
// counting the same receipts, the least any process that reads the library
// costs.

#include "ReadyHome.h"

#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Json.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace qb;

// The application, hidden, letting agents read for this run.
class RunningApplication {
public:
    RunningApplication()
    {
        const bench::ReadyHome& home = bench::ReadyHome::shared();
        process_.setProcessEnvironment(home.environment());
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral(QB_APP), {QStringLiteral("--hidden"), QStringLiteral("--setting"),
                                                QStringLiteral("qb.agents.access=read")});
        process_.waitForStarted();
        const QString socket = home.runtime() + QStringLiteral("/tallyworth/.agent.sock");
        const QDeadlineTimer deadline(60'000);
        while (!QFileInfo::exists(socket) && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning)
            QThread::msleep(20);
        listening_ = QFileInfo::exists(socket);
        if (!listening_)
            std::fprintf(stderr, "the application ended with %d: %s\n", process_.exitCode(),
                         process_.readAllStandardError().constData());
    }
    ~RunningApplication()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool isListening() const { return listening_; }

private:
    QProcess process_;
    bool listening_ = false;
};

// One run of a program to its end: its time in seconds, or a negative
// number when it failed.
double timedRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(bench::ReadyHome::shared().environment());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Times each iteration as one run of the program, after one run to warm it.
void timeRuns(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    timedRun(program, arguments);
    for (auto _ : state) {
        const double seconds = timedRun(program, arguments);
        if (seconds < 0) {
            state.SkipWithError((program + QStringLiteral(" failed")).toUtf8().constData());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_AgentDescribeLibraryFromCommandLine(benchmark::State& state)
{
    RunningApplication application;
    if (!application.isListening()) {
        state.SkipWithError("the application did not listen for agents");
        return;
    }
    // The first answer, untimed, reads the library's lists into memory.
    timeRuns(state, QStringLiteral(QB_APP), {QStringLiteral("describe-library")});
}
BENCHMARK(BM_AgentDescribeLibraryFromCommandLine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// What the application itself spends: describe_library on the main
// context of the same library, and the reply written.
void BM_AgentDescribeLibraryInProcess(benchmark::State& state)
{
    const bench::ReadyHome& home = bench::ReadyHome::shared();
    auto container = core::LibraryStore::openContainer(home.library(), std::nullopt);
    if (!container) {
        state.SkipWithError("the library did not open");
        return;
    }
    foundation::Defaults defaults(home.settings());
    ui::LibraryModel model(std::shared_ptr<objectstore::ModelContainer>(std::move(*container)), false,
                           QString(), defaults, ui::LibraryModel::Timing{});
    (void)ui::AgentCommands::describeLibrary(model, agent::AgentAccess::read, defaults);
    for (auto _ : state) {
        const auto answer = ui::AgentCommands::describeLibrary(model, agent::AgentAccess::read, defaults);
        benchmark::DoNotOptimize(foundation::json::write(answer));
    }
}
BENCHMARK(BM_AgentDescribeLibraryInProcess)->Unit(benchmark::kMillisecond);

// The floor under the first: the same executable started for its help text,
// which loads every library it links and talks to nobody.
void BM_AgentCommandLineStartAlone(benchmark::State& state)
{
    timeRuns(state, QStringLiteral(QB_APP), {QStringLiteral("help")});
}
BENCHMARK(BM_AgentCommandLineStartAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AgentSqliteShellCountsTheSameReceipts(benchmark::State& state)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is missing (package sqlite3)");
        return;
    }
    const QStringList arguments{QStringLiteral("-readonly"), bench::ReadyHome::shared().store(),
                                QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL")};
    timeRuns(state, sqlite, arguments);
}
BENCHMARK(BM_AgentSqliteShellCountsTheSameReceipts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
