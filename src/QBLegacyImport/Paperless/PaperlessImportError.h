#pragma once

#include <QString>

namespace qb::legacyimport {

// Why a Paperless library cannot be imported. `unreadable` carries "open"
// or SQLite's message (or the file system's words for a copy that failed).
struct PaperlessImportError {
    enum class Kind { unreadable, notALibrary, encrypted };

    Kind kind = Kind::unreadable;
    QString detail;

    friend bool operator==(const PaperlessImportError&, const PaperlessImportError&) = default;
};

} // namespace qb::legacyimport
