/*
 * Fills the search index with one library's receipts in two ways: a whole fill on a worker, and
 * small updates on the GUI thread after each save of the main context. start() hooks up both and
 * runs the first fill; the setting being turned on runs another. A fill is a self-contained job
 * that empties the library's domain, reads the ids of the live receipts and indexes them batch by
 * batch, waiting for the index in between. The indexer and its job share only the container, the
 * index and an atomic flag, which cancels the job and also tells whether it still runs.
 */
#include "ReceiptSpotlightIndexer.h"

#include "ReceiptDesktopSearch.h"
#include "ReceiptSpotlight.h"
#include "SpotlightSetting.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Worker.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <future>

namespace qb::ui {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::PersistentIdentifier;

// Waits for the index's answer; its failure does not stop a fill.
void await(const std::function<void(searchindex::SearchIndex::Done)>& request)
{
    // Shared because std::function needs a copyable callback and a promise can only be moved. The
    // wait blocks the calling thread, so this belongs on the worker.
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    request([answered](std::optional<QString>) { answered->set_value(); });
    done.wait();
}

// Owns or copies all it needs except the index, so it can outlive the indexer that started it; the
// index must outlive the job.
struct FillJob {
    std::shared_ptr<objectstore::ModelContainer> container;
    QString library;
    std::optional<QString> name;
    searchindex::SearchIndex* index = nullptr;
    std::shared_ptr<std::atomic_bool> cancelled;

    void run() const
    {
        // Emptying the domain first drops items of receipts that no longer exist, which the
        // batches below could not name.
        await([&](searchindex::SearchIndex::Done done) { index->deleteDomains({library}, std::move(done)); });
        std::vector<PersistentIdentifier> ids;
        {
            objectstore::ModelContext context(*container);
            auto live = context.fetchIdentifiers(FetchDescriptor::of<core::Receipt>(
                Expression::isNil(Expression::root().member(QStringLiteral("deletedAt")))));
            // A failed read ends the fill here, after the domain was emptied.
            if (!live)
                return;
            ids = std::move(*live);
        }
        for (std::size_t first = 0; first < ids.size(); first += ReceiptSpotlightIndexer::batchSize) {
            // Looked at between batches only: a batch already begun is still handed to the index.
            if (cancelled->load())
                return;
            // With 450 ids the batches are 0 to 200, 200 to 400 and 400 to 450; the minimum cuts
            // the last one short.
            const std::size_t end = std::min(ids.size(), first + ReceiptSpotlightIndexer::batchSize);
            // A context per batch, so that memory stays bounded.
            objectstore::ModelContext context(*container);
            std::vector<searchindex::SearchableItem> items;
            const std::vector<PersistentIdentifier> batch(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                                          ids.begin() + static_cast<std::ptrdiff_t>(end));
            for (const auto& object : context.models(batch))
                items.push_back(
                    ReceiptSpotlight::makeItem(static_cast<const core::Receipt&>(*object), library, name));
            // Waiting keeps at most one batch of this fill in flight, and makes capturing the
            // local items by reference valid.
            await([&](searchindex::SearchIndex::Done done) {
                index->indexItems(std::move(items), std::move(done));
            });
        }
    }
};

} // namespace

ReceiptSpotlightIndexer::ReceiptSpotlightIndexer(std::shared_ptr<objectstore::ModelContainer> container,
                                                 QString libraryKey, LibraryName libraryName,
                                                 searchindex::SearchIndex& index,
                                                 foundation::Defaults& defaults, Runner runner,
                                                 QObject* parent)
    : QObject(parent)
    , container_(std::move(container))
    , library_(std::move(libraryKey))
    , libraryName_(std::move(libraryName))
    , index_(index)
    , defaults_(defaults)
    , runner_(std::move(runner))
{
    // Priority -1 lets work queued in the pool at the default 0 go first.
    if (!runner_)
        runner_ = [](std::function<void()> work) { BackgroundWork::pool().start(std::move(work), -1); };
}

ReceiptSpotlightIndexer::~ReceiptSpotlightIndexer()
{
    // The save callback holds a bare `this`, so it must be disconnected before the object goes.
    stop();
}

void ReceiptSpotlightIndexer::setDesktopSearch(ReceiptDesktopSearch* search)
{
    desktopSearch_ = search;
}

