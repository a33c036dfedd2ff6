#include "Platform/TextRecognition/TextRecognizer.h"

#include "ThreadCount.h"

#include "Platform/TextRecognition/LineFinding.h"
#include "Platform/TextRecognition/Rereading.h"
#include "Platform/TextRecognition/TopLines.h"

#include "QtPrinting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using qb::platform::recognition::RecognitionError;
using qb::platform::recognition::RecognizedDocument;
using qb::platform::recognition::RecognizedLine;
using qb::platform::recognition::TextRecognizer;

namespace {

// Fonts need a GUI application; it lives for the rest of the run.
void ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// One recogniser for the whole run: loading the engine is the slow part.
TextRecognizer& recognizer()
{
    static TextRecognizer shared;
    return shared;
}

RecognizedDocument recognized(const QImage& image)
{
    auto result = recognizer().recognizeDocument(image);
    EXPECT_TRUE(result.ok()) << (result.ok() ? std::string() : result.error().message.toStdString());
    return result.ok() ? *result : RecognizedDocument();
}

QFont receiptFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    return font;
}

// A receipt row: text at the left margin and, when given, an amount ending
// at the right margin; `baseline` is counted from the top (y down).
struct Row {
    QString left;
    QString right;
    int baseline;
};

QImage renderedReceipt(QSize size, const QList<Row>& rows, int pixelSize)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(receiptFont(pixelSize));
    painter.setPen(QColor(30, 30, 30));
    const QFontMetrics metrics(painter.font());
    for (const Row& row : rows) {
        painter.drawText(60, row.baseline, row.left);
        if (!row.right.isEmpty())
            painter.drawText(size.width() - 60 - metrics.horizontalAdvance(row.right), row.baseline,
                             row.right);
    }
    return image;
}

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

QPointF centre(const RecognizedLine& line)
{
    return (line.topLeft + line.topRight + line.bottomLeft + line.bottomRight) / 4;
}

double degreesOf(QPointF vector)
{
    return std::atan2(vector.y(), vector.x()) * 180 / std::numbers::pi;
}

QStringList textsOf(const QList<RecognizedLine>& lines)
{
    QStringList texts;
    for (const RecognizedLine& line : lines)
        texts.append(line.text);
    return texts;
}

const RecognizedLine* lineWithText(const QList<RecognizedLine>& lines, const QString& text)
{
    for (const RecognizedLine& line : lines) {
        if (line.text == text)
            return &line;
    }
    return nullptr;
}

// Runs a command-line tool; a missing tool fails the test, never passes it.
::testing::AssertionResult run(const QString& program, const QStringList& arguments,
                               QByteArray* output = nullptr)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return ::testing::AssertionFailure() << program.toStdString() << " is not installed";
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    if (output)
        *output = process.readAllStandardOutput();
    return ::testing::AssertionSuccess();
}

class TextRecognizerTests : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

TEST_F(TextRecognizerTests, readsRenderedReceiptTopToBottomWithCornersUpwards)
{
    // Given a receipt printed level, labels left and amounts right
    const QSize size(1000, 1100);
    const QList<Row> rows{
        {QStringLiteral("CORNER GROCERY"), QString(), 100},
        {QStringLiteral("DATE 03/14/2024"), QStringLiteral("10:42"), 190},
        {QStringLiteral("MILK 1GAL"), QStringLiteral("3.49"), 280},
        {QStringLiteral("2 @ 4.25"), QStringLiteral("8.50"), 340},
        {QStringLiteral("SUBTOTAL"), QStringLiteral("11.99"), 460},
        {QStringLiteral("TAX 8.25%"), QStringLiteral("0.99"), 520},
        {QStringLiteral("TOTAL"), QStringLiteral("12.98"), 580},
        {QStringLiteral("VISA **** 4821"), QString(), 700},
        {QStringLiteral("THANK YOU"), QString(), 820},
    };
    const RecognizedDocument document = recognized(renderedReceipt(size, rows, 36));

    // Then every label and amount comes as a line of its own, top to bottom
    // and left to right
    EXPECT_EQ(textsOf(document.lines), strings({"CORNER GROCERY", "DATE 03/14/2024", "10:42", "MILK 1GAL",
                                                "3.49", "2 @ 4.25", "8.50", "SUBTOTAL", "11.99", "TAX 8.25%",
                                                "0.99", "TOTAL", "12.98", "VISA **** 4821", "THANK YOU"}));
    EXPECT_TRUE(document.barcodePayloads.isEmpty());

    // and the corners are in pixels with y growing upwards
    for (qsizetype i = 0; i < document.lines.size(); ++i) {
        const RecognizedLine& line = document.lines[i];
        SCOPED_TRACE(line.text.toStdString());
        EXPECT_GT(line.topLeft.y(), line.bottomLeft.y());
        EXPECT_GT(line.topRight.y(), line.bottomRight.y());
        EXPECT_GT(line.topRight.x(), line.topLeft.x());
        EXPECT_NEAR(degreesOf(line.topRight - line.topLeft), 0, 1);
        if (i > 0) {
            EXPECT_LE(centre(line).y(), centre(document.lines[i - 1]).y() + 5);
        }
    }
    const RecognizedLine* total = lineWithText(document.lines, QStringLiteral("TOTAL"));
    const RecognizedLine* amount = lineWithText(document.lines, QStringLiteral("12.98"));
    ASSERT_TRUE(total && amount);
    // Capital letters stand on the baseline: 580 from the top is 520 from
    // the bottom.
    EXPECT_NEAR(total->bottomLeft.y(), size.height() - 580, 4);
    EXPECT_NEAR(total->topLeft.x(), 60, 6);
    EXPECT_NEAR(total->topLeft.y() - total->bottomLeft.y(), 26, 6); // cap height of 36 px type
    EXPECT_NEAR(amount->topRight.x(), size.width() - 60, 6);
    EXPECT_NEAR(centre(*amount).y(), centre(*total).y(), 4);
}

TEST_F(TextRecognizerTests, tiltedPhotoGivesCornersSlantedAlongTheText)
{
    // Given receipt lines turned 10 degrees counterclockwise, rising to the
    // right
    const QList<Row> rows{
        {QStringLiteral("THANK YOU FOR SHOPPING"), QString(), 120},
        {QStringLiteral("ORGANIC MILK 1GAL 3.49"), QString(), 200},
        {QStringLiteral("SUBTOTAL 11.99"), QString(), 280},
        {QStringLiteral("TOTAL 12.98"), QString(), 360},
        {QStringLiteral("PLEASE COME AGAIN"), QString(), 440},
    };
    const QImage level = renderedReceipt(QSize(900, 520), rows, 36);
    QTransform turn;
    turn.rotate(-10);
    QImage tilted = level.transformed(turn, Qt::SmoothTransformation);
    // The corners the turn brings in are transparent; paper fills them.
    QImage photo(tilted.size(), QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter(&photo).drawImage(0, 0, tilted);

    const RecognizedDocument document = recognized(photo);

    // Then the lines are read, and each box runs along its line at about 10
    // degrees, its sides square to the text
    const QStringList expected = strings({"THANK YOU FOR SHOPPING", "ORGANIC MILK 1GAL 3.49",
                                          "SUBTOTAL 11.99", "TOTAL 12.98", "PLEASE COME AGAIN"});
    EXPECT_EQ(textsOf(document.lines), expected);
    for (const RecognizedLine& line : document.lines) {
        SCOPED_TRACE(line.text.toStdString());
        const QPointF top = line.topRight - line.topLeft;
        const QPointF side = line.topLeft - line.bottomLeft;
        EXPECT_NEAR(degreesOf(top), 10, 1.5);
        EXPECT_NEAR(degreesOf(line.bottomRight - line.bottomLeft), 10, 1.5);
        EXPECT_NEAR(degreesOf(side), 100, 1.5); // upwards, square to the text
        EXPECT_GT(std::hypot(top.x(), top.y()), 3 * std::hypot(side.x(), side.y()));
    }
}

TEST_F(TextRecognizerTests, largeHeaderIsReadWithTheBodyText)
{
    // Given a shop's name printed three times as tall as the lines below it
    QImage image = renderedReceipt(QSize(1000, 700),
                                   {{QStringLiteral("MILK 1GAL"), QStringLiteral("3.49"), 360},
                                    {QStringLiteral("BREAD"), QStringLiteral("2.10"), 420},
                                    {QStringLiteral("TOTAL"), QStringLiteral("5.59"), 480}},
                                   32);
    QPainter painter(&image);
    QFont big = receiptFont(96);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRect(0, 120, 1000, 140), Qt::AlignCenter, QStringLiteral("ACME MARKET"));
    painter.end();

    // Then it comes first, above the body text, read whole
    const RecognizedDocument document = recognized(image);
    EXPECT_EQ(textsOf(document.lines),
              strings({"ACME MARKET", "MILK 1GAL", "3.49", "BREAD", "2.10", "TOTAL", "5.59"}));
    ASSERT_FALSE(document.lines.isEmpty());
    const RecognizedLine& header = document.lines.first();
    EXPECT_NEAR(centre(header).y(), 700 - 190, 10);
    EXPECT_NEAR(header.topLeft.y() - header.bottomLeft.y(), 70, 10); // cap height of 96 px type
}

