#pragma once

#include <QStringList>

namespace qb::legacyimport {

// What a Paperless library holds, for the confirmation shown before an
// import. A plain value.
struct PaperlessSummary {
    // Every item, those in the Paperless trash included.
    qint64 items = 0;
    qint64 inTrash = 0;
    // Plain collections only (not the library's own, not smart ones).
    qint64 collections = 0;
    qint64 fields = 0;
    // The text fields' names, one per folded name, sorted: the choices for
    // the field that names the merchant.
    QStringList textFields;

    friend bool operator==(const PaperlessSummary&, const PaperlessSummary&) = default;
};

} // namespace qb::legacyimport
