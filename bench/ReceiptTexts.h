#pragma once

#include <QStringList>

#include <memory>
#include <random>

namespace qb::core {
class Receipt;
}

namespace qb::bench {

// Recognised texts of about 2 KB, as a till receipt's reading gives: a
// header, item lines with prices ("COFFEE BEANS" among them), totals and the
// payment lines, each beginning "CORNER MARKET". Made once, on first use,
// outside any timing.
const QStringList& tillTexts();

// The `i`-th receipt of an import: a total of `cents` dollar cents, bought
// `seconds` after a day in 2020, the merchant's name and till text `i` (with
// its number, so that every text is its own). Not in any context.
std::shared_ptr<core::Receipt> tillReceipt(long long cents, double seconds, int i, const QString& merchant);

// The same with the total and the day drawn from `rng`, in that order.
template <typename Random>
std::shared_ptr<core::Receipt> tillReceipt(Random& rng, int i, const QString& merchant)
{
    const auto cents = static_cast<long long>(rng() % 100000);
    const auto seconds = static_cast<double>(rng() % 200'000'000);
    return tillReceipt(cents, seconds, i, merchant);
}

} // namespace qb::bench
