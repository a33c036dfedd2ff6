#pragma once

#include <QString>

namespace qb::core::LibraryBackup {

// The failures of backups, verification, library copies and restores. It
// carries no words for the person: callers say what is shown. A copyable
// value; equal when case and payload are equal.
struct BackupError {
    enum class Case {
        sqlite,                  // `message`: the database's words, "cannot open" or "quick_check failed"
        missingAttachmentFiles,  // `missingFiles`: how many referenced external files are absent
        noLibrary,               // the folder to back up or copy holds no "Library.store"
        notABackup,              // the folder to verify holds no "Library.store"
        previousAppStillRunning, // the process that asked for a restore has not ended
        restoreExpired,          // a restore request has no date, or it lies outside the window
    };

    Case kind = Case::sqlite;
    QString message;
    int missingFiles = 0;

    static BackupError sqlite(QString message) { return {Case::sqlite, std::move(message), 0}; }
    static BackupError missingAttachmentFiles(int count) { return {Case::missingAttachmentFiles, {}, count}; }
    static BackupError of(Case kind) { return {kind, {}, 0}; }

    friend bool operator==(const BackupError&, const BackupError&) = default;
};

} // namespace qb::core::LibraryBackup
