#pragma once

// A test store in a temporary folder, opened with the test schema, and
// helpers that look at it from outside (the sqlite3 shell, the file system).

#include "TestModels.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "QtPrinting.h"
#include "SqliteShell.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestApplication.h"

namespace qb::testsupport {

class StoreFixture : public StoreTest<&testSchema> {
protected:
    QStringList dataFiles() const { return QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden); }
    QString shell(const QString& sql) const { return sqliteShell(storePath(), sql); }
    // `sql` committed by another process as the store's saves commit: with
    // the records version counted on.
    QString saveElsewhere(const QString& sql) const
    {
        const qint64 records = shell(QStringLiteral("PRAGMA user_version;")).trimmed().toLongLong();
        return shell(QStringLiteral("BEGIN IMMEDIATE; %1; PRAGMA user_version = %2; COMMIT;")
                         .arg(sql)
                         .arg(records + 1));
    }

    // The object of the same record in another context.
    template <typename Model>
    static std::shared_ptr<Model> in(ModelContext& context, const std::shared_ptr<Model>& object)
    {
        return context.model<Model>(object->persistentModelID());
    }

    // Rows that point at no row, and files that are missing or that no row
    // names, as the shell sees them: empty for a whole store.
    QString brokenLinks() const
    {
        return shell(QStringLiteral(
            "SELECT 'item ' || Z_PK || ' shelf' FROM ZITEM WHERE ZSHELF IS NOT NULL AND ZSHELF NOT IN "
            "(SELECT Z_PK FROM ZSHELF) "
            "UNION ALL SELECT 'item ' || Z_PK || ' blob' FROM ZITEM WHERE ZBLOB IS NOT NULL AND ZBLOB NOT IN "
            "(SELECT Z_PK FROM ZBLOB) "
            "UNION ALL SELECT 'blob ' || Z_PK || ' item' FROM ZBLOB WHERE ZITEM IS NOT NULL AND ZITEM NOT IN "
            "(SELECT Z_PK FROM ZITEM) "
            "UNION ALL SELECT 'shelf ' || Z_PK || ' favourite' FROM ZSHELF WHERE ZFAVOURITE IS NOT NULL AND "
            "ZFAVOURITE NOT IN (SELECT Z_PK FROM ZITEM) "
            "UNION ALL SELECT 'label link ' || Z_2ITEMS || ' ' || Z_3LABELS FROM Z_2LABELS WHERE Z_2ITEMS "
            "NOT "
            "IN (SELECT Z_PK FROM ZITEM) OR Z_3LABELS NOT IN (SELECT Z_PK FROM ZLABEL)"));
    }
    // Names of the files the blob rows refer to.
    QStringList referencedFiles() const
    {
        const QString hex = shell(
            QStringLiteral("SELECT hex(substr(ZDATA, 2)) FROM ZBLOB WHERE substr(ZDATA, 1, 1) = x'02'"));
        QStringList names;
        for (const QString& line : hex.split(u'\n', Qt::SkipEmptyParts))
            names << QString::fromLatin1(QByteArray::fromHex(line.toLatin1()));
        names.sort();
        return names;
    }
};

} // namespace qb::testsupport
