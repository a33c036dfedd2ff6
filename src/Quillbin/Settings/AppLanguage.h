#pragma once

#include <QString>
#include <QStringView>

namespace qb::foundation {
class Defaults;
}

namespace qb::app {

// The language of the application's interface, chosen apart from the
// system's: an override kept in the application's own settings under
// languagesKey, as a list of exactly one language code ("en", "es"); no
// override follows the system. Only languages the application is translated
// into are offered. Read anew at every call. A change takes
// effect at the next start (the General pane offers to restart). GUI thread,
// or before the application object exists (main() reads it to install the
// translations).
enum class AppLanguage { system, english, spanish };

namespace AppLanguages {

inline constexpr QStringView languagesKey = u"AppleLanguages";

// The choices of the picker, in its order.
inline constexpr AppLanguage choices[] = {AppLanguage::system, AppLanguage::english, AppLanguage::spanish};

// The language the stored override names: "en" or "es" as the first two
// characters of its first entry ("en-GB" is English); anything else, an empty
// list, a value of another kind or none is `system`. An override this
// application did not write (a French one) reads as `system`, and so does a
// Greek one ("el"), which earlier versions wrote: there is no Greek
// translation.
AppLanguage current(const foundation::Defaults& defaults);
// Whether the stored override is one an earlier version wrote for a language
// no longer offered ("el"): it reads as `system`, and choosing `system`
// removes it.
bool holdsWithdrawnOverride(const foundation::Defaults& defaults);
// Stores the one-entry override of `language`, or removes it for `system`.
void apply(AppLanguage language, foundation::Defaults& defaults);
// "en", "es"; empty for `system`.
QString code(AppLanguage language);
// The choice as the picker shows it: each language in its own words, the
// system's choice translated.
QString shownName(AppLanguage language);

} // namespace AppLanguages

} // namespace qb::app
