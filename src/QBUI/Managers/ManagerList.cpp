/*
 * Provides the list the manager panes share: a filterable model, a delegate that paints its rows,
 * and a view that remembers the selection by id. The model keeps all rows and a table of the
 * visible ones, and a filter or new rows rebuild that table inside a model reset. After a reset
 * the view selects again whichever remembered ids are visible. The list changes no data itself:
 * drags, the delete key and menu requests go out as signals for the owner to act on.
 */
#include "ManagerList.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "QBCore/Queries/TextMatching.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace qb::ui {

namespace {

// The drag's private format, holding row positions as text. Drops that lack it are refused.
const QString rowsMime = QStringLiteral("application/x-tallyworth-manager-rows");
// In points. The painting and the help area of the trailing mark both use these two, so they stay
// in step.
constexpr int iconExtent = 16;
constexpr int margin = 6;

} // namespace

ManagerListModel::ManagerListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

// rows_, keys_ and visible_ change together within one reset, so the view does not see positions
// that belong to the former rows.
void ManagerListModel::setRows(QList<ManagerRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // Folded once, so that a keystroke in the filter only compares.
    keys_.clear();
    keys_.reserve(rows_.size());
    // A row's own filterKey is taken as it stands and so must already be folded; otherwise the
    // filter text is folded, or the title when there is none.
    for (const ManagerRow& row : std::as_const(rows_))
        keys_.append(row.filterKey
                         ? *row.filterKey
                         : core::foldForMatching(row.filterText.isEmpty() ? row.title : row.filterText));
    refilter();
    endResetModel();
}

void ManagerListModel::setFilter(const QString& filter)
{
    const QString folded = core::foldForMatching(filter);
    // A filter that folds to the same text skips the reset, which would make the view rebuild for
    // nothing.
    if (folded == folded_)
        return;
    beginResetModel();
    folded_ = folded;
    refilter();
    endResetModel();
}

// visible_ maps a row of the view to an index in rows_, in the same order. With Rent, Fuel and
// Travel and the filter "el" it holds 1 and 2, so view row 0 is Fuel. Callers wrap this in a model
// reset.
void ManagerListModel::refilter()
{
    visible_.clear();
    visible_.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) {
        if (folded_.isEmpty() || keys_[i].contains(folded_))
            visible_.append(i);
    }
}

// Gives the position in the view, not in rows_; -1 means the id is unknown or hidden by the
// filter.
int ManagerListModel::rowOf(const QUuid& id) const
{
    for (int i = 0; i < visible_.size(); ++i) {
        if (rows_[visible_[i]].id == id)
            return i;
    }
    return -1;
}

int ManagerListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

// Positions here are view rows; visibleRow translates them through visible_.
QVariant ManagerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= visible_.size())
        return {};
    const ManagerRow& row = visibleRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::DecorationRole:
        return row.icon.isNull() ? QVariant() : QVariant(row.icon);
    case Qt::ToolTipRole:
        return row.trailingHelp.isEmpty() ? QVariant()
                                          : QVariant(ScreenStyle::plainToolTip(row.trailingHelp));
    // A screen reader gets the row's parts as one phrase, since the delegate paints them and they
    // are not widgets. Empty parts are skipped, so no stray commas are read.
    case Qt::AccessibleTextRole: {
        QStringList spoken{row.title};
        for (const QString& part : {row.caption, row.trailingText, row.trailingName}) {
            if (!part.isEmpty())
                spoken.append(part);
        }
        return spoken.join(QStringLiteral(", "));
    }
    case idRole:
        return row.id;
    case captionRole:
        return row.caption;
    case trailingTextRole:
        return row.trailingText;
    case trailingSymbolRole:
        return row.trailingSymbol;
    case secondaryRole:
        return row.secondary;
    default:
        return {};
    }
}

Qt::ItemFlags ManagerListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Rows can be dragged but take no drop themselves. The invalid index, which stands for the
    // list as a whole, takes it, so a row lands between others.
    if (reorderable_)
        flags |= index.isValid() ? Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
    return flags;
}

Qt::DropActions ManagerListModel::supportedDropActions() const
{
    return reorderable_ ? Qt::MoveAction : Qt::IgnoreAction;
}

QStringList ManagerListModel::mimeTypes() const
{
    return {rowsMime};
}

// Writes view positions, so dragging rows 0 and 2 gives "0,2". They hold only while the rows stay
// as they are. The caller owns the returned object.
QMimeData* ManagerListModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList positions;
    for (const QModelIndex& index : indexes) {
        if (index.isValid())
            positions.append(QString::number(index.row()));
    }
    auto* data = new QMimeData;
    data->setData(rowsMime, positions.join(u',').toUtf8());
    return data;
}

