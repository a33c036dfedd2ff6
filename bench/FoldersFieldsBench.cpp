// What the editors of folders and fields cost where the person waits: the
// inspector showing a receipt with 30 custom fields of every kind (each with
// a value), and saving a new smart folder over the library of 100,000
// receipts, from "Create" until the sidebar's counts are back, with the GUI
// thread's longest block meanwhile.

#include "QBUI/FolderEditor/FolderEditor.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/SmartFolderRules/SmartRule.h"
#include "QBUI/WindowModel/LibraryCounts.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

using namespace qb;
using namespace std::chrono_literals;

namespace {

// Two receipts with the same 30 fields take turns in one editor, so each iteration has a different
// receipt to show and not the one already there.
void BM_InspectorShowsThirtyCustomFields(benchmark::State& state)
{
    bench::ensureApplication();
    QTemporaryDir dir;
    foundation::Defaults defaults(dir.filePath(QStringLiteral("Settings.json")));
    auto opened = core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
    if (!opened) {
        state.SkipWithError("the library could not be made");
        return;
    }
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
    auto& context = model.mainContext();
    QList<std::shared_ptr<core::Receipt>> receipts;
    for (int i = 0; i < 2; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(10 + i), QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
        context.insert(receipt);
        receipts.append(receipt);
    }
    const auto kinds = foundation::allCases<core::CustomFieldKind>();
    for (int i = 0; i < 30; ++i) {
        // Takes the kinds in turn and starts again after the last, so the 30 fields are spread
        // evenly over them.
        const core::CustomFieldKind kind = kinds[size_t(i) % kinds.size()];
        auto field = core::CustomField::make(QStringLiteral("Field %1").arg(i + 1), kind);
        field->setSortOrder(i);
        // Set whatever the field's kind is. A choice field needs them, as its value below, "Two",
        // has to be one of its choices.
        field->setChoices({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        context.insert(field);
        for (const auto& receipt : receipts)
            core::CustomFields::editValue(field, receipt, context, [kind, i](core::CustomFieldValue& value) {
                // Text, number, date and flag are all filled in for each value, so the editor
                // finds one whichever of them the field's kind uses. The text alone depends on the
                // kind.
                value.setText(kind == core::CustomFieldKind::choice ? QStringLiteral("Two")
                                                                    : QStringLiteral("Value %1").arg(i));
                value.setNumber(foundation::Decimal(i));
                value.setDate(foundation::Date::now());
                value.setFlag(true);
            });
    }
    if (!context.save().ok()) {
        state.SkipWithError("the receipts could not be saved");
        return;
    }
    ui::ReceiptActions actions(model);
    ui::ReceiptEditor editor(model, actions, nullptr);
    // 2,400 pixels leave up to 80 for each of the 30 fields, so far more of them are painted than
    // in a window of usual height.
    editor.resize(340, 2400);
    editor.show();
    // Handles the events of the first showing here, which keeps that one-time work out of the
    // first timed iteration.
    QApplication::processEvents();
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The index goes 0, 1, 0, 1, so the 20 iterations show each receipt ten times.
        editor.setReceipt(receipts.at(next++ % 2));
        // Laid out and painted.
        QApplication::processEvents();
        // Paints the widget into a pixmap before it returns, so the painting falls within the
        // measured time even where the window itself is not repainted.
        editor.grab();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_InspectorShowsThirtyCustomFields)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// Times one call of FolderEditor::save until the model's background object reports new sidebar
// counts. The iterations share one model, and each adds a folder to it, so the fifth recount has
// four more smart folders to deal with than the first.
void BM_SavingASmartFolderRecountsOffTheGuiThread(benchmark::State& state)
{
    bench::BenchLibrary& library = bench::BenchLibrary::shared();
    ui::LibraryModel::Timing timing;
    timing.saveDelay = 60s;
    ui::LibraryModel model(library.container, false, QString(), *library.defaults, timing);
    double longest = 0;
    double request = 0;
    int made = 0;
    for (auto _ : state) {
        ui::FolderEditor::Values values;
        // The number goes up with each iteration, so no two folders made here share a name.
        values.name = QStringLiteral("Fuel over 50 %1").arg(++made);
        values.isSmart = true;
        // One condition compares text and the other a number, so the recount has to work through
        // both kinds.
        core::SmartCondition merchant(core::SmartCondition::Field::merchant,
                                      core::SmartCondition::Operator::contains);
        merchant.text = QStringLiteral("Fuel");
        core::SmartCondition total(core::SmartCondition::Field::total,
                                   core::SmartCondition::Operator::greaterThan);
        total.number = foundation::Decimal(50);
        values.rules.rules = {ui::SmartRule::holding(merchant), ui::SmartRule::holding(total)};
        // Stays true once the sidebar's counts are in. The signal also reports other kinds of
        // work, and one of those arriving before the next tick must not set it back to false.
        bool counted = false;
        // Connected before the request, so that an early answer is not missed. There is no
        // receiver object to end the connection, and the handler refers to a local variable: it
        // has to be disconnected in each iteration, which is why that comes before the early
        // return.
        const auto connection = QObject::connect(
            &model.background(), &ui::LibraryCounts::refreshed, [&](ui::LibraryCounts::Work work) {
                counted = counted || work == ui::LibraryCounts::Work::sidebarCounts;
            });
        const bench::GuiMeasured measured =
            bench::runUntil([&] { return counted; },
                            [&] {
                                ui::FolderEditor::save(
                                    model, ui::FolderEditor::Mode::newSmart(core::ReceiptFilter()), values);
                            });
        QObject::disconnect(connection);
        // False when runUntil's default limit of a minute passed first. The seconds would then be
        // the limit and not a result, so they are not recorded.
        if (!measured.answered) {
            state.SkipWithError("the sidebar was not recounted within a minute");
            return;
        }
        state.SetIterationTime(measured.seconds);
        longest = std::max(longest, measured.longestBlockMs);
        request = std::max(request, measured.requestMs);
    }
    // Both are the worst of the iterations and not averages. The save call runs on the GUI thread
    // and counts as a block too, so the longest block is never below saveCallMs.
    state.counters["guiLongestBlockMs"] = longest;
    state.counters["saveCallMs"] = request;
}
BENCHMARK(BM_SavingASmartFolderRecountsOffTheGuiThread)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
