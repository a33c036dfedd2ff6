#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryBackup.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ExternalStorage.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "AsNormalUser.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qb::core {
namespace {

namespace Backups = LibraryBackup;
using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using testsupport::sqliteShell;
using testsupport::succeeded;

// Bytes above the store's inline limit, so that they go to a file of their
// own, different for each seed.
QByteArray fileBytes(int seed, qsizetype size = 40 * 1024)
{
    QByteArray bytes(size, '\0');
    quint32 state = 2654435761u * static_cast<quint32>(seed + 1);
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::shared_ptr<Receipt> addReceipt(ModelContext& context, const QString& merchant,
                                    std::optional<QByteArray> file = std::nullopt,
                                    std::optional<QByteArray> thumbnail = std::nullopt)
{
    auto receipt = Receipt::make(Decimal(12), QStringLiteral("USD"));
    receipt->setMerchantName(merchant);
    context.insert(receipt);
    if (file || thumbnail) {
        auto attachment =
            ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), merchant + QStringLiteral(".pdf"));
        if (thumbnail)
            attachment->setThumbnail(*thumbnail);
        if (file)
            attachment->setBlob(AttachmentBlob::make(*file));
        receipt->setAttachments({attachment});
    }
    return receipt;
}

std::string describe(const StorageError& error)
{
    return error.description().toStdString();
}

template <typename T>
std::string outcome(const StorageResult<T>& result)
{
    return result.ok() ? std::string("ok") : describe(result.error());
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Sets the device's time zone for one test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : previous_(qgetenv("TZ"))
        , had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray previous_;
    bool had_;
};

Date at(const char* iso)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    EXPECT_TRUE(parsed.isValid()) << iso;
    return Date::fromUnixSeconds(static_cast<double>(parsed.toMSecsSinceEpoch()) / 1000.0);
}

