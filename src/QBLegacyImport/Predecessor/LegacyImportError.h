#pragma once

#include <QString>

#include <variant>

namespace qb::legacyimport {

// Why an import of the predecessor's library failed. A plain value: the
// case, and a detail for the two cases that carry one.
struct LegacyImportError {
    enum class Kind {
        sidecarCopyMismatch,
        unreadable,
        libraryNotFound,
        notAQuillbinLibrary,
        unknownModelVersion,
        writeAheadLogNotApplied,
    };

    Kind kind = Kind::unreadable;
    QString detail;

    // For logs; the person is shown the start-up's own texts.
    QString description() const;

    friend bool operator==(const LegacyImportError&, const LegacyImportError&) = default;
};

} // namespace qb::legacyimport
