#pragma once

#include "LibraryRef.h"

#include <QString>

namespace qb::app {

// One row of the Libraries window, a plain value: which library, its name
// as the person gave it, where it lives (already translated) and whether
// the package was found where the registry expects it.
struct LibrariesRow {
    LibraryRef ref;
    QString name;
    QString place;
    bool missing = false;

    friend bool operator==(const LibrariesRow&, const LibrariesRow&) = default;
};

} // namespace qb::app