TEST_F(TextRecognizerTests, boldHeaderWhoseLettersRunTogetherIsReadWhole)
{
    // Given a shop's name in heavy print whose letters touch, so that most
    // of its words are marks far wider than a letter, over small body text
    QImage image = renderedReceipt(QSize(900, 520),
                                   {{QStringLiteral("CASHIER 04"), QStringLiteral("#1234"), 260},
                                    {QStringLiteral("TOTAL"), QStringLiteral("12.40"), 300}},
                                   20);
    QPainter painter(&image);
    QFont big = receiptFont(48);
    big.setWeight(QFont::Black);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -4);
    painter.setFont(big);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QRect(0, 120, 900, 80), Qt::AlignCenter, QStringLiteral("MARKETPLACE FOODS"));
    painter.end();

    // Then every word of it is read
    const QStringList texts = textsOf(recognized(image).lines);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), QStringLiteral("MARKETPLACE FOODS")) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, smallFadedScanUnderUnevenLightIsReadLineByLine)
{
    // Given a receipt scanned small (capitals about 9 pixels high), its
    // print faded to a light grey, darker at one side, saved as JPEG
    const QStringList items =
        strings({"COFFEE BEANS", "WHOLE MILK", "RYE BREAD", "BUTTER", "APPLES", "ORANGE JUICE", "PASTA",
                 "TOMATOES", "OLIVE OIL", "RICE", "SUGAR", "TEA BAGS"});
    QList<Row> rows;
    int baseline = 60;
    for (qsizetype i = 0; i < items.size(); ++i, baseline += 44)
        rows.append({items[i], QStringLiteral("%1.%2").arg(i + 2).arg(10 + 7 * i), baseline});
    const QImage sharp = renderedReceipt(QSize(1000, baseline + 40), rows, 28);
    QImage scan = sharp.scaled(sharp.size() / 2.4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < scan.height(); ++y) {
        uchar* line = scan.scanLine(y);
        for (int x = 0; x < scan.width(); ++x) {
            const double light = 0.75 + 0.25 * x / scan.width(); // shadow on the left
            line[x] = uchar((150 + line[x] * 95 / 255) * light); // ink no darker than 150
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    scan.save(&buffer, "JPEG", 70);
    scan.loadFromData(jpeg, "JPEG");

    // Then nearly every item and amount is read, the shaded names too (the
    // plain tesseract command reads the amounts alone here)
    const QString text = textsOf(recognized(scan).lines).join(u'|');
    int found = 0;
    for (const Row& row : rows)
        found += (text.contains(row.left) ? 1 : 0) + (text.contains(row.right) ? 1 : 0);
    EXPECT_GE(found, 2 * int(rows.size()) * 5 / 6) << text.toStdString();
}

TEST_F(TextRecognizerTests, penCircleAroundTheTotalLeavesItsAmountReadable)
{
    // Given a receipt whose total someone circled with a pen
    const QSize size(1000, 700);
    const QList<Row> rows{
        {QStringLiteral("CORNER GROCERY"), QString(), 100},
        {QStringLiteral("SUBTOTAL"), QStringLiteral("11.99"), 250},
        {QStringLiteral("TAX"), QStringLiteral("0.99"), 330},
        {QStringLiteral("TOTAL"), QStringLiteral("12.98"), 410},
        {QStringLiteral("THANK YOU"), QString(), 560},
    };
    QImage image = renderedReceipt(size, rows, 36);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 40, 90), 4));
        painter.drawEllipse(QRect(780, 355, 190, 80));
    }

    // When it is recognised, then the amount is read as printed, on the
    // total's row
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_TRUE(texts.contains(QStringLiteral("12.98"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("TOTAL"))) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, figuresWrittenOverTheShopsNameLeaveItWhole)
{
    // Given a piece of a real scan on which someone wrote a number above the
    // shop's name, the tail of its last figure reaching down into the name
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/written-over-name.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the name is read whole, and the rows
    // below it as well
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_TRUE(texts.contains(QStringLiteral("WARAKUYA PERMAS CITY SDN BHD")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("JALAN PERMAS UTARA 1,"))) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, theTornPaperEdgeBesideALargeNameIsLeftOut)
{
    // Given a piece of a real scan whose shop's name ends next to the torn
    // edge of the paper, a dark blot on the picture's side
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/torn-edge-name.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the name is read without a letter or digit
    // made of the blot, and the row below it as well
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_TRUE(texts.contains(QStringLiteral("PERNIAGAAN RIANG RIA"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.contains(QStringLiteral("001662431232"));
    })) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, marksAboveTheShopsNameAreNoRows)
{
    // Given pieces of real scans with marks above the shop's name that the
    // recogniser reads as doubtful words: a number written in pencil (read
    // as a few fragments), a logo in coloured ink with its slogan
    struct Case {
        const char* file;
        const char* name;
        const char* below;
    };
    for (const Case& c : {Case{"note-above-name.jpg", "VERBENA CONFECTI", "(774288-V)"},
                          Case{"logo-above-name.jpg", "Anzel Advertising", "Ne 21, Jalan Pinang,"}}) {
        const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/") + QLatin1String(c.file));
        ASSERT_FALSE(image.isNull()) << c.file;

        // When it is recognised, then the shop's name is the first row, and
        // the print below it is kept
        const QStringList texts = textsOf(recognized(image).lines);
        ASSERT_FALSE(texts.isEmpty()) << c.file;
        EXPECT_TRUE(texts.front().startsWith(QLatin1String(c.name))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QLatin1String(c.below))) << texts.join(u'|').toStdString();
    }
}

TEST_F(TextRecognizerTests, faintFirstLetterOfTheShopsNameIsRead)
{
    // Given a piece of a real scan whose shop's name begins with a letter
    // printed so lightly that the page's threshold leaves it out ("HREE")
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/faint-first-letter.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the name is read with that letter, and the
    // line below it as before
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_TRUE(texts.contains(QStringLiteral("THREE STOOGES"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("BISTRO & CAFE"))) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, amountPrintedTwiceTheBodysHeightIsReadWhole)
{
    // Given a piece of a real scan whose net total is printed in tall, narrow
    // digits beside a label of body print
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/tall-amount.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the amount is read as printed, not as
    // pieces of its strokes ("14)")
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_TRUE(texts.contains(QStringLiteral("7.40"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("NET TOTAL"))) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, largeAmountBesideALargeLabelIsReadFromTheScan)
{
    // Given a piece of a real scan whose amount payable is printed large, on
    // a double rule, beside a large label, which the prepared picture gives
    // as too doubtful a "$9.54"
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/large-row-amount.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the amount is read as printed, and its
    // label once, not read again in the amount's place
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_TRUE(texts.contains(QStringLiteral("59.54"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Total Payable:")), 1) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, amountPrintedLargerThanItsRowIsReadAtItsOwnSize)
{
    // Given a piece of a real scan whose grand total row grows from a label
    // and a currency of body print to an amount printed large ("Grand Total
    // RM8.35"), which read at the large letters' size loses its first digit
    // with the small print beside it ("Grand Total ano 35")
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/mixed-size-amount.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the amount is read whole, once, beside its
    // label
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_EQ(texts.count(QStringLiteral("8.35")), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("35")).size(), 1) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Grand Total RM"))) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, slashedZerosOfLargePrintAreReadAsZeros)
{
    // Given a piece of a real scan whose total is printed large in a face
    // that strikes its zeros through, which the recogniser reads as eights
    // ("38.38"), below the same amount in body print
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/slashed-zeros.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then both read as printed, and the eights of
    // the amount above stay eights
    const QStringList texts = textsOf(recognized(image).lines);
    EXPECT_EQ(texts.count(QStringLiteral("30.30")), 2) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("28.58"))) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, dateOverAFaintDashedRuleIsReadInItsPlace)
{
    // Given a piece of a real scan whose date row stands on a grey dashed
    // rule, which the page's reading takes with the row as one line of
    // nothing
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/dashed-rule-date.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the date is read, between the rows printed
    // above and below it
    const QStringList texts = textsOf(recognized(image).lines);
    const qsizetype date = texts.indexOf(QStringLiteral("30/03/2018"));
    ASSERT_GE(date, 0) << texts.join(u'|').toStdString();
    EXPECT_LT(texts.indexOf(QStringLiteral("Tax Invoice")), date) << texts.join(u'|').toStdString();
    EXPECT_GT(texts.indexOf(QStringLiteral("Qty Tax RM")), date) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, dateWithAFaintSeparatorIsReadWhole)
{
    // Given a piece of a real scan whose date row prints its first hyphen
    // faint, which the page's block reads as a space and the line alone,
    // more confidently, with other digits ("85 02-18")
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/spaced-date.jpg"));
    ASSERT_FALSE(image.isNull());

    // When it is recognised, then the date is read with both its hyphens,
    // after the row printed above it
    const QStringList texts = textsOf(recognized(image).lines);
    const qsizetype date = texts.indexOf(QStringLiteral("05-02-18"));
    ASSERT_GE(date, 0) << texts.join(u'|').toStdString();
    const auto above = std::find_if(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("INVOICE NO"));
    });
    EXPECT_LT(above - texts.begin(), date) << texts.join(u'|').toStdString();
}

TEST_F(TextRecognizerTests, aPageReadAgainGivesTheSameLinesAndAnAlteredPageItsOwn)
{
    // Given a piece of a real scan whose lines are read again one by one,
    // and the same piece with its date row painted white
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/dashed-rule-date.jpg"));
    ASSERT_FALSE(image.isNull());
    const QList<RecognizedLine> first = recognized(image).lines;
    const qsizetype date = textsOf(first).indexOf(QStringLiteral("30/03/2018"));
    ASSERT_GE(date, 0) << textsOf(first).join(u'|').toStdString();
    QImage altered = image.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&altered);
        const QPointF corners[] = {first[date].topLeft, first[date].bottomRight};
        const QRectF box = QRectF(corners[0], corners[1]).normalized();
        painter.fillRect(QRectF(0, image.height() - box.bottom() - 4, image.width(), box.height() + 8),
                         Qt::white);
    }

    // When the altered piece is read and then the piece again, each time
    // by the same recogniser
    const QStringList alteredTexts = textsOf(recognized(altered).lines);
    const QList<RecognizedLine> again = recognized(image).lines;

    // Then the altered piece has no date and the piece read again has the
    // same lines in the same places
    EXPECT_FALSE(alteredTexts.contains(QStringLiteral("30/03/2018")))
        << alteredTexts.join(u'|').toStdString();
    ASSERT_EQ(textsOf(again), textsOf(first));
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].topLeft, first[i].topLeft);
        EXPECT_EQ(again[i].bottomRight, first[i].bottomRight);
    }
}

TEST_F(TextRecognizerTests, barcodesAreNotReadAsText)
{
    // Given receipt lines with a QR code printed beside them
    QImage image = renderedReceipt(QSize(1000, 500),
                                   {{QStringLiteral("ORDER 4471"), QString(), 120},
                                    {QStringLiteral("TOTAL 12.98"), QString(), 200},
                                    {QStringLiteral("PAID BY CARD"), QString(), 280}},
                                   32);
    QTemporaryDir dir;
    const QString qrPath = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(
        run(QStringLiteral("qrencode"), {QStringLiteral("-s"), QStringLiteral("8"), QStringLiteral("-o"),
                                         qrPath, QStringLiteral("https://example.com/receipt/4471")}));
    QPainter(&image).drawImage(620, 60, QImage(qrPath));

    // Then the code gives its payload and no text
    const RecognizedDocument document = recognized(image);
    EXPECT_EQ(document.barcodePayloads, strings({"https://example.com/receipt/4471"}));
    EXPECT_EQ(textsOf(document.lines), strings({"ORDER 4471", "TOTAL 12.98", "PAID BY CARD"}));
}

TEST_F(TextRecognizerTests, blankAndNullImagesGiveNothing)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    for (const QImage& image : {blank, QImage()}) {
        const auto result = recognizer().recognizeDocument(image);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result->lines.isEmpty());
        EXPECT_TRUE(result->barcodePayloads.isEmpty());
    }
}

TEST_F(TextRecognizerTests, transparentBackgroundIsReadAsPaper)
{
    QImage image(700, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(receiptFont(40));
    painter.setPen(Qt::black);
    painter.drawText(40, 120, QStringLiteral("TOTAL DUE 45.10"));
    painter.end();

    EXPECT_EQ(textsOf(recognized(image).lines), strings({"TOTAL DUE 45.10"}));
}

TEST_F(TextRecognizerTests, passedDeadlineAndCancelFlagStopTheReading)
{
    const QImage receipt =
        renderedReceipt(QSize(600, 300), {{QStringLiteral("TOTAL"), QStringLiteral("9.99"), 150}}, 36);
    const auto past = TextRecognizer::Clock::now() - std::chrono::seconds(1);
    const auto future = TextRecognizer::Clock::now() + std::chrono::hours(1);
    std::atomic_bool set(true);
    std::atomic_bool unset(false);
    struct Case {
        const char* name;
        TextRecognizer::Clock::time_point deadline;
        const std::atomic_bool* cancel;
        std::optional<RecognitionError::Kind> expected;
    };
    const Case cases[] = {
        {"deadline passed", past, nullptr, RecognitionError::Kind::timedOut},
        {"deadline passed, flag clear", past, &unset, RecognitionError::Kind::timedOut},
        {"cancel flag set", future, &set, RecognitionError::Kind::cancelled},
        {"both", past, &set, RecognitionError::Kind::cancelled},
        {"neither", future, &unset, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = recognizer().recognizeDocument(receipt, c.deadline, c.cancel);
        if (c.expected) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, *c.expected);
            EXPECT_FALSE(result.error().message.isEmpty());
        } else {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(textsOf(result->lines), strings({"TOTAL", "9.99"}));
        }
    }
}

