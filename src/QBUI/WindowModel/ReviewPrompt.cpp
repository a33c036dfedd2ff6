/*
 * Decides from values in the user defaults whether to ask for a rating. noteLaunch() and
 * countConfirmed() store the first launch, the launch days and the confirmed total, and
 * noteConfirmedReceipt() weighs them without changing them.
 */
#include "ReviewPrompt.h"

#include <QCoreApplication>

namespace qb::ui::ReviewPrompt {

QString currentAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

void noteLaunch(foundation::Date now, foundation::Defaults& defaults)
{
    const QString firstKey = firstLaunchKey.toString();
    if (!defaults.contains(firstKey))
        defaults.setValue(firstKey, now.toDateTime());
    // The local calendar day, so launches just before and just after local midnight count as two
    // days.
    const QString day = now.toDateTime().toLocalTime().date().toString(Qt::ISODate);
    const QString daysKey = launchDaysKey.toString();
    QStringList days;
    // A list with something other than texts counts as no list at all.
    if (const auto stored = defaults.list(daysKey)) {
        for (const QVariant& entry : *stored) {
            if (entry.typeId() != QMetaType::QString) {
                // Texts already read are dropped too, so the list starts over with today alone.
                days.clear();
                break;
            }
            days.append(entry.toString());
        }
    }
    if (days.contains(day))
        return;
    days.append(day);
    if (days.size() > launchDaysKept)
        days = days.mid(days.size() - launchDaysKept);
    defaults.setValue(daysKey, QVariant(days));
}

void countConfirmed(foundation::Defaults& defaults)
{
    const QString key = confirmedKey.toString();
    // With no stored count the total starts from 0, so the first confirmation stores 1.
    defaults.setValue(key, defaults.integer(key).value_or(0) + 1);
}

bool noteConfirmedReceipt(foundation::Date now, const foundation::Defaults& defaults)
{
    const auto firstLaunch = defaults.date(firstLaunchKey.toString());
    // Without a first launch there is no start to measure the waiting time from.
    if (!firstLaunch)
        return false;
    const auto days = defaults.list(launchDaysKey.toString());
    const bool tooFewDays = !days || days->size() < launchDaysNeeded;
    const qint64 confirmed = defaults.integer(confirmedKey.toString()).value_or(0);
    if (const auto asked = defaults.text(lastAskedVersionKey.toString());
        asked && *asked == currentAppVersion())
        return false;
    if (confirmed < confirmedNeeded || tooFewDays)
        return false;
    // The wait is met at exactly 604800 seconds, seven days of 86400, and not a second earlier.
    return now.timeIntervalSinceReferenceDate() -
               foundation::Date::fromDateTime(*firstLaunch).timeIntervalSinceReferenceDate() >=
           secondsSinceFirstLaunch;
}

} // namespace qb::ui::ReviewPrompt
