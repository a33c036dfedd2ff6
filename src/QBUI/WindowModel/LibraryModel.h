#pragma once

#include "CSVImportRequest.h"
#include "ExportKind.h"
#include "LibraryCounts.h"
#include "LibraryModelTypes.h"
#include "ManualBackup.h"
#include "NameCache.h"

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Settings/ColumnRequest.h"
#include "QBCore/Vocabulary/BulkChange.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace qb::foundation {
class Defaults;
class UndoManager;
} // namespace qb::foundation

namespace qb::core {
class Book;
class Folder;
class Merchant;
class Receipt;
class ReceiptCategory;
class SavedSearch;
} // namespace qb::core

namespace qb::ui {

// The state of one library window: the library's store and settings
// suffix, what the window is asked to show, the counts of its special
// lists, the requests its panels make of the window, and how it follows
// saves, undo, redo and remote changes. Every view of the window reads and
// writes it; fields notify only on real change. What the person does to
// receipts, other than editing their fields, is the window's ReceiptActions,
// made beside the model.
//
// Lives on the GUI thread with the container's main context. Timers and
// connections end with it, so nothing reaches a model that is gone.
class LibraryModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsWhatsNew READ showsWhatsNew WRITE setShowsWhatsNew NOTIFY showsWhatsNewChanged)
    Q_PROPERTY(qint64 dataVersion READ dataVersion NOTIFY dataVersionChanged)

