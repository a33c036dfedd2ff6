#pragma once

#include "LegacyImporter.h"

#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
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
        // The bucket the row stands for (a book's legacy identifier,
        // "quillbin2:unassigned" or "(none)"): two books may share a name.
        QString bucket;

        // Counts and totals agree on every side.
        bool matches() const;

        friend bool operator==(const BookRow&, const BookRow&) = default;
    };

    qint64 modelVersion = 0;
    LegacyImporter::Mode mode = LegacyImporter::Mode::firstRun;
    foundation::Date startedAt;
    std::optional<foundation::Date> finishedAt;
    QString currencyCode = QStringLiteral("EUR");
    std::optional<core::RegionProfile> region;
    QList<BookRow> books;
    qint64 booksCreated = 0;
    QStringList renamedBooks;
    qint64 categoriesCreated = 0;
    qint64 categoriesMerged = 0;
    qint64 merchantsCreated = 0;
    qint64 templatesConverted = 0;
    qint64 receiptsImported = 0;
    qint64 receiptsAlreadyPresent = 0;
    qint64 unassignedReceipts = 0;
    qint64 attachmentsImported = 0;
    QStringList missingAttachments;
    // File names in the images folder that no receipt used.
    QStringList orphanImages;
    qint64 receiptsWithoutAmount = 0;
    qint64 amountsWithMoreThanTwoDecimals = 0;
    qint64 unusualDefaultDates = 0;
    std::optional<qint64> autofillMode;

    // Every book row matches; true for a report without book rows.
    bool allBooksMatch() const;
    qint64 legacyReceiptCount() const;
    foundation::Decimal legacyGrandTotal() const;

    // The JSON kept in the library's migration state; decimals keep their
    // own digits.
    QByteArray toJson() const;
    // None when a required key is missing or of the wrong kind.
    static std::optional<ImportReport> fromJson(const QByteArray& json);

    friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

} // namespace qb::legacyimport
