#pragma once

#include <QString>
#include <QStringView>

#include <chrono>

namespace qb::clouddatabase {
class CloudDatabase;
}

// The part of the sync diagnostics that asks the cloud database itself,
// outside the store's mirroring: whether the account is usable, which record
// zones exist, how many records of each type the mirroring zone holds, which
// records fail, and whether a few attachments download within a time limit.
// A few lines of plain text for people to read; nothing parses them again.
// Keeps no state and changes nothing in the cloud or on disk.
namespace qb::core::CloudDiagnostics {

// The zone the store's mirroring keeps its records in.
inline constexpr QStringView mirroringZoneName = u"com.apple.coredata.cloudkit.zone";
// The listing asks for at most this many requests of this many records.
inline constexpr int listingRequestLimit = 50;
inline constexpr int listingResultsPerRequest = 400;
// The download test fetches at most this many attachment records.
inline constexpr int downloadSampleSize = 5;

// The report for the container `containerIdentifier` of `database`, its lines
// joined by line feeds, none after the last: the account's status, the zones,
// then (when the mirroring zone exists) the record counts, the record errors
// and a download test of up to five attachment records. A request that fails
// ends the report with a failure line; the download test gives up after
// `timeout` and drops the answer that comes later. Never fails.
//
// Blocks its caller while the database answers: call it off the GUI thread.
// `database` must outlive the call; the fetch it abandons may still answer
// later, which is then ignored.
QString report(const QString& containerIdentifier, std::chrono::milliseconds timeout,
               clouddatabase::CloudDatabase& database);

} // namespace qb::core::CloudDiagnostics
