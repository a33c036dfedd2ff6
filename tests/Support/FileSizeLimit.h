#pragma once

// A disk with little room left, as this process sees it: while a limit
// lives, no file of the process grows past `bytes` (a write that would
// fails with "File too large", as one on a full disk fails), whoever runs
// the tests, root included. The signal the kernel sends for such a write is
// ignored meanwhile, so the write fails rather than ending the process.

#include <csignal>

#include <sys/resource.h>

namespace qb::testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signalBefore_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    rlimit before_{};
    void (*signalBefore_)(int) = SIG_DFL;
    bool ok_ = false;
};

} // namespace qb::testsupport
