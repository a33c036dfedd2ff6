/*
 * Reads the setting from the given defaults and provides the one shared notifier object.
 */
#include "SpotlightSetting.h"

namespace qb::ui {

SpotlightSetting& SpotlightSetting::shared()
{
    static SpotlightSetting setting;
    return setting;
}

bool SpotlightSetting::isEnabled(const foundation::Defaults& defaults)
{
    return defaults.boolean(key.toString()).value_or(true);
}

} // namespace qb::ui
