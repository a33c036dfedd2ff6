#pragma once

#include "SqliteShell.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace qb::testsupport {

// Every row of every table of a library's records (the row versions and the
// store's own bookkeeping left out), as the sqlite3 shell reads them from
// `store`, then every file in `folder` beside the store with a digest of its
// bytes: two snapshots are equal exactly when nothing a person keeps differs.
inline std::string librarySnapshot(const QString& folder, const QString& store)
{
    // Two runs of the shell: the tables with their columns, then every row.
    const QStringList tables =
        sqliteShell(store,
                    QStringLiteral("SELECT m.name || ' ' || group_concat('quote(' || p.name || ')', ',') "
                                   "FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                                   "WHERE m.type = 'table' AND m.name NOT LIKE 'Z!_SEARCH%' ESCAPE '!' "
                                   "AND m.name NOT IN ('Z_PRIMARYKEY', 'Z_METADATA', 'Z_MODELCACHE') "
                                   "AND m.name NOT LIKE 'sqlite!_%' ESCAPE '!' AND p.name <> 'Z_OPT' "
                                   "GROUP BY m.name ORDER BY m.name"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList queries;
    for (const QString& table : tables) {
        const QString name = table.section(QLatin1Char(' '), 0, 0);
        queries.append(QStringLiteral("SELECT '== %1'; SELECT %2 FROM %1 ORDER BY 1;")
                           .arg(name, table.section(QLatin1Char(' '), 1)));
    }
    EXPECT_TRUE(queries.join(QString()).contains(QStringLiteral("== ZRECEIPT'")));
    const QString text = sqliteShell(store, queries.join(QLatin1Char(' '))) + QLatin1Char('\n');
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("Library.store")))
            continue;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files.append(QDir(folder).relativeFilePath(path) + QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    }
    files.sort();
    return (text + files.join(QLatin1Char('\n'))).toStdString();
}

} // namespace qb::testsupport
