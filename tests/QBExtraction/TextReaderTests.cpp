/*
 * Checks how TextReader::read turns receipt files into rows, barcode payloads and a source, using
 * PDFs and pictures built on the spot and a few stored scans. A PDF's visible text layer gives the
 * rows when it holds enough text; too little text, or invisible text, sends the page to
 * recognition, as a picture is. Some tests hand in a ReaderPool and a RecognitionWarmup of their
 * own, so that process counts and warm-up runs start from zero. Others use the overload without
 * them, and several of those call prewarm() first. The shared warm-up outlives a single test, so a
 * test that needs a cold start must build its own pair.
 */
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBExtraction/Reading/ReaderRequests.h"
#include "QBExtraction/Reading/RecognitionWarmup.h"
#include "QBExtraction/Reading/TextReader.h"
#include "QBExtraction/Reading/TextReaderContents.h"

#include "GuiApplication.h"
#include "ReadingFixtures.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

using namespace qb::extraction;
using namespace qb::testsupport;
using Source = qb::core::ExtractedReceipt::Source;
using Kind = TextReader::Failure::Kind;

namespace {

// The reader process these tests read through.
const bool readerChosen = qputenv("TALLYWORTH_READER", QB_READER);

// Both the text drawn into fixtures and the rows expected back, so the order matters: text layer
// tests compare the whole list, while recognition tests look for single rows in it.
const QStringList receiptLines = {QStringLiteral("CORNER GROCERY"), QStringLiteral("MILK 2.49"),
                                  QStringLiteral("BREAD 3.10"), QStringLiteral("TOTAL 5.59")};

// Matches part of a row, case-sensitively. Recognition may add or split off characters around a
// line, so tests of recognised text ask for a telling fragment rather than for equal lists.
bool anyRowContains(const QStringList& rows, const QString& text)
{
    return std::any_of(rows.begin(), rows.end(), [&](const QString& row) { return row.contains(text); });
}

// Reads through the overload that takes no pool or warm-up. A failed read is recorded as a
// non-fatal failure and an empty Result is returned, so the calling test runs on; check that rows
// are not empty before using front().
TextReader::Result expectRead(const QByteArray& bytes, bool isPDF)
{
    auto result = TextReader::read(bytes, isPDF);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message.toStdString());
    return result.ok() ? result.value() : TextReader::Result{};
}

// A picture of big header text, as a shop's logo prints its name.
QImage logo(const QString& name)
{
    // Qt needs a QGuiApplication before fonts can be used to draw text, so this comes before the
    // QFont and the painter.
    guiApplication();
    QImage image(900, 200, QImage::Format_RGB32);
    // A new QImage of a given size holds uninitialised pixels; without the fill the name would
    // stand on random noise.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(110);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 900, 200), Qt::AlignCenter, name);
    return image;
}

} // namespace

// The page carries a barcode picture as well as text, yet the expected payload list is empty:
// before the warm-up, the read returns the text layer alone and does not wait for page one to be
// examined. The counters at the end show that the read started no warm-up, neither in the
// RecognitionWarmup nor in the pool's process.
TEST(TextReader, ATextPdfReadBeforeTheWarmUpComesBackAtOnceFromItsTextLayer)
{
    // A pool and a warm-up of its own, whatever ran before in this process.
    ReaderPool pool(QStringLiteral(QB_READER), 1);
    // Declared before the warm-up because the callback holds a reference to it; locals are
    // destroyed in reverse order, so the counter outlives the callback.
    std::atomic_int sampleRuns{0};
    RecognitionWarmup warmup([&](RecognitionWarmup::Clock::time_point) { ++sampleRuns; },
                             std::chrono::seconds(240));
    const QByteArray pdf =
        makeTextPdf({{receiptLines}, qrPicture(QStringLiteral("https://example.com/r/1")), {}, {}});
    const auto result = TextReader::read(pool, warmup, pdf, true, TextReader::defaultTimeout, nullptr);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result->source, Source::pdfText);
    EXPECT_EQ(result->rows, receiptLines);
    EXPECT_TRUE(result->qrPayloads.isEmpty());
    EXPECT_EQ(warmup.runsStarted(), 0);
    EXPECT_EQ(sampleRuns.load(), 0);
    EXPECT_FALSE(warmup.isReady());
    EXPECT_EQ(pool.warmCount(), 0);
}

