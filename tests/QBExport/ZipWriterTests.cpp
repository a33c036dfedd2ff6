// The ZIP writer: the bytes of the format, its limits, and the archives as
// unzip and Python's zipfile read them, ZIP64 ones included.

#include "QBExport/Zip/ZipWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OutsideTools.h"
#include "QtPrinting.h"

namespace qb::exporting {
namespace {

quint32 le32(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

quint16 le16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// The fixed seed gives the same bytes in each run, so whether the noise shrinks under deflate
// cannot vary from run to run.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.generate() & 0xFF);
    return bytes;
}

// The archive as Python's zipfile reads it: every entry's name, method and
// size, after testzip() checked every CRC.
const char* const listing = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad:
        sys.exit('bad entry: ' + bad)
    for i in z.infolist():
        print(i.filename, i.compress_type, i.file_size)
)";

// The 22 bytes are the signature and 18 zeros: no entries, a directory of size 0 at offset 0 and
// no comment.
TEST(ZipWriterTest, anEmptyArchiveIsTheEndRecordAlone)
{
    MemorySink sink;
    ZipWriter writer(sink);
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(sink.data(), QByteArray::fromHex("504b0506000000000000000000000000000000000000"));
}

// The text is 8 * 200 = 1600 bytes, the size Python must report later. The four entries cover
// empty data, data that shrinks, data that does not, and compression turned off.
TEST(ZipWriterTest, entriesAreStoredOrDeflatedWithTheirCrcNameAndFixedDate)
{
    MemorySink sink;
    ZipWriter writer(sink);
    const QByteArray text = QByteArray("receipt ").repeated(200);
    const QByteArray noise = randomBytes(3000);
    ASSERT_TRUE(writer.add(QStringLiteral("empty"), QByteArray(), true).ok());
    ASSERT_TRUE(writer.add(QStringLiteral("xl/worksheets/sheet1.xml"), text, true).ok());
    ASSERT_TRUE(writer.add(QStringLiteral("noise.bin"), noise, true).ok());
    ASSERT_TRUE(writer.add(QStringLiteral("Café.txt"), text, false).ok());
    ASSERT_TRUE(writer.finish().ok());
    const QByteArray& zip = sink.data();

    // The empty entry: stored, CRC 0, sizes 0, UTF-8 flag, version 2.0,
    // 1 January 2026 at midnight.
    EXPECT_EQ(le32(zip, 0), 0x04034B50u);
    EXPECT_EQ(le16(zip, 4), 20);
    EXPECT_EQ(le16(zip, 6), 0x0800);
    EXPECT_EQ(le16(zip, 8), 0);
    EXPECT_EQ(le16(zip, 10), 0);
    // The date packs the years since 1980, the month and the day: 46 << 9 is 0x5C00, 1 << 5 is
    // 0x20, and day 1 makes 0x5C21.
    EXPECT_EQ(le16(zip, 12), 0x5C21);
    EXPECT_EQ(le32(zip, 14), 0u);
    EXPECT_EQ(le32(zip, 18), 0u);
    EXPECT_EQ(le32(zip, 22), 0u);
    // The text is deflated.
    const qsizetype second = 30 + 5;
    // The second header starts at 35, because the first entry is 30 fixed bytes and a name of 5
    // with no data. Offsets 14, 18 and 22 hold the CRC, the stored size and the full size.
    EXPECT_EQ(le16(zip, second + 8), 8);
    EXPECT_LT(le32(zip, second + 18), le32(zip, second + 22));
    EXPECT_EQ(le32(zip, second + 14), ZipWriter::crc32(text));
    EXPECT_EQ(ZipWriter::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(ZipWriter::crc32(QByteArray()), 0u);
    // The noise does not shrink: stored.
    EXPECT_FALSE(ZipWriter::deflate(noise).has_value());
    EXPECT_FALSE(ZipWriter::deflate(QByteArray()).has_value());
    EXPECT_TRUE(zip.contains(QStringLiteral("Café.txt").toUtf8()));
    EXPECT_EQ(writer.entries(), 4);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip);
    file.close();
    const testing::ToolRun read = testing::runPython(QString::fromLatin1(listing), {path});
    EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
    // A line is name, method and full size: 0 is stored, 8 deflated. Café.txt holds the same text
    // as the sheet but was added with false, so it keeps method 0.
    EXPECT_EQ(read.output, QStringLiteral("empty 0 0\nxl/worksheets/sheet1.xml 8 1600\nnoise.bin 0 3000\n"
                                          "Café.txt 0 1600\n"));
    const testing::ToolRun tested =
        testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}, "unzip");
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString() << tested.errors.toStdString();
}