class BackupWriter : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(backupsDir_.isValid());
    }

    QString library() const { return dir_.path(); }
    QString backups() const { return backupsDir_.filePath(QStringLiteral("Backups")); }

    // Three receipts, two attachment files and one thumbnail file outside
    // the rows, one receipt in Recently Deleted.
    void fillLibrary()
    {
        ModelContext context(*container_);
        addReceipt(context, QStringLiteral("Corner Coffee"), fileBytes(1), fileBytes(2));
        addReceipt(context, QStringLiteral("Book Nook"), fileBytes(3));
        addReceipt(context, QStringLiteral("Gone"))->setDeletedAt(Date(1000.0));
        ASSERT_TRUE(succeeded(context.save()));
    }

    // Every external file the backup's rows name, through the sqlite3 shell.
    QStringList referencedFiles(const QString& backup) const
    {
        return sqliteShell(
                   backup + QStringLiteral("/Library.store"),
                   QStringLiteral("SELECT CAST(substr(ZDATA, 2) AS TEXT) FROM ZATTACHMENTBLOB WHERE "
                                  "substr(ZDATA, 1, 1) = x'02' UNION ALL SELECT CAST(substr(ZTHUMBNAIL, 2) "
                                  "AS TEXT) FROM ZRECEIPTATTACHMENT WHERE substr(ZTHUMBNAIL, 1, 1) = x'02'"))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // What a person would check of a finished backup.
    void expectSoundBackup(const QString& backup) const
    {
        const QString store = backup + QStringLiteral("/Library.store");
        EXPECT_EQ(sqliteShell(store, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
        EXPECT_EQ(sqliteShell(store, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-shm")));
        const QString data = backup + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/");
        for (const QString& name : referencedFiles(backup))
            EXPECT_TRUE(QFileInfo(data + name).isFile()) << name.toStdString();
        // A person's papers: readable by their owner only.
        EXPECT_EQ(QFileInfo(store).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        EXPECT_EQ(QFileInfo(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }

    QTemporaryDir backupsDir_;
};

TEST_F(BackupWriter, backupOfALibraryInUseIsCompleteVerifiedAndListed)
{
    // Given a library that this process has open, with files outside the rows,
    fillLibrary();
    const Date first = at("2025-03-04T20:05:09.000Z");

    // when a backup is made, then another context saves a receipt, and a
    // second backup is made,
    const auto manual = Backups::createBackup(library(), backups(), Backups::Kind::manual, first);
    ASSERT_TRUE(manual.ok()) << outcome(manual);
    ModelContext other(*container_);
    addReceipt(other, QStringLiteral("Later"), fileBytes(4));
    ASSERT_TRUE(succeeded(other.save()));
    const auto automatic =
        Backups::createBackup(library(), backups(), Backups::Kind::automatic, first.addingSeconds(3600));
    ASSERT_TRUE(automatic.ok()) << outcome(automatic);

    // then each holds the library as it was when it was made, counted,
    // checked and listed,
    EXPECT_EQ(manual->info, (Backups::Info{1, first, Backups::Kind::manual, 3, 3}));
    EXPECT_EQ(automatic->info, (Backups::Info{1, first.addingSeconds(3600), Backups::Kind::automatic, 4, 4}));
    EXPECT_EQ(Backups::listBackups(backups()), (QList<Backups::Backup>{*automatic, *manual}));
    expectSoundBackup(manual->path);
    expectSoundBackup(automatic->path);
    EXPECT_EQ(entriesOf(backups()).size(), 2);

    // and the backup opens as a library whose attachments read back whole.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const QString opened = copy.filePath(QStringLiteral("library"));
    ASSERT_EQ(outcome(Backups::copyFolder(manual->path, opened)), "ok");
    auto reopened = ModelContainer::open(opened + QStringLiteral("/Library.store"), SchemaV4::schema());
    ASSERT_TRUE(reopened.ok()) << reopened.error().description().toStdString();
    ModelContext reader(**reopened);
    const auto receipts = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(receipts.ok());
    QSet<QString> merchants;
    for (const auto& receipt : *receipts) {
        merchants.insert(receipt->merchantName().value_or(QString()));
        if (receipt->merchantName() == QStringLiteral("Corner Coffee")) {
            ASSERT_EQ(receipt->attachments().size(), 1);
            EXPECT_EQ(receipt->attachments().front()->blob()->data(), fileBytes(1));
            EXPECT_EQ(receipt->attachments().front()->thumbnail(), fileBytes(2));
        }
    }
    EXPECT_EQ(merchants, (QSet<QString>{QStringLiteral("Corner Coffee"), QStringLiteral("Book Nook"),
                                        QStringLiteral("Gone")}));
}

TEST_F(BackupWriter, backupsWhileAnotherThreadKeepsSavingAreEachWhole)
{
    // Given a library to which another thread keeps saving receipts with
    // attachment files,
    fillLibrary();
    std::atomic<bool> stop{false};
    std::promise<void> firstSave;
    std::thread writer([&] {
        ModelContext context(*container_);
        for (int i = 0; !stop; ++i) {
            addReceipt(context, QStringLiteral("Busy %1").arg(i), fileBytes(100 + i));
            if (!context.save().ok())
                ADD_FAILURE() << "the writer's save failed";
            if (i == 0)
                firstSave.set_value();
        }
    });
    firstSave.get_future().wait();

    // when backups are made meanwhile,
    QList<Backups::Backup> made;
    for (int i = 0; i < 3; ++i) {
        const auto backup =
            Backups::createBackup(library(), backups(), Backups::Kind::automatic, Date(7.0e8 + i));
        ASSERT_TRUE(backup.ok()) << outcome(backup);
        made.append(*backup);
    }
    stop = true;
    writer.join();

    // then each is whole and holds at least what the one before held, one
    // file for each receipt the writer added.
    qint64 previous = 4;
    for (const Backups::Backup& backup : made) {
        expectSoundBackup(backup.path);
        EXPECT_EQ(backup.info.attachmentFileCount, backup.info.receiptCount);
        EXPECT_GE(backup.info.receiptCount, previous);
        previous = backup.info.receiptCount;
    }
    EXPECT_EQ(Backups::listBackups(backups()).size(), 3);
}

TEST_F(BackupWriter, backupsWhileReceiptsAreDeletedAndAddedAtFullSpeedAllVerify)
{
    // Given a library whose receipts have files and thumbnails, and a
    // thread with a context of its own that deletes receipts and adds new
    // ones with files, saving each time, as fast as it can,
    std::deque<std::shared_ptr<Receipt>> seeded;
    {
        ModelContext context(*container_);
        for (int i = 0; i < 60; ++i)
            addReceipt(context, QStringLiteral("Seed %1").arg(i), fileBytes(i),
                       fileBytes(1000 + i, 33 * 1024));
        ASSERT_TRUE(succeeded(context.save()));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::promise<void> started;
    std::thread writer([&] {
        ModelContext context(*container_);
        auto all = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        if (!all) {
            ADD_FAILURE() << "the writer cannot read";
            started.set_value();
            return;
        }
        std::deque<std::shared_ptr<Receipt>> receipts(all->begin(), all->end());
        started.set_value();
        for (int i = 0; !stop; ++i) {
            for (int n = 0; n < 4; ++n) {
                context.deleteObject(receipts.front());
                receipts.pop_front();
                receipts.push_back(addReceipt(context, QStringLiteral("Busy %1-%2").arg(i).arg(n),
                                              fileBytes(100 + 4 * i + n),
                                              fileBytes(5000 + 4 * i + n, 33 * 1024)));
            }
            if (!context.save().ok()) {
                ADD_FAILURE() << "the writer's save failed";
                return;
            }
            ++saves;
        }
    });
    started.get_future().wait();

    // when backups are made meanwhile,
    std::vector<std::string> outcomes;
    std::vector<Backups::Backup> made;
    for (int i = 0; i < 12; ++i) {
        const auto backup =
            Backups::createBackup(library(), backups(), Backups::Kind::automatic, Date(7.0e8 + i));
        outcomes.push_back(outcome(backup));
        if (backup.ok())
            made.push_back(*backup);
    }
    stop = true;
    writer.join();

    // then every one verified, whole, with the 60 receipts and their files.
    EXPECT_EQ(outcomes, std::vector<std::string>(12, "ok"));
    EXPECT_GT(saves.load(), 0);
    for (const Backups::Backup& backup : made) {
        expectSoundBackup(backup.path);
        EXPECT_EQ(backup.info.receiptCount, 60);
        EXPECT_EQ(backup.info.attachmentFileCount, 120);
        EXPECT_FALSE(QFileInfo::exists(backup.path + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/") +
                                       objectstore::ExternalStorage::pendingRemovalFolderName()));
    }
    // Nothing holds removals any more: what waited for the backups is gone.
    EXPECT_FALSE(QFileInfo::exists(objectstore::ExternalStorage(storePath()).pendingRemovalDirectory()));
}

TEST_F(BackupWriter, backupsWhileAnotherProcessWorksOnTheLibraryAllVerify)
{
    // Given a second process that makes, changes and deletes receipts with
    // files in the library all the while,
    fillLibrary();
    QProcess other;
    other.start(QStringLiteral(QB_STORE_WORKER), {storePath(), QStringLiteral("11"), QStringLiteral("3000")});
    ASSERT_TRUE(other.waitForStarted());

    // when backups are made until it is done (at most 10),
    std::vector<std::string> outcomes;
    for (int i = 0; i < 10 && !other.waitForFinished(0); ++i)
        outcomes.push_back(
            outcome(Backups::createBackup(library(), backups(), Backups::Kind::automatic, Date(7.0e8 + i))));
    ASSERT_TRUE(other.waitForFinished(600000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    // then each one verified.
    EXPECT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes, std::vector<std::string>(outcomes.size(), "ok"));
}

TEST_F(BackupWriter, fileTheStoreNamesThatWasMovedAsideIsInTheBackup)
{
    // Given a library one of whose files is only among those moved aside
    // while removals are held (as a copy of the store taken before its
    // record was deleted still names it),
    fillLibrary();
    const objectstore::ExternalStorage storage(storePath());
    auto hold = storage.holdRemovals();
    ASSERT_TRUE(hold.ok());
    const QStringList files = QDir(dataFolder()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(QDir().mkpath(storage.pendingRemovalDirectory()));
    ASSERT_TRUE(QFile::rename(dataFolder() + u'/' + files.front(),
                              storage.pendingRemovalDirectory() + u'/' + files.front()));

    // when it is backed up,
    const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::manual, Date(7.0e8));

    // then the backup has the file where the store looks for it, and not
    // the folder it was moved to.
    ASSERT_TRUE(backup.ok()) << outcome(backup);
    expectSoundBackup(backup->path);
    const QString data = backup->path + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA");
    EXPECT_EQ(entriesOf(data), files);
}

TEST_F(BackupWriter, backupOfAClosedLibraryLeavesItsFolderAsItWas)
{
    // Given a library that nobody has open,
    fillLibrary();
    container_.reset();
    const auto tree = [&] {
        QStringList entries;
        QDirIterator it(library(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            entries << QDir(library()).relativeFilePath(path) + u' ' + QString::number(it.fileInfo().size());
        }
        entries.sort();
        return entries;
    };
    const QStringList before = tree();
    ASSERT_TRUE(
        before.contains(QStringLiteral("Library.store ") + QString::number(QFileInfo(storePath()).size())));

    // when it is backed up, then its folder holds what it held, no more.
    const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::manual, Date(7.0e8));
    ASSERT_TRUE(backup.ok()) << outcome(backup);
    EXPECT_EQ(tree(), before);
}

TEST_F(BackupWriter, unfinishedBackupsGoAfterTheNextBackupButNotOneStillBeingWritten)
{
    // Given a library file's backups folder with two unfinished backups,
    // one of them still being written,
    fillLibrary();
    const QString folder = Backups::backupsFolderOfLibraryFile(foundation::uuid::make(), backups());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.0A1B.partial/.Library_SUPPORT")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.2C3D.partial")));
    const int writing = ::open(QFile::encodeName(folder + QStringLiteral("/.2C3D.partial")).constData(),
                               O_RDONLY | O_DIRECTORY);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);

    // when a backup is made there,
    const auto backup = Backups::createBackup(library(), folder, Backups::Kind::automatic, Date(7.0e8));
    ::close(writing);

    // then only the finished backup and the one still being written are left.
    ASSERT_TRUE(backup.ok()) << outcome(backup);
    EXPECT_EQ(entriesOf(folder),
              (QStringList{QStringLiteral(".2C3D.partial"), QFileInfo(backup->path).fileName()}));
}

TEST_F(BackupWriter, writeTransactionOfAnotherConnectionIsNotInTheBackup)
{
    // Given a library whose store another connection is changing, without
    // having committed yet,
    fillLibrary();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().toUtf8().constData(), &writer), SQLITE_OK);
    sqlite3_busy_timeout(writer, 30000);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM ZRECEIPT;", nullptr, nullptr, nullptr),
              SQLITE_OK);

    // when a backup is made meanwhile,
    const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::automatic, Date(7.0e8));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);

    // then it holds the last committed state, whole.
    ASSERT_TRUE(backup.ok()) << outcome(backup);
    EXPECT_EQ(backup->info.receiptCount, 3);
    EXPECT_EQ(backup->info.attachmentFileCount, 3);
    expectSoundBackup(backup->path);
}