namespace {
// Filled by keepWarning. A Qt message handler is a plain function pointer and can capture nothing,
// so the list has to live outside the test; the test clears it before installing the handler.
QStringList warnings;
// Keeps warnings only and passes nothing on: while it is installed, messages of other types are
// dropped.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}
} // namespace

TEST(TextReader, AReaderThatCrashesOnTheTextLayerIsReportedNotHiddenByRecognition)
{
    // The stand-in reader aborts on this file as a parser would crash on it.
    ReaderPool pool(QStringLiteral(QB_TEST_READER), 1);
    RecognitionWarmup warmup([](RecognitionWarmup::Clock::time_point) {}, std::chrono::seconds(240));
    warnings.clear();
    // The previous handler is put back straight after the read and before the first ASSERT. A
    // failing ASSERT returns from the test at once and would otherwise leave keepWarning installed
    // for the tests that follow.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    const auto result = TextReader::read(pool, warmup, QByteArray("%PDF-1.4 abort-in-reader"), true,
                                         TextReader::defaultTimeout, nullptr);
    qInstallMessageHandler(previous);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (TextReader::Failure{Kind::unreadable,
                                                   QStringLiteral("reading the text layer failed: the reader "
                                                                  "process ended unexpectedly (signal 6)")}));
    // Comparing the whole list also proves that the crash is logged exactly once and that no other
    // warning came with it.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("reading a PDF's text layer failed: the reader process "
                                                   "ended unexpectedly (signal 6)")});
    // Recognition was not tried in its place.
    EXPECT_EQ(warmup.runsStarted(), 0);
}

TEST(TextReader, ARecognitionWarmsTheReaderProcessThatRunsItWhenAnotherWasTheOneWarmed)
{
    // The application's warm-up has ended, but in a process that is gone:
    // this pool's process is cold until the read warms it.
    ReaderPool::Options options;
    // The request by which the pool can warm a process of its own. The pool in this test needs it
    // because the warm-up below has an empty callback and touches no process.
    options.warmUpRequest = &ReaderRequests::warmUp;
    ReaderPool pool(QStringLiteral(QB_READER), options);
    RecognitionWarmup warmup([](RecognitionWarmup::Clock::time_point) {}, std::chrono::seconds(240));
    // With the empty callback this marks the warm-up as done while the pool stays cold, which the
    // warmCount() of 0 on the next line confirms. The two states are separate, and a read has to
    // cope with them disagreeing.
    ASSERT_TRUE(warmup.warmUp());
    EXPECT_EQ(pool.warmCount(), 0);

    const auto photo = TextReader::read(pool, warmup, encoded(receiptPicture(receiptLines), "PNG"), false,
                                        TextReader::defaultTimeout, nullptr);
    ASSERT_TRUE(photo.ok()) << photo.error().message.toStdString();
    EXPECT_TRUE(anyRowContains(photo->rows, QStringLiteral("TOTAL 5.59")))
        << photo->rows.join(u'|').toStdString();
    // The count went from 0 to 1 during the read, so the read itself had the process warmed.
    EXPECT_EQ(pool.warmCount(), 1);

    // A text PDF's first page is recognised in that same warm process.
    const auto pdf = TextReader::read(
        pool, warmup, makeTextPdf({{receiptLines}, qrPicture(QStringLiteral("CODE-7")), {}, {}}), true,
        TextReader::defaultTimeout, nullptr);
    ASSERT_TRUE(pdf.ok()) << pdf.error().message.toStdString();
    // The same kind of PDF gave no payloads in the test with a cold warm-up; here the warm-up has
    // ended, so page one's barcode is read too. The counts that follow show that no second process
    // was started for it.
    EXPECT_EQ(pdf->qrPayloads, QStringList{QStringLiteral("CODE-7")});
    EXPECT_EQ(pool.processCount(), 1);
    EXPECT_EQ(pool.warmCount(), 1);
}

