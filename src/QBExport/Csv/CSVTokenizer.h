#pragma once

#include "CSVReader.h"

#include <functional>

namespace qb::exporting::CSVReader {

// How long a field may grow while it is read. A field longer than
// `longest` characters keeps only its first `kept` (kept <= longest), and
// `cut` hears of it: the index of its record among the records handed on
// (from 0), its position in the record and its whole length. So a file
// with one huge cell is read in memory bounded by the limit, not by the
// cell. Requires: 1 <= kept <= longest.
struct FieldLimit {
    qsizetype longest = 0;
    qsizetype kept = 0;
    std::function<void(qsizetype record, qsizetype position, qsizetype length)> cut;
};

// The records of `text` as CSVReader::rows makes them, handed to `take` one
// by one as each ends, none kept: for a look at the shape of a large file
// that holds one record at a time. With a `limit`, longer fields are cut as
// it says.
void forEachRow(QStringView text, const Options& options, const std::function<void(QStringList&&)>& take,
                const FieldLimit* limit = nullptr);

} // namespace qb::exporting::CSVReader