public:
    using ViewMode = ui::ViewMode;
    using Destination = ui::Destination;
    using CreateRequest = ui::CreateRequest;

    // How long edits, and saves before the bills recount, wait for quiet.
    struct Timing {
        std::chrono::milliseconds saveDelay{500};
        std::chrono::milliseconds billsDelay{500};
        std::chrono::milliseconds searchDelay{150};
        std::chrono::milliseconds searchIndicatorDelay{250};
    };

    // `defaultsSuffix` is the library's settings suffix: empty for the main
    // library, "." and the library's identifier for a library file.
    LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                 QString defaultsSuffix = {}, QObject* parent = nullptr);
    LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                 QString defaultsSuffix, foundation::Defaults& defaults, Timing timing,
                 QObject* parent = nullptr);
    ~LibraryModel() override;

    const std::shared_ptr<objectstore::ModelContainer>& container() const { return container_; }
    objectstore::ModelContext& mainContext() const { return container_->mainContext(); }
    bool remembersSort() const { return remembersSort_; }
    foundation::Defaults& defaults() const { return *defaults_; }

    const QString& defaultsSuffix() const { return defaultsSuffix_; }
    void setDefaultsSuffix(const QString& suffix);

    bool showsWhatsNew() const { return showsWhatsNew_; }
    void setShowsWhatsNew(bool shows);
    bool showsInspector() const { return showsInspector_; }
    void setShowsInspector(bool shows);
    // Kept in the setting "showsPreviewPane" with every change.
    bool showsPreviewPane() const { return showsPreviewPane_; }
    void setShowsPreviewPane(bool shows);
    bool asksForReview() const { return asksForReview_; }
    void setAsksForReview(bool asks);

    // Counters: a writer adds one to ask the views that watch them to act once.
    qint64 listFocusRequest() const { return listFocusRequest_; }
    void setListFocusRequest(qint64 value);
    qint64 confirmRequest() const { return confirmRequest_; }
    void setConfirmRequest(qint64 value);
    qint64 columnSetupsChanged() const { return columnSetupsChanged_; }
    void setColumnSetupsChanged(qint64 value);
    const std::optional<core::ColumnRequest>& columnRequest() const { return columnRequest_; }
    void setColumnRequest(std::optional<core::ColumnRequest> request);

    // What the list shows and in which order. Changing the scope reloads at
    // once; changing the sort (a header click, the sort menu) reloads in the
    // background: the rows stay as they are until the new order has been
    // found on the page lane (isOrdering()). The main library's model
    // (remembersSort) remembers its sort in the settings between launches.
    const core::ReceiptFilter::Scope& scope() const { return scope_; }
    void setScope(const core::ReceiptFilter::Scope& scope);
    core::ReceiptSort sort() const { return sort_; }
    void setSort(core::ReceiptSort sort);
    core::ReceiptThenBy thenBy() const { return thenBy_; }
    void setThenBy(core::ReceiptThenBy thenBy);
    bool sortReversed() const { return sortReversed_; }
    // Stores the reversal, and remembers it when the model remembers its sort.
    void setSortReversed(bool reversed);
    const std::optional<QUuid>& sortField() const { return sortField_; }
    bool sortAscending() const { return sortAscending_; }
    // A column header was clicked: the column's sort, and whether the header
    // asks for the opposite of that sort's own direction.
    void applyColumnSort(core::ReceiptSort sort, bool opposite);
    void sortByCustomField(const QUuid& field, bool ascending);
    // The name of the custom field the list is sorted by; none otherwise.
    std::optional<QString> customSortFieldName() const;
    // The remembered sort and custom field.
    core::ReceiptSort storedSort() const;
    std::optional<QUuid> storedSortField() const;

    // Selected receipts; any change of the selection drops a pending bulk
    // change. After Select All it holds every match, loaded as a row or not.
    const QSet<QUuid>& selection() const { return selection_; }
    void setSelection(const QSet<QUuid>& selection);
    // The selection to be made on a coming turn (by intake), told ahead so
    // that a view can ready out of sight what it will show; the selection
    // itself is unchanged.
    void foreseeSelection(const QSet<QUuid>& selection);
    const core::BulkChange& bulkChange() const { return bulkChange_; }
    void setBulkChange(const core::BulkChange& change);

    // The folder shown, when the scope is a plain (not smart) folder.
    std::shared_ptr<core::Folder> folderInView() const;

    // The search field's text and tokens; a change starts the debounced
    // search. Two date tokens never stand together: the newest one stays.
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    const QList<core::ReceiptFilter::Token>& tokens() const { return tokens_; }
    void setTokens(const QList<core::ReceiptFilter::Token>& tokens);
    // The saved search shown, if the sidebar chose one.
    const std::optional<QUuid>& activeSavedSearch() const { return activeSavedSearch_; }
    void setActiveSavedSearch(std::optional<QUuid> id);
    // The receipt the list is asked to scroll to.
    const std::optional<QUuid>& scrollRequest() const { return scrollRequest_; }
    void setScrollRequest(std::optional<QUuid> id);

    // The loaded rows in display order, and how many receipts match the
    // window's query (the rows may be fewer: they come in pages).
    using Rows = QList<std::shared_ptr<core::Receipt>>;
    const Rows& rows() const { return rows_; }
    // What the latest change of the rows was, so that a follower that saw
    // every change before it can take rows added at either end without
    // comparing the rows it holds; `version` counts every change.
    struct RowsChange {
        enum class Kind { appended, prepended, other };
        Kind kind = Kind::other;
        qsizetype count = 0;
        quint64 version = 0;
    };
    const RowsChange& lastRowsChange() const { return lastRowsChange_; }
    qint64 matchingCount() const { return matchingCount_; }
    // On only while a search has run longer than the indicator delay.
    bool isSearching() const { return isSearching_; }
    // The query of the last reload; a search leaves it alone.
    const std::optional<core::ReceiptFilter>& loadedFilter() const { return loadedFilter_; }
    // Every smart folder's stored filter by folder id, as of the last reload.
    const QHash<QUuid, core::ReceiptFilter>& smartFolderFilters() const { return smartFolderFilters_; }
    // Pinned or repeating merchants by name, and those of them that repeat.
    const QList<std::shared_ptr<core::Merchant>>& templates() const { return templates_; }
    const QList<std::shared_ptr<core::Merchant>>& recurringMerchants() const { return recurringMerchants_; }
    // How often the merchants above were read from the store.
    quint64 templateReads() const { return templateReads_; }

    // The window's query: the scope, text and tokens, a smart folder's
    // stored search joined with the search field's.
    core::ReceiptFilter currentFilter() const;
    // currentFilter() with its card references turned into last digits.
    core::ReceiptFilter resolvedFilter() const;
    // The last four digits of the card `cardID`; empty when there is none.
    QStringList cardNumbers(const QUuid& cardID) const;

    // The row `receipt` came into view: when it is the last loaded one and
    // more match, the next page is appended (at once, or once the order of
    // a list ordered from stored fields has been found again after a save).
    void loadMoreIfNeeded(const std::shared_ptr<core::Receipt>& receipt);
    // Whether more rows than those loaded may match and none is being
    // ordered: loadMoreIfNeeded() with the last row may add some.
    bool canLoadMore() const;
    // Whether the rest of the list was found in the background and is
    // current, so that loading the next page only fetches its rows.
    bool nextPageFound() const;
    // Whether the rows wait for an order being found in the background.
    bool isOrdering() const { return order_.generation != 0 && order_.reload; }
    // Select All over receipts not loaded yet: every match's id is found in
    // the background and selected when it comes, the rows staying as they
    // are (they load page by page, already selected, as they come into
    // view). A reload of the same query keeps those that still match.
    void loadAndSelectAll();
    // Starts the search of the current query after a short quiet moment; the
    // count and first page are worked out in the background. While the
    // window shows another screen than its receipt list, the search waits
    // until the list is shown again: nothing shows its rows, count or totals
    // meanwhile, and reading them for every key typed would slow the screen
    // that is shown (Insights reads the same search).
    void scheduleSearch();
    bool hasScheduledSearch() const;
    // `receipts` in display order for the current sort.
    Rows orderFetchedRows(const Rows& receipts) const;

    // The selected receipts: the loaded rows in row order, then those a
    // Select All chose beyond them in list order, which are read from the
    // store here. With their count and sums per currency when two or more
    // are selected (for those not loaded, as the background found them).
    Rows selectedReceipts() const;
    struct SelectedTotals {
        qint64 count = 0;
        QHash<QString, foundation::Decimal> byCurrency;
    };
    std::optional<SelectedTotals> selectedTotals() const;
    // Receipts just taken in: shows them where they are filed, or in Needs Review.
    void showNewReceipts(const QList<QUuid>& ids);
    // The receipts with these ids, in no order; empty when the fetch fails.
    Rows receiptsWithIDs(const QList<QUuid>& ids) const;

    // The totals of the window's query and every book's progress, worked
    // out in the background after each reload and search.
    const core::ReceiptTotals& totals() const { return background_.totals(); }
    const LibraryCounts::BookProgressMap& bookProgress() const { return background_.bookProgress(); }
    // The background work, for tests that wait for it.
    LibraryCounts& background() { return background_; }

    // How the window lays out its receipts, what its content column shows,
    // and a pending request from a menu to create a book, folder and so on.
    ViewMode viewMode() const { return viewMode_; }
    void setViewMode(ViewMode mode);
    Destination destination() const { return destination_; }
    void setDestination(Destination destination);
    const std::optional<CreateRequest>& createRequest() const { return createRequest_; }
    void setCreateRequest(std::optional<CreateRequest> request);
    // The export waiting for its sheet: while set, the library window shows
    // the export sheet of that kind, and closing the sheet clears it.
    const std::optional<ExportKind>& exportRequest() const { return exportRequest_; }
    void setExportRequest(std::optional<ExportKind> request);

    // The CSV file waiting for its import sheet: while set, the library
    // window shows the sheet for it, and closing the sheet clears it.
    const std::optional<CSVImportRequest>& csvImport() const { return csvImport_; }
    void setCSVImport(std::optional<CSVImportRequest> request);
    // Files larger than this are refused before they are read.
    static constexpr qint64 kLargestCSVFile = 200LL * 1024 * 1024;
    // Reads the file and its plan on a worker (the library's region from
    // its settings, the United States when they cannot be read); sets
    // csvImport when it holds anything to import, else tells
    // csvImportRefused. Another file while one is being read is ignored.
    void openCSVImport(const QString& path);
    bool isOpeningCSV() const { return openingCSV_; }
    // The library's region and base currency for the import sheet, as the
    // settings row gives them; the United States and "USD" when it cannot
    // be read.
    std::pair<core::RegionProfile, QString> csvImportSettings();
    // Imports the receipts of the rows that have one on a worker, in a
    // context of its own, and tells csvImportEnded; nothing cancels it. The
    // rows are the sheet's own, shared rather than copied. One import at a
    // time: false, starting nothing, while one runs.
    bool startCSVImport(QList<exporting::CSVImportPlan::Row> rows, std::optional<QUuid> bookID);
    bool isImportingCSV() const { return importingCSV_; }

    // Names of books, categories, tags, document types, cards and folders
    // by id, read on demand and forgotten at every reload.
    std::optional<QString> cachedName(const QUuid& id) { return nameCache_.cachedName(id, mainContext()); }

    // Counts up with every save the model sees and every remote change.
    qint64 dataVersion() const { return dataVersion_; }
    // What the change of the last dataVersionChanged() touched: only the
    // receipts named (their own values; nothing they are shown with, such
    // as categories, cards or fields), or anything at all.
    struct DataChange {
        bool receiptsOnly = false;
        QSet<objectstore::PersistentIdentifier> receipts;
        // Only receipts and their files (attachments and the bytes they
        // hold); true wherever receiptsOnly is. None of the rest is made of
        // them: folders with their searches, merchants, books, categories,
        // tags, cards, fields and the library's settings are as they were.
        // (What receipts match a search may have changed: counts are not.)
        bool receiptsAndFilesOnly = false;
        bool touches(const objectstore::PersistentIdentifier& receipt) const
        {
            return !receiptsOnly || receipts.contains(receipt);
        }
    };
    const DataChange& lastDataChange() const { return lastDataChange_; }

    // The counts of the special lists, as of the last reload.
    bool libraryIsEmpty() const { return libraryIsEmpty_; }
    // Counted in the background after every reload (countsChanged()).
    qint64 needsReviewCount() const { return background_.specialCounts().needsReview; }
    qint64 uncategorizedCount() const { return background_.specialCounts().uncategorized; }
    qint64 warrantyCount() const { return background_.specialCounts().warranties; }
    qint64 openReturnsCount() const { return background_.specialCounts().openReturns; }

    // The sidebar's counts per book and folder and the bills of this month
    // still missing, worked out in the background after each reload and
    // once saves have gone quiet.
    const LibraryCounts::SidebarCounts& sidebarCounts() const { return background_.sidebarCounts(); }
    qint64 missingBillsCount() const { return background_.missingBillsCount(); }

    // Puts those of `receipts` the rows do not hold at the top of the rows,
    // in the given order (receipts a window's operation made or brought into
    // view). They do not count as paged rows: the next page's offset stays.
    void prependToRows(const Rows& receipts);
    // Takes the receipts with these ids out of the rows at once (receipts
    // about to be deleted for good), before the store has changed.
    void removeFromRows(const QSet<QUuid>& ids);

    // == public: requests and state of the window's receipt actions ==
    // Receipts waiting for the person to confirm deleting them for good; the
    // window asks while it is set.
    const std::optional<QSet<QUuid>>& deletingForever() const { return deletingForever_; }
    void setDeletingForever(std::optional<QSet<QUuid>> ids);
    // Long work of the window's receipt actions on many receipts: what it
    // does, and how many of its receipts are done, while it runs in steps
    // (a deletion of more than one batch, a transfer). The window shows its
    // progress sheet while it is set.
    struct WorkProgress {
        enum class Work { deletingForever, updatingReceipts, movingReceipts, copyingReceipts };
        int done = 0;
        int total = 0;
        Work work = Work::deletingForever;
        friend bool operator==(const WorkProgress&, const WorkProgress&) = default;
    };
    const std::optional<WorkProgress>& workProgress() const { return workProgress_; }
    void setWorkProgress(std::optional<WorkProgress> progress);
    // A library import's items done and to do, while it is prepared or runs
    // (done and total both 0 until the person has confirmed it); the list's
    // footer shows it, and no second import of the library starts meanwhile.
    using ImportProgress = std::pair<qint64, qint64>;
    const std::optional<ImportProgress>& importProgress() const { return importProgress_; }
    void setImportProgress(std::optional<ImportProgress> progress);
    // The feedback of a backup the person started; none while there is none.
    const std::optional<ManualBackup>& manualBackup() const { return manualBackup_; }
    void setManualBackup(std::optional<ManualBackup> backup);

    // The preview of the selection's attachments: the file shown (none while
    // closed) and the files it pages through (ReceiptActions::quickLookSelection).
    const std::optional<QUrl>& quickLookURL() const { return quickLookURL_; }
    void setQuickLookURL(std::optional<QUrl> url);
    const QList<QUrl>& quickLookItems() const { return quickLookItems_; }
    void setQuickLookItems(const QList<QUrl>& items);

    // The drag this window started last: its receipts and when it began.
    struct DraggedReceipts {
        QList<QUuid> ids;
        foundation::Date startedAt;
    };
    const std::optional<DraggedReceipts>& draggedReceipts() const { return draggedReceipts_; }
    void setDraggedReceipts(std::optional<DraggedReceipts> dragged);

    // Select All while the sidebar has the focus; then the list takes it.
    void selectAll();

    // Shows a saved search's scope, text and tokens.
    void showSavedSearch(const core::SavedSearch& search);

    // == public: focus, reveal, folders ==

    // Bringing one receipt into view. They differ in how much of the search
    // they give up to show it; none edits or saves the library.
    // Selects the receipt, scrolls to it and shows the inspector.
    void focusReceipt(const QUuid& id);
    // Keeps the search when a row has the receipt; otherwise shows all
    // receipts, the receipt at the top when it is not among their rows.
    void revealReceipt(const QUuid& id);
    // Always all receipts without a search, the receipt at the top when the
    // rows do not hold it (whatever its state).
    void showReceiptInAll(const QUuid& id);
    // All receipts narrowed to exactly `id` and `others` by one token.
    void showWithDuplicates(const QUuid& id, const QList<QUuid>& others);
    // The Returns list, still searched with the text and tokens.
    void showReturns();

    // Asks the window for the sheet that creates a book, folder and so on.
    void requestCreate(CreateRequest kind);
    // The folders without a stored search, at every depth, by sort order
    // and then name; empty when the fetch fails.
    QList<std::shared_ptr<core::Folder>> plainFolders() const;
    // Whether plainFolders() holds any. Menus ask at every change of the
    // selection, the rows and the data: the answer is kept while only
    // receipts are saved, and read again after a save of anything else or
    // an edit of a folder.
    bool hasPlainFolders() const;
    // How many times hasPlainFolders() asked the store.
    int plainFolderChecks() const { return plainFolderChecks_; }

    // "Originals" beside the library's store file: kept originals of
    // marked-up attachments, by attachment id.
    std::optional<QString> originalsFolder() const;

    // While anything holds them (an edit in a cell, a run of batches), a
    // change of the library's data does not reload the rows: the reload
    // waits, and runs once when the last holder lets go. Each holder (any
    // object that outlives its hold) holds once however often it asks, so
    // one letting go never ends another's hold.
    bool holdsReload() const { return !reloadHolders_.isEmpty(); }
    void holdReloads(const void* holder);
    void releaseReloads(const void* holder);

    // The debounced save after an edit: one save once edits have been quiet
    // for the save delay.
    void scheduleSave();
    bool hasScheduledSave() const { return saveTimer_.isActive(); }
    // Cancels a scheduled save and saves the main context now, through the
    // shared save status, which keeps a failure for the quit check.
    objectstore::StoreStatus saveNow();

    // Reads again what the window shows from the saved library, at once
    // (a new query: scope, search, sort, a receipt to reveal).
    void reload();
    // The rows after the library's data changed (a save, an agent's change
    // or its undo): at once, or once the holds end (holdsReload()).
    void reloadAfterChange();

    // Another device's changes arrived in the store: reload and recount at once.
    void noteRemoteChange();

