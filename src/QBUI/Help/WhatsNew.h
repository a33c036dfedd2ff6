#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QStringView>

namespace qb::ui::WhatsNew {

// The what's-new text the person last saw is recorded by its version.
inline constexpr QStringView version = u"3.3";
inline constexpr QStringView seenVersionKey = u"whatsNewSeenVersion";

// True when the first-run question was answered and this version's
// what's-new has not been seen (nothing recorded counts as not seen).
bool shouldShow(const foundation::Defaults& defaults);
void markSeen(foundation::Defaults& defaults);

} // namespace qb::ui::WhatsNew
