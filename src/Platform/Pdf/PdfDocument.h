#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace qb::platform::pdf {

// One line of a page's text layer: its text and its bounds on the page.
struct LineSelection {
    QString string;
    QRectF bounds; // page space, see PdfDocument

    friend bool operator==(const LineSelection&, const LineSelection&) = default;
};

// A PDF document opened from bytes, for reading its text layer, its
// information entries and pictures of its pages.
//
// Page space: points, with the page shown as a reader shows it (its rotation
// applied), origin at the lower left of the page's crop box, y growing
// upwards. Text layer and rendering share it, so a point found in a picture
// maps back onto the text with the picture's scale alone.
//
// Not thread-safe: one thread at a time per document.
class PdfDocument {
public:
    // Nothing for bytes that are no PDF, a damaged file the parser cannot
    // repair, or a document locked by a password.
    static std::unique_ptr<PdfDocument> open(const QByteArray& data);
    ~PdfDocument();

    int pageCount() const;

    // The page's text, split into lines in reading order; nothing when the
    // page has no text layer at all (no selection).
    std::optional<QList<LineSelection>> lines(int pageIndex) const;
    // The page's whole text as one string, lines separated by line breaks.
    QString pageString(int pageIndex) const;
    // The page's crop box size in points, as shown (width and height swapped
    // for a page turned a quarter).
    QSizeF pageSize(int pageIndex) const;
    // The page's rotation setting in degrees: 0, 90, 180 or 270.
    int rotation(int pageIndex) const;
    // How many annotations the page carries (links and form fields count);
    // 0 for a page that does not exist.
    int annotationCount(int pageIndex) const;
    // A picture of the page as shown, `scale` pixels per point, RGB on
    // white, annotations drawn. A null image when it cannot be drawn or would
    // be smaller than one pixel.
    QImage render(int pageIndex, double scale) const;

    // The document information entry `key` ("Keywords", "Title", ...) as
    // text; nothing when absent.
    std::optional<QString> info(const QString& key) const;

private:
    PdfDocument();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qb::platform::pdf
