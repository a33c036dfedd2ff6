/*
 * Turns a click, Return or Tab on a table position into an edit of one receipt's value. A visual
 * column is resolved through the header to a column kind and a row to a receipt; beginEditing then
 * picks what to open from the two. The editor calls back into this object when a cell is left or
 * editing starts or ends, and the typed text goes to the commits object. The id in edited_ ties an
 * open editor to its receipt rather than to a row, so later row changes can be followed.
 */
#include "ListCellEditing.h"

#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptEditing/MerchantCompletion.h"
#include "ReceiptTableRoles.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace qb::ui {

using core::CustomFieldKind;
using Kind = ListColumn::Kind;

namespace {

// Line breaks of every kind keep a note out of the one-line cell editor.
bool holdsLineBreak(const QString& text)
{
    // The range takes in line feed, vertical tab, form feed and carriage return; the three single
    // values are next line, line separator and paragraph separator. Empty text gives false, so a
    // receipt without notes still gets the one-line editor.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t unit = c.unicode();
        return (unit >= 0x000A && unit <= 0x000D) || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
    });
}

} // namespace

ListCellEditing::ListCellEditing(LibraryModel& model, ListCellEditor& editor, QObject* parent)
    : QObject(parent)
    , model_(model)
    , alive_(&model)
    , editor_(editor)
    , commits_(model)
{
    install();
    commits_.reloadVocabulary();
    // A field added, renamed or archived and a card named in the settings
    // reach the cells with the save that stores them; a save of receipts
    // alone changes neither.
    connect(&model_, &LibraryModel::dataVersionChanged, this, [this] {
        if (!model_.lastDataChange().receiptsOnly)
            commits_.reloadVocabulary();
    });
    connect(&model_, &LibraryModel::rowsChanged, this, &ListCellEditing::followEditedReceipt);
}

ListCellEditing::~ListCellEditing()
{
    // Destroyed in the middle of an edit, this object would otherwise leave its hold on the
    // model's reloads.
    if (alive_)
        model_.releaseReloads(this);
}

void ListCellEditing::followEditedReceipt()
{
    // edited_ keeps its id after an edit ends, so it cannot tell by itself whether one is in
    // progress.
    const bool editing = editor_.isEditing() || editor_.menuOpen();
    // A page added at the end moves no row.
    if (!editing || !edited_ || model_.lastRowsChange().kind == LibraryModel::RowsChange::Kind::appended)
        return;
    const int row = rowOf(*edited_);
    if (row >= 0) {
        editor_.moveToRow(row);
        return;
    }
    // Gone from the table: what was typed still goes to its receipt, unless
    // that receipt was deleted for good.
    const auto receipt = model_.receiptsWithIDs({*edited_});
    // The lookup goes by id and not through the rows, so a receipt that has merely dropped out of
    // the list's query is still found and keeps its typed text.
    if (receipt.isEmpty() || receipt.first()->isDeleted())
        editor_.endEditing(false);
    editor_.moveToRow(std::nullopt);
}

void ListCellEditing::install()
{
    // The editor outlives this object and keeps both callbacks; the guarded pointer turns them
    // into no-ops once this object is gone.
    QPointer<ListCellEditing> self(this);
    editor_.setOnEditingChanged([self](bool editing) {
        if (self)
            self->editingChanged(editing);
    });
    editor_.setAdvance([self](int row, int column, bool forward) {
        if (self)
            self->advanceEditing(row, column, forward);
    });
}

int ListCellEditing::rowCount() const
{
    const QTableView* table = editor_.table();
    return table && table->model() ? table->model()->rowCount() : 0;
}

int ListCellEditing::columnCount() const
{
    const QTableView* table = editor_.table();
    // Hidden sections are counted too, so visual indexes run over all of them and callers test
    // isHidden for each.
    return table && table->model() ? table->horizontalHeader()->count() : 0;
}

