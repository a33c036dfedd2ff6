/*
 * Builds a short plain-text report by questioning the cloud database step by step: account status,
 * zone names, a paged listing of the mirroring zone, then a trial download of some attachment
 * records found in that listing. Each step appends to one list of lines, and a failed request
 * returns the lines gathered so far plus a failure line. The first three steps get their results
 * as return values; the download answers through a callback, which a mutex, a condition variable
 * and a deadline turn into a bounded wait.
 */
#include "CloudDiagnostics.h"

#include "QBCore/Transfer/SyncError.h"
#include "QBCore/Transfer/SyncLog.h"

#include "Platform/CloudDatabase/CloudDatabase.h"
#include "Platform/Foundation/Locale.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace qb::core::CloudDiagnostics {

namespace {

using clouddatabase::CloudDatabase;
using clouddatabase::CloudError;
using Clock = std::chrono::steady_clock;

// Record types of the mirroring zone whose records hold attachments' files.
constexpr QStringView kAttachmentTypes[] = {u"CD_AttachmentBlob", u"CD_ReceiptAttachment"};
// Data values above this size count as files in the download test.
constexpr qsizetype kLargeDataBytes = 10000;

// The wording also serves as the key by which errors are merged, so two errors that read the same
// count as one.
QString describe(const CloudError& error)
{
    return SyncLog::describe(toSyncError(error), 0);
}

// The steady clock keeps the result from jumping or going negative when the system time is
// changed.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A byte count as a file size: decimal units, in the person's locale.
QString fileSize(qint64 bytes)
{
    return QLocale(foundation::Locale::current().identifier())
        .formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat);
}

// The download test's answer to the records that came back.
QString downloadAnswer(const std::vector<clouddatabase::RecordOutcome>& outcomes, qsizetype asked)
{
    // Counts records that came back, not files: a record without a readable file still counts but
    // adds no size. With 5 asked, 4 received and 1 failed, the text starts "4 of 5 downloaded ("
    // and ends with the failure's description.
    qsizetype received = 0;
    QStringList sizes;
    std::set<QString> errors; // distinct, ascending
    for (const clouddatabase::RecordOutcome& outcome : outcomes) {
        if (!outcome.result.ok()) {
            errors.insert(describe(outcome.result.error()));
            continue;
        }
        ++received;
        for (const clouddatabase::Field& field : outcome.result.value().fields) {
            if (const auto* asset = std::get_if<clouddatabase::Asset>(&field.value)) {
                if (asset->localPath) {
                    const QFileInfo file(*asset->localPath);
                    if (file.exists())
                        sizes.append(fileSize(file.size()));
                }
            } else if (const auto* bytes = std::get_if<QByteArray>(&field.value)) {
                // Strictly greater: a value of 10000 bytes is left out, one of 10001 is listed.
                if (bytes->size() > kLargeDataBytes)
                    sizes.append(fileSize(bytes->size()));
            }
        }
    }
    QString text = QString::number(received) + QStringLiteral(" of ") + QString::number(asked) +
                   QStringLiteral(" downloaded (") +
                   (sizes.isEmpty() ? QStringLiteral("no files") : sizes.join(QStringLiteral(", "))) + u')';
    if (!errors.empty())
        text += QStringLiteral("; errors: ") +
                QStringList(errors.begin(), errors.end()).join(QStringLiteral("; "));
    return text;
}

// Where the fetch's answer meets the report, which may have stopped waiting.
struct PendingDownload {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<CloudDatabase::FetchAnswer> answer; // guarded by mutex
    bool abandoned = false;                           // guarded by mutex
};

// Fetches `recordIDs` and answers in words, or says that no answer came
// within `timeout`; then the fetch is cancelled and its answer dropped.
QString downloadTest(const QString& container, const QStringList& recordIDs,
                     std::chrono::milliseconds timeout, CloudDatabase& database)
{
    // Fixed before the fetch starts, so time spent inside fetchRecords itself also counts against
    // the timeout.
    const Clock::time_point deadline = Clock::now() + timeout;
    // Shared with the callback, which may run after this function has returned; a local object
    // would be gone by then.
    auto pending = std::make_shared<PendingDownload>();
    const CloudDatabase::Cancel cancel =
        database.fetchRecords(container, recordIDs, [pending](CloudDatabase::FetchAnswer answer) {
            {
                const std::lock_guard lock(pending->mutex);
                // Only the first answer in time is kept. The optional still holds a value after
                // the waiter has moved from it, so a repeated answer is dropped too.
                if (pending->abandoned || pending->answer)
                    return;
                pending->answer.emplace(std::move(answer));
            }
            // Notifying after the lock is released spares the woken waiter from blocking on the
            // mutex at once.
            pending->answered.notify_all();
        });

    std::optional<CloudDatabase::FetchAnswer> answer;
    {
        std::unique_lock lock(pending->mutex);
        // The predicate is checked before sleeping, so an answer that came during fetchRecords is
        // not missed, and again at the deadline. Setting `abandoned` under the same lock means an
        // answer is either taken here or dropped by the callback.
        if (pending->answered.wait_until(lock, deadline, [&] { return pending->answer.has_value(); }))
            answer = std::move(pending->answer);
        else
            pending->abandoned = true;
    }
    if (!answer) {
        // Runs with the mutex released: the callback locks it, so a cancel that answered on this
        // thread would otherwise deadlock. The function may be empty, hence the test.
        if (cancel)
            cancel();
        return QStringLiteral("no answer within ") +
               QString::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
               QStringLiteral(" s: downloads from iCloud stall on this connection");
    }
    // This is the fetch failing as a whole; failures of single records are sorted out in
    // downloadAnswer.
    if (!answer->ok())
        return QStringLiteral("download failed: ") + describe(answer->error());
    return downloadAnswer(answer->value(), recordIDs.size());
}

} // namespace

