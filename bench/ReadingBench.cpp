// What reading a receipt costs: 50 receipt photos of 2,000 × 3,000 pixels and
// 50 text PDFs. Per file: the whole recognition road through a reader
// process, recognition alone, the grouping into rows and the rule reader,
// side by side with the `tesseract` command on the same pictures in the same
// run; and the text-layer road of the PDFs.

#include "Platform/Foundation/Date.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "QBExtraction/Reading/ReceiptRules.h"
#include "QBExtraction/Reading/TextReader.h"
#include "QBExtraction/Reading/TextRows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace qb;
using namespace qb::extraction;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 50;

void ensureGui()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TALLYWORTH_READER"))
        qputenv("TALLYWORTH_READER", QB_READER);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

QStringList receiptText(std::mt19937& rng, int index)
{
    static const char* shops[] = {"CORNER MARKET", "HARBOR HARDWARE", "BLUE DOOR CAFE", "NORTHSIDE PHARMACY",
                                  "GREEN VALLEY FOODS"};
    static const char* items[] = {"COFFEE BEANS", "WHOLE MILK 2L", "SOURDOUGH LOAF", "BANANAS 1KG",
                                  "OLIVE OIL",    "PAPER TOWELS",  "DISH SOAP",      "CHEDDAR 400G",
                                  "EGGS DOZEN",   "ORANGE JUICE",  "RICE 2KG",       "PASTA 500G",
                                  "TOMATOES",     "BATTERIES AA",  "LIGHT BULB"};
    std::uniform_int_distribution<int> cents(99, 2999);
    QStringList lines{
        QString::fromUtf8(shops[index % 5]),
        QStringLiteral("%1 MAIN ST").arg(100 + index),
        QStringLiteral("SPRINGFIELD, IL 62701"),
        QStringLiteral("(217) 555-%1").arg(1000 + index),
        QStringLiteral("12/%1/2026  14:%2").arg(1 + index % 28, 2, 10, QLatin1Char('0')).arg(10 + index % 50),
        QString()};
    long long subtotal = 0;
    for (int i = 0; i < 14; ++i) {
        const int price = cents(rng);
        subtotal += price;
        lines.append(QStringLiteral("%1|%2.%3")
                         .arg(QString::fromUtf8(items[(index + i) % 15]))
                         .arg(price / 100)
                         .arg(price % 100, 2, 10, QLatin1Char('0')));
    }
    const long long tax = subtotal * 8 / 100;
    auto money = [](long long c) {
        return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0'));
    };
    lines << QString() << QStringLiteral("SUBTOTAL|%1").arg(money(subtotal))
          << QStringLiteral("TAX|%1").arg(money(tax)) << QStringLiteral("TOTAL|%1").arg(money(subtotal + tax))
          << QString() << QStringLiteral("VISA XXXX XXXX XXXX %1").arg(1000 + index * 37 % 9000)
          << QStringLiteral("THANK YOU FOR SHOPPING");
    return lines;
}

// Lines with "|" are drawn with their second half against the right margin.
void drawReceipt(QPainter& painter, const QStringList& lines, const QRectF& area, double lineHeight)
{
    double y = area.top() + lineHeight;
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) {
            painter.drawText(QPointF(area.left(), y), line);
        } else {
            painter.drawText(QPointF(area.left(), y), line.left(bar));
            painter.drawText(QRectF(area.left(), y - lineHeight, area.width(), lineHeight * 1.2),
                             Qt::AlignRight | Qt::AlignBottom, line.mid(bar + 1));
        }
        y += lineHeight;
    }
}

struct Corpus {
    QTemporaryDir dir;
    QStringList photos; // JPEG files
    QList<QByteArray> photoBytes;
    QList<QByteArray> pdfs;

    Corpus()
    {
        ensureGui();
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> tilt(-3, 3);
        for (int i = 0; i < kFiles; ++i) {
            const QStringList lines = receiptText(rng, i);
            // A receipt on a grey table, photographed from above and a little askew.
            QImage photo(2000, 3000, QImage::Format_RGB32);
            photo.fill(QColor(120, 118, 112));
            {
                QPainter painter(&photo);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(1000, 1500);
                painter.rotate(tilt(rng));
                painter.translate(-1000, -1500);
                painter.fillRect(QRectF(300, 150, 1400, 2700), QColor(246, 244, 238));
                QFont font(QStringLiteral("DejaVu Sans Mono"));
                font.setPixelSize(44);
                painter.setFont(font);
                painter.setPen(QColor(30, 30, 30));
                drawReceipt(painter, lines, QRectF(360, 200, 1280, 2600), 80);
            }
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            photo.save(&buffer, "JPEG", 85);
            const QString path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(jpeg);
            photos.append(path);
            photoBytes.append(jpeg);

            QByteArray pdf;
            QBuffer pdfBuffer(&pdf);
            pdfBuffer.open(QIODevice::WriteOnly);
            {
                QPdfWriter writer(&pdfBuffer);
                writer.setPageSize(QPageSize(QPageSize::Letter));
                writer.setResolution(72);
                QPainter painter(&writer);
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(11);
                painter.setFont(font);
                drawReceipt(painter, lines, QRectF(72, 40, 400, 700), 16);
            }
            pdfs.append(pdf);
        }
    }
};

