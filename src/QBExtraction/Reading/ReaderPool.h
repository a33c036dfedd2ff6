#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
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
// An idle process is looked at before it is handed out (ended, stopped or
// talking out of turn: replaced), and it must take the request within
// `takeGrace`. A request that no process took (it ended or did not answer
// before taking it) was never run: it goes once more to a fresh process.
// One that was taken is never sent again: it may be what ended the process.
//
// A process whose memory a job left large is ended after that job, so that
// every job starts with the room a fresh process has.
//
// Writing to a process that has died never raises SIGPIPE in the
// application: the calling thread blocks the signal while it writes and
// takes back one that the write raised, so no process-wide disposition
// changes.
class ReaderPool {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        int maxProcesses = 1; // at least 1
        // How long a process that was idle has to take a request.
        std::chrono::milliseconds takeGrace{2000};
        // After a job a process is ended when its resident memory is above
        // this, or when less than `addressRoom` is left under its
        // address-space limit (if it has one). A warm reader settles near
        // 700 MiB of address space after a scan (800 MiB at its peak) and
        // 300 MiB resident; well past that, a job has left it with less room
        // than a fresh one.
        qint64 residentCap = qint64(1) << 30;
        qint64 addressRoom = qint64(2560) << 20;
        // The request that loads a process's recognition engine, given the
        // time it may take; none: callWarm sends no warm-up.
        std::function<QByteArray(std::chrono::milliseconds timeLeft)> warmUpRequest;
        std::chrono::milliseconds warmUpCap{240'000};
        // The nice value the processes start at, when above the caller's:
        // readers doing background work give way to the window. Above 0
        // they run in the idle class too (SCHED_IDLE, with the threads they
        // start): any ordinary thread that wants the core gets it first.
        // 0 leaves them at the priority of the thread that starts them.
        int niceness = 0;
    };

    // Requires: maxProcesses >= 1.
    ReaderPool(QString executablePath, int maxProcesses);
    ReaderPool(QString executablePath, Options options);
    // Ends every process: closes its standard input, gives it a moment to
    // end by itself, then kills it; no child is left behind.
    // Requires: no call in progress.
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // The application's pool: the executable named by TALLYWORTH_READER,
    // else "tallyworth-reader" beside the running executable; up to
    // sharedProcessCount() processes; warmed with the text recognition
    // sample. Never destroyed, so a call still running at exit
    // does not meet a destroyed pool; its processes end by themselves when
    // the application's end closes their standard input.
    static ReaderPool& shared();
    // The nice value of the shared pool's processes (see Options::niceness);
    // only before the first shared(). The application lowers its readers
    // so that the window wins a core over them; other users of the pool
    // (tests, benchmarks, the command line) keep them at their own priority.
    static void lowerSharedPriority(int niceness);
    // What the application gives: its readers' threads at 10, their extra
    // ones (see foundation::lowerCurrentThreadPriority) at 15.
    static constexpr int backgroundNiceness = 10;
    // One process a core, at least one and at most maxSharedProcesses: the
    // reading queue keeps that many busy with files read ahead.
    static int sharedProcessCount();
    static constexpr int maxSharedProcesses = 8;

    // Sends `request` to a process and returns its reply. A process that
    // passes the deadline, is cancelled, dies or answers nonsense is ended
    // and replaced by a fresh one on a later call. The deadline and the
    // cancel flag (read every few milliseconds) also bound the wait for a
    // free process. Fails when the process cannot start, ends, or answers
    // with a broken frame; the message says which.
    foundation::Result<QByteArray, ReaderCallError>
    call(const QByteArray& request, Clock::time_point deadline, const std::atomic_bool* cancel = nullptr);

    // As call, for a request that needs the recognition engine loaded. Warm
    // processes are tracked one by one: an idle warm one is chosen when
    // there is one; otherwise the chosen process is warmed first (bounded by
    // `warmUpCap`), and `timeout` counts from when it is warm. A warm-up
    // that fails is not tried again for this call.
    foundation::Result<QByteArray, ReaderCallError> callWarm(const QByteArray& request,
                                                             std::chrono::milliseconds timeout,
                                                             const std::atomic_bool* cancel = nullptr);

    // Makes sure one process is warm, warming an idle or a new one when none
    // is; by `deadline`. False when the warm-up could not be sent or ended
    // its process.
    bool warmOne(Clock::time_point deadline);

    // The processes running, and of those the warm ones.
    int processCount() const;
    int warmCount() const;

    const QString& executablePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qb::extraction
