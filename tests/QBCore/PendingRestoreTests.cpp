/*
 * Checks how a restore request is written, read back and cleared as a small JSON file, either
 * beside a main library's folder or inside a library package, and how the code decides whether the
 * process that made the request has ended. The request tests share a fixture whose store folder
 * serves as the backup, and they compare what is read back as text through describe(). The process
 * tests work on real children: they start or fork them, read their start times, end them and ask
 * waitForProcessToEnd() about the identifiers. An identifier alone is not enough there, because
 * the system hands it out again, so a recorded start time is compared as well.
 */
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/PendingRestore.h"

#include "CoreApplication.h"
#include "StoreTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::core::LibraryBackup {
namespace {

using foundation::Date;
using namespace std::chrono_literals;

// A few quick tests instead of 100 tests 100 ms apart.
constexpr ProcessWait quickWait{3, 0ms};

// Gives a marker text for a file that cannot be opened, so that a comparison of contents before
// and after does not take a missing file for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// ASSERT_TRUE leaves this helper but not its caller, so a test runs on after a failed open,
// already marked as failed. The local QFile closes and flushes on return, which puts the bytes on
// disk before the caller reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Puts a request on one line so that tables can state the expected result as text. A missing date
// prints "undated", while a missing start time prints nothing: path /b, process 7 and no dates
// give "/b by 7 undated". std::to_string writes six decimals, hence "2.500000" for a date of 2.5.
std::string describe(const std::optional<PendingRestore>& request)
{
    if (!request)
        return "none";
    std::string text =
        request->backupPath.toStdString() + " by " + std::to_string(request->requestedByProcess);
    text += request->requestedAt
                ? " at " + std::to_string(request->requestedAt->timeIntervalSinceReferenceDate())
                : " undated";
    if (request->processStartedAt)
        text += " started " + std::to_string(*request->processStartedAt);
    return text;
}

// The fixture's store is a folder laid out like a library, so it verifies as
// a backup; the main library and a package live beside it in a folder of
// their own.
class PendingRestoreTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    QString backup() const { return dir_.path(); }
    // The fixture names this folder but does not make it, so a test can see whether a request
    // does. Tests that write the file by hand have to make it first.
    QString support() const { return places_.filePath(QStringLiteral("Quillbin3")); }
    QString library() const { return support() + QStringLiteral("/Library"); }
    // Spelled out here instead of being asked of the code under test, so a change of the file's
    // name or place makes the tests fail.
    QString requestFile() const { return support() + QStringLiteral("/RESTORE_PENDING.json"); }
    QString package() const { return places_.filePath(QStringLiteral("Household.tallyworth")); }

    // Removed with its contents when the fixture goes. Its own path is a real folder without a
    // library's layout, so it doubles as the folder that must be refused as a backup.
    QTemporaryDir places_;
    // Has a half second that a double holds exactly, so a date that loses its fraction on the way
    // through the file fails the comparison.
    const Date now_{760000000.5};
};

TEST_F(PendingRestoreTest, mainLibraryRequestGoesBesideTheLibraryFolderWhichIsMadeWhenMissing)
{
    // If the folder were there already, the test could not show that the request makes it.
    ASSERT_FALSE(QFileInfo::exists(support()));

    ASSERT_TRUE(requestRestore(backup(), library(), 4242, now_).ok());

    // Beside "Library", not inside it, and the library folder is not made.
    EXPECT_TRUE(QFileInfo(requestFile()).isFile());
    EXPECT_FALSE(QFileInfo::exists(library()));
    EXPECT_EQ(describe(pendingRestore(library())), backup().toStdString() + " by 4242 at " +
                                                       std::to_string(now_.timeIntervalSinceReferenceDate()));
    // A person's data: for the owner only.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(requestFile()).constData(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: 0600 is read
    // and write for the owner and nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(support()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("RESTORE_PENDING.json")});
}

TEST_F(PendingRestoreTest, libraryFileRequestGoesInsideThePackage)
{
    ASSERT_TRUE(QDir().mkpath(package()));

    ASSERT_TRUE(requestRestoreOfLibraryFile(backup(), package(), 4242, now_).ok());

    EXPECT_EQ(pendingRestoreURLOfLibraryFile(package()), package() + QStringLiteral("/RESTORE_PENDING.json"));
    EXPECT_TRUE(QFileInfo(pendingRestoreURLOfLibraryFile(package())).isFile());
    EXPECT_EQ(describe(pendingRestoreOfLibraryFile(package())),
              backup().toStdString() + " by 4242 at " +
                  std::to_string(now_.timeIntervalSinceReferenceDate()));
    // Asked as a main library, the same path leads to the folder beside it, here places_, where
    // nothing was written. The two kinds of request must not be taken for each other.
    EXPECT_EQ(describe(pendingRestore(package())), "none");
}

