#pragma once

#include "CSVReader.h"

#include <functional>

namespace qb::exporting::CSVReader {

// The records of `text` as CSVReader::rows makes them, handed to `take` one
// by one as each ends, none kept: for a look at the shape of a large file
// that holds one record at a time.
void forEachRow(QStringView text, const Options& options, const std::function<void(QStringList&&)>& take);

} // namespace qb::exporting::CSVReader
