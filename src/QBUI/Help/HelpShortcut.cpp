/*
 * Builds the rows of the shortcuts table, pairing the keys of a command with a translated
 * description. Rows for bound commands take their key text from KeyBindings, so a changed binding
 * shows up without an edit here, while rows for keys a view handles itself spell them out. No
 * state is kept: all() makes the whole table afresh on each call, with the texts in the language
 * then in use, and drops the rows that ended up without keys before it returns.
 */
#include "HelpShortcut.h"

#include <QCoreApplication>
#include <QStringList>

namespace qb::ui {

namespace {

// Goes through a sequence of one key so that Qt supplies the name in the platform's own wording
// instead of a fixed English one.
QString keyName(Qt::Key key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

// Separates alternatives, not keys pressed together: Space and Return give "Space / Return".
QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" / "));
}

// The text must be a literal marked with QT_TRANSLATE_NOOP in the context named here, because the
// lookup goes by context and source text together. Without a translation the English text comes
// back unchanged.
QString translatedAction(const char* text)
{
    return QCoreApplication::translate("HelpShortcut", text);
}

// Makes one row for one or more commands that share a description, such as cut and copy, with
// their keys gathered in the order given.
HelpShortcut bound(QList<KeyBinding> bindings, const char* text)
{
    QList<QKeySequence> sequences;
    // A command bound to several keys adds them all; one without keys adds nothing.
    for (KeyBinding binding : bindings)
        sequences += KeyBindings::of(binding);
    // The key text comes from the sequences gathered above, so the bindings are no longer needed
    // and can be moved into the row.
    return {KeyBindings::text(sequences), translatedAction(text), std::move(bindings)};
}

// For keys that no KeyBinding stands for: the caller passes the finished key text, and the empty
// list marks the row as such.
HelpShortcut handled(QString keys, const char* text)
{
    return {std::move(keys), translatedAction(text), {}};
}

} // namespace

