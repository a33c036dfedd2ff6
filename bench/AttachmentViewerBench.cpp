// How long the attachment window takes to show page 1 of a large PDF: a
// scan of about 20 MB, each page an A4 photograph at 300 dpi embedded as a
// JPEG, as a phone scanner app writes it.
//  - the manual time: from making the window to page 1 drawn on it (the
//    bytes read from the store and the page drawn by a reader process, as
//    in the application); the median is reported;
//  - "pdf_mb": the file's size;
//  - "longest_block_ms": the longest stretch the GUI thread was busy
//    meanwhile, in the thread's own CPU time.

#include "QBUI/AttachmentDisplay/AttachmentViewer.h"
#include "QBUI/AttachmentDisplay/PDFAttachmentView.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBUI/Capture/ReaderFileParser.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "LibraryFixture.h"
#include "PdfWriter.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace qb;

namespace {

using bench::median;
using bench::threadMilliseconds;

constexpr qint64 targetBytes = 20LL * 1024 * 1024;

// A photographed A4 page: paper with lines of print, shading and sensor
// noise, so that it compresses as a real photograph does.
QByteArray pagePhoto(int seed)
{
    const QSize size(2480, 3508);
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int shade = 225 + (y * 20 / size.height());
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(24)) - 12;
            const int v = std::clamp(shade + n - (x * 12 / size.width()), 0, 255);
            line[x] = qRgb(v, v, std::max(0, v - 6));
        }
    }
    QPainter painter(&image);
    for (int y = 300; y < size.height() - 300; y += 70)
        painter.fillRect(200, y, int(size.width() * (0.3 + random.bounded(0.55))), 26, QColor(30, 30, 34));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG", 88) ? bytes : QByteArray();
}

QByteArray largeScan()
{
    testsupport::pdf::PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    QByteArray kids;
    int count = 0;
    qint64 total = 0;
    while (total < targetBytes) {
        const QByteArray photo = pagePhoto(count + 1);
        const int image = pdf.add(testsupport::pdf::PdfWriter::stream(
            photo, "/Type /XObject /Subtype /Image /Width 2480 /Height 3508 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8 /Filter /DCTDecode"));
        const int content = pdf.add(testsupport::pdf::PdfWriter::stream("q 595 0 0 842 0 0 cm /Im0 Do Q\n"));
        const int page =
            pdf.add("<< /Type /Page /Parent " + QByteArray::number(pages) +
                    " 0 R /MediaBox [0 0 595 842] /Contents " + QByteArray::number(content) +
                    " 0 R /Resources << /XObject << /Im0 " + QByteArray::number(image) + " 0 R >> >> >>");
        kids += QByteArray::number(page) + " 0 R ";
        total += photo.size();
        ++count;
    }
    pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    return pdf.build(catalog);
}

struct ScanLibrary {
    QTemporaryDir dir;
    std::shared_ptr<objectstore::ModelContainer> container;
    QUuid attachment;
    qint64 size = 0;

    ScanLibrary()
    {
        auto opened =
            core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
        if (!opened)
            return;
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        auto& context = container->mainContext();
        auto receipt = core::Receipt::make(foundation::Decimal(240), QStringLiteral("USD"));
        context.insert(receipt);
        receipt->setMerchantName(QStringLiteral("Harbour Energy"));
        const QByteArray scan = largeScan();
        size = scan.size();
        auto attached = capture::AttachmentActions::attachData(scan, QStringLiteral("scan.pdf"), *receipt);
        if (!attached || !context.save().ok())
            return;
        attachment = (*attached)->id();
    }
};

void BM_ViewerFirstPageOfLargePDF(benchmark::State& state)
{
    bench::useReaders();
    static ScanLibrary library;
    if (library.attachment.isNull()) {
        state.SkipWithError("the library could not be made");
        return;
    }
    std::vector<double> times;
    double longestBlock = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        double cpu = threadMilliseconds();
        ui::AttachmentViewer viewer(library.attachment, library.container, nullptr);
        viewer.resize(760, 900);
        viewer.show();
        longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
        double shown = -1;
        while (clock.elapsed() < 20000) {
            cpu = threadMilliseconds();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            longestBlock = std::max(longestBlock, threadMilliseconds() - cpu);
            if (viewer.pdfView() && !viewer.pdfView()->page(0).isNull()) {
                shown = clock.nsecsElapsed() / 1e6;
                break;
            }
        }
        if (shown < 0) {
            state.SkipWithError("page 1 was not drawn");
            return;
        }
        state.SetIterationTime(shown / 1000);
        times.push_back(shown);
        // Let the later pages' drawing end before the next window.
        viewer.close();
        qb::ui::BackgroundWork::pool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
    state.counters["first_page_ms"] = median(times);
    state.counters["pdf_mb"] = double(library.size) / (1024 * 1024);
    state.counters["longest_block_ms"] = longestBlock;
}

} // namespace

BENCHMARK(BM_ViewerFirstPageOfLargePDF)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
