#pragma once

#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptEditing/ListColumn.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;
class ListCellEditor;

// Starting in-cell edits in the receipt table and moving between cells:
// which column a cell is (by its header title), what is opened for it (a
// text field, a menu, a checkbox toggled, the receipt shown in the
// inspector), Tab, Shift-Tab and Return onwards through the editable cells
// that are not hidden (one row further at most), and the model's reloads
// held while a cell is edited and run once when editing ends.
//
// An edit follows its receipt: when the rows change under it all the same
// (a new query), the field moves to the receipt's new row, or ends with its
// commit when the receipt has left the table. The cells' custom fields and
// payment cards are the library's, read again after every change of its data.
//
// Works on the table the editor holds (ListCellEditor::table): a row is a
// row of the table's model, whose index holds the receipt's id under
// ReceiptTableRoles::receiptId (the model's rows in order stand in when it
// does not); a column is a visual index of the header. Installs itself as
// the editor's `advance` and `onEditingChanged`. Borrows the model and the
// editor, which must outlive it. GUI thread only.
class ListCellEditing : public QObject {
    Q_OBJECT

public:
    ListCellEditing(LibraryModel& model, ListCellEditor& editor, QObject* parent = nullptr);
    ~ListCellEditing() override;

    ListCellCommits& commits() { return commits_; }
    ListCellEditor& editor() const { return editor_; }

    // Starts an edit of the cell; true when it opened a text field or a
    // menu, toggled a checkbox or showed the receipt in the inspector, false
    // when the cell cannot be edited (from the keyboard, multi-line notes
    // and checkboxes are passed over).
    bool beginEditing(int row, int column, bool fromKeyboard);
    // Moves the edit on from the cell just left to the next editable cell
    // that is not hidden, in its row or the next one (forward) or previous one.
    void advanceEditing(int row, int column, bool forward);
    // The editor reports an edit started or really ended.
    void editingChanged(bool editing);

    // The table's primary action from the keyboard (Return) with the
    // receipts acted on: with exactly one, outside Recently Deleted, edits
    // the first editable column of its row. True when an edit started.
    bool editFromKeyboard(const QSet<QUuid>& ids);
    // The primary action from a double click on the cell: outside Recently
    // Deleted, edits the cell when its row's receipt is among the ids.
    bool editFromMouse(const QSet<QUuid>& ids, int row, int column);

    // The kind of the table's column at the visual index.
    ListColumn columnAt(int column) const;
    // The row of the receipt in the table; -1 when it has none.
    int rowOf(const QUuid& id) const;

private:
    std::shared_ptr<core::Receipt> receiptAt(int row) const;
    int rowCount() const;
    int columnCount() const;
    bool isHidden(int column) const;
    void scrollTo(int row, int column);
    bool canEditInScope() const;
    void install();
    // After the rows changed: the edit in progress to its receipt's new row.
    void followEditedReceipt();

    LibraryModel& model_;
    // The model may go first (its library closing): a hold is then no one's.
    QPointer<LibraryModel> alive_;
    ListCellEditor& editor_;
    ListCellCommits commits_;
    // The receipt of the edit in progress, or of the last one.
    std::optional<QUuid> edited_;
};

} // namespace qb::ui