// 0xFFFE is 65534 entries, the most the classic form takes here, since 0xFFFF in the count field
// is the mark that sends readers to a ZIP64 record.
TEST(ZipWriterTest, theEntryLimitRefusesTheNextEntryAndTheArchiveStaysValid)
{
    MemorySink sink;
    ZipWriter writer(sink);
    for (int i = 0; i < 0xFFFE; ++i)
        ASSERT_TRUE(writer.add(QString::number(i), QByteArray(), false).ok()) << i;
    // Comparing with the size before the refused call shows that a refusal leaves no half-written
    // header in the sink, so finish() can still close a valid archive.
    const qsizetype written = sink.data().size();
    const auto refused = writer.add(QStringLiteral("one too many"), QByteArray("x"), false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(std::get<ZipWriter::ZipError>(refused.error()), ZipWriter::ZipError::tooLarge);
    EXPECT_EQ(sink.data().size(), written);
    ASSERT_TRUE(writer.finish().ok());
    // Without a comment the end record is 22 bytes long and holds the total count at offset 10,
    // which is 12 bytes before the end.
    EXPECT_EQ(le16(sink.data(), sink.data().size() - 12), 0xFFFE);
}

TEST(ZipWriterTest, anArchiveMayReachItsByteLimitExactly)
{
    const QByteArray data(100, 'a');
    // Local header, name and data take 134 bytes, the directory entry with its name 50 and the end
    // record 22: 206 together.
    const qint64 exact = 30 + 4 + 100 + 46 + 4 + 22;
    for (const qint64 limit : {exact, exact - 1}) {
        MemorySink sink;
        ZipWriter writer(sink, ZipLimits{limit, 10, false});
        const auto added = writer.add(QStringLiteral("data"), data, false);
        // With a limit of 205 add() itself must refuse, although the entry's own 134 bytes would
        // fit: it has to leave room for the directory and end record that finish() writes.
        EXPECT_EQ(added.ok(), limit == exact) << limit;
        if (added.ok()) {
            ASSERT_TRUE(writer.finish().ok());
            EXPECT_EQ(sink.data().size(), exact);
        }
    }
}

TEST(ZipWriterTest, nothingMoreIsWrittenOnceFinished)
{
    MemorySink sink;
    ZipWriter writer(sink);
    ASSERT_TRUE(writer.add(QStringLiteral("a/b.txt"), QByteArray("1"), true).ok());
    ASSERT_TRUE(writer.add(QStringLiteral("a/b.txt"), QByteArray("2"), true).ok());
    ASSERT_TRUE(writer.finish().ok());
    const QByteArray finished = sink.data();
    const auto again = writer.finish();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(std::get<ZipWriter::ZipError>(again.error()), ZipWriter::ZipError::finished);
    EXPECT_FALSE(writer.add(QStringLiteral("late"), QByteArray("x"), false).ok());
    EXPECT_EQ(sink.data(), finished);
    // Both entries of one name, and no folder entry for "a/".
    EXPECT_EQ(le16(finished, finished.size() - 12), 2);
}

TEST(ZipWriterTest, aLargeArchiveCountsPastTheClassicFieldsWithZip64)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.zip"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    {
        // The inner block ends the writer and the sink before the descriptor is closed and other
        // programs open the file.
        FileSink sink(fd, path);
        ZipWriter writer(sink, ZipWriter::large);
        // 65536 is one more than a 16-bit count can hold, so the true number must come from the
        // ZIP64 record. The last entry, f65535.txt, holds its own number as text.
        for (int i = 0; i < 65'536; ++i)
            ASSERT_TRUE(writer.add(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i), false).ok());
        ASSERT_TRUE(writer.finish().ok());
    }
    ::close(fd);
    const testing::ToolRun read = testing::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    names = z.namelist()
    print(len(names), z.read('f65535.txt').decode())
)"),
                                                     {path});
    EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
    EXPECT_EQ(read.output.trimmed(), QStringLiteral("65536 65535"));
    const testing::ToolRun tested =
        testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}, "unzip");
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString() << tested.errors.toStdString();
}

