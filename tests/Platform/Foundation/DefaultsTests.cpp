// The settings store: values come back with their type, the file is
// replaced whole and kept private by a writer thread that gathers a burst of
// changes into one write and loses none, changes are announced once,
// overrides from the command line hold for the run only, and damage never
// fails.

#include "Platform/Foundation/Defaults/Defaults.h"

#include "AsNormalUser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include <sys/stat.h>

namespace qb::foundation {
namespace {

using namespace std::chrono_literals;

// Waits (yielding, never sleeping) until `done` holds or ten seconds pass.
bool eventually(const std::function<bool()>& done)
{
    // The deadline is fixed once, before the loop, so the ten seconds cover the whole wait. `done`
    // is asked before the clock, so a condition that already holds succeeds at the first pass.
    const QDeadlineTimer deadline(10s);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Gives up the processor so the writer thread can make the progress being waited for.
        std::this_thread::yield();
    }
    return true;
}

// googletest builds a new fixture object for each test, so tests never see one another's settings
// file. The folder is a member and therefore outlives the Defaults objects local to a test body;
// whatever they write while being destroyed still has a place to go.
class DefaultsTest : public ::testing::Test {
protected:
    // Neither `config` nor `Quillbin3` exists at the start. A test that does not call writeFile()
    // leaves it to the store to create both.
    QString path() const { return folder_.filePath(QStringLiteral("config/Quillbin3/Settings.json")); }

