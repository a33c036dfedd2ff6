#pragma once

#include <QColor>
#include <QPalette>

namespace qb::ui::ControlEdge {

// Whether `palette` draws light text on a dark window.
bool isDark(const QPalette& palette);
// The colour the edge of a field, a check box or a button is drawn in on
// `palette`'s window: on a dark one, the window mixed towards its text
// until the two are three times apart in contrast (what a person needs to
// make out the parts of a control); on a light one, the window a shade
// darker, as the Fusion style draws it.
QColor color(const QPalette& palette);

} // namespace qb::ui::ControlEdge
