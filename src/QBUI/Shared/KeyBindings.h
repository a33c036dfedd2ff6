#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

namespace qb::ui {

// The keys of every command that has some, in one place: the menus, the
// attachment viewer and the help's shortcuts page all read them here, so
// the page lists exactly what is bound.
enum class KeyBinding {
    newReceipt,
    newBook,
    newFolder,
    newSmartFolder,
    importFiles,
    importFilesAsOne,
    importCSV,
    exportExcel,
    quickLook,
    print,
    libraries,
    quit,
    undo,
    redo,
    cut,
    copy,
    paste,
    deleteSelection,
    selectAll,
    duplicate,
    confirmAndNext,
    find,
    asList,
    asGrid,
    insights,
    recurringBills,
    returns,
    inspector,
    previewPane,
    settings,
    help,
    viewerPrevious,
    viewerNext,
    viewerApplyCrop,
    viewerZoomOut,
    viewerFit,
    viewerZoomIn,
    viewerRotateLeft,
    viewerRotateRight,
    viewerCrop,
    viewerQuickLook,
    viewerClose,
    // Closes a window that holds no document of its own: help, settings,
    // the list of libraries, a library file's window.
    closeWindow,
};

namespace KeyBindings {

// The key sequences of `binding`, the first one shown in menus. Every
// sequence belongs to one command of a window: where the desktop's standard
// keys for a command include one that another command owns here (the X11
// scheme's Ctrl+D for Delete, which is Duplicate's), that key is left out.
QList<QKeySequence> of(KeyBinding binding);

// The same, with the desktop's standard keys as `standardKeys` gives them
// (QKeySequence::keyBindings, which follows the desktop's keyboard scheme,
// for of() above).
using StandardKeys = std::function<QList<QKeySequence>(QKeySequence::StandardKey)>;
QList<QKeySequence> of(KeyBinding binding, const StandardKeys& standardKeys);

// The sequences as the desktop writes them ("Ctrl+Shift+E"), joined by " / ".
QString text(const QList<QKeySequence>& sequences);

} // namespace KeyBindings

} // namespace qb::ui
