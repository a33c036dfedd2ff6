// What reading one receipt file costs end to end: the whole pipeline
// (`ReceiptExtractor::read` without a model: text, rules, merge) on 50
// receipt photos of 2,000 × 3,000 pixels and 50 text PDFs, each file timed
// next to `TextReader::read` alone on the same bytes, so the difference is
// what the pipeline adds to the text reader.

#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/TextReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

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
        QStringLiteral("12/%1/2025  14:%2").arg(1 + index % 28, 2, 10, QLatin1Char('0')).arg(10 + index % 50),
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
    QList<QByteArray> photos; // JPEG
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
            photos.append(jpeg);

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
    void report(benchmark::State& state, const std::string& prefix) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters[prefix + "_median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters[prefix + "_worst_ms"] = sorted.empty() ? 0 : sorted.back();
    }
};

// Each file through the text reader alone, then through the pipeline; the
// two alternate so both see the same warm reader processes.
void comparePipeline(benchmark::State& state, const QList<QByteArray>& files, bool isPDF)
{
    TextReader::prewarm();
    const ReceiptExtractor extractor(core::RegionProfile::unitedStates, nullptr);
    Timings textOnly;
    Timings pipeline;
    int unread = 0;
    int withTotal = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : files) {
            auto start = Clock::now();
            const auto text = TextReader::read(bytes, isPDF);
            textOnly.add(Clock::now() - start);
            start = Clock::now();
            const auto read = extractor.read(bytes, isPDF);
            pipeline.add(Clock::now() - start);
            unread += (text.ok() ? 0 : 1) + (read.ok() ? 0 : 1);
            if (read.ok() && read->valueForField(core::ExtractedReceipt::Field::total))
                ++withTotal;
        }
    }
    textOnly.report(state, "text");
    pipeline.report(state, "pipeline");
    state.counters["unread"] = unread;
    state.counters["with_total"] = withTotal;
}

void BM_PipelinePhotos(benchmark::State& state)
{
    comparePipeline(state, corpus().photos, false);
}
BENCHMARK(BM_PipelinePhotos)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PipelineTextPdfs(benchmark::State& state)
{
    comparePipeline(state, corpus().pdfs, true);
}
BENCHMARK(BM_PipelineTextPdfs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
