/*
 * Tests the backup coordinator against a real library on disk: the backup schedule, pruning,
 * retries, backups made during writes or cut off by a kill, and restore requests. The fixture
 * supplies a library of three receipts, a clock that the tests move by hand, the sync setting, the
 * log and a count of relaunches. The coordinator works asynchronously, so the usual order is to
 * start an operation, let settle() finish it, and only then read backups(), lastError() or the
 * files. Several tests also list the backups folder itself, hidden entries included, since
 * leftovers there would not show in backups().
 */
#include "QBUI/Services/BackupCoordinator.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Storage/PendingRestore.h"
#include "QBCore/Transfer/SyncLog.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "BackupFixture.h"
#include "SqliteShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using Kind = BackupCoordinator::Kind;
using foundation::Date;
namespace Backups = core::LibraryBackup;

using testsupport::addReceipt;

// The two parameterised suites further down derive from this class too, so they get the same
// fixture and helper.
class BackupCoordinatorTest : public testsupport::BackupFixture {
protected:
    // A manual backup made by `coordinator`, copied to "Elsewhere/`name`".
    QString backupElsewhere(BackupCoordinator& coordinator, const QString& name)
    {
        // The manual backup stays in the backups folder after it is copied, so tests that use this
        // helper start with one listed backup and must count it.
        coordinator.makeBackup(Kind::manual);
        settle(coordinator);
        const QString copy = dir_.filePath(QStringLiteral("Elsewhere/") + name);
        // A googletest ASSERT can only be used in a function returning void; this one returns the
        // path, so a failed copy is recorded with EXPECT and the test goes on.
        EXPECT_TRUE(Backups::copyFolder(coordinator.backups().front().path, copy).ok());
        return copy;
    }
};

