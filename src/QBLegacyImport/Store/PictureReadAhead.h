#pragma once

#include "QBLegacyImport/Store/PictureFacts.h"

#include "Platform/ObjectStore/ExternalStorage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qb::legacyimport {

// A picture of the other library, read and described.
struct ReadPicture {
    // None: the file could not be read (or was larger than allowed).
    std::optional<QByteArray> bytes;
    // Only with bytes.
    PictureFacts facts;
    // The files of `bytes` and of the thumbnail, when they were written to
    // the library ahead of the save that stores them; they must outlive it.
    QList<std::shared_ptr<objectstore::ExternalStorage::Prewritten>> writtenAhead;
};

// `bytes` with what `describe` tells of them (with no `describe`: of no
// known kind); no bytes, nothing described.
ReadPicture described(std::optional<QByteArray> bytes, const DescribePicture& describe);

// How many pictures an import reads at once by default: one a core, within
// bounds, since each holds a picture in memory while it is described.
int defaultPicturesReadAtOnce();

// Reads and describes the pictures of the receipts after the one being
// imported, on threads of its own that keep going while the importer's
// thread makes and saves receipts: describing a picture (its thumbnail and
// page count) happens in a reader process, and several of those work side
// by side. The receipts themselves are still made one by one on the
// importer's thread; it takes each picture in order.
//
// Memory stays bounded: the threads read at most `ahead` pictures beyond
// the one taken next, and stop going ahead while the pictures read but not
// taken hold more than `heldBytesLimit` (the picture taken next is always
// read).
//
// Not thread-safe: one thread takes. The destructor starts no more pictures
// and waits for those being read.
class PictureReadAhead {
public:
    using Read = std::function<ReadPicture(const QString& name)>;

    static constexpr qint64 heldBytesLimit = 32LL * 1024 * 1024;

    // `names` in the order of import: none where no picture is wanted.
    // `ahead` counts the pictures after the one taken next that may be read
    // before it is taken: 0 reads each only when it is wanted; none: twice
    // `atOnce`.
    // Requires: `read` may be called from several threads at once;
    // atOnce >= 1; ahead >= 0.
    PictureReadAhead(QList<std::optional<QString>> names, Read read, int atOnce,
                     std::optional<int> ahead = std::nullopt);
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // The picture of `names[index]`, read by the time it returns; none when
    // no picture was wanted there. What `read` threw for it is thrown here.
    // Requires: each index is taken at most once, in increasing order.
    std::optional<ReadPicture> take(qsizetype index);

private:
    struct Outcome {
        ReadPicture picture;
        std::exception_ptr failure;
    };

    void work();
    // The first index from `from` on that wants a picture.
    qsizetype wantedFrom(qsizetype from) const;
    // Requires: mutex_ held.
    bool mayStart() const;

    // Fixed after construction.
    const QList<std::optional<QString>> names_;
    const Read read_;
    const qsizetype ahead_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_: the next index to read; the index taken next (all
    // before it are no longer wanted); what was read and not taken, and the
    // bytes it holds.
    qsizetype next_ = 0;
    qsizetype taking_ = 0;
    std::map<qsizetype, Outcome> done_;
    qint64 heldBytes_ = 0;
    bool stopping_ = false;

    std::vector<std::thread> threads_;
};

} // namespace qb::legacyimport
