#pragma once

#include <QString>

namespace qb::scanner {

// Why a scanner could not do what it was asked, in the kinds the scanner
// library reports (SANE statuses) plus the scanner library itself missing.
// Copyable value; QBUI words it for people.
struct ScanError {
    enum class Kind {
        noScannerLibrary, // the scanner library could not start
        deviceGone,       // the scanner is not there (unplugged, turned off)
        cancelled,        // the scan was cancelled
        deviceBusy,
        jammed,
        noDocuments, // the document feeder is empty
        coverOpen,
        ioError, // talking to the scanner failed
        noMemory,
        accessDenied,
        unsupported,
        invalid,
        other,
    };
    Kind kind = Kind::other;
    // The scanner library's own words, for the log and the rare case no
    // sentence of ours fits.
    QString detail;

    bool operator==(const ScanError&) const = default;
};

} // namespace qb::scanner
