// What showing a receipt's files in the inspector costs the GUI thread: the
// attachment preview and strip are moved from receipt to receipt of a
// library whose receipts hold three files each (a phone photo, a scanned
// PDF page and a smaller photo), as the selection moves down the list.
//  - "gui_ms": the time setReceipt() of both views takes on the GUI thread
//    (the manual time of the benchmark; the median is reported);
//  - "thumbnails_ms": until the preview and every thumbnail of the strip
//    show their pictures (decoded off the GUI thread);
//  - "longest_block_ms": the longest stretch the GUI thread was busy, taking
//    each answer from the background and painting included, until the
//    full-size picture was shown, in the thread's own CPU time (on a busy
//    machine the wall time of a step also counts the time the thread
//    waited for a processor, a scheduler tick of 4 ms and more);
//  - "longest_wall_ms": the same in wall time.
// Pictures are drawn by reader processes, as in the application.

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/Inspector/Attachments/AttachmentPreview.h"
#include "QBUI/Inspector/Attachments/AttachmentStrip.h"
#include "QBUI/Inspector/Attachments/AttachmentThumbnail.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBUI/Capture/ReaderFileParser.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "LibraryFixture.h"
#include "PdfWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace qb;

namespace {

using bench::median;
using bench::threadMilliseconds;

constexpr int receiptCount = 24;

QByteArray jpeg(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 40, 240));
    QPainter painter(&image);
    // Lines of "text" and noise, so that the file is as large as a photo's.
    QRandomGenerator random(seed);
    for (int y = size.height() / 12; y < size.height() * 11 / 12; y += size.height() / 40)
        painter.fillRect(size.width() / 10, y, int(size.width() * (0.4 + random.bounded(0.5))),
                         size.height() / 80, Qt::black);
    for (int i = 0; i < size.width() * size.height() / 50; ++i)
        image.setPixel(random.bounded(size.width()), random.bounded(size.height()),
                       random.generate() | 0xFF000000);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

