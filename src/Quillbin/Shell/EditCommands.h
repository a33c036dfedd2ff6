#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QMimeData;
class QWidget;

namespace qb::ui {
class LibraryModel;
class ReceiptActions;
} // namespace qb::ui

namespace qb::app {

// The pasteboard group of a window's Edit menu: Cut, Copy, Paste, Delete and
// Select All, each acting in the widget of that window that has the keyboard
// focus, never on whatever the window shows elsewhere.
//
// - A text field (line edit, text edit, the text of a spin box or an
//   editable combo box): the command edits its text.
// - A library window's receipt list or grid: Delete moves the selected
//   receipts to Recently Deleted (asks to delete them for good in Recently
//   Deleted), as the list's Delete key does; Select All selects every
//   receipt of the list, loading those not fetched yet; Copy puts the
//   selected receipts' text (the one a drag of them carries) on the
//   clipboard. Cut is not offered: nothing takes cut receipts in again.
// - The sidebar: Select All selects every receipt of the list in view.
// - Paste outside a text field takes the clipboard's files and pictures in
//   as new receipts (`pasteIntoLibrary`), when `canPasteIntoLibrary` says
//   there are some and a library to take them.
//
// Text fields take their own keys first, so the shortcuts reach these
// actions only where no text field has the focus. GUI thread only; the
// window owns the object.
class EditCommands : public QObject {
    Q_OBJECT

public:
    enum class Command { cut, copy, paste, remove, selectAll };

    struct LibraryPaste {
        // Whether the clipboard's contents are something a library takes in.
        std::function<bool(const QMimeData&)> takes;
        // Whether there is a library to take them now.
        std::function<bool()> hasTarget;
        std::function<void()> paste;
    };

    // Appends the five items to `edit`.
    EditCommands(QMainWindow& window, QMenu& edit, LibraryPaste libraryPaste);

    QAction* action(Command command) const;

    // What a command acts on now: the focused text field, or the library of
    // the focused receipt list, grid or sidebar (its window's model and
    // receipt actions, with whether it is the sidebar); all empty when none
    // of them has the focus.
    struct Target {
        QWidget* text = nullptr;
        ui::LibraryModel* receipts = nullptr;
        ui::ReceiptActions* actions = nullptr;
        bool sidebar = false;
    };
    Target target() const;

    // Whether the command can act now, and acting.
    bool canRun(Command command) const;
    void run(Command command);
    // Works out every item's enabled state again.
    void update();
    // How often the clipboard's contents were asked for (each ask may be a
    // round trip to the window system).
    int clipboardReads() const { return clipboardReads_; }

protected:
    // A key about to be matched against the items' shortcuts in this window:
    // the items follow the selection of the moment (a selection changes
    // without the focus moving).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* focusedWidget() const;
    // Whether Paste can act in `field` (a text field that is not read-only)
    // or, for none, in the library.
    bool canPasteInto(QWidget* field) const;
    void clipboardChanged();

    QMainWindow& window_;
    LibraryPaste libraryPaste_;
    QAction* actions_[5] = {};
    // What the clipboard holds, as asked once after each of its changes:
    // the items are worked out again at every key, and asking the window
    // system each time held up typing. The system tells every change,
    // other programs' too.
    mutable std::optional<bool> clipboardHasText_;
    mutable std::optional<bool> libraryTakesClipboard_;
    // A rich or plain text field decides for itself what it takes.
    mutable QPointer<QWidget> textPasteField_;
    mutable bool textPasteTakes_ = false;
    mutable int clipboardReads_ = 0;
};

} // namespace qb::app
