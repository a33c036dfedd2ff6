#pragma once

#include "LibrariesRow.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qb::app::LibrariesRows {

// A known library file as the rows need it.
struct KnownFile {
    QUuid id;
    QString name;
};

// The main library's row, then one row per known library file in list
// order (not sorted). `locations` holds the packages found on disk;
// `librariesFolder` is the standard libraries folder, none when it cannot
// be had.
QList<LibrariesRow> make(const QString& mainName, bool mainSyncs, const QList<KnownFile>& known,
                         const QHash<QUuid, QString>& locations,
                         const std::optional<QString>& librariesFolder);

// The "Where" text of a library file found at `package` (none: not found).
QString place(const std::optional<QString>& package, const std::optional<QString>& librariesFolder);

// The name the desktop shows for a folder: the translated name of a
// standard folder (Documents, Desktop, ...), else the folder's own name.
QString folderDisplayName(const QString& path);

} // namespace qb::app::LibrariesRows
