#pragma once

#include "ReportColumn.h"
#include "ReportPicture.h"

#include "QBExport/Records/ExportReceipt.h"
#include "QBExport/Records/ExportSet.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/RawEnum.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

class QPagedPaintDevice;

namespace qb::exporting {

// Amounts as the report writes them: the locale's currency format.
struct MoneyFormat {
    foundation::Locale locale;
    QString text(const foundation::Decimal& amount, const QString& currencyCode) const;
};

// The PDF report of an export set, made in two passes. Layout turns the set
// and the options into pages of positioned elements (text, rules and
// pictures, a picture being only its attachment, page and frame); rendering
// draws the pages into a PDF document, or onto a printer, loading each
// picture only while the page that shows it is drawn. Geometry is in
// points, origin top left, y downwards, 48-point margins.
//
// Text is set in one family of the system's fonts (DejaVu Sans, from
// fonts-dejavu-core), so that a report lays out the same on every desktop.
// Both passes run on any thread, never on the GUI thread for a large set.
namespace PDFReport {

// How pictures of the attachments appear. The raw values are stored in the
// setting "reportImages": never change one.
enum class Images { none, onePerPage, grid };

constexpr auto rawCases(Images)
{
    using foundation::RawCase;
    return std::array{RawCase{Images::none, u"none"}, RawCase{Images::onePerPage, u"onePerPage"},
                      RawCase{Images::grid, u"grid"}};
}

struct Options {
    QString title;
    // The line under the title: what the report covers.
    QString scope;
    Images images = Images::none;
    QSizeF paperSize{612, 792};
    // Of the yearly blocks; its Gregorian form is used.
    foundation::Calendar calendar = foundation::Calendar::current();
    // Of every date and amount in the report.
    foundation::Locale locale = foundation::Locale::current();
    foundation::Date generatedAt = foundation::Date::now();
    // The page of one receipt instead of the summary and list.
    bool receiptOnly = false;
    QList<ReportColumn> columns = ReportColumn::defaults();
    QHash<QUuid, QString> customFieldNames;
    // How the report writes a day; when not set, the receipt table writes
    // the numeric date and the other dates dateText()'s. A report made from
    // a library window writes days as its list does.
    std::function<QString(foundation::Date)> dayText;
};

enum class Tone { black, darkGray, gray, lightGray };

// One drawing instruction of a page.
struct Element {
    enum class Kind { text, rule, picture };
    Kind kind = Kind::text;
    // text
    QString text;
    double pointSize = 9.5;
    bool bold = false;
    Tone tone = Tone::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    // text and picture
    QRectF frame;
    // rule: a line at y from startX to endX
    double y = 0;
    double startX = 0;
    double endX = 0;
    // picture: the attachment and its page from 0
    QUuid attachment;
    int page = 0;

    static Element makeText(QString text, double pointSize, bool bold, Tone tone, QRectF frame,
                            Qt::Alignment alignment);
    static Element rule(double y, double startX, double endX);
    static Element picture(const QUuid& attachment, int page, QRectF frame);
};

struct Page {
    QList<Element> elements;
    QSizeF size;
};

// One column of a table: its title (empty without header), its fraction of
// the usable width and its alignment.
struct Column {
    QString title;
    double share = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The proportions of an attachment's pages, none when it cannot be shown.
using AspectsProvider = std::function<std::optional<PictureInfo>(const ExportReceipt::AttachmentInfo&)>;
// The picture of an attachment at a size in pixels, none when it cannot be
// loaded.
using PictureProvider = std::function<std::optional<ReportPicture>(const QUuid& attachment, int pixels)>;
// Told how many receipts of how many are laid out, or pages of how many
// drawn; false stops the work.
using Progress = std::function<bool(qsizetype done, qsizetype total)>;

// The resolution text is measured and drawn at: the renderer's.
inline constexpr int resolution = 1200;

// The pages of the report, never none: the summary, yearly blocks and the
// list of receipts (or the one receipt's page), the pictures as the options
// say, and each page's footer. Empty pages are dropped; with nothing at all
// one blank page of 612 x 792 points carries the footer. None only when
// `progress` stopped it.
std::optional<QList<Page>> layoutPages(const ExportSet& set, const Options& options,
                                       const AspectsProvider& aspects, const Progress& progress = {});

// The pages as a PDF document whose creator is "Tallyworth"; empty when no
// document could be made. None when `progress` stopped it. The pages of PDF
// attachments go in as pages, not pictures: their text can still be
// selected and searched. They are placed once the rest is drawn, each
// attachment's bytes asked for once more then (an attachment found to be a
// PDF is not asked for again while the pages are drawn).
std::optional<QByteArray> renderPDF(const QList<Page>& pages, const PictureProvider& pictures,
                                    const Progress& progress = {});
// The pages drawn on a paged device (a printer), each page at its own size
// and orientation, PDF attachments' pages as pictures; the device's page
// layout is set back afterwards. False
// when the device could not be drawn on or `progress` stopped it.
bool render(const QList<Page>& pages, const PictureProvider& pictures, QPagedPaintDevice& device,
            const Progress& progress = {});

// Report dates: the options' dayText; without one, year, abbreviated month
// and day in the options' locale ("Mar 5, 2025").
QString dateText(foundation::Date date, const Options& options);
// The pixels a picture frame asks for: three per point of its longer side,
// within 400 to 1600.
int picturePixels(const QRectF& frame);

} // namespace PDFReport

} // namespace qb::exporting
