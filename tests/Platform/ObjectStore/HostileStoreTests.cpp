// A store is a file anyone can hand a person: names and sizes read from it
// are outside input. Nothing in one reaches another database file, no text
// built at run time runs a second statement, and a file outside the row is
// never read past what a stored value may hold.

#include "StoreFixture.h"

#include "Platform/ObjectStore/ExternalStorage.h"
#include "Platform/ObjectStore/SqliteDatabase.h"

#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "DecimalText.h"

using namespace qb::testsupport;

namespace {

// The name of a database outside the package that a hostile statement
// would make, and the statements that would make it.
QString attachingStatements(const QString& victim)
{
    return QStringLiteral("ATTACH DATABASE '%1' AS pwn; CREATE TABLE pwn.data(v);").arg(victim);
}

// `name` as an identifier for the sqlite3 shell.
QString quotedForShell(const QString& name)
{
    QString text = name;
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

struct HostileName {
    const char* what;
    // Puts a name that carries `statements` into the closed store.
    QString (*sql)(const QString& statements);
    // Whether opening refuses such a store outright (a trigger or a view).
    bool refused = false;
};

const HostileName hostileNames[] = {
    {"anOrderIndex",
     [](const QString& statements) {
         return QStringLiteral("CREATE INDEX %1 ON ZITEM (ZTITLE);")
             .arg(quotedForShell(QStringLiteral("x\"; %1 --_ORDER").arg(statements)));
     }},
    {"anIndexOfOrderIndexForm",
     [](const QString& statements) {
         return QStringLiteral("CREATE INDEX %1 ON ZITEM (ZTITLE);")
             .arg(quotedForShell(QStringLiteral("ZITEM_\"; %1 --_ORDER").arg(statements)));
     }},
    {"aTable",
     [](const QString& statements) {
         const QString table = quotedForShell(QStringLiteral("ZITEM\"; %1 --").arg(statements));
         return QStringLiteral("CREATE TABLE %1 (v); CREATE INDEX %2 ON %1 (v);")
             .arg(table, quotedForShell(QStringLiteral("t\"; %1 --_ORDER").arg(statements)));
     }},
    {"aColumn",
     [](const QString& statements) {
         return QStringLiteral("ALTER TABLE ZITEM ADD COLUMN %1 BLOB;")
             .arg(quotedForShell(QStringLiteral("ZTITLE\"; %1 --").arg(statements)));
     }},
    {"aTrigger",
     [](const QString& statements) {
         return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON ZITEM BEGIN SELECT 1; END;")
             .arg(quotedForShell(QStringLiteral("x\"; %1 --").arg(statements)));
     },
     true},
    {"anEntityName",
     [](const QString& statements) {
         QString name = QStringLiteral("Item'; %1 --").arg(statements);
         return QStringLiteral(
                    "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (99, '%1', 0, 0);")
             .arg(name.replace(u'\'', QStringLiteral("''")));
     }},
};

class HostileStores : public StoreFixture, public testing::WithParamInterface<HostileName> {};

TEST_P(HostileStores, openedAndUsedChangeNothingOutsideThePackage)
{
    container_.reset();
    const QString victim = dir_.filePath(QStringLiteral("victim.db"));
    shell(GetParam().sql(attachingStatements(victim)));
    ASSERT_FALSE(QFile::exists(victim));

    for (int opening = 0; opening < 2; ++opening) {
        auto opened = ModelContainer::open(storePath(), testSchema());
        if (GetParam().refused) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().kind, StoreError::Kind::foreignObjects);
            EXPECT_FALSE(QFile::exists(victim)) << "a statement of the store's reached another database";
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error().description().toStdString();
        ModelContext context(**opened);
        context.insert(Item::make(QStringLiteral("pear"), dec("1")));
        ASSERT_TRUE(succeeded(context.save()));
        EXPECT_FALSE(QFile::exists(victim)) << "a statement of the store's reached another database";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStores, testing::ValuesIn(hostileNames),
                         [](const testing::TestParamInfo<HostileName>& info) {
                             return std::string(info.param.what);
                         });

// == Triggers and views ==

// The layout makes no trigger and no view: one in a store was put there by
// someone else, and would run inside saves (for ever, or failing each) or
// wherever its name is read.
struct ForeignObject {
    const char* what;
    const char* sql;
    const char* named; // as the refusal names it
};

const ForeignObject foreignObjects[] = {
    {"aRecursiveTrigger",
     "CREATE TRIGGER spin AFTER INSERT ON ZITEM BEGIN SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION "
     "ALL SELECT x + 1 FROM c) SELECT x FROM c) WHERE x < 0; END;",
     "trigger “spin”"},
    {"aRaisingTrigger", "CREATE TRIGGER refuse BEFORE UPDATE ON ZITEM BEGIN SELECT RAISE(ABORT, 'no'); END;",
     "trigger “refuse”"},
    {"aView", "CREATE VIEW ZSUMMARY AS SELECT COUNT(*) FROM ZITEM;", "view “ZSUMMARY”"},
    // Read before anything else when a store opens: it would never answer.
    {"aViewInPlaceOfTheVersion",
     "CREATE TABLE Z_KEPT AS SELECT * FROM Z_METADATA; DROP TABLE Z_METADATA; CREATE VIEW Z_METADATA AS WITH "
     "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS Z_VERSION, NULL AS Z_PLIST FROM "
     "c WHERE x < 0;",
     "view “Z_METADATA”"},
};

class ForeignObjects : public StoreFixture, public testing::WithParamInterface<ForeignObject> {
protected:
    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_P(ForeignObjects, aStoreHoldingOneIsRefusedByNameAndLeftAsItIs)
{
    {
        ModelContext context(*container_);
        context.insert(Item::make(QStringLiteral("pear"), dec("1")));
        ASSERT_TRUE(succeeded(context.save()));
    }
    container_.reset();
    shell(QString::fromUtf8(GetParam().sql));
    const QByteArray before = storeBytes();

    for (int opening = 0; opening < 2; ++opening) {
        auto opened = ModelContainer::open(storePath(), testSchema());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, StoreError::Kind::foreignObjects);
        EXPECT_TRUE(opened.error().message.contains(QString::fromUtf8(GetParam().named)))
            << opened.error().message.toStdString();
    }
    EXPECT_EQ(storeBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignObjects, testing::ValuesIn(foreignObjects),
                         [](const testing::TestParamInfo<ForeignObject>& info) {
                             return std::string(info.param.what);
                         });

class ForeignObjectNames : public StoreFixture {};

TEST_F(ForeignObjectNames, aFewAreNamedEachCutShortAndTheRestCounted)
{
    container_.reset();
    QString sql;
    for (int i = 0; i < 8; ++i)
        sql += QStringLiteral("CREATE VIEW v%1%2 AS SELECT 1;").arg(i).arg(QString(200, u'x'));
    shell(sql);
    auto opened = ModelContainer::open(storePath(), testSchema());
    ASSERT_FALSE(opened.ok());
    const QString message = opened.error().message;
    EXPECT_TRUE(message.contains(QStringLiteral("view “v0%1…”").arg(QString(58, u'x'))))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("v4"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("v5"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("3 more"))) << message.toStdString();
    EXPECT_LT(message.size(), 600);
}

// == Saves that run on ==

class SaveTimeLimits : public StoreFixture {};

// A trigger put into the store while it is open (past the check at opening)
// makes every save run for ever: a save with a time limit is stopped, fails
// whole with nothing of it written, and keeps its changes for a later save.
TEST_F(SaveTimeLimits, aSaveRunningPastItsLimitIsStoppedAndWritesNothing)
{
    ModelContext context(*container_);
    context.setSaveTimeLimit(std::chrono::milliseconds(200));
    context.insert(Item::make(QStringLiteral("pear"), dec("1")));
    ASSERT_TRUE(succeeded(context.save()));
    shell(QString::fromUtf8(foreignObjects[0].sql));

    context.insert(Item::make(QStringLiteral("plum"), dec("2")));
    context.insert(Blob::make(QByteArray(100 * 1024, 'b')));
    QElapsedTimer timer;
    timer.start();
    const StoreStatus saved = context.save();
    ASSERT_FALSE(saved.ok());
    EXPECT_LT(timer.elapsed(), 10'000);
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("was stopped")))
        << saved.error().message.toStdString();
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZITEM")), QStringLiteral("1"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZBLOB")), QStringLiteral("0"));
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(u' ').toStdString();
    EXPECT_TRUE(context.hasChanges());

    // The connection is not left stopped: once the trigger is gone, the same
    // changes save.
    shell(QStringLiteral("DROP TRIGGER spin"));
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZITEM")), QStringLiteral("2"));
    EXPECT_EQ(brokenLinks(), QString());
}

