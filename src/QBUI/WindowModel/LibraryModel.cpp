/*
 * Keeps the state of one library window and turns each change into a signal, a stored setting or a
 * reload. Most setters compare, assign and announce. Those of the sort also write the defaults,
 * when the window remembers its sort, and reload. Saves from anywhere in the process reach
 * storeDidSave(), which announces each one but leaves the reload to a zero-length timer; while
 * someone holds reloads, that reload waits for releaseReloads(). Counts, totals and searches come
 * back from the background object through connections made in setUp(), which the constructor runs
 * once.
 */
#include "LibraryModel.h"

#include "QBUI/WindowModel/SaveStatus.h"
#include "QBUI/WindowModel/SavedChange.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Storage/LibraryLocation.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ChangeHub.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

namespace qb::ui {

namespace {

// The preview pane's choice is kept for every window, while the five sort keys below are read and
// written here only for a window that remembers its sort. The defaults suffix is not part of these
// keys, so windows on the same defaults share the values.
const QString showsPreviewPaneKey = QStringLiteral("showsPreviewPane");
const QString sortKey = QStringLiteral("receiptSort");
const QString thenByKey = QStringLiteral("receiptSortThenBy");
const QString sortReversedKey = QStringLiteral("receiptSortReversed");
const QString sortFieldKey = QStringLiteral("receiptSortField");
const QString sortAscendingKey = QStringLiteral("receiptSortAscending");

// Gives nothing for absent text and also for text that is no UUID: QUuid parses "abc" to the null
// id, which is turned into nothing here. Callers therefore never get a null id to look up.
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
    // The early return ends two-way bindings: a slot that writes the same value back causes no
    // second signal.
    if (field == value)
        return;
    // Written before the signal, so that slots reading the model already see the new value.
    field = std::move(value);
    Q_EMIT(model->*signal)();
}

} // namespace

LibraryModel::LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                           QString defaultsSuffix, QObject* parent)
    : LibraryModel(std::move(container), remembersSort, std::move(defaultsSuffix),
                   foundation::Defaults::standard(), Timing{}, parent)
{}

// The background object is built from the member `container_`, as the parameter has been moved
// from by then; members are initialised in declaration order, so `container_` has to come before
// it. The defaults are held by address and must outlive the window.
LibraryModel::LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                           QString defaultsSuffix, foundation::Defaults& defaults, Timing timing,
                           QObject* parent)
    : QObject(parent)
    , container_(std::move(container))
    , defaults_(&defaults)
    , timing_(timing)
    , remembersSort_(remembersSort)
    , defaultsSuffix_(std::move(defaultsSuffix))
    , background_(container_, defaults)
{
    setUp();
}

LibraryModel::~LibraryModel()
{
    // The receiver of this connection is the process-wide object, not the window, so Qt would not
    // end it when the window goes.
    disconnect(savesCounted_);
    // The undo manager may belong to someone else and live on. Its three handlers capture `this`,
    // so they are removed in either case, but only a manager the window made itself is taken off
    // the context, because it is destroyed with the window.
    if (foundation::UndoManager* undo = mainContext().undoManager()) {
        undo->didUndo.disconnect(undoToken_);
        undo->didRedo.disconnect(redoToken_);
        undo->changed.disconnect(undoStateToken_);
        if (undo == ownUndo_.get())
            mainContext().setUndoManager(nullptr);
    }
    mainContext().changes().didChange.disconnect(folderEditsToken_);
    SaveStatus::shared().forget(mainContext());
}

