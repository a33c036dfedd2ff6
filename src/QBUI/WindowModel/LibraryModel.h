#pragma once

#include "LibraryCounts.h"
#include "LibraryModelTypes.h"
#include "NameCache.h"

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Settings/ColumnRequest.h"
#include "QBCore/Vocabulary/BulkChange.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace qb::foundation {
class Defaults;
class UndoManager;
} // namespace qb::foundation

namespace qb::core {
class Folder;
}

namespace qb::ui {

// The state of one library window: the library's store and settings
// suffix, what the window is asked to show, the counts of its special
// lists, and how it follows saves, undo, redo and remote changes. Every view
// of the window reads and writes it; fields notify only on real change.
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
    };

    // `defaultsSuffix` is the library's settings suffix: empty for the main
    // library, "." and the library's identifier for a library file.
    LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                 QString defaultsSuffix = {}, QObject* parent = nullptr);
    LibraryModel(std::shared_ptr<objectstore::ModelContainer> container, bool remembersSort,
                 QString defaultsSuffix, foundation::Defaults& defaults, Timing timing,
                 QObject* parent = nullptr);
    ~LibraryModel() override;

    const std::shared_ptr<objectstore::ModelContainer>& container() const { return m_container; }
    objectstore::ModelContext& mainContext() const { return m_container->mainContext(); }
    bool remembersSort() const { return m_remembersSort; }
    foundation::Defaults& defaults() const { return *m_defaults; }

    const QString& defaultsSuffix() const { return m_defaultsSuffix; }
    void setDefaultsSuffix(const QString& suffix);

    bool showsWhatsNew() const { return m_showsWhatsNew; }
    void setShowsWhatsNew(bool shows);
    bool showsInspector() const { return m_showsInspector; }
    void setShowsInspector(bool shows);
    // Kept in the setting "showsPreviewPane" with every change.
    bool showsPreviewPane() const { return m_showsPreviewPane; }
    void setShowsPreviewPane(bool shows);
    bool asksForReview() const { return m_asksForReview; }
    void setAsksForReview(bool asks);

    // Counters: a writer adds one to ask the views that watch them to act once.
    qint64 listFocusRequest() const { return m_listFocusRequest; }
    void setListFocusRequest(qint64 value);
    qint64 confirmRequest() const { return m_confirmRequest; }
    void setConfirmRequest(qint64 value);
    qint64 columnSetupsChanged() const { return m_columnSetupsChanged; }
    void setColumnSetupsChanged(qint64 value);
    const std::optional<core::ColumnRequest>& columnRequest() const { return m_columnRequest; }
    void setColumnRequest(std::optional<core::ColumnRequest> request);

    // What the list shows and in which order. Changing the scope or the
    // sort reloads at once; the main library's model (remembersSort)
    // remembers its sort in the settings between launches.
    const core::ReceiptFilter::Scope& scope() const { return m_scope; }
    void setScope(const core::ReceiptFilter::Scope& scope);
    core::ReceiptSort sort() const { return m_sort; }
    void setSort(core::ReceiptSort sort);
    core::ReceiptThenBy thenBy() const { return m_thenBy; }
    void setThenBy(core::ReceiptThenBy thenBy);
    bool sortReversed() const { return m_sortReversed; }
    // Stores the reversal, and remembers it when the model remembers its sort.
    void setSortReversed(bool reversed);
    const std::optional<QUuid>& sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }
    // A column header was clicked: the column's sort, and whether the header
    // asks for the opposite of that sort's own direction.
    void applyColumnSort(core::ReceiptSort sort, bool opposite);
    void sortByCustomField(const QUuid& field, bool ascending);
    // The name of the custom field the list is sorted by; none otherwise.
    std::optional<QString> customSortFieldName() const;
    // The remembered sort and custom field.
    core::ReceiptSort storedSort() const;
    std::optional<QUuid> storedSortField() const;

    // Selected receipts; any change of the selection drops a pending bulk change.
    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(const QSet<QUuid>& selection);
    const core::BulkChange& bulkChange() const { return m_bulkChange; }
    void setBulkChange(const core::BulkChange& change);

    // The folder shown, when the scope is a plain (not smart) folder.
    std::shared_ptr<core::Folder> folderInView() const;

    // How the window lays out its receipts, what its content column shows,
    // and a pending request from a menu to create a book, folder and so on.
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    Destination destination() const { return m_destination; }
    void setDestination(Destination destination);
    const std::optional<CreateRequest>& createRequest() const { return m_createRequest; }
    void setCreateRequest(std::optional<CreateRequest> request);

    // Names of books, categories, tags, document types, cards and folders
    // by id, read on demand and forgotten at every reload.
    std::optional<QString> cachedName(const QUuid& id) { return m_nameCache.cachedName(id, mainContext()); }

    // Counts up with every save the model sees and every remote change.
    qint64 dataVersion() const { return m_dataVersion; }

    // The counts of the special lists, as of the last reload.
    bool libraryIsEmpty() const { return m_counts.libraryIsEmpty; }
    qint64 needsReviewCount() const { return m_counts.needsReview; }
    qint64 uncategorizedCount() const { return m_counts.uncategorized; }
    qint64 warrantyCount() const { return m_counts.warranties; }
    qint64 openReturnsCount() const { return m_counts.openReturns; }

    // The sidebar's counts per book and folder and the bills of this month
    // still missing, worked out in the background after each reload and
    // once saves have gone quiet.
    const LibraryCounts::SidebarCounts& sidebarCounts() const { return m_background.sidebarCounts(); }
    qint64 missingBillsCount() const { return m_background.missingBillsCount(); }

    // While true, saves do not reload; clearing it runs a reload that waited.
    bool holdsReload() const { return m_holdsReload; }
    void setHoldsReload(bool holds);

    // The debounced save after an edit: one save once edits have been quiet
    // for the save delay.
    void scheduleSave();
    bool hasScheduledSave() const { return m_saveTimer.isActive(); }
    // Cancels a scheduled save and saves the main context now, through the
    // shared save status, which keeps a failure for the quit check.
    objectstore::StoreStatus saveNow();

    // Reads again what the window shows from the saved library.
    void reload();

    // Another device's changes arrived in the store: reload and recount at once.
    void noteRemoteChange();
    void handleRemoteChange() { noteRemoteChange(); }

