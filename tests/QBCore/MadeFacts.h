#pragma once

// Receipt facts made by hand for the report's tests.

#include "QBCore/Insights/ReceiptFact.h"

#include "DecimalText.h"

namespace qb::core::testfacts {

// A dated fact of `total` (decimal text) in `currency`, with a new id and
// nothing else set.
inline ReceiptFact fact(const char* total, foundation::Date date, const char* currency = "USD")
{
    ReceiptFact f;
    f.id = QUuid::createUuid();
    f.date = date;
    f.isDated = true;
    f.total = testsupport::dec(total);
    f.currencyCode = QString::fromLatin1(currency);
    return f;
}

} // namespace qb::core::testfacts
