#pragma once

#include <QList>

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

// Where a new receipt's merchant name may come from, in the default order.
enum class MerchantSource { rules, knownInFileName, fileNameAsWritten, knownInText };

namespace MerchantSources {
// The person's order without the sources turned off; possibly empty.
QList<MerchantSource> activeOrder(const foundation::Defaults& defaults);
} // namespace MerchantSources

} // namespace qb::ui
