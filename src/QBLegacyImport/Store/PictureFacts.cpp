/*
 * Picks a picture's digest: one already in the facts is returned as is, not compared with the
 * bytes.
 */
#include "PictureFacts.h"

#include <QCryptographicHash>

namespace qb::legacyimport {

QString pictureSha256(const PictureFacts& facts, const QByteArray& bytes)
{
    if (facts.sha256)
        return *facts.sha256;
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace qb::legacyimport
