#pragma once

#include "LegacyImportError.h"
#include "LegacyModelVersion.h"
#include "LegacyRecords.h"
#include "LegacySnapshot.h"

#include "Platform/Foundation/Result.h"

#include <QList>

namespace qb::legacyimport {

// Everything the predecessor's store holds, read from a snapshot. Each list
// is in the order of the objects' primary keys. A plain value.
struct LegacyLibrary {
    LegacyModelVersion version = LegacyModelVersion::v1;
    QList<LegacyBook> books;
    QList<LegacyCategory> categories;
    QList<LegacyReceipt> receipts;
    QList<LegacyTemplate> templates;

    // Detects the version of the snapshot's store and reads its four
    // entities, read-only; attributes that version lacks read as none.
    static foundation::Result<LegacyLibrary, LegacyImportError> read(const LegacySnapshot& snapshot);
};

// The sort key of an object's URI text: the number after the "p" of its last
// part, else the largest integer.
qint64 legacyPrimaryKey(QStringView uri);

} // namespace qb::legacyimport
