/*
 * Adds the five clipboard items to a window's Edit menu and keeps their enabled state in step with
 * the keyboard focus and the clipboard. Everything starts from target(), which turns the focused
 * widget into a text field, a receipt library or nothing; canRun() judges a command against that
 * and run() checks it again before acting. update() copies the answers onto the actions and runs
 * on focus changes, clipboard changes, menu opening and just before a key is matched to a
 * shortcut. Because that is so often, canPasteInto() keeps what it learnt about the clipboard
 * until clipboardChanged() drops it.
 */
#include "EditCommands.h"
#include "QBUI/Shared/KeyBindings.h"

#include "QBUI/ReceiptList/ReceiptGrid.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Receipt.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qb::app {

namespace {

// The text editing operations of the three kinds of text widget.
struct TextField {
    // At most one of the three is set, since none of these widget classes derives from another.
    // For any other widget all are null, and then only mayCopy() may be called: the other methods
    // fall through to `plain` without a check.
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    static TextField of(QWidget* widget)
    {
        return {qobject_cast<QLineEdit*>(widget), qobject_cast<QTextEdit*>(widget),
                qobject_cast<QPlainTextEdit*>(widget)};
    }

    bool readOnly() const
    {
        if (line)
            return line->isReadOnly();
        return rich ? rich->isReadOnly() : plain->isReadOnly();
    }

    bool hasSelection() const
    {
        if (line)
            return line->hasSelectedText();
        return rich ? rich->textCursor().hasSelection() : plain->textCursor().hasSelection();
    }

    // A password field's text never leaves it.
    bool mayCopy() const { return !line || line->echoMode() == QLineEdit::Normal; }

    // Deletes the selected text without touching the clipboard, unlike a cut. That is why Delete
    // works in a password field, where cut and copy are refused.
    void removeSelection()
    {
        if (line) {
            // Without a selection, del() would delete the character to the right of the cursor.
            if (line->hasSelectedText())
                line->del();
            return;
        }
        // textCursor() returns a copy: the removal changes the document, and setting the cursor
        // back gives the widget the resulting position.
        QTextCursor cursor = rich ? rich->textCursor() : plain->textCursor();
        cursor.removeSelectedText();
        if (rich)
            rich->setTextCursor(cursor);
        else
            plain->setTextCursor(cursor);
    }
};

// A template because the three widget classes have these slots under the same names but share no
// base class that declares them.
template <typename Field>
void runOn(Field* field, EditCommands::Command command)
{
    using Command = EditCommands::Command;
    switch (command) {
    case Command::cut:
        field->cut();
        break;
    case Command::copy:
        field->copy();
        break;
    case Command::paste:
        field->paste();
        break;
    case Command::selectAll:
        field->selectAll();
        break;
    // run() sends Delete to TextField::removeSelection() before it gets here.
    case Command::remove:
        break;
    }
}

// The selected receipts, those of the loaded rows first in the rows' order.
QList<QUuid> inListOrder(const ui::LibraryModel& model)
{
    // A working copy: each identifier is struck out once its row is met, so none is listed twice.
    // With A, B and C selected and the loaded rows C, A, the result is C, A, B.
    QSet<QUuid> rest = model.selection();
    QList<QUuid> ids;
    ids.reserve(rest.size());
    for (const auto& row : model.rows()) {
        if (rest.remove(row->id()))
            ids.append(row->id());
    }
    // Selected receipts whose rows are not loaded still count; they come last, in the set's
    // unspecified order.
    ids.append(rest.values());
    return ids;
}

} // namespace

EditCommands::EditCommands(QMainWindow& window, QMenu& edit, LibraryPaste libraryPaste)
    : QObject(&window)
    , window_(window)
    , libraryPaste_(std::move(libraryPaste))
{
    const struct {
        Command command;
        QString title;
        ui::KeyBinding keys;
    } items[] = {
        {Command::cut, tr("Cu&t"), ui::KeyBinding::cut},
        {Command::copy, tr("&Copy"), ui::KeyBinding::copy},
        {Command::paste, tr("&Paste"), ui::KeyBinding::paste},
        {Command::remove, tr("&Delete"), ui::KeyBinding::deleteSelection},
        {Command::selectAll, tr("Select &All"), ui::KeyBinding::selectAll},
    };
    for (const auto& item : items) {
        QAction* action = edit.addAction(item.title);
        action->setShortcuts(ui::KeyBindings::of(item.keys));
        connect(action, &QAction::triggered, this, [this, command = item.command] { run(command); });
        // Indexed by the command's enum value. All five slots must be filled before the first
        // update(), which goes through them without a null check.
        actions_[int(item.command)] = action;
    }
    // Shortcuts act without the menu being opened: the items follow the focus
    // and the clipboard as they change.
    connect(&edit, &QMenu::aboutToShow, this, &EditCommands::update);
    connect(qApp, &QApplication::focusChanged, this, &EditCommands::update);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &EditCommands::clipboardChanged);
    // Installed on the application because the event goes to whichever widget has the focus, not
    // to the window.
    qApp->installEventFilter(this);
    update();
}

bool EditCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before it matches the key to shortcuts, and a disabled action's
    // shortcut does not fire, so the state has to be right by now. Returning false lets the event
    // go on to its widget.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_)
        update();
    return false;
}

QAction* EditCommands::action(Command command) const
{
    return actions_[int(command)];
}

QWidget* EditCommands::focusedWidget() const
{
    // The application's focus while it is in this window; the window's own
    // last focus otherwise (its menu was opened from elsewhere).
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == &window_)
        return focused;
    return window_.focusWidget();
}

