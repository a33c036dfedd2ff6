// The agents' reading commands on the shared library of 100,000 receipts, in
// the application (the command itself, warm, no socket): find_receipts with
// a search word and a month, a page of 50, and summarize_receipts for a
// year, beside a plain SQLite SUM over the same rows.

#include "LibraryFixture.h"

#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Reader/ReceiptPaging.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace qb;
using namespace std::chrono_literals;

std::unique_ptr<ui::LibraryModel> benchModel()
{
    bench::BenchLibrary& library = bench::BenchLibrary::shared();
    ui::LibraryModel::Timing timing;
    timing.searchDelay = 0ms;
    timing.searchIndicatorDelay = 60s;
    timing.billsDelay = 60s;
    timing.saveDelay = 60s;
    return std::make_unique<ui::LibraryModel>(library.container, false, QString(), *library.defaults, timing);
}

// The reading commands answer at once: there is nothing to wait for.
agent::AgentReply performAtOnce(const agent::AgentTool& command, const foundation::JsonValue& arguments,
                                ui::LibraryModel& model)
{
    auto reply = std::make_shared<std::optional<agent::AgentReply>>();
    ui::AgentCommands::perform(
        command, arguments, agent::AgentAccess::read, model, nullptr, nullptr,
        ui::AgentAnswer([reply](agent::AgentReply given) { *reply = std::move(given); }));
    return reply->value_or(
        agent::AgentReply::withError(QStringLiteral("The command didn't answer at once.")));
}

void runCommand(benchmark::State& state, const char* tool, const char* json)
{
    auto model = benchModel();
    const foundation::JsonValue arguments = *foundation::json::parse(QByteArray(json));
    const agent::AgentTool command = *agent::AgentCatalog::tool(QString::fromUtf8(tool));
    for (auto _ : state) {
        const agent::AgentReply reply = performAtOnce(command, arguments, *model);
        if (!reply.result) {
            state.SkipWithError(reply.error.value_or(QString()).toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(reply.result);
    }
    const agent::AgentReply reply = performAtOnce(command, arguments, *model);
    const QByteArray written = foundation::json::write(*reply.result);
    state.SetLabel(written.left(120).toStdString());
}

void BM_AgentFindReceipts(benchmark::State& state)
{
    runCommand(state, "find_receipts", R"({"search": "coffee", "month": "2022-03", "limit": 50})");
}
BENCHMARK(BM_AgentFindReceipts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page with three fields: what writing whole receipts costs.
void BM_AgentFindReceiptsFewFields(benchmark::State& state)
{
    runCommand(
        state, "find_receipts",
        R"({"search": "coffee", "month": "2022-03", "limit": 50, "fields": ["merchant", "date", "total"]})");
}
BENCHMARK(BM_AgentFindReceiptsFewFields)->Unit(benchmark::kMillisecond)->UseRealTime();

// One receipt: the count and the filter alone.
void BM_AgentFindReceiptsCount(benchmark::State& state)
{
    runCommand(state, "find_receipts",
               R"({"search": "coffee", "month": "2022-03", "limit": 1, "fields": []})");
}
BENCHMARK(BM_AgentFindReceiptsCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// The count of the same filter as the receipt list makes it, for comparison.
void BM_ListCountSearchAndMonth(benchmark::State& state)
{
    auto model = benchModel();
    const core::ReceiptFilter filter(core::ReceiptFilter::Scope::all(), QStringLiteral("coffee"),
                                     {core::ReceiptFilter::Token::month(2022, 3)});
    qint64 counted = 0;
    for (auto _ : state)
        counted = core::ReceiptPaging::count(filter, model->mainContext()).value();
    state.SetLabel("count " + std::to_string(counted));
}
BENCHMARK(BM_ListCountSearchAndMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// A month without a search word.
void BM_AgentFindMonth(benchmark::State& state)
{
    runCommand(state, "find_receipts", R"({"month": "2022-03", "limit": 50})");
}
BENCHMARK(BM_AgentFindMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AgentSummarizeYear(benchmark::State& state)
{
    runCommand(state, "summarize_receipts", R"({"year": 2022})");
}
BENCHMARK(BM_AgentSummarizeYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AgentSummarizeYearByMonth(benchmark::State& state)
{
    runCommand(state, "summarize_receipts", R"({"year": 2022, "group_by": "month"})");
}
BENCHMARK(BM_AgentSummarizeYearByMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same receipts summed by SQLite itself: live, confirmed, bought in
// 2022 (local days, as the store's own day test counts them).
void BM_SqliteSumYear(benchmark::State& state)
{
    bench::BenchLibrary& library = bench::BenchLibrary::shared();
    sqlite3* db = nullptr;
    sqlite3_open_v2(library.storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* sql =
        "SELECT ZCURRENCYCODE, COUNT(*), SUM(ZTOTAL) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL AND "
        "ZREVIEWSTATERAW = 0 AND strftime('%Y', ZPURCHASEDATE + 978307200, 'unixepoch', 'localtime') = "
        "'2022' "
        "GROUP BY ZCURRENCYCODE";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    long long rows = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += sqlite3_column_int64(statement, 1);
        sqlite3_reset(statement);
    }
    state.SetLabel("rows " + std::to_string(rows));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteSumYear)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
