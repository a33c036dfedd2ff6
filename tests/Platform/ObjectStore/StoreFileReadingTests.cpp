// A store file and the files beside it are opened only when they are
// regular files, and read-only connections see only what other connections
// commit, leaving a closed store's folder as it was.

#include "StoreFixture.h"

#include "Platform/ObjectStore/ExternalStorage.h"
#include "Platform/ObjectStore/SqliteDatabase.h"

#include <QFile>

#include <future>
#include <string>

#include <sys/stat.h>

#include "DecimalText.h"
#include "HeldWrite.h"
#include "LockWatch.h"
#include "WithinTime.h"

using namespace qb::testsupport;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The first column of the first row of `sql`, or the error.
std::string firstValue(const QString& path, SqliteDatabase::Mode mode, const QString& sql)
{
    auto db = SqliteDatabase::open(path, mode);
    if (!db)
        return db.error().message.toStdString();
    auto statement = (*db)->prepare(sql);
    if (!statement)
        return statement.error().message.toStdString();
    return statement->step() ? statement->text(0).toStdString() : std::string("no row");
}

class StoreFileReading : public StoreFixture {
protected:
    // Three items, saved; the container closed, which folds the log into the file.
    void fillAndClose()
    {
        {
            ModelContext context(*container_);
            for (int i = 0; i < 3; ++i)
                context.insert(Item::make(QStringLiteral("item %1").arg(i), dec("1")));
            ASSERT_TRUE(succeeded(context.save()));
        }
        container_.reset();
        ASSERT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal")));
    }
};

struct NotRegular {
    const char* what;
    void (*make)(const QString& path, const QString& elsewhere);
};

void PrintTo(const NotRegular& item, std::ostream* out)
{
    *out << item.what;
}

const NotRegular notRegular[] = {
    {"namedPipe",
     [](const QString& path, const QString&) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
     }},
    {"link",
     [](const QString& path, const QString& elsewhere) {
         ASSERT_TRUE(QFile::rename(path, elsewhere));
         ASSERT_TRUE(QFile::link(elsewhere, path));
     }},
};

class StoreFileNotRegular : public StoreFileReading, public testing::WithParamInterface<NotRegular> {};

TEST_P(StoreFileNotRegular, isRefusedAtOnceInEveryMode)
{
    fillAndClose();
    GetParam().make(storePath(), dir_.filePath(QStringLiteral("elsewhere.store")));
    for (const SqliteDatabase::Mode mode :
         {SqliteDatabase::Mode::readOnly, SqliteDatabase::Mode::readWrite, SqliteDatabase::Mode::create}) {
        const auto opened = withinTime([path = storePath(), mode] {
            auto db = SqliteDatabase::open(path, mode);
            return db ? std::string("opened") : db.error().description().toStdString();
        });
        ASSERT_TRUE(opened) << "still waiting after 10 seconds";
        EXPECT_EQ(*opened, storePath().toStdString() + ": The store is not a regular file.");
    }
}

TEST_P(StoreFileNotRegular, inPlaceOfAnExternalFileReadsAsMissingAtOnce)
{
    ModelContext context(*container_);
    context.insert(Blob::make(QByteArray(100 * 1024, 'b')));
    ASSERT_TRUE(succeeded(context.save()));
    const QStringList names = referencedFiles();
    ASSERT_EQ(names.size(), 1);
    GetParam().make(dataFolder() + u'/' + names.front(), dir_.filePath(QStringLiteral("elsewhere")));

    const auto read = withinTime([storage = ExternalStorage(storePath()), name = names.front()] {
        QString problem;
        const auto bytes = storage.decode("\x02" + name.toLatin1(), &problem);
        return bytes ? QStringLiteral("read") : problem;
    });
    ASSERT_TRUE(read) << "still waiting after 10 seconds";
    EXPECT_NE(*read, QStringLiteral("read"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreFileNotRegular, testing::ValuesIn(notRegular),
                         [](const testing::TestParamInfo<NotRegular>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(StoreFileReading, readOnlyOpenOfAClosedStoreLeavesItsFolderAsItWas)
{
    fillAndClose();
    const QStringList before = entriesOf(dir_.path());
    EXPECT_EQ(
        firstValue(storePath(), SqliteDatabase::Mode::readOnly, QStringLiteral("SELECT COUNT(*) FROM ZITEM")),
        "3");
    EXPECT_EQ(entriesOf(dir_.path()), before);
}

TEST_F(StoreFileReading, readOnlyOpenSeesWhatIsCommittedWhileAnotherProgramWrites)
{
    fillAndClose();
    ASSERT_EQ(shell(QStringLiteral("PRAGMA journal_mode=DELETE")), QStringLiteral("delete"));

    // Given another program half-way through deleting every item, its pages
    // already in the file,
    LockWatch watch;
    HeldWrite write(storePath(), "DELETE FROM ZITEM");
    // when the store is read meanwhile, and the program gives up its change
    // once the reading waits for it (or has ended without waiting),
    std::future<std::string> read = std::async(std::launch::async, [&] {
        std::string result = firstValue(storePath(), SqliteDatabase::Mode::readOnly,
                                        QStringLiteral("SELECT COUNT(*) FROM ZITEM"));
        watch.notify();
        return result;
    });
    watch.wait();
    write.rollBack();
    // then the reading saw the store as committed, not the change.
    EXPECT_EQ(read.get(), "3");
}

} // namespace
