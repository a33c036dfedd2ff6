#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QListView>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>
#include <optional>

namespace qb::ui {

// The rows of a vocabulary pane's list, as values, and the list that shows
// them: one line (title, leading icon, trailing count or mark) or two (a
// caption line under the title). The pane builds the rows from its query;
// the list keeps the selection by id across filtering and new rows, as the
// panes need: ids the filter hides stay selected but are not reported as
// visible. Reordering by drag is offered when asked for; the list reports
// the move and the pane decides. GUI thread only.
struct ManagerRow {
    QUuid id;
    QString title;
    // A second line under the title, in the caption font; empty for none.
    QString caption;
    QIcon icon;
    // Right-aligned, in the secondary colour with tabular digits.
    QString trailingText;
    // A system symbol at the trailing edge, with its help and spoken name.
    QString trailingSymbol;
    QString trailingHelp;
    QString trailingName;
    // Drawn in the secondary colour (archived categories, rules switched off).
    bool secondary = false;
    // Compared by foldForMatching against the filter; the title when empty.
    QString filterText;
    // The folded filter text when the row's maker worked it out already
    // (off the GUI thread, for thousands of rows); none: folded here.
    std::optional<QString> filterKey;
};

class ManagerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        captionRole,
        trailingTextRole,
        trailingSymbolRole,
        secondaryRole,
    };

    explicit ManagerListModel(QObject* parent = nullptr);

    // Every row, before the filter.
    const QList<ManagerRow>& allRows() const { return rows_; }
    void setRows(QList<ManagerRow> rows);
    // The rows that pass the filter, in order.
    const QList<int>& visible() const { return visible_; }
    const ManagerRow& visibleRow(int row) const { return rows_[visible_[row]]; }
    // Folds `filter` and keeps the rows whose text contains it.
    void setFilter(const QString& filter);
    const QString& foldedFilter() const { return folded_; }
    // The visible row of the id; -1 when hidden or absent.
    int rowOf(const QUuid& id) const;

    bool reorderable() const { return reorderable_; }
    void setReorderable(bool reorderable) { reorderable_ = reorderable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    // Rows were dragged within the list: their positions before the move and
    // where they were dropped (a position before the move, 0 to the count).
    void moveRequested(const QList<int>& sources, int destination);

private:
    void refilter();

    QList<ManagerRow> rows_;
    // The folded filter text of each row.
    QStringList keys_;
    QList<int> visible_;
    QString folded_;
    bool reorderable_ = false;
};

// Draws a row: the icon, the title (secondary when asked), the caption line
// and the trailing text or symbol.
class ManagerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

class ManagerList : public QListView {
    Q_OBJECT

public:
    // `multiple`: several rows can be selected.
    ManagerList(bool multiple, QWidget* parent = nullptr);

    ManagerListModel& rows() const { return *model_; }
    void setRows(QList<ManagerRow> rows);
    void setFilter(const QString& filter);

    // The ids selected, the hidden ones included.
    const QSet<QUuid>& selection() const { return selection_; }
    void setSelection(const QSet<QUuid>& ids);
    // The visible rows whose id is selected, in list order.
    QList<QUuid> selectedVisible() const;

    // Reordering by drag; the pane answers moveRequested.
    void setReorderable(bool reorderable);

Q_SIGNALS:
    void selectionChangedByPerson();
    // The platform's delete command (Delete or Backspace) with the focus in
    // the list.
    void deletePressed();
    // A right-click on a row (none: on no row), at a global position.
    void menuRequested(const QUuid& id, const QPoint& global);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showSelection();

    ManagerListModel* model_;
    QSet<QUuid> selection_;
    bool showing_ = false;
};

} // namespace qb::ui