TEST_F(PendingRestoreTest, requestRecordsTheStartTimeOfTheRequestingProcess)
{
    // The test's own process is certain to be running, so there is a start time to record.
    const qint32 self = static_cast<qint32>(::getpid());
    ASSERT_TRUE(requestRestore(backup(), library(), self, now_).ok());

    const std::optional<PendingRestore> request = pendingRestore(library());
    ASSERT_TRUE(request);
    // Needed before the comparison: two empty optionals are equal, so without this check the test
    // would pass with no start time on either side. The comparison itself is exact, so the number
    // must come through the JSON text without rounding.
    ASSERT_TRUE(request->processStartedAt);
    EXPECT_EQ(request->processStartedAt, processStartTime(self));
}

TEST_F(PendingRestoreTest, aFolderThatIsNoBackupIsRefusedAndAnEarlierRequestStays)
{
    ASSERT_TRUE(requestRestore(backup(), library(), 1, now_).ok());
    // Kept byte for byte, so that a refused request which rewrote or merely touched up the earlier
    // file would show.
    const QByteArray earlier = readFile(requestFile());
    // The package has to exist, or the missing request file at the end could be put down to the
    // missing folder.
    ASSERT_TRUE(QDir().mkpath(package()));

    // places_ exists but is not laid out like a library, so the refusal is about what the folder
    // holds and not about a wrong path.
    const StorageStatus refused = requestRestore(places_.path(), library(), 2, now_);
    const StorageStatus refusedForFile = requestRestoreOfLibraryFile(places_.path(), package(), 2, now_);

    ASSERT_FALSE(refused.ok());
    ASSERT_TRUE(refused.error().backup());
    EXPECT_EQ(*refused.error().backup(), BackupError::of(BackupError::Case::notABackup));
    ASSERT_FALSE(refusedForFile.ok());
    ASSERT_TRUE(refusedForFile.error().backup());
    EXPECT_EQ(*refusedForFile.error().backup(), BackupError::of(BackupError::Case::notABackup));
    EXPECT_EQ(readFile(requestFile()), earlier);
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreURLOfLibraryFile(package())));
}

TEST_F(PendingRestoreTest, aNewRequestReplacesTheEarlierOne)
{
    ASSERT_TRUE(requestRestore(backup(), library(), 1, now_).ok());
    // Process and date both differ from the first request, so a mixture of old and new values
    // would be noticed as well.
    ASSERT_TRUE(requestRestore(backup(), library(), 2, now_.addingSeconds(5)).ok());

    const std::optional<PendingRestore> request = pendingRestore(library());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->requestedByProcess, 2);
    EXPECT_EQ(request->requestedAt, now_.addingSeconds(5));
}

TEST_F(PendingRestoreTest, requestFileIsCompactJsonWithDatesAsNumbers)
{
    // The values follow the order of the struct's members, and the keys in the JSON come in that
    // order too. 1.5 and 1700000000.25 are exact as doubles, so their text is not subject to
    // rounding.
    PendingRestore request{QStringLiteral("/data/Backups/2025-03-04 21-05-09 Manual.qbbackup"), 812,
                           Date(1.5), 1700000000.25};
    const auto encoded = foundation::json::encode(request);
    ASSERT_TRUE(encoded.ok());
    // Compared as a whole text because the form is the point: no spaces between tokens, keys in a
    // set order, dates as bare numbers and each slash written as \/, which JSON allows.
    EXPECT_EQ(encoded->toStdString(),
              "{\"backupPath\":\"\\/data\\/Backups\\/2025-03-04 21-05-09 Manual.qbbackup\","
              "\"requestedByProcess\":812,\"requestedAt\":1.5,"
              "\"processStartedAt\":1700000000.25}");

    // An empty optional leaves its key out instead of writing null. Reading accepts either form
    // for the date, as the table in the next test shows.
    request.requestedAt.reset();
    request.processStartedAt.reset();
    EXPECT_EQ(foundation::json::encode(request)->toStdString(),
              "{\"backupPath\":\"\\/data\\/Backups\\/2025-03-04 "
              "21-05-09 Manual.qbbackup\",\"requestedByProcess\":812}");
}

