#pragma once

#include "ReceiptCell.h"
#include "ReceiptCells.h"
#include "ReceiptColumn.h"

#include "Platform/ObjectStore/PersistentIdentifier.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {
class CustomField;
class DefaultsChanges;
class Receipt;
} // namespace qb::core

namespace qb::objectstore {
class ModelContainer;
class PersistentModel;
} // namespace qb::objectstore

namespace qb::ui {

class LibraryModel;
class ReceiptActions;

// The receipt table's rows and cells over a library window's model: one row
// per loaded receipt of LibraryModel::rows(), in that order, and the columns
// of ReceiptColumn::catalogue() for the library's custom fields that are not
// archived and the model's scope (Return By only in Returns).
//
// Rows follow the model: rows a page appends are inserted, a receipt put at
// the top is inserted there, any other change (a reload) resets the model.
// A save or a remote change refreshes every cell, the custom fields and the
// cards; a change of the columns resets the model and emits
// columnsChanged(). Further pages come through canFetchMore() and
// fetchMore(), which a view calls when its last row comes into view.
//
// GUI thread only, like the window model it reads; nothing but its
// destructor may be called once that model has gone (a window's widgets go
// after it).
class ReceiptTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        // QUuid: the row's receipt.
        ReceiptIDRole = Qt::UserRole + 1,
        // QString, also for the header: the column's layout identifier.
        ColumnIdentifierRole,
        // int, ReceiptCell::Tone.
        ToneRole,
        // int, ReceiptCell::Mark: the merchant cell's status mark.
        StatusMarkRole,
        // bool: the merchant cell's paperclip.
        PaperclipRole,
        // QString: the word after a Pay By date ("Paid", "Overdue").
        BadgeRole,
        // bool: the badge is drawn in medium weight.
        BadgeIsMediumRole,
        // int, Qt::TextElideMode.
        ElideModeRole,
    };

    explicit ReceiptTableModel(LibraryModel& model, QObject* parent = nullptr);
    ~ReceiptTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // More rows may match than are loaded, and no new order is awaited.
    bool canFetchMore(const QModelIndex& parent) const override;
    // Asks the window model for the page after the last row; the rows it
    // appends come in as an insertion.
    void fetchMore(const QModelIndex& parent) override;
    // Dragging rows out: what the window's actions offer for the receipt the
    // drag starts on (its selection's receipts text and its file); no drag
    // before setDragActions().
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    LibraryModel& libraryModel() const { return model_; }
    // The window's actions, which make what a dragged row offers; they must
    // outlive this model.
    void setDragActions(ReceiptActions* actions) { dragActions_ = actions; }
    const QList<ReceiptColumn>& columns() const { return columns_; }
    // The column with the layout identifier; -1 for none.
    int columnIndex(QStringView identifier) const;
    std::shared_ptr<core::Receipt> receiptAt(int row) const;
    // The row of the receipt; -1 when it is not loaded. Looked up in a map
    // of the rows, made again after a change other than an insertion at
    // the end.
    int rowOf(const QUuid& id) const;
    // What the cell shows; an empty cell for an invalid index.
    ReceiptCell cellAt(const QModelIndex& index) const;
    // How many cells were made from their receipts since the table was
    // made: a row's cells are kept until its receipt or what it is shown
    // with changes, so a repaint of rows that did not change makes none.
    int cellsMade() const { return cellsMade_; }
    // How many times the custom fields and cards were read.
    int libraryListReads() const { return libraryListReads_; }

    // The display names the document types in view share (titles).
    const QHash<QString, QString>& sharedFieldNames() const { return sharedNames_; }
    // The library's custom fields that have columns, in column order.
    const QList<std::shared_ptr<core::CustomField>>& customFields() const { return customFields_; }

    // Cells of receipts changed in place before a save (an edit in a cell).
    void receiptsChanged(const QSet<QUuid>& ids);