    void writeFile(const QByteArray& bytes)
    {
        // A failed ASSERT in this helper returns from the helper, not from the test that called
        // it. The folders made here get ordinary permissions, so a test of private folders must
        // let the store make them.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).path()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray fileBytes() const
    {
        QFile file(path());
        // A missing file, or a folder standing in its place, reads as empty bytes, so comparisons
        // with expected content fail cleanly instead of stopping the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
};

// Records every announced key.
struct Announcements {
    explicit Announcements(Defaults& defaults)
    {
        // The lambda keeps this recorder's address, so the recorder must not be copied or moved
        // while it listens, and nothing may be announced after it is gone. With the default
        // connection, a change made on the thread the Defaults object lives in is recorded before
        // setValue() returns.
        QObject::connect(&defaults, &Defaults::changed, &defaults,
                         [this](const QString& key) { keys.append(key); });
    }
    QStringList keys;
};

struct RoundTrip {
    const char* what;
    QVariant stored;
    QVariant expected; // as read back
};

// Each value is stored under its position in the table, "0" to "17", and the checks after the loop
// use those numbers. A row inserted in the middle shifts the later keys, so add new rows at the
// end or renumber the checks.
TEST_F(DefaultsTest, valuesReadBackWithTheirTypeAfterReopening)
{
    // The 678 milliseconds are there to show that a date keeps its fraction of a second.
    const QDateTime when =
        QDateTime::fromString(QStringLiteral("2024-02-29T13:14:15.678Z"), Qt::ISODateWithMs);
    const QVariantMap nested{{QStringLiteral("flag"), true},
                             {QStringLiteral("inner"), QVariantList{qint64(1), QStringLiteral("a")}}};
    // Several rows fail if numbers pass through a plain JSON number without a type: the largest
    // qint64 needs 63 bits where a double has 53, 2.0 would come back as an integer, and 5e-324 is
    // the smallest positive double.
    const std::vector<RoundTrip> cases{
        {"bool true", true, true},
        {"bool false", false, false},
        {"int becomes integer", 42, qint64(42)},
        {"integer extremes", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"integer max", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"double", 0.1, 0.1},
        {"whole double stays double", 2.0, 2.0},
        {"tiny double", 5e-324, 5e-324},
        {"text", QStringLiteral("a/b \"c\" é \U0001F600"), QStringLiteral("a/b \"c\" é \U0001F600")},
        {"text that looks like a number", QStringLiteral("12"), QStringLiteral("12")},
        {"empty text", QStringLiteral(""), QStringLiteral("")},
        {"bytes", QByteArray("\x00\xff\x01 binary", 11), QByteArray("\x00\xff\x01 binary", 11)},
        {"date", when, when},
        {"date in another zone", when.toOffsetFromUtc(3600), when},
        {"string list becomes list", QStringList{QStringLiteral("x"), QStringLiteral("y")},
         QVariantList{QStringLiteral("x"), QStringLiteral("y")}},
        {"mixed list", QVariantList{true, 2.5, qint64(3), QByteArray("b")},
         QVariantList{true, 2.5, qint64(3), QByteArray("b")}},
        {"empty list", QVariantList{}, QVariantList{}},
        {"nested dictionary", nested, nested},
    };
    {
        // The inner scope destroys the only object on the file, which writes what is pending.
        // Without it the reopened object would share the values in memory and the file would not
        // be tested.
        Defaults defaults(path());
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_TRUE(defaults.setValue(QString::number(i), cases[i].stored)) << cases[i].what;
    }
    Defaults reopened(path()); // the first object is gone, so the file is read again
    for (size_t i = 0; i < cases.size(); ++i) {
        const QVariant read = reopened.value(QString::number(i));
        // The type is compared on its own, so a 42 read back as int instead of qint64 fails even
        // where the two numbers are equal.
        EXPECT_EQ(read.typeId(), cases[i].expected.typeId()) << cases[i].what;
        EXPECT_TRUE(Defaults::sameValue(read, cases[i].expected))
            << cases[i].what << " read " << read.toString().toStdString();
    }
    EXPECT_EQ(reopened.integer(QStringLiteral("2")), 42);
    // The typed getters do not convert: a stored value of another type gives nullopt, the same
    // answer as for a missing one. The converting getters are covered in lenientReadings.
    EXPECT_EQ(reopened.boolean(QStringLiteral("2")), std::nullopt); // an integer is no bool
    EXPECT_EQ(reopened.text(QStringLiteral("9")), QStringLiteral("12"));
    EXPECT_EQ(reopened.integer(QStringLiteral("9")), std::nullopt);
    EXPECT_EQ(reopened.date(QStringLiteral("12")), when);
    EXPECT_EQ(reopened.real(QStringLiteral("6")), 2.0);
    EXPECT_EQ(reopened.list(QStringLiteral("16")), QVariantList{});
    EXPECT_EQ(reopened.dictionary(QStringLiteral("17"))->value(QStringLiteral("flag")), QVariant(true));
    // The 11 bytes are three escapes, the seven characters of " binary" and the literal's closing
    // zero, so a zero at the front and one at the end must both survive.
    EXPECT_EQ(reopened.bytes(QStringLiteral("11"))->size(), 11);
    EXPECT_FALSE(reopened.contains(QStringLiteral("absent")));
    EXPECT_FALSE(reopened.value(QStringLiteral("absent")).isValid());
}

TEST_F(DefaultsTest, valuesThatCannotBeKeptAreRefusedAndChangeNothing)
{
    Defaults defaults(path());
    // The key holds a good value first, so a refusal that erased or half replaced it would show in
    // the loop below.
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), QStringLiteral("kept")));
    // One unsuitable element refuses the whole list when storing. Reading a file is different:
    // there a bad element is dropped and the rest of the list stays, see
    // damagedValuesAndEntriesAreLeftOutAlone.
    const std::vector<std::pair<const char*, QVariant>> refused{
        {"point", QPoint(1, 2)},
        {"NaN", std::nan("")},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"list holding a point", QVariantList{1, QPoint(1, 2)}},
        {"invalid date", QDateTime()},
        {"unsigned too large", std::numeric_limits<quint64>::max()},
    };
    for (const auto& [what, value] : refused) {
        EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), value)) << what;
        EXPECT_EQ(defaults.text(QStringLiteral("k")), QStringLiteral("kept")) << what;
    }
}

TEST_F(DefaultsTest, fileIsReplacedWholeAndPrivate)
{
    if (testsupport::rerunAsNormalUser())
        return;
    Defaults defaults(path());
    EXPECT_FALSE(QFileInfo::exists(path())); // nothing written before a change
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(defaults.setValue(QStringLiteral("n"), i));
        // A flush after each change keeps the five changes from being gathered into fewer writes.
        // If the writer thread gets there first, the flush finds nothing pending, so the count is
        // still exactly five.
        ASSERT_TRUE(defaults.flush());
    }
    EXPECT_EQ(defaults.fileWrites(), 5u);

    const QDir dir = QFileInfo(path()).dir();
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Settings.json")}); // no temporary left
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &file), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so the mode must be exactly 0600.
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    // This is `config`, one level above the folder checked before. The store made both, since this
    // test never calls writeFile().
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(dir.path()).path()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u); // made on the way
}