TEST_F(PendingRestoreTest, readingAcceptsOnlyARequestWithPathAndProcess)
{
    struct Case {
        const char* contents;
        std::string expected;
    };
    // 4294967296 is 2 to the power of 32, which cut to 32 bits would become 0; it is refused, not
    // wrapped, just as 7.5 is not rounded. A date of the wrong type voids the whole request, while
    // null counts as absent. The order of keys does not matter, an unknown key is passed over and
    // negative numbers are read as they stand.
    const Case cases[] = {
        {"", "none"},
        {"not json", "none"},
        {"[]", "none"},
        {"{\"requestedByProcess\":7,\"requestedAt\":1}", "none"},
        {"{\"backupPath\":\"/b\",\"requestedAt\":1}", "none"},
        {"{\"backupPath\":7,\"requestedByProcess\":7}", "none"},
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":7.5}", "none"},
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":4294967296}", "none"},
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":7,\"requestedAt\":\"yesterday\"}", "none"},
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":7,\"requestedAt\":", "none"},
        // Without a date the request reads, and the restore drops it as expired.
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":7}", "/b by 7 undated"},
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":7,\"requestedAt\":null}", "/b by 7 undated"},
        {"{\"requestedAt\":2.5,\"requestedByProcess\":7,\"backupPath\":\"\\/b\"}", "/b by 7 at 2.500000"},
        {"{\"backupPath\":\"/b\",\"requestedByProcess\":-3,\"requestedAt\":-1e3,\"processStartedAt\":1.25,"
         "\"other\":[1]}",
         "/b by -3 at -1000.000000 started 1.250000"},
    };
    // QFile does not make folders, so without this step writeFile() could not open the file.
    ASSERT_TRUE(QDir().mkpath(support()));
    for (const Case& c : cases) {
        writeFile(requestFile(), c.contents);
        EXPECT_EQ(describe(pendingRestore(library())), c.expected) << c.contents;
    }
    // Reading never removes the file.
    EXPECT_TRUE(QFileInfo::exists(requestFile()));
}

TEST_F(PendingRestoreTest, missingRequestReadsAsNone)
{
    // Neither the support folder nor the package exists here, so a missing folder has to read like
    // a missing file.
    EXPECT_EQ(describe(pendingRestore(library())), "none");
    EXPECT_EQ(describe(pendingRestoreOfLibraryFile(package())), "none");
}

TEST_F(PendingRestoreTest, clearingRemovesTheFileAndIgnoresAMissingOne)
{
    ASSERT_TRUE(requestRestore(backup(), library(), 1, now_).ok());
    ASSERT_TRUE(QDir().mkpath(package()));
    ASSERT_TRUE(requestRestoreOfLibraryFile(backup(), package(), 1, now_).ok());

    // The first pair of calls removes the files and the second pair finds none, which must do no
    // harm.
    clearPendingRestore(library());
    clearPendingRestoreOfLibraryFile(package());
    clearPendingRestore(library());
    clearPendingRestoreOfLibraryFile(package());

    EXPECT_FALSE(QFileInfo::exists(requestFile()));
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreURLOfLibraryFile(package())));
    // Clearing may take the request file alone; the package around it has to stay.
    EXPECT_TRUE(QFileInfo(package()).isDir());
}

// --- Processes ---------------------------------------------------------------

// A child process that runs until the test ends it.
class RunningChild {
public:
    // The application object is obtained before start(), for QProcess relies on Qt's event
    // machinery. waitForStarted() blocks until the child runs or has failed, so id() can be used
    // as soon as started() is true. The child ends by itself after 30 seconds should it never be
    // killed.
    RunningChild()
    {
        testsupport::coreApplication();
        process_.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        started_ = process_.waitForStarted();
    }
    // Also runs after end(). On a process that no longer runs, kill() does nothing and
    // waitForFinished() returns at once.
    ~RunningChild()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool started() const { return started_; }
    // QProcess reports 0 once the child has ended, so a test that needs the identifier later
    // copies it before calling end().
    qint32 id() const { return static_cast<qint32>(process_.processId()); }
    // The wait after the kill collects the child, so that no zombie is left holding the identifier
    // when the caller asks about it.
    void end()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
    bool started_ = false;
};