// What reading real scans leaves a reader process under its address-space
// limit is room enough for the next file: the process is kept, and its
// engines with it.
TEST(TextReader, AReaderProcessThatReadScansIsKeptForTheNext)
{
    ReaderPool::Options options;
    options.warmUpRequest = &ReaderRequests::warmUp;
    ReaderPool pool(QStringLiteral(QB_READER), options);
    RecognitionWarmup warmup([](RecognitionWarmup::Clock::time_point) {}, std::chrono::seconds(240));
    ASSERT_TRUE(warmup.warmUp());
    for (const char* name : {"000.jpg", "030.jpg", "060.jpg"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(QB_TEST_DATA_DIR "/receipt-scans/img/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto read =
            TextReader::read(pool, warmup, file.readAll(), false, TextReader::defaultTimeout, nullptr);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        EXPECT_FALSE(read->rows.isEmpty());
        // Checked after each scan and not once at the end, so that the trace names the file after
        // which a count changed.
        EXPECT_EQ(pool.processCount(), 1);
        EXPECT_EQ(pool.warmCount(), 1);
    }
}

TEST(TextReader, WarmTextPdfGainsPageOneBarcodesAndLogoTextOnly)
{
    // The next line requires the shared warm-up to be ready once this returns. Without that the
    // read could give the text layer alone, with neither the barcode nor the logo, as the cold
    // test shows.
    TextReader::prewarm();
    ASSERT_TRUE(RecognitionWarmup::shared().isReady());
    const QByteArray pdf = makeTextPdf({{receiptLines, {QStringLiteral("Thank you for shopping")}},
                                        qrPicture(QStringLiteral("PAGE-ONE-CODE")),
                                        qrPicture(QStringLiteral("PAGE-TWO-CODE")),
                                        logo(QStringLiteral("ACME"))});
    const TextReader::Result result = expectRead(pdf, true);
    EXPECT_EQ(result.source, Source::pdfText);
    // Page two has a barcode as well; its absence from the list is what shows that only page one
    // is examined.
    EXPECT_EQ(result.qrPayloads, QStringList{QStringLiteral("PAGE-ONE-CODE")});
    ASSERT_FALSE(result.rows.isEmpty());
    // The logo is in no line of the text layer; it lands above the text.
    EXPECT_TRUE(result.rows.front().contains(QStringLiteral("ACME"))) << result.rows.join(u'|').toStdString();
    // Four receipt lines and the thank-you line make the last five rows. Counting from the end
    // leaves open how many rows recognition makes of the logo above them.
    EXPECT_EQ(result.rows.mid(result.rows.size() - 5),
              receiptLines + QStringList{QStringLiteral("Thank you for shopping")});
}

// Pins both sides of the limit. "RECEIPT TOTAL 123.45" is 7 + 1 + 5 + 1 + 6 = 20 characters with
// its spaces and is recognised; one more digit makes 21 and the text layer is used.
TEST(TextReader, TwentyCharactersOfTextLayerAreRecognisedTwentyOneAreRead)
{
    TextReader::prewarm();
    // Twenty characters: too little to trust, the page is recognised.
    const TextReader::Result short_ =
        expectRead(makeTextPdf({{{QStringLiteral("RECEIPT TOTAL 123.45")}}, {}, {}, {}}), true);
    EXPECT_EQ(short_.source, Source::ocr);
    EXPECT_TRUE(anyRowContains(short_.rows, QStringLiteral("123.45")))
        << short_.rows.join(u'|').toStdString();
    const TextReader::Result long_ =
        expectRead(makeTextPdf({{{QStringLiteral("RECEIPT TOTAL 1234.56")}}, {}, {}, {}}), true);
    EXPECT_EQ(long_.source, Source::pdfText);
    // A text layer gives its characters exactly, so the whole list can be compared, unlike the
    // recognised rows above.
    EXPECT_EQ(long_.rows, QStringList{QStringLiteral("RECEIPT TOTAL 1234.56")});
}

TEST(TextReader, ASearchableScanIsRecognisedNotReadFromItsInvisibleText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(
        writeFile(dir.filePath(QStringLiteral("scan.png")), encoded(receiptPicture(receiptLines), "PNG")));
    // Tesseract's PDF output shows the scanned picture and lays the recognised words over it as
    // invisible text. The four lines printed here have 43 characters, well over the limit of
    // twenty, so it is the invisibility and not the length that must send this file to
    // recognition.
    ASSERT_TRUE(runTool(QStringLiteral("tesseract"),
                        {QStringLiteral("scan.png"), QStringLiteral("scan"), QStringLiteral("pdf")},
                        dir.path()));
    const QByteArray pdf = readFile(dir.filePath(QStringLiteral("scan.pdf")));
    // Guards the fixture: if the tool wrote visible text, the test below would no longer examine
    // the case it is named for.
    ASSERT_TRUE(TextReaderContents::hasInvisibleText(pdf));
    const TextReader::Result result = expectRead(pdf, true);
    EXPECT_EQ(result.source, Source::ocr);
    EXPECT_TRUE(anyRowContains(result.rows, QStringLiteral("TOTAL"))) << result.rows.join(u'|').toStdString();
}

TEST(TextReader, AScanOfSeveralPagesGivesPageOneAndATurnedPageIsReadUpright)
{
    QTemporaryDir dir;
    ASSERT_TRUE(
        writeFile(dir.filePath(QStringLiteral("1.png")), encoded(receiptPicture(receiptLines), "PNG")));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("2.png")),
                          encoded(receiptPicture({QStringLiteral("SECOND PAGE ONLY")}), "PNG")));
    ASSERT_TRUE(runTool(
        QStringLiteral("img2pdf"),
        {QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("-o"), QStringLiteral("scan.pdf")},
        dir.path()));
    const TextReader::Result result = expectRead(readFile(dir.filePath(QStringLiteral("scan.pdf"))), true);
    EXPECT_EQ(result.source, Source::ocr);
    EXPECT_TRUE(anyRowContains(result.rows, QStringLiteral("GROCERY")))
        << result.rows.join(u'|').toStdString();
    // Proves that the second page is left out; finding page one's text alone would not show that.
    EXPECT_FALSE(anyRowContains(result.rows, QStringLiteral("SECOND")));

    // The picture lies on its side and the page's rotation setting turns it
    // upright for a reader: recognition sees it as the reader does.
    QImage sideways = receiptPicture(receiptLines).transformed(QTransform().rotate(-90));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("side.png")), encoded(sideways, "PNG")));
    ASSERT_TRUE(runTool(QStringLiteral("img2pdf"),
                        {QStringLiteral("side.png"), QStringLiteral("-o"), QStringLiteral("side.pdf")},
                        dir.path()));
    // The picture was turned 90 degrees anticlockwise and qpdf adds a clockwise page rotation of
    // 90, so the two cancel out. Only the page setting changes; the stored picture stays on its
    // side.
    ASSERT_TRUE(
        runTool(QStringLiteral("qpdf"),
                {QStringLiteral("side.pdf"), QStringLiteral("--rotate=+90"), QStringLiteral("turned.pdf")},
                dir.path()));
    const TextReader::Result turned = expectRead(readFile(dir.filePath(QStringLiteral("turned.pdf"))), true);
    EXPECT_TRUE(anyRowContains(turned.rows, QStringLiteral("TOTAL 5.59")))
        << turned.rows.join(u'|').toStdString();
}

