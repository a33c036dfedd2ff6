#pragma once

class QAction;
class QWidget;

namespace qb::ui {

// Gives the window of `widget` the keys that close it (Escape and the
// desktop's close keys), active while any widget of that window has the
// keyboard. A field
// that uses Escape itself (an open completion list, an edit in a cell)
// claims the key first and keeps it. Answers the action holding the keys.
QAction* closesWithKeys(QWidget& widget);

} // namespace qb::ui
