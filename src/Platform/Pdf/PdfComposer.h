#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>

#include <memory>

namespace qb::platform::pdf {

// A PDF document onto whose pages the pages of other PDF documents are
// drawn as they are: each placed page becomes a form object of the document
// (its text stays text that can be selected and searched, its drawings stay
// drawings), scaled into a frame. A picture can be placed the same way, for
// a page no form object can be made of.
//
// Frames are in points from the top left corner of the target page, y
// downwards, as a report lays its pages out.
//
// Not thread-safe: one thread at a time. The bytes given to open() are read
// in place and must outlive the composer; the bytes of a placed document
// are copied in as far as they are used, so they may go once placePages()
// returns.
class PdfComposer {
public:
    // Nothing for bytes that are no PDF the parser can read or repair.
    static std::unique_ptr<PdfComposer> open(const QByteArray& document);
    ~PdfComposer();
    PdfComposer(const PdfComposer&) = delete;
    PdfComposer& operator=(const PdfComposer&) = delete;

    int pageCount() const;

    // Page `sourcePage` (from 0) of a placed document drawn on page
    // `targetPage` (from 0) of this one.
    struct Placement {
        int targetPage = 0;
        int sourcePage = 0;
        QRectF frame;
    };
    // Draws each placement's page of `source`: its crop box, turned as its
    // rotation says, scaled as large as fits the frame and set at the
    // frame's lower left corner; its annotations are drawn with it. Answers
    // for each placement, in order, whether it was drawn: not when `source`
    // is no readable PDF (or is locked by a password), has no such page or
    // the page's box is empty, or the target page does not exist.
    QList<bool> placePages(const QByteArray& source, const QList<Placement>& placements);
    // The picture drawn filling `frame` on `targetPage`, stored as JPEG at
    // quality 80. False when it cannot be stored or the page does not exist.
    bool placeImage(int targetPage, const QRectF& frame, const QImage& image);

    // The whole document with everything placed; empty when it cannot be
    // written.
    QByteArray write();

private:
    PdfComposer();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qb::platform::pdf
