#pragma once

#include "SidebarFolderNode.h"
#include "SidebarItem.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include <QAbstractItemModel>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace qb::core {
class Book;
class Folder;
class ReceiptCategory;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;

// The rows of one library window's sidebar, read from the window model's
// main context: the Library, Books, Folders, Categories and Tags sections
// (a section row each, holding its rows), the hint below an empty Books
// section or the place of the dragging tip below a Books section with books,
// and the Recently Deleted row, with titles, symbols, counts,
// tooltips, selection values and drops. Sections and the folder tree keep
// whether they are open in this library's settings.
//
// Read again shortly after the library, the window model's counts or one of
// the settings the rows are built from change (readsKey), once a turn
// however many changes were told. Rows that stay where they were are updated
// in place (dataChanged); other rows, and the settings, rebuild them as a
// reset. Saves of receipts alone read nothing here: what they can change
// the sidebar shows through the counts, which tell their own changes. GUI
// thread only.
class SidebarModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum class RowKind {
        section,
        libraryRow,
        book,
        booksHint,
        draggingTip,
        folder,
        category,
        uncategorized,
        tag,
        recentlyDeleted,
    };
    enum class Section { library, books, folders, categories, tags };

    enum Role {
        ItemRole = Qt::UserRole + 1, // SidebarItem; none for sections and the hint
        KindRole,                    // RowKind as int
        SectionRole,                 // Section as int, on section rows
        IdRole,                      // QUuid of the book, folder, category or tag
        CountRole,                   // qint64 badge; 0 shows none
        SymbolRole,                  // the symbol name of the row's icon
        SecondaryRole,               // bool: title drawn in the secondary style
        ProgressRole,                // double: the book's progress ring, when shown
    };

    // Receipts dropped on a row are filed through `actions`, the window's on
    // `model`; both must outlive the sidebar model.
    SidebarModel(LibraryModel& model, ReceiptActions& actions, QObject* parent = nullptr);
    ~SidebarModel() override;

    LibraryModel& libraryModel() const { return model_; }
    // Files and e-mails dropped on a book are taken in by it; none takes none.
    void setCapture(CaptureCoordinator* capture) { capture_ = capture; }
    CaptureCoordinator* capture() const { return capture_; }

    // Reads everything again now (otherwise done shortly after a change):
    // rows that stay are updated in place, any other change is a reset.
    void refresh();
    // How often the books, categories, tags, folders and settings were read
    // from the store: again only after a change that may have touched them,
    // not when only counts or other settings changed.
    int listReads() const { return listReads_; }
    // How often the rows were built, from lists read or kept.
    int builds() const { return builds_; }
    // Whether the rows are built from the setting `key`: the lists the
    // sidebar shows, book targets, the hidden fields and this library's open
    // sections and folders.
    bool readsKey(const QString& key) const;

    // The lists the rows were built from, in display order.
    const QList<std::shared_ptr<core::Book>>& books() const { return books_; }
    const QList<std::shared_ptr<core::ReceiptCategory>>& categories() const { return categories_; }
    const QList<std::shared_ptr<core::ReceiptTag>>& tags() const { return tags_; }
    const QList<std::shared_ptr<core::Folder>>& folders() const { return folders_; }
    const QList<SidebarFolderNode>& folderTree() const { return folderTree_; }
    // The folders of the level that holds `folder`, in display order.
    QList<std::shared_ptr<core::Folder>> siblings(const core::Folder& folder) const;

    // The first row with the selection value; invalid when no row has it.
    QModelIndex indexOf(const SidebarItem& item) const;
    QModelIndex sectionIndex(Section section) const;
    // The row of a book, folder, category or tag by its id, or of the hint
    // and Recently Deleted (any id).
    QModelIndex rowIndex(RowKind kind, const QUuid& id = {}) const;
    std::shared_ptr<core::Book> bookAt(const QModelIndex& index) const;
    std::shared_ptr<core::Folder> folderAt(const QModelIndex& index) const;
    std::shared_ptr<core::ReceiptCategory> categoryAt(const QModelIndex& index) const;
    std::shared_ptr<core::ReceiptTag> tagAt(const QModelIndex& index) const;

    // Sections and folders with subfolders open and close; the state is
    // kept in this library's settings.
    bool isExpandable(const QModelIndex& index) const;
    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expanded);
    bool isFolderOpen(const QUuid& folderID) const;
    void setFolderOpen(const QUuid& folderID, bool open);

    // The scope receipts dropped on the row are filed under; none for rows
    // that take no receipts (smart folders among them).
    std::optional<core::ReceiptFilter::Scope> dropScope(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Receipts are filed through the window model's drop routine once their
    // texts are read; files and e-mails dropped on a book are handed to the
    // capture coordinator at once. True when the drop was taken.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    // After every rebuild (a model reset).
    void refreshed();

private:
    struct Node;
    Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    // `reset`: the rows are built again as a reset even where they stay
    // (a setting changed how they are laid out or opened).
    void scheduleRefresh(bool reset = false);
    void rebuild(bool reset);
    // Gives the rows of `fresh` to the shown ones of the same place, telling
    // each one that changed; false (and nothing changed) when the rows of
    // the two are not the same rows in the same places.
    bool updateInPlace(const Node& fresh);
    void build();
    // build()'s steps, in the order the sidebar shows them.
    Node* addSection(Section which, const QString& title, const QString& tooltip = {});
    static std::unique_ptr<Node> scopeRow(RowKind kind, const QString& title, const QString& symbol,
                                          const core::ReceiptFilter::Scope& scope, qint64 count = 0);
    // All Receipts, Needs Review and the other rows of the whole library
    // the settings show, Insights and Recurring Bills.
    void addLibrarySection(const QStringList& hidden, const core::ReceiptFilter::Scope& scope);
    // The books, or the hint to add one.
    void addBooksSection(const QString& suffix);
    void addCategoriesSection(const core::ReceiptFilter::Scope& scope);
    void addTagsSection();
    void addFolderNodes(Node* parent, const QList<SidebarFolderNode>& level);
    // With targets shown (`code` the base currency), "spent of target";
    // otherwise the name.
    QString bookTooltip(const core::Book& book, const QString& code) const;
    QString readCurrencyCode() const;
    bool appFlag(QStringView key) const;
    QString sectionKey(Section section) const;

    LibraryModel& model_;
    ReceiptActions& actions_;
    CaptureCoordinator* capture_ = nullptr;
    std::unique_ptr<Node> root_;
    QList<std::shared_ptr<core::Book>> books_;
    QList<std::shared_ptr<core::ReceiptCategory>> categories_;
    QList<std::shared_ptr<core::ReceiptTag>> tags_;
    QList<std::shared_ptr<core::Folder>> folders_;
    QList<SidebarFolderNode> folderTree_;
    bool refreshPending_ = false;
    bool resetPending_ = false;
    // The window model's data version after its last save of receipts alone,
    // while no other change has been told since.
    std::optional<qint64> quietVersion_;
    // Whether the lists must be read again at the next build: a save of more
    // than receipts and their files may have changed them, or they were read
    // while the window held unsaved changes.
    bool listsStale_ = true;
    bool listsHeldUnsaved_ = false;
    QString currencyCode_;
    int listReads_ = 0;
    int builds_ = 0;
};

} // namespace qb::ui
