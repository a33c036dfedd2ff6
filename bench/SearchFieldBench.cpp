// The search field's suggestions at every keystroke, in the library of the
// window benchmarks (100,000 receipts) with a few cards and document types.
// A keystroke must stay within one frame (16 ms) to keep typing smooth.

#include "QBUI/Toolbar/SearchSuggestions.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

namespace qb::bench {
namespace {

// Cards with digits and document types, as a library in use has; removed
// again so the other benchmarks see the library unchanged.
class SuggestionObjects {
public:
    explicit SuggestionObjects(objectstore::ModelContext& context)
        : context_(context)
    {
        for (int i = 0; i < 8; ++i) {
            auto card = core::PaymentCard::make(QStringLiteral("Card %1").arg(i),
                                                {QStringLiteral("%1").arg(1000 + i)});
            card->setSortOrder(i);
            context_.insert(card);
            cards_.append(card);
            auto type =
                core::DocumentType::make(QStringLiteral("Type %1").arg(i), QStringLiteral("doc.text"));
            type->setSortOrder(i);
            type->setHiddenFields({QStringLiteral("payBy")});
            context_.insert(type);
            types_.append(type);
        }
        (void)context_.save();
    }
    ~SuggestionObjects()
    {
        for (const auto& card : cards_)
            context_.deleteObject(card);
        for (const auto& type : types_)
            context_.deleteObject(type);
        (void)context_.save();
    }

private:
    objectstore::ModelContext& context_;
    QList<std::shared_ptr<core::PaymentCard>> cards_;
    QList<std::shared_ptr<core::DocumentType>> types_;
};

std::unique_ptr<ui::LibraryModel> makeModel(BenchLibrary& library)
{
    return std::make_unique<ui::LibraryModel>(library.container, false, QString(), *library.defaults,
                                              ui::LibraryModel::Timing{});
}

// The rows of the suggestion list with their titles, as worked out anew at
// each keystroke.
void BM_SearchSuggestionRows(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    SuggestionObjects objects(library.container->mainContext());
    auto model = makeModel(library);
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto shown = ui::SearchSuggestions::rows(*model);
        rows = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SearchSuggestionRows)->Unit(benchmark::kMillisecond)->Iterations(200);

// One key typed into the open field: the text goes to the model, which
// schedules its search, and the suggestion list is filled again.
void BM_SearchFieldKeystroke(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    SuggestionObjects objects(library.container->mainContext());
    auto model = makeModel(library);
    ui::TokenSearchField field(*model);
    field.show();
    QLineEdit* edit = field.lineEdit();
    bool typing = true;
    for (auto _ : state) {
        // Typing and erasing in turn keeps the text short.
        QKeyEvent press(QEvent::KeyPress, typing ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                        typing ? QStringLiteral("a") : QString());
        QCoreApplication::sendEvent(edit, &press);
        typing = !typing;
    }
    if (!field.suggestionsVisible())
        state.SkipWithError("the suggestions did not open");
    state.counters["rows"] = static_cast<double>(field.suggestedTokens().size());
}
BENCHMARK(BM_SearchFieldKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace qb::bench