void LibraryModel::setUp()
{
    showsPreviewPane_ = defaults_->boolean(showsPreviewPaneKey).value_or(false);

    // Saved searches of older libraries become smart folders, once. A failure
    // changes nothing the window needs.
    auto& context = mainContext();
    // Saves only when the migration succeeded and reports that it changed something, so a usual
    // start writes nothing.
    if (auto migrated = core::Folders::migrateSavedSearches(context); migrated.ok() && *migrated)
        (void)context.save();

    // The window decides when its edits are stored: after a quiet moment
    // (scheduleSave) or at once (saveNow), never per keystroke.
    context.setAutosaveEnabled(false);

    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(timing_.saveDelay);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { (void)SaveStatus::shared().save(mainContext()); });
    // A zero interval fires once the event loop has dealt with what is already queued. Three saves
    // delivered in one go restart this timer three times and lead to one reload.
    reloadAfterSave_.setSingleShot(true);
    reloadAfterSave_.setInterval(0);
    connect(&reloadAfterSave_, &QTimer::timeout, this, [this] {
        // `savesTold_` rises on the saving thread at the moment of the save, ahead of the queued
        // storeDidSave(). If the count noted for the last reload is 5 and the counter still says
        // 5, nothing has been saved since and another reload would be wasted; a sixth save lets
        // this one go on.
        if (reloadedAfterSaves_ == savesTold_->load())
            return;
        // Only the wish is noted while reloads are held; releaseReloads() carries it out when the
        // last holder lets go.
        if (holdsReload()) {
            reloadWaiting_ = true;
        } else {
            // The flag is true during this reload only, and the rollback restores it on every way
            // out.
            const QScopedValueRollback following(followingSaves_, true);
            reloadForChange();
        }
    });
    billsTimer_.setSingleShot(true);
    billsTimer_.setInterval(timing_.billsDelay);
    // The timer goes through the window's own signal rather than straight to the recount, so
    // noteRemoteChange() can emit the same signal and have the bills counted without the wait.
    connect(&billsTimer_, &QTimer::timeout, this, &LibraryModel::missingBillsRecountDue);
    connect(this, &LibraryModel::missingBillsRecountDue, &background_, &LibraryCounts::refreshMissingBills);
    connect(&background_, &LibraryCounts::sidebarCountsChanged, this, &LibraryModel::sidebarCountsChanged);
    connect(&background_, &LibraryCounts::specialCountsChanged, this, &LibraryModel::countsChanged);
    connect(&background_, &LibraryCounts::missingBillsCountChanged, this,
            &LibraryModel::missingBillsCountChanged);
    connect(&background_, &LibraryCounts::totalsChanged, this, &LibraryModel::totalsChanged);
    connect(&background_, &LibraryCounts::bookProgressChanged, this, &LibraryModel::bookProgressChanged);
    connect(&background_, &LibraryCounts::searchAnswered, this, &LibraryModel::takeSearch);
    connect(&background_, &LibraryCounts::matchingCounted, this, &LibraryModel::takeMatchingCount);
    connect(&background_, &LibraryCounts::restFound, this, &LibraryModel::takeRest);
    connect(&background_, &LibraryCounts::orderFound, this, &LibraryModel::takeOrder);

    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(timing_.searchDelay);
    connect(&searchTimer_, &QTimer::timeout, this, &LibraryModel::startSearch);
    searchIndicatorTimer_.setSingleShot(true);
    searchIndicatorTimer_.setInterval(timing_.searchIndicatorDelay);
    connect(&searchIndicatorTimer_, &QTimer::timeout, this, [this] { setIsSearching(true); });

    reload();
    background_.refreshMissingBills();
    if (remembersSort_)
        restoreSort();

    // Every save of every library in the process; delivered on this thread,
    // and counted at once on the saving one.
    savesCounted_ = connect(
        &objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave,
        &objectstore::ContainerChanges::anyContainer(), [told = savesTold_] { ++*told; },
        Qt::DirectConnection);
    connect(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave, this,
            &LibraryModel::storeDidSave, Qt::QueuedConnection);
    // The window's edits are undone through its main context's undo manager;
    // only that manager's undo and redo save here, never another library's.
    folderEditsToken_ =
        context.changes().didChange.connect([this](const objectstore::ChangeHub::Change& change) {
            // Entities are compared by the address of their description, not by name. The change
            // hub reports edits before they are saved, so the cached answer about plain folders is
            // dropped at once instead of after the next save.
            static const auto& folderEntity = core::Folder::schemaMetadata();
            if (&change.object->entityDescription() == &folderEntity)
                hasPlainFolders_.reset();
        });
    // A manager already on the context is kept and shared; the window makes and owns one only when
    // there is none.
    if (!context.undoManager()) {
        ownUndo_ = std::make_unique<foundation::UndoManager>();
        context.setUndoManager(ownUndo_.get());
    }
    if (foundation::UndoManager* undo = context.undoManager()) {
        undoToken_ = undo->didUndo.connect([this] { undoRedoDidChange(); });
        redoToken_ = undo->didRedo.connect([this] { undoRedoDidChange(); });
        undoStateToken_ = undo->changed.connect([this] { Q_EMIT undoStateChanged(); });
    }
}

