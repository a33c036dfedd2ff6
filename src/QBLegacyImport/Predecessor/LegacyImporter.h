#pragma once

#include "LegacySource.h"

#include "Platform/Foundation/RawEnum.h"

#include <QLocale>
#include <QString>

#include <array>

namespace qb::legacyimport {

// The importer of the predecessor's library: the settings one run carries.
// A plain value; the last three fields may be changed after it is made.
struct LegacyImporter {
    // First run: organising chooses the library's region and base currency.
    // Merge: it keeps those of the library imported into.
    enum class Mode { firstRun, merge };
    enum class Phase { copying, reading, organizing, receipts, verifying };

    // What a run reports as it goes.
    struct Progress {
        Phase phase = Phase::copying;
        qint64 completed = 0;
        qint64 total = 0;

        friend bool operator==(const Progress&, const Progress&) = default;
    };

    LegacySource source;
    Mode mode = Mode::firstRun;
    // Each run makes its own snapshot folder under it.
    QString workFolder;
    qint64 batchCount = 100;
    qint64 batchBytes = 52'428'800;
    QLocale defaultsLocale = QLocale();

    LegacyImporter(LegacySource source, Mode mode, QString workFolder);
};

constexpr auto rawCases(LegacyImporter::Mode)
{
    using foundation::RawCase;
    return std::array{RawCase{LegacyImporter::Mode::firstRun, u"firstRun"},
                      RawCase{LegacyImporter::Mode::merge, u"merge"}};
}

constexpr auto rawCases(LegacyImporter::Phase)
{
    using foundation::RawCase;
    using Phase = LegacyImporter::Phase;
    return std::array{RawCase{Phase::copying, u"copying"}, RawCase{Phase::reading, u"reading"},
                      RawCase{Phase::organizing, u"organizing"}, RawCase{Phase::receipts, u"receipts"},
                      RawCase{Phase::verifying, u"verifying"}};
}

} // namespace qb::legacyimport