Q_SIGNALS:
    void defaultsSuffixChanged();
    void viewModeChanged();
    void destinationChanged();
    void createRequestChanged();
    void exportRequestChanged();
    void csvImportChanged();
    void isOpeningCSVChanged();
    void isImportingCSVChanged();
    // The chosen file gives no import: a short title and a sentence.
    void csvImportRefused(const QString& title, const QString& message);
    void csvImportEnded(const ui::CSVImportOutcome& outcome);
    void scopeChanged();
    void sortChanged();
    void thenByChanged();
    void sortReversedChanged();
    void sortFieldChanged();
    void sortAscendingChanged();
    void selectionChanged();
    void selectionForeseen(const QSet<QUuid>& selection);
    void bulkChangeChanged();
    void showsWhatsNewChanged();
    void showsInspectorChanged();
    void showsPreviewPaneChanged();
    void asksForReviewChanged();
    void listFocusRequestChanged();
    void confirmRequestChanged();
    // What the main context's undo manager can undo or redo changed.
    void undoStateChanged();
    void columnSetupsChangedChanged();
    void columnRequestChanged();
    void dataVersionChanged();
    void searchTextChanged();
    void tokensChanged();
    void activeSavedSearchChanged();
    void scrollRequestChanged();
    void rowsChanged();
    void matchingCountChanged();
    void isSearchingChanged();
    void templatesChanged();
    void totalsChanged();
    void bookProgressChanged();
    void countsChanged();
    void sidebarCountsChanged();
    void missingBillsCountChanged();
    // After every reload.
    void reloaded();
    // When the missing bills are to be counted again (after saves have been
    // quiet for the bills delay, and at once for a remote change).
    void missingBillsRecountDue();

    // == signals: requests and state of the window's receipt actions ==
    void deletingForeverChanged();
    void workProgressChanged();
    void importProgressChanged();
    void manualBackupChanged();
    void quickLookURLChanged();
    void quickLookItemsChanged();