Q_SIGNALS:
    // The catalogue changed (custom fields, the Returns scope); the table
    // applies its column layout again.
    void columnsChanged();

private:
    void followRows();
    void followScope();
    void followData();
    void followSettings();
    // Reads the custom fields and cards; true when the custom columns changed.
    bool readLibraryLists();
    // Whether the lists may differ from the last read after a change, of
    // receipts and their files alone or not.
    bool libraryListsMayHaveChanged(bool receiptsAndFilesOnly) const;
    // Whether the window's context holds unsaved custom fields or cards.
    bool holdsUnsavedLists() const;
    void rebuildColumns();
    void resetAll();
    // Both answer whether the shared names changed.
    bool recomputeNames();
    bool absorbNames(qsizetype from);
    void announceTitles();
    // The rows of `receipts` changed, nothing else.
    void announceRows(const QSet<objectstore::PersistentIdentifier>& receipts);
    QIcon decoration(const ReceiptCell& cell) const;
    // The cell of a valid index, from the row's kept cells when it can be.
    const ReceiptCell& madeCell(const QModelIndex& index) const;
    void invalidateCache() const;
    // A field of an object of the window's context was written (not saved
    // yet): the rows it may show in are made again when next drawn.
    void objectChanged(const objectstore::PersistentModel* object);
    void forgetRows(const QSet<objectstore::PersistentIdentifier>& receipts);

    // Row `row` of the window model's rows; the table shows the first
    // rowCount_ of them and takes rows added at either end as they come,
    // without holding a copy of rows that can be a hundred thousand long.
    const std::shared_ptr<core::Receipt>& row(qsizetype row) const;
    qsizetype shownRows() const;

    LibraryModel& model_;
    ReceiptActions* dragActions_ = nullptr;
    qsizetype rowCount_ = 0;
    // The version of the window model's rows the table shows.
    quint64 rowsVersion_ = 0;
    qsizetype hiddenAtTop_ = 0;
    QList<std::shared_ptr<core::CustomField>> customFields_;
    int libraryListReads_ = 0;
    // The last read included unsaved fields or cards of the window's context.
    bool listsReadUnsaved_ = false;
    QList<ReceiptColumn> columns_;
    bool returnsScope_ = false;
    // `now` is set as each cell is made.
    mutable ReceiptCells::Context context_;
    QString namesWithoutType_;
    QHash<QString, QString> sharedNames_;
    // The distinct document types of the rows seen so far (null id for
    // none) and their names, in order of first occurrence.
    QSet<QUuid> seenTypes_;
    QList<QHash<QString, QString>> nameMaps_;
    std::unique_ptr<core::DefaultsChanges> defaultsChanges_;

    // A view asks for every role of one cell in a row: the cell is made once.
    struct CachedCell {
        int row = -1;
        int column = -1;
        ReceiptCell cell;
    };
    mutable std::optional<CachedCell> cached_;
    // The cells made for each receipt's row, by column, of the columns whose
    // cells depend on nothing but the library (not on the time of day),
    // until the receipt, the library's other objects, the settings or the
    // columns change. Kept by object, so rows that only move keep them; the
    // weak pointer tells an object apart from a later one at its address.
    struct RowCells {
        std::weak_ptr<core::Receipt> receipt;
        QList<std::optional<ReceiptCell>> cells;
    };
    mutable QHash<const objectstore::PersistentModel*, RowCells> rowCells_;
    mutable int cellsMade_ = 0;
    // The library's objects, told of every write; the table stops listening
    // when it goes, if they are still there.
    std::weak_ptr<objectstore::ModelContainer> container_;
    int changesToken_ = -1;
    // The row of each shown receipt, of its first `rowsMapped_` rows.
    mutable QHash<QUuid, int> rowOfID_;
    mutable qsizetype rowsMapped_ = 0;
    mutable QHash<QString, QIcon> icons_;
};

} // namespace qb::ui