// The sqlite3 shell, holding the store's lock for as long as its input is
// open.
class LockingShell {
public:
    explicit LockingShell(const QString& store)
    {
        process_.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                       {QStringLiteral("-cmd"), QStringLiteral(".timeout 30000"), store});
        EXPECT_TRUE(process_.waitForStarted(60000));
        // In exclusive locking mode no other connection, reader or writer,
        // gets in until the shell ends.
        process_.write("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                       "CREATE TABLE ShellWrite (x); INSERT INTO ShellWrite VALUES (1); SELECT 'locked';\n");
        QByteArray said;
        while (!said.contains("locked") && process_.waitForReadyRead(60000))
            said += process_.readAllStandardOutput();
        EXPECT_TRUE(said.contains("locked"))
            << said.toStdString() << process_.readAllStandardError().toStdString();
    }
    ~LockingShell() { finish(); }

    // Commits and ends the shell, which lets the lock go.
    void finish()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("COMMIT;\n");
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(60000));
    }

private:
    QProcess process_;
};

TEST_F(BackupWriter, storeKeptBusyByAnotherProcessIsWaitedFor)
{
    // Given a library that the sqlite3 shell holds locked while it writes,
    fillLibrary();
    container_.reset();
    LockingShell shell(storePath());

    // when a backup is started and the shell then commits and ends,
    auto backup = std::async(std::launch::async, [&] {
        return Backups::createBackup(library(), backups(), Backups::Kind::manual, Date(7.0e8));
    });
    // (Once the copy has made its target, it is reading, or waiting to read,
    // the locked store: it cannot have finished.)
    const auto copying = [&] {
        for (const QString& staging : QDir(backups()).entryList(QStringList{QStringLiteral(".*.partial")},
                                                                QDir::Dirs | QDir::Hidden)) {
            if (QFileInfo::exists(backups() + u'/' + staging + QStringLiteral("/Library.store")))
                return true;
        }
        return false;
    };
    const QDeadlineTimer deadline(60000);
    while (!copying() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(backup.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    shell.finish();

    // then the backup waited for the lock and holds what the shell wrote.
    const auto made = backup.get();
    ASSERT_TRUE(made.ok()) << outcome(made);
    EXPECT_EQ(made->info.receiptCount, 3);
    EXPECT_EQ(sqliteShell(made->path + QStringLiteral("/Library.store"),
                          QStringLiteral("SELECT x FROM ShellWrite")),
              QStringLiteral("1"));
    expectSoundBackup(made->path);
}

TEST_F(BackupWriter, storeThatStaysLockedFailsTheCopyAfterTheLimit)
{
    // Given a store that another process keeps locked,
    fillLibrary();
    container_.reset();
    LockingShell shell(storePath());

    // when it is copied with a short limit, the copy gives up with the
    // database's word for it.
    QTemporaryDir target;
    const auto copied = Backups::copyStore(storePath(), target.filePath(QStringLiteral("Library.store")),
                                           std::chrono::milliseconds(200));
    EXPECT_EQ(outcome(copied), "sqlite: database is locked");
}

TEST_F(BackupWriter, namesShowLocalTimeAndAreMadeUniqueWithinTheSameSecond)
{
    // Given the device in Athens (two hours ahead of UTC in March) and a
    // date with a fraction of a second,
    ScopedTimeZone zone("Europe/Athens");
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Athens"));
    fillLibrary();
    const Date date = at("2025-03-04T20:05:09.750Z");

    // when three backups of one kind are made in that second,
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::beforeRestore, date);
        ASSERT_TRUE(backup.ok()) << outcome(backup);
        EXPECT_EQ(backup->info.createdAt, at("2025-03-04T20:05:09.000Z"));
        names << QFileInfo(backup->path).fileName();
    }

    // then their names show local time without the fraction, numbered from 2.
    EXPECT_EQ(names, (QStringList{QStringLiteral("2025-03-04 22-05-09 Before Restore.qbbackup"),
                                  QStringLiteral("2025-03-04 22-05-09 Before Restore 2.qbbackup"),
                                  QStringLiteral("2025-03-04 22-05-09 Before Restore 3.qbbackup")}));
}

