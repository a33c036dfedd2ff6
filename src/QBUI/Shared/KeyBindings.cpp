/*
 * Maps each command to its key sequences and writes sequences out as text. The shorter of() passes
 * the desktop's lookup to the longer one, so one switch decides for both. There a command gives
 * fixed keys, takes what `standard` answers, or, for deleting and closing, adjusts that answer.
 * The order within a list matters, because menus show the first sequence.
 */
#include "KeyBindings.h"

#include <QStringList>

namespace qb::ui::KeyBindings {

namespace {

QList<QKeySequence> keys(QKeyCombination combination)
{
    return {QKeySequence(combination)};
}

} // namespace

QList<QKeySequence> of(KeyBinding binding)
{
    // Nothing is cached: the desktop is asked on each call, so a changed keyboard scheme shows the
    // next time the keys are read.
    return of(binding, [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); });
}

QList<QKeySequence> of(KeyBinding binding, const StandardKeys& standard)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // command that has no keys here.
    switch (binding) {
    case KeyBinding::newReceipt:
        return keys(Qt::CTRL | Qt::Key_N);
    // Control-Command-N has no Linux counterpart: Control is Command here.
    case KeyBinding::newBook:
        return keys(Qt::CTRL | Qt::ALT | Qt::Key_B);
    case KeyBinding::newFolder:
        return keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    case KeyBinding::newSmartFolder:
        return keys(Qt::CTRL | Qt::ALT | Qt::Key_N);
    case KeyBinding::importFiles:
        return keys(Qt::CTRL | Qt::Key_O);
    case KeyBinding::importFilesAsOne:
        return keys(Qt::CTRL | Qt::ALT | Qt::Key_O);
    case KeyBinding::importCSV:
        return keys(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
    case KeyBinding::exportExcel:
        return keys(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
    // Command-Y is Redo in some Linux desktops.
    case KeyBinding::quickLook:
        return keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Y);
    case KeyBinding::print:
        return keys(Qt::CTRL | Qt::Key_P);
    case KeyBinding::libraries:
        return keys(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    case KeyBinding::quit:
        // The desktop's list is passed on whole: it may hold several sequences, or none, which
        // leaves the command without a key.
        return standard(QKeySequence::Quit);
    case KeyBinding::undo:
        return standard(QKeySequence::Undo);
    case KeyBinding::redo:
        return standard(QKeySequence::Redo);
    case KeyBinding::cut:
        return standard(QKeySequence::Cut);
    case KeyBinding::copy:
        return standard(QKeySequence::Copy);
    case KeyBinding::paste:
        return standard(QKeySequence::Paste);
    // Ctrl+D is Duplicate's (Command-D): the X11 scheme's second Delete key
    // gives way, Delete itself stays.
    case KeyBinding::deleteSelection: {
        QList<QKeySequence> deleteKeys = standard(QKeySequence::Delete);
        // Asks for Duplicate's keys rather than naming Ctrl+D, so that a change to that case
        // carries over here. From Delete and Ctrl+D, only Delete is left. The call back into of()
        // ends there, since Duplicate's case returns fixed keys.
        for (const QKeySequence& taken : of(KeyBinding::duplicate, standard))
            deleteKeys.removeAll(taken);
        return deleteKeys;
    }
    case KeyBinding::selectAll:
        return standard(QKeySequence::SelectAll);
    case KeyBinding::duplicate:
        return keys(Qt::CTRL | Qt::Key_D);
    case KeyBinding::confirmAndNext:
        return keys(Qt::CTRL | Qt::Key_Return);
    case KeyBinding::find:
        return standard(QKeySequence::Find);
    case KeyBinding::asList:
        return keys(Qt::CTRL | Qt::Key_1);
    case KeyBinding::asGrid:
        return keys(Qt::CTRL | Qt::Key_2);
    case KeyBinding::insights:
        return keys(Qt::CTRL | Qt::Key_3);
    case KeyBinding::recurringBills:
        return keys(Qt::CTRL | Qt::Key_4);
    case KeyBinding::returns:
        return keys(Qt::CTRL | Qt::Key_5);
    case KeyBinding::inspector:
        return keys(Qt::CTRL | Qt::ALT | Qt::Key_I);
    case KeyBinding::previewPane:
        return keys(Qt::CTRL | Qt::ALT | Qt::Key_P);
    case KeyBinding::settings:
        return keys(Qt::CTRL | Qt::Key_Comma);
    // F1 is the help key of Linux desktops; Command-? has no counterpart.
    case KeyBinding::help:
        return keys(QKeyCombination(Qt::Key_F1));
    case KeyBinding::viewerPrevious:
        return keys(QKeyCombination(Qt::Key_Left));
    case KeyBinding::viewerNext:
        return keys(QKeyCombination(Qt::Key_Right));
    case KeyBinding::viewerApplyCrop:
        // Qt has separate codes for the main Return key and the keypad's Enter, so both are
        // listed.
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    case KeyBinding::viewerZoomOut:
        return keys(Qt::CTRL | Qt::Key_Minus);
    case KeyBinding::viewerFit:
        return keys(Qt::CTRL | Qt::Key_0);
    case KeyBinding::viewerZoomIn:
        // On layouts where plus is typed as Shift and the equals key, Ctrl+= lets the same key
        // zoom in without Shift. Plus comes first as the one menus show.
        return {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)};
    case KeyBinding::viewerRotateLeft:
        return keys(Qt::CTRL | Qt::Key_L);
    case KeyBinding::viewerRotateRight:
        return keys(Qt::CTRL | Qt::Key_R);
    case KeyBinding::viewerCrop:
        return keys(Qt::CTRL | Qt::Key_K);
    case KeyBinding::viewerQuickLook:
        // A separate command from quickLook, whose keys add Shift; changing one leaves the other
        // as it is.
        return keys(Qt::CTRL | Qt::Key_Y);
    // Escape and the desktop's close keys close the viewer, as other
    // viewers here do.
    case KeyBinding::viewerClose:
    case KeyBinding::closeWindow: {
        QList<QKeySequence> closeKeys = standard(QKeySequence::Close);
        // Added after the desktop's own keys, so that its first one stays the one shown, and only
        // when not there yet: Ctrl+F4 and Ctrl+W become Ctrl+F4, Ctrl+W and Escape. If the desktop
        // names none, Escape comes first.
        for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            if (!closeKeys.contains(key))
                closeKeys.append(key);
        }
        return closeKeys;
    }
    }
    // Reached only by a value that is none of the enumerators, since each of those returns above.
    return {};
}

// Sequences without text are skipped and those that read alike appear once, in the order given.
// The zoom-in keys come out as "Ctrl++ / Ctrl+=" where the desktop writes them so, and an empty
// list gives an empty text.
QString text(const QList<QKeySequence>& sequences)
{
    QStringList parts;
    for (const QKeySequence& sequence : sequences) {
        const QString part = sequence.toString(QKeySequence::NativeText);
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    }
    return parts.join(QStringLiteral(" / "));
}

} // namespace qb::ui::KeyBindings
