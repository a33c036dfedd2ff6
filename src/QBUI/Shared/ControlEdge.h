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
// The colour a selected row is filled with on `palette`: its highlight,
// mixed towards black until the highlighted text on it is four and a half
// times apart in contrast (what text needs to be read), in the light look
// as in the dark one.
QColor selection(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);

} // namespace qb::ui::ControlEdge