bool ListCellEditing::isHidden(int column) const
{
    const QTableView* table = editor_.table();
    // Without a table every column counts as hidden. The header wants a logical index here: if the
    // user dragged logical column 2 to the front, visual 0 has to be asked about as 2.
    return !table ||
           table->horizontalHeader()->isSectionHidden(table->horizontalHeader()->logicalIndex(column));
}

ListColumn ListCellEditing::columnAt(int column) const
{
    const QTableView* table = editor_.table();
    if (!table || !table->model() || column < 0 || column >= columnCount())
        return ListColumn();
    const int logical = table->horizontalHeader()->logicalIndex(column);
    const QString title = table->model()->headerData(logical, Qt::Horizontal).toString();
    return ListColumn::forTitle(title, commits_.customFields());
}

std::shared_ptr<core::Receipt> ListCellEditing::receiptAt(int row) const
{
    const QTableView* table = editor_.table();
    if (!table || !table->model() || row < 0 || row >= rowCount())
        return nullptr;
    const QUuid id = table->model()->index(row, 0).data(ReceiptTableRoles::receiptId).toUuid();
    // The table shows the model's rows in their order, unless a proxy
    // reorders them.
    const auto inPlace = model_.rows().value(row);
    // A row past the model's rows gives null here when the table holds no id. With a proxy that
    // shows the model's row 5 at table row 0, the ids differ and the search below finds the
    // receipt.
    if (id.isNull() || (inPlace && inPlace->id() == id))
        return inPlace;
    for (const auto& receipt : model_.rows()) {
        if (receipt->id() == id)
            return receipt;
    }
    return nullptr;
}

int ListCellEditing::rowOf(const QUuid& id) const
{
    const QTableView* table = editor_.table();
    if (!table || !table->model())
        return -1;
    const QAbstractItemModel& rows = *table->model();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QUuid held = rows.index(row, 0).data(ReceiptTableRoles::receiptId).toUuid();
        // Mirrors receiptAt: a row without an id is compared through the model's receipt at the
        // same position, and a position past the model's rows matches nothing.
        if (held.isNull() ? model_.rows().value(row) && model_.rows().value(row)->id() == id : held == id)
            return row;
    }
    return -1;
}

void ListCellEditing::scrollTo(int row, int column)
{
    QTableView* table = editor_.table();
    if (!table || !table->model())
        return;
    table->scrollTo(table->model()->index(row, table->horizontalHeader()->logicalIndex(column)));
}

bool ListCellEditing::canEditInScope() const
{
    // beginEditing does not test this itself; editFromKeyboard and editFromMouse do so before they
    // call it.
    return model_.scope().kind() != core::ReceiptFilter::Scope::Kind::recentlyDeleted;
}

