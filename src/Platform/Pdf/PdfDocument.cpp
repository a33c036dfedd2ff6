#include "Platform/Pdf/PdfDocument.h"

#include <poppler-qt6.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace qb::platform::pdf {

namespace {

// The largest picture render() makes; beyond it a damaged or hostile page
// size would cost gigabytes.
constexpr double maximumRenderPixels = 100'000'000.0;

using Words = std::vector<std::unique_ptr<Poppler::TextBox>>;

// Poppler's words with any missing one left out.
Words withoutNulls(Words words)
{
    std::erase(words, nullptr);
    return words;
}

// The direction most of the words run in on the picture they were read
// from, in degrees clockwise from left to right: 90 is top to bottom.
int dominantDirection(const Words& words)
{
    std::array<double, 4> weight{};
    for (const std::unique_ptr<Poppler::TextBox>& word : words) {
        // From the first letter towards the middle of the word.
        const QPointF run = word->boundingBox().center() - word->charBoundingBox(0).center();
        if (std::abs(run.x()) >= std::abs(run.y())) {
            weight[run.x() >= 0 ? 0 : 2] += std::abs(run.x());
        } else {
            weight[run.y() > 0 ? 1 : 3] += std::abs(run.y());
        }
    }
    return static_cast<int>(std::max_element(weight.begin(), weight.end()) - weight.begin()) * 90;
}

// A box read from the page turned a further `turn` degrees clockwise, back
// on the page as shown (`shown` is its size); both with the origin at the top
// left, y down.
QRectF onShownPage(const QRectF& box, int turn, const QSizeF& shown)
{
    switch (turn) {
    case 90:
        return QRectF(box.top(), shown.height() - box.right(), box.height(), box.width());
    case 180:
        return QRectF(shown.width() - box.right(), shown.height() - box.bottom(), box.width(), box.height());
    case 270:
        return QRectF(shown.width() - box.bottom(), box.left(), box.height(), box.width());
    default:
        return box;
    }
}

// The page's rotation setting in degrees: 0, 90, 180 or 270.
int rotationOf(const Poppler::Page& page)
{
    switch (page.orientation()) {
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    case Poppler::Page::Portrait:
        break;
    }
    return 0;
}

// Poppler's boxes have their origin at the top left of the page as shown;
// page space has it at the bottom left.
QRectF toPageSpace(const QRectF& box, double pageHeight)
{
    return QRectF(box.left(), pageHeight - box.bottom(), box.width(), box.height());
}

} // namespace

struct PdfDocument::Impl {
    std::unique_ptr<Poppler::Document> document;

    std::unique_ptr<Poppler::Page> page(int pageIndex) const
    {
        if (pageIndex < 0 || pageIndex >= document->numPages()) {
            return nullptr;
        }
        return document->page(pageIndex);
    }
};

