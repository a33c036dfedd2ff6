#pragma once

#include "LibrariesRow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <functional>

namespace qb::app {

// The Libraries window's table over plain rows: "Library", "Where" and
// "Receipts", the count from the last recount (empty without one). The
// "Library" cell of a found library takes dropped receipts as text; what a
// drop does is the owner's `dropHandler`. GUI thread only.
class LibrariesTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { library, where, receipts, columnCount_ };
    explicit LibrariesTableModel(QObject* parent = nullptr);

    const QList<LibrariesRow>& rows() const { return rows_; }
    // Rows changed in place keep their places; a different list resets.
    void setRows(QList<LibrariesRow> rows);
    const QHash<LibraryRef, qint64>& counts() const { return counts_; }
    void setCounts(QHash<LibraryRef, qint64> counts);

    // The row of a library; -1 when none shows it.
    int rowOf(const LibraryRef& ref) const;
    const LibrariesRow* rowAt(int row) const;

    // Takes the row and the dropped data; true when the drop was taken.
    std::function<bool(const LibrariesRow& row, const QMimeData& data)> dropHandler;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QList<LibrariesRow> rows_;
    QHash<LibraryRef, qint64> counts_;
};

} // namespace qb::app
