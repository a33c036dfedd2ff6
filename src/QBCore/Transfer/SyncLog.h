#pragma once

#include "SyncError.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qb::core {

// A small text file that records what happened around synchronisation of the
// main library, and trims itself. The log never fails its callers: appends
// are handed to a thread of the log's own and every file error is dropped.
//
// File format: UTF-8, one entry per line, each line ended by a single line
// feed (0x0A), oldest first. An entry is the timestamp ("yyyy-MM-dd HH:mm:ss",
// Gregorian, in the time zone of the person's calendar, no zone designator),
// two spaces, and the message as given (a message that holds line breaks
// takes several lines). Between writes the file holds at most `maxBytes`
// bytes, unless a trim failed; the next write tries the trim again.
//
// Every method may be called from any thread, except that read() must not
// run on the log's own thread (nothing of the log's calls it there). The
// fields are fixed at creation. Destroying the log finishes the appends made
// before, then stops its thread.
class SyncLog {
public:
    // The shared log's file name, in SupportFolder::path().
    static constexpr QStringView fileName = u"SyncLog.txt";
    static constexpr qint64 sharedMaxBytes = 200000;
    static constexpr qint64 sharedKeepBytes = 100000;

    // A log of the file `url` (none: the log does nothing), trimmed once it
    // grows beyond `maxBytes` to about its last `keepBytes` bytes.
    // Requires: keepBytes >= 0.
    SyncLog(std::optional<QString> url, qint64 maxBytes, qint64 keepBytes);
    ~SyncLog();
    SyncLog(const SyncLog&) = delete;
    SyncLog& operator=(const SyncLog&) = delete;

    // The process's log, "SyncLog.txt" in the application's data folder, made
    // on first use with sharedMaxBytes and sharedKeepBytes; it has no file
    // when the data folder cannot be found. Lives until the process ends.
    static SyncLog& shared();

    const std::optional<QString>& url() const { return url_; }
    qint64 maxBytes() const { return maxBytes_; }
    qint64 keepBytes() const { return keepBytes_; }

    // Adds the entry of `message` at `date` (callers pass the time of the
    // call) and returns at once; the line is made here, written later, after
    // every entry appended before it. Nothing without a file.
    void append(const QString& message, foundation::Date date);
    // The last `count` non-empty lines of the file, oldest first, once every
    // earlier append has been written. Bytes that are not valid UTF-8 read as
    // U+FFFD; the rest of their line and the other lines read as written.
    // Empty when there is no file or it cannot be read.
    QStringList read(qsizetype count);

    // The timestamp that begins a line for `date`, in the person's calendar,
    // or in `calendar`: always the four-digit Gregorian year, two-digit month,
    // day, hour of the 24-hour clock, minute and second, ASCII digits,
    // whatever the person's language and settings.
    static QString timestamp(foundation::Date date);
    static QString timestamp(foundation::Date date, const foundation::Calendar& calendar);

    // One line describing `error` for the log and the diagnostics: a cloud
    // database error by its code and the code's name, its retry delay, its
    // server record's type and a summary of its per-item errors, any other by
    // its domain and code; then the chain of underlying errors while `depth`
    // (0 for callers) is below 2. Never fails.
    static QString describe(const SyncError& error, int depth);
    // True for the store's harmless "another sync step was running" error
    // (SyncError::storeDomain, code 134419); only `error` itself is looked at, not
    // what it arose from.
    static bool isBusyError(const std::optional<SyncError>& error);

private:
    // Runs `job` on the log's thread after every job given before.
    void enqueue(std::function<void()> job);
    void run();
    void write(const QByteArray& entry) const;
    void trim() const;
    QStringList readLines(qsizetype count) const;

    // Fixed at creation.
    const std::optional<QString> url_;
    const qint64 maxBytes_;
    const qint64 keepBytes_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
    bool stop_ = false;                      // guarded by mutex_
    std::thread thread_;                     // running while there is a file
};

// "no error" without an error, else SyncLog::describe(*error, 0).
QString describeSyncError(const std::optional<SyncError>& error);

} // namespace qb::core