TEST(TextReader, APhotoWithAnOrientationTagIsReadUpright)
{
    QTemporaryDir dir;
    // Stored turned a quarter to the left; the tag says to turn it back.
    const QImage stored = receiptPicture(receiptLines).transformed(QTransform().rotate(-90));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("photo.jpg")), encoded(stored, "JPEG")));
    // Orientation value 6 means that a viewer must turn the picture 90 degrees clockwise, which
    // undoes the rotate(-90) above. The "#" makes exiftool take the 6 as the raw number and not as
    // a description.
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-Orientation#=6"), QStringLiteral("photo.jpg")},
                        dir.path()));
    const TextReader::Result result = expectRead(readFile(dir.filePath(QStringLiteral("photo.jpg"))), false);
    EXPECT_EQ(result.source, Source::ocr);
    EXPECT_TRUE(anyRowContains(result.rows, QStringLiteral("TOTAL 5.59")))
        << result.rows.join(u'|').toStdString();
}

TEST(TextReader, APhotoGivesRowsAndBarcodePayloads)
{
    // The four empty lines lengthen the picture below the text, making room for the barcode so
    // that it does not cover the printed rows.
    QImage picture = receiptPicture(receiptLines + QStringList{QString(), QString(), QString(), QString()});
    {
        // The inner block ends the painter before the picture is encoded; a QImage should not be
        // read while a painter is still active on it.
        QPainter painter(&picture);
        painter.drawImage(QPoint(700, picture.height() - 330), qrPicture(QStringLiteral("RECEIPT-42")));
    }
    const TextReader::Result result = expectRead(encoded(picture, "PNG"), false);
    EXPECT_EQ(result.source, Source::ocr);
    EXPECT_EQ(result.qrPayloads, QStringList{QStringLiteral("RECEIPT-42")});
    EXPECT_TRUE(anyRowContains(result.rows, QStringLiteral("MILK 2.49")))
        << result.rows.join(u'|').toStdString();
}

