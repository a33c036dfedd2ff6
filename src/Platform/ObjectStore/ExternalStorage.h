#pragma once

#include "StoreError.h"
#include "StoredFile.h"

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qb::objectstore {

// Values of fields stored outside the row. Such a column holds either
//   0x01 followed by the value itself (values up to inlineLimit bytes), or
//   0x02 followed by a file name: 36 characters, an upper-case UUID, naming
//        a file in the folder "_EXTERNAL_DATA" of the store's support folder
//        (".Library_SUPPORT" beside "Library.store").
// A column in any other form holds the value itself.
//
// File names read from a store are outside input: only the form written
// here is accepted, the file is opened strictly inside the folder, and no
// symbolic link is followed (neither the folders nor the file). Anything
// else reads as missing data, with a reason, never as another file.
//
// Files hold a person's papers: they are made with mode 0600 and their
// folders 0700. A file is written to a temporary name ending ".partial",
// flushed, renamed, and its folder flushed, before the transaction that
// refers to it commits; the store removes files only after the commit that
// drops them is durable. Safe from any thread.
//
// A copy of the store (a backup) is taken first and its files after it, so
// a file whose record was deleted in between would be gone by then. Such a
// copier holds removals (holdRemovals()) from before it copies the store
// until it has the files: meanwhile every removal, in any process, moves the
// file into the folder "_PENDING_REMOVAL" of the data folder instead, where
// the copier still finds it. A removal runs after the commit that dropped
// the file, so a store copied after the hold began refers only to files in
// one of the two folders. The folder is emptied by the first removal (or
// leftover clean-up) that finds no hold.
class ExternalStorage {
public:
    static constexpr qsizetype inlineLimit = 32 * 1024;
    // The most bytes a file outside the row is read to: what the library
    // takes in at most (files of up to 104,857,600 bytes), which bounds
    // every value it stores. A larger file, such as a sparse one of any
    // length in a package made elsewhere, is never read.
    static constexpr qint64 largestFile = 100LL * 1024 * 1024;

    explicit ExternalStorage(const QString& storePath);

    // ".<base>_SUPPORT" and its "_EXTERNAL_DATA" beside the store.
    const QString& supportDirectory() const { return supportDirectory_; }
    const QString& directory() const { return directory_; }
    // Where files go while removals are held: "_PENDING_REMOVAL" inside
    // directory(). Copies of the support folder leave it out.
    const QString& pendingRemovalDirectory() const { return pendingDirectory_; }
    static QString pendingRemovalFolderName();

    struct Encoded {
        QByteArray column;
        QString file; // the new file written, if any
        // Whether that file still waits for flushWritten() before a commit
        // may name it (one that prewrite() wrote is flushed already).
        bool unflushed = false;
    };
    // The column form of `value`; writes a file for a large value, unless
    // prewrite() wrote these very bytes (the same shared buffer) already.
    // A file written here is not flushed: the save flushes every file it
    // wrote at once, before its commit, with flushWritten().
    foundation::Result<Encoded, StoreError> encode(const QByteArray& value) const;
    // Flushes the files encode() wrote, with their names, to disk: the file
    // system of the data folder is synced as a whole, which costs one flush
    // where a file each cost two.
    StoreStatus flushWritten() const;

    struct Prewrites;
    // A large value's file written ahead of the save that stores it, so that
    // the writing and flushing happen on the thread that prepared the value
    // rather than inside the save: the first encode() of a value sharing
    // this buffer takes the file over. A file no save took over is removed
    // when its last handle goes. Until then the buffer is kept alive, so no
    // other value can come to share its address.
    class Prewritten {
    public:
        ~Prewritten();
        Prewritten(const Prewritten&) = delete;
        Prewritten& operator=(const Prewritten&) = delete;
        const QString& name() const { return name_; }

    private:
        friend class ExternalStorage;
        Prewritten(std::shared_ptr<Prewrites> prewrites, QString storePath, const char* key, QString name)
            : prewrites_(std::move(prewrites))
            , storePath_(std::move(storePath))
            , key_(key)
            , name_(std::move(name))
        {}
        std::shared_ptr<Prewrites> prewrites_;
        QString storePath_;
        const char* key_;
        QString name_;
    };
    // Null for a value kept inline, which has no file. Any thread.
    foundation::Result<std::shared_ptr<Prewritten>, StoreError> prewrite(const QByteArray& value) const;
    // As prewrite(), but the file is not flushed here: the save that takes
    // it over flushes it with its own files, once, before its commit. The
    // file's writing to disk is started at once, so that it goes on while
    // the caller prepares the next value and the save finds little left to
    // wait for. For a caller that writes many values ahead of one save.
    foundation::Result<std::shared_ptr<Prewritten>, StoreError>
    prewriteUnflushed(const QByteArray& value) const;
    // Whether a save would take this value's file over.
    bool isPrewritten(const QByteArray& value) const;

    // The value a column stands for. A reference that is malformed, names a
    // missing file, leads through a symbolic link, or names a file larger
    // than largestFile or that cannot be read whole (memory included) reads
    // as nothing, and `problem` (when given) says why. Never throws.
    std::optional<QByteArray> decode(const QByteArray& column, QString* problem = nullptr) const;

    // The file a column refers to, opened for reading as decode() opens it
    // (no link followed, a regular file of at most largestFile bytes), so
    // that its bytes can be copied without being held. Nothing when the
    // column holds its value itself (`problem` then empty) or the file
    // cannot be had (`problem` saying why).
    std::optional<StoredFile> open(const QByteArray& column, QString* problem = nullptr) const;

    // The file a column refers to, when it is a well-formed reference.
    static std::optional<QString> referencedFile(const QByteArray& column);
    static bool isValidFileName(const QString& name);

    // Removes a file written by encode(), or moves it into
    // pendingRemovalDirectory() while removals are held; a missing file is
    // not an error.
    void remove(const QString& name) const;

    // Makes the support folder and its data folder when missing (mode 0700).
    StoreStatus makeDirectories() const;

    // Removes what a save that never finished left in the data folder:
    // ".partial" files and files that `referenced` does not name (the
    // latter, like remove(), into pendingRemovalDirectory() while removals
    // are held), and empties that folder when nothing holds removals.
    // Anything else there (other names, folders, links) is left alone.
    // Returns how many files went from the data folder.
    int removeLeftovers(const QSet<QString>& referenced) const;

    // A file no record refers to any more that is kept while something may
    // still bring its record back (an undo step): removed when the last
    // holder lets go, unless adopt() handed it to a record again. Moves
    // between threads freely; removing needs no store connection.
    class HeldFile {
    public:
        HeldFile(const ExternalStorage& storage, QString name);
        ~HeldFile();
        HeldFile(const HeldFile&) = delete;
        HeldFile& operator=(const HeldFile&) = delete;
        const QString& name() const { return name_; }
        void adopt() { adopted_ = true; }

    private:
        QString storePath_;
        QString name_;
        bool adopted_ = false;
    };

    // Removals held back for as long as it lives (see the class comment):
    // a shared flock on the store's folder, which a removal tries to take
    // exclusively without waiting. Holds from any number of copiers, threads
    // and processes coexist; the kernel lets go of a holder that dies.
    // Letting go empties pendingRemovalDirectory() when no other hold is
    // left.
    class RemovalHold {
    public:
        ~RemovalHold();
        RemovalHold(const RemovalHold&) = delete;
        RemovalHold& operator=(const RemovalHold&) = delete;

    private:
        friend class ExternalStorage;
        RemovalHold(QString storePath, int fd)
            : storePath_(std::move(storePath))
            , fd_(fd)
        {}
        QString storePath_;
        int fd_;
    };
    // Takes a hold, waiting while a removal is under way (which is brief).
    // Fails when the store's folder cannot be opened or locked.
    foundation::Result<std::unique_ptr<RemovalHold>, StoreError> holdRemovals() const;

    // The lock every container holds on the support folder while it is
    // open, so that one opening the store can tell whether any other
    // container (in this process or another) uses it. Released when
    // destroyed.
    class FolderLock {
    public:
        ~FolderLock();
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;
        // True when the lock was exclusive at first: nobody else had the
        // store open. It is shared from downgrade() on.
        bool wasExclusive() const { return exclusive_; }
        void downgrade();

    private:
        friend class ExternalStorage;
        FolderLock(int fd, bool exclusive)
            : fd_(fd)
            , exclusive_(exclusive)
        {}
        int fd_;
        bool exclusive_;
    };
    // Takes the lock, exclusive when nobody else holds it, else shared;
    // makes the support folder when missing.
    foundation::Result<std::unique_ptr<FolderLock>, StoreError> lockFolder() const;

private:
    // byCaller: nothing is flushed; started: nor here, but the file's
    // writeback is begun.
    enum class Flush { now, byCaller, started };
    std::optional<StoredFile> openFile(const QString& name, QString* problem) const;
    // Writes `value` to a new file of the data folder, flushed with its name
    // unless the caller flushes it later; returns the name.
    foundation::Result<QString, StoreError> writeFile(const QByteArray& value, Flush flush) const;
    foundation::Result<std::shared_ptr<Prewritten>, StoreError> prewriteFile(const QByteArray& value,
                                                                             Flush flush) const;
    // Removes `names` from the data folder, or moves them aside while a hold
    // exists; empties the pending folder when none does. Returns how many
    // went.
    int discard(const QStringList& names) const;

    QString storePath_;
    QString storeDirectory_;
    QString supportDirectory_;
    QString directory_;
    QString pendingDirectory_;
    // Shared by copies, so a copy that writes ahead in the background and
    // the container's own storage that saves see the same files.
    std::shared_ptr<Prewrites> prewrites_;
};

} // namespace qb::objectstore