Q_SIGNALS:
    void defaultsSuffixChanged();
    void viewModeChanged();
    void destinationChanged();
    void createRequestChanged();
    void scopeChanged();
    void sortChanged();
    void thenByChanged();
    void sortReversedChanged();
    void sortFieldChanged();
    void sortAscendingChanged();
    void selectionChanged();
    void bulkChangeChanged();
    void showsWhatsNewChanged();
    void showsInspectorChanged();
    void showsPreviewPaneChanged();
    void asksForReviewChanged();
    void listFocusRequestChanged();
    void confirmRequestChanged();
    void columnSetupsChangedChanged();
    void columnRequestChanged();
    void dataVersionChanged();
    void countsChanged();
    void sidebarCountsChanged();
    void missingBillsCountChanged();
    // After every reload.
    void reloaded();
    // When the missing bills are to be counted again (after saves have been
    // quiet for the bills delay, and at once for a remote change).
    void missingBillsRecountDue();

private:
    struct Counts {
        bool libraryIsEmpty = true;
        qint64 needsReview = 0;
        qint64 uncategorized = 0;
        qint64 warranties = 0;
        qint64 openReturns = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    void setUp();
    void restoreSort();
    void storeDidSave();
    void undoRedoDidChange();
    void bumpDataVersion();

    std::shared_ptr<objectstore::ModelContainer> m_container;
    foundation::Defaults* m_defaults = nullptr;
    Timing m_timing;
    bool m_remembersSort = false;
    QString m_defaultsSuffix;
    core::ReceiptFilter::Scope m_scope;
    core::ReceiptSort m_sort = core::ReceiptSort::dateNewest;
    bool m_sortReversed = false;
    bool m_keepsReversal = false;
    core::ReceiptThenBy m_thenBy = core::ReceiptThenBy::dateNewest;
    std::optional<QUuid> m_sortField;
    bool m_sortAscending = true;
    QSet<QUuid> m_selection;
    core::BulkChange m_bulkChange;
    ViewMode m_viewMode = ViewMode::list;
    Destination m_destination = Destination::receipts;
    std::optional<CreateRequest> m_createRequest;
    NameCache m_nameCache;
    bool m_showsWhatsNew = false;
    bool m_showsInspector = true;
    bool m_showsPreviewPane = false;
    bool m_asksForReview = false;
    qint64 m_listFocusRequest = 0;
    qint64 m_confirmRequest = 0;
    qint64 m_columnSetupsChanged = 0;
    std::optional<core::ColumnRequest> m_columnRequest;
    qint64 m_dataVersion = 0;
    Counts m_counts;
    bool m_holdsReload = false;
    bool m_reloadWaiting = false;
    LibraryCounts m_background;
    QTimer m_saveTimer;
    QTimer m_billsTimer;
    // The main context's undo manager when the model had to make one.
    std::unique_ptr<foundation::UndoManager> m_ownUndo;
    int m_undoToken = -1;
    int m_redoToken = -1;
};

} // namespace qb::ui
