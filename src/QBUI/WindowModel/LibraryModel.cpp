#include "LibraryModel.h"

#include "QBUI/Services/SaveStatus.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

namespace {

const QString showsPreviewPaneKey = QStringLiteral("showsPreviewPane");
const QString sortKey = QStringLiteral("receiptSort");
const QString thenByKey = QStringLiteral("receiptSortThenBy");
const QString sortReversedKey = QStringLiteral("receiptSortReversed");
const QString sortFieldKey = QStringLiteral("receiptSortField");
const QString sortAscendingKey = QStringLiteral("receiptSortAscending");

std::optional<QUuid> uuidFrom(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUuid id(*text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

// Sets `field` and announces it only when the value really changes.
template <typename T, typename Signal>
void assign(LibraryModel* model, T& field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(model->*signal)();
}

} // namespace

LibraryModel::LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                           QString defaultsSuffix, QObject* parent)
    : LibraryModel(std::move(container), remembersSort, std::move(defaultsSuffix),
                   foundation::Defaults::standard(), Timing{}, parent)
{}

LibraryModel::LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                           QString defaultsSuffix, foundation::Defaults& defaults, Timing timing,
                           QObject* parent)
    : QObject(parent)
    , m_container(std::move(container))
    , m_defaults(&defaults)
    , m_timing(timing)
    , m_remembersSort(remembersSort)
    , m_defaultsSuffix(std::move(defaultsSuffix))
    , m_background(m_container, defaults)
{
    setUp();
}

LibraryModel::~LibraryModel()
{
    if (foundation::UndoManager* undo = mainContext().undoManager()) {
        undo->didUndo.disconnect(m_undoToken);
        undo->didRedo.disconnect(m_redoToken);
        undo->changed.disconnect(m_undoStateToken);
        if (undo == m_ownUndo.get())
            mainContext().setUndoManager(nullptr);
    }
    SaveStatus::shared().forget(mainContext());
}

void LibraryModel::setUp()
{
    m_showsPreviewPane = m_defaults->boolean(showsPreviewPaneKey).value_or(false);

    // Saved searches of older libraries become smart folders, once. A failure
    // changes nothing the window needs.
    auto& context = mainContext();
    if (auto migrated = core::Folders::migrateSavedSearches(context); migrated.ok() && *migrated)
        (void)context.save();

    // The window decides when its edits are stored: after a quiet moment
    // (scheduleSave) or at once (saveNow), never per keystroke.
    context.setAutosaveEnabled(false);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_timing.saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { (void)SaveStatus::shared().save(mainContext()); });
    m_reloadAfterSave.setSingleShot(true);
    m_reloadAfterSave.setInterval(0);
    connect(&m_reloadAfterSave, &QTimer::timeout, this, [this] {
        if (m_holdsReload)
            m_reloadWaiting = true;
        else
            reload();
    });
    m_billsTimer.setSingleShot(true);
    m_billsTimer.setInterval(m_timing.billsDelay);
    connect(&m_billsTimer, &QTimer::timeout, this, &LibraryModel::missingBillsRecountDue);
    connect(this, &LibraryModel::missingBillsRecountDue, &m_background, &LibraryCounts::refreshMissingBills);
    connect(&m_background, &LibraryCounts::sidebarCountsChanged, this, &LibraryModel::sidebarCountsChanged);
    connect(&m_background, &LibraryCounts::specialCountsChanged, this, &LibraryModel::countsChanged);
    connect(&m_background, &LibraryCounts::missingBillsCountChanged, this,
            &LibraryModel::missingBillsCountChanged);
    connect(&m_background, &LibraryCounts::totalsChanged, this, &LibraryModel::totalsChanged);
    connect(&m_background, &LibraryCounts::bookProgressChanged, this, &LibraryModel::bookProgressChanged);
    connect(&m_background, &LibraryCounts::searchAnswered, this, &LibraryModel::takeSearch);
    connect(&m_background, &LibraryCounts::matchingCounted, this, &LibraryModel::takeMatchingCount);
    connect(&m_background, &LibraryCounts::restFound, this, &LibraryModel::takeRest);

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(m_timing.searchDelay);
    connect(&m_searchTimer, &QTimer::timeout, this, &LibraryModel::startSearch);
    m_searchIndicatorTimer.setSingleShot(true);
    m_searchIndicatorTimer.setInterval(m_timing.searchIndicatorDelay);
    connect(&m_searchIndicatorTimer, &QTimer::timeout, this, [this] { setIsSearching(true); });

    reload();
    m_background.refreshMissingBills();
    if (m_remembersSort)
        restoreSort();

    // Every save of every library in the process; delivered on this thread.
    connect(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave, this,
            &LibraryModel::storeDidSave, Qt::QueuedConnection);
    // The window's edits are undone through its main context's undo manager;
    // only that manager's undo and redo save here, never another library's.
    if (!context.undoManager()) {
        m_ownUndo = std::make_unique<foundation::UndoManager>();
        context.setUndoManager(m_ownUndo.get());
    }
    if (foundation::UndoManager* undo = context.undoManager()) {
        m_undoToken = undo->didUndo.connect([this] { undoRedoDidChange(); });
        m_redoToken = undo->didRedo.connect([this] { undoRedoDidChange(); });
        m_undoStateToken = undo->changed.connect([this] { Q_EMIT undoStateChanged(); });
    }
}

