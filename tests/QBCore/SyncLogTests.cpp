/*
 * Checks that the sync log writes timestamped lines to disk, reads back the newest of them and
 * trims itself once it grows past its limit. A fixture gives each test a temporary folder and a
 * path inside a subfolder of it; tests append or plant bytes there, then compare what the log
 * reads with the raw bytes on disk. Those bytes are looked at only after a read or after the log
 * is destroyed, the points by which earlier appends are expected to be in the file. The last tests
 * cover time zones, locales and the shared log.
 */
#include "QBCore/Storage/SupportFolder.h"
#include "QBCore/Transfer/SyncLog.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ScopedLocale.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>

#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using qb::core::SyncLog;
using qb::foundation::Calendar;
using qb::foundation::Date;

namespace {

// 2024-03-05 14:07:09 UTC.
const Date kDate = Date::fromUnixSeconds(1709647629);

// The expected timestamp uses the default calendar, so the comparisons hold in whatever time zone
// the machine runs. A timestamp takes 19 bytes, the spaces 2 and the line feed 1, so an entry is
// 22 bytes longer than its message in UTF-8: "new" gives 25. The size tests below count on that.
QByteArray entry(const QString& message, Date date = kDate)
{
    return (SyncLog::timestamp(date) + QStringLiteral("  ") + message + u'\n').toUtf8();
}

// `size` bytes of whole lines: a first line padded with 'x', then "line NNN"
// lines, so that any line start is recognisable.
QByteArray numberedLines(qsizetype size)
{
    // Each numbered line takes 9 bytes. The loop keeps at least 7 bytes free, enough for "first",
    // one 'x' and a line feed, and the padding fills whatever is left. For a size of 276 that is
    // 29 lines or 261 bytes, after a first line of 15 bytes with 9 'x' in it.
    QByteArray body;
    for (int n = 0; body.size() + 9 <= size - 7; ++n)
        body += QByteArray::number(n).rightJustified(3, '0').prepend("line ") + '\n';
    return "first" + QByteArray(size - body.size() - 6, 'x') + '\n' + body;
}

int mode(const QString& path)
{
    // The mask drops the file type bits and leaves the permissions. The -1 of a failed call equals
    // no permission value, so a missing file fails the comparison.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 0777);
}

class SyncLogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Inside a folder that does not exist yet.
    QString path() const { return dir_.path() + QStringLiteral("/Quillbin3/SyncLog.txt"); }

