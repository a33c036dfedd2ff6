/*
 * Works out the paths inside a library's folder and makes, marks or discards that folder. The path
 * methods only join names to `folder`, so the state lives on disk, above all in whether the import
 * marker exists. An import is bracketed by writeImportMarker() and removeImportMarker(); if the
 * second is never reached, discardInterruptedImport() later finds the marker and removes the
 * folder.
 */
#include "LibraryLocation.h"

#include "FileOperations.h"
#include "SupportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace qb::core {

namespace {

using FileOperations::child;
using FileOperations::qtFileSystemError;

} // namespace

StorageResult<QString> LibraryLocation::defaultURL()
{
    auto support = SupportFolder::path();
    if (!support)
        return support.error();
    return *support + QStringLiteral("/Library");
}

QString LibraryLocation::storeURL() const
{
    return child(folder, storeFileName);
}

QString LibraryLocation::supportFolder() const
{
    return child(folder, supportFolderName);
}

QString LibraryLocation::originalsFolder() const
{
    return child(folder, originalsFolderName);
}

QString LibraryLocation::importMarkerURL() const
{
    return child(folder, importMarkerName);
}

bool LibraryLocation::hasCompletedLibrary() const
{
    // Both tests follow links, so a dangling link in the store's place counts as no store.
    return QFileInfo::exists(storeURL()) && !hasImportMarker();
}

bool LibraryLocation::hasImportMarker() const
{
    return QFileInfo::exists(importMarkerURL());
}

StorageStatus LibraryLocation::createFolder() const
{
    // Absolute and cleaned, so that each step up in the walk below removes exactly one real
    // component.
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Walk up to the nearest folder that exists, then make the rest downwards.
    QStringList missing;
    for (QString current = target;;) {
        struct stat status {};
        if (::stat(QFile::encodeName(current).constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return qtFileSystemError(QStringLiteral("create folder"), current, EEXIST);
            break;
        }
        // A file further up (ENOTDIR) is found and reported as the walk goes
        // on. A dangling link stats as missing but cannot be made into a
        // folder: mkdir below reports it.
        if (errno != ENOENT && errno != ENOTDIR)
            return qtFileSystemError(QStringLiteral("create folder"), current, errno);
        // Prepending keeps the outermost folder first. For "/a/b/c" with only "/a" present the
        // list becomes "/a/b", "/a/b/c", the order in which mkdir can make them.
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // The root is its own parent; without this test the walk would never end there.
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            continue;
        // Kept at once, because the stat below may overwrite errno and the original failure is the
        // one to report.
        const int error = errno;
        // Made by someone else in the meantime: fine when it is a folder.
        struct stat status {};
        if (error == EEXIST && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISDIR(status.st_mode))
            continue;
        return qtFileSystemError(QStringLiteral("create folder"), path, error);
    }
    return std::monostate{};
}

StorageStatus LibraryLocation::writeImportMarker() const
{
    // The marker lies inside the folder, so the folder has to exist before the file can be
    // written.
    if (auto made = createFolder(); !made)
        return made;
    return FileOperations::writeAtomically(importMarkerURL(), importMarkerText.toUtf8(), std::nullopt);
}

StorageStatus LibraryLocation::removeImportMarker() const
{
    const QString path = importMarkerURL();
    // A missing marker is an error (ENOENT), unlike in discardInterruptedImport(), where it means
    // there is nothing to do.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return qtFileSystemError(QStringLiteral("remove"), path, errno);
    return std::monostate{};
}

StorageStatus LibraryLocation::discardInterruptedImport() const
{
    // This test protects a finished library: without it the removal below would delete the folder
    // whatever its state.
    if (!hasImportMarker())
        return std::monostate{};
    // The error code converts to true only on failure. The marker goes with the rest of the
    // folder, so it needs no removal of its own.
    if (const std::error_code error = FileOperations::removeAll(folder))
        return StorageError(FileSystemError{QStringLiteral("remove folder"), folder,
                                            QString::fromStdString(error.message())});
    return std::monostate{};
}

} // namespace qb::core