TEST(TextReader, BytesThatAreNoPictureAreUnreadable)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool isPDF;
    } cases[] = {
        {"empty image", QByteArray(), false},
        {"text as image", QByteArray("just some words, no picture"), false},
        {"empty PDF", QByteArray(), true},
        {"damaged PDF", QByteArray("%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n%%EOF"), true},
        {"truncated JPEG", encoded(receiptPicture(receiptLines), "JPEG").left(600), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = TextReader::read(c.bytes, c.isPDF);
        // Only the truncated JPEG is allowed to succeed. For any other case that reads, the name
        // comparison fails and reports which one it was.
        if (result.ok()) {
            // A truncated JPEG may still decode its top; it must not crash.
            EXPECT_STREQ(c.name, "truncated JPEG");
            continue;
        }
        EXPECT_EQ(result.error().kind, Kind::unreadable);
    }
}

TEST(TextReader, RecognitionThatOutlastsTheTimeOutTimesOut)
{
    TextReader::prewarm();
    // The clock starts after prewarm(), so the five-second bound covers the read alone. It shows
    // that the one-millisecond limit cuts the work short and is not merely noticed once
    // recognition has ended.
    const auto started = std::chrono::steady_clock::now();
    const auto result = TextReader::read(encoded(receiptPicture(receiptLines, 40, 2400), "PNG"), false,
                                         std::chrono::milliseconds(1));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(TextReader, ACancelledReadEndsPromptly)
{
    TextReader::prewarm();
    // Set before the read begins, so the result does not depend on timing between threads. The
    // default time-out leaves cancellation as the expected cause, and the kind checked below tells
    // the two apart.
    std::atomic_bool cancel{true};
    const auto result = TextReader::read(encoded(receiptPicture(receiptLines), "PNG"), false,
                                         TextReader::defaultTimeout, &cancel);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::cancelled);
}

TEST(TextReaderContents, LineSelectionsAreSharedOutFromTheTopDown)
{
    // The text has three lines with content; the blank one between the line break and U+2028 gets
    // no share, and spaces and the object replacement character are trimmed. The height of 30 is
    // split into three parts of 10. With y growing upwards, as on a PDF page, ONE runs from 130
    // down to 120 and THREE ends at 100.
    const auto pieces = TextReaderContents::linePieces(QStringLiteral("ONE\nTWO\r\n\u2028 THREE \uFFFC"),
                                                       QRectF(10, 100, 50, 30));
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].text, QStringLiteral("ONE"));
    EXPECT_EQ(pieces[2].text, QStringLiteral("THREE"));
    EXPECT_EQ(pieces[0].topLeft, QPointF(10, 130));
    EXPECT_EQ(pieces[0].bottomRight, QPointF(60, 120));
    EXPECT_EQ(pieces[2].bottomLeft, QPointF(10, 100));
    EXPECT_TRUE(TextReaderContents::linePieces(QStringLiteral(" \t\n"), QRectF(0, 0, 1, 1)).isEmpty());
}

TEST(TextReaderContents, ThreePagesOfTextGiveTheirRowsInPageOrder)
{
    const QByteArray pdf = makeTextPdf({{{QStringLiteral("opening page text line")},
                                         {QStringLiteral("second page text line")},
                                         {QStringLiteral("third page text line")}},
                                        {},
                                        {},
                                        {}});
    const auto rows = TextReaderContents::textLayerTest(pdf);
    // Must hold before the dereference below; the result may be without rows at all, which differs
    // from an empty list.
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows,
              (QStringList{QStringLiteral("opening page text line"), QStringLiteral("second page text line"),
                           QStringLiteral("third page text line")}));
}

namespace {

// A language already in the list is not repeated: Greece with el_GR gives "eng+ell", and en_GB
// adds nothing to it. Spain with fr_FR shows the full order, "eng+spa+fra".
TEST(TextReaderLanguages, englishThenTheRegionsLanguageThenThePersons)
{
    using qb::core::RegionProfile;
    using qb::extraction::TextReader;
    struct Case {
        RegionProfile region;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {RegionProfile::unitedStates, "en_US", "eng"},
        {RegionProfile::generic, "C", "eng"},
        {RegionProfile::greece, "en_GB", "eng+ell"},
        {RegionProfile::greece, "el_GR", "eng+ell"},
        {RegionProfile::spain, "fr_FR", "eng+spa+fra"},
        {RegionProfile::generic, "fr_CA", "eng+fra"},
        // No recognition data for Japanese here: English alone.
        {RegionProfile::generic, "ja_JP", "eng"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextReader::languagesFor(c.region, QLocale(QString::fromUtf8(c.locale))),
                  QString::fromUtf8(c.expected))
            << c.locale;
}

} // namespace