QByteArray scannedPage(int seed)
{
    testsupport::pdf::PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    QByteArray content = "BT /F1 11 Tf 72 720 Td (Invoice " + QByteArray::number(seed) + ") Tj ET\n";
    for (int line = 0; line < 40; ++line)
        content += "BT /F1 10 Tf 72 " + QByteArray::number(690 - line * 15) + " Td (Item " +
                   QByteArray::number(line) + " ........ " + QByteArray::number(line * 3 + seed) +
                   ".00) Tj ET\n";
    const int stream = pdf.add(testsupport::pdf::PdfWriter::stream(content));
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int page = pdf.add("<< /Type /Page /Parent " + QByteArray::number(pages) +
                             " 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(stream) +
                             " 0 R /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    return pdf.build(catalog);
}

using bench::useReaders;

struct AttachmentLibrary {
    QTemporaryDir dir;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<foundation::Defaults> defaults;
    std::unique_ptr<ui::LibraryModel> model;
    QList<std::shared_ptr<core::Receipt>> receipts;

    AttachmentLibrary()
    {
        defaults = std::make_unique<foundation::Defaults>(dir.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
        if (!opened)
            return;
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        ui::LibraryModel::Timing timing;
        timing.saveDelay = std::chrono::seconds(60);
        model = std::make_unique<ui::LibraryModel>(container, false, QString(), *defaults, timing);
        auto& context = model->mainContext();
        for (int i = 0; i < receiptCount; ++i) {
            auto receipt = core::Receipt::make(foundation::Decimal(10 + i), QStringLiteral("USD"));
            context.insert(receipt);
            for (const QByteArray& file :
                 {jpeg(QSize(3024, 4032), i), scannedPage(i), jpeg(QSize(1200, 1600), i + 100)})
                (void)capture::AttachmentActions::attachData(file, QStringLiteral("scan"), *receipt);
            receipts.append(receipt);
        }
        if (!context.save().ok())
            receipts.clear();
    }
};

bool thumbnailsShown(const ui::AttachmentPreview& preview, const ui::AttachmentStrip& strip)
{
    if (preview.showing() != ui::AttachmentPreview::Showing::picture)
        return false;
    const auto thumbnails = strip.findChildren<ui::AttachmentThumbnail*>();
    return thumbnails.size() == 3 &&
           std::all_of(thumbnails.begin(), thumbnails.end(), [](auto* t) { return !t->picture().isNull(); });
}

void BM_InspectorAttachmentsOfNextReceipt(benchmark::State& state)
{
    useReaders();
    static AttachmentLibrary library;
    if (library.receipts.size() != receiptCount) {
        state.SkipWithError("the library could not be made");
        return;
    }
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* preview = new ui::AttachmentPreview(*library.model, &pane);
    auto* strip = new ui::AttachmentStrip(*library.model, &pane);
    column->addWidget(preview, 1);
    column->addWidget(strip);
    pane.resize(360, 560);
    pane.show();
    QApplication::processEvents();

    std::vector<double> gui;
    std::vector<double> thumbnails;
    double longestBlock = 0;
    double longestWall = 0;
    int next = 0;
    for (auto _ : state) {
        // Past the cache of full-size pictures: every receipt is new to it.
        ui::AttachmentPictures::imageCache().clear();
        const auto& receipt = library.receipts[next++ % receiptCount];
        QElapsedTimer total;
        total.start();
        QElapsedTimer clock;
        clock.start();
        double cpu = threadMilliseconds();
        preview->setReceipt(receipt);
        strip->setReceipt(receipt);
        const double set = clock.nsecsElapsed() / 1e6;
        longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
        longestWall = std::max(longestWall, set);
        state.SetIterationTime(set / 1000);
        gui.push_back(set);

        double shown = -1;
        while (total.elapsed() < 10000) {
            clock.restart();
            cpu = threadMilliseconds();
            QApplication::processEvents(QEventLoop::AllEvents);
            longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
            longestWall = std::max(longestWall, clock.nsecsElapsed() / 1e6);
            if (shown < 0 && thumbnailsShown(*preview, *strip))
                shown = total.nsecsElapsed() / 1e6;
            if (shown >= 0 && preview->showsFullPicture())
                break;
        }
        if (shown < 0 || !preview->showsFullPicture()) {
            state.SkipWithError("the pictures did not arrive");
            return;
        }
        thumbnails.push_back(shown);
    }
    state.counters["gui_ms"] = median(gui);
    state.counters["thumbnails_ms"] = median(thumbnails);
    state.counters["longest_block_ms"] = longestBlock;
    state.counters["longest_wall_ms"] = longestWall;
}

} // namespace

BENCHMARK(BM_InspectorAttachmentsOfNextReceipt)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(48);

namespace {

// Turns of the event loop for `milliseconds`, the longest in the thread's
// CPU time (waiting for events does not count).
double longestTurnFor(int milliseconds)
{
    double longest = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        const double cpu = threadMilliseconds();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        longest = std::max(longest, threadMilliseconds() - cpu);
    }
    return longest;
}

// The whole inspector beside the selection: one receipt after another is
// selected, each with three files. "fill_ms" is the time from the selection
// change to the editor showing the receipt (the manual time; median
// reported); "longest_block_ms" the longest turn of the GUI thread in the
// 150 ms after, pictures arriving from the background included.
void BM_InspectorNextReceipt(benchmark::State& state)
{
    useReaders();
    static AttachmentLibrary library;
    if (library.receipts.size() != receiptCount) {
        state.SkipWithError("the library could not be made");
        return;
    }
    QApplication::processEvents();
    ui::ReceiptActions actions(*library.model);
    ui::ReceiptInspector inspector(*library.model, actions, nullptr);
    inspector.resize(340, 900);
    inspector.show();
    QApplication::processEvents();
    std::vector<double> fills;
    double longestBlock = 0;
    int next = 0;
    for (auto _ : state) {
        ui::AttachmentPictures::imageCache().clear();
        const auto& receipt = library.receipts[next++ % receiptCount];
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadMilliseconds();
        library.model->setSelection({receipt->id()});
        QApplication::processEvents();
        const double fill = clock.nsecsElapsed() / 1e6;
        longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
        state.SetIterationTime(fill / 1000);
        fills.push_back(fill);
        if (inspector.content() != ui::ReceiptInspector::Content::editor) {
            state.SkipWithError("the inspector did not show the receipt");
            return;
        }
        longestBlock = std::max(longestBlock, longestTurnFor(150));
    }
    state.counters["fill_ms"] = median(fills);
    state.counters["longest_block_ms"] = longestBlock;
}

// Confirm and Next through 100 receipts needing review, each with a
// category: the time of each step until the next receipt is shown.
void BM_InspectorConfirmAndNext(benchmark::State& state)
{
    bench::ensureApplication();
    constexpr int count = 100;
    QTemporaryDir dir;
    foundation::Defaults defaults(dir.filePath(QStringLiteral("Settings.json")));
    auto opened = core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
    if (!opened) {
        state.SkipWithError("the library could not be made");
        return;
    }
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    ui::LibraryModel::Timing timing;
    timing.saveDelay = std::chrono::milliseconds(500);
    ui::LibraryModel model(container, false, QString(), defaults, timing);
    auto& context = model.mainContext();
    auto category = core::ReceiptCategory::make(QStringLiteral("Office"), QStringLiteral("paperclip"),
                                                QStringLiteral("#0A84FF"));
    context.insert(category);
    for (int i = 0; i < count; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(10 + i), QStringLiteral("USD"));
        context.insert(receipt);
        receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
        receipt->setCategory(category);
        receipt->setReviewState(core::ReviewState::needsReview);
    }
    if (!context.save().ok()) {
        state.SkipWithError("the receipts could not be saved");
        return;
    }
    model.setScope(core::ReceiptFilter::Scope::needsReview());
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ui::ReceiptActions actions(model);
    ui::ReceiptInspector inspector(model, actions, nullptr);
    inspector.resize(340, 900);
    inspector.show();
    if (model.rows().isEmpty()) {
        state.SkipWithError("nothing needs review");
        return;
    }
    model.setSelection({model.rows().first()->id()});
    QApplication::processEvents();
    std::vector<double> steps;
    double slowest = 0;
    int confirmed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count && inspector.content() == ui::ReceiptInspector::Content::editor; ++i) {
            QElapsedTimer step;
            step.start();
            inspector.editor()->confirmAndNext();
            QApplication::processEvents();
            steps.push_back(step.nsecsElapsed() / 1e6);
            slowest = std::max(slowest, steps.back());
            ++confirmed;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["confirmed"] = confirmed;
    state.counters["median_step_ms"] = median(steps);
    state.counters["slowest_step_ms"] = slowest;
}

} // namespace

BENCHMARK(BM_InspectorNextReceipt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(48);
BENCHMARK(BM_InspectorConfirmAndNext)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