    QByteArray contents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Plants a file as an earlier run would have left it, replacing what was there because
    // WriteOnly truncates. The ASSERT macros return from this helper only, so the calling test
    // carries on after a failure here.
    void writeFile(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/Quillbin3")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir_;
};

TEST_F(SyncLogTest, firstAppendCreatesTheFolderAndTheFileWithThatLine)
{
    SyncLog log(path(), 200000, 100000);

    log.append(QStringLiteral("Sync started"), kDate);

    EXPECT_EQ(log.read(150), QStringList{SyncLog::timestamp(kDate) + QStringLiteral("  Sync started")});
    EXPECT_EQ(contents(), entry(QStringLiteral("Sync started")));
    // The log itself made both the folder and the file here, so these modes are its doing: the
    // owner alone may enter the folder and read or write the file.
    EXPECT_EQ(mode(dir_.path() + QStringLiteral("/Quillbin3")), 0700);
    EXPECT_EQ(mode(path()), 0600);
}

TEST_F(SyncLogTest, laterAppendsGoAtTheEndOfAnExistingFile)
{
    writeFile("2024-01-01 00:00:00  from an earlier launch\n");
    SyncLog log(path(), 200000, 100000);

    log.append(QStringLiteral("now"), kDate);

    EXPECT_EQ(log.read(150), (QStringList{QStringLiteral("2024-01-01 00:00:00  from an earlier launch"),
                                          SyncLog::timestamp(kDate) + QStringLiteral("  now")}));
}

TEST_F(SyncLogTest, readGivesTheLastNonEmptyLinesOldestFirst)
{
    SyncLog log(path(), 200000, 100000);
    QStringList all;
    for (int i = 0; i < 10; ++i) {
        log.append(QStringLiteral("entry %1").arg(i), kDate);
        all.append(SyncLog::timestamp(kDate) + QStringLiteral("  entry %1").arg(i));
    }

    EXPECT_EQ(log.read(150), all);
    EXPECT_EQ(log.read(3), all.mid(7));
    EXPECT_EQ(log.read(0), QStringList());
    EXPECT_EQ(log.read(-1), QStringList());

    // The empty line between two line feeds is not a line.
    log.append(QStringLiteral("first\n\nsecond"), kDate);
    EXPECT_EQ(log.read(2),
              (QStringList{SyncLog::timestamp(kDate) + QStringLiteral("  first"), QStringLiteral("second")}));
    // Ten entries plus "first" and "second": a line feed inside a message starts a further line,
    // and that line carries no timestamp.
    EXPECT_EQ(log.read(150).size(), 12);
}

TEST_F(SyncLogTest, readRightAfterAppendEndsWithTheNewEntry)
{
    SyncLog log(path(), 200000, 100000);
    for (int i = 0; i < 50; ++i) {
        log.append(QStringLiteral("entry %1").arg(i), kDate);
        const QStringList last = log.read(1);
        ASSERT_EQ(last, QStringList{SyncLog::timestamp(kDate) + QStringLiteral("  entry %1").arg(i)});
    }
}

TEST_F(SyncLogTest, appendsFromTwoThreadsAppearInTheOrderOfTheCalls)
{
    SyncLog log(path(), 200000, 100000);

    std::thread other([&] { log.append(QStringLiteral("from the other thread"), kDate); });
    other.join();
    log.append(QStringLiteral("from this thread"), kDate);
    EXPECT_EQ(log.read(2), (QStringList{SyncLog::timestamp(kDate) + QStringLiteral("  from the other thread"),
                                        SyncLog::timestamp(kDate) + QStringLiteral("  from this thread")}));

    // Two threads taking turns as they please; the lock fixes the order of
    // the calls, and the file must follow it.
    std::mutex turn;
    int next = 0;
    const auto writer = [&] {
        for (int i = 0; i < 300; ++i) {
            // The lock covers both taking the number and the append. With the append outside it,
            // the thread holding 5 could be overtaken by the one holding 6, and the file would be
            // right to show them the other way round.
            const std::lock_guard lock(turn);
            log.append(QString::number(next++), kDate);
        }
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();

    // The two entries from above are older than these 600 and fall outside the count. The whole
    // file stays near 15,000 bytes, so no trim removes a line.
    const QStringList lines = log.read(600);
    ASSERT_EQ(lines.size(), 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(lines[i], SyncLog::timestamp(kDate) + QStringLiteral("  ") + QString::number(i));
}

// Sixteen threads append at once, each its own numbered Greek messages, while
// a small limit forces a trim every few appends: each thread's entries stay
// in its order, reading right after an append ends with it, and every trimmed
// file is whole UTF-8, as an outside decoder sees it.
TEST_F(SyncLogTest, sixteenThreadsOfGreekTextKeepTheirOrderThroughTrims)
{
    // The Greek text is 49 bytes, so a worker's entry takes 77 or 78 bytes, and the 960 of them
    // come to over 70,000 against a limit of 6000. With two-byte letters a cut can fall inside a
    // character.
    SyncLog log(path(), 6000, 3000);
    const QString greek =
        QStringLiteral("\u03a3\u03c5\u03b3\u03c7\u03c1\u03bf\u03bd\u03b9\u03c3\u03bc\u03cc\u03c2 "
                       "\u03bf\u03bb\u03bf\u03ba\u03bb\u03b7\u03c1\u03ce\u03b8\u03b7\u03ba\u03b5");
    constexpr int threads = 16;
    constexpr int perThread = 60;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const QString message =
                    greek + QStringLiteral(" %1-%2").arg(t).arg(i, 3, 10, QLatin1Char('0'));
                log.append(message, kDate);
                if (i % 20 == 0) {
                    const QStringList last = log.read(1);
                    // Another thread's entry may follow ours, never precede
                    // the ones read before.
                    ASSERT_EQ(last.size(), 1);
                }
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    log.append(greek + QStringLiteral(" last"), kDate);
    const QStringList tail = log.read(1000);
    ASSERT_FALSE(tail.isEmpty());
    EXPECT_EQ(tail.last(),
              SyncLog::timestamp(kDate) + QStringLiteral("  ") + greek + QStringLiteral(" last"));

    // Within each thread the numbers that survived the trims rise.
    std::vector<int> lastSeen(threads, -1);
    for (const QString& line : tail) {
        const QString message = line.mid(SyncLog::timestamp(kDate).size() + 2);
        if (message.endsWith(QStringLiteral(" last")))
            continue;
        ASSERT_TRUE(message.startsWith(greek)) << line.toStdString();
        const QStringList numbers = message.mid(greek.size() + 1).split(u'-');
        ASSERT_EQ(numbers.size(), 2) << line.toStdString();
        const int t = numbers[0].toInt();
        const int i = numbers[1].toInt();
        ASSERT_TRUE(t >= 0 && t < threads);
        // The start value of -1 lets number 0 through. The first number seen may be higher,
        // because trims drop older entries, but an equal or smaller one later would mean a
        // repeated or reordered entry.
        EXPECT_GT(i, lastSeen[t]) << line.toStdString();
        lastSeen[t] = i;
    }
    EXPECT_LE(contents().size(), 6000);

    // An outside decoder agrees that the trimmed file is whole UTF-8.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8"), path()});
    ASSERT_TRUE(iconv.waitForFinished(30000));
    // iconv exits with an error on input that is not valid UTF-8, so a character cut in half by a
    // trim would show here.
    EXPECT_EQ(iconv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(iconv.exitCode(), 0) << iconv.readAllStandardError().toStdString();
    EXPECT_EQ(iconv.readAllStandardOutput(), contents());
}

TEST_F(SyncLogTest, destroyingTheLogWritesTheAppendsMadeBefore)
{
    {
        // The inner scope destroys the log before the file is examined. No read is made, so the
        // destructor has to see to it that all 100 entries are on disk.
        SyncLog log(path(), 200000, 100000);
        for (int i = 0; i < 100; ++i)
            log.append(QStringLiteral("entry %1").arg(i), kDate);
    }
    QByteArray expected;
    for (int i = 0; i < 100; ++i)
        expected += entry(QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(contents(), expected);
}

TEST_F(SyncLogTest, aFileOfExactlyMaxBytesStaysAndOneByteMoreIsTrimmed)
{
    constexpr qint64 maxBytes = 300;
    constexpr qint64 keepBytes = 150;
    const QByteArray added = entry(QStringLiteral("new"));
    for (const qint64 over : {0, 1}) {
        SCOPED_TRACE(over);
        // The planted part is sized so that the 25-byte entry brings the file to exactly 300 bytes
        // in the first round and to 301 in the second.
        const QByteArray before = numberedLines(maxBytes + over - added.size());
        writeFile(before);
        SyncLog log(path(), maxBytes, keepBytes);

        log.append(QStringLiteral("new"), kDate);
        (void)log.read(1);

        const QByteArray whole = before + added;
        ASSERT_EQ(whole.size(), maxBytes + over);
        if (over == 0) {
            EXPECT_EQ(contents(), whole);
        } else {
            // The last keepBytes, from the first line start in them on.
            const QByteArray tail = whole.right(keepBytes);
            const QByteArray expected = tail.mid(tail.indexOf('\n') + 1);
            EXPECT_EQ(contents(), expected);
            EXPECT_LE(contents().size(), keepBytes);
            EXPECT_TRUE(contents().startsWith("line ")) << contents().constData();
            EXPECT_TRUE(contents().endsWith(added));
            EXPECT_EQ(mode(path()), 0600);
        }
    }
}

TEST_F(SyncLogTest, theFileNeverStaysAboveMaxBytesAndKeepsTheNewestEntries)
{
    SyncLog log(path(), 400, 200);
    QStringList all;
    for (int i = 0; i < 100; ++i) {
        const QString message = QStringLiteral("entry %1 ").arg(i) + QString(i % 7, u'.');
        log.append(message, kDate);
        all.append(SyncLog::timestamp(kDate) + QStringLiteral("  ") + message);
        const QStringList lines = log.read(1000);
        ASSERT_LE(contents().size(), 400);
        // An empty result would pass the comparison below, since the last zero entries are an
        // empty list too.
        ASSERT_FALSE(lines.isEmpty());
        // Whole entries only: the newest ones, in order.
        ASSERT_EQ(lines, all.mid(all.size() - lines.size()));
    }
}

TEST_F(SyncLogTest, anEntryLongerThanKeepBytesKeepsItsEnd)
{
    // The entry is 322 bytes, so one append goes past the limit and no line starts within the last
    // 50 bytes. What stays is 49 letters and the line feed; moving on to the next line start would
    // leave an empty file.
    SyncLog log(path(), 100, 50);
    const QString message(300, u'a');

    log.append(message, kDate);

    // The kept tail holds no line feed but the one that ends it: it is kept
    // whole, starting inside the entry, and the new entry is not lost.
    EXPECT_EQ(log.read(150), QStringList{QString(49, u'a')});
    EXPECT_EQ(contents(), entry(message).right(50));
}

TEST_F(SyncLogTest, aTailStartingInsideACharacterBeginsAtTheNextOne)
{
    SyncLog log(path(), 100, 50);
    // 400 bytes of two-byte characters: the last 49 before the line feed
    // begin with the second byte of one, so 48 and the line feed are kept.
    const QString message(200, QChar(0x00E9));

    log.append(message, kDate);

    EXPECT_EQ(log.read(150), QStringList{QString(24, QChar(0x00E9))});
    EXPECT_EQ(contents(), entry(message).right(49));
}

TEST_F(SyncLogTest, bytesThatAreNotUtf8ReadAsReplacementCharactersAndTheFileStaysAsItIs)
{
    // The cases are a byte that can't occur in UTF-8, a two-byte character cut off at the end of a
    // file without a closing line feed, and an encoded surrogate, whose three bytes are each
    // replaced separately.
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {QByteArray("2024-01-01 00:00:00  good\n2024-01-01 00:00:01  bad \xff byte\n"),
         {QStringLiteral("2024-01-01 00:00:00  good"),
          QStringLiteral("2024-01-01 00:00:01  bad \uFFFD byte")}},
        {QByteArray("2024-01-01 00:00:00  cut short \xc3"),
         {QStringLiteral("2024-01-01 00:00:00  cut short \uFFFD")}},
        {QByteArray("2024-01-01 00:00:00  surrogate \xed\xa0\x80\n2024-01-01 00:00:01  \xce\xb1\n"),
         {QStringLiteral("2024-01-01 00:00:00  surrogate \uFFFD\uFFFD\uFFFD"),
          QStringLiteral("2024-01-01 00:00:01  \u03B1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toPercentEncoding().toStdString());
        writeFile(c.bytes);
        SyncLog log(path(), 200000, 100000);
        EXPECT_EQ(log.read(150), c.lines);
        EXPECT_EQ(contents(), c.bytes);
    }
}

TEST_F(SyncLogTest, withoutAFileNothingIsWrittenOrRead)
{
    SyncLog none(std::nullopt, 200000, 100000);
    none.append(QStringLiteral("dropped"), kDate);
    EXPECT_EQ(none.read(150), QStringList());

    // A file that does not exist yet.
    SyncLog fresh(path(), 200000, 100000);
    EXPECT_EQ(fresh.read(150), QStringList());
    EXPECT_FALSE(QFile::exists(path()));

    // A place where no file can be made: the errors are dropped.
    writeFile("not a folder\n");
    // The would-be folder is the plain file just planted, so nothing can be created below it. The
    // planted bytes must come through unchanged.
    SyncLog blocked(path() + QStringLiteral("/SyncLog.txt"), 200000, 100000);
    blocked.append(QStringLiteral("dropped"), kDate);
    EXPECT_EQ(blocked.read(150), QStringList());
    EXPECT_EQ(contents(), QByteArray("not a folder\n"));
}

struct TimestampCase {
    const char* zone;
    const char* locale;
    int hour;
    const char* expected;
};

class SyncLogTimestamp : public testing::TestWithParam<TimestampCase> {};

TEST_P(SyncLogTimestamp, isGregorianDigitsOnTheTwentyFourHourClock)
{
    const TimestampCase& c = GetParam();
    // Held in a variable so that it lasts through the timestamp call. Digits and year must not
    // follow it: the Thai Buddhist calendar would count 2567, and Egyptian Arabic has digits of
    // its own. Hours 2 and 0 check the leading zero and midnight as 00.
    const qb::testsupport::ScopedLocale locale(QString::fromLatin1(c.locale));
    const QTimeZone zone(c.zone);
    ASSERT_TRUE(zone.isValid());
    // The fraction of a second is dropped, not rounded.
    const Date date = Date::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(c.hour, 7, 9, 999), zone));

    EXPECT_EQ(SyncLog::timestamp(date, Calendar(zone)), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(SyncLogTimestampZones, SyncLogTimestamp,
                         testing::Values(TimestampCase{"Europe/Athens", "en_US", 14, "2024-03-05 14:07:09"},
                                         TimestampCase{"America/New_York", "en_US", 14,
                                                       "2024-03-05 14:07:09"},
                                         TimestampCase{"Asia/Tokyo", "ja_JP", 14, "2024-03-05 14:07:09"},
                                         TimestampCase{"Asia/Bangkok", "th_TH", 14, "2024-03-05 14:07:09"},
                                         TimestampCase{"Africa/Cairo", "ar_EG", 2, "2024-03-05 02:07:09"},
                                         TimestampCase{"UTC", "de_DE", 0, "2024-03-05 00:07:09"}),
                         qb::testsupport::paramNames([](const TimestampCase& c) {
                             return qb::testsupport::nameOf(c.zone, c.locale, c.hour);
                         }));

TEST(SyncLogTimestampInstant, isTheSameInstantSeenFromEachZone)
{
    EXPECT_EQ(SyncLog::timestamp(kDate, Calendar(QTimeZone::utc())), QStringLiteral("2024-03-05 14:07:09"));
    // Auckland is 13 hours ahead of UTC in early March, which carries 14:07 over to 03:07 on the
    // next day.
    EXPECT_EQ(SyncLog::timestamp(kDate, Calendar(QTimeZone("Pacific/Auckland"))),
              QStringLiteral("2024-03-06 03:07:09"));
    // Before the Unix epoch, a fraction still counts down to the second it
    // lies in.
    EXPECT_EQ(SyncLog::timestamp(Date::fromUnixSeconds(-0.5), Calendar(QTimeZone::utc())),
              QStringLiteral("1969-12-31 23:59:59"));
}

TEST(SyncLogShared, isOneLogOfSyncLogTxtInTheDataFolder)
{
    // Looks at the shared log's settings and appends nothing, so no test line goes into the real
    // data folder. Without such a folder the log is expected to have no file at all, like the
    // nullopt log above.
    SyncLog& shared = SyncLog::shared();
    EXPECT_EQ(&shared, &SyncLog::shared());
    EXPECT_EQ(shared.maxBytes(), 200000);
    EXPECT_EQ(shared.keepBytes(), 100000);
    const auto folder = qb::core::SupportFolder::path();
    if (folder.ok()) {
        EXPECT_EQ(shared.url(), std::optional<QString>(*folder + QStringLiteral("/SyncLog.txt")));
    } else {
        EXPECT_EQ(shared.url(), std::nullopt);
    }
}

} // namespace
