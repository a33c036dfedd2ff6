// Taking 200 mixed files in (photos of 2,000 × 3,000, text PDFs, e-mail
// messages) through the capture coordinator until every receipt is read,
// with the GUI thread's longest block, beside the same files read one after
// another by the reader alone (as read-receipt reads them), and the time to
// render one e-mail message in its renderer process.

#include "LibraryFixture.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCapture/Email/EmailRenderProcess.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBUI/Capture/ReaderFileParser.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "TextLayerPdf.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace qb::bench {
namespace {

// QB_BENCH_INTAKE_FIFTHS=1 takes a fifth of the files, for a quick look.
int scaled(int count)
{
    const int fifths = qEnvironmentVariableIntValue("QB_BENCH_INTAKE_FIFTHS");
    // An unset variable reads as 0 and leaves the count whole, as does anything outside 1 to 4.
    // With 1, the 60, 120 and 20 files become 12, 24 and 4.
    return fifths > 0 && fifths < 5 ? count * fifths / 5 : count;
}
const int kPhotos = scaled(60);
const int kPdfs = scaled(120);
const int kEmails = scaled(20);

// Draws one JPEG receipt. The index sets the texts, date and order of items; the generator gives
// the tilt and then eight prices, so the photos are the same in each run as long as they are made
// in the same order.
QByteArray receiptPhoto(int index, std::mt19937& rng)
{
    // A till receipt photographed on a table: paper a little darker at one
    // side, the print in a monospaced face, slightly turned.
    QImage image(2000, 3000, QImage::Format_RGB32);
    image.fill(QColor(120, 110, 100));
    QPainter painter(&image);
    // Moves the origin to the middle of the image, turns, and moves it back. Without this the
    // sheet would turn about the top left corner.
    painter.translate(1000, 1500);
    // A whole number of degrees from -2 to 2. The cast comes before the subtraction because the
    // generator's numbers are unsigned, and 0 - 2 would wrap round to a huge value.
    painter.rotate(static_cast<double>(rng() % 5) - 2.0);
    painter.translate(-1000, -1500);
    QLinearGradient paper(0, 0, 2000, 0);
    paper.setColorAt(0, QColor(250, 249, 245));
    paper.setColorAt(1, QColor(225, 222, 214));
    painter.fillRect(QRect(300, 200, 1400, 2600), paper);
    painter.setPen(QColor(35, 35, 40));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(54);
    painter.setFont(font);
    const QStringList items = {QStringLiteral("BREAD"),  QStringLiteral("MILK"),   QStringLiteral("COFFEE"),
                               QStringLiteral("APPLES"), QStringLiteral("CHEESE"), QStringLiteral("EGGS")};
    int y = 360;
    const auto line = [&](const QString& text) {
        painter.drawText(380, y, text);
        y += 90;
    };
    line(QStringLiteral("HARBOUR MARKET %1").arg(index));
    line(QStringLiteral("12 QUAY STREET"));
    // The day stays within 1 to 28, which March has, and the minute within 0 to 59, both padded to
    // two digits: index 30 gives 2026-03-03 10:30.
    line(QStringLiteral("2026-03-%1 10:%2")
             .arg(1 + index % 28, 2, 10, QLatin1Char('0'))
             .arg(index % 60, 2, 10, QLatin1Char('0')));
    y += 60;
    // Summed in whole cents from the prices as they are printed, so the total on the receipt
    // agrees with its lines exactly.
    int cents = 0;
    for (int i = 0; i < 8; ++i) {
        // From 0.99 to 19.98. Eight of them come to 159.84 at most, so the total fits the three
        // places kept for whole units.
        const int price = 99 + static_cast<int>(rng() % 1900);
        cents += price;
        // The name is padded to 14 characters and the units to 3, which lines the prices up in a
        // monospaced face. The cents are filled with a zero: 1205 prints as 12.05 and not 12.5.
        // With six names for eight lines, two names come twice.
        line(QStringLiteral("%1 %2.%3")
                 .arg(items[(index + i) % items.size()], -14)
                 .arg(price / 100, 3)
                 .arg(price % 100, 2, 10, QLatin1Char('0')));
    }
    y += 60;
    line(
        QStringLiteral("TOTAL          %1.%2").arg(cents / 100, 3).arg(cents % 100, 2, 10, QLatin1Char('0')));
    line(QStringLiteral("CARD **** %1").arg(1000 + index));
    // Ends the drawing before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// A message of two parts, an HTML order and a PDF invoice in base64, which agree on a total of
// 30.00 (24.00 and 6.00). The index goes into the subject, the file name and the PDF's text, so
// the messages differ. Headers end with an empty line, and base64 has no hyphen, so the boundary
// cannot turn up inside the PDF's data.
QByteArray emailWithInvoice(int index)
{
    return "From: Orders <orders@example.com>\r\nTo: me@example.com\r\nSubject: Your invoice " +
           QByteArray::number(index) +
           "\r\nDate: Tue, 03 Mar 2026 09:15:00 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
           "--XX\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><head><style>td{padding:4px}</style></head><body><h2>Lighthouse Books</h2>"
           "<p>Thank you for your order.</p><table><tr><td>Atlas</td><td>24.00</td></tr>"
           "<tr><td>Postage</td><td>6.00</td></tr><tr><td><b>Total</b></td><td><b>30.00</b></td></tr>"
           "</table></body></html>\r\n"
           "--XX\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"invoice-" +
           QByteArray::number(index) + ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           testsupport::textLayerPdf({2},
                                     "LIGHTHOUSE BOOKS INVOICE " + QByteArray::number(index) + " TOTAL 30.00")
               .toBase64() +
           "\r\n--XX--\r\n";
}

// Writes the files once into a temporary directory and keeps their paths by kind, so the
// benchmarks below read the same bytes.
struct MixedFiles {
    QTemporaryDir dir;
    QStringList photos;
    QStringList pdfs;
    QStringList emails;

    MixedFiles()
    {
        // One generator runs through the photos in order, so a photo's tilt and prices depend on
        // how many were made before it.
        std::mt19937 rng(11);
        for (int i = 0; i < kPhotos; ++i)
            photos << write(QStringLiteral("photo-%1.jpg").arg(i), receiptPhoto(i, rng));
        // Totals run from 10.40 to 59.40 and start again after 50 files; the number after the name
        // tells the files apart.
        for (int i = 0; i < kPdfs; ++i)
            pdfs << write(QStringLiteral("receipt-%1.pdf").arg(i),
                          testsupport::textLayerPdf({30}, "CORNER CAFE " + QByteArray::number(i) +
                                                              " LATTE 3.80 TOTAL " +
                                                              QByteArray::number(10 + i % 50) + ".40"));
        for (int i = 0; i < kEmails; ++i)
            emails << write(QStringLiteral("order-%1.eml").arg(i), emailWithInvoice(i));
    }

    // Returns the full path. The file is closed as the function ends, so its bytes are written out
    // before a reader opens it.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // Goes up to the largest count and leaves out a kind that has run out. With the full counts,
    // the first 20 rounds give a PDF, a photo and a message, the next 40 a PDF and a photo, and
    // the last 60 a PDF each.
    QStringList all() const
    {
        QStringList mixed;
        // Interleaved, as a person's downloads folder holds them.
        for (int i = 0; i < std::max({kPhotos, kPdfs, kEmails}); ++i) {
            if (i < kPdfs)
                mixed << pdfs[i];
            if (i < kPhotos)
                mixed << photos[i];
            if (i < kEmails)
                mixed << emails[i];
        }
        return mixed;
    }

    // Made at the first call, so a run that leaves these benchmarks out does not pay for the
    // files. The photos are painted with text, which needs the application object: call
    // useReaders() first.
    static MixedFiles& shared()
    {
        static MixedFiles files;
        return files;
    }
};

// Sets up what reading needs, in this order: the application, the paths of the two helper
// programs, then the parser. A path already in the environment is kept, so a run can be pointed at
// other programs. Calling it again changes nothing more.
void useReaders()
{
    ensureApplication();
    if (qEnvironmentVariableIsEmpty("TALLYWORTH_READER"))
        qputenv("TALLYWORTH_READER", QB_READER);
    if (qEnvironmentVariableIsEmpty("TALLYWORTH_EMAIL_RENDERER"))
        qputenv("TALLYWORTH_EMAIL_RENDERER", QB_EMAIL_RENDERER);
    static ui::ReaderFileParser parser(extraction::ReaderPool::shared());
    // The static's initialiser runs once, however many benchmarks call this. The parser is itself
    // a static and not on the heap, so the shared pointer gets a deleter that does nothing.
    static const bool installed = [] {
        capture::FileParser::install(
            std::shared_ptr<capture::FileParser>(&parser, [](capture::FileParser*) {}));
        return true;
    }();
    (void)installed;
}

// Imports the files into a new, empty library and runs the event loop until settled() holds. The
// order of the locals matters: the coordinator is destroyed before the model it works on, and the
// temporary directory last.
void BM_IntakeTwoHundredMixedFilesUntilRead(benchmark::State& state)
{
    useReaders();
    MixedFiles& files = MixedFiles::shared();
    const QStringList paths = files.all();
    double longestBlock = 0;
    qint64 done = 0;
    qint64 failed = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        foundation::Defaults defaults(dir.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
        if (!opened.ok()) {
            state.SkipWithError("the library could not be made");
            return;
        }
        std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
        ui::LibraryModel model(container, false, QString(), defaults, ui::LibraryModel::Timing{});
        ui::CaptureCoordinator capture(model);
        capture.setUsesAppleIntelligence(false);

        // Every receipt made is read (done or failed) and nothing is still
        // being attached or queued.
        const auto settled = [&] {
            // Asked first, as it needs no query: while files are queued or being attached, the
            // store is not counted at all.
            if (capture.isAttaching() || capture.queuedCount() > 0)
                return false;
            auto counted = model.mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
            auto waiting = model.mainContext().fetchCount(
                objectstore::FetchDescriptor::of<core::Receipt>(objectstore::Expression::listContains(
                    objectstore::Expression::list(
                        QStringList{QStringLiteral("pending"), QStringLiteral("reading")}),
                    objectstore::Expression::root().member(QStringLiteral("extractionStateRaw")))));
            // Both counts are needed. Waiting can be 0 while some files have no receipt yet, and
            // the full number of receipts can be there while some are still unread. A receipt
            // whose reading failed is no longer waiting, so it does not hold up the end.
            return counted.ok() && waiting.ok() && *counted == kPhotos + kPdfs + kEmails && *waiting == 0;
        };
        // Measures as runUntil does, but with a longer limit, a rarer question whether it is done,
        // and a note of each long block.
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QElapsedTimer clock;
        qint64 lastTick = 0;
        double longest = 0;
        int turns = 0;
        // Blocks of the GUI thread longer than a frame, with when they ended
        // and what the coordinator was doing, printed when QB_BENCH_VERBOSE is set.
        struct Block {
            double ms;
            double atSeconds;
            int queued;
            bool attaching;
        };
        std::vector<Block> blocks;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double gap = (now - lastTick) / 1e6;
            longest = std::max(longest, gap);
            if (gap > 16)
                blocks.push_back({gap, now / 1e9, capture.queuedCount(), capture.isAttaching()});
            // Taken before settled() runs below, so the time of those two counts falls into the
            // next gap and can itself show as a block.
            lastTick = now;
            // Counting costs a little; ask every 100 ticks.
            if (++turns % 100 == 0 && settled())
                loop.quit();
        });
        // When this ends the loop, settled() is still false and the check after the measuring
        // reports it.
        QTimer::singleShot(30 * 60'000, &loop, &QEventLoop::quit);
        clock.start();
        capture.importFiles(paths);
        // The gaps are counted from here, so the import call is not taken for the first of them.
        // Its time is kept apart as importMs.
        lastTick = clock.nsecsElapsed();
        const double importMs = lastTick / 1e6;
        tick.start();
        loop.exec();
        // Because the end is looked for at each hundredth tick, the time can be about a tenth of a
        // second or more over the true one.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // The import call runs before the first tick, so no gap holds it; it is compared here as a
        // block of its own. The count of blocks over 16 ms leaves it out.
        longestBlock = std::max(longest, importMs);
        state.counters["importCallMs"] = importMs;
        state.counters["blocksOver16ms"] = static_cast<double>(blocks.size());
        if (qEnvironmentVariableIsSet("QB_BENCH_VERBOSE")) {
            for (const Block& block : blocks)
                std::fprintf(stderr, "block %.1f ms ending at %.2f s, %d queued, %s\n", block.ms,
                             block.atSeconds, block.queued, block.attaching ? "attaching" : "attached");
        }
        auto doneCount = model.mainContext().fetchCount(
            objectstore::FetchDescriptor::of<core::Receipt>(objectstore::Expression::compare(
                objectstore::Expression::Comparison::equal,
                objectstore::Expression::root().member(QStringLiteral("extractionStateRaw")),
                objectstore::Expression::constant(QStringLiteral("done")))));
        // If the count itself fails, done is -1, which no real count gives, and notDone comes to
        // one more than the number of files: 201 for 200.
        done = doneCount.ok() ? *doneCount : -1;
        // Holds the receipts whose reading failed and, after a timeout, also those not yet read.
        failed = kPhotos + kPdfs + kEmails - done;
        if (!settled())
            state.SkipWithError("the files were not all read within 30 minutes");
    }
    state.counters["guiLongestBlockMs"] = longestBlock;
    state.counters["done"] = static_cast<double>(done);
    state.counters["notDone"] = static_cast<double>(failed);
    state.counters["files"] = kPhotos + kPdfs + kEmails;
}
BENCHMARK(BM_IntakeTwoHundredMixedFilesUntilRead)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

// The photos and PDFs read one after another by the reader alone, as
// read-receipt reads them (e-mail messages are rendered first, below).
void BM_IntakeSameFilesReadOneAfterAnother(benchmark::State& state)
{
    useReaders();
    MixedFiles& files = MixedFiles::shared();
    const extraction::ReceiptExtractor extractor(core::RegionProfile::unitedStates, nullptr);
    qint64 read = 0;
    for (auto _ : state) {
        // Set back in each iteration, so the counter tells the files of one pass and can be
        // compared with the number of files.
        read = 0;
        for (const QStringList* list : {&files.pdfs, &files.photos}) {
            for (const QString& path : *list) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                // The flag for a PDF comes from the name's ending, which MixedFiles writes in
                // lower case.
                if (extractor.read(file.readAll(), path.endsWith(QLatin1String(".pdf"))))
                    ++read;
            }
        }
    }
    state.counters["read"] = static_cast<double>(read);
    // 180 with the full counts, as the messages are not in this pass; bear that in mind when its
    // time is set beside the intake's 200.
    state.counters["files"] = kPhotos + kPdfs;
}
// Wall-clock time, so that the seconds can be compared with the intake's, which are taken from a
// clock as well.
BENCHMARK(BM_IntakeSameFilesReadOneAfterAnother)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_IntakeEmailRenderedToPdf(benchmark::State& state)
{
    // As the application renders a message: in a renderer process of its
    // own, started for the message, web engine and all.
    useReaders();
    // The same message each time, so differences between the iterations come from the rendering
    // and not from the input.
    const QByteArray raw = emailWithInvoice(1);
    double slowest = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject context;
        QElapsedTimer clock;
        clock.start();
        bool made = false;
        // The callback refers to this iteration's locals, which stay alive because the loop below
        // does not return before the callback has quit it. It sets no limit of its own, so the
        // renderer has to answer after a failure too.
        capture::EmailRenderProcess::render(raw, false, 720, &context,
                                            [&](foundation::Result<QByteArray, QString> outcome) {
                                                made = outcome.ok();
                                                loop.quit();
                                            });
        loop.exec();
        // Taken from before the request until its answer is back, so it includes starting the
        // process.
        const double seconds = clock.nsecsElapsed() / 1e9;
        slowest = std::max(slowest, seconds * 1e3);
        state.SetIterationTime(seconds);
        if (!made) {
            state.SkipWithError("the message was not rendered");
            return;
        }
    }
    // The worst of the ten, beside the average that the library reports.
    state.counters["slowestMs"] = slowest;
}
BENCHMARK(BM_IntakeEmailRenderedToPdf)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace qb::bench
