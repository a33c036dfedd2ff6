/*
 * Serves the library rows and their receipt counts to a table view, and passes drops on to the
 * owner. Rows and counts arrive separately through setRows() and setCounts(); counts are kept by
 * library, not by row number, so they stay right when the rows change. The rules for drops stand
 * in both flags() and canDropMimeData() and have to agree.
 */
#include "LibrariesTableModel.h"

#include "QBUI/Shared/Symbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QMimeData>
#include <QPalette>

#include <algorithm>

namespace qb::app {

LibrariesTableModel::LibrariesTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

// Compares libraries position by position. A renamed library leaves the refs equal and sends
// dataChanged, so the view keeps its selection; an added, removed or moved one resets the model,
// and the view's selection is lost with it.
void LibrariesTableModel::setRows(QList<LibrariesRow> rows)
{
    if (rows == rows_)
        return;
    // The sizes are compared first because this form of std::equal reads as many elements from
    // rows_ as there are in rows.
    const bool sameLibraries = rows.size() == rows_.size() &&
                               std::equal(rows.cbegin(), rows.cend(), rows_.cbegin(),
                                          [](const auto& a, const auto& b) { return a.ref == b.ref; });
    if (!sameLibraries) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    // There is at least one row here: two empty lists are equal and have returned above.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
}

// Replaces the whole set, so a library missing from the new counts goes back to an empty cell.
void LibrariesTableModel::setCounts(QHash<LibraryRef, qint64> counts)
{
    if (counts == counts_)
        return;
    counts_ = std::move(counts);
    // Without rows the last index would be for row -1, so nothing is announced.
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, receipts), index(rowCount() - 1, receipts));
}

int LibrariesTableModel::rowOf(const LibraryRef& ref) const
{
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_[row].ref == ref)
            return row;
    }
    return -1;
}

// The pointer leads into rows_ and holds until the next setRows(). Any row number is accepted,
// including the -1 of an invalid index, which gives null.
const LibrariesRow* LibrariesTableModel::rowAt(int row) const
{
    return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr;
}

// A table has no rows below a cell, hence 0 for a valid parent.
int LibrariesTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int LibrariesTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant LibrariesTableModel::data(const QModelIndex& index, int role) const
{
    const LibrariesRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return {};
    const auto count = counts_.constFind(row->ref);
    // Greyed text for the "Where" and "Receipts" columns, and for the name too when the package is
    // missing.
    const bool secondary = index.column() != library || row->missing;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case library:
            return row->name;
        case where:
            return row->place;
        case receipts:
            // No count is shown as an empty cell, which differs from a counted 0.
            return count == counts_.cend() ? QString() : QLocale().toString(*count);
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == library)
            return ui::Symbols::icon(row->ref.isMain() ? u"books.vertical.fill" : u"books.vertical");
        return {};
    case Qt::ForegroundRole:
        if (secondary)
            return QApplication::palette().brush(QPalette::PlaceholderText);
        return {};
    case Qt::FontRole:
        // Digits of one width, so counts line up.
        if (index.column() == receipts)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (index.column() == receipts ? Qt::AlignTrailing : Qt::AlignLeading));
    default:
        return {};
    }
}

QVariant LibrariesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (section == receipts ? Qt::AlignTrailing : Qt::AlignLeading));
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case library:
        return tr("Library");
    case where:
        return tr("Where");
    case receipts:
        return tr("Receipts");
    }
    return {};
}

Qt::ItemFlags LibrariesTableModel::flags(const QModelIndex& index) const
{
    const LibrariesRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The view offers a drop on cells with this flag; it is the counterpart of the column and
    // missing tests in canDropMimeData().
    if (index.column() == library && !row->missing)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

// Replaces the base class's own item format, so that plain text is what the view looks for in a
// drag.
QStringList LibrariesTableModel::mimeTypes() const
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

Qt::DropActions LibrariesTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool LibrariesTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                          const QModelIndex& parent) const
{
    // Onto a found library's name cell only, never between rows; receipts
    // come as plain text.
    const QStringList types = mimeTypes();
    // Qt passes row -1 with a valid parent for a drop onto a cell, and a row of 0 or more for one
    // between rows. One of the two text formats is enough.
    if (!data || row != -1 || !parent.isValid() || parent.column() != library ||
        std::none_of(types.cbegin(), types.cend(),
                     [data](const QString& type) { return data->hasFormat(type); }))
        return false;
    const LibrariesRow* target = rowAt(parent.row());
    return target && !target->missing;
}

// The drop is checked again here, which is also what makes it right to use rowAt() without a null
// test. Without a handler the drop is refused.
bool LibrariesTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !dropHandler)
        return false;
    return dropHandler(*rowAt(parent.row()), *data);
}

} // namespace qb::app