QList<HelpShortcut> HelpShortcut::all()
{
    // Translated as a text of its own, since a mouse action has no key name to ask Qt for.
    const QString doubleClick = QCoreApplication::translate("HelpShortcut", "Double-click");
    const QString alt = QKeySequence(Qt::ALT).toString(QKeySequence::NativeText);
    // A modifier on its own is written with its joining sign where the platform uses one. The Tab
    // row relies on that and adds no sign itself: "Shift+" and "Tab" make "Shift+Tab".
    const QString shift = QKeySequence(Qt::SHIFT).toString(QKeySequence::NativeText);
    const QString tab = keyName(Qt::Key_Tab);
    const QString space = keyName(Qt::Key_Space);
    // Key_Return is the main key; Qt has a separate Key_Enter for the one on the keypad.
    const QString enter = keyName(Qt::Key_Return);

    // The order here is the order of the table. Two rows are built by hand instead of with
    // bound(), since they add a key by name to those of the command: Backspace for deleting and
    // Space for Quick Look. The descriptions stay marked literals inside the calls because the
    // translation tools collect them from the source.
    QList<HelpShortcut> rows{
        bound({KeyBinding::newReceipt}, QT_TRANSLATE_NOOP("HelpShortcut", "New receipt")),
        bound({KeyBinding::importFiles}, QT_TRANSLATE_NOOP("HelpShortcut", "Import files, one receipt each")),
        bound({KeyBinding::importFilesAsOne},
              QT_TRANSLATE_NOOP("HelpShortcut", "Import files as one receipt")),
        bound({KeyBinding::paste},
              QT_TRANSLATE_NOOP("HelpShortcut", "Paste an image or PDF as a new receipt")),
        bound({KeyBinding::confirmAndNext},
              QT_TRANSLATE_NOOP("HelpShortcut", "Confirm and go to the next receipt to review")),
        {joined(
             {KeyBindings::text(KeyBindings::of(KeyBinding::deleteSelection)), keyName(Qt::Key_Backspace)}),
         translatedAction(
             QT_TRANSLATE_NOOP("HelpShortcut", "Delete the selected receipts (they go to Recently Deleted)")),
         {KeyBinding::deleteSelection}},
        bound({KeyBinding::undo}, QT_TRANSLATE_NOOP("HelpShortcut", "Undo")),
        bound({KeyBinding::redo}, QT_TRANSLATE_NOOP("HelpShortcut", "Redo")),
        bound({KeyBinding::cut, KeyBinding::copy}, QT_TRANSLATE_NOOP("HelpShortcut", "Cut or copy")),
        bound({KeyBinding::selectAll},
              QT_TRANSLATE_NOOP("HelpShortcut", "Select all receipts in the list, or all text in a field")),
        bound({KeyBinding::duplicate}, QT_TRANSLATE_NOOP("HelpShortcut", "Duplicate the selected receipts")),
        bound({KeyBinding::asList}, QT_TRANSLATE_NOOP("HelpShortcut", "Show receipts as a list")),
        bound({KeyBinding::asGrid}, QT_TRANSLATE_NOOP("HelpShortcut", "Show receipts as a grid")),
        bound({KeyBinding::insights}, QT_TRANSLATE_NOOP("HelpShortcut", "Show Insights")),
        bound({KeyBinding::recurringBills}, QT_TRANSLATE_NOOP("HelpShortcut", "Show Recurring Bills")),
        bound({KeyBinding::returns}, QT_TRANSLATE_NOOP("HelpShortcut", "Show Returns")),
        bound({KeyBinding::newBook}, QT_TRANSLATE_NOOP("HelpShortcut", "New book")),
        bound({KeyBinding::newFolder}, QT_TRANSLATE_NOOP("HelpShortcut", "New folder")),
        bound({KeyBinding::newSmartFolder},
              QT_TRANSLATE_NOOP("HelpShortcut", "New smart folder from the search in view")),
        bound({KeyBinding::inspector}, QT_TRANSLATE_NOOP("HelpShortcut", "Show or hide the inspector")),
        bound({KeyBinding::previewPane},
              QT_TRANSLATE_NOOP("HelpShortcut", "Show or hide the preview below the list")),
        bound({KeyBinding::libraries}, QT_TRANSLATE_NOOP("HelpShortcut", "Show your libraries")),
        handled(doubleClick, QT_TRANSLATE_NOOP("HelpShortcut", "Open the receipt's file (in the list)")),
        handled(enter,
                QT_TRANSLATE_NOOP("HelpShortcut", "Edit the selected receipt's first cell (in the list)")),
        handled(alt + QLatin1Char(' ') + doubleClick,
                QT_TRANSLATE_NOOP("HelpShortcut", "Edit the cell clicked (in the list)")),
        handled(
            joined({tab, shift + tab}),
            QT_TRANSLATE_NOOP("HelpShortcut",
                              "Next or previous field in the inspector, or cell while you edit the list")),
        handled(QStringLiteral("A–Z"),
                QT_TRANSLATE_NOOP("HelpShortcut",
                                  "In a menu with the keyboard on it, such as Category, choose "
                                  "the item that starts with the letters typed")),
        handled(joined({space, enter}),
                QT_TRANSLATE_NOOP("HelpShortcut", "Open a menu with the keyboard on it")),
        bound({KeyBinding::importCSV}, QT_TRANSLATE_NOOP("HelpShortcut", "Import a CSV file")),
        bound({KeyBinding::exportExcel}, QT_TRANSLATE_NOOP("HelpShortcut", "Export to Excel")),
        {joined({space, KeyBindings::text(KeyBindings::of(KeyBinding::quickLook))}),
         translatedAction(QT_TRANSLATE_NOOP("HelpShortcut", "Quick Look the selected receipts’ files")),
         {KeyBinding::quickLook}},
        bound({KeyBinding::print}, QT_TRANSLATE_NOOP("HelpShortcut", "Print")),
        bound({KeyBinding::find},
              QT_TRANSLATE_NOOP("HelpShortcut", "Search the receipts, or Help in the Help window")),
        bound({KeyBinding::help}, QT_TRANSLATE_NOOP("HelpShortcut", "Open Tallyworth Help")),
        bound({KeyBinding::settings}, QT_TRANSLATE_NOOP("HelpShortcut", "Open Settings")),
        bound({KeyBinding::quit}, QT_TRANSLATE_NOOP("HelpShortcut", "Quit Tallyworth")),
        bound({KeyBinding::viewerPrevious, KeyBinding::viewerNext},
              QT_TRANSLATE_NOOP("HelpShortcut", "Previous or next page, then receipt (attachment viewer)")),
        bound({KeyBinding::viewerRotateLeft, KeyBinding::viewerRotateRight},
              QT_TRANSLATE_NOOP("HelpShortcut", "Rotate left or right (attachment viewer)")),
        bound({KeyBinding::viewerCrop}, QT_TRANSLATE_NOOP("HelpShortcut", "Crop (attachment viewer)")),
        bound({KeyBinding::viewerApplyCrop},
              QT_TRANSLATE_NOOP("HelpShortcut", "Apply the crop (attachment viewer)")),
        bound({KeyBinding::viewerZoomIn, KeyBinding::viewerZoomOut, KeyBinding::viewerFit},
              QT_TRANSLATE_NOOP("HelpShortcut", "Zoom in, out, or fit (attachment viewer)")),
        bound({KeyBinding::viewerQuickLook},
              QT_TRANSLATE_NOOP("HelpShortcut", "Quick Look (attachment viewer)")),
        bound({KeyBinding::viewerClose}, QT_TRANSLATE_NOOP("HelpShortcut", "Close (attachment viewer)")),
    };
    // A standard key the desktop leaves unbound (Quit on some) has no row.
    rows.removeIf([](const HelpShortcut& row) { return row.keys.isEmpty(); });
    // The remaining rows keep their order, as removeIf only closes the gaps.
    return rows;
}

} // namespace qb::ui