// The engines a scan's lines are read again with are loaded ahead by the
// first recognition, as many as asked for; the readings are the same with
// one engine as with three, whichever were loaded when each was read.
TEST_F(TextRecognizerTests, firstRecognitionLoadsTheOtherEnginesAhead)
{
    const QImage receipt = renderedReceipt(
        QSize(700, 400),
        {{QStringLiteral("RECEIPT"), {}, 120}, {QStringLiteral("TOTAL"), QStringLiteral("12.34"), 260}}, 32);
    TextRecognizer single(QStringLiteral("eng"), 1);
    EXPECT_EQ(single.enginesLoaded(), 0);
    const auto alone = single.recognizeDocument(receipt);
    ASSERT_TRUE(alone.ok());
    EXPECT_FALSE(single.loadsAhead());
    EXPECT_EQ(single.enginesLoaded(), 1);

    TextRecognizer three(QStringLiteral("eng"), 3);
    const auto first = three.recognizeDocument(receipt);
    ASSERT_TRUE(first.ok());
    three.waitForEnginesLoaded();
    EXPECT_FALSE(three.loadsAhead());
    EXPECT_EQ(three.enginesLoaded(), 3);
    const auto again = three.recognizeDocument(receipt);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(three.loadsAhead()); // nothing left to load
    EXPECT_EQ(three.enginesLoaded(), 3);
    EXPECT_EQ(textsOf(first->lines), textsOf(alone->lines));
    EXPECT_EQ(textsOf(again->lines), textsOf(alone->lines));
    EXPECT_EQ(textsOf(alone->lines), strings({"RECEIPT", "TOTAL", "12.34"}));
}

// A recognition that stops leaves no thread of loading behind, whether it
// stops before the engines are loaded or while they load; the next one
// loads the rest.
TEST_F(TextRecognizerTests, stoppedRecognitionLeavesNoLoadingBehind)
{
    const QImage receipt =
        renderedReceipt(QSize(2000, 3000), {{QStringLiteral("TOTAL"), QStringLiteral("9.99"), 1500}}, 40);
    std::atomic_bool cancel(true);
    TextRecognizer cancelled(QStringLiteral("eng"), 3);
    const auto stopped =
        cancelled.recognizeDocument(receipt, TextRecognizer::Clock::time_point::max(), &cancel);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().kind, RecognitionError::Kind::cancelled);
    EXPECT_FALSE(cancelled.loadsAhead());
    EXPECT_EQ(cancelled.enginesLoaded(), 0);

    // The deadline passes while the page is prepared, after the loading
    // began (or, on a slow machine, before: either way none is left).
    TextRecognizer late(QStringLiteral("eng"), 3);
    const auto timedOut =
        late.recognizeDocument(receipt, TextRecognizer::Clock::now() + std::chrono::milliseconds(20));
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().kind, RecognitionError::Kind::timedOut);
    EXPECT_FALSE(late.loadsAhead());
    EXPECT_LE(late.enginesLoaded(), 3);

    cancel = false;
    const QImage small =
        renderedReceipt(QSize(600, 300), {{QStringLiteral("TOTAL"), QStringLiteral("9.99"), 150}}, 36);
    ASSERT_TRUE(late.recognizeDocument(small).ok());
    late.waitForEnginesLoaded();
    EXPECT_EQ(late.enginesLoaded(), 3);
}

// Three engines of the page's languages and settings, as the recogniser's
// own, and one set as its second opinion is.
class PageEngineSet {
public:
    PageEngineSet()
    {
        for (int i = 0; i < 4; ++i) {
            auto engine = std::make_unique<tesseract::TessBaseAPI>();
            EXPECT_EQ(engine->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY), 0);
            engine->SetVariable("debug_file", "/dev/null");
            engine->SetVariable("thresholding_method", qb::platform::recognition::kRecognitionThresholding);
            engine->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
            engine->SetVariable("tessedit_do_invert", "0");
            engine->SetVariable("lstm_choice_mode", "2");
            engines_.push_back(std::move(engine));
        }
        engines_.back()->SetVariable("thresholding_method", "0");
        engines_.back()->SetVariable("lstm_choice_mode", "0");
        engines_.back()->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    }
    qb::platform::recognition::PageEngines pageEngines(int count)
    {
        return {count, [this](int index) { return engines_[std::size_t(index)].get(); }};
    }
    tesseract::TessBaseAPI& first() { return *engines_.front(); }
    tesseract::TessBaseAPI* second() { return engines_.back().get(); }

private:
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines_;
};

// A page as the body's block reads it, every line taken for doubtful so that
// each is read again.
struct DoubtfulPage {
    QImage picture;
    QList<qb::platform::recognition::LineSpan> spans;
    QList<RecognizedLine> lines;
    QList<QRect> boxes;
};

DoubtfulPage doubtfulPage(tesseract::TessBaseAPI& engine)
{
    using namespace qb::platform::recognition;
    DoubtfulPage page;
    page.picture = renderedReceipt(QSize(900, 700),
                                   {{QStringLiteral("CORNER BAKERY"), {}, 60},
                                    {QStringLiteral("12 MAIN STREET"), {}, 110},
                                    {QStringLiteral("Date 25/12/2018"), QStringLiteral("8:13 PM"), 160},
                                    {QStringLiteral("BREAD"), QStringLiteral("3.50"), 240},
                                    {QStringLiteral("MILK"), QStringLiteral("1.20"), 290},
                                    {QStringLiteral("BUTTER"), QStringLiteral("4.10"), 340},
                                    {QStringLiteral("TOTAL"), QStringLiteral("8.80"), 420},
                                    {QStringLiteral("CASH"), QStringLiteral("10.00"), 470},
                                    {QStringLiteral("CHANGE"), QStringLiteral("1.20"), 520}},
                                   26)
                       .convertToFormat(QImage::Format_Grayscale8);
    StopCondition condition{TextRecognizer::Clock::time_point::max(), nullptr};
    auto lines = recognizePicture(engine, page.picture, QTransform(), page.picture.height(), condition, 0,
                                  &page.spans);
    EXPECT_TRUE(lines.ok());
    if (lines.ok())
        page.lines = *lines;
    for (LineSpan& span : page.spans) {
        span.confidence = 50;
        page.boxes.append(span.box);
    }
    return page;
}

QStringList textsOf(const qb::platform::recognition::Rereadings& rereadings)
{
    QStringList texts;
    for (const auto& [span, lines] : rereadings) {
        texts.append(QString::number(span) + QLatin1Char(':'));
        for (const RecognizedLine& line : lines)
            texts.append(line.text);
    }
    return texts;
}

TEST_F(TextRecognizerTests, linesReadAgainOnThreeEnginesAtOnceAreThoseReadOnOne)
{
    using namespace qb::platform::recognition;
    PageEngineSet engines;
    const DoubtfulPage page = doubtfulPage(engines.first());
    ASSERT_GE(page.spans.size(), 9);
    StopCondition condition{TextRecognizer::Clock::time_point::max(), nullptr};
    // Each round reads copies of the pictures, which the readings kept of
    // the round before do not match.
    const auto readAgain = [&](int count) {
        const QImage picture = page.picture.copy();
        const QImage original = page.picture.copy();
        QStringList texts;
        auto doubtful = rereadDoubtfulLines(engines.pageEngines(count), picture, QTransform(),
                                            picture.height(), condition, page.spans, page.lines, original);
        EXPECT_TRUE(doubtful.ok());
        if (doubtful.ok())
            texts += textsOf(*doubtful);
        auto top = rereadTopLines(engines.pageEngines(count), picture, QTransform(), picture.height(),
                                  condition, page.spans, page.lines, original, {}, engines.second());
        EXPECT_TRUE(top.ok());
        if (top.ok())
            texts += textsOf(*top);
        auto dropped = rereadDroppedLines(engines.pageEngines(count), picture, QTransform(), picture.height(),
                                          condition, page.boxes, 26);
        EXPECT_TRUE(dropped.ok());
        if (dropped.ok())
            texts += textsOf(*dropped);
        return texts;
    };
    const QStringList one = readAgain(1);
    EXPECT_TRUE(one.contains(QStringLiteral("TOTAL"))) << one.join(u'|').toStdString();
    EXPECT_EQ(readAgain(3), one);
}

TEST_F(TextRecognizerTests, aCancelledReadingAgainOnThreeEnginesEndsWithNoThreadLeft)
{
    using namespace qb::platform::recognition;
    PageEngineSet engines;
    const DoubtfulPage page = doubtfulPage(engines.first());
    const qsizetype threadsBefore = threadCountAtRest();
    std::atomic_bool cancel(true);
    StopCondition condition{TextRecognizer::Clock::time_point::max(), &cancel};
    const QImage picture = page.picture.copy();
    const QImage original = page.picture.copy();
    const PageEngines three = engines.pageEngines(3);
    auto doubtful = rereadDoubtfulLines(three, picture, QTransform(), picture.height(), condition, page.spans,
                                        page.lines, original);
    ASSERT_FALSE(doubtful.ok());
    EXPECT_EQ(doubtful.error().kind, RecognitionError::Kind::cancelled);
    auto top = rereadTopLines(three, picture, QTransform(), picture.height(), condition, page.spans,
                              page.lines, original, {}, engines.second());
    ASSERT_FALSE(top.ok());
    EXPECT_EQ(top.error().kind, RecognitionError::Kind::cancelled);
    auto dropped =
        rereadDroppedLines(three, picture, QTransform(), picture.height(), condition, page.boxes, 26);
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().kind, RecognitionError::Kind::cancelled);
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);
}

// The lines read again after the body, stage after stage on one engine: the
// doubtful lines, the top lines of those that keep the block's reading, the
// leading marks left out and the dropped lines.
QStringList readStageByStage(PageEngineSet& engines, const DoubtfulPage& page, const QImage& picture,
                             const QImage& original)
{
    using namespace qb::platform::recognition;
    StopCondition condition{TextRecognizer::Clock::time_point::max(), nullptr};
    const PageEngines one = engines.pageEngines(1);
    auto doubtful = rereadDoubtfulLines(one, picture, QTransform(), picture.height(), condition, page.spans,
                                        page.lines, original);
    EXPECT_TRUE(doubtful.ok());
    if (!doubtful.ok())
        return {};
    auto top = rereadTopLines(one, picture, QTransform(), picture.height(), condition, page.spans, page.lines,
                              original, *doubtful, engines.second());
    EXPECT_TRUE(top.ok());
    if (!top.ok())
        return {};
    doubtful->merge(*top);
    QList<QRect> dropped = page.boxes.mid(page.boxes.size() - 3);
    dropLeadingMarks(page.spans, *doubtful, dropped);
    auto missed = rereadDroppedLines(one, picture, QTransform(), picture.height(), condition, dropped, 26);
    EXPECT_TRUE(missed.ok());
    if (!missed.ok())
        return {};
    return textsOf(*doubtful) + QStringList{QStringLiteral("missed:")} + textsOf(*missed);
}

