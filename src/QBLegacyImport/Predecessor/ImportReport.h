#pragma once

#include "LegacyImporter.h"

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qb::legacyimport {

// The outcome of one import of the predecessor's library. A plain value.
struct ImportReport {
    // One book's check: what the old library held, what was imported, and
    // what the copied store itself counts.
    struct BookRow {
        QString name;
        qint64 legacyCount = 0;
        qint64 importedCount = 0;
        foundation::Decimal legacyTotal;
        foundation::Decimal importedTotal;
        qint64 sourceCount = 0;
        foundation::Decimal sourceTotal;

        // Counts and totals agree on every side.
        bool matches() const;

        friend bool operator==(const BookRow&, const BookRow&) = default;
    };

    LegacyImporter::Mode mode = LegacyImporter::Mode::firstRun;
    QList<BookRow> books;
    QString currencyCode;
    QStringList renamedBooks;
    qint64 templatesConverted = 0;
    qint64 receiptsImported = 0;
    qint64 receiptsAlreadyPresent = 0;
    qint64 unassignedReceipts = 0;
    qint64 attachmentsImported = 0;
    QStringList missingAttachments;
    // File names in the images folder that no receipt used.
    QStringList orphanImages;
    std::optional<qint64> autofillMode;

    // Every book row matches; true for a report without book rows.
    bool allBooksMatch() const;

    friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

} // namespace qb::legacyimport
