#include "QBUI/Capture/ReaderFileParser.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBExtraction/Reading/ReaderPool.h"

#include "GuiApplication.h"
#include "InProcessFileParser.h"
#include "WithinTime.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

namespace AttachmentActions = qb::capture::AttachmentActions;
namespace Thumbnailer = qb::capture::Thumbnailer;
using qb::capture::FileKind;
using qb::capture::FileParser;
using qb::extraction::ReaderPool;
using qb::ui::ReaderFileParser;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Shorter than the application's, so that the hostile files cost the test
// little, yet long enough for eight readers to start and open their files
// on a loaded two-core machine (the real drawings here take a small part of
// it). Sanitized readers open a document a few times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto timeout = 10s;
#else
constexpr auto timeout = 5s;
#endif

// This process's own peak: tens of megabytes, a few hundred with the
// sanitizer's shadow memory and quarantine; a hostile drawing done here
// would take gigabytes.
#if defined(__SANITIZE_ADDRESS__)
constexpr long peakLimitMegabytes = 1024;
#else
constexpr long peakLimitMegabytes = 300;
#endif

// Installs the application's parser over its own pool of real readers for
// one test, and takes it away again.
class ReaderFileParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qb::testsupport::guiApplication();
        pool = std::make_unique<ReaderPool>(QStringLiteral(QB_READER), 8);
        FileParser::install(std::make_shared<ReaderFileParser>(*pool, timeout));
    }
    void TearDown() override
    {
        FileParser::install(nullptr);
        pool.reset();
    }

    std::unique_ptr<ReaderPool> pool;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF of `pages` US Letter pages, the first with a red block.
QByteArray letterPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 3), Qt::red);
    for (int page = 1; page < pages; ++page)
        writer.newPage();
    painter.end();
    return bytes;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Starts this process's peak anew where the kernel lets it, so that what
// tests before this one used in the same process does not count.
void resetPeakOfThisProcess()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// This process's peak resident size since the last reset (this process only,
// not its readers); the peak of its whole life where no reset is possible.
long peakMegabytesOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct HostileFile {
    QString name;
    int pages = 0;
    QByteArray bytes;
};

// The files the script in data/ writes: PDFs whose first page makes poppler
// crash, run for minutes or take gigabytes.
std::vector<HostileFile> hostileFiles(const QString& folder)
{
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QB_TEST_DATA_DIR "/make-hostile-files.py"), folder});
    if (!script.waitForFinished(60'000) || script.exitCode() != 0) {
        ADD_FAILURE() << "the script failed: " << script.readAllStandardError().toStdString();
        return {};
    }
    std::vector<HostileFile> files;
    for (const QByteArray& line : script.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        HostileFile file{QString::fromUtf8(fields[0]), fields[1].toInt(), {}};
        file.bytes = readFile(QDir(folder).filePath(file.name));
        files.push_back(std::move(file));
    }
    return files;
}

TEST_F(ReaderFileParserTest, hostileFilesCostAReaderAndReadAsNoPictureWithinTheTimeout)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<HostileFile> files = hostileFiles(folder.path());
    ASSERT_EQ(files.size(), 8u);
    resetPeakOfThisProcess();

    // Side by side, as a drop of many files is taken in.
    struct Outcome {
        bool prepared = false;
        bool hasThumbnail = true;
        int pageCount = 0;
        Clock::duration took{};
    };
    std::vector<Outcome> outcomes(files.size());
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (size_t i = 0; i < files.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto begin = Clock::now();
            auto prepared = AttachmentActions::prepareData(files[i].bytes, files[i].name);
            outcomes[i].took = Clock::now() - begin;
            if (!prepared.ok())
                return;
            outcomes[i].prepared = true;
            outcomes[i].hasThumbnail = prepared->thumbnail.has_value();
            outcomes[i].pageCount = prepared->pageCount;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const auto total = Clock::now() - started;

    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name.toStdString());
        EXPECT_TRUE(outcomes[i].prepared);
        // The billion white pixels of the CCITT image and the pattern's cells,
        // which poppler stops recursing into, are drawings that end: a fast
        // enough reader draws them within the time-out (about 4 and 6 seconds
        // on our machines), a slower one not.
        const bool endsInTime = files[i].name == QLatin1String("huge-ccitt-image.pdf") ||
                                files[i].name == QLatin1String("self-referencing-pattern.pdf");
        if (!endsInTime) {
            EXPECT_FALSE(outcomes[i].hasThumbnail);
        }
        // Counting opens the document only, so the count is the real one.
        EXPECT_EQ(outcomes[i].pageCount, files[i].pages);
        // One time-out covers the count and the picture; the margin is for
        // starting readers on a busy machine.
        EXPECT_LT(outcomes[i].took, timeout + 3s);
    }
    EXPECT_LT(total, timeout + 4s);
    // A million saved graphics states took gigabytes in a reader, not here.
    const long peak = peakMegabytesOfThisProcess();
    EXPECT_LT(peak, peakLimitMegabytes);
    RecordProperty("peakMegabytes", int(peak));
    RecordProperty("totalMilliseconds",
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(total).count()));
}

