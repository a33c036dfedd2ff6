/*
 * Opens a text field or a pop-up menu over a table cell and hands the result to the caller's
 * callbacks. Either kind of opening first commits a field still in use; keys, loss of focus and a
 * vanished row all end it through endEditing. Cells are remembered by row and visual column, so
 * placeField can find them again after a scroll or a moved column. The report that editing ended
 * waits for the event loop, which lets a move from cell to cell pass as one stretch. setTable
 * comes first: without a table and model nothing opens.
 */
#include "ListCellEditor.h"

#include "QBUI/Shared/MenuText.h"

#include "Platform/Foundation/Text.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <utility>

namespace qb::ui {

namespace {

QModelIndex cellIndex(const QTableView& table, int row, int column)
{
    if (!table.model())
        return {};
    // Columns arrive by their place on screen, while the model counts them in its own order: with
    // the third column dragged to the front, visual 0 is logical 2.
    return table.model()->index(row, table.horizontalHeader()->logicalIndex(column));
}

} // namespace

// Counts characters of the suggestion, not of the typed text, since the caller selects from there
// on. For "ab" against "abcd", length 1 gives "a", length 2 gives "ab", and the answer is 2.
std::optional<qsizetype> ListCellEditor::matchedPrefixLength(const QString& typed, const QString& suggestion)
{
    const QString folded = foundation::text::foldForContains(typed);
    if (folded.isEmpty())
        return std::nullopt;
    // Folding may change lengths (a ligature, a decomposed accent), so the
    // shortest beginning that folds to the typed text is searched.
    for (qsizetype length = 1; length <= suggestion.size(); ++length) {
        const QString prefix = foundation::text::foldForContains(QStringView(suggestion).left(length));
        if (prefix == folded)
            return length;
        // Once the folded beginning is longer than the typed text, adding characters will not
        // bring it back, so the search ends without a match.
        if (prefix.size() > folded.size())
            break;
    }
    return std::nullopt;
}

ListCellEditor::ListCellEditor(QObject* parent)
    : QObject(parent)
{}

ListCellEditor::~ListCellEditor()
{
    // Deleting a focused field can send it a FocusOut; with the filter still in place that would
    // run endEditing during destruction. An open edit is dropped here, not committed.
    if (field_)
        field_->removeEventFilter(this);
    delete field_.data();
    delete menu_.data();
}

void ListCellEditor::setTable(QTableView* table)
{
    if (table_ == table)
        return;
    // Runs while `table_` is still the old table, so the edit is committed and the keyboard goes
    // back to the table it came from.
    endEditing(true);
    for (const auto& connection : std::as_const(tableConnections_))
        disconnect(connection);
    tableConnections_.clear();
    table_ = table;
    if (!table)
        return;
    // The field follows its cell when the table scrolls or its columns change.
    const auto follow = [this] { placeField(); };
    tableConnections_ << connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow)
                      << connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, follow)
                      << connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, follow)
                      << connect(table->horizontalHeader(), &QHeaderView::sectionMoved, this, follow)
                      << connect(table->verticalHeader(), &QHeaderView::sectionResized, this, follow);
}