TEST_F(BackupWriter, backupNameHasTheKindsWord)
{
    ScopedTimeZone zone("UTC");
    const Date date = at("2024-12-31T23:59:59.999Z");
    EXPECT_EQ(Backups::backupName(date, Backups::Kind::automatic),
              QStringLiteral("2024-12-31 23-59-59 Automatic.qbbackup"));
    EXPECT_EQ(Backups::backupName(date, Backups::Kind::manual),
              QStringLiteral("2024-12-31 23-59-59 Manual.qbbackup"));
    EXPECT_EQ(Backups::backupName(date, Backups::Kind::beforeRestore),
              QStringLiteral("2024-12-31 23-59-59 Before Restore.qbbackup"));
}

TEST_F(BackupWriter, uniqueNameSkipsEverythingThatTakesTheName)
{
    // Given a folder where the name is a file, " 2" a folder and " 3" a
    // dangling link,
    const QString folder = backupsDir_.path();
    const QString name = QStringLiteral("2025-01-01 00-00-00 Manual.qbbackup");
    QFile taken(folder + u'/' + name);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("2025-01-01 00-00-00 Manual 2.qbbackup")));
    ASSERT_EQ(
        ::symlink(
            "nowhere",
            QFile::encodeName(folder + QStringLiteral("/2025-01-01 00-00-00 Manual 3.qbbackup")).constData()),
        0);

    // then the first free name is " 4", and nothing is made.
    EXPECT_EQ(Backups::uniqueBackupURL(folder, name),
              folder + QStringLiteral("/2025-01-01 00-00-00 Manual 4.qbbackup"));
    EXPECT_EQ(Backups::uniqueBackupURL(folder, QStringLiteral("free.qbbackup")),
              folder + QStringLiteral("/free.qbbackup"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/2025-01-01 00-00-00 Manual 4.qbbackup")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/free.qbbackup")));
}