Corpus& corpus()
{
    static Corpus* made = new Corpus;
    return *made;
}

struct Timings {
    std::vector<double> ms;
    void add(Clock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    void report(benchmark::State& state) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        state.counters["ms_per_file"] = sorted.empty() ? 0 : sum / double(sorted.size());
        state.counters["median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters["worst_ms"] = sorted.empty() ? 0 : sorted.back();
    }
};

// Rows of every photo, recognised once, for the rows-and-rules benchmarks.
const QList<QList<TextRows::Piece>>& recognisedPieces()
{
    static const QList<QList<TextRows::Piece>> pieces = [] {
        QList<QList<TextRows::Piece>> all;
        platform::recognition::TextRecognizer recognizer;
        for (const QString& path : corpus().photos) {
            QImage image(path);
            auto document = recognizer.recognizeDocument(image);
            QList<TextRows::Piece> page;
            if (document.ok()) {
                for (const auto& line : document->lines)
                    page.append({line.text, line.topLeft, line.topRight, line.bottomLeft, line.bottomRight});
            }
            all.append(page);
        }
        return all;
    }();
    return pieces;
}

void BM_ReadingPhotoRoad(benchmark::State& state)
{
    Corpus& files = corpus();
    TextReader::prewarm();
    Timings timings;
    int unread = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : files.photoBytes) {
            const auto start = Clock::now();
            const auto result = TextReader::read(bytes, false);
            timings.add(Clock::now() - start);
            unread += result.ok() ? 0 : 1;
        }
    }
    timings.report(state);
    state.counters["unread"] = unread;
}
BENCHMARK(BM_ReadingPhotoRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadingTesseractCommand(benchmark::State& state)
{
    Corpus& files = corpus();
    Timings timings;
    for (auto _ : state) {
        for (const QString& path : files.photos) {
            const auto start = Clock::now();
            QProcess process;
            process.start(QStringLiteral("tesseract"), {path, QStringLiteral("stdout")});
            process.waitForFinished(-1);
            timings.add(Clock::now() - start);
            if (process.exitCode() != 0)
                state.SkipWithError("the tesseract command failed");
        }
    }
    timings.report(state);
}
BENCHMARK(BM_ReadingTesseractCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadingRecognitionOnly(benchmark::State& state)
{
    Corpus& files = corpus();
    platform::recognition::TextRecognizer recognizer;
    QList<QImage> images;
    for (const QString& path : files.photos)
        images.append(QImage(path));
    (void)recognizer.recognizeDocument(images.front()); // load the engine outside the timing
    Timings timings;
    for (auto _ : state) {
        for (const QImage& image : images) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(recognizer.recognizeDocument(image));
            timings.add(Clock::now() - start);
        }
    }
    timings.report(state);
}
BENCHMARK(BM_ReadingRecognitionOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadingRows(benchmark::State& state)
{
    const auto& pages = recognisedPieces();
    for (auto _ : state) {
        for (const auto& pieces : pages)
            benchmark::DoNotOptimize(TextRows::rows(pieces));
    }
    state.counters["us_per_file"] = benchmark::Counter(
        double(pages.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadingRows)->Unit(benchmark::kMicrosecond);

void BM_ReadingRules(benchmark::State& state)
{
    QList<QStringList> rows;
    for (const auto& pieces : recognisedPieces())
        rows.append(TextRows::rows(pieces));
    const foundation::Date reference = foundation::Date::now();
    for (auto _ : state) {
        for (const QStringList& page : rows)
            benchmark::DoNotOptimize(ReceiptRules::read(page, core::RegionProfile::unitedStates, reference));
    }
    state.counters["per_file"] = benchmark::Counter(
        double(rows.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadingRules)->Unit(benchmark::kMillisecond);

void BM_ReadingTextPdfRoad(benchmark::State& state)
{
    Corpus& files = corpus();
    const bool warm = state.range(0) != 0;
    if (warm)
        TextReader::prewarm();
    Timings timings;
    int unread = 0;
    for (auto _ : state) {
        for (const QByteArray& pdf : files.pdfs) {
            const auto start = Clock::now();
            const auto result = TextReader::read(pdf, true);
            timings.add(Clock::now() - start);
            unread += result.ok() ? 0 : 1;
        }
    }
    timings.report(state);
    state.counters["unread"] = unread;
}
// Cold first (the text layer alone), then warm (page 1 recognised as well).
BENCHMARK(BM_ReadingTextPdfRoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
