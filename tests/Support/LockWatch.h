#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

namespace qb::testsupport {

// Tells a test when a connection of this process found a database locked
// by another (its lock attempt came back busy, and SQLite will wait and try
// again), so that the test can then let go of the lock: a reader is shown
// to wait for a writer without timing anything. While one exists, every
// database file opened through SQLite's default file system layer is
// watched; it must outlive the connections opened meanwhile.
class LockWatch {
public:
    LockWatch()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "qb-lock-watch";
        vfs_.pAppData = this;
        vfs_.xOpen = &LockWatch::open;
        EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
    }
    ~LockWatch()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    LockWatch(const LockWatch&) = delete;
    LockWatch& operator=(const LockWatch&) = delete;

    // Any thread: wakes wait(), as a busy lock does.
    void notify()
    {
        {
            const std::lock_guard lock(mutex_);
            noticed_ = true;
        }
        changed_.notify_all();
    }
    // Until a lock came back busy, or notify() was called.
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return noticed_; });
    }

private:
    static LockWatch* of(sqlite3_vfs* vfs) { return static_cast<LockWatch*>(vfs->pAppData); }

    // The real file, whose methods are the real ones but for the lock: the
    // watched methods work on the very same file.
    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        LockWatch* watch = of(vfs);
        const int rc = watch->real_->xOpen(watch->real_, name, file, flags, outFlags);
        if (rc != SQLITE_OK || !file->pMethods || !(flags & SQLITE_OPEN_MAIN_DB))
            return rc;
        const std::lock_guard lock(watch->mutex_);
        if (!watch->fileMethods_) {
            watch->fileMethods_ = file->pMethods;
            watch->watchedMethods_ = *file->pMethods;
            watch->watchedMethods_.xLock = &LockWatch::lock;
            current() = watch;
        }
        if (file->pMethods == watch->fileMethods_)
            file->pMethods = &watch->watchedMethods_;
        return rc;
    }

    static int lock(sqlite3_file* file, int level)
    {
        LockWatch* watch = current();
        const int rc = watch->fileMethods_->xLock(file, level);
        if ((rc & 0xff) == SQLITE_BUSY)
            watch->notify();
        return rc;
    }

    // The watch whose methods files carry: one at a time.
    static LockWatch*& current()
    {
        static LockWatch* watch = nullptr;
        return watch;
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool noticed_ = false;                            // guarded by mutex_
    const sqlite3_io_methods* fileMethods_ = nullptr; // guarded by mutex_, then fixed
    sqlite3_io_methods watchedMethods_{};
};

} // namespace qb::testsupport
