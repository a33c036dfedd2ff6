#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"

#include <QString>
#include <QStringView>

// When to ask the person for a rating: only after use on several days over
// at least a week, a fair number of confirmed receipts, and not yet in this
// version. The bookkeeping lives in the user defaults; GUI thread only.
namespace qb::ui::ReviewPrompt {

inline constexpr QStringView firstLaunchKey = u"review.firstLaunch";
inline constexpr QStringView launchDaysKey = u"review.launchDays";
inline constexpr QStringView confirmedKey = u"review.confirmed";
inline constexpr QStringView lastAskedVersionKey = u"review.lastAskedVersion";

inline constexpr qint64 confirmedNeeded = 20;
inline constexpr qsizetype launchDaysNeeded = 4;
inline constexpr double secondsSinceFirstLaunch = 604800;
inline constexpr qsizetype launchDaysKept = 30;

// The application's version text, "0" when it has none.
QString currentAppVersion();

// A start of the main library at `now`: the first launch is stored once
// (a value of any type already there stays), and the day "yyyy-MM-dd" in
// the time zone of now is added to the launch days unless it is there;
// only the last launchDaysKept days are kept, in the order first noted.
void noteLaunch(foundation::Date now, foundation::Defaults& defaults = foundation::Defaults::standard());

// One more receipt confirmed.
void countConfirmed(foundation::Defaults& defaults = foundation::Defaults::standard());

// Whether to ask for a review now, after the last receipt needing review
// was confirmed. Reads only.
bool noteConfirmedReceipt(foundation::Date now,
                          const foundation::Defaults& defaults = foundation::Defaults::standard());

} // namespace qb::ui::ReviewPrompt
