#pragma once

#include <QString>

namespace qb::legacyimport {

// A private copy of the predecessor's store, with its log files beside it.
// A plain value.
struct LegacySnapshot {
    // The copied "QuillbinData".
    QString storePath;
    // The size of the source's write-ahead log when it was copied; 0 without
    // one.
    qint64 sourceWALBytes = 0;

    friend bool operator==(const LegacySnapshot&, const LegacySnapshot&) = default;
};

} // namespace qb::legacyimport