void ReceiptSpotlightIndexer::start()
{
    // Comes before the availability check, since the desktop's search reads the library itself and
    // needs no index.
    if (desktopSearch_)
        desktopSearch_->addLibrary(library_, container_, libraryName_);
    // Nothing a search could ever find is worth reading receipts for.
    if (!index_.isAvailable())
        return;
    // The token and the connection below are tested first, so a second start() adds no second
    // callback but still fills again.
    if (!saveToken_) {
        // Saves of the main context only: other contexts wait for the next fill.
        saveToken_ = container_->mainContext().didSave.connect(
            [this](const objectstore::SaveInfo& info) { updateAfterSave(info); });
    }
    if (!turnedOn_)
        turnedOn_ = connect(&SpotlightSetting::shared(), &SpotlightSetting::turnedOn, this,
                            &ReceiptSpotlightIndexer::fill);
    fill();
}

void ReceiptSpotlightIndexer::fill()
{
    if (!index_.isAvailable() || !SpotlightSetting::isEnabled(defaults_))
        return;
    if (fillCancel_)
        fillCancel_->store(true);
    // Each fill gets a flag of its own; cancelling the old one cannot touch the new one.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    fillCancel_ = cancelled;
    // The library's name is asked for here, on the GUI thread, and stays the same for the whole
    // fill.
    FillJob job{container_, library_, libraryName_ ? libraryName_() : std::nullopt, &index_, cancelled};
    runner_([job]() mutable {
        // The receipts' texts are read from a store anyone may have made:
        // what the fill throws (memory running out) ends the fill only.
        (void)foundation::runCatching("The desktop search fill", [&] { job.run(); });
        // A finished fill counts as no longer running.
        job.cancelled->store(true);
        // The container's last reference must go on the GUI thread, where
        // its main context lives.
        if (QObject* gui = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                gui, [container = std::move(job.container)] {}, Qt::QueuedConnection);
    });
}

void ReceiptSpotlightIndexer::stop()
{
    if (desktopSearch_)
        desktopSearch_->removeLibrary(library_, container_.get());
    if (saveToken_) {
        container_->mainContext().didSave.disconnect(*saveToken_);
        saveToken_.reset();
    }
    disconnect(turnedOn_);
    turnedOn_ = {};
    // Does not wait for the worker, which sees the flag before its next batch.
    if (fillCancel_)
        fillCancel_->store(true);
    fillCancel_.reset();
}

void ReceiptSpotlightIndexer::updateAfterSave(const objectstore::SaveInfo& info)
{
    if (!SpotlightSetting::isEnabled(defaults_))
        return;
    // The entity name checked against this is what makes the static cast below valid.
    const QString receiptEntity = core::Receipt::schemaMetadata().name();
    auto& context = container_->mainContext();
    std::vector<std::shared_ptr<core::Receipt>> live;
    QStringList removed;
    bool named = false;
    for (const auto* list : {&info.inserted, &info.updated}) {
        for (const PersistentIdentifier& id : *list) {
            if (id.entityName != receiptEntity)
                continue;
            // Only what the context holds already: nothing is fetched.
            auto object = context.registeredModel(id);
            if (!object)
                continue;
            auto receipt = std::static_pointer_cast<core::Receipt>(std::move(object));
            // Stays false when a save touched no registered receipt; the name is then not asked
            // for and the index not called.
            named = true;
            if (receipt->deletedAt())
                removed.append(ReceiptSpotlight::itemIdentifier(library_, receipt->id()));
            else
                live.push_back(std::move(receipt));
        }
    }
    if (!named)
        return;
    const std::optional<QString> name = libraryName_ ? libraryName_() : std::nullopt;
    if (!live.empty()) {
        std::vector<searchindex::SearchableItem> items;
        items.reserve(live.size());
        for (const auto& receipt : live)
            items.push_back(ReceiptSpotlight::makeItem(*receipt, library_, name));
        // No completion is passed, so the GUI thread never waits. If a save names one live receipt
        // and one with a deletion date, the first is indexed here and the second removed below.
        index_.indexItems(std::move(items), {});
    }
    if (!removed.isEmpty())
        index_.deleteItems(removed, {});
}

} // namespace qb::ui
