/*
 * Turns a report into pages for one paper size and later draws those pages on a printer. The
 * layout needs only the proportions of the pictures, and drawing fetches the pictures themselves,
 * so each opens its own reader on the thread it runs on. The paper is kept with the pages so that
 * a caller can ask suits() before drawing and lay out again when it differs.
 */
#include "PrintedPages.h"

#include "QBUI/Capture/ExportPictures.h"

#include "QBExport/Records/ExportReader.h"

#include <QPrinter>

#include <memory>

namespace qb::ui {

namespace {

using exporting::ExportReader;
using exporting::PDFReport::AspectsProvider;
using exporting::PDFReport::PictureProvider;

// Only a report that shows pictures reads them.
std::unique_ptr<ExportReader> pictureReader(const LibraryPrinting::Report& report,
                                            objectstore::ModelContainer* pictures)
{
    // A one-receipt report counts as showing pictures whatever its `images` option says.
    const bool shows =
        report.options.receiptOnly || report.options.images != exporting::PDFReport::Images::none;
    if (!pictures || !shows)
        return nullptr;
    return std::make_unique<ExportReader>(*pictures, &ExportPictures::shared());
}

} // namespace

std::optional<PrintedPages> PrintedPages::layOut(const LibraryPrinting::Report& report, QSizeF paper,
                                                 objectstore::ModelContainer* pictures,
                                                 const Progress& progress)
{
    const std::unique_ptr<ExportReader> reader = pictureReader(report, pictures);
    const AspectsProvider aspects = [&](const exporting::ExportReceipt::AttachmentInfo& attachment)
        -> std::optional<exporting::PictureInfo> {
        if (!reader)
            return std::nullopt;
        auto found = reader->pictureAspects(attachment.id);
        // A failed read and a picture without known proportions give the same answer: none.
        if (!found.ok() || !*found)
            return std::nullopt;
        return exporting::PictureInfo{**found};
    };
    // Copied because the report is const and may carry another paper, as when the person changes
    // it in the dialog.
    exporting::PDFReport::Options options = report.options;
    options.paperSize = paper;
    std::optional<QList<exporting::PDFReport::Page>> pages =
        exporting::PDFReport::layoutPages(report.set, options, aspects, progress);
    if (!pages)
        return std::nullopt;
    return PrintedPages{paper, std::move(*pages)};
}

QSizeF PrintedPages::paperOf(const QPrinter& printer)
{
    // The whole sheet with its margins, in whole points, turned as the printer is: A4 is 595 by
    // 842 upright and 842 by 595 in landscape, so turning the paper makes suits() false.
    return printer.pageLayout().fullRectPoints().size();
}

bool PrintedPages::suits(const QPrinter& printer) const
{
    return paperOf(printer) == paper;
}

bool PrintedPages::draw(QPrinter& printer, objectstore::ModelContainer* pictures, const Drawn& drawn) const
{
    // Asks the laid-out pages, not the options, so a report without pictures opens no reader.
    const bool withPictures = std::any_of(pages.begin(), pages.end(), [](const auto& page) {
        return std::any_of(page.elements.begin(), page.elements.end(), [](const auto& element) {
            return element.kind == exporting::PDFReport::Element::Kind::picture;
        });
    });
    const std::unique_ptr<ExportReader> reader =
        pictures && withPictures ? std::make_unique<ExportReader>(*pictures, &ExportPictures::shared())
                                 : nullptr;
    const PictureProvider provider = [&](const QUuid& attachment,
                                         int pixels) -> std::optional<exporting::ReportPicture> {
        if (!reader)
            return std::nullopt;
        auto found = reader->reportPicture(attachment, pixels);
        return found.ok() ? *found : std::nullopt;
    };
    return exporting::PDFReport::render(pages, provider, printer, [&](qsizetype page, qsizetype count) {
        // An empty std::function would throw when called.
        if (drawn)
            drawn(page, count);
        // Never stops the rendering: a print that has begun is drawn to its end.
        return true;
    });
}

} // namespace qb::ui
