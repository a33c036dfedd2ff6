#pragma once

#include "LegacyImportError.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Result.h"

#include <map>

#include <optional>

// The third side of the totals check: one SQL pass over the snapshot's
// receipts table, with no object layer in between.
namespace qb::legacyimport::RawLegacyCheck {

struct Bucket {
    qint64 count = 0;
    foundation::Decimal total;

    friend bool operator==(const Bucket&, const Bucket&) = default;
};

// Receipt rows and their amounts per account primary key (none: no account,
// or one whose row is missing). Amounts are read as the store reader reads
// them, so that a correct import never shows a difference.
foundation::Result<std::map<std::optional<qint64>, Bucket>, LegacyImportError>
buckets(const QString& storePath);

} // namespace qb::legacyimport::RawLegacyCheck