EditCommands::Target EditCommands::target() const
{
    QWidget* focused = focusedWidget();
    if (!focused)
        return {};
    // The focus is on the spin box itself, while its text is in a line edit directly below it.
    if (qobject_cast<QAbstractSpinBox*>(focused)) {
        if (auto* text = focused->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            return {text, nullptr, nullptr, false};
    }
    if (auto* combo = qobject_cast<QComboBox*>(focused)) {
        if (combo->isEditable() && combo->lineEdit())
            return {combo->lineEdit(), nullptr, nullptr, false};
    }
    const TextField field = TextField::of(focused);
    if (field.line || field.rich || field.plain)
        return {focused, nullptr, nullptr, false};
    // The focus is usually on something inside the list, grid or sidebar, so the parents are
    // searched, the nearest match winning, up to the window's edge.
    for (QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (auto* list = qobject_cast<ui::ReceiptList*>(widget))
            return {nullptr, &list->model(), &list->actions(), false};
        if (auto* grid = qobject_cast<ui::ReceiptGrid*>(widget))
            return {nullptr, &grid->model(), &grid->actions(), false};
        if (auto* sidebar = qobject_cast<ui::LibrarySidebar*>(widget))
            return {nullptr, &sidebar->model(), &sidebar->actions(), true};
        if (widget->isWindow())
            break;
    }
    return {};
}

bool EditCommands::canRun(Command command) const
{
    const Target now = target();
    if (now.text) {
        const TextField field = TextField::of(now.text);
        switch (command) {
        case Command::cut:
            // Cut also puts the text on the clipboard, so it needs the right to copy as well as a
            // field that can be changed.
            return !field.readOnly() && field.hasSelection() && field.mayCopy();
        case Command::copy:
            return field.hasSelection() && field.mayCopy();
        case Command::paste:
            return !field.readOnly() && canPasteInto(now.text);
        case Command::remove:
            return !field.readOnly() && field.hasSelection();
        case Command::selectAll:
            return true;
        }
        return false;
    }
    // False as well when there is no library, which is what keeps the `now.receipts` uses below
    // from a null pointer.
    const bool showsReceipts = now.receipts && now.receipts->destination() == ui::Destination::receipts;
    switch (command) {
    case Command::cut:
        return false;
    case Command::copy:
        return showsReceipts && !now.sidebar && !now.receipts->selection().isEmpty();
    case Command::paste:
        // Depends on the library paste hooks alone, so Paste can be enabled even when nothing here
        // has the focus.
        return canPasteInto(nullptr);
    case Command::remove:
        return showsReceipts && !now.sidebar && !now.receipts->selection().isEmpty();
    case Command::selectAll:
        return showsReceipts;
    }
    return false;
}

void EditCommands::run(Command command)
{
    // The focus or selection may have moved since the item was enabled. The check also guarantees
    // that the pointers used below are set.
    if (!canRun(command))
        return;
    const Target now = target();
    if (now.text) {
        TextField field = TextField::of(now.text);
        if (command == Command::remove)
            field.removeSelection();
        else if (field.line)
            runOn(field.line, command);
        else if (field.rich)
            runOn(field.rich, command);
        else
            runOn(field.plain, command);
        return;
    }
    switch (command) {
    case Command::paste:
        libraryPaste_.paste();
        break;
    case Command::remove:
        // As the list's Delete key: to Recently Deleted, or the question of
        // deleting for good there.
        now.actions->deleteSelection();
        break;
    case Command::selectAll:
        now.receipts->selectAll();
        break;
    case Command::copy:
        QApplication::clipboard()->setText(ui::receiptDragText(inListOrder(*now.receipts)));
        break;
    case Command::cut:
        break;
    }
}

// Has three separate answers to remember: for the library, for line edits in general, and for the
// one rich or plain field asked about last.
bool EditCommands::canPasteInto(QWidget* field) const
{
    const auto read = [this] {
        ++clipboardReads_;
        return QApplication::clipboard()->mimeData();
    };
    if (!field) {
        // Asked every time, not remembered: a library can come or go without the clipboard
        // changing.
        if (!libraryPaste_.hasTarget || !libraryPaste_.takes || !libraryPaste_.hasTarget())
            return false;
        if (!libraryTakesClipboard_) {
            const QMimeData* data = read();
            libraryTakesClipboard_ = data && libraryPaste_.takes(*data);
        }
        return *libraryTakesClipboard_;
    }
    const TextField text = TextField::of(field);
    if (text.line) {
        if (!clipboardHasText_) {
            const QMimeData* data = read();
            clipboardHasText_ = data && data->hasText();
        }
        return *clipboardHasText_;
    }
    // Another field may accept other formats, so the answer counts only for the field it came
    // from.
    if (textPasteField_ != field) {
        ++clipboardReads_;
        textPasteTakes_ = text.rich ? text.rich->canPaste() : text.plain->canPaste();
        textPasteField_ = field;
    }
    return textPasteTakes_;
}

void EditCommands::clipboardChanged()
{
    // The remembered answers must go before update(), or the items would be worked out from the
    // old contents.
    clipboardHasText_.reset();
    libraryTakesClipboard_.reset();
    textPasteField_.clear();
    update();
}

void EditCommands::update()
{
    // Covers the enum's values 0 to 4; a new command needs this bound and the size of `actions_`
    // raised too.
    for (int i = 0; i < 5; ++i)
        actions_[i]->setEnabled(canRun(static_cast<Command>(i)));
}

} // namespace qb::app