TEST_F(SaveTimeLimits, contextsOfTheGuiThreadHaveTheGuiLimitAndOthersNone)
{
    const TestApplication app;
    ModelContext gui(*container_);
    EXPECT_EQ(gui.saveTimeLimit(), ModelContext::kGuiThreadSaveLimit);
    std::optional<std::chrono::milliseconds> background = std::chrono::milliseconds(1);
    std::thread([&] {
        ModelContext context(*container_);
        background = context.saveTimeLimit();
    }).join();
    EXPECT_EQ(background, std::nullopt);
}

// == One statement at a time ==

class StoreStatements : public StoreFixture {
protected:
    std::unique_ptr<SqliteDatabase> connection()
    {
        auto db = SqliteDatabase::open(storePath(), SqliteDatabase::Mode::readWrite);
        EXPECT_TRUE(db.ok());
        return db.ok() ? std::move(db).value() : nullptr;
    }
    bool tableExists(const QString& name)
    {
        return shell(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'").arg(name)) ==
               QStringLiteral("1");
    }
};

TEST_F(StoreStatements, textWithASecondStatementIsRefusedAndNothingOfItRuns)
{
    auto db = connection();
    ASSERT_TRUE(db);
    const QString texts[] = {
        QStringLiteral("CREATE TABLE first (v); CREATE TABLE second (v)"),
        QStringLiteral("CREATE TABLE first (v);\n-- note\nCREATE TABLE second (v);"),
        QStringLiteral("CREATE TABLE first (v) /* note */ ; CREATE TABLE second (v)"),
        QStringLiteral("DROP INDEX IF EXISTS \"x\"; CREATE TABLE second (v); --\""),
    };
    for (const QString& text : texts) {
        const auto prepared = db->prepare(text);
        ASSERT_FALSE(prepared.ok()) << text.toStdString();
        EXPECT_EQ(prepared.error().kind, StoreError::Kind::invalidRequest);
        const StoreStatus executed = db->execute(text);
        ASSERT_FALSE(executed.ok()) << text.toStdString();
        EXPECT_EQ(executed.error().kind, StoreError::Kind::invalidRequest);
        EXPECT_FALSE(tableExists(QStringLiteral("first"))) << text.toStdString();
        EXPECT_FALSE(tableExists(QStringLiteral("second"))) << text.toStdString();
    }
    // Nothing but white space, comments and semicolons may follow the one.
    const QString single[] = {
        QStringLiteral("CREATE TABLE a1 (v)"),
        QStringLiteral("CREATE TABLE a2 (v);"),
        QStringLiteral("CREATE TABLE a3 (v); ; -- done"),
        QStringLiteral("CREATE TABLE a4 (v) /* done */;\n\t/* unfinished"),
    };
    for (const QString& text : single) {
        EXPECT_TRUE(db->execute(text).ok()) << text.toStdString();
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'a[1-4]'")),
              QStringLiteral("4"));
    EXPECT_FALSE(db->prepare(QStringLiteral(" -- nothing")).ok());
}

TEST_F(StoreStatements, aNameReadFromTheStoreIsQuotedWithItsQuotesDoubled)
{
    auto db = connection();
    ASSERT_TRUE(db);
    const QString name = QStringLiteral("x\"; CREATE TABLE second (v); --");
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE %1 (v)").arg(SqliteDatabase::quoted(name))).ok());
    EXPECT_EQ(shell(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'x*'")),
              name);
    EXPECT_FALSE(tableExists(QStringLiteral("second")));
}

// == Connections on a store file ==

TEST_F(StoreStatements, everyConnectionRefusesAttachingAndTrustsNothingInTheFile)
{
    const QString victim = dir_.filePath(QStringLiteral("victim.db"));
    for (const SqliteDatabase::Mode mode :
         {SqliteDatabase::Mode::readOnly, SqliteDatabase::Mode::readWrite}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto db = SqliteDatabase::open(storePath(), mode);
        ASSERT_TRUE(db.ok());
        const StoreStatus attached =
            (*db)->execute(QStringLiteral("ATTACH DATABASE '%1' AS pwn").arg(victim));
        ASSERT_FALSE(attached.ok());
        EXPECT_TRUE(attached.error().message.contains(QStringLiteral("not authorized")))
            << attached.error().message.toStdString();
        EXPECT_FALSE(QFile::exists(victim));

        auto trusted = (*db)->prepare(QStringLiteral("PRAGMA trusted_schema"));
        ASSERT_TRUE(trusted.ok());
        ASSERT_TRUE(trusted->step());
        EXPECT_EQ(trusted->int64(0), 0);
    }
    auto db = SqliteDatabase::open(storePath(), SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(db.ok());
    // A copy into another file is refused; rebuilding the store in place,
    // through a private temporary database, is not.
    EXPECT_FALSE((*db)->execute(QStringLiteral("VACUUM INTO '%1'").arg(victim)).ok());
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_TRUE((*db)->execute(QStringLiteral("VACUUM")).ok());
    // Defensive: the schema cannot be written as a table.
    (void)(*db)->execute(QStringLiteral("PRAGMA writable_schema=ON"));
    EXPECT_FALSE((*db)->execute(QStringLiteral("UPDATE sqlite_master SET sql = sql")).ok());
}

// == Files outside the row ==

// Makes the file `path` a sparse file of `size` bytes, taking no room.
void makeSparse(const QString& path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

constexpr qint64 kHundredGB = 100LL * 1000 * 1000 * 1000;

TEST_F(StoreStatements, aFileOutsideTheRowIsReadOnlyUpToTheLargestStoredValue)
{
    ModelContext context(*container_);
    auto blob = Blob::make(QByteArray(100 * 1024, 'b'));
    context.insert(blob);
    ASSERT_TRUE(succeeded(context.save()));
    const QStringList names = referencedFiles();
    ASSERT_EQ(names.size(), 1);
    const QString file = dataFolder() + u'/' + names.front();
    const QByteArray column = "\x02" + names.front().toLatin1();
    const ExternalStorage storage(storePath());

    struct Case {
        qint64 size;
        bool read;
    };
    for (const Case& c : {Case{ExternalStorage::largestFile, true},
                          Case{ExternalStorage::largestFile + 1, false}, Case{kHundredGB, false}}) {
        SCOPED_TRACE(c.size);
        makeSparse(file, c.size);
        QString problem;
        const auto bytes = storage.decode(column, &problem);
        EXPECT_EQ(bytes.has_value(), c.read) << problem.toStdString();
        if (bytes)
            EXPECT_EQ(bytes->size(), c.size);
        else
            EXPECT_TRUE(problem.contains(QString::number(c.size))) << problem.toStdString();
    }

    // Read through a record: no value, and the failure is told.
    ModelContext other(*container_);
    QList<StoreError> failures;
    other.didFailToLoad.connect([&](const StoreError& error) { failures << error; });
    EXPECT_EQ(in(other, blob)->data(), std::nullopt);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.front().kind, StoreError::Kind::io);
}

} // namespace
