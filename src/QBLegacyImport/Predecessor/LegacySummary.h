#pragma once

#include <QtGlobal>

namespace qb::legacyimport {

// What a source holds, counted without importing. A plain value.
struct LegacySummary {
    qint64 modelVersion = 0;
    qint64 books = 0;
    qint64 receipts = 0;
    // Receipts whose picture name is not empty.
    qint64 attachments = 0;

    friend bool operator==(const LegacySummary&, const LegacySummary&) = default;
};

} // namespace qb::legacyimport
