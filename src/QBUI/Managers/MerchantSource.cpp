/*
 * Returns the four merchant sources in the order the enum declares them, rules first.
 */
#include "MerchantSource.h"


namespace qb::ui::MerchantSources {

QList<MerchantSource> activeOrder(const foundation::Defaults&)
{
    return {MerchantSource::rules, MerchantSource::knownInFileName, MerchantSource::fileNameAsWritten,
            MerchantSource::knownInText};
}

} // namespace qb::ui::MerchantSources
