#pragma once

#include "QBUI/Shared/KeyBindings.h"

#include <QList>
#include <QString>

namespace qb::ui {

// One row of the help's keyboard shortcuts page: the keys as the desktop
// writes them and what they do.
struct HelpShortcut {
    QString keys;
    // Localized when the table is asked for.
    QString action;
    // The bound commands the keys come from; empty for keys a view handles
    // itself (Return in the list, Tab in the inspector).
    QList<KeyBinding> bindings;

    // Every row, in order; the keys of bound commands are read from their
    // bindings.
    static QList<HelpShortcut> all();
};

} // namespace qb::ui
