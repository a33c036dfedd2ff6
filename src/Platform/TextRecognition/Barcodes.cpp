// Barcodes. Notes:
//
// - Barcodes: their areas are painted out before recognition, as their
//   modules read as strings of letters.
// - Matrix and linear symbols are searched for beside each other (the
//   linear ones on a copy of their own, painted as they are found), and the
//   whole search runs beside the page's preparation, which is done again
//   from the painted picture on the few pages with a symbol (3 of the 40
//   scans nearest the median): 17 to 19 ms a scan off the time before the
//   page is read, the same rows of all 126 scans.

#define ZX_USE_UTF8 // ZXing::Result::text() as UTF-8

#include "Platform/TextRecognition/Barcodes.h"

#include "Platform/TextRecognition/PixelSteps.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qb::platform::recognition {

namespace {

// Linear barcodes looked for in one picture, and the white margin painted
// around each found one.
constexpr int kMostLinearSymbols = 8;
constexpr double kLinearSymbolMargin = 6;

// A matrix symbol's corners moved out from its centre by this factor take in
// its quiet zone.
constexpr double kMatrixSymbolGrowth = 1.25;

QPointF pointOf(const ZXing::PointI& point)
{
    return QPointF(point.x, point.y);
}

QRectF boundsOf(const ZXing::Position& position)
{
    QPolygonF corners;
    for (const ZXing::PointI& point : position)
        corners.append(pointOf(point));
    return corners.boundingRect();
}

// Dark-light changes along the line from `from` to `to`; -1 when the line
// leaves the picture.
int transitionsAlong(const QImage& grey, QPointF from, QPointF to, int threshold)
{
    const int steps = std::max(1, int(QLineF(from, to).length()));
    int transitions = 0;
    bool previous = false;
    for (int i = 0; i <= steps; ++i) {
        const QPointF point = from + (to - from) * (double(i) / steps);
        const int x = int(std::floor(point.x()));
        const int y = int(std::floor(point.y()));
        if (x < 0 || y < 0 || x >= grey.width() || y >= grey.height())
            return -1;
        const bool dark = grey.constScanLine(y)[x] < threshold;
        if (i > 0 && dark != previous)
            ++transitions;
        previous = dark;
    }
    return transitions;
}

// The area of the bars of the linear symbol found at `position`, with a
// margin. ZXing gives the few scan lines it read the symbol on; the bars run
// on across them for as long as lines parallel to those cross about as many
// bars.
QPolygonF linearSymbolArea(const QImage& grey, const ZXing::Position& position)
{
    const QPointF start = pointOf(position.topLeft());
    const QPointF end = pointOf(position.topRight());
    const double length = QLineF(start, end).length();
    QPolygonF mask;
    if (length < 1) {
        mask = QPolygonF(boundsOf(position).adjusted(-4, -4, 4, 4));
    } else {
        const QPointF along = (end - start) / length;
        const QPointF across(-along.y(), along.x());
        int darkest = 255;
        int lightest = 0;
        for (int i = 0; i <= int(length); ++i) {
            const QPointF point = start + along * double(i);
            const int x = std::clamp(int(point.x()), 0, grey.width() - 1);
            const int y = std::clamp(int(point.y()), 0, grey.height() - 1);
            darkest = std::min<int>(darkest, grey.constScanLine(y)[x]);
            lightest = std::max<int>(lightest, grey.constScanLine(y)[x]);
        }
        const int threshold = (darkest + lightest) / 2;
        const int bars = transitionsAlong(grey, start, end, threshold);
        const auto reach = [&](double direction) {
            double extent = 0;
            for (double offset = 1; offset <= length; offset += 1) {
                const QPointF shift = across * (direction * offset);
                if (transitionsAlong(grey, start + shift, end + shift, threshold) < bars * 6 / 10)
                    break;
                extent = offset;
            }
            return extent + kLinearSymbolMargin;
        };
        const double before = reach(-1);
        const double after = reach(1) + QLineF(position.topLeft().x, position.topLeft().y,
                                               position.bottomLeft().x, position.bottomLeft().y)
                                            .length();
        const QPointF ends = along * kLinearSymbolMargin;
        mask << start - ends - across * before << end + ends - across * before << end + ends + across * after
             << start - ends + across * after;
    }
    return mask;
}

// The area of a matrix symbol with its quiet zone.
QPolygonF matrixSymbolArea(const ZXing::Position& position)
{
    QPolygonF corners;
    for (const ZXing::PointI& point : position)
        corners.append(pointOf(point));
    const QPointF middle = corners.boundingRect().center();
    QPolygonF area;
    for (const QPointF& corner : corners)
        area.append(middle + (corner - middle) * kMatrixSymbolGrowth);
    return area;
}

} // namespace

void paintWhite(QImage& grey, const QList<QPolygonF>& areas)
{
    QPainter painter(&grey);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const QPolygonF& area : areas)
        painter.drawPolygon(area);
}

namespace {

struct Symbol {
    QString payload;
    QRectF bounds;
    QPolygonF area;
};

} // namespace

Barcodes readBarcodes(const QImage& grey, int threads)
{
    // Matrix and linear symbols are searched for beside each other, each
    // kept apart and put together in the same order.
    std::vector<Symbol> symbols;
    std::vector<Symbol> linear;
    const auto readMatrixSymbols = [&] {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::MatrixCodes);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
            if (result.isValid())
                symbols.push_back({QString::fromStdString(result.text()), boundsOf(result.position()),
                                   matrixSymbolArea(result.position())});
        }
    };
    const auto readLinearSymbols = [&] {
        QImage remaining = grey;
        for (int search = 0; search < kMostLinearSymbols; ++search) {
            const ZXing::ImageView view(remaining.constBits(), remaining.width(), remaining.height(),
                                        ZXing::ImageFormat::Lum, int(remaining.bytesPerLine()));
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
            hints.setTryHarder(true);
            hints.setTryRotate(true);
            hints.setTryDownscale(false);
            hints.setMaxNumberOfSymbols(1);
            const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
            if (results.empty() || !results.front().isValid())
                break;
            const ZXing::Result& result = results.front();
            const Symbol symbol{QString::fromStdString(result.text()), boundsOf(result.position()),
                                linearSymbolArea(remaining, result.position())};
            // Found again where it was painted out: the painting missed it.
            const bool seen = std::any_of(linear.begin(), linear.end(), [&](const Symbol& other) {
                return other.payload == symbol.payload &&
                       other.bounds.adjusted(-2, -2, 2, 2).intersects(symbol.bounds);
            });
            if (seen)
                break;
            linear.push_back(symbol);
            paintWhite(remaining, {symbol.area});
        }
    };
    bothAtOnce(readMatrixSymbols, readLinearSymbols, threads);
    symbols.insert(symbols.end(), linear.begin(), linear.end());

    std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
        if (a.bounds.top() != b.bounds.top())
            return a.bounds.top() < b.bounds.top();
        return a.bounds.left() < b.bounds.left();
    });
    Barcodes barcodes;
    for (const Symbol& symbol : symbols) {
        barcodes.payloads.append(symbol.payload);
        barcodes.areas.append(symbol.area);
    }
    return barcodes;
}

} // namespace qb::platform::recognition