TEST_F(TextRecognizerTests, linesReadAgainInOneQueueAreThoseReadStageByStage)
{
    using namespace qb::platform::recognition;
    PageEngineSet engines;
    const DoubtfulPage read = doubtfulPage(engines.first());
    ASSERT_GE(read.spans.size(), 9);
    // Which lines are doubtful decides which are read before the top lines
    // are known: all of them; every other one; none above the prices.
    const std::vector<std::vector<float>> confidences{
        {50, 50, 50, 50, 50, 50, 50, 50, 50},
        {50, 95, 50, 95, 50, 95, 50, 95, 50},
        {95, 95, 95, 50, 50, 50, 95, 50, 50},
    };
    for (const std::vector<float>& pattern : confidences) {
        DoubtfulPage page = read;
        for (std::size_t s = 0; s < pattern.size(); ++s)
            page.spans[qsizetype(s)].confidence = pattern[s];
        // A logo above the first sure word, left out unless read again well.
        page.spans[0].leadingMarks = true;
        // Each round reads copies of the pictures, which the readings kept of
        // the round before do not match.
        const auto readInOneQueue = [&](int count) {
            const QImage picture = page.picture.copy();
            const QImage original = page.picture.copy();
            StopCondition condition{TextRecognizer::Clock::time_point::max(), nullptr};
            auto again = rereadAfterBody(engines.pageEngines(count), picture, QTransform(), picture.height(),
                                         condition, page.spans, page.lines, original, engines.second(),
                                         page.boxes.mid(page.boxes.size() - 3), 26);
            EXPECT_TRUE(again.ok());
            if (!again.ok())
                return QStringList();
            return textsOf(again->rereadings) + QStringList{QStringLiteral("missed:")} +
                   textsOf(again->missed);
        };
        const QStringList staged = readStageByStage(engines, page, page.picture.copy(), page.picture.copy());
        EXPECT_TRUE(staged.contains(QStringLiteral("TOTAL"))) << staged.join(u'|').toStdString();
        EXPECT_EQ(readInOneQueue(1), staged);
        EXPECT_EQ(readInOneQueue(3), staged);
    }
}

TEST_F(TextRecognizerTests, aReadingAfterTheBodyStoppedOnThreeEnginesEndsWithNoThreadLeft)
{
    using namespace qb::platform::recognition;
    PageEngineSet engines;
    const DoubtfulPage page = doubtfulPage(engines.first());
    const qsizetype threadsBefore = threadCountAtRest();
    const auto readStopped = [&](std::atomic_bool& cancel) {
        const QImage picture = page.picture.copy();
        const QImage original = page.picture.copy();
        StopCondition condition{TextRecognizer::Clock::time_point::max(), &cancel};
        return rereadAfterBody(engines.pageEngines(3), picture, QTransform(), picture.height(), condition,
                               page.spans, page.lines, original, engines.second(), page.boxes, 26);
    };
    // Stopped before it begins.
    std::atomic_bool cancelled(true);
    auto before = readStopped(cancelled);
    ASSERT_FALSE(before.ok());
    EXPECT_EQ(before.error().kind, RecognitionError::Kind::cancelled);
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);

    // Stopped once its threads (the engines' and the Latin reading's) run.
    std::atomic_bool cancel(false);
    std::atomic_bool sawThreads(false);
    std::thread watcher([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (threadCount() < threadsBefore + 4 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        sawThreads = threadCount() >= threadsBefore + 4;
        cancel = true;
    });
    auto during = readStopped(cancel);
    watcher.join();
    EXPECT_TRUE(sawThreads.load());
    ASSERT_FALSE(during.ok());
    EXPECT_EQ(during.error().kind, RecognitionError::Kind::cancelled);
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);
}

// A page with a shop's name printed large above `rows` body rows.
QImage pageWithLargeName(QSize size, int rows)
{
    QList<Row> body;
    for (int row = 0; row < rows; ++row)
        body.append(
            {QStringLiteral("BREAD %1").arg(row + 1), QStringLiteral("2.%1").arg(10 + row), 360 + 60 * row});
    QImage image = renderedReceipt(size, body, 32);
    QPainter painter(&image);
    QFont big = receiptFont(96);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRect(0, 120, size.width(), 140), Qt::AlignCenter, QStringLiteral("ACME MARKET"));
    return image;
}

// With engines loaded ahead, the rows of large print are read beside the
// page's block: the lines are those read one stage after another, and a
// recognition stopped meanwhile leaves no thread behind.
TEST_F(TextRecognizerTests, largePrintReadBesideThePagesBlockGivesTheSameLinesAndStopsWithIt)
{
    const QImage small = pageWithLargeName(QSize(1000, 700), 2);
    TextRecognizer single(QStringLiteral("eng"), 1);
    const auto alone = single.recognizeDocument(small);
    ASSERT_TRUE(alone.ok());
    ASSERT_FALSE(alone->lines.isEmpty());
    EXPECT_EQ(alone->lines.first().text, QStringLiteral("ACME MARKET"));
    TextRecognizer three(QStringLiteral("eng"), 3);
    ASSERT_TRUE(three.recognizeDocument(small).ok());
    three.waitForEnginesLoaded();
    ASSERT_EQ(three.enginesLoaded(), 3);
    const auto beside = three.recognizeDocument(small);
    ASSERT_TRUE(beside.ok());
    EXPECT_EQ(textsOf(beside->lines), textsOf(alone->lines));

    // Cancelled once the large print's thread has begun: the body's reading
    // and the large print's both stop, and every thread has ended.
    const QImage large = pageWithLargeName(QSize(2000, 3000), 40);
    const qsizetype threadsBefore = threadCountAtRest();
    std::atomic_bool cancel(false);
    std::atomic_bool sawAside(false);
    std::thread watcher([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (threadCount() < threadsBefore + 2 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        sawAside = threadCount() >= threadsBefore + 2;
        cancel = true;
    });
    const auto stopped = three.recognizeDocument(large, TextRecognizer::Clock::time_point::max(), &cancel);
    watcher.join();
    EXPECT_TRUE(sawAside.load());
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().kind, RecognitionError::Kind::cancelled);
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);
}

TEST_F(TextRecognizerTests, barcodePayloadsAgreeWithZbar)
{
    struct Case {
        const char* fileName;
        QString program;
        QStringList arguments;
    };
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const Case cases[] = {
        {"qr.png",
         QStringLiteral("qrencode"),
         {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), path("qr.png"),
          QStringLiteral("https://example.com/r?id=42&total=12.98")}},
        {"qr-utf8.png",
         QStringLiteral("qrencode"),
         {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), path("qr-utf8.png"),
          QStringLiteral("Café Ωmega 9,50 €")}},
        {"ean13.png",
         QStringLiteral("zint"),
         {QStringLiteral("-b"), QStringLiteral("EANX"), QStringLiteral("--scale=3"), QStringLiteral("-d"),
          QStringLiteral("590123412345"), QStringLiteral("-o"), path("ean13.png")}},
        {"code128.png",
         QStringLiteral("zint"),
         {QStringLiteral("-b"), QStringLiteral("CODE128"), QStringLiteral("--scale=3"), QStringLiteral("-d"),
          QStringLiteral("INV-2024-0042"), QStringLiteral("-o"), path("code128.png")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        ASSERT_TRUE(run(c.program, c.arguments));
        // The payload's bytes as zbar reads them, taken as UTF-8: without
        // -Sbinary zbar guesses a character set for QR text and turns UTF-8
        // into Shift JIS.
        QByteArray zbarOutput;
        ASSERT_TRUE(
            run(QStringLiteral("zbarimg"),
                {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path(c.fileName)},
                &zbarOutput));
        const QStringList expected{QString::fromUtf8(zbarOutput)};
        ASSERT_FALSE(expected.first().isEmpty());

        const QImage image(path(c.fileName));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(TextRecognizer::detectBarcodes(image), expected);
        EXPECT_EQ(recognized(image).barcodePayloads, expected);
    }
}

TEST_F(TextRecognizerTests, severalBarcodesOnOnePageComeTopToBottom)
{
    // Given a page with, from the top: a QR code, a Code 128 symbol, an
    // EAN-13 symbol, the same Code 128 symbol again and a second QR code
    QTemporaryDir dir;
    const QString first = QStringLiteral("first receipt code");
    const QString order = QStringLiteral("ORDER-77813");
    const QString second = QStringLiteral("second receipt code");
    const auto file = [&](int i) { return dir.filePath(QStringLiteral("%1.png").arg(i)); };
    const QList<QStringList> commands{
        {QStringLiteral("qrencode"), QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), file(0),
         first},
        {QStringLiteral("zint"), QStringLiteral("-b"), QStringLiteral("CODE128"), QStringLiteral("--scale=3"),
         QStringLiteral("-d"), order, QStringLiteral("-o"), file(1)},
        {QStringLiteral("zint"), QStringLiteral("-b"), QStringLiteral("EANX"), QStringLiteral("--scale=3"),
         QStringLiteral("-d"), QStringLiteral("590123412345"), QStringLiteral("-o"), file(2)},
        {QStringLiteral("zint"), QStringLiteral("-b"), QStringLiteral("CODE128"), QStringLiteral("--scale=3"),
         QStringLiteral("-d"), order, QStringLiteral("-o"), file(3)},
        {QStringLiteral("qrencode"), QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), file(4),
         second},
    };
    QImage page(1200, 2100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    int top = 60;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        ASSERT_TRUE(run(commands[i].first(), commands[i].mid(1)));
        const QImage symbol(file(int(i)));
        ASSERT_FALSE(symbol.isNull());
        painter.drawImage(100, top, symbol);
        top += symbol.height() + 100;
    }
    painter.end();
    ASSERT_LE(top, page.height() + 100);

    // Then every symbol is reported once, the repeated one twice, in the
    // order they stand on the page
    const QStringList expected{first, order, QStringLiteral("5901234123457"), order, second};
    EXPECT_EQ(TextRecognizer::detectBarcodes(page), expected);
    EXPECT_EQ(recognized(page).barcodePayloads, expected);

    // and zbar finds the same symbols (it lists a repeated one once)
    const QString pagePath = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(page.save(pagePath));
    QByteArray zbarOutput;
    ASSERT_TRUE(run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), pagePath},
                    &zbarOutput));
    QStringList zbarPayloads = QString::fromUtf8(zbarOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList sortedExpected = expected;
    sortedExpected.removeDuplicates();
    zbarPayloads.sort();
    sortedExpected.sort();
    EXPECT_EQ(zbarPayloads, sortedExpected);
}

} // namespace

