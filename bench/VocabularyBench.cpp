// What users feel of the actions on many receipts, on a library of 10,000
// receipts read back from the store as the library window holds them: a bulk
// change (category, two tags and a custom value) applied and saved as one
// undo step, and linking every unlinked receipt to its merchant.

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Vocabulary/BulkChange.h"
#include "QBCore/Vocabulary/LibraryActions.h"

#include <QStringList>
#include <QTemporaryDir>

#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace qb::objectstore;
using qb::core::BulkChange;
using qb::core::CustomField;
using qb::core::CustomFieldKind;
using qb::core::CustomFieldValue;
using qb::core::CustomValueChange;
using qb::core::Merchant;
using qb::core::Receipt;
using qb::core::ReceiptCategory;
using qb::core::ReceiptTag;
namespace LibraryActions = qb::core::LibraryActions;
using qb::foundation::Calendar;
using qb::foundation::Date;
using qb::foundation::Decimal;
using qb::foundation::UndoManager;

namespace {

constexpr int kLibraryReceipts = 10'000;
constexpr int kMerchantNames = 300;

// About 300 merchant names, each also written as people and readers vary it
// (letter case, accents, stray spaces), all of one key.
QString merchantName(std::mt19937& rng)
{
    static const QStringList stems = {QStringLiteral("Café"),     QStringLiteral("Hardware"),
                                      QStringLiteral("Market"),   QStringLiteral("Books"),
                                      QStringLiteral("Pharmacy"), QStringLiteral("Garage"),
                                      QStringLiteral("Bistro"),   QStringLiteral("Office"),
                                      QStringLiteral("Florist"),  QStringLiteral("Bakery")};
    const int index = static_cast<int>(rng() % kMerchantNames);
    QString name = QStringLiteral("%1 %2").arg(stems[index % stems.size()]).arg(index);
    switch (rng() % 4) {
    case 0:
        name = name.toUpper();
        break;
    case 1:
        name = QStringLiteral("  ") + name + QStringLiteral(" ");
        break;
    default:
        break;
    }
    return name;
}

// A library of 10,000 receipts in a temporary folder, saved, with what a
// bulk change names; the receipts are not linked to merchants.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    QUuid categoryId;
    QUuid tagIds[2];
    QUuid fieldId;

    Library()
    {
        const QStringList& texts = qb::bench::tillTexts();
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        ModelContext context(*container);
        std::mt19937 rng(7);
        std::vector<std::shared_ptr<ReceiptCategory>> categories;
        for (int i = 0; i < 12; ++i) {
            categories.push_back(ReceiptCategory::make(QStringLiteral("Category %1").arg(i),
                                                       QStringLiteral("tag"), QStringLiteral("#336699")));
            context.insert(categories.back());
        }
        std::vector<std::shared_ptr<ReceiptTag>> tags;
        for (int i = 0; i < 20; ++i) {
            tags.push_back(ReceiptTag::make(QStringLiteral("tag %1").arg(i)));
            context.insert(tags.back());
        }
        auto project = CustomField::make(QStringLiteral("Project"), CustomFieldKind::text);
        context.insert(project);
        for (int i = 0; i < kLibraryReceipts; ++i) {
            auto receipt = Receipt::make(Decimal(static_cast<long long>(rng() % 100000)) / Decimal(100),
                                         QStringLiteral("EUR"));
            receipt->setMerchantName(merchantName(rng));
            receipt->setPurchaseDate(Date(700'000'000.0 + static_cast<double>(rng() % 100'000'000)));
            receipt->setRecognizedText(texts[i % texts.size()] + QString::number(i));
            context.insert(receipt);
            receipt->setCategory(categories[rng() % categories.size()]);
            QList<std::shared_ptr<ReceiptTag>> chosen;
            for (unsigned k = rng() % 3; k > 0; --k) {
                const auto& tag = tags[rng() % tags.size()];
                if (!chosen.contains(tag))
                    chosen.push_back(tag);
            }
            receipt->setTags(chosen);
            if (i % 3 == 0) {
                auto value = CustomFieldValue::make();
                context.insert(value);
                value->setField(project);
                value->setReceipt(receipt);
                value->setText(QStringLiteral("Project %1").arg(i % 17));
            }
        }
        if (const StoreStatus saved = context.save(); !saved.ok())
            qFatal("%s", qPrintable(saved.error().description()));
        categoryId = categories[0]->id();
        tagIds[0] = tags[18]->id();
        tagIds[1] = tags[19]->id();
        fieldId = project->id();
    }

    BulkChange change() const
    {
        BulkChange change;
        change.categoryID = categoryId;
        change.addTagIDs = {tagIds[0], tagIds[1]};
        change.customValues.insert(fieldId, CustomValueChange::text(QStringLiteral("Audit 2025")));
        return change;
    }
};

// An open library as the window has it: the main context with its undo
// manager, and every receipt read from the store as the window's rows are
// (recognised texts stay unread until asked for). Made and dropped outside
// the timings.
struct OpenLibrary {
    Library library;
    UndoManager undo;
    std::unique_ptr<ModelContext> context;
    QList<std::shared_ptr<Receipt>> receipts;

    OpenLibrary()
        : context(std::make_unique<ModelContext>(*library.container))
    {
        context->setUndoManager(&undo);
        auto fetched = context->fetch<Receipt>(FetchDescriptor::of<Receipt>());
        if (!fetched || fetched->size() != kLibraryReceipts)
            qFatal("the library's receipts could not be read");
        receipts = *fetched;
    }
    ~OpenLibrary()
    {
        receipts.clear();
        context->setUndoManager(nullptr);
        undo.removeAllActions();
        context.reset();
    }
};

// The bulk editor's apply on a selection of 10,000 receipts: the change,
// the one save and the undo step, as one figure.
void BM_BulkChangeAndSave10kReceipts(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenLibrary>();
        const BulkChange change = open->library.change();
        state.ResumeTiming();

        const StoreStatus saved = LibraryActions::applyBulkChangeAndSave(
            change, open->receipts, *open->context, Date::now(), Calendar::current());

        state.PauseTiming();
        if (!saved.ok())
            state.SkipWithError(qPrintable(saved.error().description()));
        else if (!open->undo.canUndo())
            state.SkipWithError("the change left no undo step");
        open.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLibraryReceipts);
}
BENCHMARK(BM_BulkChangeAndSave10kReceipts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same change applied alone, without the save.
void BM_BulkChangeApplyOnly10kReceipts(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenLibrary>();
        const BulkChange change = open->library.change();
        state.ResumeTiming();

        const StoreStatus applied = LibraryActions::applyBulkChange(change, open->receipts, *open->context,
                                                                    Date::now(), Calendar::current());

        state.PauseTiming();
        if (!applied.ok())
            state.SkipWithError(qPrintable(applied.error().description()));
        open.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLibraryReceipts);
}
BENCHMARK(BM_BulkChangeApplyOnly10kReceipts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Linking 10,000 unlinked receipts of about 300 merchant names to their
// merchants (creating those), and saving.
void BM_LinkReceiptsToMerchantsAndSave10k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenLibrary>();
        state.ResumeTiming();

        const auto created = LibraryActions::linkReceiptsToMerchants(*open->context, false, {});
        const StoreStatus saved = created ? open->context->save() : StoreStatus(created.error());

        state.PauseTiming();
        if (!saved.ok())
            state.SkipWithError(qPrintable(saved.error().description()));
        else
            state.counters["merchants"] = static_cast<double>(*created);
        open.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLibraryReceipts);
}
BENCHMARK(BM_LinkReceiptsToMerchantsAndSave10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
