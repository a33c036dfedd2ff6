/*
 * Reports news as due once onboarding is completed and the stored seen version is missing or
 * differs from the current one; markSeen stores the current one.
 */
#include "WhatsNew.h"

#include "QBCore/Settings/AppSettings.h"

namespace qb::ui::WhatsNew {

bool shouldShow(const foundation::Defaults& defaults)
{
    return defaults.boolean(core::Onboarding::completedKey.toString()).value_or(false) &&
           defaults.text(seenVersionKey.toString()) != version.toString();
}

void markSeen(foundation::Defaults& defaults)
{
    defaults.setValue(seenVersionKey.toString(), version.toString());
}

} // namespace qb::ui::WhatsNew
