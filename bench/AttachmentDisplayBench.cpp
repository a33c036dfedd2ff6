// What the receipt grid and the preview pane cost the GUI thread:
//  - the grid over 10,000 receipts, each with a stored thumbnail, scrolled
//    from the top to the last receipt a page height at a time, painting
//    each time and loading the next page of rows as the last card comes on
//    screen; "slowest_turn_ms" is the longest turn of the GUI thread in its
//    own CPU time (on a busy machine the wall time of a turn also counts
//    the time the thread waited for a processor), "slowest_wall_ms" the
//    same in wall time, "turns_over_16ms" how many CPU turns took longer;
//  - the preview pane showing a 3,000 by 4,000 photo: from the selection to
//    the rendered picture being shown ("shown_ms", the manual time, median
//    reported), and the longest GUI turn meanwhile.

#include "QBUI/AttachmentDisplay/AttachmentPreviewContent.h"
#include "QBUI/AttachmentDisplay/ReceiptPreviewPane.h"
#include "QBUI/ReceiptList/ReceiptGrid.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include "LibraryFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace qb;

namespace {

using bench::median;
using bench::threadMilliseconds;

// A photo-like picture: a slip with lines of "text" on noise, so that its
// JPEG is as large as a camera's.
QImage slip(QSize size, int seed)
{
    // RGB32 has no meaningful alpha, so the noise loop below sets the top byte of each random
    // pixel to 0xFF.
    QImage image(size, QImage::Format_RGB32);
    // The hue depends on the seed alone: seed 10 gives 370 % 360 = 10. As 37 and 360 share no
    // factor, seeds 0 to 359 all give different hues.
    image.fill(QColor::fromHsv(seed * 37 % 360, 40, 200));
    QPainter painter(&image);
    painter.fillRect(
        QRect(size.width() / 8, size.height() / 20, size.width() * 3 / 4, size.height() * 9 / 10),
        QColor(250, 248, 240));
    // A fixed seed makes the same picture on every run, so that results can be compared between
    // runs.
    QRandomGenerator random(seed);
    // At 800 pixels high the lines run from y = 80 to below 720, 20 apart, which makes 32 of them.
    // The lower bound of 4 keeps the step from reaching zero on a very small picture, where the
    // loop would never end.
    for (int y = size.height() / 10; y < size.height() * 9 / 10; y += std::max(4, size.height() / 40))
        painter.fillRect(size.width() / 6, y, int(size.width() * (0.3 + random.bounded(0.4))),
                         std::max(1, size.height() / 90), Qt::black);
    // The painter must let go of the image before its pixels are written directly and it is
    // returned.
    painter.end();
    // One random pixel for every 60 of the area: 8,000 for a 600 by 800 slip, 200,000 for a 3,000
    // by 4,000 photo. Positions may repeat, so slightly fewer pixels can change.
    for (int i = 0; i < size.width() * size.height() / 60; ++i)
        image.setPixel(random.bounded(size.width()), random.bounded(size.height()),
                       random.generate() | 0xFF000000);
    return image;
}

QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

// A library in a temporary directory. The constructor reports failure only through `receipts`,
// which is then empty, so callers compare its size with the count they asked for before touching
// `model`, which may be null. Members are destroyed in reverse order: the model goes before the
// settings it refers to, and the directory goes last.
struct DisplayLibrary {
    QTemporaryDir dir;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<foundation::Defaults> defaults;
    std::unique_ptr<ui::LibraryModel> model;
    QList<QUuid> receipts;