TEST_F(BackupWriter, backupsFoldersLieInTheSupportFolder)
{
    const auto folder = Backups::backupsFolder();
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(folder->endsWith(QStringLiteral("/Quillbin3/Backups"))) << folder->toStdString();
    const QUuid id(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(Backups::backupsFolderOfLibraryFile(id, QStringLiteral("/b")),
              QStringLiteral("/b/Libraries/0F8FAD5B-D9CB-469F-A165-70867728950E"));
}

TEST_F(BackupWriter, folderWithoutStoreIsNoLibraryAndNothingIsMade)
{
    QTemporaryDir empty;
    const auto backup = Backups::createBackup(empty.path(), backups(), Backups::Kind::manual, Date(7.0e8));
    EXPECT_EQ(outcome(backup), "no library");
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

TEST_F(BackupWriter, missingExternalFileFailsAndLeavesNothingBehind)
{
    // Given a library one of whose attachment files has gone,
    fillLibrary();
    const QStringList files = QDir(dataFolder()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(QFile::remove(dataFolder() + u'/' + files.front()));

    // then no backup is made and the staging folder is gone.
    const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::automatic, Date(7.0e8));
    EXPECT_EQ(outcome(backup), "missing attachment files: 1");
    EXPECT_EQ(entriesOf(backups()), QStringList());
}

TEST_F(BackupWriter, originalsAreCarriedAndInterimFilesLeftOut)
{
    // Given a library with "Originals" (nested) and an interim file among
    // its external data,
    fillLibrary();
    ASSERT_TRUE(QDir(library()).mkpath(QStringLiteral("Originals/2024/March")));
    QFile original(library() + QStringLiteral("/Originals/2024/March/scan.pdf"));
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write(fileBytes(9, 1000));
    original.close();
    QFile interim(dataFolder() + QStringLiteral("/upload.interim"));
    ASSERT_TRUE(interim.open(QIODevice::WriteOnly));
    interim.close();

    // when it is backed up,
    const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::manual, Date(7.0e8));
    ASSERT_TRUE(backup.ok()) << outcome(backup);

    // then "Originals" is there whole, the interim file is not, and the
    // backup has exactly the library's items.
    QFile copied(backup->path + QStringLiteral("/Originals/2024/March/scan.pdf"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), fileBytes(9, 1000));
    EXPECT_FALSE(
        QFileInfo::exists(backup->path + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/upload.interim")));
    EXPECT_EQ(
        QDir(backup->path + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA")).entryList(QDir::Files).size(),
        3);
    EXPECT_EQ(entriesOf(backup->path),
              (QStringList{QStringLiteral(".Library_SUPPORT"), QStringLiteral("Info.json"),
                           QStringLiteral("Library.store"), QStringLiteral("Originals")}));
}

TEST_F(BackupWriter, libraryWithoutExternalDataOrOriginalsMakesABackupWithoutThem)
{
    // Given a folder that holds only a store with no files outside its rows,
    ModelContext context(*container_);
    addReceipt(context, QStringLiteral("Small"), QByteArray("inline bytes"));
    ASSERT_TRUE(succeeded(context.save()));
    QTemporaryDir bare;
    ASSERT_EQ(outcome(Backups::copyStore(storePath(), bare.filePath(QStringLiteral("Library.store")))), "ok");

    const auto backup = Backups::createBackup(bare.path(), backups(), Backups::Kind::automatic, Date(7.0e8));
    ASSERT_TRUE(backup.ok()) << outcome(backup);
    EXPECT_EQ(backup->info.receiptCount, 1);
    EXPECT_EQ(backup->info.attachmentFileCount, 0);
    EXPECT_EQ(entriesOf(backup->path),
              (QStringList{QStringLiteral("Info.json"), QStringLiteral("Library.store")}));
}

// A library whose external data cannot be copied whole must fail the
// backup, never make one without those files.
struct DamagedData {
    const char* what;
    bool needsNonRoot;
    std::function<void(const QString& dataFolder, const QString& someFile)> damage;
    std::string expected;
};

class BackupOfDamagedData : public BackupWriter, public testing::WithParamInterface<DamagedData> {};

TEST_P(BackupOfDamagedData, failsAndLeavesNothingBehind)
{
    const DamagedData& c = GetParam();
    if (c.needsNonRoot && testsupport::rerunAsNormalUser())
        return;
    fillLibrary();
    const QString someFile = dataFolder() + u'/' + QDir(dataFolder()).entryList(QDir::Files).front();
    c.damage(dataFolder(), someFile);

    const auto backup = Backups::createBackup(library(), backups(), Backups::Kind::automatic, Date(7.0e8));

    // Put things back so that the temporary folder can go.
    ::chmod(QFile::encodeName(someFile).constData(), 0600);
    ::chmod(QFile::encodeName(dataFolder() + QStringLiteral("/sub")).constData(), 0700);
    EXPECT_EQ(outcome(backup).substr(0, c.expected.size()), c.expected) << outcome(backup);
    EXPECT_EQ(entriesOf(backups()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupOfDamagedData,
    testing::Values(
        DamagedData{"danglingLink", false,
                    [](const QString& data, const QString&) {
                        ASSERT_EQ(::symlink("/nonexistent/file",
                                            QFile::encodeName(data + QStringLiteral("/link")).constData()),
                                  0);
                    },
                    "copy \""},
        DamagedData{"linkToAFile", false,
                    [](const QString& data, const QString& file) {
                        ASSERT_EQ(::symlink(QFile::encodeName(file).constData(),
                                            QFile::encodeName(data + QStringLiteral("/link")).constData()),
                                  0);
                    },
                    "copy \""},
        DamagedData{"folderWhereAFileIsExpected", false,
                    [](const QString&, const QString& file) {
                        ASSERT_TRUE(QFile::remove(file));
                        ASSERT_TRUE(QDir().mkdir(file));
                    },
                    "missing attachment files: 1"},
        DamagedData{"pipe", false,
                    [](const QString& data, const QString&) {
                        ASSERT_EQ(
                            ::mkfifo(QFile::encodeName(data + QStringLiteral("/pipe")).constData(), 0600), 0);
                    },
                    "copy \""},
        DamagedData{"unreadableFile", true,
                    [](const QString&, const QString& file) {
                        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
                    },
                    "open \""},
        DamagedData{"unreadableFolder", true,
                    [](const QString& data, const QString&) {
                        ASSERT_TRUE(QDir(data).mkdir(QStringLiteral("sub")));
                        ASSERT_EQ(::chmod(QFile::encodeName(data + QStringLiteral("/sub")).constData(), 0),
                                  0);
                    },
                    "read folder \""}),
    [](const testing::TestParamInfo<DamagedData>& info) { return std::string(info.param.what); });

TEST(BackupFolderCopy, sourceThatIsNoFolderFailsAndAMissingOneIsNothingToDo)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_EQ(
        outcome(Backups::copyFolder(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("a"))))
            .substr(0, 13),
        "read folder \"");
    EXPECT_EQ(outcome(Backups::copyFolder(dir.filePath(QStringLiteral("missing")),
                                          dir.filePath(QStringLiteral("b")))),
              "ok");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b"))));
}

TEST(BackupFolderCopy, fileThatVanishesWhileTheTreeIsCopiedIsLeftOut)
{
    // Given two large files, and a watcher that removes the other one as
    // soon as the copy opens the first (while that one is still being
    // copied, long after both were listed),
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    ASSERT_TRUE(QDir().mkpath(from));
    for (const char* name : {"a", "b"}) {
        QFile file(from + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(32 * 1024 * 1024, name[0]));
    }
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(from).constData(), IN_OPEN), 0);
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 60000) <= 0)
                return;
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // The folder's own opening has no name.
                if (event->len == 0 || event->name[0] == '\0')
                    continue;
                const QString other = QLatin1String(event->name) == QLatin1String("a") ? QStringLiteral("b")
                                                                                       : QStringLiteral("a");
                QFile::remove(from + u'/' + other);
                return;
            }
        }
    });

    // when the tree is copied,
    const auto copied = Backups::copyFolder(from, dir.filePath(QStringLiteral("to")));
    watcher.join();
    ::close(watch);

    // then the copy succeeds with the file that was still there, whole. The
    // one that vanished is left out, or whole when a busy machine let the
    // copy take it before the watcher came to remove it: never a part.
    EXPECT_EQ(outcome(copied), "ok");
    const QStringList left = QDir(from).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 1);
    const QStringList inCopy = QDir(dir.filePath(QStringLiteral("to"))).entryList(QDir::Files);
    EXPECT_TRUE(inCopy.contains(left.front())) << inCopy.join(u',').toStdString();
    EXPECT_LE(inCopy.size(), 2);
    for (const QString& name : inCopy) {
        QFile kept(dir.filePath(QStringLiteral("to/")) + name);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == QByteArray(32 * 1024 * 1024, name.at(0).toLatin1()))
            << name.toStdString();
    }
}