TEST_F(DefaultsTest, aBurstOfChangesIsReadAtOnceAndWrittenOnceWithTheLastValues)
{
    writeFile(R"({"values":{"kept":{"text":"from before"}}})");
    Defaults defaults(path());
    Announcements heard(defaults);
    // The delay has to be set before the first change; otherwise the writer could write in the
    // middle of the burst and the exact counts below would not hold.
    defaults.setWriteDelay(1h); // only the flush writes
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(defaults.setValue(QStringLiteral("width"), i));
        EXPECT_EQ(defaults.integer(QStringLiteral("width")), i); // at once, before any write
    }
    defaults.setValue(QStringLiteral("gone"), true);
    defaults.remove(QStringLiteral("gone"));
    // Fifty widths, starting with 0 under a key that did not exist, plus the setting and the
    // removal of "gone" make 52. Gathering applies to writes, not to announcements.
    EXPECT_EQ(heard.keys.size(), 52);
    EXPECT_EQ(defaults.fileWrites(), 0u);
    EXPECT_EQ(fileBytes(), R"({"values":{"kept":{"text":"from before"}}})");

    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(defaults.fileWrites(), 1u);
    // The exact bytes show three things at once: the value from the old file is carried over, of
    // the fifty widths just the last is written, and the key set and removed in between leaves no
    // trace.
    EXPECT_EQ(fileBytes(), R"({"values":{"kept":{"text":"from before"},"width":{"integer":49}}})");
    EXPECT_TRUE(defaults.flush()); // nothing pending: no second write
    EXPECT_EQ(defaults.fileWrites(), 1u);
}

// The caller does not wait: the writer writes at once, without its delay,
// and the answer is what flush() would have said.
TEST_F(DefaultsTest, aFlushInTheBackgroundWritesWithoutTheDelayAndAnswersWhenWritten)
{
    Defaults defaults(path());
    defaults.setWriteDelay(1h);
    // With nothing pending there is no write to wait for, so the future is finished when it is
    // returned and the write count stays at zero.
    QFuture<bool> nothingPending = defaults.flushInBackground();
    ASSERT_TRUE(nothingPending.isFinished());
    EXPECT_TRUE(nothingPending.result());
    EXPECT_EQ(defaults.fileWrites(), 0u);

    defaults.setValue(QStringLiteral("waiting"), QStringLiteral("a.pdf"));
    QFuture<bool> written = defaults.flushInBackground();
    defaults.setValue(QStringLiteral("later"), 1); // may come with it or after
    ASSERT_TRUE(eventually([&] { return written.isFinished(); }));
    EXPECT_TRUE(written.result());
    // Checked with contains() and not as whole bytes, because "later" may or may not be in the
    // same write.
    EXPECT_TRUE(fileBytes().contains(R"("waiting":{"text":"a.pdf"})")) << fileBytes().toStdString();

    // A failed write answers false; a later one with the way clear, true.
    ASSERT_TRUE(defaults.flush());
    // A folder with something in it takes the file's place, so the new file cannot be renamed
    // there. Unlike removed write permission, this stops root as well, so no rerun as a normal
    // user is needed.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkdir(path()));
    ASSERT_TRUE(QDir().mkdir(path() + QStringLiteral("/x")));
    defaults.setValue(QStringLiteral("c"), 3);
    QFuture<bool> failed = defaults.flushInBackground();
    ASSERT_TRUE(eventually([&] { return failed.isFinished(); }));
    EXPECT_FALSE(failed.result());
    ASSERT_TRUE(QDir(path()).removeRecursively());
    // No change is made between the two calls: the values of the failed write are still pending,
    // and asking again is enough to write them.
    QFuture<bool> again = defaults.flushInBackground();
    ASSERT_TRUE(eventually([&] { return again.isFinished(); }));
    EXPECT_TRUE(again.result());
    EXPECT_TRUE(fileBytes().contains(R"("c":{"integer":3})")) << fileBytes().toStdString();
}