PdfDocument::PdfDocument()
    : d_(std::make_unique<Impl>())
{}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QByteArray& data)
{
    // Poppler reports every flaw it repairs; damaged files are ordinary input
    // here, and the caller decides what a failure means.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)quiet;
    if (data.isEmpty()) {
        return nullptr;
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    if (!document || document->isLocked()) {
        return nullptr;
    }
    document->setRenderBackend(Poppler::Document::SplashBackend);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    std::unique_ptr<PdfDocument> result(new PdfDocument);
    result->d_->document = std::move(document);
    return result;
}

int PdfDocument::pageCount() const
{
    return d_->document->numPages();
}

std::optional<QList<LineSelection>> PdfDocument::lines(int pageIndex) const
{
    const std::unique_ptr<Poppler::Page> page = d_->page(pageIndex);
    if (!page) {
        return std::nullopt;
    }
    Words words = withoutNulls(page->textList());
    if (words.empty()) {
        return std::nullopt;
    }
    // Text laid out upright on a page that is shown turned runs sideways as
    // shown, and the text layer only finds lines in upright text: read such a
    // page unturned and carry the boxes back. Poppler can find nothing the
    // second time (a page too large for it, memory running short); the
    // reading as shown then stands.
    const int rotation = rotationOf(*page);
    int turn = 0;
    if (rotation != 0 && dominantDirection(words) == rotation) {
        Words unturned =
            withoutNulls(page->textList(static_cast<Poppler::Page::Rotation>((360 - rotation) / 90)));
        if (!unturned.empty()) {
            words = std::move(unturned);
            turn = 360 - rotation;
        }
    }
    const QSizeF shown = page->pageSizeF();
    auto placed = [&](const QRectF& box) {
        return toPageSpace(onShownPage(box, turn, shown), shown.height());
    };

    // Words come in reading order; within a line each links to the next, so
    // a word its predecessor does not link to starts a new line.
    QList<LineSelection> result;
    QRectF bounds;
    const Poppler::TextBox* previous = nullptr;
    for (const std::unique_ptr<Poppler::TextBox>& word : words) {
        const bool continuesLine = previous != nullptr && previous->nextWord() == word.get();
        if (!continuesLine) {
            if (previous != nullptr) {
                result.last().bounds = placed(bounds);
            }
            result.append(LineSelection{});
            bounds = word->boundingBox();
        } else {
            if (previous->hasSpaceAfter()) {
                result.last().string += QLatin1Char(' ');
            }
            bounds = bounds.united(word->boundingBox());
        }
        result.last().string += word->text();
        previous = word.get();
    }
    if (result.isEmpty()) {
        return std::nullopt;
    }
    result.last().bounds = placed(bounds);
    return result;
}

QString PdfDocument::pageString(int pageIndex) const
{
    // Made from the lines rather than from poppler's own page text, which
    // always reads the page as shown and so scrambles text on turned pages.
    const std::optional<QList<LineSelection>> pageLines = lines(pageIndex);
    if (!pageLines) {
        return {};
    }
    QStringList strings;
    strings.reserve(pageLines->size());
    for (const LineSelection& line : *pageLines) {
        strings.append(line.string);
    }
    return strings.join(QLatin1Char('\n'));
}

QSizeF PdfDocument::pageSize(int pageIndex) const
{
    const std::unique_ptr<Poppler::Page> page = d_->page(pageIndex);
    return page ? page->pageSizeF() : QSizeF();
}

int PdfDocument::rotation(int pageIndex) const
{
    const std::unique_ptr<Poppler::Page> page = d_->page(pageIndex);
    return page ? rotationOf(*page) : 0;
}

int PdfDocument::annotationCount(int pageIndex) const
{
    const std::unique_ptr<Poppler::Page> page = d_->page(pageIndex);
    return page ? static_cast<int>(page->annotations().size()) : 0;
}

QImage PdfDocument::render(int pageIndex, double scale) const
{
    const std::unique_ptr<Poppler::Page> page = d_->page(pageIndex);
    if (!page || !std::isfinite(scale) || scale <= 0) {
        return {};
    }
    // Truncated to whole pixels; the allowance keeps 792 × (400 / 792) at 400
    // rather than 399.99….
    const QSizeF size = page->pageSizeF();
    const double width = std::floor(size.width() * scale + 1e-6);
    const double height = std::floor(size.height() * scale + 1e-6);
    if (!(width >= 1 && height >= 1) || width * height > maximumRenderPixels) {
        return {};
    }
    const int pixelWidth = static_cast<int>(width);
    const int pixelHeight = static_cast<int>(height);
    // The slice from the top left fixes the picture to the truncated size;
    // poppler would otherwise round the page's edges to the nearest pixel.
    const double dpi = 72.0 * scale;
    QImage image = page->renderToImage(dpi, dpi, 0, 0, pixelWidth, pixelHeight);
    if (image.isNull() || image.width() < pixelWidth || image.height() < pixelHeight) {
        return {};
    }
    if (image.width() != pixelWidth || image.height() != pixelHeight) {
        image = image.copy(0, 0, pixelWidth, pixelHeight);
    }
    if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

std::optional<QString> PdfDocument::info(const QString& key) const
{
    if (!d_->document->infoKeys().contains(key)) {
        return std::nullopt;
    }
    return d_->document->info(key);
}

} // namespace qb::platform::pdf