TEST(BackupFolderCopy, manyFilesAreCopiedWholeWithTheirTimesAndPrivateModes)
{
    // Given a tree of 300 files in nested folders,
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    for (int i = 0; i < 300; ++i) {
        const QString folder = from + QStringLiteral("/%1/%2").arg(i % 3).arg(i % 7);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/file %1").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fileBytes(i, 1000 + i));
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000 + i),
                                     QFileDevice::FileModificationTime));
        file.close();
    }

    // when it is copied,
    const QString to = dir.filePath(QStringLiteral("to"));
    ASSERT_EQ(outcome(Backups::copyFolder(from, to)), "ok");

    // then every file is there with its bytes and time, readable by its owner only.
    for (int i = 0; i < 300; ++i) {
        const QString path = to + QStringLiteral("/%1/%2/file %3").arg(i % 3).arg(i % 7).arg(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(file.readAll() == fileBytes(i, 1000 + i)) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), 1'600'000'000 + i);
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                  0);
    }
    EXPECT_EQ(QFileInfo(to + QStringLiteral("/1/4")).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              0);

    // and a copy onto a tree where one file exists already fails on it.
    const QString again = dir.filePath(QStringLiteral("again"));
    ASSERT_TRUE(QDir().mkpath(again));
    QFile taken(again + QStringLiteral("/file in the way"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    QFile blocker(from + QStringLiteral("/file in the way"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(outcome(Backups::copyFolder(from, again)),
              "create file \"" + again.toStdString() + "/file in the way\": File exists");
}

TEST(BackupFolderCopy, targetEntryThatExistsIsNotOverwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("from")));
    QFile file(dir.filePath(QStringLiteral("from/a")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new");
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("to/a")));

    EXPECT_EQ(
        outcome(Backups::copyFolder(dir.filePath(QStringLiteral("from")), dir.filePath(QStringLiteral("to"))))
            .substr(0, 13),
        "create file \"");
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("to/a"))).isDir());
}