TEST_F(DefaultsTest, theWriterWritesShortlyAfterAChangeWithoutAFlush)
{
    Defaults defaults(path());
    defaults.setWriteDelay(1ms);
    defaults.setValue(QStringLiteral("a"), QStringLiteral("b"));
    // The file is read as soon as the count reaches 1, so this relies on the count rising after
    // the file is in place, not when the write begins.
    ASSERT_TRUE(eventually([&] { return defaults.fileWrites() == 1; }));
    EXPECT_EQ(fileBytes(), R"({"values":{"a":{"text":"b"}}})");
}

TEST_F(DefaultsTest, whatIsPendingIsWrittenWhenTheLastObjectOnTheFileGoes)
{
    {
        Defaults defaults(path());
        Defaults second(path());
        defaults.setWriteDelay(1h);
        // The delay is set through one object and the change made through the other. The objects
        // go in reverse order, `second` first, so the pending value must outlive the object that
        // set it and be written when `defaults` goes.
        second.setValue(QStringLiteral("frame"), QStringLiteral("AdnQywADAAAAAABk"));
    }
    EXPECT_EQ(fileBytes(), R"({"values":{"frame":{"text":"AdnQywADAAAAAABk"}}})");
    Defaults nextRun(path());
    EXPECT_EQ(nextRun.text(QStringLiteral("frame")), QStringLiteral("AdnQywADAAAAAABk"));
}

TEST_F(DefaultsTest, aFailedWriteIsLoggedKeptAndTriedAgainAtTheNextChangeAndAtAFlush)
{
    // As root every folder is writable; a normal user's is not.
    if (testsupport::rerunAsNormalUser())
        return;
    writeFile(R"({"values":{"a":{"integer":1}}})");
    const QByteArray folder = QFile::encodeName(QFileInfo(path()).path());
    Defaults defaults(path());
    defaults.setWriteDelay(1h);
    // Mode 0500 still lets the old file be read but allows no new entry in the folder. The file's
    // own permissions would not matter, since it is replaced and not written in place.
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0); // no temporary file can be made

    EXPECT_TRUE(defaults.setValue(QStringLiteral("a"), 2));
    EXPECT_FALSE(defaults.flush());
    // fileWrites() counts attempts, so failed writes are included.
    EXPECT_EQ(defaults.fileWrites(), 1u);
    EXPECT_EQ(defaults.integer(QStringLiteral("a")), 2);         // held for the run
    EXPECT_EQ(fileBytes(), R"({"values":{"a":{"integer":1}}})"); // the old file whole
    EXPECT_FALSE(defaults.flush());                              // every flush tries again
    EXPECT_EQ(defaults.fileWrites(), 2u);

    // Once the way is clear again the next change writes everything held,
    // without a flush.
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    defaults.setWriteDelay(1ms);
    EXPECT_TRUE(defaults.setValue(QStringLiteral("b"), true));
    // Two failed attempts came before, so the third is the one started by the change to "b". It
    // also carries "a", which has been held since the first failure.
    ASSERT_TRUE(eventually([&] { return defaults.fileWrites() == 3; }));
    EXPECT_EQ(fileBytes(), R"({"values":{"a":{"integer":2},"b":{"bool":true}}})");
    EXPECT_EQ(QFileInfo(path()).dir().entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left

    // A failure followed by a flush with the way clear (the quit) writes too.
    defaults.setWriteDelay(1h);
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    defaults.setValue(QStringLiteral("c"), 3);
    EXPECT_FALSE(defaults.flush());
    // Restoring the mode also lets the temporary folder be removed when the test ends.
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    EXPECT_TRUE(defaults.flush());
    EXPECT_TRUE(fileBytes().contains(R"("c":{"integer":3})")) << fileBytes().toStdString();
}