void LibraryModel::restoreSort()
{
    // The window opens in its remembered order: loaded at once.
    restoringSort_ = true;
    // Field and direction are set directly, without signals, and before setSort(), whose reload
    // needs them for a custom-field sort.
    sortField_ = storedSortField();
    sortAscending_ = defaults_->boolean(sortAscendingKey).value_or(true);
    const auto storedThenBy = defaults_->text(thenByKey);
    setThenBy(storedThenBy ? foundation::fromRaw<core::ReceiptThenBy>(*storedThenBy)
                                 .value_or(core::ReceiptThenBy::dateNewest)
                           : core::ReceiptThenBy::dateNewest);
    // The reversal is in place before the sort's reload, which orders by it.
    const core::ReceiptSort sort = storedSort();
    // A stored reversal counts only for sorts worked out in memory; for any other sort a stored
    // true is read as false.
    const bool reversed = core::sortsInMemory(sort) && defaults_->boolean(sortReversedKey).value_or(false);
    assign(this, sortReversed_, reversed, &LibraryModel::sortReversedChanged);
    // Without this flag setSort() would clear the reversal just restored and write false over the
    // stored one.
    keepsReversal_ = true;
    setSort(sort);
    keepsReversal_ = false;
    restoringSort_ = false;
}

core::ReceiptSort LibraryModel::storedSort() const
{
    const auto text = defaults_->text(sortKey);
    if (!text)
        return core::ReceiptSort::dateNewest;
    const auto sort = foundation::fromRaw<core::ReceiptSort>(*text);
    // An unknown raw value falls back to the newest date. So does returnBy, which belongs to the
    // Returns scope and is not a sort to open a window with.
    if (!sort || *sort == core::ReceiptSort::returnBy)
        return core::ReceiptSort::dateNewest;
    // A custom-field sort without a readable field id has nothing to order by.
    if (*sort == core::ReceiptSort::customField && !storedSortField())
        return core::ReceiptSort::dateNewest;
    return *sort;
}

std::optional<QUuid> LibraryModel::storedSortField() const
{
    return uuidFrom(defaults_->text(sortFieldKey));
}

void LibraryModel::setScope(const core::ReceiptFilter::Scope& scope)
{
    if (scope_ == scope)
        return;
    scope_ = scope;
    Q_EMIT scopeChanged();
    using Kind = core::ReceiptFilter::Scope::Kind;
    // Returns are listed by their last day; leaving them brings the usual sort back.
    if (scope.kind() == Kind::returns)
        setSort(core::ReceiptSort::returnBy);
    else if (sort_ == core::ReceiptSort::returnBy)
        setSort(remembersSort_ ? storedSort() : core::ReceiptSort::dateNewest);
    // Needed even though setSort() may have reloaded: when the sort stays the same, as between two
    // folders, nothing else would read the new scope.
    reload();
}

void LibraryModel::setSort(core::ReceiptSort sort)
{
    if (sort_ == sort)
        return;
    sort_ = sort;
    Q_EMIT sortChanged();
    // returnBy is never stored, so the key still holds the sort that was in use before Returns,
    // and setScope() can read it back on leaving.
    if (remembersSort_ && sort != core::ReceiptSort::returnBy)
        defaults_->setValue(sortKey, foundation::rawValue(sort));
    // A new sort starts unreversed, in the stored setting as well, unless the caller has set the
    // reversal itself and raised `keepsReversal_`.
    if (!keepsReversal_ && sortReversed_)
        setSortReversed(false);
    reloadForChange(true);
}

void LibraryModel::setThenBy(core::ReceiptThenBy thenBy)
{
    if (thenBy_ == thenBy)
        return;
    thenBy_ = thenBy;
    Q_EMIT thenByChanged();
    if (remembersSort_)
        defaults_->setValue(thenByKey, foundation::rawValue(thenBy));
    reloadForChange(true);
}

