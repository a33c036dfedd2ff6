/*
 * Builds the rows of the Libraries window from plain values, without touching the registry. make()
 * looks up each known file's package, place() words where it lies, and folderDisplayName() names a
 * folder that is not the standard libraries folder.
 */
#include "LibrariesRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qb::app::LibrariesRows {

namespace {

// Standardized like a file URL: absolute, "." and ".." resolved, no
// trailing slash; links are not followed.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// Both sides of the comparison are standardized, so a trailing slash or ".." makes no difference.
// If two standard locations are the same folder, the one listed first gives the name.
QString folderDisplayName(const QString& path)
{
    const QString folder = standardized(path);
    for (const auto location :
         {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
          QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation,
          QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
        const QString standard = QStandardPaths::writableLocation(location);
        if (!standard.isEmpty() && standardized(standard) == folder)
            return QStandardPaths::displayName(location);
    }
    const QString name = QFileInfo(folder).fileName();
    // The root folder has no file name, so "/" is shown as itself.
    return name.isEmpty() ? folder : name;
}

QString place(const std::optional<QString>& package, const std::optional<QString>& librariesFolder)
{
    if (!package)
        return QCoreApplication::translate("LibrariesWindow", "Not found");
    // The package's own name is cut off: "/data/Taxes/Shop" has the parent "/data/Taxes" and shows
    // as "Taxes", unless that is the libraries folder.
    const QString parent = QFileInfo(standardized(*package)).path();
    if (librariesFolder && standardized(*librariesFolder) == parent)
        return QCoreApplication::translate("LibrariesWindow", "On This Computer");
    return folderDisplayName(parent);
}

QList<LibrariesRow> make(const QString& mainName, bool mainSyncs, const QList<KnownFile>& known,
                         const QHash<QUuid, QString>& locations,
                         const std::optional<QString>& librariesFolder)
{
    QList<LibrariesRow> rows;
    rows.reserve(known.size() + 1);
    rows.append({LibraryRef::main(), mainName,
                 mainSyncs ? QCoreApplication::translate("LibrariesWindow", "iCloud")
                           : QCoreApplication::translate("LibrariesWindow", "On This Computer"),
                 false});
    // A location whose id is not in the known list gets no row. A known file without a location
    // keeps its row, with the same empty package giving both the "Not found" text and the missing
    // flag.
    for (const KnownFile& file : known) {
        const auto found = locations.constFind(file.id);
        const std::optional<QString> package =
            found == locations.cend() ? std::nullopt : std::optional<QString>(*found);
        rows.append({LibraryRef::file(file.id), file.name, place(package, librariesFolder), !package});
    }
    return rows;
}

} // namespace qb::app::LibrariesRows