TEST_F(DefaultsTest, aFileThatCannotBeReplacedStaysWholeAndNoTemporaryIsLeft)
{
    writeFile(R"({"values":{"a":{"integer":1}}})");
    Defaults defaults(path());
    // A folder where the temporary file would be renamed to: rename fails.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkdir(path()));
    ASSERT_TRUE(QDir().mkdir(path() + QStringLiteral("/x")));

    EXPECT_TRUE(defaults.setValue(QStringLiteral("a"), 2));
    EXPECT_FALSE(defaults.flush());
    EXPECT_EQ(defaults.integer(QStringLiteral("a")), 2);
    // The folder now named Settings.json is not counted under QDir::Files, so zero means that no
    // temporary file lies beside it.
    EXPECT_EQ(QFileInfo(path()).dir().entryList(QDir::Files | QDir::Hidden).size(), 0); // no temporary left

    ASSERT_TRUE(QDir(path()).removeRecursively());
    EXPECT_TRUE(defaults.setValue(QStringLiteral("b"), true));
    EXPECT_TRUE(defaults.flush());
    // "a" was set before the failed flush and not again since, so finding 2 here shows that the
    // failure did not drop it.
    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.contains(R"("a":{"integer":2})") && bytes.contains(R"("b":{"bool":true})"))
        << bytes.toStdString();
}

TEST_F(DefaultsTest, changesAreAnnouncedOnceAndOnlyWhenTheValueChanges)
{
    Defaults defaults(path());
    Announcements heard(defaults);
    const QString k = QStringLiteral("k");
    defaults.setValue(k, true);
    defaults.setValue(k, true);              // same
    defaults.setValue(k, 1);                 // another type: a change
    defaults.setValue(k, qint64(1));         // same
    defaults.setValue(k, QVariantList{1});   // change
    defaults.setValue(k, QVariantList{1});   // same
    defaults.setValue(k, QVariantList{1.0}); // change: double, not integer
    defaults.remove(k);                      // change
    defaults.remove(k);                      // nothing there
    defaults.setValue(k, QPoint());          // refused
    // The five changes are true, integer 1, the list with integer 1, the list with double 1.0, and
    // the removal. An int is kept as a 64-bit integer, which is why qint64(1) after 1 is no
    // change.
    EXPECT_EQ(heard.keys, QStringList(5, k));
}

TEST_F(DefaultsTest, twoObjectsOnOneFileShareValuesAndAnnouncements)
{
    Defaults first(path());
    Defaults second(path());
    // Sharing goes by file and not by process: this object uses another path in the same folder
    // and must see and hear nothing of the other two.
    Defaults other(folder_.filePath(QStringLiteral("other.json")));
    Announcements heardFirst(first), heardSecond(second), heardOther(other);

    first.setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(second.text(QStringLiteral("k")), QStringLiteral("v"));
    second.setValue(QStringLiteral("j"), 3);
    EXPECT_EQ(first.integer(QStringLiteral("j")), 3);
    EXPECT_EQ(heardFirst.keys, (QStringList{QStringLiteral("k"), QStringLiteral("j")}));
    EXPECT_EQ(heardSecond.keys, heardFirst.keys);
    EXPECT_TRUE(heardOther.keys.isEmpty());
    EXPECT_FALSE(other.contains(QStringLiteral("k")));
    // The file holds both changes: neither object overwrote the other's.
    EXPECT_TRUE(first.flush());
    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.contains("\"k\"") && bytes.contains("\"j\"")) << bytes.toStdString();
}

