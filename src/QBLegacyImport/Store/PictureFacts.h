#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qb::legacyimport {

// What an attachment of a picture's (or document's) bytes gets. The
// importers know the kind from the bytes; the application adds the page
// count, the thumbnail and the bytes' SHA-256 (its own hashing uses the
// processor's SHA instructions; without it the importer hashes them
// itself). Bytes that could be read are attached whatever they hold: a
// damaged picture has no thumbnail, not no attachment. A plain value.
struct PictureFacts {
    QString contentType;
    qint64 pageCount = 1;
    std::optional<QByteArray> thumbnail;
    // Lower-case hexadecimal.
    std::optional<QString> sha256;
};

// `facts.sha256`, or the SHA-256 of `bytes` when the facts have none.
QString pictureSha256(const PictureFacts& facts, const QByteArray& bytes);

using DescribePicture = std::function<PictureFacts(const QByteArray& bytes)>;

} // namespace qb::legacyimport