bool ManagerListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                       const QModelIndex&) const
{
    return reorderable_ && data && data->hasFormat(rowsMime);
}

// Changes no rows: it only turns the drop into moveRequested, sent on a later turn of the event
// loop. The timer is tied to the model, so nothing is sent if the model is destroyed first.
bool ManagerListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, 0, parent))
        return false;
    // The positions keep the order in which the view listed the dragged rows, which need not be
    // ascending.
    QList<int> sources;
    for (const QString& part : QString::fromUtf8(data->data(rowsMime)).split(u',', Qt::SkipEmptyParts))
        sources.append(part.toInt());
    // Dropped on a row: before it; below the last row: at the end.
    int destination = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
    // The pane renumbers and rebuilds the rows once the view has finished
    // with the drop; answering false keeps the view from removing rows.
    QTimer::singleShot(0, this, [this, sources, destination] { Q_EMIT moveRequested(sources, destination); });
    return false;
}

// Works from the edges inwards: icon at the left, mark and trailing text at the right, each taking
// its width off the area. The title and caption get what is left and are shortened with an
// ellipsis.
void ManagerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // The background and selection as the style draws them; the row's own
    // parts are drawn here.
    base.text.clear();
    base.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    // The muted colour is the main one made partly transparent, so it suits both plain and
    // selected rows; on a selection it stays stronger, at 0.8 against 0.55.
    QColor secondary = primary;
    secondary.setAlphaF(selected ? 0.8 : 0.55);

    QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    painter->save();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const QRect iconRect(area.left(), area.top() + (area.height() - iconExtent) / 2, iconExtent,
                             iconExtent);
        icon.paint(painter, iconRect);
        // QRect::right is the last point inside, hence the extra 1. In a row starting at 0 the
        // icon covers 6 to 21 and the text begins at 28, leaving a gap of 6.
        area.setLeft(iconRect.right() + 1 + margin);
    }
    const QString symbol = index.data(ManagerListModel::trailingSymbolRole).toString();
    if (!symbol.isEmpty()) {
        // In a row 200 wide the area ends at 193, so the mark covers 178 to 193 and the rest ends
        // at 171. helpEvent computes the same place again and must follow a change here.
        const QRect iconRect(area.right() - iconExtent + 1, area.top() + (area.height() - iconExtent) / 2,
                             iconExtent, iconExtent);
        Symbols::icon(symbol).paint(painter, iconRect, Qt::AlignCenter,
                                    selected ? QIcon::Selected : QIcon::Disabled);
        area.setRight(iconRect.left() - 1 - margin);
    }
    const QString trailing = index.data(ManagerListModel::trailingTextRole).toString();
    if (!trailing.isEmpty()) {
        const QFont digits = ScreenStyle::tabularDigits(option.font);
        painter->setFont(digits);
        painter->setPen(secondary);
        // Measured in the same font it is drawn in, so the text fits its rectangle exactly and is
        // not shortened.
        const int width = QFontMetrics(digits).horizontalAdvance(trailing);
        painter->drawText(QRect(area.right() - width + 1, area.top(), width, area.height()),
                          Qt::AlignVCenter | Qt::AlignRight, trailing);
        area.setRight(area.right() - width - margin);
    }
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString caption = index.data(ManagerListModel::captionRole).toString();
    const bool dim = index.data(ManagerListModel::secondaryRole).toBool();
    const QFontMetrics metrics(option.font);
    painter->setFont(option.font);
    painter->setPen(dim ? secondary : primary);
    if (caption.isEmpty()) {
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          metrics.elidedText(title, Qt::ElideRight, area.width()));
    } else {
        // Title and caption are centred as one block. With line heights of 16 and 14 the block is
        // 16 + 2 + 14 = 32 high, and in a row of 44 it starts 6 below the top.
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const QFontMetrics smallMetrics(small);
        const int height = metrics.height() + 2 + smallMetrics.height();
        const int top = area.top() + (area.height() - height) / 2;
        painter->drawText(QRect(area.left(), top, area.width(), metrics.height()),
                          Qt::AlignLeft | Qt::TextSingleLine,
                          metrics.elidedText(title, Qt::ElideRight, area.width()));
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(QRect(area.left(), top + metrics.height() + 2, area.width(), smallMetrics.height()),
                          Qt::AlignLeft | Qt::TextSingleLine,
                          smallMetrics.elidedText(caption, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

// Has to leave room for what paint draws. With a line height of 16 a plain row is 26 high and one
// with a caption 16 * 2 + 12 = 44; a larger font of 20 gives a plain row 30.
QSize ManagerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    const bool twoLines = !index.data(ManagerListModel::captionRole).toString().isEmpty();
    const int height = twoLines ? metrics.height() * 2 + 12 : std::max(metrics.height() + 10, 26);
    return QSize(200, height);
}

bool ManagerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The mark's help text, only over the mark.
    const QString help = index.data(Qt::ToolTipRole).toString();
    if (event->type() == QEvent::ToolTip && !help.isEmpty()) {
        // In a row 200 wide this runs from 177 to 198, which covers the mark and most of the
        // margin beside it, over the full height.
        const QRect mark(option.rect.right() - margin - iconExtent, option.rect.top(), iconExtent + margin,
                         option.rect.height());
        if (mark.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), help, view);
            return true;
        }
        // Answering true without a tip keeps the base class from showing the help text over the
        // rest of the row.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

ManagerList::ManagerList(bool multiple, QWidget* parent)
    : QListView(parent)
    , model_(new ManagerListModel(this))
{
    setModel(model_);
    setItemDelegate(new ManagerRowDelegate(this));
    setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A request away from the rows sends a null id, so the owner can tell the empty area from a
    // row. The position is sent in screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = indexAt(position);
        Q_EMIT menuRequested(index.isValid() ? index.data(ManagerListModel::idRole).toUuid() : QUuid(),
                             viewport()->mapToGlobal(position));
    });
    // Applies only the difference to selection_, so ids hidden by the filter are untouched.
    // Changes made by showSelection are ignored, as selection_ already holds them.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                if (showing_)
                    return;
                for (const QModelIndex& index : deselected.indexes())
                    selection_.remove(index.data(ManagerListModel::idRole).toUuid());
                for (const QModelIndex& index : selected.indexes())
                    selection_.insert(index.data(ManagerListModel::idRole).toUuid());
                Q_EMIT selectionChangedByPerson();
            });
    // A reset clears the view's selection without raising selectionChanged, so selection_ survives
    // it. Connecting after setModel lets the view deal with the reset before the selection is put
    // back.
    connect(model_, &ManagerListModel::modelReset, this, &ManagerList::showSelection);
}

