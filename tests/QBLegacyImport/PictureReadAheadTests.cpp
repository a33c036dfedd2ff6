/*
 * These tests drive PictureReadAhead, which calls a reader function on background threads for a
 * list of optional names and hands the results out by index through take. The readers here count,
 * wait or throw instead of opening files, and record what they saw in variables shared with the
 * test thread, guarded by a mutex or atomic. Those variables are declared before the object under
 * test, so they outlive its threads.
 */
#include "QBLegacyImport/Store/PictureReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace qb::legacyimport {
namespace {

// The bytes are the name itself, so a test can tell from a taken picture which name was read for
// it.
ReadPicture pictureNamed(const QString& name)
{
    ReadPicture picture;
    picture.bytes = name.toUtf8();
    picture.facts.contentType = QStringLiteral("public.jpeg");
    return picture;
}

TEST(PictureReadAheadTest, eachIndexGetsItsOwnPictureAndGapsGetNone)
{
    const QList<std::optional<QString>> names = {
        QStringLiteral("a.jpg"), std::nullopt, QStringLiteral("c.jpg"),
        QStringLiteral("d.jpg"), std::nullopt, QStringLiteral("f.jpg"),
        QStringLiteral("g.jpg")};
    std::atomic_int reads = 0;
    PictureReadAhead ahead(
        names,
        [&](const QString& name) {
            ++reads;
            return pictureNamed(name);
        },
        2);
    // Taking all seven in order checks that a gap answers with nothing and does not shift the
    // pictures behind it: index 2 must still give c.jpg.
    for (qsizetype index = 0; index < names.size(); ++index) {
        SCOPED_TRACE(index);
        const std::optional<ReadPicture> picture = ahead.take(index);
        ASSERT_EQ(picture.has_value(), names[index].has_value());
        if (picture) {
            EXPECT_EQ(picture->bytes, names[index]->toUtf8());
        }
    }
    // Seven entries less two gaps make five reads, so no name is read twice and the reader is not
    // called for a gap.
    EXPECT_EQ(reads, 5);
}

TEST(PictureReadAheadTest, indexesPassedOverDoNotHoldUpTheOnesAfter)
{
    QList<std::optional<QString>> names;
    for (int i = 0; i < 12; ++i)
        names.append(QStringLiteral("%1.jpg").arg(i));
    PictureReadAhead ahead(names, pictureNamed, 3);
    const auto bytesAt = [&](qsizetype index) {
        const std::optional<ReadPicture> picture = ahead.take(index);
        return picture ? picture->bytes : std::nullopt;
    };
    // The jump from 0 to 8 is wider than the three reads allowed at once, so pictures left untaken
    // must not keep their places for good, or this take would hang.
    EXPECT_EQ(bytesAt(0), QByteArray("0.jpg"));
    // A stopped batch or a receipt left out: 1 to 7 are never taken.
    EXPECT_EQ(bytesAt(8), QByteArray("8.jpg"));
    EXPECT_EQ(bytesAt(11), QByteArray("11.jpg"));
    // Index 12 is one past the last of the twelve names and answers with nothing instead of
    // failing.
    EXPECT_FALSE(ahead.take(12).has_value());
}

TEST(PictureReadAheadTest, readsSideBySideButNoMoreThanAllowedAtOnce)
{
    QList<std::optional<QString>> names;
    for (int i = 0; i < 30; ++i)
        names.append(QStringLiteral("%1.jpg").arg(i));
    constexpr int atOnce = 3;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    int metOthers = 0;
    {
        PictureReadAhead ahead(
            names,
            [&](const QString& name) {
                std::unique_lock lock(mutex);
                ++running;
                // The peak is updated under the mutex before anyone is woken, so a waiting read
                // sees the new value. Once it reaches 3 it stays there, and later reads pass the
                // wait without stopping.
                most = std::max(most, running);
                changed.notify_all();
                // The first reads wait for each other: they only meet if
                // they run at the same time.
                if (changed.wait_for(lock, std::chrono::seconds(20), [&] { return most >= atOnce; }))
                    ++metOthers;
                // The wait gives up the mutex while it sleeps and holds it again on return, so
                // this count is safe to change here. A read that times out after 20 seconds still
                // returns its picture, and shows up as a missing meeting below.
                --running;
                return pictureNamed(name);
            },
            atOnce);
        for (qsizetype index = 0; index < names.size(); ++index) {
            const std::optional<ReadPicture> picture = ahead.take(index);
            ASSERT_TRUE(picture.has_value());
            ASSERT_EQ(picture->bytes, names[index]->toUtf8());
        }
    }
    // The block above has ended, so the reading threads are gone and these counts can be read
    // without the mutex.
    EXPECT_EQ(most, atOnce);
    EXPECT_EQ(metOthers, names.size());
}

TEST(PictureReadAheadTest, goingAwayWaitsForThePicturesBeingRead)
{
    QList<std::optional<QString>> names;
    for (int i = 0; i < 8; ++i)
        names.append(QStringLiteral("%1.jpg").arg(i));
    std::atomic_int started = 0;
    std::atomic_int finished = 0;
    {
        PictureReadAhead ahead(
            names,
            [&](const QString& name) {
                ++started;
                ReadPicture picture = pictureNamed(name);
                ++finished;
                return picture;
            },
            4);
        (void)ahead.take(0);
    }
    // One picture was taken, so a second start proves that reading ran ahead. Equal counts prove
    // that the destructor let each started read finish; a read still running would leave finished
    // behind.
    EXPECT_GT(started.load(), 1);
    EXPECT_EQ(finished.load(), started.load());
}

TEST(PictureReadAheadTest, readingGoesOnWhileNothingIsTakenButNoFurtherThanAllowed)
{
    QList<std::optional<QString>> names;
    for (int i = 0; i < 40; ++i)
        names.append(QStringLiteral("%1").arg(i));
    constexpr int ahead = 6;
    std::mutex mutex;
    std::condition_variable changed;
    int read = 0;
    qsizetype furthest = -1;
    qsizetype taken = -1;
    bool tooFar = false;
    PictureReadAhead pictures(
        names,
        [&](const QString& name) {
            const std::lock_guard lock(mutex);
            // The names are bare numbers here, so the reader can turn a name back into its index.
            // With nothing taken, taken is -1 and the limit is -1 + 1 + 6, so indexes 0 to 6 may
            // be read.
            const qsizetype index = name.toLongLong();
            // The one taken next and `ahead` after it, no more.
            tooFar = tooFar || index > taken + 1 + ahead;
            furthest = std::max(furthest, index);
            ++read;
            changed.notify_all();
            return pictureNamed(name);
        },
        3, ahead);
    // Marked before each take: from its return on, reading may go `ahead`
    // past the picture after it.
    const auto take = [&](qsizetype index) {
        {
            const std::lock_guard lock(mutex);
            // Setting this after the take would be too late: a thread could start on the newly
            // allowed index first and be counted as too far.
            taken = index;
        }
        return pictures.take(index);
    };
    ASSERT_TRUE(take(0).has_value());
    {
        // After index 0 is taken the limit is 0 + 1 + 6 = 7. Indexes 0 to 7 are eight reads, which
        // is 2 + ahead; the wait fails if the threads stop short of that.
        std::unique_lock lock(mutex);
        // Nothing more is taken (a batch being saved): the threads read on.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return read == 2 + ahead; }));
    }
    for (qsizetype index = 1; index < names.size(); ++index) {
        const std::optional<ReadPicture> picture = take(index);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->bytes, names[index]->toUtf8());
    }
    // All forty pictures have been taken by now, so no read is left that could change these values
    // and the mutex is not needed.
    EXPECT_FALSE(tooFar);
    EXPECT_EQ(furthest, names.size() - 1);
}

TEST(PictureReadAheadTest, whatAReadThrowsIsThrownWhenItsPictureIsTaken)
{
    const QList<std::optional<QString>> names = {QStringLiteral("a"), QStringLiteral("bad"),
                                                 QStringLiteral("c")};
    PictureReadAhead pictures(
        names,
        [](const QString& name) {
            if (name == QStringLiteral("bad"))
                throw std::bad_alloc();
            return pictureNamed(name);
        },
        2, 4);
    EXPECT_TRUE(pictures.take(0).has_value());
    // The exception crosses from the reading thread to the caller of take. The picture after it
    // must still arrive, so one failed read does not end the reading.
    EXPECT_THROW((void)pictures.take(1), std::bad_alloc);
    const std::optional<ReadPicture> after = pictures.take(2);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->bytes, QByteArray("c"));
}

} // namespace
} // namespace qb::legacyimport
