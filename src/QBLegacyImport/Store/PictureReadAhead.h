#pragma once

#include "QBLegacyImport/Store/PictureFacts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <future>
#include <map>
#include <optional>

namespace qb::legacyimport {

// A picture of the other library, read and described.
struct ReadPicture {
    // None: the file could not be read (or was larger than allowed).
    std::optional<QByteArray> bytes;
    // Only with bytes.
    PictureFacts facts;
};

// `bytes` with what `describe` tells of them (with no `describe`: of no
// known kind); no bytes, nothing described.
ReadPicture described(std::optional<QByteArray> bytes, const DescribePicture& describe);

// Reads and describes the pictures of the receipts after the one being
// imported, a few at once on threads of their own: describing a picture
// (its thumbnail and page count) happens in a reader process, and several
// of those work side by side. The receipts themselves are still made one by
// one on the importer's thread; it takes each picture in order.
//
// Not thread-safe: one thread takes. The destructor waits for the pictures
// still being read.
class PictureReadAhead {
public:
    using Read = std::function<ReadPicture(const QString& name)>;

    // `names` in the order of import: none where no picture is wanted.
    // Requires: `read` may be called from several threads at once;
    // atOnce >= 1.
    PictureReadAhead(QList<std::optional<QString>> names, Read read, int atOnce);
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // The picture of `names[index]`, read by the time it returns; none when
    // no picture was wanted there. Requires: each index is taken at most
    // once, in increasing order.
    std::optional<ReadPicture> take(qsizetype index);

private:
    void startBefore(qsizetype end);

    QList<std::optional<QString>> names_;
    Read read_;
    int atOnce_;
    // Names before this one have been started (or wanted nothing).
    qsizetype started_ = 0;
    std::map<qsizetype, std::future<ReadPicture>> reading_;
};

} // namespace qb::legacyimport
