#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The person's private cloud database, as far as the application asks it
// directly (outside the store's own mirroring): the account's status, the
// record zones, the records of a zone page by page, and records by their
// identifiers with their fields. Every request names the container it goes
// to by its identifier.
namespace qb::clouddatabase {

// What a request failed with, as the database tells it: the error's domain
// and code, and what some errors carry besides. A copyable value; a copy
// owns copies of the per-item and underlying errors.
struct CloudError {
    // The domain of the database's own errors; their codes are the
    // database's error codes (1 internal error, 3 network unavailable, 9 not
    // authenticated, ...). Errors of other domains (the network's, the
    // file system's) come along as per-item or underlying errors.
    static constexpr QStringView cloudDomain = u"CloudDatabaseErrorDomain";

    QString domain;
    qint64 code = 0;
    // Seconds to wait before asking again.
    std::optional<double> retryAfterSeconds;
    // The type of the server's record that a conflicting write met.
    std::optional<QString> serverRecordType;
    // For a batch that failed in part: one error per item that failed.
    std::optional<std::vector<CloudError>> partialErrors;

    CloudError() = default;
    CloudError(QString domain, qint64 code)
        : domain(std::move(domain))
        , code(code)
    {}
    CloudError(const CloudError& other)
        : domain(other.domain)
        , code(other.code)
        , retryAfterSeconds(other.retryAfterSeconds)
        , serverRecordType(other.serverRecordType)
        , partialErrors(other.partialErrors)
        , underlying_(other.underlying_ ? std::make_unique<CloudError>(*other.underlying_) : nullptr)
    {}
    CloudError& operator=(const CloudError& other)
    {
        if (this != &other)
            *this = CloudError(other);
        return *this;
    }
    CloudError(CloudError&&) noexcept = default;
    CloudError& operator=(CloudError&&) noexcept = default;
    ~CloudError() = default;

    // The error this one arose from; nullptr when none.
    const CloudError* underlying() const { return underlying_.get(); }
    void setUnderlying(CloudError error) { underlying_ = std::make_unique<CloudError>(std::move(error)); }

private:
    std::unique_ptr<CloudError> underlying_;
};

template <typename T>
using CloudResult = foundation::Result<T, CloudError>;

// Account status codes, as the database numbers them.
namespace AccountStatus {
inline constexpr int couldNotDetermine = 0;
inline constexpr int available = 1;
inline constexpr int restricted = 2;
inline constexpr int noAccount = 3;
inline constexpr int temporarilyUnavailable = 4;
} // namespace AccountStatus

// A file stored beside a record. Its bytes are on this computer only once
// downloaded; `localPath` is where the database put them, when it says.
struct Asset {
    std::optional<QString> localPath;
};

// A field's value: a file asset, bytes, or any other kind of value (text,
// number, date, reference), which this layer does not carry.
using FieldValue = std::variant<std::monostate, QByteArray, Asset>;

struct Field {
    QString key;
    FieldValue value;
};

// A record as it came back: its identifier (its name within its zone), its
// type and the fields that were asked for, in the database's order.
struct Record {
    QString id;
    QString type;
    std::vector<Field> fields = {};
};

// One record of an answer: the record, or what went wrong with it alone.
struct RecordOutcome {
    QString recordID;
    CloudResult<Record> result;
};

// Where a zone's changes were read up to; opaque to the application.
using ChangeToken = QByteArray;

struct ZoneChangesRequest {
    QString zoneName;
    // Nothing: from the beginning.
    std::optional<ChangeToken> since;
    // The fields wanted; nothing means all of them, an empty list none (only
    // the records' identifiers and types come back).
    std::optional<QStringList> desiredKeys;
    // At most this many records per answer.
    int resultsLimit = 0;
};

// One answer to a ZoneChangesRequest: the records changed (or an error per
// record), the identifiers of deleted records, the token to ask on from, and
// whether more changes are waiting.
struct ZoneChangesPage {
    std::vector<RecordOutcome> modifications = {};
    QStringList deletions = {};
    ChangeToken changeToken = {};
    bool moreComing = false;
};

// The database. The blocking requests wait for the database's answer on the
// caller's thread; fetchRecords answers later, so that a caller can stop
// waiting for it. An implementation may be asked from any thread, but not
// from two at once.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    // One of the AccountStatus codes.
    virtual CloudResult<int> accountStatus(const QString& container) = 0;
    // The names of all record zones of the private database, in the
    // database's order.
    virtual CloudResult<QStringList> allRecordZones(const QString& container) = 0;
    virtual CloudResult<ZoneChangesPage> zoneChanges(const QString& container,
                                                     const ZoneChangesRequest& request) = 0;

    using FetchAnswer = CloudResult<std::vector<RecordOutcome>>;
    // Stops a fetch; its answer may still arrive if it was already on its
    // way, and must then be ignored by the one who asked.
    using Cancel = std::function<void()>;
    // Asks for the records `recordIDs` with all their fields. `done` is
    // called once, on any thread (possibly before fetchRecords returns),
    // with the records that came back and an error for each that did not,
    // or with the error of the whole request; after the returned Cancel has
    // run it may not be called at all.
    virtual Cancel fetchRecords(const QString& container, const QStringList& recordIDs,
                                std::function<void(FetchAnswer)> done) = 0;

protected:
    CloudDatabase() = default;
    CloudDatabase(const CloudDatabase&) = delete;
    CloudDatabase& operator=(const CloudDatabase&) = delete;
};

} // namespace qb::clouddatabase