namespace {

TEST(TextRecognizerLanguages, englishFirstThenEachInstalledLanguageOnce)
{
    struct Case {
        QStringList codes;
        QString expected;
    };
    const QList<Case> cases{
        {{}, QStringLiteral("eng")},
        {{QStringLiteral("en")}, QStringLiteral("eng")},
        {{QStringLiteral("el")}, QStringLiteral("eng+ell")},
        {{QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("ES")}, QStringLiteral("eng+spa+fra")},
        {{QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("el")}, QStringLiteral("eng+fra+ell")},
        // No data, no code or no such language: left out.
        {{QStringLiteral("xx"), QStringLiteral(""), QStringLiteral("el")}, QStringLiteral("eng+ell")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognizer::languagesFor(c.codes), c.expected) << c.codes.join(u',').toStdString();
}

TEST(TextRecognizerLanguages, onlyPlainDataNamesAreLookedFor)
{
    EXPECT_TRUE(TextRecognizer::hasLanguageData(QStringLiteral("eng")));
    for (const char* name : {"", "../eng", "eng/..", "/eng", "ENG", "eng.traineddata", "no_such"})
        EXPECT_FALSE(TextRecognizer::hasLanguageData(QString::fromUtf8(name))) << name;
}

TEST(TextRecognizerLanguages, greekWordsAreReadWithGreekData)
{
    ensureGuiApplication();
    // Given Greek print, some of its words made only of letters Latin has
    // too, and one English word
    const QImage receipt = renderedReceipt(QSize(900, 500),
                                           {{QStringLiteral("ΜΙΝΙ ΜΑΡΚΕΤ ΗΛΙΟΣ"), QString(), 80},
                                            {QStringLiteral("ΚΑΦΕΣ ΦΡΕΝΤΟ"), QStringLiteral("3,50"), 160},
                                            {QStringLiteral("ΣΥΝΟΛΟ"), QStringLiteral("3,50"), 240},
                                            {QStringLiteral("VISA"), QStringLiteral("3,50"), 320}},
                                           32);
    const auto textRead = [&](const QString& languages) {
        TextRecognizer engine(languages);
        const auto result = engine.recognizeDocument(receipt);
        EXPECT_TRUE(result.ok()) << languages.toStdString();
        return result.ok() ? textsOf(result->lines).join(u' ') : QString();
    };
    const QString greek = textRead(TextRecognizer::languagesFor({QStringLiteral("el")}));
    // Then it is read in Greek letters, the English word in Latin ones
    for (const char* word : {"ΜΙΝΙ ΜΑΡΚΕΤ ΗΛΙΟΣ", "ΚΑΦΕΣ", "ΣΥΝΟΛΟ", "3,50", "VISA"})
        EXPECT_TRUE(greek.contains(QString::fromUtf8(word))) << word << " in " << greek.toStdString();
    // English alone has no Greek letters to give.
    const QString english = textRead(QStringLiteral("eng"));
    EXPECT_FALSE(english.contains(QString::fromUtf8("ΣΥΝΟΛΟ"))) << english.toStdString();
}

TEST(TextRecognizerLanguages, missingDataFailsTheEngineWithItsName)
{
    TextRecognizer missing(QStringLiteral("eng+no_such"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto result = missing.recognizeDocument(image);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RecognitionError::Kind::engineFailed);
    EXPECT_TRUE(result.error().message.contains(QStringLiteral("eng+no_such")));
}

} // namespace

namespace {

TEST(TextRecognizerLanguages, greekWordsReadInLatinLettersGetTheirGreekLettersBack)
{
    struct Case {
        QStringList lines;
        QStringList expected;
    };
    const QList<Case> cases{
        // On a Greek page: lookalike words become Greek, others stay.
        {strings({"ΣΟΥΠΕΡ MAPKET ΗΛΙΟΣ", "TABEPNA O ΜΗΤΣΟΣ", "VISA 12,50", "ΣΥΝΟΛΟ 12,50"}),
         strings({"ΣΟΥΠΕΡ ΜΑΡΚΕΤ ΗΛΙΟΣ", "ΤΑΒΕΡΝΑ O ΜΗΤΣΟΣ", "VISA 12,50", "ΣΥΝΟΛΟ 12,50"})},
        // Digits, lower case and mixed words are no lookalike words.
        {strings({"ΑΦΜ 094014201", "AB12 Ok ΚΑΦΕ"}), strings({"ΑΦΜ 094014201", "AB12 Ok ΚΑΦΕ"})},
        // A page mostly in Latin letters is left alone.
        {strings({"MINI MARKET", "TOTAL 3.50", "ΚΑΦΕ"}), strings({"MINI MARKET", "TOTAL 3.50", "ΚΑΦΕ"})},
    };
    for (const Case& c : cases) {
        QList<RecognizedLine> lines;
        for (const QString& text : c.lines)
            lines.append(RecognizedLine{text, {}, {}, {}, {}});
        qb::platform::recognition::restoreGreekCapitals(lines);
        EXPECT_EQ(textsOf(lines), c.expected) << c.lines.join(u'|').toStdString();
    }
}

} // namespace

namespace {

using qb::platform::recognition::CharacterReading;

// `text` read with confidence 90 everywhere; `others` gives, for a position,
// the other digits with their confidences ("0:73 8:50").
QList<CharacterReading> readingOf(const QString& text, const QMap<int, const char*>& others)
{
    QList<CharacterReading> characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        CharacterReading character{text[i], 90, {}};
        const QString given = QString::fromUtf8(others.value(int(i), ""));
        for (const QString& other : given.split(u' ', Qt::SkipEmptyParts))
            character.otherDigits.append({other.front(), other.mid(2).toFloat()});
        characters.append(character);
    }
    return characters;
}

TEST(TextRecognizerWords, eachWordTakesItsMostConfidentReading)
{
    using qb::platform::recognition::WordReadings;
    const auto readings = [](const char* words, QList<float> confidences) {
        return WordReadings{QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts), std::move(confidences)};
    };
    struct Case {
        const char* what;
        WordReadings base;
        QList<WordReadings> others;
        const char* expected;
    };
    const Case cases[] = {
        {"a more confident reading wins, a less confident or equal one does not",
         readings("SANYO STATIONERY SHOP", {80, 96, 96}),
         {readings("SANYU STATIONERY SH0P", {90, 90, 96})},
         "SANYU STATIONERY SHOP"},
        {"words pair in order across a word missing and a word added",
         readings("WR. D.T.Y. (M) SON BHD", {80, 40, 88, 70, 90}),
         {readings("MR. (H) SDN * BHD", {90, 70, 90, 99, 95})},
         "MR. D.T.Y. (M) SDN BHD"},
        {"case aside, alike words pair",
         readings("Sanyo Shop", {50, 96}),
         {readings("SANYU", {90})},
         "SANYU Shop"},
        {"unlike words are no readings of each other",
         readings("TOTAL 12.00", {50, 60}),
         {readings("CASH 12.90", {99, 99})},
         "TOTAL 12.90"},
        {"of several readings, the most confident",
         readings("BIGI", {60}),
         {readings("DIGI", {80}), readings("OIGI", {70}), readings("BIG1", {75})},
         "DIGI"},
        {"a reading below 0 is never taken", readings("ONE", {-5}), {readings("ÜNE", {-1})}, "ONE"},
        {"nothing to read against", readings("TEO HENG", {40, 40}), {}, "TEO HENG"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::mostConfidentWords(c.base, c.others).join(u' '),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, twoReadingsThatAgreeOutvoteTheWordKept)
{
    using qb::platform::recognition::WordReadings;
    const auto readings = [](const char* words, QList<float> confidences) {
        return WordReadings{QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts), std::move(confidences)};
    };
    struct Case {
        const char* what;
        const char* words;
        QList<WordReadings> readings;
        const char* expected;
    };
    const Case cases[] = {
        {"two alike readings win whatever their confidence",
         "TANJONGHAS BOOKCENTRE",
         {readings("TANJONGHAS BOOKCENTRE", {91, 89}), readings("TANJONGMAS BOOKCENTRE", {65, 90}),
          readings("TANJONGMAS BOOKCENTRE", {56, 91})},
         "TANJONGMAS BOOKCENTRE"},
        {"one reading alone does not",
         "TANJONGHAS",
         {readings("TANJONGHAS", {91}), readings("TANJONGMAS", {95}), readings("TANJONGNAS", {95})},
         "TANJONGHAS"},
        {"the word kept, read alike by two, stays",
         "SANYU",
         {readings("SANYO", {91}), readings("SANYU", {60}), readings("SANYU", {56})},
         "SANYU"},
        {"the word kept in the other case is no other reading",
         "PLEASE COME",
         {readings("PLEASE come", {90, 90}), readings("PLEASE come", {90, 90})},
         "PLEASE COME"},
        {"a reading with no vote", "ONE", {readings("ÜNE", {-1}), readings("ÜNE", {90})}, "ONE"},
        {"words of another length are no misread letters",
         "Alam,Selangor",
         {readings("Selangor", {90}), readings("Selangor", {90})},
         "Alam,Selangor"},
        {"words pair in order across a word missing",
         "LET RESTAURANT",
         {readings("MEI LET RESTAURANT", {90, 90, 90}), readings("MEI LFT RESTAURANT", {90, 90, 90})},
         "LET RESTAURANT"},
        {"each word on its own",
         "GST LD: 000381399040",
         {readings("GST ID: 000381399040", {90, 90, -1}), readings("GST ID: 000381399040", {90, 90, -1})},
         "GST ID: 000381399040"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            qb::platform::recognition::withOutvotedWords(QString::fromUtf8(c.words).split(u' '), c.readings)
                .join(u' '),
            QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, aDateTheOtherReadingHoldsTakesThePlaceOfNone)
{
    using qb::platform::recognition::WordReadings;
    const auto readings = [](const char* words, QList<float> confidences) {
        return WordReadings{QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts), std::move(confidences)};
    };
    struct Case {
        const char* what;
        const char* words;
        WordReadings other;
        const char* expected;
    };
    const Case cases[] = {
        {"a run-together date takes the other reading's real one, confidence notwithstanding",
         "RECEIPT # 650063300 DATE: 2804/2017",
         readings("RECEIPT # 650063800 DATE: 25/04/2017", {95, 90, 99, 96, 20}),
         "RECEIPT # 650063300 DATE: 25/04/2017"},
        {"a year-first date too", "2017-0425", readings("2017-04-25", {90}), "2017-04-25"},
        {"a real date kept stays", "25/04/2017", readings("28/04/2017", {99}), "25/04/2017"},
        {"no date that cannot be", "2804/2017", readings("28/14/2017", {99}), "2804/2017"},
        {"nor a year far off", "2804/1917", readings("28/04/1917", {99}), "2804/1917"},
        {"a time is no date", "1753:00", readings("17:53:00", {99}), "1753:00"},
        {"an unlike word is no reading", "CASH", readings("25/04/2017", {99}), "CASH"},
        {"a reading below 0 is never taken", "2804/2017", readings("25/04/2017", {-1}), "2804/2017"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            qb::platform::recognition::withRealDates(QString::fromUtf8(c.words).split(u' '), c.other, 2026)
                .join(u' '),
            QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, aYenSignStandsOnlyForAnAmount)
{
    struct Case {
        const char* what;
        const char* words;
        const char* otherReadings; // one character for each yen sign, "_" for none
        const char* expected;
    };
    const Case cases[] = {
        {"before an amount in its word", "TOTAL ¥1,500", "Y", "TOTAL ¥1,500"},
        {"before an amount with cents, after a minus", "DISCOUNT -¥15.90", "Y", "DISCOUNT -¥15.90"},
        {"ending its word before an amount", "TOTAL ¥ 350", "X", "TOTAL ¥ 350"},
        {"after an amount", "1500¥ PAID", "X", "1500¥ PAID"},
        {"alone after an amount at the line's end", "TOTAL 1500 ¥", "X", "TOTAL 1500 ¥"},
        {"ending a word of letters and digits", "INDAH X ,U13/¥", "%", "INDAH X ,U13/%"},
        {"before a code's digits", "FG-¥00226 1 16.80", "Y", "FG-Y00226 1 16.80"},
        {"before a number with a leading zero", "BILL#:¥001-536988", "V", "BILL#:V001-536988"},
        {"ending a word before letters", "(519537-¥) SPEED", "X", "(519537-X) SPEED"},
        {"alone between words", "AMOUNT ¥ TAX", "%", "AMOUNT % TAX"},
        {"alone between a quantity and a price", "1.00 ¥ 15.90 15.90", "X", "1.00 X 15.90 15.90"},
        {"with no other reading, left out", "U13/¥ ¥", "__", "U13/"},
        {"each sign of a line on its own", "¥120 U¥ ¥5", "YXV", "¥120 UX ¥5"},
        {"no sign", "TOTAL 12.00", "", "TOTAL 12.00"},
    };
    for (const Case& c : cases) {
        QList<QChar> readings;
        for (const QChar other : QString::fromUtf8(c.otherReadings))
            readings.append(other == u'_' ? QChar() : other);
        const QStringList placed = qb::platform::recognition::withCurrencySignsPlaced(
            QString::fromUtf8(c.words).split(u' '), readings);
        EXPECT_EQ(placed.join(u' ').trimmed(), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(TextRecognizerWords, aTopLineWordTakesThePagesMoreFrequentSpelling)
{
    struct Case {
        const char* what;
        const char* lines; // "|" between lines
        int topLines;
        const char* expected;
    };
    const Case cases[] = {
        {"one letter apart, spelt otherwise twice below, keeping its case",
         "SANYO STATIONERY SHOP|SANYU SUPPLY SDN BHD|Follow us Sanyu.Stationery", 6,
         "SANYU STATIONERY SHOP|SANYU SUPPLY SDN BHD|Follow us Sanyu.Stationery"},
        {"a tie keeps the top line's spelling", "SANYO SHOP|SANYU SUPPLY", 6, "SANYO SHOP|SANYU SUPPLY"},
        {"two letters apart are other words", "HOUSE OF TEA|HORST|HORST", 6, "HOUSE OF TEA|HORST|HORST"},
        {"short words stay", "COCA BAR|COLA|COLA", 6, "COCA BAR|COLA|COLA"},
        {"of two other spellings, the more frequent", "BERRY CAKES|BERRT|BERRY|BERRT|PERRY|BERRT", 1,
         "BERRT CAKES|BERRT|BERRY|BERRT|PERRY|BERRT"},
        {"only the top lines holding letters change", "12.00|TOTAI|TOTAL|TOTAL|TOTAL|TOTAI", 1,
         "12.00|TOTAL|TOTAL|TOTAL|TOTAL|TOTAI"},
        {"nothing to read against", "MEL LET RESTAURANT", 6, "MEL LET RESTAURANT"},
    };
    for (const Case& c : cases) {
        const QStringList lines = QString::fromUtf8(c.lines).split(u'|');
        EXPECT_EQ(qb::platform::recognition::withPageSpellings(lines, c.topLines).join(u'|'),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, aMisreadWordOfALegalFormIsSetRight)
{
    struct Case {
        const char* what;
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"the first word one letter off", "MR. D.I.Y. (M) SON BHD", "MR. D.I.Y. (M) SDN BHD"},
        {"the second word one letter off", "MR. D.I.Y. (M) SDN BHO", "MR. D.I.Y. (M) SDN BHD"},
        {"another country's form", "ACME PTY LTO", "ACME PTY LTD"},
        {"dots and commas stay", "ACME CO.,LTD. HONG", "ACME CO.,LTD. HONG"},
        {"dots and commas around the letters stay", "ACME CO., LTO.", "ACME CO., LTD."},
        {"each letter keeps its case", "Acme Son Bhd", "Acme Sdn Bhd"},
        {"a digit takes the word's case", "Acme sdn 8hd", "Acme sdn bhd"},
        {"both words off at the line's end", "SUPER SEVEN CASH & CARRY SON 3HD",
         "SUPER SEVEN CASH & CARRY SDN BHD"},
        {"both words off before the company's number", "ONE SON 3HD (1120908-M)", "ONE SDN BHD (1120908-M)"},
        {"both words off inside the line stay", "SON 3HD STORE", "SON 3HD STORE"},
        {"a form as read stays", "ACME PTE LTD", "ACME PTE LTD"},
        {"a longer form", "ACME PRIVATE LIMITEO", "ACME PRIVATE LIMITED"},
        {"two letters off in one word stay", "ACME SDN BXO", "ACME SDN BXO"},
        {"a word of another length stays", "ACME SDN BHDS", "ACME SDN BHDS"},
        {"a word with other signs stays", "ACME SON BH-D", "ACME SON BH-D"},
        {"a line without a form", "TOTAL 12.00", "TOTAL 12.00"},
        {"a faded last word read as a mark", "ONE ONE THREE SEAFOOD SDN 1...",
         "ONE ONE THREE SEAFOOD SDN BHD"},
        {"a faded last word before the company's number", "ACME SDN . (1120908-M)",
         "ACME SDN BHD (1120908-M)"},
        {"a faded last word in small letters", "Acme sdn 1.", "Acme sdn bhd"},
        {"a number after the form's first word stays", "ACME SDN 123", "ACME SDN 123"},
        {"a mark inside the line stays", "SDN 1... STORE", "SDN 1... STORE"},
        {"a first word of two forms tells no second word", "ACME PTY 1.", "ACME PTY 1."},
        {"a form's last word before a mark stays", "ACME LTD 1.", "ACME LTD 1."},
        {"a mark longer than the word stays", "ACME SDN 1.....", "ACME SDN 1....."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::withLegalForms(QString::fromUtf8(c.read)),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, aLetterReadForTwoTouchingOnesIsSplitWhereTheDictionaryKnowsTheWord)
{
    const QStringList known{QStringLiteral("LIAN"),     QStringLiteral("WAN"),  QStringLiteral("barn"),
                            QStringLiteral("cleaning"), QStringLiteral("LIAU"), QStringLiteral("UALI"),
                            QStringLiteral("LIA")};
    const auto isWord = [&](const QString& word) { return known.contains(word); };
    struct Case {
        const char* what;
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"a capital L's foot touching an I reads as U", "UAN", "LIAN"},
        {"r and n run together read as m", "bam", "barn"},
        {"c and l run together read as d", "deaning", "cleaning"},
        {"a word the dictionary knows stays", "WAN", "WAN"},
        {"no known spelling leaves the word as read", "UNO", "UNO"},
        {"two known spellings leave the word as read", "UAU", "UAU"},
        {"a word of two letters stays", "UA", "UA"},
        {"a word with other characters stays", "UAN.", "UAN."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::withTouchingLetters(QString::fromUtf8(c.read), isWord),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, aWordTheDictionaryDoesNotKnowTakesALettersOtherReading)
{
    using qb::platform::recognition::LetterReading;
    const QStringList known{QStringLiteral("BOOKS"), QStringLiteral("BOOTS"), QStringLiteral("Beauty"),
                            QStringLiteral("Total"), QStringLiteral("SANYO")};
    const auto isWord = [&](const QString& word) { return known.contains(word); };
    // `text` read with confidence 90 everywhere; `others` gives, for a
    // position, the other letters with their confidences ("O:60 T:50").
    const auto readingOf = [](const char* text, const QMap<int, const char*>& others) {
        QList<LetterReading> letters;
        const QString word = QString::fromUtf8(text);
        for (qsizetype i = 0; i < word.size(); ++i) {
            LetterReading letter{word[i], 90, {}};
            for (const QString& other :
                 QString::fromUtf8(others.value(int(i), "")).split(u' ', Qt::SkipEmptyParts))
                letter.otherLetters.append({other.front(), other.mid(2).toFloat()});
            letters.append(letter);
        }
        return letters;
    };
    struct Case {
        const char* what;
        const char* read;
        QMap<int, const char*> others;
        const char* expected;
    };
    const Case cases[] = {
        {"one letter's other reading makes a known word", "BODKS", {{2, "O:60"}}, "BOOKS"},
        {"the letter keeps its case", "Tatal", {{1, "O:50"}}, "Total"},
        {"a lower-case reading of a capital", "Heauty", {{0, "b:50"}}, "Beauty"},
        {"of two known words, the one losing the least confidence", "BOOXS", {{3, "K:40 T:70"}}, "BOOTS"},
        {"an other reading below 35 is not taken", "SANYU", {{4, "O:30"}}, "SANYU"},
        {"a known word stays", "BOOTS", {{3, "K:89"}}, "BOOTS"},
        {"the same letter in the other case is no other reading", "TOTAL", {{4, "l:80"}}, "TOTAL"},
        {"no other reading makes a known word", "BHO", {{2, "D:80"}}, "BHO"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::withDictionaryLetter(readingOf(c.read, c.others), isWord),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, digitsAmongCapitalInitialsAreLetters)
{
    struct Case {
        const char* what;
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"a one among initials", "D.1.Y.", "D.I.Y."},
        {"a zero among initials", "C.0.D.", "C.O.D."},
        {"a yen sign among initials", "D.1.¥.", "D.I.Y."},
        {"a yen sign with no letter", "1.¥.", "1.¥."},
        {"initials as read", "D.I.Y.", "D.I.Y."},
        {"no letter at all", "1.0.1.", "1.0.1."},
        {"an amount", "1.00", "1.00"},
        {"other digits", "D.5.Y.", "D.5.Y."},
        {"lower-case letters", "e.1.c.", "e.1.c."},
        {"a word, not initials", "NO.1", "NO.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::initialsRestored(QString::fromUtf8(c.read)),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

TEST(TextRecognizerWords, doubtfulWordsShapedLikeWords)
{
    struct Case {
        const char* what;
        const char* read;
        bool shaped;
    };
    const Case cases[] = {
        {"letters with a mark", "LiM’", true},
        {"a word and its dot", "BHD.", true},
        {"capital initials", "D.I.Y.", true},
        {"two initials", "S.B.", true},
        {"one initial", "D.", false},
        {"two letters", "Ww", false},
        {"mostly marks", "i,:.", false},
        {"lower-case initials", "e.i.c.", false},
        {"initials with a mark", "O.D.’.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::platform::recognition::isWordShaped(QString::fromUtf8(c.read)), c.shaped) << c.what;
}

TEST(TextRecognizerWords, shortWordsOfPrintAboveTheName)
{
    struct Case {
        const char* what;
        const char* words; // as read, one space apart
        QList<float> confidences;
        bool print;
    };
    const Case cases[] = {
        {"a name of short words", "MR. D.I.Y. (M) SDN BHD", {67, 28, 53, 73, 78}, true},
        {"a logo's two fragments", "Gd pan", {65, 67}, false},
        {"one fragment", "Lisp", {56}, false},
        {"a number by hand", "1 3 ol 0 eee", {55, 85, 88, 74, 23}, false},
        {"short words of little confidence", "SDN BHD", {60, 62}, false},
        {"two sure-looking short words", "SDN BHD", {70, 72}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            qb::platform::recognition::holdsShortPrint(QString::fromUtf8(c.words).split(u' '), c.confidences),
            c.print)
            << c.what;
}

// Luminance of one colour as the image conversion gives it.
int luminanceOf(QColor colour)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(colour);
    return pixel.convertToFormat(QImage::Format_Grayscale8).pixelColor(0, 0).red();
}

// A page of `paper` with bars of `print` over a fifth of it (receipt print is
// a few percent of a page and more) and a block of `mark`, a hundredth of it.
QImage printedPage(QColor paper, QColor print, QColor mark)
{
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(paper);
    QPainter painter(&page);
    for (int y = 10; y < 90; y += 10)
        painter.fillRect(20, y, 120, 3, print);
    painter.fillRect(160, 40, 20, 10, mark);
    painter.end();
    return page;
}

TEST(TextRecognizerGrey, colouredPrintKeepsItsContrastAndMarksOfOtherColoursFade)
{
    using qb::platform::recognition::printGrey;
    struct Case {
        const char* what;
        QColor paper;
        QColor print;
        QColor mark;
    };
    const Case cases[] = {
        {"purple dot-matrix print on pink paper, a red stamp", QColor(245, 230, 228), QColor(150, 110, 170),
         QColor(235, 120, 120)},
        {"blue thermal print on white, a red stamp", QColor(250, 250, 253), QColor(110, 110, 190),
         QColor(235, 120, 120)},
        {"dark blue print on white, a red pen", QColor(250, 250, 253), QColor(90, 90, 180),
         QColor(220, 70, 70)},
    };
    for (const Case& c : cases) {
        const QImage grey = printGrey(printedPage(c.paper, c.print, c.mark));
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8) << c.what;
        const int paper = grey.pixelColor(5, 5).red();
        const int print = grey.pixelColor(50, 11).red();
        const int mark = grey.pixelColor(170, 45).red();
        EXPECT_NEAR(paper, luminanceOf(c.paper), 4) << c.what;
        EXPECT_NEAR(print, luminanceOf(c.print), 4) << c.what;
        EXPECT_GE(paper - print, luminanceOf(c.paper) - luminanceOf(c.print) - 4) << c.what;
        // The mark keeps less than half the contrast it has in luminance.
        EXPECT_LT(paper - mark, (luminanceOf(c.paper) - luminanceOf(c.mark)) / 2) << c.what;
    }
}

TEST(TextRecognizerGrey, sparseBlackPrintOfAPhotoOnColouredClothKeepsItsLuminance)
{
    using qb::platform::recognition::printGrey;
    // A receipt over half the photo, its print under 2% of it: the darkest
    // pixels are mostly the cloth's.
    for (const QColor cloth : {QColor(170, 40, 40), QColor(40, 60, 150), QColor(120, 80, 50)}) {
        QImage photo(400, 400, QImage::Format_RGB32);
        photo.fill(cloth);
        QPainter painter(&photo);
        painter.fillRect(0, 0, 220, 400, QColor(240, 240, 238));
        for (int y = 10; y < 390; y += 40)
            painter.fillRect(10, y, 200, 2, QColor(25, 25, 25));
        painter.end();
        const QImage grey = printGrey(photo);
        const QImage luminance = photo.convertToFormat(QImage::Format_Grayscale8);
        EXPECT_EQ(grey.pixelColor(20, 10), luminance.pixelColor(20, 10)) << cloth.name().toStdString();
        EXPECT_LT(grey.pixelColor(20, 10).red() + 20, grey.pixelColor(399, 200).red())
            << cloth.name().toStdString();
    }
}

TEST(TextRecognizerGrey, greyPagesAndBlackPrintOnTintedPaperComeOutAsTheirLuminance)
{
    using qb::platform::recognition::printGrey;
    struct Case {
        const char* what;
        QImage page;
    };
    QImage noisy(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x) {
            const int level = (x * 37 + y * 91) % 256;
            noisy.setPixelColor(x, y, QColor(level, level, level));
        }
    }
    const Case cases[] = {
        {"grey print on grey paper",
         printedPage(QColor(200, 200, 200), QColor(60, 60, 60), QColor(120, 120, 120))},
        {"every grey level", noisy},
        {"already grey", noisy.convertToFormat(QImage::Format_Grayscale8)},
        {"black print on yellowish paper, a red stamp",
         printedPage(QColor(235, 232, 200), QColor(20, 20, 20), QColor(235, 120, 120))},
        {"black print on pink paper, a blue pen",
         printedPage(QColor(245, 230, 228), QColor(30, 25, 28), QColor(90, 90, 200))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printGrey(c.page), c.page.convertToFormat(QImage::Format_Grayscale8)) << c.what;
}

// The installed recognition data of `names` alone, in a folder of its own
// that recognition looks in while this lives.
class PartialData {
public:
    explicit PartialData(const QStringList& names)
        : previous_(qgetenv("TESSDATA_PREFIX"))
        , hadPrevious_(qEnvironmentVariableIsSet("TESSDATA_PREFIX"))
    {
        for (const QString& name : names) {
            const QString file = name + QStringLiteral(".traineddata");
            linked_ = QFile::link(QStringLiteral(TESSDATA_FOLDER "/") + file, dir_.filePath(file)) && linked_;
        }
        qputenv("TESSDATA_PREFIX", dir_.path().toUtf8());
    }
    ~PartialData()
    {
        if (hadPrevious_)
            qputenv("TESSDATA_PREFIX", previous_);
        else
            qunsetenv("TESSDATA_PREFIX");
    }
    PartialData(const PartialData&) = delete;
    PartialData& operator=(const PartialData&) = delete;

    bool linked() const { return dir_.isValid() && linked_; }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
    bool linked_ = true;
};

QStringList linesReadWith(const QStringList& data, const QString& languages, const QImage& image)
{
    const PartialData folder(data);
    EXPECT_TRUE(folder.linked()) << data.join(u' ').toStdString() << " is not installed in " TESSDATA_FOLDER;
    TextRecognizer reader(languages);
    const auto result = reader.recognizeDocument(image);
    EXPECT_TRUE(result.ok()) << (result.ok() ? std::string() : result.error().message.toStdString());
    return result.ok() ? textsOf(result->lines) : QStringList();
}

TEST(TextRecognizerLanguages, latinScriptDataMendsTheShopsNameAndIsNotNeeded)
{
    ensureGuiApplication();
    // Given the top of a real scan whose shop's name is printed large in a
    // face whose U the English data alone takes for an O
    const QImage image(QStringLiteral(QB_TEST_DATA_DIR "/shop-name.jpg"));
    ASSERT_FALSE(image.isNull());
    const QString name = QStringLiteral("SANYU STATIONERY SHOP");

    // When it is read with the Latin script's data installed, then the
    // name is read as printed
    const QStringList withLatin =
        linesReadWith({QStringLiteral("eng"), QStringLiteral("Latin")}, QStringLiteral("eng"), image);
    EXPECT_TRUE(withLatin.contains(name)) << withLatin.join(u'|').toStdString();

    // When that data is missing, then the page is read all the same, line
    // for line
    const QStringList englishOnly = linesReadWith({QStringLiteral("eng")}, QStringLiteral("eng"), image);
    EXPECT_EQ(englishOnly.size(), withLatin.size()) << englishOnly.join(u'|').toStdString() << "\n"
                                                    << withLatin.join(u'|').toStdString();
    EXPECT_TRUE(englishOnly.contains(QStringLiteral("40170 SETIA ALAM")))
        << englishOnly.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(englishOnly.begin(), englishOnly.end(), [](const QString& line) {
        return line.endsWith(QStringLiteral(" STATIONERY SHOP"));
    })) << englishOnly.join(u'|').toStdString();

    // And a page read with languages of another script leaves the Latin
    // script's data alone
    const QStringList greek =
        linesReadWith({QStringLiteral("eng"), QStringLiteral("ell"), QStringLiteral("Latin")},
                      QStringLiteral("eng+ell"), image);
    const QStringList greekOnly =
        linesReadWith({QStringLiteral("eng"), QStringLiteral("ell")}, QStringLiteral("eng+ell"), image);
    EXPECT_EQ(greek, greekOnly);
}

TEST(TextRecognizerDigits, datesAndTimesTakeTheNextReadingsThatMakeThemReal)
{
    struct Case {
        const char* read;
        QMap<int, const char*> others;
        const char* expected;
    };
    const Case cases[] = {
        // Minutes past 59 and a year to come are misread zeros and ones.
        {"13:62:42", {{3, "0:82 8:46"}}, "13:02:42"},
        {"Date:14-02-2618", {{12, "0:73"}}, "Date:14-02-2018"},
        {"29/12/2077", {{8, "1:74 4:68"}}, "29/12/2017"},
        // Two digits change where one is not enough.
        {"72/01/2917", {{0, "2:75"}, {7, "0:78"}}, "22/01/2017"},
        {"2018-13-05", {{5, "0:70"}}, "2018-03-05"},
        // Of two changes that make it real, the likelier digit wins.
        {"13:62", {{3, "0:70 5:85"}}, "13:52"},
        // A real date stays as read, whatever the other readings.
        {"26/03/2018", {{1, "8:78"}}, "26/03/2018"},
        {"01/16/2017", {{4, "0:58"}}, "01/16/2017"},
        // Other readings below the least confidence are not taken, and a
        // date no change makes real stays as read.
        {"13:62", {{3, "0:40"}}, "13:62"},
        {"45/45/2018", {{0, "3:80"}}, "45/45/2018"},
        // Digits in longer runs are no dates or times.
        {"123:62", {{4, "0:80"}}, "123:62"},
        // A year long before the receipt could be read is a misread digit.
        {"13/07/2007", {{8, "1:77"}}, "13/07/2017"},
        {"13/07/2047", {{8, "0:66 1:63"}}, "13/07/2017"},
        {"13/07/2007", {}, "13/07/2007"},
    };
    for (const Case& c : cases) {
        const QString read = QString::fromUtf8(c.read);
        EXPECT_EQ(qb::platform::recognition::withPlausibleDatesAndTimes(readingOf(read, c.others), 2026),
                  QString::fromUtf8(c.expected))
            << c.read;
    }
}

TEST(TextRecognizerDigits, aDateSeparatorReadAsASpaceIsTheOther)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"01:34PM 568019 05 02-18", "01:34PM 568019 05-02-18"},
        {"DATE 27/03 2018 10:02", "DATE 27/03/2018 10:02"},
        {"05 02/2019", "05/02/2019"},
        // No real date, a year out of range, or a space for both separators.
        {"45 02-18", "45 02-18"},
        {"05 02-48", "05 02-48"},
        {"05 02-2007", "05 02-2007"},
        {"05 02 18", "05 02 18"},
        // Separators of amounts and times, and digits of longer runs.
        {"12 10.18", "12 10.18"},
        {"3.12 10-18", "3.12 10-18"},
        {"112 10-18", "112 10-18"},
        {"12 10-181", "12 10-181"},
        {"05 02-18:30", "05 02-18:30"},
        // One-digit days and months are as often counts or codes.
        {"2 10-18", "2 10-18"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::withSeparatorsForSpaces(QString::fromUtf8(c.text), 2026),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(TextRecognizerDigits, theReadingSurerOfItsDateKeepsIt)
{
    using qb::platform::recognition::WordReadings;
    struct Case {
        WordReadings kept;
        WordReadings other;
        bool expected;
    };
    const auto words = [](const char* text) { return QString::fromUtf8(text).split(u' '); };
    const Case cases[] = {
        // The other reading's line is surer, its date less so.
        {{words("Cp: 545497 10-05-17"), {20, 30, 60}}, {words("G2: 565497 16-05-17"), {40, 90, 52}}, true},
        {{words("Cp: 545497 10-05-17"), {20, 30, 50}}, {words("G2: 565497 16-05-17"), {40, 90, 52}}, false},
        // The same date, however written, or no date on one side.
        {{words("10-05-17"), {60}}, {words("«10/05/17"), {50}}, false},
        {{words("10-05-17"), {60}}, {words("16-05"), {50}}, false},
        {{words("45-05-17"), {60}}, {words("16-05-17"), {50}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::keepsSurerDate(c.kept, c.other, 2026), c.expected)
            << c.kept.words.join(u' ').toStdString() << " / " << c.other.words.join(u' ').toStdString();
    }
}

TEST(TextRecognizerDigits, numbersTwoOtherReadingsAgreeOnOutvoteTheFirst)
{
    struct Case {
        std::vector<const char*> texts;
        std::vector<const char*> second;
        std::vector<const char*> third;
        std::vector<const char*> expected;
    };
    const auto strings = [](const std::vector<const char*>& texts) {
        QStringList list;
        for (const char* text : texts)
            list.append(QString::fromUtf8(text));
        return list;
    };
    const Case cases[] = {
        // Two readings alike outvote the first, number by number, and the
        // words around the numbers stay.
        {{"TOTAL", "110.60"}, {"110.00"}, {"110.00"}, {"TOTAL", "110.00"}},
        {{"TOTAL ROUNDED  RM 7,15"}, {"7.15"}, {"7.15"}, {"TOTAL ROUNDED  RM 7.15"}},
        {{"Date: 20-08-2018 13:11"},
         {"20", "06", "2018", "13", "11"},
         {"20", "06", "2018", "13", "17"},
         {"Date: 20-06-2018 13:11"}},
        // Numbers the other two read differently stay as first read.
        {{"CASH 12.00"}, {"12.90"}, {"12.06"}, {"CASH 12.00"}},
        // Readings holding more or fewer numbers are not compared.
        {{"2 x 3.50 7.00"}, {"2", "3.50"}, {"2", "3.50"}, {"2 x 3.50 7.00"}},
        {{"2 x 3.50"}, {"2", "3.80", "7"}, {"2", "3.80"}, {"2 x 3.50"}},
        {{"THANK YOU"}, {}, {}, {"THANK YOU"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::withOutvotedNumbers(strings(c.texts), strings(c.second),
                                                                 strings(c.third)),
                  strings(c.expected))
            << c.texts.front();
    }
}

TEST(TextRecognizerDigits, anAmountOfOneDecimalTakesTheLastDigitAnotherReadingGives)
{
    struct Case {
        std::vector<const char*> texts;
        std::vector<const char*> second;
        std::vector<const char*> expected;
    };
    const auto strings = [](const std::vector<const char*>& texts) {
        QStringList list;
        for (const char* text : texts)
            list.append(QString::fromUtf8(text));
        return list;
    };
    const Case cases[] = {
        // The digit broken into a sign comes back; numbers without a point
        // ("6ST" for "GST") are not compared.
        {{"Total Sales (Inclusive 6ST) RH 141.5¢"}, {"141.50"}, {"Total Sales (Inclusive 6ST) RH 141.50¢"}},
        {{"TOTAL", "71.0"}, {"2", "71.00"}, {"TOTAL", "71.00"}},
        // Numbers of two decimals, or another reading that is not the same
        // number with one more digit, stay.
        {{"CASH 12.00"}, {"12.06"}, {"CASH 12.00"}},
        {{"Qty 2.0 3.50"}, {"2.5", "3.50"}, {"Qty 2.0 3.50"}},
        {{"Total 71.0"}, {"77.00"}, {"Total 71.0"}},
        // Readings holding more or fewer such numbers are not compared.
        {{"Total 71.0"}, {"71.00", "1.00"}, {"Total 71.0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::platform::recognition::withLostDecimals(strings(c.texts), strings(c.second)),
                  strings(c.expected))
            << c.texts.front();
    }
}

// `texts` as strings.
QStringList stringsOf(const std::vector<const char*>& texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Amounts with their other readings, the amount first in each list.
qb::platform::recognition::AmountReadings amountReadings(const std::vector<std::vector<const char*>>& lists)
{
    qb::platform::recognition::AmountReadings readings;
    for (const std::vector<const char*>& list : lists) {
        const QStringList texts = stringsOf(list);
        readings.insert(texts.front(), texts.mid(1));
    }
    return readings;
}

TEST(TextRecognizerDigits, amountsHaveTheOtherReadingsOfADigitOrTwo)
{
    struct Case {
        const char* read;
        QMap<int, const char*> others;
        std::vector<std::vector<const char*>> expected;
    };
    const Case cases[] = {
        // One digit's readings by likelihood, then two digits' together.
        {"9.60", {{2, "0:45 8:31"}}, {{"9.60", "9.00", "9.80"}}},
        {"RM404.00", {{2, "1:60"}, {6, "6:55"}}, {{"404.00", "104.00", "404.60", "104.60"}}},
        {"38.38", {{1, "0:52"}, {4, "0:48"}}, {{"38.38", "30.38", "38.30", "30.30"}}},
        // Readings below the least confidence, amounts without two decimals
        // and digits of dates give nothing.
        {"9.60", {{2, "0:29"}}, {}},
        {"71.0", {{0, "1:80"}}, {}},
        {"14-02-2018", {{1, "1:80"}}, {}},
        {"2,305.80", {{0, "1:80"}}, {}},
    };
    for (const Case& c : cases) {
        const auto readings =
            qb::platform::recognition::amountReadingsOf(readingOf(QString::fromUtf8(c.read), c.others));
        EXPECT_EQ(readings, amountReadings(c.expected)) << c.read;
    }
}

TEST(TextRecognizerDigits, datesHaveTheRealDatesOfADigitsOtherReading)
{
    struct Case {
        const char* read;
        QMap<int, const char*> others;
        std::vector<std::vector<const char*>> expected;
    };
    const Case cases[] = {
        // By likelihood, from a confidence of 20; one digit at a time.
        {"01/16/2017", {{4, "0:25 4:9"}}, {{"01/16/2017", "01/10/2017"}}},
        {"01/16/2017", {{1, "7:60"}, {4, "0:25"}}, {{"01/16/2017", "07/16/2017", "01/10/2017"}}},
        {"2018-02-16", {{9, "4:30"}}, {{"2018-02-16", "2018-02-14"}}},
        // Only real dates, of years not far back.
        {"20/06/2018", {{3, "9:80"}}, {}},
        {"13/07/2017", {{8, "0:80"}}, {}},
        // Readings below 20, and words holding no date, give nothing.
        {"01/16/2017", {{4, "0:19"}}, {}},
        {"13:02:42", {{3, "6:80"}}, {}},
    };
    for (const Case& c : cases) {
        const auto readings =
            qb::platform::recognition::dateReadingsOf(readingOf(QString::fromUtf8(c.read), c.others), 2026);
        EXPECT_EQ(readings, amountReadings(c.expected)) << c.read;
    }
}

TEST(TextRecognizerDigits, aDateTakesTheReadingThatAnotherLineHolds)
{
    struct Case {
        std::vector<const char*> lines;
        std::vector<std::vector<const char*>> readings;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        // The date printed again, in another form, mends its misread digit.
        {{"VE0514 Date: 01/16/2017", "DD: 01-10-2017 11:07"},
         {{"01/16/2017", "07/16/2017", "01/10/2017"}},
         {"VE0514 Date: 01/10/2017", "DD: 01-10-2017 11:07"}},
        // A date standing elsewhere as read stays, and so does one whose
        // other readings stand nowhere, or one with no other readings.
        {{"Date 01/16/2017", "Due 01/10/2017", "Paid 01/16/2017"},
         {{"01/16/2017", "01/10/2017"}},
         {"Date 01/16/2017", "Due 01/10/2017", "Paid 01/16/2017"}},
        {{"Date 01/16/2017", "Due 02/10/2017"},
         {{"01/16/2017", "01/10/2017"}},
         {"Date 01/16/2017", "Due 02/10/2017"}},
        {{"Date 01/16/2017", "Due 01/10/2017"}, {}, {"Date 01/16/2017", "Due 01/10/2017"}},
    };
    for (const Case& c : cases) {
        const QStringList lines = stringsOf(c.lines);
        EXPECT_EQ(qb::platform::recognition::withDatesFoundElsewhere(lines, amountReadings(c.readings)),
                  stringsOf(c.expected))
            << lines.join(u'|').toStdString();
    }
}

TEST(TextRecognizerDigits, anAmountTakesTheReadingThatOtherLinesHold)
{
    struct Case {
        std::vector<const char*> lines;
        std::vector<std::vector<const char*>> readings;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        // The total printed again elsewhere mends its misread digit.
        {{"Cash Bill 9.00", "Total 9.00", "Rounded Total (RM): 9.60"},
         {{"9.60", "9.80", "9.00"}},
         {"Cash Bill 9.00", "Total 9.00", "Rounded Total (RM): 9.00"}},
        // As read on two lines, the other reading on more.
        {{"8 x 13.00 104.00", "Subtotal 404.00", "Total 404,00", "Payment 104.00"},
         {{"404.00", "104.00"}, {"404,00", "104,00"}},
         {"8 x 13.00 104.00", "Subtotal 104.00", "Total 104,00", "Payment 104.00"}},
        // On one other line only, or on no more lines than the amount as
        // read, an amount stays; so does one with no other readings.
        {{"Total 30.30", "TOTAL: 38.38"}, {{"38.38", "30.30"}}, {"Total 30.30", "TOTAL: 38.38"}},
        {{"Cash 5.00", "Due 5.00", "Tax 6.00", "Paid 6.00", "Total 6.00"},
         {{"6.00", "5.00"}},
         {"Cash 5.00", "Due 5.00", "Tax 6.00", "Paid 6.00", "Total 6.00"}},
        {{"Total 9.00", "Cash 9.00", "Change 9.60"}, {}, {"Total 9.00", "Cash 9.00", "Change 9.60"}},
        // An amount of one decimal takes the digit that makes the amount
        // two other lines hold, and only one such digit.
        {{"Rice 71.00(S)", "1 Item 71.00", "TOTAL 71.0", "Cash 71.00"},
         {},
         {"Rice 71.00(S)", "1 Item 71.00", "TOTAL 71.00", "Cash 71.00"}},
        {{"Pork 1.0 12.00", "Tea 2.0 1.00"}, {}, {"Pork 1.0 12.00", "Tea 2.0 1.00"}},
        {{"A 5.0", "B 5.00", "C 5.00", "D 5.05", "E 5.05"},
         {},
         {"A 5.0", "B 5.00", "C 5.00", "D 5.05", "E 5.05"}},
        // Two amounts each the other's reading need a line more.
        {{"Qty 1.00 1.00", "Item 1.00", "Round 0.00", "GST 0.00"},
         {{"0.00", "1.00"}, {"1.00", "0.00"}},
         {"Qty 1.00 1.00", "Item 1.00", "Round 0.00", "GST 0.00"}},
    };
    for (const Case& c : cases) {
        const QStringList lines = stringsOf(c.lines);
        EXPECT_EQ(qb::platform::recognition::withAmountsFoundElsewhere(lines, amountReadings(c.readings)),
                  stringsOf(c.expected))
            << lines.join(u'|').toStdString();
    }
}

} // namespace
