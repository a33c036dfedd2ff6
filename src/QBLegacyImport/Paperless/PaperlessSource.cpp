/*
 * Locates the store inside a library folder and copies it out for reading. The paths are built
 * from `path`, and copyStore tests for the store, copies it with its log files, checks the first
 * bytes of the copy and returns its path. Failures come back as values, and the presence of the
 * encrypted image can decide their kind.
 */
#include "PaperlessSource.h"

#include "QBLegacyImport/Store/SourceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qb::legacyimport {

QString PaperlessSource::storePath() const
{
    return path + u'/' + storeFileName.toString();
}

bool PaperlessSource::hasStore() const
{
    return SourceFiles::exists(storePath());
}

QString PaperlessSource::name() const
{
    // cleanPath drops a trailing slash, which would otherwise leave fileName() empty.
    QString base = QFileInfo(QDir::cleanPath(path)).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    // A dot in first place is no extension mark: ".paperless" stays whole, while "A.b.paperless"
    // gives "A.b".
    return dot > 0 ? base.left(dot) : base;
}

foundation::Result<QString, PaperlessImportError> PaperlessSource::copyStore(const QString& folder) const
{
    using Kind = PaperlessImportError::Kind;
    const bool encryptedImage = SourceFiles::exists(path + u'/' + encryptedImageName.toString());
    if (!hasStore())
        return PaperlessImportError{encryptedImage ? Kind::encrypted : Kind::notALibrary, {}};
    if (!QDir().mkpath(folder))
        return PaperlessImportError{Kind::unreadable,
                                    QStringLiteral("The folder “%1” could not be made.").arg(folder)};
    // In SQLite's write-ahead mode the "-wal" file can hold committed changes that the main file
    // lacks, so the store is copied with it.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString name = storeFileName.toString() + suffix;
        const QString from = path + u'/' + name;
        const QString to = folder + u'/' + name;
        if (!SourceFiles::exists(from))
            continue;
        if (SourceFiles::exists(to) && !QFile::remove(to))
            return PaperlessImportError{Kind::unreadable,
                                        QStringLiteral("“%1” could not be replaced.").arg(to)};
        if (!SourceFiles::copyRegularFile(from, to).copied())
            return PaperlessImportError{Kind::unreadable,
                                        QStringLiteral("“%1” could not be copied.").arg(name)};
    }
    const QString copy = folder + u'/' + storeFileName.toString();
    QFile file(copy);
    QByteArray header;
    if (file.open(QIODevice::ReadOnly))
        header = file.read(16);
    // The length of 16 keeps the closing zero byte in the comparison. A copy that cannot be opened
    // leaves the header empty and fails here too.
    if (header != QByteArray("SQLite format 3\0", 16))
        return PaperlessImportError{encryptedImage ? Kind::encrypted : Kind::unreadable,
                                    QStringLiteral("open")};
    return copy;
}

} // namespace qb::legacyimport