TEST(BackupStoreCopy, sourceThatCannotBeOpenedIsTheDatabasesError)
{
    QTemporaryDir dir;
    EXPECT_EQ(outcome(Backups::copyStore(dir.filePath(QStringLiteral("missing.store")),
                                         dir.filePath(QStringLiteral("copy.store")))),
              "sqlite: unable to open database file");
    EXPECT_EQ(outcome(Backups::copyStore(dir.filePath(QStringLiteral("missing.store")),
                                         dir.filePath(QStringLiteral("no/such/folder/copy.store")))),
              "sqlite: unable to open database file");
}

TEST(BackupStoreCopy, targetThatCannotBeOpenedIsTheDatabasesError)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.store"));
    sqliteShell(source, QStringLiteral("CREATE TABLE t (x)"));
    EXPECT_EQ(outcome(Backups::copyStore(source, dir.filePath(QStringLiteral("no/such/folder/copy.store")))),
              "sqlite: unable to open database file");
}

// --- Info.json ---------------------------------------------------------------------

TEST(BackupInfo, encodesSortedKeysOnePerLineWithTheDateInUTC)
{
    ScopedTimeZone zone("America/New_York");
    const Backups::Info info{1, at("2025-03-04T20:05:09.000Z"), Backups::Kind::beforeRestore, 1234, 56};
    EXPECT_EQ(Backups::encodeInfo(info).toStdString(), "{\n"
                                                       "    \"attachmentFileCount\": 56,\n"
                                                       "    \"createdAt\": \"2025-03-04T20:05:09Z\",\n"
                                                       "    \"format\": 1,\n"
                                                       "    \"kind\": \"beforeRestore\",\n"
                                                       "    \"receiptCount\": 1234\n"
                                                       "}\n");
}

