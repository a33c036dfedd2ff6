// SyncError, and the descriptions the sync log gives of errors.

#include "SyncError.h"

#include "SyncLog.h"

#include <cmath>
#include <map>

namespace qb::core {

// Copies deeply. The underlying error is owned through a unique pointer, so it is copied into a
// new object, and that copy does the same for its own cause, down the whole chain. Members are
// listed by hand here, so a new field must be added or copies will lose it.
SyncError::SyncError(const SyncError& other)
    : domain(other.domain)
    , code(other.code)
    , retryAfterSeconds(other.retryAfterSeconds)
    , serverRecordType(other.serverRecordType)
    , partialErrors(other.partialErrors)
    , underlying_(other.underlying_ ? std::make_unique<SyncError>(*other.underlying_) : nullptr)
{}

// Builds a full copy first and then moves it in. The old chain is let go only after that, so
// assigning an error's own underlying error to it works. The inner assignment relies on the move
// assignment operator; without one it would call this function again without end.
SyncError& SyncError::operator=(const SyncError& other)
{
    if (this != &other)
        *this = SyncError(other);
    return *this;
}

// Takes the error by value and moves it to the heap, replacing and freeing any earlier cause.
void SyncError::setUnderlying(SyncError error)
{
    underlying_ = std::make_unique<SyncError>(std::move(error));
}

// Converts the whole tree: the items of a partial failure and the chain of causes each go through
// this function again, so nesting is kept at every level.
SyncError toSyncError(const clouddatabase::CloudError& error)
{
    SyncError converted(error.domain, error.code);
    converted.retryAfterSeconds = error.retryAfterSeconds;
    converted.serverRecordType = error.serverRecordType;
    // An absent list stays absent and an empty one stays empty. The difference shows in
    // describe(), which adds a batch summary whenever a list is present.
    if (error.partialErrors) {
        std::vector<SyncError> items;
        items.reserve(error.partialErrors->size());
        for (const clouddatabase::CloudError& item : *error.partialErrors)
            items.push_back(toSyncError(item));
        converted.partialErrors = std::move(items);
    }
    if (const clouddatabase::CloudError* cause = error.underlying())
        converted.setUnderlying(toSyncError(*cause));
    return converted;
}

namespace {

// Means busy only together with the store's domain; isBusy() checks both, since the same number in
// another domain would be a different error.
constexpr qint64 kBusyCode = 134419;
// Must stay the number that codeName() calls batchRequestFailed, because batchSummary() uses it to
// tell items that only shared their batch's failure.
constexpr qint64 kBatchRequestFailed = 22;
// Below this depth a description goes on to the underlying error, so one
// description names at most three errors.
constexpr int kChainDepth = 2;

// The names of the cloud database's error codes.
QString codeName(qint64 code)
{
    switch (code) {
    case 1:
        return QStringLiteral("internalError");
    case 2:
        return QStringLiteral("partialFailure");
    case 3:
        return QStringLiteral("networkUnavailable");
    case 4:
        return QStringLiteral("networkFailure");
    case 5:
        return QStringLiteral("badContainer");
    case 6:
        return QStringLiteral("serviceUnavailable");
    case 7:
        return QStringLiteral("requestRateLimited");
    case 8:
        return QStringLiteral("missingEntitlement");
    case 9:
        return QStringLiteral("notAuthenticated");
    case 10:
        return QStringLiteral("permissionFailure");
    case 11:
        return QStringLiteral("unknownItem");
    case 12:
        return QStringLiteral("invalidArguments");
    case 14:
        return QStringLiteral("serverRecordChanged");
    case 15:
        return QStringLiteral("serverRejectedRequest");
    case 16:
        return QStringLiteral("assetFileNotFound");
    case 17:
        return QStringLiteral("assetFileModified");
    case 18:
        return QStringLiteral("incompatibleVersion");
    case 19:
        return QStringLiteral("constraintViolation");
    case 20:
        return QStringLiteral("operationCancelled");
    case 21:
        return QStringLiteral("changeTokenExpired");
    case 22:
        return QStringLiteral("batchRequestFailed");
    case 23:
        return QStringLiteral("zoneBusy");
    case 24:
        return QStringLiteral("badDatabase");
    case 25:
        return QStringLiteral("quotaExceeded");
    case 26:
        return QStringLiteral("zoneNotFound");
    case 27:
        return QStringLiteral("limitExceeded");
    case 28:
        return QStringLiteral("userDeletedZone");
    case 36:
        return QStringLiteral("accountTemporarilyUnavailable");
    default:
        // Stands in for a number without a name, so 13 reads "CKError 13 code" in the log and the
        // number is still there to look up.
        return QStringLiteral("code");
    }
}

bool isBusy(const SyncError& error)
{
    return error.domain == SyncError::storeDomain && error.code == kBusyCode;
}

// "14 serverRecordChanged", with " (record type)" when the error names one.
QString kind(const SyncError& error)
{
    QString text = QString::number(error.code) + u' ' + codeName(error.code);
    if (error.serverRecordType)
        text += QStringLiteral(" (") + *error.serverRecordType + u')';
    return text;
}

// Whole seconds, towards zero; nothing for a delay that is not a number or
// does not fit 64 bits, which has no whole seconds to write.
std::optional<qint64> wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Drops the fraction on either side of zero: 2.9 becomes 2 and -2.9 becomes -2.
    const double whole = std::trunc(seconds);
    // 2^63 is exact as a double; every double below it converts.
    if (whole >= 0x1p63 || whole < -0x1p63)
        return std::nullopt;
    // The range check must come first, as converting a double that does not fit is undefined in
    // C++. -2^63 itself fits; 2^63 does not.
    return static_cast<qint64>(whole);
}

// " [kind ×count, ...; n only sent along]": the items that failed on their
// own, counted by kind, and how many failed only because their batch did (or
// are not the database's errors).
QString batchSummary(const std::vector<SyncError>& items)
{
    // Keys are compared as text, not as numbers, so "14 serverRecordChanged" comes before "2
    // partialFailure". The fixed order makes equal failures read the same in the log.
    std::map<QString, qint64> counts; // in plain text order
    qint64 counted = 0;
    for (const SyncError& item : items) {
        // Two items with code 14 and three with code 22 give " [14 serverRecordChanged ×2; 3 only
        // sent along]", when no record type is named. Items that differ in record type are counted
        // apart, since kind() puts the type into the key.
        if (!item.isCloudError() || item.code == kBatchRequestFailed)
            continue;
        ++counts[kind(item)];
        ++counted;
    }
    QStringList kinds;
    for (const auto& [text, count] : counts)
        kinds.append(text + QStringLiteral(" \u00D7") + QString::number(count));
    // Whatever the loop skipped, so the counts by kind and this number add up to the number of
    // items.
    const qint64 sentAlong = static_cast<qint64>(items.size()) - counted;
    return QStringLiteral(" [") +
           (kinds.isEmpty() ? QStringLiteral("nothing but batch failures")
                            : kinds.join(QStringLiteral(", "))) +
           QStringLiteral("; ") + QString::number(sentAlong) + QStringLiteral(" only sent along]");
}

} // namespace

