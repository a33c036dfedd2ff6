#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace qb::legacyimport {

// Why an import of the predecessor's library failed. A plain value: the
// case, and a detail for the cases that carry one.
struct LegacyImportError {
    enum class Kind {
        sidecarCopyMismatch,
        unreadable,
        libraryNotFound,
        notAQuillbinLibrary,
        unknownModelVersion,
        writeAheadLogNotApplied,
        // The file system failed while the store was copied (the work
        // folder's disk full, say): `detail` names the file or folder,
        // `reason` holds the system's own words.
        fileSystem,
    };

    LegacyImportError() = default;
    LegacyImportError(Kind kind, QString detail = {}, QString reason = {})
        : kind(kind)
        , detail(std::move(detail))
        , reason(std::move(reason))
    {}

    Kind kind = Kind::unreadable;
    QString detail;
    QString reason;

    // For logs; the person is shown the start-up's own texts.
    QString description() const;

    friend bool operator==(const LegacyImportError&, const LegacyImportError&) = default;
};

} // namespace qb::legacyimport
