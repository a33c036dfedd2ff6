/*
 * Shows PDF pages stacked in a scrolling column, with their pictures made in the background one
 * page at a time. layOut() turns the viewport's size and the pages drawn so far into rectangles,
 * and the column paints from those. Page 1 is asked for at construction and brings the file's
 * bytes with it; when a page arrives the column is laid out again and drawVisiblePages() picks the
 * next one, so the chain runs until nothing near the view is left to ask for. busy_ holds the
 * chain to one job, and asked_ keeps a page from being asked for twice.
 */
#include "PDFAttachmentView.h"

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/Shared/BackgroundWork.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace qb::ui {

namespace {

constexpr int margin = 16;
constexpr int spacing = 10;
// Proportions (height / width) of a page before any is drawn: US Letter.
constexpr double letterRatio = 11.0 / 8.5;

// What one background job brings back. No bytes means the attachment has none to show; bytes
// without a page mean that this page could not be drawn.
struct Drawn {
    std::optional<QByteArray> bytes;
    std::optional<QImage> page;
};

} // namespace

class PDFAttachmentView::Column : public QWidget {
public:
    explicit Column(PDFAttachmentView& view)
        : QWidget(nullptr)
        , view_(view)
    {
        // No background of its own, so the view's shows between the pages;
        // a translucent child would leave those parts unpainted.
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect visible = event->rect();
        for (int i = 0; i < view_.pageCount_; ++i) {
            const QRect r = view_.pageRect(i);
            if (!r.intersects(visible))
                continue;
            const QImage image = view_.pages_.value(i);
            if (image.isNull())
                painter.fillRect(r, Qt::white);
            else
                painter.drawImage(r, image);
            // A thin edge, so that a white page stands out from a light
            // background.
            painter.setPen(QColor(0, 0, 0, 60));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(r).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }

private:
    PDFAttachmentView& view_;
};

PDFAttachmentView::PDFAttachmentView(std::shared_ptr<objectstore::ModelContainer> container,
                                     const QUuid& attachmentID, int pageCount, int quarterTurns,
                                     QWidget* parent, Fit fit)
    : QScrollArea(parent)
    , container_(std::move(container))
    , attachmentID_(attachmentID)
    , pageCount_(std::max(1, pageCount))
    , quarterTurns_(AttachmentPictures::quarterTurns(quarterTurns))
    , fit_(fit)
{
    setFrameShape(QFrame::NoFrame);
    // layOut() sets the column's size itself; a resizable widget would be stretched to the
    // viewport instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    column_ = new Column(*this);
    setWidget(column_);
    setAlignment(fit_ == Fit::firstPage ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignTop);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { drawVisiblePages(); });
    layOut();
    // Asked for directly, because drawVisiblePages() does nothing until the first job has brought
    // the bytes.
    drawPage(0);
}

PDFAttachmentView::~PDFAttachmentView() = default;

int PDFAttachmentView::edge() const
{
    // 24 / 2 = 12 above and below page 1, which adds up to fitFreeSpace; the other fit uses the
    // margin of 16.
    return fit_ == Fit::firstPage ? fitFreeSpace / 2 : margin;
}

void PDFAttachmentView::layOut()
{
    // A page not drawn yet takes page 1's proportions, or a letter page's.
    const QImage first = pages_.value(0);
    const double fallback = first.isNull() ? letterRatio : double(first.height()) / first.width();
    const int edge = this->edge();
    int width = std::max(1, viewport()->width() - 2 * edge);
    // The height limits the width too: in a viewport 624 by 574 with letter proportions, 574 - 24
    // = 550 high gives a width of about 425, less than the 600 free across.
    if (fit_ == Fit::firstPage)
        width = std::max(1, std::min(width, int((viewport()->height() - 2 * edge) / fallback)));
    const int left = (viewport()->width() - width) / 2;
    pageRects_.resize(pageCount_);
    int y = edge;
    for (int i = 0; i < pageCount_; ++i) {
        const QImage image = pages_.value(i);
        const double ratio = image.isNull() ? fallback : double(image.height()) / image.width();
        const int height = std::max(1, int(width * ratio));
        pageRects_[i] = QRect(left, y, width, height);
        y += height + spacing;
    }
    // QRect::bottom() is top + height - 1, hence the 1 added here.
    column_->resize(viewport()->width(), pageRects_.last().bottom() + 1 + edge);
    column_->update();
}

void PDFAttachmentView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layOut();
    drawVisiblePages();
}

void PDFAttachmentView::drawVisiblePages()
{
    if (busy_ || !bytes_)
        return;
    const QRect visible(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    // The pages in sight and the one after them, in order.
    for (int i = 0; i < pageCount_; ++i) {
        const QRect r = pageRect(i);
        // Scrolled to 1000 in a view 500 high, visible.bottom() is 1499, so the search ends at the
        // first page that starts below 1999.
        if (r.top() > visible.bottom() + visible.height())
            break;
        if (r.bottom() >= visible.top() && !asked_.contains(i)) {
            drawPage(i);
            return;
        }
    }
}

void PDFAttachmentView::drawPage(int index)
{
    busy_ = true;
    asked_.insert(index);
    // The job gets copies of what it needs, so that it touches no member of the view from its own
    // thread.
    std::shared_ptr<objectstore::ModelContainer> container = container_;
    const QUuid id = attachmentID_;
    const std::optional<QByteArray> known = bytes_;
    const int turns = quarterTurns_;
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [container, id, known, index, turns] {
            Drawn drawn;
            drawn.bytes = known ? known : AttachmentPictures::storedBytes(*container, id);
            if (!drawn.bytes)
                return drawn;
            if (std::optional<QImage> page = capture::Thumbnailer::pagePicture(
                    *drawn.bytes, capture::FileKind::pdf, index, pagePixelSize))
                drawn.page = capture::AttachmentActions::turnedAndCut(std::move(*page), turns, std::nullopt);
            return drawn;
        },
        [this, index](Drawn drawn) {
            busy_ = false;
            // Returning here ends the chain: bytes_ stays empty, so scrolling and resizing ask for
            // nothing more.
            if (!drawn.bytes) {
                Q_EMIT unavailable();
                return;
            }
            if (!bytes_)
                bytes_ = std::move(drawn.bytes);
            if (drawn.page && !drawn.page->isNull()) {
                pages_.insert(index, std::move(*drawn.page));
                // The new page's own proportions may move the pages below it, so they are placed
                // before the next one is chosen.
                layOut();
                Q_EMIT pageDrawn(index);
            }
            drawVisiblePages();
        });
}

} // namespace qb::ui
