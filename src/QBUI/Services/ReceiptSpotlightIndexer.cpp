#include "ReceiptSpotlightIndexer.h"

#include "ReceiptDesktopSearch.h"
#include "ReceiptSpotlight.h"
#include "SpotlightSetting.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Worker.h"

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
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    request([answered](std::optional<QString>) { answered->set_value(); });
    done.wait();
}

struct FillJob {
    std::shared_ptr<objectstore::ModelContainer> container;
    QString library;
    std::optional<QString> name;
    searchindex::SearchIndex* index = nullptr;
    std::shared_ptr<std::atomic_bool> cancelled;

    void run() const
    {
        await([&](searchindex::SearchIndex::Done done) { index->deleteDomains({library}, std::move(done)); });
        std::vector<PersistentIdentifier> ids;
        {
            objectstore::ModelContext context(*container);
            auto live = context.fetchIdentifiers(FetchDescriptor::of<core::Receipt>(
                Expression::isNil(Expression::root().member(QStringLiteral("deletedAt")))));
            if (!live)
                return;
            ids = std::move(*live);
        }
        for (std::size_t first = 0; first < ids.size(); first += ReceiptSpotlightIndexer::batchSize) {
            if (cancelled->load())
                return;
            const std::size_t end = std::min(ids.size(), first + ReceiptSpotlightIndexer::batchSize);
            // A context per batch, so that memory stays bounded.
            objectstore::ModelContext context(*container);
            std::vector<searchindex::SearchableItem> items;
            const std::vector<PersistentIdentifier> batch(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                                          ids.begin() + static_cast<std::ptrdiff_t>(end));
            for (const auto& object : context.models(batch))
                items.push_back(
                    ReceiptSpotlight::makeItem(static_cast<const core::Receipt&>(*object), library, name));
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
    , m_container(std::move(container))
    , m_library(std::move(libraryKey))
    , m_libraryName(std::move(libraryName))
    , m_index(index)
    , m_defaults(defaults)
    , m_runner(std::move(runner))
{
    if (!m_runner)
        m_runner = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work), -1);
        };
}

ReceiptSpotlightIndexer::~ReceiptSpotlightIndexer()
{
    stop();
}

void ReceiptSpotlightIndexer::setDesktopSearch(ReceiptDesktopSearch* search)
{
    m_desktopSearch = search;
}

void ReceiptSpotlightIndexer::start()
{
    if (m_desktopSearch)
        m_desktopSearch->addLibrary(m_library, m_container, m_libraryName);
    // Nothing a search could ever find is worth reading receipts for.
    if (!m_index.isAvailable())
        return;
    if (!m_saveToken) {
        // Saves of the main context only: other contexts wait for the next fill.
        m_saveToken = m_container->mainContext().didSave.connect(
            [this](const objectstore::SaveInfo& info) { updateAfterSave(info); });
    }
    if (!m_turnedOn)
        m_turnedOn = connect(&SpotlightSetting::shared(), &SpotlightSetting::turnedOn, this,
                             &ReceiptSpotlightIndexer::fill);
    fill();
}

void ReceiptSpotlightIndexer::fill()
{
    if (!m_index.isAvailable() || !SpotlightSetting::isEnabled(m_defaults))
        return;
    if (m_fillCancel)
        m_fillCancel->store(true);
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_fillCancel = cancelled;
    FillJob job{m_container, m_library, m_libraryName ? m_libraryName() : std::nullopt, &m_index, cancelled};
    m_runner([job]() mutable {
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
    if (m_desktopSearch)
        m_desktopSearch->removeLibrary(m_library, m_container.get());
    if (m_saveToken) {
        m_container->mainContext().didSave.disconnect(*m_saveToken);
        m_saveToken.reset();
    }
    disconnect(m_turnedOn);
    m_turnedOn = {};
    if (m_fillCancel)
        m_fillCancel->store(true);
    m_fillCancel.reset();
}

void ReceiptSpotlightIndexer::updateAfterSave(const objectstore::SaveInfo& info)
{
    if (!SpotlightSetting::isEnabled(m_defaults))
        return;
    const QString receiptEntity = core::Receipt::schemaMetadata().name();
    auto& context = m_container->mainContext();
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
            named = true;
            if (receipt->deletedAt())
                removed.append(ReceiptSpotlight::itemIdentifier(m_library, receipt->id()));
            else
                live.push_back(std::move(receipt));
        }
    }
    if (!named)
        return;
    const std::optional<QString> name = m_libraryName ? m_libraryName() : std::nullopt;
    if (!live.empty()) {
        std::vector<searchindex::SearchableItem> items;
        items.reserve(live.size());
        for (const auto& receipt : live)
            items.push_back(ReceiptSpotlight::makeItem(*receipt, m_library, name));
        m_index.indexItems(std::move(items), {});
    }
    if (!removed.isEmpty())
        m_index.deleteItems(removed, {});
}

} // namespace qb::ui