private:
    void setUp();
    void setRows(Rows rows);
    // Every change of rows_ ends here: counts it and tells the followers.
    void rowsDidChange(RowsChange::Kind kind, qsizetype count = 0);
    void setMatchingCount(qint64 count);
    void setLibraryIsEmpty(bool empty);
    void setIsSearching(bool searching);
    void cancelSearch();
    void startSearch();
    void takeSearch(quint64 generation, const std::optional<LibraryCounts::SearchAnswer>& answer);
    void takeMatchingCount(quint64 generation, const std::optional<qint64>& count);
    // The next page is looked for in the background as soon as the rows
    // before it are loaded; loadMoreIfNeeded() then only fetches its rows.
    void findNextPage();
    void takeRest(quint64 generation, const std::optional<QList<qint64>>& keys);
    // reload(), with the rows of the new order found on the page lane; the
    // rows, their count and the selection change when it comes, and
    // reloaded() is told then.
    void reloadInBackground();
    // What a save, a remote change (and, with `sortChanged`, a change of
    // the sort) reloads with: in the background when the reload is large.
    void reloadForChange(bool sortChanged = false);
    // Whether a reload would order or read many receipts, or keep a
    // selection of receipts not loaded.
    bool reloadIsLarge() const;
    // The reload of both ways up to the rows: the selection, counts and
    // filter it starts from.
    struct ReloadStart;
    std::optional<ReloadStart> startReload();
    // `sameQuery`: the filter is the one loaded before.
    void finishReload(const core::ReceiptFilter& filter, bool sameQuery);
    // The page lane's order, asked for what `order_` says it is wanted for.
    void askForOrder();
    void takeOrder(quint64 generation, const std::optional<LibraryCounts::OrderAnswer>& answer);
    struct PendingOrder;
    // The rows of a reload from the order found, as reload() loads them.
    void applyOrder(const PendingOrder& order, const LibraryCounts::OrderAnswer& answer);
    // Select All from the order found: every match's id selected.
    void selectEvery(const PendingOrder& order, const LibraryCounts::OrderAnswer& answer);
    // The selection's ids that are not among the loaded rows but are
    // known from a Select All.
    bool hasUnloadedSelection() const;
    // The ids of the loaded rows, kept from change to change of the rows.
    const QSet<QUuid>& loadedIDs() const;
    // Rows beyond those loaded may match: fewer are loaded than counted, or
    // the count is still being made.
    bool mayHaveMoreRows() const;
    // The selection without the ids that are not among the rows, but,
    // with `keepingUnloaded`, those a Select All chose that still match.
    void restrictSelectionToRows(bool keepingUnloaded = false);
    // The book, category, tag or folder in view no longer exists.
    bool scopeIsGone() const;
    void refreshSmartFolderFilters();
    void refreshTemplates();
    void keepSelectionLoaded(const QList<objectstore::PersistentIdentifier>& selected, int limit);
    // Whether the order is worked out from the matches' stored fields and
    // the rows then loaded page by page: the sorts ordered in memory,
    // a custom field's included.
    bool ordersByKeys() const;
    // What the page lane is asked for the current query and sort.
    LibraryCounts::OrderRequest orderRequest(const core::ReceiptFilter& filter) const;
    // Every match of `filter` in the current order, as primary keys, found
    // from their stored fields.
    std::optional<QList<qint64>> orderedKeys(const core::ReceiptFilter& filter) const;
    // Loads the first `limit` rows of the ordered matches (further, up to a
    // few selected receipts below them), and keeps the rest for the pages.
    void loadOrderedRows(const core::ReceiptFilter& filter, int limit,
                         const QList<objectstore::PersistentIdentifier>& selected);
    // Keeps every match of an order found from stored fields, the first
    // `taken` of them loaded, while the library is at `dataVersion`.
    void holdOrderedKeys(QList<qint64> keys, qsizetype taken, qint64 dataVersion);
    // The receipts of `keys[from, from + count)`, read together.
    Rows rowsForKeys(const QList<qint64>& keys, qsizetype from, qsizetype count);
    // The receipts of the first `count` of `keys`, the loaded rows already in
    // their place taken as they are.
    Rows rowsKeeping(const QList<qint64>& keys, qsizetype count) const;
    void restoreDroppedSelection(const Rows& previous);
    // The fetch of the window's query in its order.
    objectstore::FetchDescriptor pageDescriptor(const core::ReceiptFilter& filter, int offset,
                                                int limit) const;
    void restoreSort();
    void storeDidSave(const objectstore::SaveInfo& info);
    void undoRedoDidChange();
    void bumpDataVersion(DataChange change);

    std::shared_ptr<objectstore::ModelContainer> container_;
    foundation::Defaults* defaults_ = nullptr;
    Timing timing_;
    bool remembersSort_ = false;
    QString defaultsSuffix_;
    core::ReceiptFilter::Scope scope_;
    core::ReceiptSort sort_ = core::ReceiptSort::dateNewest;
    bool sortReversed_ = false;
    bool keepsReversal_ = false;
    core::ReceiptThenBy thenBy_ = core::ReceiptThenBy::dateNewest;
    std::optional<QUuid> sortField_;
    bool sortAscending_ = true;
    QSet<QUuid> selection_;
    QString searchText_;
    QList<core::ReceiptFilter::Token> tokens_;
    std::optional<QUuid> activeSavedSearch_;
    std::optional<QUuid> scrollRequest_;
    Rows rows_;
    // How many of the rows came from the paged query: the next page's
    // offset. Rows put in by hand (a new receipt at the top) do not count.
    int pagedRows_ = 0;
    // The rest of the list found in the background: the primary keys of the
    // receipts from `offset` of the query loaded at `load`, while the library
    // was at `dataVersion`; the first `taken` of them are loaded.
    struct FoundPage {
        quint64 generation = 0;
        int offset = 0;
        quint64 load = 0;
        qint64 dataVersion = 0;
        std::optional<QList<qint64>> keys;
        qsizetype taken = 0;
    };
    FoundPage nextPage_;
    // The order asked of the page lane (generation 0: none) and what it is
    // wanted for: the rows of a reload (with what the reload started from),
    // the rest of a list ordered from stored fields (and then the next
    // page), a Select All. A newer request outdates an older one and takes
    // over what it still waited for.
    struct PendingOrder {
        quint64 generation = 0;
        core::ReceiptFilter filter;
        qint64 dataVersion = 0;
        quint64 load = 0;
        bool reload = false;
        bool rest = false;
        bool nextPage = false;
        bool selectAll = false;
        bool withFacts = false;
        int limit = 0;
        bool sameQuery = false;
        QList<objectstore::PersistentIdentifier> selected;
        Rows previous;
    };
    PendingOrder order_;
    // What a Select All found of the receipts it selected, for those of
    // them that are not loaded: every match's key and facts, in list order.
    struct SelectionFacts {
        QList<qint64> keys;
        LibraryCounts::MatchFacts matches;
    };
    std::optional<SelectionFacts> selectionFacts_;
    // Counts every change of the selection, for the cached totals.
    quint64 selectionVersion_ = 0;
    struct CachedTotals {
        quint64 selectionVersion = 0;
        quint64 rowsVersion = 0;
        qint64 dataVersion = 0;
        std::optional<SelectedTotals> totals;
    };
    mutable std::optional<CachedTotals> cachedTotals_;
    // Set while the remembered sort is restored: it reloads at once.
    bool restoringSort_ = false;
    // Set while a new order of the same receipts reloads: no count changes.
    bool reordering_ = false;
    quint64 loads_ = 0;
    // Counts every change of rows_; loadedIDs_ are the ids of the rows
    // of version loadedIDsVersion_.
    quint64 rowsVersion_ = 0;
    RowsChange lastRowsChange_;
    mutable QSet<QUuid> loadedIDs_;
    mutable quint64 loadedIDsVersion_ = ~quint64(0);
    qint64 matchingCount_ = 0;
    bool isSearching_ = false;
    std::optional<core::ReceiptFilter> loadedFilter_;
    QHash<QUuid, core::ReceiptFilter> smartFolderFilters_;
    QList<std::shared_ptr<core::Merchant>> templates_;
    QList<std::shared_ptr<core::Merchant>> recurringMerchants_;
    QTimer searchTimer_;
    QTimer searchIndicatorTimer_;
    // What the pending search looks for, taken when it was scheduled.
    struct SearchRequest {
        core::ReceiptFilter filter;
        core::ReceiptSort sort = core::ReceiptSort::dateNewest;
        core::ReceiptThenBy thenBy = core::ReceiptThenBy::dateNewest;
        bool reversed = false;
        // The library's version when the search was sent.
        qint64 dataVersion = 0;
    };
    SearchRequest searchRequest_;
    // A search is due once the receipt list is shown again.
    bool searchDeferred_ = false;
    quint64 searchGeneration_ = 0;
    // The background count of the rows' query; 0 when none is awaited.
    quint64 countGeneration_ = 0;
    core::BulkChange bulkChange_;
    ViewMode viewMode_ = ViewMode::list;
    Destination destination_ = Destination::receipts;
    std::optional<CreateRequest> createRequest_;
    std::optional<ExportKind> exportRequest_;
    std::optional<CSVImportRequest> csvImport_;
    bool openingCSV_ = false;
    bool importingCSV_ = false;
    NameCache nameCache_;
    bool showsWhatsNew_ = false;
    bool showsInspector_ = true;
    bool showsPreviewPane_ = false;
    bool asksForReview_ = false;
    qint64 listFocusRequest_ = 0;
    qint64 confirmRequest_ = 0;
    qint64 columnSetupsChanged_ = 0;
    std::optional<core::ColumnRequest> columnRequest_;
    qint64 dataVersion_ = 0;
    DataChange lastDataChange_;
    bool libraryIsEmpty_ = true;
    QSet<const void*> reloadHolders_;
    bool reloadWaiting_ = false;
    // A reload that follows saves, and whether a save since the merchants and
    // folders were last read held anything but receipts and their files.
    bool followingSaves_ = false;
    bool othersChanged_ = true;
    bool rereadsOthers_ = false;
    quint64 templateReads_ = 0;
    LibraryCounts background_;
    QTimer saveTimer_;
    QTimer billsTimer_;
    // A save's reload runs on the next turn, once for a burst of saves, and
    // not at all when the list was reloaded since the last save was told:
    // it would load the same rows again.
    QTimer reloadAfterSave_;
    // Saves told so far, counted on the thread that saved.
    std::shared_ptr<std::atomic<quint64>> savesTold_ = std::make_shared<std::atomic<quint64>>(0);
    QMetaObject::Connection savesCounted_;
    // savesTold_ when the last reload began.
    quint64 reloadedAfterSaves_ = ~quint64(0);
    // == private: requests and state of the window's receipt actions ==
    std::optional<QSet<QUuid>> deletingForever_;
    std::optional<WorkProgress> workProgress_;
    std::optional<ImportProgress> importProgress_;
    std::optional<ManualBackup> manualBackup_;
    std::optional<QUrl> quickLookURL_;
    QList<QUrl> quickLookItems_;
    std::optional<DraggedReceipts> draggedReceipts_;

    // == private: focus, reveal, folders ==
    // Puts the receipt at the top of the rows when no row has it.
    void bringIntoRows(const QUuid& id);

    // The main context's undo manager when the model had to make one.
    std::unique_ptr<foundation::UndoManager> ownUndo_;
    int undoToken_ = -1;
    int redoToken_ = -1;
    int undoStateToken_ = -1;
    mutable std::optional<bool> hasPlainFolders_;
    mutable int plainFolderChecks_ = 0;
    int folderEditsToken_ = -1;
};

} // namespace qb::ui
