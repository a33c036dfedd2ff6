#pragma once

#include "SidebarFolderNode.h"
#include "SidebarItem.h"
#include "SidebarModel.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;
class QMessageBox;
class QTreeView;

namespace qb::core {
class Folder;
}

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;
class TipView;

// The left column of a library window: the places of the library in
// sections, chosen to set what the window shows, taking receipts (and, on a
// book, files and e-mails) dropped onto them, with the rows' context menus.
// Re-ordering, moving, sorting and deleting folders, re-ordering books and
// the window's receipt actions empty Recently Deleted; sheets that rows ask
// for are requested through the signals, for the window to show.
//
// GUI thread only; `model`, `actions` and `capture` must outlive the sidebar.
class LibrarySidebar : public QWidget {
    Q_OBJECT

public:
    using Item = SidebarItem;
    using FolderNode = SidebarFolderNode;

    LibrarySidebar(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                   QWidget* parent = nullptr);
    ~LibrarySidebar() override;

    LibraryModel& model() const { return model_; }
    ReceiptActions& actions() const { return actions_; }
    SidebarModel& sidebarModel() { return *items_; }
    QTreeView* treeView() const { return tree_; }
    // The dragging tip under the tree, while it shows.
    TipView* draggingTip() const;

    // The selection as the window model has it: Insights or Recurring Bills
    // while shown, else the active saved search, else the scope.
    Item selectionItem() const;
    // Shows what the item stands for; none shows all receipts.
    void applySelection(const std::optional<Item>& item);

    // The context menu of a row (or of the Folders header); none for rows
    // without one. Built anew from the current lists at every call.
    std::unique_ptr<QMenu> contextMenu(const QModelIndex& index);

    // Folder commands, each saved at once (see the folder menu).
    void moveFolderInto(const std::shared_ptr<core::Folder>& folder,
                        const std::shared_ptr<core::Folder>& target);
    void sortFolders(const std::shared_ptr<core::Folder>& parent, bool includingSubfolders);
    // Deletes a folder without subfolders at once; asks first otherwise.
    void requestDeleteFolder(const std::shared_ptr<core::Folder>& folder);
    void deleteFolder(const std::shared_ptr<core::Folder>& folder);
    // The confirmation shown before a folder with subfolders is deleted.
    QMessageBox* deleteFolderConfirmation() const;

Q_SIGNALS:
    // Sheets and confirmations the window shows.
    void newBookRequested();
    void editBookRequested(const QUuid& bookID);
    void deleteBookRequested(const QUuid& bookID);
    void renameCategoryRequested(const QUuid& categoryID);
    void deleteCategoryRequested(const QUuid& categoryID);
    void renameTagRequested(const QUuid& tagID);
    // The tag's delete confirmation ("Delete the tag “%@”?").
    void deleteTagRequested(const QUuid& tagID);
    // The folder editor: a new folder or smart folder (with its initial
    // rule) inside `parentID` (top level when none), or one to edit.
    void newFolderRequested(const std::optional<QUuid>& parentID);
    void newSmartFolderRequested(const qb::core::ReceiptFilter& rule, const std::optional<QUuid>& parentID);
    void editFolderRequested(const QUuid& folderID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelWasRefreshed();
    void syncSelection();
    void currentRowChanged(const QModelIndex& current);
    void showContextMenu(const QPoint& position);
    void addOrderButtons(QMenu& menu, bool isFirst, bool isLast, std::function<void(int step)> apply);
    void fillFolderMenu(QMenu& menu, const std::shared_ptr<core::Folder>& folder);
    void applyCompactness();
    void refreshTip();
    bool hasSubfolders(const core::Folder& folder) const;

    LibraryModel& model_;
    ReceiptActions& actions_;
    CaptureCoordinator* capture_ = nullptr;
    SidebarModel* items_ = nullptr;
    QTreeView* tree_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    std::shared_ptr<core::Folder> deletingFolder_;
    bool syncing_ = false;
    // The tip in its row of the tree; the tree deletes it when its rows are
    // rebuilt.
    QPointer<TipView> draggingTip_;
    // Tips are looked at once the window is built, after its tool bar's.
    bool tipsReady_ = false;
};

} // namespace qb::ui