TEST_F(ReaderFileParserTest, aReaderThatCrashesLeavesTheCallerWithAClearOutcomeAndTheNextFileIsRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<HostileFile> files = hostileFiles(folder.path());
    const auto nested = std::find_if(files.begin(), files.end(), [](const HostileFile& file) {
        return file.name == QStringLiteral("nested-function.pdf");
    });
    ASSERT_NE(nested, files.end());

    // The function nested 100,000 deep overflows the reader's stack at once,
    // well before the time-out. (AddressSanitizer's report of 100,000 frames
    // takes longer; the time-out ends that reader instead.)
    const auto begin = Clock::now();
    EXPECT_FALSE(Thumbnailer::renderPDFPage(nested->bytes, Thumbnailer::maximumPixelSize).has_value());
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(Clock::now() - begin, timeout + 1s);
#else
    EXPECT_LT(Clock::now() - begin, timeout);
#endif
    const auto summary = Thumbnailer::summary(nested->bytes, FileKind::pdf, Thumbnailer::maximumPixelSize);
    EXPECT_FALSE(summary.thumbnailJPEG.has_value());
    EXPECT_EQ(summary.pageCount, 1);

    // The same pool then reads a good file in a fresh reader.
    const auto image = Thumbnailer::renderPDFPage(letterPdf(1), Thumbnailer::maximumPixelSize);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(309, 400));
}

TEST_F(ReaderFileParserTest, theReadersDrawWhatTheRulesDrawHere)
{
    qb::testsupport::InProcessFileParser here;
    const struct {
        const char* name;
        QByteArray bytes;
        FileKind kind;
        FileParser::Content content;
        int pages;
    } cases[] = {
        {"three-page PDF", letterPdf(3), FileKind::pdf, FileParser::Content::pdf, 3},
        {"PNG", png(900, 300), FileKind::png, FileParser::Content::image, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepared = AttachmentActions::prepareData(c.bytes, QStringLiteral("file"));
        ASSERT_TRUE(prepared.ok());
        EXPECT_EQ(prepared->pageCount, c.pages);
        const auto expected =
            here.summary(c.bytes, c.content, Thumbnailer::maximumPixelSize, Thumbnailer::jpegQuality);
        ASSERT_TRUE(expected.thumbnailJPEG.has_value());
        EXPECT_EQ(prepared->thumbnail, expected.thumbnailJPEG);
        EXPECT_EQ(Thumbnailer::thumbnailImage(c.bytes, c.kind, 1600), here.picture(c.bytes, c.content, 1600));
        // The last page, carried back as raw pixels; none past it.
        const auto last = Thumbnailer::pagePicture(c.bytes, c.kind, c.pages - 1, 1400);
        const auto lastHere = here.pagePicture(c.bytes, c.content, c.pages - 1, 1400);
        ASSERT_TRUE(last && lastHere);
        EXPECT_EQ(*last, lastHere->convertToFormat(QImage::Format_RGB32));
        EXPECT_FALSE(Thumbnailer::pagePicture(c.bytes, c.kind, c.pages, 1400).has_value());
    }
    // Bytes no parser reads give no picture and one page.
    EXPECT_FALSE(Thumbnailer::thumbnailImage(QByteArray("%PDF-1.7 cut"), FileKind::pdf, 400).has_value());
    EXPECT_EQ(Thumbnailer::pageCount(QByteArray("%PDF-1.7 cut"), FileKind::pdf), 1);
}

} // namespace
