#pragma once

#include "ColumnMenu.h"

#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMessageBox;
class QMimeData;
class QMenu;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace qb::core {
class DefaultsChanges;
}

namespace qb::ui {

class BookHeader;
class CaptureCoordinator;
class FolderHeader;
class LibraryModel;
class ListCellEditing;
class ListCellEditor;
class ListFooter;
class ReceiptColumnLayout;
class ReceiptListEmptyState;
class ReceiptTableModel;
class TableHandle;
class TableTuner;

// The middle pane of a library window: the receipts of the window's scope
// as a table (its empty state when nothing matches), the book's target
// progress or the folder's description above it, and the footer with
// counts and totals below. Binds the table's selection, sort and column
// layout to the window model, serves its scroll and focus requests, and
// answers the table's commands: context menu, double click and Return,
// Delete, Space, Paste and in-cell editing. GUI thread only.
class ReceiptList : public QWidget {
    Q_OBJECT

public:
    ReceiptList(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent = nullptr);
    ~ReceiptList() override;

    LibraryModel& model() const { return m_model; }
    QTableView* table() const { return m_table; }
    // The grid shown in place of the table while the window's view mode is
    // grid and rows are loaded; the list keeps its empty state and footer.
    void setGrid(QWidget* grid);
    QWidget* grid() const { return m_grid; }
    ReceiptTableModel& tableModel() const { return *m_tableModel; }
    ListCellEditor& editor() const { return *m_editor; }
    ListCellEditing& editing() const { return *m_editing; }
    ListFooter& footer() const { return *m_footer; }
    ReceiptListEmptyState& emptyState() const { return *m_empty; }
    // The book header and the folder header; nullptr while none shows.
    BookHeader* bookHeader() const;
    FolderHeader* folderHeader() const;
    // "sort|reversed|thenBy|sortField|ascending|area": the table's sort
    // state; the header is set up anew whenever it changes.
    QString tableIdentity() const;

    // Opens the context menu for the rows clicked (an empty set for a click
    // below the rows) at the global position; returns the menu shown.
    QMenu* openContextMenu(const QSet<QUuid>& clicked, const QPoint& globalPosition);
    // Opens the header's menu of columns at the global position; returns
    // the menu shown.
    QMenu* openHeaderMenu(const QPoint& globalPosition);
    // Every column of the table, in catalogue order, titled and shown as
    // its header is now.
    QList<ColumnChoice> columnChoices() const;

    // A drop on the list (Part of the pane or between rows): receipts
    // dragged from another library window move here (copied with the copy
    // modifier), receipts of this library stay as they are, files and
    // messages become receipts. True when the drop was taken.
    bool acceptDrop(const QMimeData& data, Qt::KeyboardModifiers modifiers);

    // The offer to keep a category chosen in a cell for the merchant's
    // future receipts, while it is shown.
    QMessageBox* merchantOfferAlert() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void followRows();
    void followSelection();
    void selectionFromTable();
    void selectionDidChange();
    void followScrollRequest();
    void focusTable();
    void refreshHeaders();
    void refreshFooter();
    void applyColumns();
    void readColumns();
    void fillColumns();
    void columnResized();
    void setColumnShown(const QString& identifier, bool shown);
    void refreshSortIndicator();
    void followIdentity();
    bool handleKey(QKeyEvent* event);
    void primaryAction(bool fromMouse, const QModelIndex& index, bool editModifier);
    void presentMerchantOffer();
    QSet<QUuid> idsOf(const QModelIndexList& rows) const;

    LibraryModel& m_model;
    QPointer<CaptureCoordinator> m_capture;
    QVBoxLayout* m_headers = nullptr;
    QPointer<BookHeader> m_bookHeader;
    QPointer<FolderHeader> m_folderHeader;
    QStackedWidget* m_content = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_grid = nullptr;
    // The table and its viewport as plain objects, for eventFilter(), which
    // sees their last events while they are being destroyed.
    const QObject* m_tableObject = nullptr;
    const QObject* m_viewportObject = nullptr;
    ReceiptTableModel* m_tableModel = nullptr;
    ReceiptListEmptyState* m_empty = nullptr;
    ListFooter* m_footer = nullptr;
    ReceiptColumnLayout* m_layout = nullptr;
    TableHandle* m_handle = nullptr;
    TableTuner* m_tuner = nullptr;
    ListCellEditor* m_editor = nullptr;
    ListCellEditing* m_editing = nullptr;
    core::DefaultsChanges* m_settings = nullptr;
    QPointer<QMessageBox> m_offerAlert;
    QString m_identity;
    bool m_syncingSelection = false;
    bool m_applyingColumns = false;
    bool m_mouseSelecting = false;
};

} // namespace qb::ui