// Does not reload: the callers do that, so that a change of both sort and reversal orders the list
// once.
void LibraryModel::setSortReversed(bool reversed)
{
    assign(this, sortReversed_, reversed, &LibraryModel::sortReversedChanged);
    if (remembersSort_)
        defaults_->setValue(sortReversedKey, reversed);
}

void LibraryModel::applyColumnSort(core::ReceiptSort sort, bool opposite)
{
    // The opposite direction applies only to sorts worked out in memory. For the current sort, if
    // that is not one of them and no reversal is set, a request for the opposite changes nothing
    // and reloads nothing.
    const bool reversal = core::sortsInMemory(sort) && opposite;
    if (sort == sort_) {
        if (reversal != sortReversed_) {
            setSortReversed(reversal);
            reloadForChange(true);
        }
        return;
    }
    // The reversal is set first and shielded from setSort(), whose single reload then sees both
    // the new sort and its direction.
    setSortReversed(reversal);
    keepsReversal_ = true;
    setSort(sort);
    keepsReversal_ = false;
}

void LibraryModel::sortByCustomField(const QUuid& field, bool ascending)
{
    // The field is in place and stored before the sort changes, because storedSort() rejects a
    // custom-field sort that has no field.
    assign(this, sortField_, std::optional<QUuid>(field), &LibraryModel::sortFieldChanged);
    assign(this, sortAscending_, ascending, &LibraryModel::sortAscendingChanged);
    if (remembersSort_) {
        defaults_->setValue(sortFieldKey, field.toString(QUuid::WithoutBraces).toUpper());
        defaults_->setValue(sortAscendingKey, ascending);
    }
    // setSort() returns early when the sort is already customField, so a switch from one field to
    // another has to reload here.
    if (sort_ == core::ReceiptSort::customField)
        reloadForChange(true);
    else
        setSort(core::ReceiptSort::customField);
}

std::optional<QString> LibraryModel::customSortFieldName() const
{
    // Nothing comes back for another sort, a failed fetch or a field that no longer exists. The
    // name is fetched on each call, not kept, so it follows a rename.
    if (sort_ != core::ReceiptSort::customField || !sortField_)
        return std::nullopt;
    auto fields = mainContext().fetch<core::CustomField>(
        objectstore::FetchDescriptor::of<core::CustomField>(core::identityPredicate(*sortField_)));
    if (!fields.ok() || fields->isEmpty())
        return std::nullopt;
    return fields->first()->name();
}

void LibraryModel::setSelection(const QSet<QUuid>& selection)
{
    // Setting the same selection again keeps the bulk change being prepared.
    if (selection_ == selection)
        return;
    selection_ = selection;
    // Raised before the signal, so slots can read the version that goes with the new selection.
    ++selectionVersion_;
    Q_EMIT selectionChanged();
    // A bulk change does not carry over to another selection. It is emptied after
    // selectionChanged(), so slots of that signal still see the former one.
    setBulkChange(core::BulkChange{});
}

void LibraryModel::foreseeSelection(const QSet<QUuid>& selection)
{
    // Only announces: `selection_`, its version and the bulk change stay as they are until
    // setSelection().
    Q_EMIT selectionForeseen(selection);
}

void LibraryModel::setBulkChange(const core::BulkChange& change)
{
    assign(this, bulkChange_, change, &LibraryModel::bulkChangeChanged);
}

std::shared_ptr<core::Folder> LibraryModel::folderInView() const
{
    // Null stands for another kind of scope, a failed fetch, a deleted folder or a smart folder,
    // so a non-null result is a plain folder.
    if (scope_.kind() != core::ReceiptFilter::Scope::Kind::folder)
        return nullptr;
    auto folders = mainContext().fetch<core::Folder>(
        objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(scope_.id())));
    if (!folders.ok() || folders->isEmpty())
        return nullptr;
    // A smart folder shows its search, not itself.
    return folders->first()->filter() ? nullptr : folders->first();
}

void LibraryModel::setViewMode(ViewMode mode)
{
    assign(this, viewMode_, mode, &LibraryModel::viewModeChanged);
}

