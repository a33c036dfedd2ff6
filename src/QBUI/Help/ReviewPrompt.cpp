/*
 * Keeps a count of confirmed receipts in the defaults and decides from it, the launch history and
 * the last asked version whether a review prompt is due. The decision only reads the defaults, so
 * counting and asking are separate steps for the caller.
 */
#include "ReviewPrompt.h"

#include <QCoreApplication>

namespace qb::ui::ReviewPrompt {

QString currentAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

void countConfirmed(foundation::Defaults& defaults)
{
    const QString key = confirmedKey.toString();
    // A missing count is taken as 0, so the first call stores 1.
    defaults.setValue(key, defaults.integer(key).value_or(0) + 1);
}

bool noteConfirmedReceipt(foundation::Date now, const foundation::Defaults& defaults)
{
    const auto firstLaunch = defaults.date(firstLaunchKey.toString());
    if (!firstLaunch)
        return false;
    const auto days = defaults.list(launchDaysKey.toString());
    // A missing list of launch days counts as too few.
    const bool tooFewDays = !days || days->size() < launchDaysNeeded;
    const qint64 confirmed = defaults.integer(confirmedKey.toString()).value_or(0);
    if (const auto asked = defaults.text(lastAskedVersionKey.toString());
        asked && *asked == currentAppVersion())
        return false;
    if (confirmed < confirmedNeeded || tooFewDays)
        return false;
    return now.timeIntervalSinceReferenceDate() -
               foundation::Date::fromDateTime(*firstLaunch).timeIntervalSinceReferenceDate() >=
           secondsSinceFirstLaunch;
}

} // namespace qb::ui::ReviewPrompt
