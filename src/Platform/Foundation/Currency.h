#pragma once

#include <QStringView>

namespace qb::foundation::currency {

// The minor-unit digits of an ISO 4217 currency from ICU's CLDR data: 2 for
// USD and EUR, 0 for JPY, 3 for KWD; 2 for a code the data does not know
// (any text that is not a known three-letter code). Letters may be in either
// case ("jpy" is JPY), as for a currency number formatter. Pure; any thread.
int fractionDigits(QStringView currencyCode);

} // namespace qb::foundation::currency
