#pragma once

#include <QStringList>

namespace qb::bench {

// Recognised texts of about 2 KB, as a till receipt's reading gives: a
// header, item lines with prices ("COFFEE BEANS" among them), totals and the
// payment lines, each beginning "CORNER MARKET". Made once, on first use,
// outside any timing.
const QStringList& tillTexts();

} // namespace qb::bench