// Describes this error and then calls itself for the cause, one level deeper. Called with depth 0
// it goes on at 0 and 1 and stops at 2. A negative depth names this error alone.
QString SyncLog::describe(const SyncError& error, int depth)
{
    QString text;
    if (error.isCloudError()) {
        text = QStringLiteral("CKError ") + QString::number(error.code) + u' ' + codeName(error.code);
        if (error.retryAfterSeconds) {
            // A delay that has no whole seconds is left out, and the rest of the description is
            // written as usual.
            if (const std::optional<qint64> seconds = wholeSeconds(*error.retryAfterSeconds))
                text += QStringLiteral(", retry after ") + QString::number(*seconds) + QStringLiteral(" s");
        }
        if (error.serverRecordType)
            text += QStringLiteral(" (") + *error.serverRecordType + u')';
        // Items are summed up by kind and not described one by one, so their own causes, delays
        // and nested items do not appear.
        if (error.partialErrors)
            text += batchSummary(*error.partialErrors);
    } else {
        text = error.domain + u' ' + QString::number(error.code);
        if (isBusy(error))
            text += QStringLiteral(" (busy: another sync step was running; harmless)");
    }
    if (depth >= 0 && depth < kChainDepth && error.underlying())
        text += QStringLiteral(", from ") + describe(*error.underlying(), depth + 1);
    return text;
}

bool SyncLog::isBusyError(const std::optional<SyncError>& error)
{
    // No error at all counts as not busy.
    return error && isBusy(*error);
}

QString describeSyncError(const std::optional<SyncError>& error)
{
    // Starts at depth 0, which lets the description follow the chain as far as it goes.
    return error ? SyncLog::describe(*error, 0) : QStringLiteral("no error");
}

} // namespace qb::core