void LibraryModel::setDestination(Destination destination)
{
    assign(this, destination_, destination, &LibraryModel::destinationChanged);
    // A search put off earlier is scheduled as soon as the receipts are shown. The test looks at
    // the current destination, not at whether it changed, so setting receipts again also picks it
    // up.
    if (destination_ == Destination::receipts && searchDeferred_)
        scheduleSearch();
}

void LibraryModel::setExportRequest(std::optional<ExportKind> request)
{
    // A request equal to the one still set is not announced; it has to be cleared before the same
    // kind can be asked for again.
    assign(this, exportRequest_, request, &LibraryModel::exportRequestChanged);
}

void LibraryModel::setCreateRequest(std::optional<CreateRequest> request)
{
    assign(this, createRequest_, request, &LibraryModel::createRequestChanged);
}

void LibraryModel::setDefaultsSuffix(const QString& suffix)
{
    assign(this, defaultsSuffix_, suffix, &LibraryModel::defaultsSuffixChanged);
}

void LibraryModel::setShowsWhatsNew(bool shows)
{
    assign(this, showsWhatsNew_, shows, &LibraryModel::showsWhatsNewChanged);
}

void LibraryModel::setShowsInspector(bool shows)
{
    assign(this, showsInspector_, shows, &LibraryModel::showsInspectorChanged);
}

void LibraryModel::setShowsPreviewPane(bool shows)
{
    // Stored even when the value is unchanged, and before the signal, so slots that read the
    // setting find the new one.
    defaults_->setValue(showsPreviewPaneKey, shows);
    assign(this, showsPreviewPane_, shows, &LibraryModel::showsPreviewPaneChanged);
}

void LibraryModel::setAsksForReview(bool asks)
{
    assign(this, asksForReview_, asks, &LibraryModel::asksForReviewChanged);
}

void LibraryModel::setListFocusRequest(qint64 value)
{
    // The number serves as a signal by changing: going from 3 to 4 asks for the focus, setting 4
    // again does nothing. The two setters below work the same way.
    assign(this, listFocusRequest_, value, &LibraryModel::listFocusRequestChanged);
}

void LibraryModel::setConfirmRequest(qint64 value)
{
    assign(this, confirmRequest_, value, &LibraryModel::confirmRequestChanged);
}

void LibraryModel::setColumnSetupsChanged(qint64 value)
{
    assign(this, columnSetupsChanged_, value, &LibraryModel::columnSetupsChangedChanged);
}

void LibraryModel::setColumnRequest(std::optional<core::ColumnRequest> request)
{
    assign(this, columnRequest_, std::move(request), &LibraryModel::columnRequestChanged);
}

void LibraryModel::setWorkProgress(std::optional<WorkProgress> progress)
{
    assign(this, workProgress_, progress, &LibraryModel::workProgressChanged);
}

void LibraryModel::setImportProgress(std::optional<ImportProgress> progress)
{
    assign(this, importProgress_, progress, &LibraryModel::importProgressChanged);
}

void LibraryModel::setQuickLookURL(std::optional<QUrl> url)
{
    assign(this, quickLookURL_, std::move(url), &LibraryModel::quickLookURLChanged);
}

void LibraryModel::setQuickLookItems(const QList<QUrl>& items)
{
    assign(this, quickLookItems_, items, &LibraryModel::quickLookItemsChanged);
}

void LibraryModel::setDraggedReceipts(std::optional<DraggedReceipts> dragged)
{
    // Replaced without a comparison or a signal; whoever needs it reads it when the drop comes.
    draggedReceipts_ = std::move(dragged);
}

std::optional<QString> LibraryModel::originalsFolder() const
{
    // A container without a path has no folder on disk to hold originals. For a store in /data/lib
    // the result is the originals folder inside /data/lib; whether it exists is not checked.
    if (!container_ || container_->path().isEmpty())
        return std::nullopt;
    return QFileInfo(container_->path())
        .dir()
        .filePath(core::LibraryLocation::originalsFolderName.toString());
}

void LibraryModel::holdReloads(const void* holder)
{
    Q_ASSERT(holder);
    // The address serves only as an identity and is never dereferenced. Holding twice with the
    // same address counts once, so one release ends it.
    reloadHolders_.insert(holder);
}

