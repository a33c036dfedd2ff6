#pragma once

#include "ListMenuItem.h"

#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QUuid>

#include <functional>
#include <optional>

namespace qb::ui {

// The one in-cell editor of a receipt table: lays a plain line edit over a
// cell, completes typed text inline, turns Escape into cancel and Return,
// Tab and Shift-Tab into commit-and-move, shows a choice menu at a cell, and
// tells its owner when editing starts and when it has really ended. It knows
// nothing of receipts: per cell it is given the text, the alignment, an
// optional completion and the commit; its owner installs `advance` (where
// moving on goes) and `onEditingChanged`.
//
// Cells are (row, column) with the column a visual index of the table's
// header (hidden columns counted). Nothing happens while no table is set;
// the table is held weakly. The line edit lives in the table's viewport and
// the menu is a child of the table; the editor deletes each when it ends
// it, and both when it is destroyed. GUI thread only.
class ListCellEditor : public QObject {
    Q_OBJECT

public:
    using Commit = std::function<void(const QString& text)>;
    // Given the text as typed, a full text to offer; none for no suggestion.
    using Completion = std::function<std::optional<QString>(const QString& typed)>;
    using Advance = std::function<void(int row, int column, bool forward)>;
    using EditingChanged = std::function<void(bool editing)>;

    struct Cell {
        int row = -1;
        int column = -1;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    explicit ListCellEditor(QObject* parent = nullptr);
    ~ListCellEditor() override;

    QTableView* table() const { return table_; }
    void setTable(QTableView* table);

    // Starts editing the cell with `text`, ending any edit in progress with
    // its commit first. Does nothing without a table or for a negative cell.
    void beginEditing(const QString& text, int row, int column, Qt::Alignment alignment,
                      Completion completion, Commit commit);
    // Ends the edit in progress, if any; with `commit`, a text that differs
    // from the one the edit started with goes to the commit.
    void endEditing(bool commit);
    // Shows the items as a menu under the cell, ending an edit in progress
    // with its commit first. With `advancing`, choosing an item moves on to
    // the next cell. Nothing happens for no items, a negative cell or
    // without a table (an edit in progress goes on).
    void showMenu(const QList<ListMenuItem>& items, int row, int column, bool advancing);

    // The receipt of the edit in progress (a field or a menu) now stands at
    // `row`, after the table's rows changed under it: the field moves with
    // it and a menu's choice moves on from there. None: its receipt left the
    // table; a field ends with its commit, a menu closes without a choice.
    void moveToRow(std::optional<int> row);

    // The line edit laid over the cell; nullptr while nothing is edited.
    QLineEdit* field() const { return field_; }
    bool isEditing() const { return field_ != nullptr; }
    bool menuOpen() const { return menu_ != nullptr; }
    // The menu on screen, for the owner's tests; nullptr when none.
    QMenu* menu() const { return menu_; }
    // The text the last edit started with, and its cell.
    const QString& original() const { return original_; }
    const std::optional<Cell>& cell() const { return cell_; }

    void setAdvance(Advance advance) { advance_ = std::move(advance); }
    void setOnEditingChanged(EditingChanged changed) { onEditingChanged_ = std::move(changed); }
    // The receipt whose row the editing itself selected; the list keeps the
    // edit going when the selection becomes exactly that receipt.
    const std::optional<QUuid>& selectedByEditing() const { return selectedByEditing_; }
    void setSelectedByEditing(std::optional<QUuid> id) { selectedByEditing_ = std::move(id); }

    // How many leading UTF-16 units of `suggestion` say what `typed` says,
    // ignoring case, diacritics and width; none when no beginning does (or
    // `typed` folds to nothing).
    static std::optional<qsizetype> matchedPrefixLength(const QString& typed, const QString& suggestion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishAndAdvance(bool forward);
    void complete(const QString& text);
    void placeField();
    void menuClosed(bool chosen, bool advancing);
    void scheduleEndReport();

    QPointer<QTableView> table_;
    QPointer<QLineEdit> field_;
    // The same field as a plain object: compared in eventFilter(), which
    // also sees the field's last events while it is being destroyed.
    QPointer<QObject> fieldObject_;
    Commit commit_;
    QString original_;
    std::optional<Cell> cell_;
    QPointer<QMenu> menu_;
    // The cell of the menu on screen; none once its receipt left the table.
    std::optional<Cell> menuCell_;
    Advance advance_;
    std::optional<QUuid> selectedByEditing_;
    EditingChanged onEditingChanged_;
    Completion completion_;
    qsizetype typedLength_ = 0;
    QList<QMetaObject::Connection> tableConnections_;
};

} // namespace qb::ui
