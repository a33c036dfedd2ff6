#include "RegionProfile.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Text.h"

namespace qb::core {

QString defaultCurrencyCode(RegionProfile region)
{
    switch (region) {
    case RegionProfile::unitedStates:
        return QStringLiteral("USD");
    case RegionProfile::greece:
    case RegionProfile::spain:
        return QStringLiteral("EUR");
    case RegionProfile::generic:
        break;
    }
    return foundation::Locale::current().currencyCode().value_or(QStringLiteral("USD"));
}

RegionProfile fromRegionCode(const std::optional<QString>& regionCode)
{
    if (!regionCode)
        return RegionProfile::unitedStates;
    // Not fromRaw(): `generic` is a raw value but no region code, and the code
    // may come in any letter case.
    const QString code = foundation::text::upperCased(*regionCode);
    if (code == u"US")
        return RegionProfile::unitedStates;
    if (code == u"GR")
        return RegionProfile::greece;
    if (code == u"ES")
        return RegionProfile::spain;
    return RegionProfile::generic;
}

} // namespace qb::core
