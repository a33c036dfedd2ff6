#pragma once

class QWidget;

namespace qb::ui {

// Keeps a purely decorative widget (a badge, a ring beside its own text) out
// of what assistive technology reads: its accessible interface reports it as
// invisible, which screen readers skip. Call from the widget's constructor,
// before anything asks for its interface. GUI thread only.
void hideFromAccessibility(QWidget* widget);

} // namespace qb::ui