TEST_F(DefaultsTest, commandLineOverridesWinForTheRunAndAreNeverWritten)
{
    {
        Defaults defaults(path());
        defaults.setValue(QStringLiteral("flag"), false);
        Announcements heard(defaults);
        // The type is inferred unless named after a colon: true is a bool, 12 an integer, 1.5 a
        // double, while `code:text` keeps 007 as text. A name ends at the first equals sign, so
        // `name=a=b` stores "a=b". The program name and file.pdf are passed over without
        // complaint.
        const QStringList problems =
            defaults.applyArguments({QStringLiteral("tallyworth"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("flag=true"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("count=12"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("ratio=1.5"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("name=a=b"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("code:text=007"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("when:date=2024-01-02T03:04:05Z"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("bad:integer=x"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("noequals"),
                                     QStringLiteral("--setting"),
                                     QStringLiteral("odd:colour=red"),
                                     QStringLiteral("file.pdf"),
                                     QStringLiteral("--setting")});
        // The four are the integer that is no number, the argument without an equals sign, the
        // unknown type "colour", and the last --setting with nothing after it.
        EXPECT_EQ(problems.size(), 4) << problems.join(u'\n').toStdString();
        EXPECT_EQ(defaults.boolean(QStringLiteral("flag")), true);
        EXPECT_EQ(defaults.integer(QStringLiteral("count")), 12);
        EXPECT_EQ(defaults.real(QStringLiteral("ratio")), 1.5);
        EXPECT_EQ(defaults.text(QStringLiteral("name")), QStringLiteral("a=b"));
        EXPECT_EQ(defaults.text(QStringLiteral("code")), QStringLiteral("007"));
        EXPECT_EQ(defaults.date(QStringLiteral("when")),
                  QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
        EXPECT_FALSE(defaults.contains(QStringLiteral("bad")));
        // One for each accepted override: flag, count, ratio, name, code and when. "flag" counts
        // because its reading goes from the stored false to true.
        EXPECT_EQ(heard.keys.size(), 6);

        // Writing under an overridden key stores it but the override still reads.
        heard.keys.clear();
        EXPECT_TRUE(defaults.setValue(QStringLiteral("count"), 99));
        EXPECT_EQ(defaults.integer(QStringLiteral("count")), 12);
        // What a reader gets is still 12, so there is no change to announce although 99 has been
        // stored.
        EXPECT_TRUE(heard.keys.isEmpty());
        EXPECT_TRUE(
            defaults.setValue(QStringLiteral("other"), 1)); // the file is written with overrides active
    }
    // The object above is gone, so this one reads the file. It must find the stored false and 99,
    // not the overriding true and 12.
    Defaults nextRun(path());
    EXPECT_EQ(nextRun.boolean(QStringLiteral("flag")), false);
    EXPECT_EQ(nextRun.integer(QStringLiteral("count")), 99);
    for (const char* key : {"ratio", "name", "code", "when"})
        EXPECT_FALSE(nextRun.contains(QString::fromLatin1(key))) << key;
}

TEST_F(DefaultsTest, damagedFileReadsAsEmptyAndIsKeptAside)
{
    // An empty object counts as damaged too, as it has no "values".
    const std::vector<std::pair<const char*, QByteArray>> damaged{
        {"not JSON", "{\"values\":{\"a\":"},           {"not an object", "[1,2]"},
        {"values not an object", R"({"values":[1]})"}, {"empty object", "{}"},
        {"binary", QByteArray("\xff\xfe\x00\x01", 4)},
    };
    for (const auto& [what, bytes] : damaged) {
        writeFile(bytes);
        {
            // The scope ends the object before the next round; a surviving one would keep its
            // values in memory and the next damaged file would not be read.
            Defaults defaults(path());
            EXPECT_TRUE(defaults.keys().isEmpty()) << what;
            // The damaged file is moved, not copied: its old path is free until the next write.
            EXPECT_FALSE(QFileInfo::exists(path())) << what;
            QFile aside(path() + QStringLiteral(".damaged"));
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << what;
            EXPECT_EQ(aside.readAll(), bytes) << what;
            EXPECT_TRUE(defaults.setValue(QStringLiteral("a"), true)) << what; // writing works again
        }
        // Clears the way for the next round, so that its check cannot be met by a file set aside
        // earlier. The new Settings.json needs no removal, as writeFile() overwrites it.
        QFile::remove(path() + QStringLiteral(".damaged"));
    }
}

TEST_F(DefaultsTest, damagedValuesAndEntriesAreLeftOutAlone)
{
    // An entry must be an object with exactly one known type whose value fits that type. Eight of
    // the twelve entries break this, among them "twoTypes", where either reading would be a guess,
    // and "plain", which names no type.
    writeFile(R"({"values":{
        "badInteger":{"integer":"7"},
        "fractionInteger":{"integer":1.5},
        "badBool":{"bool":1},
        "badBytes":{"bytes":"***"},
        "badDate":{"date":1e300},
        "unknownType":{"colour":"red"},
        "twoTypes":{"bool":true,"text":"x"},
        "plain":true,
        "good":{"bool":true},
        "goodDate":{"date":0},
        "list":{"list":[{"integer":1},{"bool":"no"},7,{"text":"x"}]},
        "dict":{"dictionary":{"x":{"integer":"1"},"y":{"text":"ok"},"z":{"list":[{"double":"n"}]}}}
    }})");
    Defaults defaults(path());
    EXPECT_EQ(defaults.keys(), (QStringList{QStringLiteral("dict"), QStringLiteral("good"),
                                            QStringLiteral("goodDate"), QStringLiteral("list")}));
    EXPECT_EQ(defaults.boolean(QStringLiteral("good")), true);
    // Dates are stored as an offset from the start of 2001 in UTC, so 0 is a valid date and not a
    // missing one.
    EXPECT_EQ(defaults.date(QStringLiteral("goodDate")), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // Of four elements the second has a bool that is text and the third has no type. Both are
    // dropped and the others close up, so positions in a damaged list can shift.
    EXPECT_TRUE(Defaults::sameValue(defaults.value(QStringLiteral("list")),
                                    QVariantList{qint64(1), QStringLiteral("x")}));
    // "x" is dropped for its integer given as text. "z" loses its one element but stays as an
    // empty list, because the list itself is sound.
    const QVariantMap expected{{QStringLiteral("y"), QStringLiteral("ok")},
                               {QStringLiteral("z"), QVariantList{}}};
    EXPECT_TRUE(Defaults::sameValue(defaults.value(QStringLiteral("dict")), expected));
}

TEST_F(DefaultsTest, lenientReadings)
{
    Defaults defaults(path());
    struct Case {
        QVariant stored;
        bool boolReading;
        std::optional<QString> textReading;
    };
    // The first row stands for a missing key and must stay first, while "k" has never been set.
    // Below it, nonzero numbers and the texts YES, true and 1 read as true, but "on" does not.
    // Numbers have a text reading; bools, bytes and lists have none.
    const std::vector<Case> cases{
        {QVariant(), false, std::nullopt},
        {true, true, std::nullopt},
        {false, false, std::nullopt},
        {qint64(2), true, QStringLiteral("2")},
        {qint64(0), false, QStringLiteral("0")},
        {0.5, true, QStringLiteral("0.5")},
        {QStringLiteral("YES"), true, QStringLiteral("YES")},
        {QStringLiteral("true"), true, QStringLiteral("true")},
        {QStringLiteral("1"), true, QStringLiteral("1")},
        {QStringLiteral("0"), false, QStringLiteral("0")},
        {QStringLiteral("on"), false, QStringLiteral("on")},
        {QByteArray("1"), false, std::nullopt},
        {QVariantList{true}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        defaults.setValue(QStringLiteral("k"), c.stored);
        EXPECT_EQ(defaults.boolReading(QStringLiteral("k")), c.boolReading)
            << c.stored.toString().toStdString();
        EXPECT_EQ(defaults.textReading(QStringLiteral("k")), c.textReading)
            << c.stored.toString().toStdString();
    }
}

TEST_F(DefaultsTest, writesFromTwoThreadsAllArrive)
{
    Defaults defaults(path());
    std::atomic<int> announced{0}; // announced on the writing threads
    // The direct connection runs the lambda on the thread that made the change, hence the atomic
    // counter. The default connection would queue the calls for the test's own thread, which runs
    // no event loop here, and the count would stay at zero.
    QObject::connect(
        &defaults, &Defaults::changed, &defaults, [&](const QString&) { ++announced; }, Qt::DirectConnection);
    // The prefixes keep the two threads on separate keys, so 15 changes from each must give
    // exactly 30 announcements and 30 keys, however the threads interleave.
    const auto write = [&](const QString& prefix) {
        for (int i = 0; i < 15; ++i)
            defaults.setValue(prefix + QString::number(i), i);
    };
    defaults.setWriteDelay(0ms); // writes run between the changes
    std::thread a(write, QStringLiteral("a"));
    std::thread b(write, QStringLiteral("b"));
    // Both threads must be finished before anything is counted, and before the locals they use by
    // reference go away.
    a.join();
    b.join();
    EXPECT_EQ(announced.load(), 30);
    EXPECT_EQ(defaults.keys().size(), 30);
    // The file holds every change, whichever write took it.
    EXPECT_TRUE(defaults.flush());
    const QByteArray bytes = fileBytes();
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < 15; ++i) {
            // The entry includes the key's closing quote and the closing brace, so "a1" cannot be
            // mistaken for "a10" and a value of 1 not for 10.
            const QByteArray entry = '"' + QByteArray(prefix) + QByteArray::number(i) +
                                     "\":{\"integer\":" + QByteArray::number(i) + '}';
            EXPECT_TRUE(bytes.contains(entry)) << entry.toStdString();
        }
    }
}

} // namespace
} // namespace qb::foundation
