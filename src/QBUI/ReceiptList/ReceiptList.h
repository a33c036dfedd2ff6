#pragma once

#include "ColumnMenu.h"

#include <QItemSelection>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QDragEnterEvent;
class QDragLeaveEvent;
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

class AfterDrawingTimer;
class BookHeader;
class CaptureCoordinator;
class FolderHeader;
class LibraryModel;
class ListCellEditing;
class ListCellEditor;
class ListFooter;
class ReadingMark;
class ReceiptColumnLayout;
class ReceiptActions;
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
    // `actions` are the window's, on `model`; both must outlive the list.
    ReceiptList(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                QWidget* parent = nullptr);
    ~ReceiptList() override;

    LibraryModel& model() const { return model_; }
    ReceiptActions& actions() const { return actions_; }
    QTableView* table() const { return table_; }
    // The grid shown in place of the table while the window's view mode is
    // grid and rows are loaded; the list keeps its empty state and footer.
    void setGrid(QWidget* grid);
    QWidget* grid() const { return grid_; }
    ReceiptTableModel& tableModel() const { return *tableModel_; }
    ListCellEditor& editor() const { return *editor_; }
    ListCellEditing& editing() const { return *editing_; }
    ListFooter& footer() const { return *footer_; }
    ReceiptListEmptyState& emptyState() const { return *empty_; }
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

    // Files or receipts are dragged over the pane: the drop highlight shows.
    bool dropTargeted() const;
    // The mark of receipts being read, turning while some are on screen.
    ReadingMark& readingMark() const { return *readingMark_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The constructor's steps. The table, its model and its cells.
    void makeTable(ReceiptActions& actions);
    // Assumes: the table made. Its handle, tuner, cell editor and columns.
    void makeEditingHelpers();
    // The table follows the model's rows, selection, columns and order.
    void connectRowsAndColumns();
    // The list follows the library's requests and counts, and the table's
    // menus and double clicks.
    void connectLibraryAndTable();

    void followRows();
    // The table's selection from the model's, in ranges of consecutive
    // rows; false when the table is what changed it.
    bool selectModelsSelection();
    // The model's selection changed: the table follows it.
    void followSelection();
    void selectInsertedRows(int first, int last);
    // The model's selection from the table's.
    void selectionFromTable();
    void selectionDidChange();
    void followScrollRequest();
    void focusTable();
    void refreshHeaders();
    // The footer follows what changed once the window has drawn it: the
    // changes of one turn (rows, totals, the selection, the reading queue)
    // are counted once, and their labels shown and hidden outside the
    // turn that changed the list.
    void refreshFooter();
    void writeFooter();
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
    void setDropTargeted(bool targeted);
    // The merchant cells' marks of receipts being read, on screen now.
    QList<QRect> readingMarksOnScreen() const;
    // The selected receipts among rows `first` to `last`, as ranges of
    // consecutive rows spanning every column.
    QItemSelection rangesOf(int first, int last) const;

    LibraryModel& model_;
    ReceiptActions& actions_;
    QPointer<CaptureCoordinator> capture_;
    QVBoxLayout* headers_ = nullptr;
    QPointer<BookHeader> bookHeader_;
    QPointer<FolderHeader> folderHeader_;
    QStackedWidget* content_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* grid_ = nullptr;
    // The table and its viewport as plain objects, for eventFilter(), which
    // sees their last events while they are being destroyed.
    const QObject* tableObject_ = nullptr;
    const QObject* viewportObject_ = nullptr;
    ReceiptTableModel* tableModel_ = nullptr;
    ReceiptListEmptyState* empty_ = nullptr;
    ListFooter* footer_ = nullptr;
    AfterDrawingTimer* footerTimer_ = nullptr;
    ReceiptColumnLayout* layout_ = nullptr;
    TableHandle* handle_ = nullptr;
    TableTuner* tuner_ = nullptr;
    ListCellEditor* editor_ = nullptr;
    ListCellEditing* editing_ = nullptr;
    core::DefaultsChanges* settings_ = nullptr;
    QPointer<QMessageBox> offerAlert_;
    QWidget* dropHighlight_ = nullptr;
    ReadingMark* readingMark_ = nullptr;
    QString identity_;
    bool syncingSelection_ = false;
    bool applyingColumns_ = false;
    bool mouseSelecting_ = false;
};

} // namespace qb::ui
