#pragma once

#include <QPalette>
#include <QString>
#include <QStringView>

namespace qb::foundation {
class Defaults;
}

namespace qb::app {

// The light or dark look of every window of the application, chosen apart
// from the system's: "light" and "dark" under appearanceKey pick one, any
// other value (the empty text in practice) or none follows the system. The
// look is set on the application object, so every window follows at once;
// the application applies it at launch and the General pane at every
// change. GUI thread only.
namespace Appearance {

inline constexpr QStringView appearanceKey = u"appAppearance";

enum class Mode { system, light, dark };

Mode stored(const foundation::Defaults& defaults);
// Makes the application look as stored: light and dark in the Fusion style
// (with edges that show on the dark window, ContrastStyle) with palettes of
// their own; the system's style and palette again for
// anything else. Without a QApplication it does nothing.
void apply(const foundation::Defaults& defaults);
void apply(Mode mode);
// The palettes used.
QPalette lightPalette();
QPalette darkPalette();

} // namespace Appearance

} // namespace qb::app