bool ListCellEditing::beginEditing(int row, int column, bool fromKeyboard)
{
    if (!editor_.table() || column < 0 || column >= columnCount())
        return false;
    const std::shared_ptr<core::Receipt> receipt = receiptAt(row);
    if (!receipt)
        return false;
    // Taken once and captured by the commit below, so text is read back in the locale it was
    // formatted in, even if the current one changes during the edit.
    const foundation::Locale locale = foundation::Locale::current();
    const ListColumn kind = columnAt(column);

    std::shared_ptr<core::CustomField> field;
    if (kind.kind() == Kind::other)
        return false;
    if (kind.kind() == Kind::custom) {
        field = commits_.customField(kind.customField());
        if (!field)
            return false;
    }
    if (kind.kind() == Kind::notes && holdsLineBreak(receipt->notes().value_or(QString()))) {
        // The inspector edits notes of several lines.
        if (fromKeyboard)
            return false;
        model_.focusReceipt(receipt->id());
        return true;
    }
    if (field && field->kind() == CustomFieldKind::checkbox) {
        if (fromKeyboard)
            return false;
        commits_.toggleCustomCheckbox(field, receipt);
        return true;
    }

    if (const auto text = commits_.textEditor(kind, *receipt, locale)) {
        ListCellEditor::Completion completion;
        if (text->completesMerchants) {
            QPointer<LibraryModel> model(&model_);
            completion = [model](const QString& typed) -> std::optional<QString> {
                return model ? completeMerchantName(typed, model->mainContext()) : std::nullopt;
            };
        }
        // The commit captures the column kind and the receipt, not the row and column, so it
        // reaches the right value after rows or columns have moved.
        QPointer<ListCellCommits> commits(&commits_);
        // Set before the editor opens, so that followEditedReceipt already knows the new receipt
        // if the rows change from then on.
        edited_ = receipt->id();
        editor_.beginEditing(text->text, row, column, text->alignment, std::move(completion),
                             [commits, kind, receipt, locale](const QString& typed) {
                                 if (commits)
                                     (void)commits->commitText(kind, receipt, typed, locale);
                             });
        return true;
    }
    const bool menuColumn = kind.kind() == Kind::category || kind.kind() == Kind::book ||
                            kind.kind() == Kind::paidWith || kind.kind() == Kind::tags ||
                            kind.kind() == Kind::documentType ||
                            (field && field->kind() == CustomFieldKind::choice);
    if (!menuColumn)
        return false;
    edited_ = receipt->id();
    editor_.showMenu(commits_.menuItems(kind, receipt), row, column, fromKeyboard);
    return true;
}

void ListCellEditing::advanceEditing(int row, int column, bool forward)
{
    if (!editor_.table() || row < 0 || row >= rowCount())
        return;
    const int step = forward ? 1 : -1;
    const int columns = columnCount();
    // From column 2 of 5, forward tries 3 and 4, backward 1 and 0. beginEditing both tests and
    // opens a cell, so the first true ends the walk.
    for (int next = column + step; next >= 0 && next < columns; next += step) {
        if (!isHidden(next) && beginEditing(row, next, true)) {
            scrollTo(row, next);
            return;
        }
    }
    const int nextRow = row + step;
    const auto receipt = receiptAt(nextRow);
    // Past the last row, or before the first, there is no receipt: the selection stays as it is
    // and no edit starts.
    if (!receipt)
        return;
    editor_.setSelectedByEditing(receipt->id());
    model_.setSelection({receipt->id()});
    scrollTo(nextRow, column);
    // Enters the new row at its near end: with 5 columns, forward starts at 0 and backward at 4.
    for (int next = forward ? 0 : columns - 1; next >= 0 && next < columns; next += step) {
        if (!isHidden(next) && beginEditing(nextRow, next, true)) {
            scrollTo(nextRow, next);
            return;
        }
    }
    // The row's cells were all passed over: editing ends here, on that row.
    editor_.setSelectedByEditing(std::nullopt);
}

void ListCellEditing::editingChanged(bool editing)
{
    // Letting go runs a reload that waited for the edit, once.
    if (editing)
        model_.holdReloads(this);
    else
        model_.releaseReloads(this);
}

bool ListCellEditing::editFromKeyboard(const QSet<QUuid>& ids)
{
    if (ids.size() != 1 || !canEditInScope())
        return false;
    // Puts this object's callbacks back on the editor before an edit starts, since advancing and
    // holding reloads depend on them.
    install();
    const int row = rowOf(*ids.cbegin());
    if (row < 0)
        return false;
    for (int column = 0; column < columnCount(); ++column) {
        if (!isHidden(column) && beginEditing(row, column, true)) {
            scrollTo(row, column);
            return true;
        }
    }
    return false;
}

bool ListCellEditing::editFromMouse(const QSet<QUuid>& ids, int row, int column)
{
    if (!canEditInScope())
        return false;
    const auto receipt = receiptAt(row);
    // The row is resolved again at this moment, so a position that now shows another receipt than
    // those acted on is refused.
    if (!receipt || !ids.contains(receipt->id()))
        return false;
    install();
    return beginEditing(row, column, false);
}

} // namespace qb::ui