    // `count` receipts, each with one file: `files` distinct files (taken in
    // turn) with thumbnails made as attaching makes them.
    DisplayLibrary(int count, const QList<QImage>& files)
    {
        defaults = std::make_unique<foundation::Defaults>(dir.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
        if (!opened)
            return;
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        QList<capture::AttachmentActions::PreparedFile> prepared;
        for (const QImage& image : files) {
            capture::AttachmentActions::PreparedFile file;
            file.bytes = jpeg(image);
            file.kind = capture::FileKind::jpeg;
            file.contentType = capture::contentType(file.kind);
            file.sha256 = QString(64, u'0');
            // Encoded once for each distinct file and then shared by its receipts, so 10,000
            // receipts over 40 files cost 40 thumbnails. Scaling keeps the proportions within a
            // square of the maximum size.
            file.thumbnail = capture::Thumbnailer::jpegData(
                image.scaled(capture::Thumbnailer::maximumPixelSize, capture::Thumbnailer::maximumPixelSize,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation));
            prepared.append(file);
        }
        {
            // This context lives only in the inner block, so it is gone, with everything saved,
            // before the model is made on the same container.
            objectstore::ModelContext context(*container);
            for (int i = 0; i < count; ++i) {
                // Totals run from 10 to 99 and start over: i = 89 gives 99, i = 90 gives 10.
                auto receipt = core::Receipt::make(foundation::Decimal(10 + i % 90), QStringLiteral("USD"));
                context.insert(receipt);
                receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
                // The files are taken in turn: with 40 of them, receipt 40 gets file 0 again.
                // `files` must not be empty when `count` is above zero, or the remainder divides
                // by zero.
                capture::AttachmentActions::attachPrepared(prepared[i % prepared.size()], *receipt);
                receipts.append(receipt->id());
                // Saves after receipts 499, 999 and so on, which bounds the unsaved changes held
                // at once. A failed save clears the list, so a partly filled library counts as
                // none.
                if (i % 500 == 499 && !context.save().ok()) {
                    receipts.clear();
                    return;
                }
            }
            // Stores what the batches left over; a library of 4 receipts is saved only here.
            if (!context.save().ok()) {
                receipts.clear();
                return;
            }
        }
        ui::LibraryModel::Timing timing;
        timing.saveDelay = std::chrono::seconds(60);
        timing.billsDelay = std::chrono::seconds(60);
        timing.searchIndicatorDelay = std::chrono::seconds(60);
        model = std::make_unique<ui::LibraryModel>(container, false, QString(), *defaults, timing);
        QApplication::processEvents();
    }
};

void BM_GridScroll10000WithThumbnails(benchmark::State& state)
{
    bench::ensureApplication();
    QList<QImage> files;
    for (int i = 0; i < 40; ++i)
        files.append(slip(QSize(600, 800), i));
    // Static, so it is built once, outside the timed part, and reused if the function is called
    // again.
    static DisplayLibrary library(10'000, files);
    if (library.receipts.size() != 10'000) {
        state.SkipWithError("the library could not be made");
        return;
    }
    for (auto _ : state) {
        library.model->reload();
        QApplication::processEvents();
        ui::ReceiptActions actions(*library.model);
        ui::ReceiptGrid grid(*library.model, actions, nullptr);
        grid.resize(1000, 700);
        grid.show();
        QApplication::processEvents();
        QScrollBar* bar = grid.verticalScrollBar();
        std::vector<double> turns;
        std::vector<double> walls;
        QElapsedTimer clock;
        clock.start();
        // Both tests are needed. The bar can stand at its maximum while rows are still to be
        // loaded, and once the last rows are in, the maximum can lie further down.
        while (library.model->rows().size() < library.model->matchingCount() ||
               bar->value() < bar->maximum()) {
            QElapsedTimer wall;
            wall.start();
            const double cpu = threadMilliseconds();
            bar->setValue(bar->value() + bar->pageStep());
            // repaint() draws at once, so the cost of painting falls inside this turn rather than
            // a later one.
            grid.viewport()->repaint();
            QApplication::processEvents();
            turns.push_back(threadMilliseconds() - cpu);
            walls.push_back(wall.nsecsElapsed() / 1e6);
            // Checked between turns; it ends the run if the remaining rows never arrive.
            if (clock.elapsed() > 600'000) {
                state.SkipWithError("the grid did not reach its end in 10 minutes");
                return;
            }
        }
        // The thumbnails of the last screen arrive, and are drawn.
        double settleLongest = 0;
        // Handling one round's results can start further background work, hence several rounds.
        // The CPU reading is taken after both pools are idle, and the result is kept apart from
        // the scrolling turns.
        for (int round = 0; round < 5; ++round) {
            qb::ui::BackgroundWork::pool().waitForDone();
            QThreadPool::globalInstance()->waitForDone();
            const double cpu = threadMilliseconds();
            QApplication::processEvents();
            grid.viewport()->repaint();
            settleLongest = std::max(settleLongest, threadMilliseconds() - cpu);
        }
        // Covers scrolling and settling, waits for the pools included, but not the making of the
        // grid or its first screen.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const int last = static_cast<int>(library.model->rows().size()) - 1;
        state.counters["rows"] = static_cast<double>(library.model->rows().size());
        state.counters["turns"] = static_cast<double>(turns.size());
        state.counters["slowest_turn_ms"] = *std::max_element(turns.begin(), turns.end());
        state.counters["median_turn_ms"] = median(turns);
        state.counters["slowest_wall_ms"] = *std::max_element(walls.begin(), walls.end());
        state.counters["median_wall_ms"] = median(walls);
        state.counters["walls_over_16ms"] =
            static_cast<double>(std::count_if(walls.begin(), walls.end(), [](double t) { return t > 16; }));
        state.counters["turns_over_16ms"] =
            static_cast<double>(std::count_if(turns.begin(), turns.end(), [](double t) { return t > 16; }));
        state.counters["settle_turn_ms"] = settleLongest;
        state.counters["last_card_picture"] = grid.showsPicture(library.model->rows()[last]->id()) ? 1 : 0;
    }
}
BENCHMARK(BM_GridScroll10000WithThumbnails)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_PreviewPanePhoto3000x4000(benchmark::State& state)
{
    bench::ensureApplication();
    QList<QImage> photos;
    for (int i = 0; i < 4; ++i)
        photos.append(slip(QSize(3000, 4000), i));
    static DisplayLibrary library(4, photos);
    if (library.receipts.size() != 4) {
        state.SkipWithError("the library could not be made");
        return;
    }
    ui::ReceiptPreviewPane pane(*library.model);
    pane.resize(700, 520);
    pane.show();
    QApplication::processEvents();
    std::vector<double> shown;
    double longestBlock = 0;
    int next = 0;
    for (auto _ : state) {
        // Twelve iterations show each of the four receipts three times, never the same one twice
        // running.
        const QUuid id = library.receipts[next++ % library.receipts.size()];
        QElapsedTimer clock;
        clock.start();
        double cpu = threadMilliseconds();
        library.model->setSelection({id});
        longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
        // The state is tested after the repaint, so a picture that arrives during a pass is also
        // drawn before the clock is read. Waiting for the background counts in the clock but not
        // in `longestBlock`, which is CPU time.
        while (pane.preview().showing() != ui::AttachmentPreviewContent::Showing::picture) {
            cpu = threadMilliseconds();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            pane.preview().repaint();
            longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
            if (clock.elapsed() > 10'000) {
                state.SkipWithError("the picture did not arrive");
                return;
            }
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1e3);
        shown.push_back(ms);
        // The smooth picture for the pane's size follows; not timed.
        qb::ui::BackgroundWork::pool().waitForDone();
        // With both pools idle, no leftover work competes with the next iteration. Delivering the
        // results below still counts towards `longestBlock`.
        QThreadPool::globalInstance()->waitForDone();
        cpu = threadMilliseconds();
        QApplication::processEvents();
        pane.preview().repaint();
        longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
        // Clears the pane; a picture left showing could end the next iteration's wait at once.
        library.model->setSelection({});
        QApplication::processEvents();
    }
    // Reached only when every iteration succeeded, since the failure above returns first.
    state.counters["shown_ms"] = median(shown);
    state.counters["slowest_shown_ms"] = *std::max_element(shown.begin(), shown.end());
    state.counters["longest_block_ms"] = longestBlock;
}
BENCHMARK(BM_PreviewPanePhoto3000x4000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

} // namespace
