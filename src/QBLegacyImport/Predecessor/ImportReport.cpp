#include "ImportReport.h"

#include <algorithm>

namespace qb::legacyimport {

bool ImportReport::BookRow::matches() const
{
    return importedCount == legacyCount && importedTotal == legacyTotal && sourceCount == legacyCount &&
           sourceTotal == legacyTotal;
}

bool ImportReport::allBooksMatch() const
{
    return std::all_of(books.begin(), books.end(), [](const BookRow& row) { return row.matches(); });
}

} // namespace qb::legacyimport
