#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace qb::core::SortOrders {

// One past `order`. A stored order can be anything (sync, imports): at the
// largest value the next one shares it rather than overflowing.
inline qint64 after(qint64 order)
{
    return order == std::numeric_limits<qint64>::max() ? order : order + 1;
}

// The position after every one of `objects` (anything with `sortOrder()`):
// one past the highest, or `whenNone` for none.
template <typename Objects>
qint64 next(const Objects& objects, qint64 whenNone = 0)
{
    if (objects.empty())
        return whenNone;
    qint64 highest = std::numeric_limits<qint64>::min();
    for (const auto& object : objects)
        highest = std::max<qint64>(highest, object->sortOrder());
    return after(highest);
}

} // namespace qb::core::SortOrders
