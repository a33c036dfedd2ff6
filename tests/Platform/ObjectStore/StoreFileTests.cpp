// The files of a store as its owner sees them: private modes, readable by a
// normal user, flushed before the commit that needs them, removed only after
// the commit that drops them; damaged stores refused at open; what a killed
// save left behind cleaned up.

#include "StoreFixture.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ExternalStorage.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "DecimalText.h"
#include "WithinTime.h"

using namespace qb::testsupport;

namespace {

class StoreFiles : public StoreFixture {};

mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Runs the body as a normal user (nobody, when the tests run as root), in a
// child process; it exits 0 when every check held.
int asNormalUser()
{
    if (::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
    }
    ::umask(022);
    QTemporaryDir dir(QStringLiteral("/tmp/qb-store-XXXXXX"));
    if (!dir.isValid())
        return 11;
    const QString path = dir.filePath(QStringLiteral("Library.store"));
    const QByteArray large(200 * 1024, 'p');
    {
        auto container = ModelContainer::open(path, testSchema());
        if (!container)
            return 12;
        ModelContext context(**container);
        auto item = Item::make(QStringLiteral("scan"), dec("1"));
        context.insert(item);
        item->setBlob(Blob::make(large));
        if (!context.save().ok())
            return 13;
    }
    const QString support = dir.filePath(QStringLiteral(".Library_SUPPORT"));
    const QString data = support + QStringLiteral("/_EXTERNAL_DATA");
    const QStringList files = QDir(data).entryList(QDir::Files);
    if (files.size() != 1)
        return 14;
    const QString file = data + u'/' + files.front();
    int failed = 0;
    const auto check = [&](const QString& what, mode_t got, mode_t wanted) {
        if (got != wanted) {
            std::fprintf(stderr, "%s has mode %o, wanted %o\n", qPrintable(what), unsigned(got),
                         unsigned(wanted));
            ++failed;
        }
    };
    check(QStringLiteral("the data file"), modeOf(file), 0600);
    check(QStringLiteral("the data folder"), modeOf(data), 0700);
    check(QStringLiteral("the support folder"), modeOf(support), 0700);
    check(QStringLiteral("the store file"), modeOf(path), 0600);
    if (::access(file.toLocal8Bit().constData(), R_OK) != 0) {
        std::fprintf(stderr, "the data file cannot be read by its owner\n");
        ++failed;
    }
    auto container = ModelContainer::open(path, testSchema());
    if (!container)
        return 15;
    ModelContext reader(**container);
    auto blobs = reader.fetch<Blob>(FetchDescriptor::of<Blob>());
    if (!blobs || blobs->size() != 1 || blobs->front()->data() != large) {
        std::fprintf(stderr, "the bytes did not read back\n");
        ++failed;
    }
    return failed == 0 ? 0 : 1;
}

TEST_F(StoreFiles, filesAreTheOwnersAloneAndReadBackAsANormalUser)
{
    // The store's threads run in this process: a child forked from it could
    // inherit a lock one of them held. The child starts afresh instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(asNormalUser()), testing::ExitedWithCode(0), "");
}

TEST_F(StoreFiles, leftoversOfAKilledSaveGoAtAnOpenNoOneElseShares)
{
    {
        ModelContext context(*container_);
        auto item = Item::make(QStringLiteral("scan"), dec("1"));
        context.insert(item);
        item->setBlob(Blob::make(QByteArray(100 * 1024, 'k')));
        ASSERT_TRUE(succeeded(context.save()));
    }
    const QStringList referenced = referencedFiles();
    ASSERT_EQ(referenced.size(), 1);
    const QString folder = dataFolder();
    for (const QString& name :
         {QStringLiteral("0E2B9C7A-5D1F-4C39-9B7E-2F4A8D6C1B3E.partial"),
          QStringLiteral("7A1D2F3E-4B5C-4D6E-8F90-A1B2C3D4E5F6"), QStringLiteral("notes.txt")}) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }

    // A second container while the first is open: another save might be
    // writing those files right now, so they stay.
    auto second = open();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->leftoversRemoved(), 0);
    EXPECT_EQ(dataFiles().size(), 4);
    second.reset();

    // Alone, the next open removes the partial and the unreferenced file,
    // and leaves the referenced one and anything not named like ours.
    container_.reset();
    auto alone = open();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->leftoversRemoved(), 2);
    QStringList expected = referenced;
    expected << QStringLiteral("notes.txt");
    expected.sort();
    QStringList left = dataFiles();
    left.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(StoreFiles, filesRemovedWhileRemovalsAreHeldWaitAsideUntilTheLastHoldGoes)
{
    // Given three records with files of their own,
    ModelContext context(*container_);
    std::vector<std::shared_ptr<Blob>> blobs;
    for (const char fill : {'a', 'b', 'c'}) {
        blobs.push_back(Blob::make(QByteArray(100 * 1024, fill)));
        context.insert(blobs.back());
    }
    ASSERT_TRUE(succeeded(context.save()));
    const QStringList files = referencedFiles();
    ASSERT_EQ(files.size(), 3);
    const ExternalStorage storage(storePath());

    // when two copiers hold removals, and meanwhile one record is deleted,
    // one is given new bytes, and one is deleted with undo and then
    // forgotten by undo,
    auto first = storage.holdRemovals();
    auto second = storage.holdRemovals();
    ASSERT_TRUE(first.ok() && second.ok());
    context.deleteObject(blobs[0]);
    blobs[1]->setData(QByteArray(100 * 1024, 'B'));
    ASSERT_TRUE(succeeded(context.save()));
    {
        qb::foundation::UndoManager undo;
        ModelContext undoable(*container_);
        undoable.setUndoManager(&undo);
        undoable.deleteObject(in(undoable, blobs[2]));
        ASSERT_TRUE(succeeded(undoable.save()));
        undoable.setUndoManager(nullptr);
    }

    // then the files no record names are out of the data folder but kept
    // in the pending folder,
    const QString pending = storage.pendingRemovalDirectory();
    EXPECT_EQ(QDir(pending).entryList(QDir::Files, QDir::Name), files);
    QStringList left = dataFiles();
    left.sort();
    EXPECT_EQ(left, referencedFiles());
    EXPECT_EQ(left.size(), 1);
    // as long as any hold is left;
    second->reset();
    EXPECT_EQ(QDir(pending).entryList(QDir::Files, QDir::Name), files);
    // the last one to go empties it.
    first->reset();
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_EQ(dataFiles(), left);

    // Without a hold, a removal removes at once.
    context.deleteObject(blobs[1]);
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(dataFiles(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(pending));
}

TEST_F(StoreFiles, leftoversFoundWhileRemovalsAreHeldWaitAsideToo)
{
    // Given a file no record names and a ".partial" one, as a killed
    // process leaves them, and a copier holding removals,
    {
        ModelContext context(*container_);
        context.insert(Blob::make(QByteArray(100 * 1024, 'k')));
        ASSERT_TRUE(succeeded(context.save()));
    }
    const QStringList referenced = referencedFiles();
    const QString unreferenced = QStringLiteral("7A1D2F3E-4B5C-4D6E-8F90-A1B2C3D4E5F6");
    for (const QString& name :
         {unreferenced, QStringLiteral("0E2B9C7A-5D1F-4C39-9B7E-2F4A8D6C1B3E.partial")}) {
        QFile file(dataFolder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    const ExternalStorage storage(storePath());
    auto hold = storage.holdRemovals();
    ASSERT_TRUE(hold.ok());

    // when the store is opened alone,
    container_.reset();
    auto alone = open();
    ASSERT_TRUE(alone);

    // then the unfinished file is gone and the other is aside, where the
    // copier can still read it, until the hold goes.
    EXPECT_EQ(alone->leftoversRemoved(), 2);
    EXPECT_EQ(dataFiles(), referenced);
    EXPECT_EQ(QDir(storage.pendingRemovalDirectory()).entryList(QDir::Files), QStringList{unreferenced});
    hold->reset();
    EXPECT_FALSE(QFileInfo::exists(storage.pendingRemovalDirectory()));
    EXPECT_EQ(dataFiles(), referenced);
}

struct Damage {
    const char* name;
    const char* sql; // run on the closed store, or null
    int truncateTo;  // bytes, or -1
    StoreError::Kind kind;
    const char* mentions;
};

class DamagedStores : public StoreFixture, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedStores, areRefusedAtOpenWithAClearError)
{
    const Damage& damage = GetParam();
    {
        ModelContext context(*container_);
        auto item = Item::make(QStringLiteral("scan"), dec("1"));
        context.insert(item);
        item->addLabel(Label::make(QStringLiteral("label")));
        for (int i = 0; i < 200; ++i)
            context.insert(Item::make(QString(500, u'x'), dec("2")));
        ASSERT_TRUE(succeeded(context.save()));
    }
    container_.reset(); // the last connection folds the log into the file
    ASSERT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal")));
    if (damage.sql)
        shell(QString::fromLatin1(damage.sql));
    if (damage.truncateTo >= 0) {
        ASSERT_TRUE(QFile::resize(storePath(), damage.truncateTo));
    }

    auto reopened = ModelContainer::open(storePath(), testSchema());
    ASSERT_FALSE(reopened.ok());
    EXPECT_EQ(reopened.error().kind, damage.kind) << reopened.error().description().toStdString();
    EXPECT_TRUE(reopened.error().description().contains(QString::fromLatin1(damage.mentions)))
        << reopened.error().description().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Store, DamagedStores,
    testing::Values(
        Damage{"missingTable", "DROP TABLE ZLABEL", -1, StoreError::Kind::damaged, "ZLABEL"},
        Damage{"missingJoinTable", "DROP TABLE Z_2LABELS", -1, StoreError::Kind::damaged, "Z_2LABELS"},
        Damage{"missingColumn", "ALTER TABLE ZITEM DROP COLUMN ZTITLE", -1, StoreError::Kind::damaged,
               "ZTITLE"},
        Damage{"missingVersionColumn", "ALTER TABLE ZSHELF DROP COLUMN Z_OPT", -1, StoreError::Kind::damaged,
               "Z_OPT"},
        Damage{"cutShort", nullptr, 8192, StoreError::Kind::damaged, "cut short"},
        Damage{"empty", nullptr, 0, StoreError::Kind::damaged, "cut short"},
        Damage{"headerOnly", nullptr, 50, StoreError::Kind::damaged, "cut short"},
        Damage{"notOurs", "DROP TABLE Z_METADATA", -1, StoreError::Kind::incompatible, "not a store"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

quint32 bigEndianAt(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(i));
    return value;
}

// The store as a checkpoint leaves it for a moment: the first page copied
// from the log into the file (its header counting every page the log
// holds) while the pages after the file's end are not written yet.
void writeFirstPageFromLog(const QString& store)
{
    QFile log(store + QStringLiteral("-wal"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray wal = log.readAll();
    ASSERT_GE(wal.size(), 32);
    const quint32 pageSize = bigEndianAt(wal, 8);
    const QByteArray salts = wal.mid(16, 8);
    QByteArray firstPage;
    for (qsizetype at = 32; at + 24 + qsizetype(pageSize) <= wal.size(); at += 24 + pageSize) {
        if (bigEndianAt(wal, at) == 1 && wal.mid(at + 8, 8) == salts)
            firstPage = wal.mid(at + 24, pageSize);
    }
    ASSERT_EQ(firstPage.size(), qsizetype(pageSize)) << "the log holds no first page";
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(firstPage), firstPage.size());
    file.close();
    const qint64 counted = qint64(bigEndianAt(firstPage, 28)) * pageSize;
    ASSERT_LT(QFileInfo(store).size(), counted) << "the file holds every page already";
}

TEST_F(StoreFiles, aStoreCaughtInTheMiddleOfACheckpointOpensWithEveryRecord)
{
    const auto add = [](ModelContainer& container, int count) {
        ModelContext context(container);
        for (int i = 0; i < count; ++i)
            context.insert(Item::make(QString(500, u'x'), dec("2")));
        return context.save().ok();
    };
    ASSERT_TRUE(add(*container_, 20));
    container_.reset(); // folded into the file
    container_ = open();
    ASSERT_TRUE(container_);
    // Enough to grow the file by many pages, too few for a checkpoint.
    ASSERT_TRUE(add(*container_, 300));
    ASSERT_GT(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);

    struct Copy {
        const char* name;
        qint64 logBytes; // what is kept of the log; -1 for all, 0 for none
        bool opens;
    };
    for (const Copy& copy :
         {Copy{"whole log", -1, true}, Copy{"log header alone", 32, false}, Copy{"no log", 0, false}}) {
        SCOPED_TRACE(copy.name);
        const QString folder = dir_.filePath(QString::fromLatin1(copy.name).replace(u' ', u'-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString store = folder + QStringLiteral("/Library.store");
        ASSERT_TRUE(QFile::copy(storePath(), store));
        ASSERT_TRUE(QFile::copy(storePath() + QStringLiteral("-wal"), store + QStringLiteral("-wal")));
        writeFirstPageFromLog(store);
        if (copy.logBytes == 0)
            ASSERT_TRUE(QFile::remove(store + QStringLiteral("-wal")));
        else if (copy.logBytes > 0)
            ASSERT_TRUE(QFile::resize(store + QStringLiteral("-wal"), copy.logBytes));

        auto reopened = ModelContainer::open(store, testSchema());
        if (!copy.opens) {
            ASSERT_FALSE(reopened.ok());
            EXPECT_EQ(reopened.error().kind, StoreError::Kind::damaged)
                << reopened.error().description().toStdString();
            continue;
        }
        ASSERT_TRUE(reopened.ok()) << reopened.error().description().toStdString();
        {
            ModelContext context(**reopened);
            EXPECT_EQ(context.fetchCount(FetchDescriptor::of<Item>()).value(), 320);
        }
        // What the log held is in the file once the store is closed again.
        reopened.value().reset();
        EXPECT_EQ(sqliteShell(store, QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM ZITEM;"))
                      .trimmed(),
                  QStringLiteral("ok\n320"));
    }
}

TEST_F(StoreFiles, aFileThatIsNoDatabaseIsNotAStore)
{
    container_.reset();
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'z'));
    file.close();
    auto reopened = ModelContainer::open(storePath(), testSchema());
    ASSERT_FALSE(reopened.ok());
    EXPECT_EQ(reopened.error().kind, StoreError::Kind::incompatible);
}

// A store that is a named pipe or a link is refused at once; opening would
// otherwise wait on the pipe for a writer that never comes.
TEST_F(StoreFiles, aStoreThatIsAPipeOrALinkIsRefusedAtOnce)
{
    container_.reset();
    const QString real = dir_.filePath(QStringLiteral("Real.store"));
    ASSERT_TRUE(QFile::rename(storePath(), real));
    for (const bool pipe : {true, false}) {
        QFile::remove(storePath());
        if (pipe)
            ASSERT_EQ(::mkfifo(QFile::encodeName(storePath()).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(real, storePath()));
        const QString path = storePath();
        const auto opened =
            qb::testsupport::withinTime([path] { return ModelContainer::open(path, testSchema()).ok(); });
        ASSERT_TRUE(opened.has_value()) << (pipe ? "a pipe" : "a link") << " made opening wait";
        EXPECT_FALSE(*opened) << (pipe ? "a pipe" : "a link") << " opened as a store";
    }
}

// The order in which a save's system calls reached the kernel, from strace:
// for a file the save writes, and for one written ahead of it unflushed.
TEST_F(StoreFiles, filesAreOnDiskBeforeTheCommitAndGoOnlyAfterIt)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is needed (./dev installs it)";
    {
        ModelContext context(*container_);
        auto item = Item::make(QStringLiteral("scan"), dec("1"));
        context.insert(item);
        item->setBlob(Blob::make(QByteArray(100 * 1024, 'o')));
        ASSERT_TRUE(succeeded(context.save()));
    }
    container_.reset();

    for (const QString verb : {QStringLiteral("replace-blob"), QStringLiteral("replace-blob-ahead")}) {
        SCOPED_TRACE(verb.toStdString());
        const QStringList before = referencedFiles();
        ASSERT_EQ(before.size(), 1);
        const QString log = dir_.filePath(QStringLiteral("strace.log"));
        QProcess probe;
        // LeakSanitizer cannot work under strace; the other sanitizers still do.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")})
            environment.insert(name, environment.value(name) + QStringLiteral(":detect_leaks=0"));
        probe.setProcessEnvironment(environment);
        probe.start(strace,
                    {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), log,
                     QStringLiteral("-e"),
                     QStringLiteral("trace=openat,fsync,fdatasync,syncfs,renameat,renameat2,unlinkat"),
                     QStringLiteral(QB_STORE_PROBE), verb, storePath()});
        ASSERT_TRUE(probe.waitForFinished(60000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QStringList after = referencedFiles();
        ASSERT_EQ(after.size(), 1);
        ASSERT_NE(after, before);

        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        const auto first = [&](const QRegularExpression& pattern, int from = 0) {
            for (int i = std::max(0, from); i < lines.size(); ++i) {
                if (pattern.match(lines[i]).hasMatch())
                    return i;
            }
            return -1;
        };
        const QString fresh = QRegularExpression::escape(after.front());
        const QString old = QRegularExpression::escape(before.front());
        // The file is written and named, then the data folder's file system
        // is flushed once (the bytes and the name with it), then the commit;
        // the file is never flushed on its own.
        const int renamed = first(QRegularExpression(QStringLiteral("rename.*%1\\.partial.*%1").arg(fresh)));
        const int flushed =
            first(QRegularExpression(QStringLiteral("syncfs\\(\\d+<[^>]*_EXTERNAL_DATA>\\)")), renamed);
        const int committed = first(
            QRegularExpression(QStringLiteral("f(data)?sync\\(\\d+<[^>]*Library\\.store-wal>\\)")), flushed);
        const int removed = first(QRegularExpression(QStringLiteral("unlinkat\\(.*%1\"").arg(old)));
        ASSERT_GE(renamed, 0) << log.toStdString();
        ASSERT_GE(flushed, 0) << log.toStdString();
        ASSERT_GE(committed, 0);
        ASSERT_GE(removed, 0);
        EXPECT_LT(renamed, flushed);
        EXPECT_LT(flushed, committed);
        EXPECT_LT(committed, removed);
        // One file written: one written ahead is the one the save took.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("rename.*\\.partial"))).size(), 1);
        EXPECT_EQ(first(QRegularExpression(
                      QStringLiteral("f(data)?sync\\(\\d+<[^>]*%1(\\.partial)?>\\)").arg(fresh))),
                  -1);
    }
}

} // namespace

namespace {

// Large files written ahead of their save, off the saving thread.
TEST_F(StoreFiles, aFileWrittenAheadIsTheOneTheSaveRefersTo)
{
    const QByteArray scan(120 * 1024, 'w');
    std::shared_ptr<ExternalStorage::Prewritten> ahead;
    std::thread([&] {
        auto written = container_->externalStorage().prewrite(scan);
        ASSERT_TRUE(written);
        ahead = *written;
    }).join();
    ASSERT_TRUE(ahead);
    EXPECT_EQ(dataFiles(), QStringList{ahead->name()});

    ModelContext context(*container_);
    auto item = Item::make(QStringLiteral("scan"), dec("1"));
    context.insert(item);
    item->setBlob(Blob::make(scan));
    ASSERT_TRUE(succeeded(context.save()));
    // No second file: the save took the one written ahead over, and letting
    // go of the handle leaves it to its record.
    EXPECT_EQ(referencedFiles(), QStringList{ahead->name()});
    EXPECT_EQ(dataFiles().size(), 1);
    ahead.reset();
    EXPECT_EQ(dataFiles(), QStringList{referencedFiles()});
    EXPECT_EQ(referencedFiles().size(), 1);

    auto reopened = open();
    ASSERT_TRUE(reopened);
    ModelContext reader(*reopened);
    auto blobs = reader.fetch<Blob>(FetchDescriptor::of<Blob>());
    ASSERT_TRUE(blobs);
    ASSERT_EQ(blobs->size(), 1u);
    EXPECT_EQ(blobs->front()->data(), scan);
}

TEST_F(StoreFiles, aFileWrittenAheadThatNoSaveTookGoesWithItsHandle)
{
    const QByteArray scan(64 * 1024, 'u');
    auto written = container_->externalStorage().prewrite(scan);
    ASSERT_TRUE(written);
    ASSERT_TRUE(*written);
    EXPECT_EQ(dataFiles().size(), 1);

    // Equal bytes in another buffer are another value: the save writes its
    // own file, and the one written ahead goes with its handle.
    ModelContext context(*container_);
    auto item = Item::make(QStringLiteral("scan"), dec("1"));
    context.insert(item);
    item->setBlob(Blob::make(QByteArray(scan.constData(), scan.size())));
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(dataFiles().size(), 2);
    written->reset();
    EXPECT_EQ(dataFiles(), referencedFiles());

    // A value small enough to be kept in its row has no file.
    auto small = container_->externalStorage().prewrite(QByteArray(1024, 's'));
    ASSERT_TRUE(small);
    EXPECT_FALSE(*small);
}

} // namespace
