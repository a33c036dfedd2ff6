/*
 * Finds the old library folder, copies its database for reading and counts what it holds. The
 * database is opened on the copy: snapshot() makes it, LegacyLibrary::read() turns it into
 * records, and summary() runs both in a throwaway folder. Pictures are read one at a time straight
 * from the source folder.
 */
#include "LegacySource.h"

#include "LegacyLibrary.h"

#include "QBLegacyImport/Store/SourceFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::legacyimport {

core::StorageResult<LegacySource> LegacySource::defaultLocation()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return core::StorageError(
            core::FileSystemError{QStringLiteral("find the data folder"), QString(),
                                  QStringLiteral("No data folder is known for this user.")});
    // The folder is not checked here and may not exist; hasLibrary() answers that.
    return LegacySource{data + QStringLiteral("/Quillbin")};
}

bool LegacySource::hasLibrary() const
{
    // lstat describes a link itself and not its target, so a link named like the store does not
    // count as a library.
    struct stat status {};
    const QByteArray path = QFile::encodeName(folder + u'/' + storeName.toString());
    return ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString LegacySource::imagesFolder() const
{
    return folder + u'/' + imagesFolderName.toString();
}

QString LegacySource::storePath() const
{
    return folder + u'/' + storeName.toString();
}

namespace {

using Kind = LegacyImportError::Kind;

using SourceFiles::exists;

// None when the path is missing or is no regular file.
std::optional<qint64> sizeOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<qint64>(status.st_size);
}

} // namespace

// Stops at the first failure and leaves the files copied so far in `into`; removing them is up to
// the caller, as summary() does.
foundation::Result<LegacySnapshot, LegacyImportError> LegacySource::snapshot(const QString& into) const
{
    // Checked before the folder is made, so that a missing library leaves no empty folder behind.
    if (!exists(storePath()))
        return LegacyImportError{Kind::libraryNotFound, {}};
    // The system's words for a failure go on to the person: a full disk is
    // no missing library.
    if (!QDir().mkpath(into))
        return LegacyImportError{Kind::fileSystem, into, qt_error_string(errno)};
    LegacySnapshot snapshot;
    snapshot.storePath = into + u'/' + storeName.toString();
    // The empty suffix is the store itself. The copies keep their names because SQLite finds a log
    // by the store's name plus the suffix. A missing log is no error and is skipped.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString name = storeName.toString() + suffix;
        const QString from = folder + u'/' + name;
        const QString to = into + u'/' + name;
        if (!exists(from))
            continue;
        if (exists(to)) {
            QFile stale(to);
            if (!stale.remove())
                return LegacyImportError{Kind::fileSystem, to, stale.errorString()};
        }
        const SourceFiles::CopyOutcome copied = SourceFiles::copyRegularFile(from, to);
        if (copied.kind == SourceFiles::CopyOutcome::Kind::failed)
            return LegacyImportError{Kind::fileSystem, name, copied.reason};
        if (!copied.copied()) {
            // A store that is no regular file (a link, a pipe) is not the
            // predecessor's; a log that is none cannot be copied whole.
            if (suffix.isEmpty())
                return LegacyImportError{Kind::libraryNotFound, {}};
            return LegacyImportError{Kind::sidecarCopyMismatch, name};
        }
        // Both sizes are taken after the copy. If the log had 4096 bytes when copied and the
        // predecessor has since grown it to 8192, the sizes differ and the snapshot is refused.
        const auto sourceSize = sizeOf(from);
        const auto copySize = sizeOf(to);
        if (sourceSize != copySize)
            return LegacyImportError{Kind::sidecarCopyMismatch, name};
        if (suffix == QLatin1String("-wal"))
            snapshot.sourceWALBytes = sourceSize.value_or(0);
    }
    return snapshot;
}

// A name such as "2020/a.jpg" is refused before the file system is asked.
std::optional<QByteArray> LegacySource::readPicture(const QString& name, qint64 limit) const
{
    // Only files directly inside the images folder are ever read, and the
    // folder itself is no link.
    if (name.contains(u'/'))
        return std::nullopt;
    return SourceFiles::readInside(folder, imagesFolderName.toString() + u'/' + name, limit);
}

foundation::Result<LegacySummary, LegacyImportError> LegacySource::summary(const QString& scratchFolder) const
{
    // A fresh name per call keeps two summaries in one scratch folder apart, and the removal below
    // touches only this call's files.
    const QString folderPath = scratchFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Run at once as a lambda, so that its early returns still pass through the removal below. By
    // then read() has returned and closed its database on the copy.
    auto result = [&]() -> foundation::Result<LegacySummary, LegacyImportError> {
        auto copy = snapshot(folderPath);
        if (!copy)
            return copy.error();
        auto library = LegacyLibrary::read(*copy);
        if (!library)
            return library.error();
        LegacySummary summary;
        summary.modelVersion = static_cast<qint64>(library->version);
        summary.books = library->books.size();
        summary.receipts = library->receipts.size();
        for (const LegacyReceipt& receipt : library->receipts) {
            if (receipt.imageName && !receipt.imageName->isEmpty())
                ++summary.attachments;
        }
        return summary;
    }();
    QDir(folderPath).removeRecursively();
    return result;
}

} // namespace qb::legacyimport
