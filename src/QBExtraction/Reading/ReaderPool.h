#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

namespace qb::extraction {

struct ReaderCallError {
    enum class Kind {
        timedOut,  // the deadline passed; the process was ended
        cancelled, // the caller gave up; the process was ended
        failed,    // the process could not start, died or answered nonsense
    };
    Kind kind = Kind::failed;
    QString message;
};

// Reader processes, started on demand and reused: the parsers of files from
// outside (PDF, images, text recognition) run in them, so a parser that
// crashes or hangs ends its own process and never the application.
//
// Thread-safe: any number of threads may call at once; each call has a
// process of its own for its duration, and waits for one when all are busy.
// Processes start on the first call that finds none idle, at most
// `maxProcesses` at once; an idle one is reused by the next call.
//
// Writing to a process that has died never raises SIGPIPE in the
// application: the calling thread blocks the signal while it writes and
// takes back one that the write raised, so no process-wide disposition
// changes.
class ReaderPool {
public:
    using Clock = std::chrono::steady_clock;

    // Requires: maxProcesses >= 1.
    ReaderPool(QString executablePath, int maxProcesses);
    // Ends every process: closes its standard input, gives it a moment to
    // end by itself, then kills it; no child is left behind.
    // Requires: no call in progress.
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // The application's pool: the executable named by TALLYWORTH_READER,
    // else "tallyworth-reader" beside the running executable; up to four
    // processes, no more than the machine's cores. Never destroyed, so a
    // call still running at exit does not meet a destroyed pool; its
    // processes end by themselves when the application's end closes their
    // standard input.
    static ReaderPool& shared();

    // Sends `request` to a process and returns its reply. A process that
    // passes the deadline, is cancelled, dies or answers nonsense is ended
    // and replaced by a fresh one on a later call. The deadline and the
    // cancel flag (read every few milliseconds) also bound the wait for a
    // free process. Fails when the process cannot start, ends, or answers
    // with a broken frame; the message says which.
    foundation::Result<QByteArray, ReaderCallError>
    call(const QByteArray& request, Clock::time_point deadline, const std::atomic_bool* cancel = nullptr);

    const QString& executablePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qb::extraction
