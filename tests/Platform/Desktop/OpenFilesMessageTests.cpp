/*
 * Pins down the byte format that carries a list of paths from one process to another, and the
 * limits on both sides. encode turns a list into one message or refuses it whole; a Reader is fed
 * bytes in pieces of any size and reports incomplete, complete or invalid. A Reader serves one
 * message: its state carries over from feed to feed, so each case starts with a new one, and paths
 * is read only after complete.
 */
#include "Platform/Desktop/OpenFilesMessage.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace qb::desktop::openfiles {
namespace {

using State = Reader::State;

// Four bytes, the highest first: 1001 gives 00 00 03 e9.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

TEST(OpenFilesMessage, layoutIsMagicVersionCountThenLengthPrefixedPaths)
{
    // The bytes in order: TWOF, version 01, count 2, length 2 and "/a", length 3 and "/é". The
    // length counts UTF-8 bytes and not characters, as é takes the two bytes c3 a9.
    const std::optional<QByteArray> bytes = encode({QStringLiteral("/a"), QStringLiteral("/é")});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->toHex(' '),
              QByteArray("54 57 4f 46 01 00 00 00 02 00 00 00 02 2f 61 00 00 00 03 2f c3 a9"));
}

TEST(OpenFilesMessage, aMessageReadInPiecesGivesBackItsPaths)
{
    // The second path has characters of two and three bytes, which the one-byte feeds below cut
    // apart. The third is 1 + 4095 = 4096 bytes, the longest allowed.
    const QStringList paths = {QStringLiteral("/home/a/receipt one.pdf"), QStringLiteral("/ü/β/中.png"),
                               QStringLiteral("/") + QString(4095, QLatin1Char('x'))};
    const QByteArray bytes = *encode(paths);

    // One byte at a time: incomplete until the very last byte
    Reader reader;
    // Stops one byte short of the end, so that the last byte alone brings the change to complete.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        ASSERT_EQ(reader.feed(bytes.mid(i, 1)), State::incomplete) << "byte " << i;
    ASSERT_EQ(reader.feed(bytes.right(1)), State::complete);
    EXPECT_EQ(reader.paths(), paths);

    // Whole at once
    Reader whole;
    ASSERT_EQ(whole.feed(bytes), State::complete);
    EXPECT_EQ(whole.paths(), paths);
}

TEST(OpenFilesMessage, anEmptyListIsAMessageToo)
{
    Reader reader;
    // With a count of 0 the message ends after the header's nine bytes.
    EXPECT_EQ(reader.feed(*encode({})), State::complete);
    EXPECT_TRUE(reader.paths().isEmpty());
}

TEST(OpenFilesMessage, encodeKeepsToTheLimits)
{
    QStringList thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(QStringLiteral("/%1").arg(i));
    const QString longest = QStringLiteral("/") + QString(4095, QLatin1Char('a'));
    // "é" is two bytes in UTF-8: 2049 of them are 4098 bytes.
    const QString tooLongInUtf8 = QStringLiteral("/") + QString(2048, QChar(0xE9));

    // Each limit is tried on both sides: 1000 and 1001 paths, 4096 and 4097 bytes. The path of é
    // characters is 1 + 2048 × 2 = 4097 bytes, so counting its 2049 characters would wrongly let
    // it through.
    const struct {
        const char* name;
        QStringList paths;
        bool accepted;
    } cases[] = {
        {"1000 paths", thousand, true},
        {"1001 paths", thousand + QStringList{QStringLiteral("/x")}, false},
        {"4096 bytes", {longest}, true},
        {"4097 bytes", {longest + QLatin1Char('a')}, false},
        {"4097 bytes in UTF-8 from 2049 characters", {tooLongInUtf8}, false},
        {"relative", {QStringLiteral("a/b.pdf")}, false},
        {"empty", {QString()}, false},
        {"NUL", {QStringLiteral("/a") + QChar(0)}, false},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> bytes = encode(c.paths);
        EXPECT_EQ(bytes.has_value(), c.accepted) << c.name;
        // What encode accepts is read back, so the limits of the two sides cannot drift apart
        // unnoticed.
        if (bytes) {
            Reader reader;
            EXPECT_EQ(reader.feed(*bytes), State::complete) << c.name;
            EXPECT_EQ(reader.paths(), c.paths) << c.name;
        }
    }
}

TEST(OpenFilesMessage, readerRefusesWhatBreaksTheRules)
{
    // A valid start announcing one path; the cases add its length and bytes. The explicit size 5
    // matters for version 0 below, where a QByteArray made from the bare literal would stop before
    // the zero byte.
    const QByteArray header1 = QByteArray("TWOF\x01", 5) + bigEndian(1);
    // A count or length is judged as soon as its four bytes are in, so 1001 and 4097 are refused
    // at once while 1000 and 4096 wait for more. Text must be strict UTF-8: c0 af is a two-byte
    // form of the slash, and ed a0 80 encodes the surrogate U+D800. In the trailing byte case the
    // count of 0 already ends the message.
    const struct {
        const char* name;
        QByteArray bytes;
        State expected;
    } cases[] = {
        {"first byte wrong", QByteArray("X"), State::invalid},
        {"magic wrong late", QByteArray("TWOX"), State::invalid},
        {"version 0", QByteArray("TWOF\x00", 5), State::invalid},
        {"version 2", QByteArray("TWOF\x02", 5), State::invalid},
        {"count 1001", QByteArray("TWOF\x01", 5) + bigEndian(1001), State::invalid},
        {"count 1000 waits for paths", QByteArray("TWOF\x01", 5) + bigEndian(1000), State::incomplete},
        {"length 0", header1 + bigEndian(0), State::invalid},
        {"length 4097", header1 + bigEndian(4097), State::invalid},
        {"length 4096 waits for bytes", header1 + bigEndian(4096) + "/", State::incomplete},
        {"relative", header1 + bigEndian(1) + "a", State::invalid},
        {"NUL", header1 + bigEndian(3) + QByteArray("/\0a", 3), State::invalid},
        {"lone continuation byte", header1 + bigEndian(2) + "/\x80", State::invalid},
        {"overlong encoding of /", header1 + bigEndian(3) + "/\xc0\xaf", State::invalid},
        {"surrogate in UTF-8", header1 + bigEndian(4) + "/\xed\xa0\x80", State::invalid},
        {"trailing byte", QByteArray("TWOF\x01", 5) + bigEndian(0) + "?", State::invalid},
        {"header cut short", QByteArray("TWOF\x01\x00", 6), State::incomplete},
    };
    for (const auto& c : cases) {
        Reader reader;
        EXPECT_EQ(reader.feed(c.bytes), c.expected) << c.name;
    }
}

TEST(OpenFilesMessage, aReaderStaysInvalidAndRefusesBytesAfterAWholeMessage)
{
    Reader invalid;
    ASSERT_EQ(invalid.feed("X"), State::invalid);
    // A sound message does not bring the reader back.
    EXPECT_EQ(invalid.feed(*encode({})), State::invalid);

    Reader complete;
    ASSERT_EQ(complete.feed(*encode({QStringLiteral("/a")})), State::complete);
    // complete is not final either: one more byte makes the message invalid.
    EXPECT_EQ(complete.feed("x"), State::invalid);
}

} // namespace
} // namespace qb::desktop::openfiles
