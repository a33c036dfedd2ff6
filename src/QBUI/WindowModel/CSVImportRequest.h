#pragma once

#include "QBExport/CsvImport/CSVImportPlan.h"
#include "QBExport/CsvImport/CSVImportResult.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace qb::ui {

// One CSV file chosen for import, carried to the import sheet: its name,
// its bytes (kept so that it can be read again in another encoding) and
// the plan read from them. A plain value; any thread.
struct CSVImportRequest {
    // The identity by which the window shows one sheet per request.
    QUuid id;
    QString fileName;
    QByteArray data;
    exporting::CSVImportPlan plan;

    // The request for the bytes, its plan read with the region and the
    // guessed encoding; none when the bytes hold nothing to import.
    static std::optional<CSVImportRequest> make(const QString& fileName, QByteArray data,
                                                core::RegionProfile region);
};

// How a CSV import ended: what it did, or the description of why nothing
// was imported.
using CSVImportOutcome = std::variant<exporting::CSVImportResult, QString>;

} // namespace qb::ui