QString report(const QString& containerIdentifier, std::chrono::milliseconds timeout, CloudDatabase& database)
{
    QStringList lines;
    const auto finish = [&lines] { return lines.join(u'\n'); };
    // Keeps the lines already gathered, so the report still shows how far the check got.
    const auto fail = [&](const CloudError& error) {
        lines.append(QStringLiteral("iCloud check failed: ") + describe(error));
        return finish();
    };

    const clouddatabase::CloudResult<int> status = database.accountStatus(containerIdentifier);
    if (!status.ok())
        return fail(status.error());
    // Any status but available still lets the zones be asked for.
    lines.append(QStringLiteral("Account: ") + (*status == clouddatabase::AccountStatus::available
                                                    ? QStringLiteral("available")
                                                    : QStringLiteral("status ") + QString::number(*status)));

    const clouddatabase::CloudResult<QStringList> zones = database.allRecordZones(containerIdentifier);
    if (!zones.ok())
        return fail(zones.error());
    lines.append(QStringLiteral("Zones: ") + zones->join(QStringLiteral(", ")));
    if (!zones->contains(mirroringZoneName)) {
        lines.append(QStringLiteral("No Tallyworth zone in iCloud yet."));
        return finish();
    }

    // Identities and types only, page by page from the beginning, up to the
    // request limit; what lies beyond is not counted.
    const Clock::time_point listingStart = Clock::now();
    std::map<QString, qint64> recordCounts; // by type as it came, ascending
    std::map<QString, qint64> errorCounts;  // by description
    QStringList attachmentRecords;
    clouddatabase::ZoneChangesRequest request{mirroringZoneName.toString(), std::nullopt, QStringList(),
                                              listingResultsPerRequest};
    // The limit is tested after a page has been counted, so at most 50 requests go out, asking for
    // up to 50 × 400 = 20,000 records.
    for (int requests = 1;; ++requests) {
        const clouddatabase::CloudResult<clouddatabase::ZoneChangesPage> page =
            database.zoneChanges(containerIdentifier, request);
        // The counts become lines only after the loop, so a failing page leaves just the account
        // and zone lines above the failure.
        if (!page.ok())
            return fail(page.error());
        for (const clouddatabase::RecordOutcome& outcome : page->modifications) {
            if (!outcome.result.ok()) {
                // A record that fails is tallied by its description and does not stop the listing.
                ++errorCounts[describe(outcome.result.error())];
                continue;
            }
            const clouddatabase::Record& record = outcome.result.value();
            ++recordCounts[record.type];
            if (std::find(std::begin(kAttachmentTypes), std::end(kAttachmentTypes), record.type) !=
                std::end(kAttachmentTypes))
                attachmentRecords.append(record.id);
        }
        if (!page->moreComing || requests >= listingRequestLimit)
            break;
        // Continues after the page just read; without the new token the next request would ask for
        // the same page again.
        request.since = page->changeToken;
    }

    QStringList counts;
    // Works on a copy because remove() edits in place and the map's key is const. Three records of
    // type CD_AttachmentBlob give "AttachmentBlob 3".
    for (const auto& [type, count] : recordCounts)
        counts.append(QString(type).remove(QStringLiteral("CD_")) + u' ' + QString::number(count));
    lines.append(QString::asprintf("In iCloud (listed in %.1f s): ", secondsSince(listingStart)) +
                 counts.join(QStringLiteral(", ")));
    if (!errorCounts.empty()) {
        QStringList errors;
        for (const auto& [description, count] : errorCounts)
            errors.append(description + QStringLiteral(" \u00D7") + QString::number(count));
        lines.append(QStringLiteral("Record errors: ") + errors.join(QStringLiteral("; ")));
    }

    // Takes the first records in listing order; mid() returns fewer when there are fewer, so 2
    // attachments give a sample of 2, and none ends the report without a "Files" line.
    const QStringList sample = attachmentRecords.mid(0, downloadSampleSize);
    if (sample.isEmpty())
        return finish();
    const Clock::time_point downloadStart = Clock::now();
    // Kept as its own statement so that the download has finished before secondsSince is read;
    // within one expression the order of evaluation would not be guaranteed.
    const QString answer = downloadTest(containerIdentifier, sample, timeout, database);
    lines.append(QString::asprintf("Files (%.1f s): ", secondsSince(downloadStart)) + answer);
    return finish();
}

} // namespace qb::core::CloudDiagnostics
