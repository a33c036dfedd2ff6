#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::ui {

// A PDF attachment's pages in one scrolling column, turned by the
// attachment's quarter turns on top of their own rotation and sized by the
// view's fit: each to the view's width, or all at the width at which page 1
// fits whole with fitFreeSpace points free across and down (centred while
// the column is smaller than the view). The fit follows every resize. The
// view's background shows around the pages.
//
// The file's bytes are read in a model context of its own and the pages are
// drawn by the installed file parser (in the application, a reader
// process), both off the GUI thread: page 1 first, then the pages that
// scroll into sight, one at a time. A page not drawn yet is a blank sheet of
// page 1's proportions. Bytes that are missing make it say so with
// unavailable(); a page that cannot be drawn stays blank. The bytes are
// never changed.
//
// Keeps the container alive while it lives. GUI thread only.
class PDFAttachmentView : public QScrollArea {
    Q_OBJECT

public:
    // The longer side of a drawn page, in pixels.
    static constexpr int pagePixelSize = 1400;
    // The width and the height left free around page 1 by Fit::firstPage.
    static constexpr int fitFreeSpace = 24;

    enum class Fit {
        width,
        firstPage,
    };

    PDFAttachmentView(std::shared_ptr<objectstore::ModelContainer> container, const QUuid& attachmentID,
                      int pageCount, int quarterTurns, QWidget* parent = nullptr, Fit fit = Fit::width);
    ~PDFAttachmentView() override;

    int pageCount() const { return pageCount_; }
    int quarterTurns() const { return quarterTurns_; }
    Fit fit() const { return fit_; }
    // Page `index` as shown (turned); null until it is drawn.
    QImage page(int index) const { return pages_.value(index); }
    // Where page `index` is laid out in the column, in the column's
    // coordinates.
    QRect pageRect(int index) const { return pageRects_.value(index); }

Q_SIGNALS:
    // Page `index` arrived from the background and is shown.
    void pageDrawn(int index);
    // The attachment has no bytes to show.
    void unavailable();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Column;

    // The space above page 1 and below the last page.
    int edge() const;
    // Places the pages for the viewport's size and the pages drawn so far.
    void layOut();
    void drawVisiblePages();
    void drawPage(int index);

    std::shared_ptr<objectstore::ModelContainer> container_;
    const QUuid attachmentID_;
    const int pageCount_;
    const int quarterTurns_;
    const Fit fit_;
    Column* column_ = nullptr;
    // Read once, with page 1; shared with the drawing threads.
    std::optional<QByteArray> bytes_;
    QHash<int, QImage> pages_;
    // Made by layOut(), so that painting and scrolling look them up.
    QList<QRect> pageRects_;
    // Pages asked for or drawn (also those that could not be drawn).
    QSet<int> asked_;
    bool busy_ = false;
};

} // namespace qb::ui