void ListCellEditor::beginEditing(const QString& text, int row, int column, Qt::Alignment alignment,
                                  Completion completion, Commit commit)
{
    if (!table_ || !table_->model() || row < 0 || column < 0)
        return;
    endEditing(true);

    // A child of the viewport, because visualRect answers in viewport coordinates.
    auto* field = new QLineEdit(table_->viewport());
    field->setText(text);
    field->setAlignment(alignment | Qt::AlignVCenter);
    field->setFrame(true);
    field->setAutoFillBackground(true);
    field->setBackgroundRole(QPalette::Base);
    const int logical = table_->horizontalHeader()->logicalIndex(column);
    field->setAccessibleName(table_->model()->headerData(logical, Qt::Horizontal).toString());
    field->installEventFilter(this);
    connect(field, &QLineEdit::textEdited, this, &ListCellEditor::complete);

    field_ = field;
    fieldObject_ = field;
    commit_ = std::move(commit);
    completion_ = std::move(completion);
    // Starts at the full length, so deleting from the initial text does not count as typing and
    // brings up no completion.
    typedLength_ = text.size();
    original_ = text;
    cell_ = Cell{row, column};
    placeField();
    field->show();

    if (onEditingChanged_)
        onEditingChanged_(true);
    // The callback may have closed this field or opened another; only a field still current may
    // take the focus.
    if (field_ == field) {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
}

void ListCellEditor::endEditing(bool commit)
{
    if (!field_)
        return;
    QLineEdit* field = field_;
    const QString text = field->text();
    // Everything is taken out of the members before the field is touched. Hiding it moves the
    // focus, and the action may open another editor; either could come back here, and then finds
    // no field, so the text is committed once.
    const Commit action = std::move(commit_);
    field_ = nullptr;
    fieldObject_ = nullptr;
    commit_ = {};
    completion_ = {};

    field->removeEventFilter(this);
    disconnect(field, nullptr, this, nullptr);
    // The table takes the keyboard back before the field goes, so the focus
    // does not wander to the next widget of the window.
    if (field->hasFocus() && table_)
        table_->setFocus(Qt::OtherFocusReason);
    field->hide();
    // Not deleted at once, because this can run inside the field's own key or focus event.
    field->deleteLater();

    // A text left as it was is not committed, so merely passing through a cell stores nothing.
    if (commit && text != original_ && action)
        action(text);
    scheduleEndReport();
}

void ListCellEditor::showMenu(const QList<ListMenuItem>& items, int row, int column, bool advancing)
{
    if (!table_ || !table_->model() || row < 0 || column < 0 || items.isEmpty())
        return;
    endEditing(true);

    auto* menu = new QMenu(table_);
    menu_ = menu;
    if (onEditingChanged_)
        onEditingChanged_(true);

    // Shared by the actions and the close handler: it tells a choice from a dismissed menu.
    auto chosen = std::make_shared<bool>(false);
    for (const ListMenuItem& item : items) {
        switch (item.kind) {
        case ListMenuItem::Kind::choice: {
            QAction* action = menu->addAction(menuText(item.title));
            // Only the current value carries a mark; the others show none.
            action->setCheckable(item.marked);
            action->setChecked(item.marked);
            connect(action, &QAction::triggered, menu, [chosen, run = item.action] {
                *chosen = true;
                if (run)
                    run();
            });
            break;
        }
        case ListMenuItem::Kind::heading:
            menu->addSection(menuText(item.title));
            break;
        case ListMenuItem::Kind::separator:
            menu->addSeparator();
            break;
        }
    }
    // A menu hides before its chosen action runs; what follows the choice
    // waits for the turn after both.
    menuCell_ = Cell{row, column};
    connect(menu, &QMenu::aboutToHide, this, [this, menu, chosen, advancing] {
        QTimer::singleShot(0, this, [this, menu, chosen, advancing] {
            // Only compared, to see whether showMenu has put another menu in place during the
            // delay.
            if (menu_ != menu) {
                // A newer menu took its place; this one only goes.
                menu->deleteLater();
                return;
            }
            menu_ = nullptr;
            menu->deleteLater();
            menuClosed(*chosen, advancing);
        });
    });
    const QRect rect = table_->visualRect(cellIndex(*table_, row, column));
    // popup returns at once, so the cell and the aboutToHide connection have to be set before it.
    menu->popup(table_->viewport()->mapToGlobal(rect.bottomLeft()));
}

void ListCellEditor::menuClosed(bool chosen, bool advancing)
{
    // Taken out before advancing, since `advance_` may open a menu that sets its own cell. An
    // empty cell means the row is gone, and nothing advances.
    const std::optional<Cell> cell = std::exchange(menuCell_, std::nullopt);
    if (advancing && chosen && cell && advance_)
        advance_(cell->row, cell->column, true);
    scheduleEndReport();
}

void ListCellEditor::moveToRow(std::optional<int> row)
{
    if (field_ && cell_) {
        if (row) {
            cell_->row = *row;
            placeField();
        } else {
            // The row is gone from the table, but the typed text is still handed to its commit.
            endEditing(true);
        }
    }
    if (menu_ && menuCell_) {
        if (row) {
            menuCell_->row = *row;
        } else {
            // Reset before closing, so menuClosed finds no cell to advance from.
            menuCell_.reset();
            menu_->close();
        }
    }
}

bool ListCellEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (!fieldObject_ || watched != fieldObject_.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        const int code = key->key();
        const bool handled = code == Qt::Key_Escape || code == Qt::Key_Return || code == Qt::Key_Enter ||
                             code == Qt::Key_Tab || code == Qt::Key_Backtab;
        if (!handled)
            break;
        // Keep window shortcuts from taking these keys from the field.
        key->accept();
        // Qt asks with ShortcutOverride before it sends the KeyPress. Only the KeyPress acts;
        // otherwise one Return would finish and advance twice.
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (code == Qt::Key_Escape)
            endEditing(false);
        else
            finishAndAdvance(code != Qt::Key_Backtab && !(code == Qt::Key_Tab && shift));
        return true;
    }
    case QEvent::FocusOut: {
        // Another window or a pop-up taking the keyboard leaves the edit alone.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            endEditing(true);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ListCellEditor::finishAndAdvance(bool forward)
{
    // Copied first, because the commit run by endEditing may start another edit and overwrite
    // `cell_`.
    const std::optional<Cell> left = cell_;
    endEditing(true);
    if (left && advance_)
        advance_(left->row, left->column, forward);
}

void ListCellEditor::complete(const QString& text)
{
    if (!field_ || !completion_)
        return;
    const qsizetype length = text.size();
    const bool grew = length > typedLength_;
    // Holds only what was typed, because setText does not emit textEdited. Type "M" and get
    // "Market" with "arket" selected: the length stays 1, so "a" gives "Ma" (2) and completes
    // again, while Backspace gives "M" (1) and does not.
    typedLength_ = length;
    if (!grew || field_->hasSelectedText() || field_->cursorPosition() != length || text.trimmed().isEmpty())
        return;
    const std::optional<QString> suggestion = completion_(text);
    // The completion is the caller's code and may have ended the edit, so the field is checked
    // again.
    if (!suggestion || !field_)
        return;
    const std::optional<qsizetype> matched = matchedPrefixLength(text, *suggestion);
    if (!matched || *matched >= suggestion->size())
        return;
    field_->setText(*suggestion);
    // Selects the part that was not typed, so the next key replaces it.
    field_->setSelection(static_cast<int>(*matched), static_cast<int>(suggestion->size() - *matched));
}

void ListCellEditor::placeField()
{
    if (!field_ || !table_ || !cell_)
        return;
    const QRect rect = table_->visualRect(cellIndex(*table_, cell_->row, cell_->column));
    // One pixel in on each side leaves the cell's edge visible: a cell of 100 by 24 gets a field
    // of 98 by 22.
    field_->setGeometry(rect.adjusted(1, 1, -1, -1));
}

void ListCellEditor::scheduleEndReport()
{
    // After the current event: moving straight from one cell into the next
    // never reports an end in between.
    QTimer::singleShot(0, this, [this] {
        // Looked at only when the timer fires: a field or menu opened in the meantime keeps the
        // editing state on.
        if (!field_ && !menu_ && onEditingChanged_)
            onEditingChanged_(false);
    });
}

} // namespace qb::ui
