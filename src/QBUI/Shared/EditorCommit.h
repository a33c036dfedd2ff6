#pragma once

#include <QObject>

namespace qb::ui {

// Text editors that keep typed text until they lose focus (notes) listen
// here; post() asks each to commit now, before a save that must not miss
// it (quitting, relaunching, closing a library). Delivered at once, on the
// GUI thread.
class EditorCommit : public QObject {
    Q_OBJECT

public:
    static EditorCommit& shared();
    static void post() { Q_EMIT shared().commitRequested(); }

Q_SIGNALS:
    void commitRequested();
};

} // namespace qb::ui
