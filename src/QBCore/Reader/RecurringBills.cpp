#include "RecurringBills.h"

namespace qb::core::RecurringBills {

QString periodKey(int year, int month)
{
    // asprintf rather than a QLocale: the key is stored and must not follow
    // the person's digits.
    return QString::asprintf("%04d-%02d", year, month);
}

} // namespace qb::core::RecurringBills
