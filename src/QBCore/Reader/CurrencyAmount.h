#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>

namespace qb::core {

// An amount in one currency, the code exactly as stored (an empty code
// included). Amounts of different codes are never added or compared with
// each other. A plain value, copyable on purpose; any thread.
struct CurrencyAmount {
    QString currencyCode;
    foundation::Decimal amount;

    friend bool operator==(const CurrencyAmount&, const CurrencyAmount&) = default;
};

} // namespace qb::core