void LibraryModel::restoreSort()
{
    m_sortField = storedSortField();
    m_sortAscending = m_defaults->boolean(sortAscendingKey).value_or(true);
    const auto storedThenBy = m_defaults->text(thenByKey);
    setThenBy(storedThenBy ? foundation::fromRaw<core::ReceiptThenBy>(*storedThenBy)
                                 .value_or(core::ReceiptThenBy::dateNewest)
                           : core::ReceiptThenBy::dateNewest);
    m_keepsReversal = true;
    setSort(storedSort());
    m_keepsReversal = false;
    const bool reversed = core::sortsInMemory(m_sort) && m_defaults->boolean(sortReversedKey).value_or(false);
    assign(this, m_sortReversed, reversed, &LibraryModel::sortReversedChanged);
}

core::ReceiptSort LibraryModel::storedSort() const
{
    const auto text = m_defaults->text(sortKey);
    if (!text)
        return core::ReceiptSort::dateNewest;
    const auto sort = foundation::fromRaw<core::ReceiptSort>(*text);
    if (!sort || *sort == core::ReceiptSort::returnBy)
        return core::ReceiptSort::dateNewest;
    if (*sort == core::ReceiptSort::customField && !storedSortField())
        return core::ReceiptSort::dateNewest;
    return *sort;
}

std::optional<QUuid> LibraryModel::storedSortField() const
{
    return uuidFrom(m_defaults->text(sortFieldKey));
}

void LibraryModel::setScope(const core::ReceiptFilter::Scope& scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    using Kind = core::ReceiptFilter::Scope::Kind;
    // Returns are listed by their last day; leaving them brings the usual sort back.
    if (scope.kind() == Kind::returns)
        setSort(core::ReceiptSort::returnBy);
    else if (m_sort == core::ReceiptSort::returnBy)
        setSort(m_remembersSort ? storedSort() : core::ReceiptSort::dateNewest);
    reload();
}

void LibraryModel::setSort(core::ReceiptSort sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    Q_EMIT sortChanged();
    if (m_remembersSort && sort != core::ReceiptSort::returnBy)
        m_defaults->setValue(sortKey, foundation::rawValue(sort));
    if (!m_keepsReversal && m_sortReversed)
        setSortReversed(false);
    reload();
}

void LibraryModel::setThenBy(core::ReceiptThenBy thenBy)
{
    if (m_thenBy == thenBy)
        return;
    m_thenBy = thenBy;
    Q_EMIT thenByChanged();
    if (m_remembersSort)
        m_defaults->setValue(thenByKey, foundation::rawValue(thenBy));
    reload();
}

void LibraryModel::setSortReversed(bool reversed)
{
    assign(this, m_sortReversed, reversed, &LibraryModel::sortReversedChanged);
    if (m_remembersSort)
        m_defaults->setValue(sortReversedKey, reversed);
}

void LibraryModel::applyColumnSort(core::ReceiptSort sort, bool opposite)
{
    const bool reversal = core::sortsInMemory(sort) && opposite;
    if (sort == m_sort) {
        if (reversal != m_sortReversed) {
            setSortReversed(reversal);
            reload();
        }
        return;
    }
    setSortReversed(reversal);
    m_keepsReversal = true;
    setSort(sort);
    m_keepsReversal = false;
}

void LibraryModel::sortByCustomField(const QUuid& field, bool ascending)
{
    assign(this, m_sortField, std::optional<QUuid>(field), &LibraryModel::sortFieldChanged);
    assign(this, m_sortAscending, ascending, &LibraryModel::sortAscendingChanged);
    if (m_remembersSort) {
        m_defaults->setValue(sortFieldKey, field.toString(QUuid::WithoutBraces).toUpper());
        m_defaults->setValue(sortAscendingKey, ascending);
    }
    if (m_sort == core::ReceiptSort::customField)
        reload();
    else
        setSort(core::ReceiptSort::customField);
}