// Writes runs of zeros as holes, so an archive of gigabytes of zeros takes
// almost nothing on disk.
class SparseFileSink : public ZipSink {
public:
    // Both members use the one descriptor and so share its file position: a seek over zeros has to
    // move the place where file_ writes next. The test closes the descriptor itself.
    SparseFileSink(int fd, QString path)
        : fd_(fd)
        , file_(fd, std::move(path))
    {}
    std::optional<core::FileSystemError> write(QByteArrayView chunk) override
    {
        // Comparing the chunk with itself shifted by one byte shows that neighbours are equal, so
        // with a first byte of 0 the whole chunk is 0. A single zero byte compares nothing and
        // passes.
        const bool zeros = !chunk.isEmpty() && chunk.front() == 0 &&
                           std::memcmp(chunk.data(), chunk.data() + 1, size_t(chunk.size() - 1)) == 0;
        if (!zeros)
            return file_.write(chunk);
        // A seek past the end does not lengthen the file by itself. The hole becomes part of it
        // when later bytes are written behind it, here the next header or the directory.
        if (::lseek(fd_, chunk.size(), SEEK_CUR) < 0)
            return core::FileSystemError{QStringLiteral("seek"), QString(),
                                         QString::fromLocal8Bit(std::strerror(errno))};
        return std::nullopt;
    }

private:
    int fd_;
    FileSink file_;
};

TEST(ZipWriterTest, anArchiveOverFourGigabytesHasZip64OffsetsThatReadersFollow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.zip"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // 42 files of 100 MiB of zeros: the last ones start past 4 GiB.
    const QByteArray zeros(100 * 1024 * 1024, '\0');
    {
        SparseFileSink sink(fd, path);
        ZipWriter writer(sink, ZipWriter::large);
        // The entries are added with false because deflated zeros would shrink to far less than 4
        // GiB. File i starts a little after i * 100 MiB, so scan-41 begins past 4100 MiB, and 4
        // GiB is 4096.
        for (int i = 0; i < 42; ++i)
            ASSERT_TRUE(writer.add(QStringLiteral("scan-%1.pdf").arg(i), zeros, false).ok());
        ASSERT_TRUE(writer.finish().ok());
        EXPECT_GT(writer.bytesWritten(), qint64(0xFFFFFFFF));
    }
    ::close(fd);
    const testing::ToolRun read = testing::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    last = infos[-1]
    data = z.read(last.filename)
    print(len(infos), last.header_offset > 0xFFFFFFFF, len(data), data.count(0))
)"),
                                                     {path}, 300'000);
    EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
    EXPECT_EQ(read.output.trimmed(), QStringLiteral("42 True 104857600 104857600"));
    // unzip lists the whole directory and tests the entries past 4 GiB
    // (testing all would read 4 GiB of zeros for nothing more).
    const testing::ToolRun listed =
        testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), path}, "unzip");
    EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
    // 42 * 104857600 bytes is 4404019200, the total that unzip prints under its list.
    EXPECT_TRUE(listed.output.contains(QStringLiteral("4404019200")));
    EXPECT_TRUE(listed.output.contains(QStringLiteral("42 files")));
    // scan-40 starts near 4000 MiB and ends near 4100, so its data crosses the 4 GiB line; scan-41
    // has its header beyond it and needs the ZIP64 offset.
    const testing::ToolRun tested = testing::runTool(
        QStringLiteral("unzip"),
        {QStringLiteral("-tq"), path, QStringLiteral("scan-41.pdf"), QStringLiteral("scan-40.pdf")}, "unzip",
        300'000);
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString() << tested.errors.toStdString();
}

} // namespace
} // namespace qb::exporting