// Ids whose rows are gone stay in selection_, so an owner should check them against its own data.
void ManagerList::setRows(QList<ManagerRow> rows)
{
    // Rows of one line are all as high: the view then measures one of them,
    // not each of thousands.
    const bool oneLine = std::none_of(rows.cbegin(), rows.cend(),
                                      [](const ManagerRow& row) { return !row.caption.isEmpty(); });
    setUniformItemSizes(oneLine);
    model_->setRows(std::move(rows));
}

void ManagerList::setFilter(const QString& filter)
{
    model_->setFilter(filter);
}

// Does not raise selectionChangedByPerson; a caller that shows details of the selection has to
// refresh them itself.
void ManagerList::setSelection(const QSet<QUuid>& ids)
{
    selection_ = ids;
    showSelection();
}

// Walks the visible rows, so the ids come in the order on screen and leave out those the filter
// hides.
QList<QUuid> ManagerList::selectedVisible() const
{
    QList<QUuid> ids;
    if (selection_.isEmpty())
        return ids;
    for (int row = 0; row < model_->visible().size(); ++row) {
        const QUuid& id = model_->visibleRow(row).id;
        if (selection_.contains(id))
            ids.append(id);
    }
    return ids;
}

// Model and view have to agree: the model's flags let rows be picked up and dropped, the view's
// settings start the drag and show where it would land.
void ManagerList::setReorderable(bool reorderable)
{
    model_->setReorderable(reorderable);
    setDragEnabled(reorderable);
    setAcceptDrops(reorderable);
    setDropIndicatorShown(reorderable);
    setDragDropMode(reorderable ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void ManagerList::showSelection()
{
    // The view shows the visible rows of the selection; the ids it hides
    // stay selected.
    showing_ = true;
    // Gathered first and applied in one call, so the view updates once rather than once for each
    // id.
    QItemSelection shown;
    for (const QUuid& id : std::as_const(selection_)) {
        const int row = model_->rowOf(id);
        if (row >= 0)
            shown.select(model_->index(row), model_->index(row));
    }
    selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
    // Gives the keyboard a starting point on a selected row; NoUpdate moves the current row
    // without altering the selection. The ids come from an unordered set, so with several selected
    // it may be any of them.
    if (!shown.isEmpty())
        selectionModel()->setCurrentIndex(shown.indexes().first(), QItemSelectionModel::NoUpdate);
    // Cleared only after both calls, since either could report a change that would pass for the
    // person's own.
    showing_ = false;
}

// Backspace counts as well, because the key marked delete on a Mac keyboard sends it. The list
// removes nothing; the owner decides what to do.
void ManagerList::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        Q_EMIT deletePressed();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace qb::ui
