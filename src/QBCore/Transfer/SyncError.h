#pragma once

#include "Platform/CloudDatabase/CloudDatabase.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace qb::core {

// An error of synchronisation as the sync log describes it (SyncLog::describe):
// its domain and code, and what errors of the cloud database carry besides.
// A copyable value; a copy owns copies of the per-item and underlying errors.
struct SyncError {
    // The cloud database's own errors; their codes have names (SyncLog::describe).
    static constexpr QStringView cloudDomain = clouddatabase::CloudError::cloudDomain;
    // The object store's and the file system's errors.
    static constexpr QStringView storeDomain = u"NSCocoaErrorDomain";

    QString domain;
    qint64 code = 0;
    // Seconds to wait before asking again.
    std::optional<double> retryAfterSeconds;
    // The type of the server's record that a conflicting write met.
    std::optional<QString> serverRecordType;
    // For a batch that failed in part: one error per item that failed.
    std::optional<std::vector<SyncError>> partialErrors;

    SyncError() = default;
    SyncError(QString domain, qint64 code)
        : domain(std::move(domain))
        , code(code)
    {}
    static SyncError cloud(qint64 code) { return SyncError(cloudDomain.toString(), code); }

    SyncError(const SyncError& other);
    SyncError& operator=(const SyncError& other);
    SyncError(SyncError&&) noexcept = default;
    SyncError& operator=(SyncError&&) noexcept = default;
    ~SyncError() = default;

    bool isCloudError() const { return domain == cloudDomain; }

    // The error this one arose from; nullptr when none.
    const SyncError* underlying() const { return underlying_.get(); }
    void setUnderlying(SyncError error);

private:
    std::unique_ptr<SyncError> underlying_;
};

// The cloud database's error as a SyncError: every field, the per-item
// errors and the chain of underlying errors carried over unchanged.
SyncError toSyncError(const clouddatabase::CloudError& error);

} // namespace qb::core