// Walks one coordinator through its whole schedule: first check, hourly checks, switched off, on
// again, stopped. Each stage builds on the clock time and the backup count left by the one before,
// so the stages cannot be reordered.
TEST_F(BackupCoordinatorTest, firstCheckComesAMinuteAfterStartThenHourlyBackingUpWhenTwentyHoursHavePassed)
{
    auto coordinator = make();
    coordinator->start();
    // Stopping one second short of the minute and then reaching it pins the delay from both sides.
    clock_.advance(59s);
    EXPECT_FALSE(coordinator->isWorking());
    clock_.advance(1s);
    EXPECT_TRUE(coordinator->isWorking()) << "no backups yet: due at the first check";
    settle(*coordinator);

    // The backup was verified as it was made and holds the library.
    ASSERT_EQ(coordinator->backups().size(), 1);
    const Backups::Backup first = coordinator->backups().front();
    EXPECT_EQ(first.info.kind, Kind::automatic);
    EXPECT_EQ(first.info.createdAt, clock_.now());
    EXPECT_EQ(first.info.receiptCount, 3);
    EXPECT_EQ(first.info.attachmentFileCount, 3);
    EXPECT_EQ(sql(first.path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_FALSE(coordinator->lastError());

    // Checks at 1 h ... 20 h: the backup of 0:01 is 19:59 old at 20 h.
    hours(*coordinator, 20);
    EXPECT_EQ(coordinator->backups().size(), 1);
    // At 21 h the first backup is 20:59 old, so this check makes the second. Age is looked at only
    // when a check runs, which is why the new backup dates from 21 h and not from 20:01, when the
    // twenty hours were up.
    hours(*coordinator, 1);
    ASSERT_EQ(coordinator->backups().size(), 2);
    EXPECT_EQ(coordinator->backups().front().info.createdAt, Date::fromUnixSeconds(1740992400 + 21 * 3600));

    // Switched off: nothing, however long; the setting is kept.
    coordinator->setAutomatic(false);
    hours(*coordinator, 48);
    EXPECT_EQ(coordinator->backups().size(), 2);
    // A second coordinator starts from the stored setting, which shows that the switch outlives
    // the object it was set on.
    EXPECT_FALSE(make()->automatic());
    // On again: the next hourly check decides, not the switch.
    coordinator->setAutomatic(true);
    EXPECT_FALSE(coordinator->isWorking());
    // The last backup dates from 21 h and the clock now reaches 70 h, so it is 49 hours old and
    // the first check after switching on makes a new one.
    hours(*coordinator, 1);
    EXPECT_EQ(coordinator->backups().size(), 3);

    // Stopped: no more checks.
    coordinator->stop();
    EXPECT_FALSE(coordinator->isScheduled());
    EXPECT_EQ(clock_.pending(), 0);
    hours(*coordinator, 48);
    EXPECT_EQ(coordinator->backups().size(), 3);
}

// Both the one-minute check and the hourly ones fall within the two hours advanced after the
// coordinator is gone. A timer still acting for it would touch a destroyed object or leave a
// backup in the folder.
TEST_F(BackupCoordinatorTest, aDiscardedCoordinatorsTimersDoNothing)
{
    auto coordinator = make();
    coordinator->start();
    coordinator.reset();
    clock_.advance(2h);
    EXPECT_TRUE(Backups::listBackups(backups()).isEmpty());
}

TEST_F(BackupCoordinatorTest, sixWeeksOfDailyBackupsArePrunedToSevenDaysAndFourWeeksKeepingManualOnes)
{
    auto coordinator = make();
    // The callback reports success as nullopt, so the variable starts with a text: a callback that
    // never ran cannot pass for a success.
    std::optional<QString> manual = QStringLiteral("not called");
    coordinator->backUpNow([&](std::optional<QString> failure) { manual = failure; });
    settle(*coordinator);
    EXPECT_EQ(manual, std::nullopt);
    coordinator->start();
    // This is 1008 hours. The check at 0:01 finds the manual backup a minute old and makes
    // nothing; automatic ones follow at 20 h, 40 h and so on to 1000 h, where an age of exactly 20
    // hours counts as due. Of those 50, pruning leaves 11.
    hours(*coordinator, 42 * 24);

    QList<Backups::Backup> automatic;
    for (const Backups::Backup& backup : coordinator->backups()) {
        if (backup.info.kind == Kind::automatic)
            automatic.append(backup);
    }
    ASSERT_EQ(coordinator->backups().size(), automatic.size() + 1) << "the manual backup stays";
    // The newest backup is the last one made; then one for each of 7 days,
    // then one for each of 4 weeks before them.
    // The manual backup counts: the first automatic one is due 20 hours
    // after it, and one more every 20 hours.
    EXPECT_EQ(automatic.front().info.createdAt, Date::fromUnixSeconds(1740992400 + 1000 * 3600));
    ASSERT_EQ(automatic.size(), 11);
    QSet<QDate> days;
    // Weeks are kept with their year because week numbers start again each year, and the year that
    // weekNumber() gives can differ from the calendar year around New Year.
    QSet<QPair<int, int>> weeks;
    for (int i = 0; i < automatic.size(); ++i) {
        const QDate day = automatic[i].info.createdAt.toDateTime().date();
        if (i < 7) {
            EXPECT_FALSE(days.contains(day)) << i;
            days.insert(day);
        } else {
            int year = 0;
            const int week = day.weekNumber(&year);
            // An older backup must not share a day with the seven newest, nor a week with another
            // older one. The days of these older backups are not added to the set, since the week
            // check already keeps them apart.
            EXPECT_FALSE(days.contains(day)) << i;
            EXPECT_FALSE(weeks.contains({year, week})) << i;
            weeks.insert({year, week});
        }
    }
    // Nothing but finished backups in the folder.
    EXPECT_EQ(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 12);
    EXPECT_TRUE(Backups::verify(automatic.back().path).ok());
}

// A writer thread keeps saving while the backup is made, and the backup is then checked for
// consistency by comparing row counts, the recorded counts and the integrity check.
TEST_F(BackupCoordinatorTest, aBackupWhileAnotherContextKeepsSavingHoldsACommittedState)
{
    std::atomic<bool> stop{false};
    std::promise<void> started;
    std::atomic<int> saved{0};
    std::thread writer([&] {
        // The thread makes its own context on the shared container, so its saves do not go through
        // a context that another thread uses.
        objectstore::ModelContext context(*container_);
        for (int i = 100; !stop; ++i) {
            addReceipt(context, i);
            if (!context.save().ok())
                ADD_FAILURE() << "the writer's save failed";
            // A promise can be set only once, so only the first save signals. The test waits for
            // it, which guarantees that at least one new receipt is committed before the backup
            // starts.
            if (++saved == 1)
                started.set_value();
        }
    });
    started.get_future().wait();

    auto coordinator = make();
    std::optional<QString> failure = QStringLiteral("not called");
    coordinator->backUpNow([&](std::optional<QString> text) { failure = text; });
    settle(*coordinator);
    stop = true;
    writer.join();

    EXPECT_EQ(failure, std::nullopt);
    ASSERT_EQ(coordinator->backups().size(), 1);
    const Backups::Backup backup = coordinator->backups().front();
    EXPECT_EQ(backup.info.kind, Kind::manual);
    EXPECT_EQ(sql(backup.path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // Every saved receipt came with its one file: a committed state has as
    // many of each.
    const qint64 receipts = sql(backup.path, "SELECT count(*) FROM ZRECEIPT").toLongLong();
    EXPECT_EQ(receipts, backup.info.receiptCount);
    EXPECT_EQ(sql(backup.path, "SELECT count(*) FROM ZRECEIPTATTACHMENT").toLongLong(), receipts);
    EXPECT_EQ(backup.info.attachmentFileCount, receipts);
    // The fixture's three receipts plus the one saved before the backup began give the lower bound
    // of 4. The upper bound uses the final number of saves, read after the writer was joined;
    // saves made after the copy may be absent.
    EXPECT_GE(receipts, 4);
    EXPECT_LE(receipts, 3 + saved.load());
}

TEST_F(BackupCoordinatorTest, aProcessKilledDuringABackupLeavesNoBackupListed)
{
    // The library is closed here and another connection holds its store
    // locked, so that the backup stops halfway, in the store copy.
    container_.reset();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before the parent opens its SQLite connection, because a connection must not
    // be carried into a child process. The child then blocks on the pipe until the parent holds
    // the lock, so it cannot finish its copy early. It leaves through _exit so that it does not
    // run the test program's own exit handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        (void)::read(ready[0], &go, 1);
        (void)Backups::createBackup(libraryFolder(), backups(), Kind::automatic, Date(7.0e8));
        ::_exit(0);
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().toUtf8().constData(), &holder), SQLITE_OK);
    // The exclusive locking mode matters if the store uses write-ahead logging, where BEGIN
    // EXCLUSIVE alone still lets other connections read. The table is never committed: the
    // rollback below leaves the library as it was.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE Held (x);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder);
    ASSERT_EQ(::write(ready[1], "g", 1), 1);
    // The backup counts as halfway once a folder in the backups folder, hidden or not, contains a
    // store file. The lock keeps it from getting further, so the kill lands in the middle of the
    // copy.
    const auto halfway = [&] {
        for (const QString& staging :
             QDir(backups()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (QFileInfo::exists(backups() + u'/' + staging + QStringLiteral("/Library.store")))
                return true;
        }
        return false;
    };
    const bool reached = QTest::qWaitFor(halfway, 60000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ::close(ready[0]);
    ::close(ready[1]);
    // Checked only now because a failed ASSERT leaves the test at once; by this point the child
    // has been reaped, the lock released and the pipe closed.
    ASSERT_TRUE(reached);

    // The half-made backup is there, but nothing lists it,
    EXPECT_EQ(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    auto coordinator = make();
    EXPECT_TRUE(coordinator->backups().isEmpty());
    // and the next backup is whole and clears it away.
    coordinator->makeBackup(Kind::automatic);
    settle(*coordinator);
    ASSERT_EQ(coordinator->backups().size(), 1);
    EXPECT_EQ(coordinator->backups().front().info.receiptCount, 3);
    // The single entry is now the finished backup; a remaining half-made folder would make it two.
    EXPECT_EQ(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

struct AttemptCase {
    const char* name;
    // What the first attempt returns instead of running; nullopt lets it make a real backup.
    std::optional<Backups::BackupError> firstFailure;
    // Calls of createBackup expected for one makeBackup, a retry included.
    int attempts;
    bool succeeds;
};

class BackupAttempts : public BackupCoordinatorTest, public testing::WithParamInterface<AttemptCase> {};

TEST_P(BackupAttempts, onlyMissingFilesAreTriedOnceMore)
{
    const AttemptCase& c = GetParam();
    int attempts = 0;
    BackupCoordinator::Environment env = environment();
    env.createBackup = [&](const QString& library, const QString& folder, Kind kind,
                           Date date) -> core::StorageResult<Backups::Backup> {
        // Every call is counted but only the first can fail. With missingFiles, call 1 fails and
        // call 2 makes a real backup, giving 2 attempts; with sqlite, call 1 fails and no second
        // call follows.
        if (++attempts == 1 && c.firstFailure)
            return core::StorageError(*c.firstFailure);
        return Backups::createBackup(library, folder, kind, date);
    };
    BackupCoordinator coordinator(core::LibraryLocation{libraryFolder()}, backups(), false, env);
    coordinator.makeBackup(Kind::automatic);
    settle(coordinator);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(coordinator.backups().size(), c.succeeds ? 1 : 0);
    EXPECT_EQ(coordinator.lastError().has_value(), !c.succeeds);
    if (!c.succeeds)
        EXPECT_EQ(*coordinator.lastError(),
                  QStringLiteral("The library’s database could not be copied or checked (disk I/O error)."));

    // The next good backup clears the error.
    coordinator.makeBackup(Kind::automatic);
    settle(coordinator);
    EXPECT_FALSE(coordinator.lastError());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupAttempts,
    testing::Values(AttemptCase{"clean", std::nullopt, 1, true},
                    AttemptCase{"missingFiles", Backups::BackupError::missingAttachmentFiles(2), 2, true},
                    AttemptCase{"sqlite", Backups::BackupError::sqlite(QStringLiteral("disk I/O error")), 1,
                                false}),
    [](const testing::TestParamInfo<AttemptCase>& info) { return std::string(info.param.name); });

// Treats the two requests differently during a running backup: a second makeBackup is dropped,
// while each backUpNow is queued and gets its own answer. One automatic and two manual backups
// result.
TEST_F(BackupCoordinatorTest, backUpNowWhileABackupRunsWaitsAndThenMakesItsOwn)
{
    auto coordinator = make();
    coordinator->makeBackup(Kind::automatic);
    ASSERT_TRUE(coordinator->isWorking());
    coordinator->makeBackup(Kind::automatic); // ignored
    QList<std::optional<QString>> answers;
    coordinator->backUpNow([&](std::optional<QString> failure) { answers.append(failure); });
    coordinator->backUpNow([&](std::optional<QString> failure) { answers.append(failure); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 60000));
    settle(*coordinator);
    EXPECT_EQ(answers, (QList<std::optional<QString>>{std::nullopt, std::nullopt}));
    QList<Kind> kinds;
    for (const Backups::Backup& backup : coordinator->backups())
        kinds.append(backup.info.kind);
    // Sorted so that the comparison does not depend on the order in which the backups are listed.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (QList<Kind>{Kind::automatic, Kind::manual, Kind::manual}));
}

struct RestoreCase {
    const char* name;
    bool isLibraryFile;
    bool syncsWithICloud;
    // Expected outcome: true only when the main library is restored while sync is on.
    bool logsAndPauses;
};

class BackupRestore : public BackupCoordinatorTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(BackupRestore, writesTheRequestPausesSyncOnlyForTheMainLibraryAndRelaunches)
{
    const RestoreCase& c = GetParam();
    defaults_->setValue(core::CloudSync::syncsWithICloudKey.toString(), c.syncsWithICloud);
    auto coordinator = make(c.isLibraryFile);
    coordinator->makeBackup(Kind::manual);
    settle(*coordinator);
    ASSERT_EQ(coordinator->backups().size(), 1);
    const QString backup = coordinator->backups().front().path;

    coordinator->restore(backup);
    settle(*coordinator);
    EXPECT_EQ(relaunched_, 1);
    // A library file and the main library have their requests looked up by different functions, so
    // the case decides which one to ask.
    const auto request = c.isLibraryFile ? Backups::pendingRestoreOfLibraryFile(libraryFolder())
                                         : Backups::pendingRestore(libraryFolder());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->backupPath, backup);
    EXPECT_EQ(request->requestedByProcess, ::getpid());
    // Sync ends up off for mainSyncing, stays off for mainNotSyncing, and stays on for
    // libraryFileSyncing, where the restore leaves the setting alone.
    EXPECT_EQ(core::CloudSync::syncsWithICloud(*defaults_), c.syncsWithICloud && !c.logsAndPauses);
    const QStringList lines = log_->read(10);
    EXPECT_EQ(lines.size(), c.logsAndPauses ? 1 : 0);
    if (c.logsAndPauses)
        EXPECT_TRUE(
            lines.front().endsWith(QStringLiteral("  iCloud sync turned off: a backup is being restored")));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupRestore,
                         testing::Values(RestoreCase{"mainSyncing", false, true, true},
                                         RestoreCase{"mainNotSyncing", false, false, false},
                                         RestoreCase{"libraryFileSyncing", true, true, false}),
                         [](const testing::TestParamInfo<RestoreCase>& info) {
                             return std::string(info.param.name);
                         });

// Sync is switched on first so that the last check means something: a restore that could not be
// requested must leave it on, as well as leaving no request and no relaunch.
TEST_F(BackupCoordinatorTest, aFailedRestoreRequestTellsWhyAndDoesNotRelaunch)
{
    defaults_->setValue(core::CloudSync::syncsWithICloudKey.toString(), true);
    auto coordinator = make();
    QDir().mkpath(dir_.filePath(QStringLiteral("Empty")));
    coordinator->restore(dir_.filePath(QStringLiteral("Empty")));
    settle(*coordinator);
    EXPECT_EQ(relaunched_, 0);
    EXPECT_EQ(coordinator->lastError(), QStringLiteral("The folder does not hold a backup."));
    EXPECT_FALSE(Backups::pendingRestore(libraryFolder()));
    EXPECT_TRUE(core::CloudSync::syncsWithICloud(*defaults_));
}

TEST_F(BackupCoordinatorTest, aBackupFromElsewhereIsCopiedUnderAFreeNameListedAndRequested)
{
    auto coordinator = make();
    // A copy of a backup elsewhere, named without the extension, whose name
    // with the extension is taken in the backups folder.
    const QString chosen = backupElsewhere(*coordinator, QStringLiteral("Old"));
    // An empty folder is enough to take the name. It is not listed as a backup, so the expected
    // count of 2 is the helper's manual backup and the new copy.
    ASSERT_TRUE(QDir().mkpath(backups() + QStringLiteral("/Old.qbbackup")));

    coordinator->restoreFromFile(chosen);
    settle(*coordinator);
    const QString copy = backups() + QStringLiteral("/Old 2.qbbackup");
    EXPECT_EQ(relaunched_, 1);
    EXPECT_FALSE(coordinator->lastError());
    ASSERT_EQ(coordinator->backups().size(), 2);
    // Either position is accepted, so the test does not rely on how the original and its copy are
    // ordered.
    EXPECT_TRUE(coordinator->backups().at(0).path == copy || coordinator->backups().at(1).path == copy);
    ASSERT_TRUE(Backups::pendingRestore(libraryFolder()));
    EXPECT_EQ(Backups::pendingRestore(libraryFolder())->backupPath, copy);
    EXPECT_TRUE(Backups::verify(copy).ok());
}

TEST_F(BackupCoordinatorTest, aBackupFromElsewhereMakesAMissingBackupsFolderForTheOwnerOnly)
{
    auto coordinator = make();
    const QString chosen = backupElsewhere(*coordinator, QStringLiteral("Old.qbbackup"));
    ASSERT_TRUE(QDir(backups()).removeRecursively());

    coordinator->restoreFromFile(chosen);
    settle(*coordinator);
    EXPECT_FALSE(coordinator->lastError());
    EXPECT_EQ(relaunched_, 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(backups()).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions along with the setuid, setgid
    // and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(BackupCoordinatorTest, aChosenBackupWithLinksIsNeitherFollowedNorCopied)
{
    auto coordinator = make();
    const QString sound = backupElsewhere(*coordinator, QStringLiteral("Sound.qbbackup"));
    // A link to a sound backup, and a backup with a link inside to a private
    // file.
    const QString link = dir_.filePath(QStringLiteral("Elsewhere/Link.qbbackup"));
    ASSERT_TRUE(QFile::link(sound, link));
    const QString linked = dir_.filePath(QStringLiteral("Elsewhere/Linked.qbbackup"));
    // Starts as a copy of the sound backup, so the link added below is the only difference that
    // can cause the refusal.
    ASSERT_TRUE(Backups::copyFolder(sound, linked).ok());
    const QString secret = dir_.filePath(QStringLiteral("secret.txt"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("private");
    file.close();
    ASSERT_TRUE(QFile::link(secret, linked + QStringLiteral("/Originals-note.txt")));

    for (const QString& chosen : {link, linked}) {
        SCOPED_TRACE(chosen.toStdString());
        coordinator->restoreFromFile(chosen);
        settle(*coordinator);
        EXPECT_EQ(relaunched_, 0);
        EXPECT_TRUE(coordinator->lastError());
        EXPECT_FALSE(Backups::pendingRestore(libraryFolder()));
        // The one listed backup is the manual one that the helper made.
        EXPECT_EQ(coordinator->backups().size(), 1);
        // Nothing of it was left behind.
        EXPECT_EQ(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  1);
    }
}

} // namespace
} // namespace qb::ui