TEST(BackupInfo, roundTripsEveryKind)
{
    for (const Backups::Kind kind : foundation::allCases<Backups::Kind>()) {
        const Backups::Info info{1, at("1999-12-31T23:59:59.000Z"), kind, 0, 9'000'000'000};
        EXPECT_EQ(Backups::decodeInfo(Backups::encodeInfo(info)), info)
            << foundation::rawValue(kind).toStdString();
    }
}

struct InfoText {
    const char* what;
    const char* json;
    bool readable;
};

class BackupInfoDecoding : public testing::TestWithParam<InfoText> {};

TEST_P(BackupInfoDecoding, readsOnlyCompleteInfos)
{
    const std::optional<Backups::Info> info = Backups::decodeInfo(QByteArray(GetParam().json));
    EXPECT_EQ(info.has_value(), GetParam().readable);
    if (info) {
        EXPECT_EQ(*info, (Backups::Info{1, at("2025-03-04T20:05:09.000Z"), Backups::Kind::manual, 2, 3}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupInfoDecoding,
    testing::Values(
        InfoText{
            "complete",
            R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09Z","format":1,"kind":"manual","receiptCount":2})",
            true},
        InfoText{
            "offsetDateAndExtraKey",
            R"({"receiptCount":2,"kind":"manual","format":1,"createdAt":"2025-03-04T22:05:09+02:00","attachmentFileCount":3,"note":"x"})",
            true},
        InfoText{
            "noFormat",
            R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09Z","kind":"manual","receiptCount":2})",
            false},
        InfoText{"noCreatedAt", R"({"attachmentFileCount":3,"format":1,"kind":"manual","receiptCount":2})",
                 false},
        InfoText{
            "noKind",
            R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09Z","format":1,"receiptCount":2})",
            false},
        InfoText{"noReceiptCount",
                 R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09Z","format":1,"kind":"manual"})",
                 false},
        InfoText{"noAttachmentFileCount",
                 R"({"createdAt":"2025-03-04T20:05:09Z","format":1,"kind":"manual","receiptCount":2})",
                 false},
        InfoText{
            "unknownKind",
            R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09Z","format":1,"kind":"Manual","receiptCount":2})",
            false},
        InfoText{
            "countNotAnInteger",
            R"({"attachmentFileCount":3.5,"createdAt":"2025-03-04T20:05:09Z","format":1,"kind":"manual","receiptCount":2})",
            false},
        InfoText{
            "countAsText",
            R"({"attachmentFileCount":"3","createdAt":"2025-03-04T20:05:09Z","format":1,"kind":"manual","receiptCount":2})",
            false},
        InfoText{
            "dateWithFraction",
            R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09.5Z","format":1,"kind":"manual","receiptCount":2})",
            false},
        InfoText{
            "dateWithoutZone",
            R"({"attachmentFileCount":3,"createdAt":"2025-03-04T20:05:09","format":1,"kind":"manual","receiptCount":2})",
            false},
        InfoText{
            "dateAsNumber",
            R"({"attachmentFileCount":3,"createdAt":762811509,"format":1,"kind":"manual","receiptCount":2})",
            false},
        InfoText{"notAnObject", R"([1, 2])", false}, InfoText{"notJson", "Info", false}),
    [](const testing::TestParamInfo<InfoText>& info) { return std::string(info.param.what); });

} // namespace
} // namespace qb::core