void LibraryModel::releaseReloads(const void* holder)
{
    // The holder is removed first, whatever the other tests say; an unknown one changes nothing.
    // With a reload waiting and holders A and B, releasing A returns here and releasing B reloads
    // once.
    if (!reloadHolders_.remove(holder) || !reloadHolders_.isEmpty() || !reloadWaiting_)
        return;
    // Cleared before the reload, so that a wish noted while it runs is not lost.
    reloadWaiting_ = false;
    const QScopedValueRollback following(followingSaves_, true);
    reloadForChange();
}

void LibraryModel::reloadAfterChange()
{
    if (holdsReload()) {
        // The change may be in more than receipts: the held reload reads all.
        othersChanged_ = true;
        reloadWaiting_ = true;
    } else {
        reload();
    }
}

void LibraryModel::scheduleSave()
{
    // Starting a running timer restarts it: edits at 0, 100 and 200 ms, with a delay longer than
    // those gaps, are saved once, one full delay after the last.
    saveTimer_.start();
}

objectstore::StoreStatus LibraryModel::saveNow()
{
    // The pending delayed save is dropped, as this one covers its edits.
    saveTimer_.stop();
    return SaveStatus::shared().save(mainContext());
}

void LibraryModel::bumpDataVersion(DataChange change)
{
    // Version, flags and `lastDataChange_` are all in place before the signal, so its slots can
    // ask what changed. `othersChanged_` is only ever raised here, so a later save of receipts
    // alone does not hide an earlier, wider change.
    ++dataVersion_;
    if (!change.receiptsAndFilesOnly) {
        othersChanged_ = true;
        hasPlainFolders_.reset();
    }
    lastDataChange_ = std::move(change);
    Q_EMIT dataVersionChanged();
}

LibraryModel::DataChange savedChange(const objectstore::SaveInfo& info)
{
    // A save of receipts alone (a reading's state, a field typed) changes
    // what their own rows show, nothing the others are shown with. One with
    // their files as well (receipts taken in) changes no folder, merchant or
    // anything else the sidebar and menus are made of.
    static const QString receiptEntity = core::Receipt::schemaMetadata().name();
    static const QSet<QString> fileEntities{core::ReceiptAttachment::schemaMetadata().name(),
                                            core::AttachmentBlob::schemaMetadata().name()};
    // Starts from the narrowest claim and widens it with each id. Two receipts keep both flags and
    // give two ids; a receipt and its attachment lose `receiptsOnly`; a folder loses both flags
    // and ends the search, as nothing further could change the answer.
    LibraryModel::DataChange change{true, {}, true};
    for (const auto* ids : {&info.inserted, &info.updated, &info.deleted}) {
        for (const objectstore::PersistentIdentifier& id : *ids) {
            if (id.entityName == receiptEntity) {
                change.receipts.insert(id);
                continue;
            }
            change.receiptsOnly = false;
            if (!fileEntities.contains(id.entityName)) {
                change.receiptsAndFilesOnly = false;
                break;
            }
        }
        if (!change.receiptsAndFilesOnly)
            break;
    }
    // The set may be incomplete once the loops have stopped early, so ids are handed on only when
    // they cover the whole save.
    if (!change.receiptsOnly)
        change.receipts.clear();
    return change;
}

void LibraryModel::storeDidSave(const objectstore::SaveInfo& info)
{
    DataChange change = savedChange(info);
    bumpDataVersion(std::move(change));
    // Each save is announced above, but the reload is shared: three saves in a burst give three
    // version changes and one reload.
    reloadAfterSave_.start();
    // A burst of saves recounts the bills once, after the last of them.
    billsTimer_.start();
}

// Runs for undo and redo alike. Stopping the timer drops the delayed save, whose edits are stored
// by this one.
void LibraryModel::undoRedoDidChange()
{
    // An undone or redone change is stored at once, not after the debounce.
    saveTimer_.stop();
    (void)SaveStatus::shared().save(mainContext());
}

void LibraryModel::noteRemoteChange()
{
    bumpDataVersion(DataChange{});
    // At once, held or not: an edit in progress follows its receipt.
    reloadForChange();
    // Any delayed recount is dropped, because the signal below starts one now and a second would
    // only repeat it.
    billsTimer_.stop();
    Q_EMIT missingBillsRecountDue();
}

} // namespace qb::ui