TEST(ProcessStartTime, isWhenTheProcessStartedAndNothingForNoProcess)
{
    // Milliseconds divided by 1000 give seconds since 1970 as a double, the unit
    // processStartTime() is compared in. The two readings enclose the launch, so the start must
    // lie between them.
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    RunningChild child;
    ASSERT_TRUE(child.started());
    const double after = double(QDateTime::currentMSecsSinceEpoch()) / 1000;

    const std::optional<double> started = processStartTime(child.id());
    ASSERT_TRUE(started);
    // Boot time is counted in whole seconds: allow that much either way.
    EXPECT_GE(*started, before - 1.0);
    EXPECT_LE(*started, after + 1.0);
    // This process started before its child.
    ASSERT_TRUE(processStartTime(static_cast<qint32>(::getpid())));
    EXPECT_LE(*processStartTime(static_cast<qint32>(::getpid())), *started);

    const qint32 ended = child.id();
    child.end();
    EXPECT_FALSE(processStartTime(ended));
    // In POSIX calls such as kill, 0 and negative numbers stand for groups of processes, so they
    // must not be answered as if they named a single one.
    EXPECT_FALSE(processStartTime(0));
    EXPECT_FALSE(processStartTime(-1));
}

TEST(WaitForProcessToEnd, answersWhetherTheRequestingProcessHasEnded)
{
    RunningChild child;
    ASSERT_TRUE(child.started());
    const std::optional<double> started = processStartTime(child.id());
    ASSERT_TRUE(started);

    struct Case {
        const char* name;
        qint32 id;
        std::optional<double> startedAt;
        bool ended;
    };
    // The start time tells the process that asked from a later owner of its identifier. A
    // difference of 0.9 seconds still passes as the same process, since the boot time behind it is
    // counted in whole seconds; 5 seconds either way means another process, so the first has
    // ended. With no time recorded, a running process counts as not ended. An ordinary user may
    // not signal process 1, and that refusal still means it exists.
    const Case cases[] = {
        {"running, no start time recorded", child.id(), std::nullopt, false},
        {"running, same start time", child.id(), *started, false},
        {"running, start time within a second", child.id(), *started - 0.9, false},
        {"identifier taken by a later process", child.id(), *started - 5, true},
        {"identifier taken by an earlier process", child.id(), *started + 5, true},
        {"this very process, whatever its start time", static_cast<qint32>(::getpid()), 0.0, true},
        {"init keeps running", 1, std::nullopt, false},
        {"identifier 0 names no process", 0, std::nullopt, true},
        {"negative identifiers name no process", -1, std::nullopt, true},
    };
    // An answer of false uses up the whole wait. Four rows expect it, so 100 tests 100 ms apart
    // would add about 40 seconds here; quickWait has no pause.
    for (const Case& c : cases)
        EXPECT_EQ(waitForProcessToEnd(c.id, c.startedAt, quickWait), c.ended) << c.name;

    // Copied first, because id() gives 0 after the end.
    const qint32 ended = child.id();
    child.end();
    EXPECT_TRUE(waitForProcessToEnd(ended, std::nullopt, quickWait));
    EXPECT_TRUE(waitForProcessToEnd(ended, started, quickWait));
}

TEST(WaitForProcessToEnd, aProcessThatEndedAtOnceHasEndedWithTheDefaultWait)
{
    testsupport::coreApplication();
    QProcess process;
    process.start(QStringLiteral("true"), {});
    ASSERT_TRUE(process.waitForFinished());
    const auto id = static_cast<qint32>(process.processId());

    // A steady clock is not moved by changes of the system time. Two seconds leave room for a slow
    // machine and stay far below the ten seconds that a full default wait takes.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForProcessToEnd(id, std::nullopt));
    // Nothing to wait for: no pause between the tests.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(WaitForProcessToEnd, aZombieHasEnded)
{
    // Forked by hand, because QProcess collects its children itself and would leave no zombie to
    // ask about.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit() skips exit handlers and buffered output, which the child has copied from the test
    // program and would otherwise run or print a second time.
    if (child == 0)
        ::_exit(0);
    // Not collected yet: its entry stays, in state Z, until waitpid.
    siginfo_t info{};
    // WEXITED waits for the child to end and WNOWAIT leaves it uncollected. Without WNOWAIT the
    // entry would be gone and the next check would see an absent process instead of a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);

    // A zombie still has an entry and accepts signals, so a plain test for existence would call it
    // running.
    EXPECT_TRUE(waitForProcessToEnd(static_cast<qint32>(child), std::nullopt, quickWait));

    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace qb::core::LibraryBackup
