/*
 * Makes synthetic receipts for benchmarks to read, with the same text drawn twice by one routine:
 * onto a tilted photo and onto a PDF page. One random generator runs through the whole
 * construction, giving a receipt's prices and then its photo's tilt, so an added or moved draw
 * changes the receipts after it. Entry i of the three lists belongs to the same receipt. The
 * application object must exist before text is painted, so the constructor sets it up first.
 */
#include "ReceiptCorpus.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <random>

namespace qb::bench {

namespace {

constexpr int kFiles = 50;

// An existing GUI application is kept, and the environment then stays as it was.
void ensureGui()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Qt picks its platform plugin while the application is constructed, so this has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TALLYWORTH_READER"))
        qputenv("TALLYWORTH_READER", QB_READER);
    // QGuiApplication keeps a reference to argc and the argv pointers, so they must live as long
    // as it does.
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
        // Fourteen of the fifteen items appear, none twice: index 3 starts at BANANAS 1KG, wraps
        // around and leaves out SOURDOUGH LOAF. A price of 1205 cents becomes 12.05.
        lines.append(QStringLiteral("%1|%2.%3")
                         .arg(QString::fromUtf8(items[(index + i) % 15]))
                         .arg(price / 100)
                         .arg(price % 100, 2, 10, QLatin1Char('0')));
    }
    // Whole cents, rounded down: a subtotal of 20006 gives 1600, shown as 16.00.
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
    // y is a text baseline, so the first one lies a full line below the top.
    double y = area.top() + lineHeight;
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) {
            painter.drawText(QPointF(area.left(), y), line);
        } else {
            painter.drawText(QPointF(area.left(), y), line.left(bar));
            // The box ends 0.2 line heights below the baseline, leaving room for descenders so
            // that both halves look level.
            painter.drawText(QRectF(area.left(), y - lineHeight, area.width(), lineHeight * 1.2),
                             Qt::AlignRight | Qt::AlignBottom, line.mid(bar + 1));
        }
        y += lineHeight;
    }
}

} // namespace

ReceiptCorpus::ReceiptCorpus()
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
            // Turns the drawing about the image's centre, which is also the centre of the paper.
            painter.translate(1000, 1500);
            painter.rotate(tilt(rng));
            painter.translate(-1000, -1500);
            painter.fillRect(QRectF(300, 150, 1400, 2700), QColor(246, 244, 238));
            QFont font(QStringLiteral("DejaVu Sans Mono"));
            font.setPixelSize(44);
            painter.setFont(font);
            painter.setPen(QColor(30, 30, 30));
            // 27 lines of 80 take 2160 of the 2600 available; nothing here clips or wraps a longer
            // list.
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
            // The inner scope ends the painter and then the writer, completing the PDF before its
            // bytes are stored.
            QPdfWriter writer(&pdfBuffer);
            writer.setPageSize(QPageSize(QPageSize::Letter));
            // At 72 dpi one painter unit is one point.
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

const ReceiptCorpus& receiptCorpus()
{
    // Built on the first call and never destroyed, so the reference stays valid until the process
    // ends.
    static ReceiptCorpus* made = new ReceiptCorpus;
    return *made;
}

} // namespace qb::bench