std::optional<QString> LibraryModel::customSortFieldName() const
{
    if (m_sort != core::ReceiptSort::customField || !m_sortField)
        return std::nullopt;
    auto fields = mainContext().fetch<core::CustomField>(
        objectstore::FetchDescriptor::of<core::CustomField>(core::identityPredicate(*m_sortField)));
    if (!fields.ok() || fields->isEmpty())
        return std::nullopt;
    return fields->first()->name();
}

void LibraryModel::setSelection(const QSet<QUuid>& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    setBulkChange(core::BulkChange{});
}

void LibraryModel::setBulkChange(const core::BulkChange& change)
{
    assign(this, m_bulkChange, change, &LibraryModel::bulkChangeChanged);
}

std::shared_ptr<core::Folder> LibraryModel::folderInView() const
{
    if (m_scope.kind() != core::ReceiptFilter::Scope::Kind::folder)
        return nullptr;
    auto folders = mainContext().fetch<core::Folder>(
        objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(m_scope.id())));
    if (!folders.ok() || folders->isEmpty())
        return nullptr;
    // A smart folder shows its search, not itself.
    return folders->first()->filter() ? nullptr : folders->first();
}

void LibraryModel::setViewMode(ViewMode mode)
{
    assign(this, m_viewMode, mode, &LibraryModel::viewModeChanged);
}

void LibraryModel::setDestination(Destination destination)
{
    assign(this, m_destination, destination, &LibraryModel::destinationChanged);
}

void LibraryModel::setCreateRequest(std::optional<CreateRequest> request)
{
    assign(this, m_createRequest, request, &LibraryModel::createRequestChanged);
}

void LibraryModel::setDefaultsSuffix(const QString& suffix)
{
    assign(this, m_defaultsSuffix, suffix, &LibraryModel::defaultsSuffixChanged);
}

void LibraryModel::setShowsWhatsNew(bool shows)
{
    assign(this, m_showsWhatsNew, shows, &LibraryModel::showsWhatsNewChanged);
}

void LibraryModel::setShowsInspector(bool shows)
{
    assign(this, m_showsInspector, shows, &LibraryModel::showsInspectorChanged);
}

void LibraryModel::setShowsPreviewPane(bool shows)
{
    m_defaults->setValue(showsPreviewPaneKey, shows);
    assign(this, m_showsPreviewPane, shows, &LibraryModel::showsPreviewPaneChanged);
}

void LibraryModel::setAsksForReview(bool asks)
{
    assign(this, m_asksForReview, asks, &LibraryModel::asksForReviewChanged);
}

void LibraryModel::setListFocusRequest(qint64 value)
{
    assign(this, m_listFocusRequest, value, &LibraryModel::listFocusRequestChanged);
}

void LibraryModel::setConfirmRequest(qint64 value)
{
    assign(this, m_confirmRequest, value, &LibraryModel::confirmRequestChanged);
}

void LibraryModel::setColumnSetupsChanged(qint64 value)
{
    assign(this, m_columnSetupsChanged, value, &LibraryModel::columnSetupsChangedChanged);
}

void LibraryModel::setColumnRequest(std::optional<core::ColumnRequest> request)
{
    assign(this, m_columnRequest, std::move(request), &LibraryModel::columnRequestChanged);
}

void LibraryModel::setHoldsReload(bool holds)
{
    m_holdsReload = holds;
    if (!holds && m_reloadWaiting) {
        m_reloadWaiting = false;
        reload();
    }
}

void LibraryModel::scheduleSave()
{
    m_saveTimer.start();
}

objectstore::StoreStatus LibraryModel::saveNow()
{
    m_saveTimer.stop();
    return SaveStatus::shared().save(mainContext());
}

void LibraryModel::bumpDataVersion()
{
    ++m_dataVersion;
    Q_EMIT dataVersionChanged();
}

void LibraryModel::storeDidSave()
{
    bumpDataVersion();
    m_reloadAfterSave.start();
    // A burst of saves recounts the bills once, after the last of them.
    m_billsTimer.start();
}

void LibraryModel::undoRedoDidChange()
{
    // An undone or redone change is stored at once, not after the debounce.
    m_saveTimer.stop();
    (void)SaveStatus::shared().save(mainContext());
}

void LibraryModel::noteRemoteChange()
{
    bumpDataVersion();
    reload();
    m_billsTimer.stop();
    Q_EMIT missingBillsRecountDue();
}

} // namespace qb::ui
