#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qb::legacyimport {

// What an attachment of a picture's (or document's) bytes gets. The
// importers know the kind from the bytes; the application adds the page
// count and the thumbnail. `accepted` false means the bytes are damaged:
// the file is listed as missing and not attached. A plain value.
struct PictureFacts {
    QString contentType;
    qint64 pageCount = 1;
    std::optional<QByteArray> thumbnail;
    bool accepted = true;
};

using DescribePicture = std::function<PictureFacts(const QByteArray& bytes)>;

} // namespace qb::legacyimport
