/*
 * Draws one attachment into a pane from whichever source is ready: the thumbnail, the rendered
 * picture or a live PDF view. setAttachment turns the attachment into a load key and starts
 * background work, and results are compared with a key when they come back. showing() derives the
 * state from the key, the PDF view and the rendered picture instead of storing it, so paintEvent
 * and shownImage agree. Painting asks for a smooth copy at the drawn size when it has none, and
 * the arrival of that copy causes the next paint.
 */
#include "AttachmentPreviewContent.h"

#include "PDFAttachmentView.h"

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/Shared/AccessibleAction.h"
#include "QBUI/Shared/BackgroundWork.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QMouseEvent>
#include <QPainter>

namespace qb::ui {

namespace {

// The person is looking at this picture: ahead of the pool's other work.
constexpr int userInitiatedPriority = 1;
// The first picture of a photo is never smaller than this, however small
// the pane is while it loads.
constexpr int firstPixelFloor = 400;

// No image means that the library was gone, the file had no bytes or drawing gave nothing; the
// receiver treats the three alike.
struct RenderResult {
    std::optional<QImage> image;
    // The file's bytes, for the full-size picture after a first one at the
    // size shown.
    QByteArray bytes;
    // Held while the file is read and let go on the GUI thread: the
    // container's main context must not end on a worker thread.
    std::shared_ptr<objectstore::ModelContainer> container;
};

} // namespace

AttachmentPreviewContent::AttachmentPreviewContent(std::weak_ptr<objectstore::ModelContainer> container,
                                                   QWidget* parent)
    : QWidget(parent)
    , container_(std::move(container))
{
    addAccessibleAction(this, QAccessible::Graphic, tr("Open Attachment"), "openViewerRequested");
    setObjectName(QStringLiteral("attachmentPreviewContent"));
    setAccessibleName(tr("Receipt image"));
    setMinimumSize(40, 40);
}

AttachmentPreviewContent::~AttachmentPreviewContent() = default;

QString AttachmentPreviewContent::loadKey(const core::ReceiptAttachment& attachment, qint64 revision)
{
    const std::optional<QRectF> crop = capture::AttachmentActions::crop(attachment);
    // Seventeen significant digits tell any two doubles apart, so even the smallest move of the
    // crop gives another key.
    const QString cropText = crop ? QStringLiteral("%1,%2,%3,%4")
                                        .arg(crop->x(), 0, 'g', 17)
                                        .arg(crop->y(), 0, 'g', 17)
                                        .arg(crop->width(), 0, 'g', 17)
                                        .arg(crop->height(), 0, 'g', 17)
                                  : QStringLiteral("none");
    // The turns are reduced to 0 to 3 first: a stored 5 and a stored 1 give the same key, and -1
    // counts as 3.
    return foundation::uuid::toString(attachment.id()) + u'-' +
           QString::number(AttachmentPictures::quarterTurns(attachment.rotationQuarterTurns())) + u'-' +
           cropText + u'-' + QString::number(revision);
}

AttachmentPreviewContent::Showing AttachmentPreviewContent::showing() const
{
    if (key_.isEmpty())
        return Showing::nothing;
    // isHidden reports the view's own hidden flag; isVisible would also be false while the whole
    // window is off screen.
    if (pdf_ && !pdf_->isHidden())
        return Showing::pdfPages;
    // rendered_ is kept when the attachment changes, so its key decides whether it belongs to the
    // current one. Going back to the attachment rendered last shows its picture at once.
    if (rendered_ && rendered_->key == key_)
        return Showing::picture;
    return thumbnail_.isNull() ? Showing::nothing : Showing::thumbnail;
}

QImage AttachmentPreviewContent::shownImage() const
{
    switch (showing()) {
    case Showing::picture:
        return rendered_->image;
    case Showing::pdfPages:
        return pdf_->page(0);
    case Showing::thumbnail:
        return thumbnail_;
    case Showing::nothing:
        break;
    }
    return {};
}

void AttachmentPreviewContent::setAttachment(const std::shared_ptr<core::ReceiptAttachment>& attachment,
                                             qint64 revision)
{
    if (!attachment) {
        if (key_.isEmpty())
            return;
        // With the key empty, showing() answers nothing although rendered_ is still held, and
        // renders still under way fail their key test.
        key_.clear();
        thumbnailKey_.clear();
        thumbnail_ = QImage();
        delete pdf_;
        pdf_ = nullptr;
        update();
        Q_EMIT contentChanged();
        return;
    }
    const QString key = loadKey(*attachment, revision);
    if (key == key_)
        return;
    // Taken before key_ changes, so that the end of the method can tell whether the state moved.
    const Showing before = showing();
    key_ = key;
    const QUuid id = attachment->id();
    thumbnailTurns_ = AttachmentPictures::quarterTurns(attachment->rotationQuarterTurns());

    // The thumbnail changes only with the attachment and the revision.
    const QString thumbnailKey = foundation::uuid::toString(id) + u'-' + QString::number(revision);
    // After a turn or crop alone the decoded thumbnail is kept, and stands in at the new angle
    // while the picture is drawn again.
    if (thumbnailKey != thumbnailKey_) {
        thumbnailKey_ = thumbnailKey;
        thumbnail_ = QImage();
        std::optional<QByteArray> bytes = attachment->thumbnail();
        if (bytes && !bytes->isEmpty()) {
            BackgroundWork::runInBackground(
                this, userInitiatedPriority,
                [bytes = std::move(*bytes)] {
                    return AttachmentPictures::decodeThumbnail(bytes, capture::Thumbnailer::maximumPixelSize);
                },
                [this, thumbnailKey](std::optional<QImage> image) {
                    // Compared with the thumbnail's key, not the load key: a turn made during
                    // decoding must not discard a thumbnail that still fits.
                    if (thumbnailKey != thumbnailKey_ || !image)
                        return;
                    thumbnail_ = std::move(*image);
                    update();
                    Q_EMIT contentChanged();
                });
        }
    }
    // A PDF view is made for one attachment, turn and revision, so it is replaced, not updated.
    delete pdf_;
    pdf_ = nullptr;
    setAccessibleName(tr("Receipt image"));
    if (attachment->contentType() == capture::contentType(capture::FileKind::pdf))
        showPDF(*attachment);
    else
        startRender(id, thumbnailTurns_, capture::AttachmentActions::crop(*attachment));
    update();
    if (showing() != before)
        Q_EMIT contentChanged();
}

void AttachmentPreviewContent::showPDF(const core::ReceiptAttachment& attachment)
{
    std::shared_ptr<objectstore::ModelContainer> container = container_.lock();
    if (!container)
        return;
    // Hidden, so that the thumbnail shows, until page 1 is drawn.
    pdf_ = new PDFAttachmentView(std::move(container), attachment.id(), int(attachment.pageCount()),
                                 thumbnailTurns_, this, PDFAttachmentView::Fit::firstPage);
    pdf_->setObjectName(QStringLiteral("previewPDFView"));
    pdf_->setAccessibleName(tr("Receipt PDF"));
    pdf_->setGeometry(rect());
    pdf_->hide();
    PDFAttachmentView* view = pdf_;
    connect(view, &PDFAttachmentView::pageDrawn, this, [this, view](int index) {
        // Page 1 alone brings the view up; later pages are drawn inside a view that already shows.
        if (index != 0 || view != pdf_)
            return;
        setAccessibleName(tr("Receipt PDF"));
        view->show();
        update();
        Q_EMIT contentChanged();
    });
    // No bytes: the thumbnail stays.
    connect(view, &PDFAttachmentView::unavailable, this, [this, view] {
        if (view != pdf_)
            return;
        // Cleared first, so that showing() falls back to the thumbnail. The deletion waits for the
        // event loop because the view is still emitting this signal.
        pdf_ = nullptr;
        view->deleteLater();
    });
}

void AttachmentPreviewContent::startRender(const QUuid& id, int quarterTurns, std::optional<QRectF> crop)
{
    const QString key = key_;
    // First a picture at the size the pane shows (decoded at that size, fast
    // for a large photo), then the full one of up to maxPixelSize.
    const QSize shown = size() * devicePixelRatioF();
    // The longer side in device pixels, kept between 400 and 3000: a pane of 300 by 200 at ratio 2
    // asks for 600, one of 150 by 100 at ratio 1 for 400.
    const int firstPixelSize =
        std::clamp(std::max(shown.width(), shown.height()), firstPixelFloor, maxPixelSize);
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [library = container_, id, quarterTurns, crop, firstPixelSize] {
            RenderResult result;
            // The weak pointer becomes a strong one only for this work, so a waiting render does
            // not keep a closed library alive.
            result.container = library.lock();
            if (!result.container)
                return result;
            std::optional<QByteArray> data = AttachmentPictures::storedBytes(*result.container, id);
            if (!data)
                return result;
            result.bytes = std::move(*data);
            result.image =
                capture::AttachmentActions::editedImage(result.bytes, quarterTurns, crop, firstPixelSize);
            return result;
        },
        [this, key, quarterTurns, crop, firstPixelSize](RenderResult result) {
            // Another attachment, turn, crop or revision meanwhile: dropped.
            if (key != key_ || !result.image)
                return;
            // Scaled down to the size shown: the whole picture follows.
            const bool reduced = firstPixelSize < maxPixelSize &&
                                 std::max(result.image->width(), result.image->height()) >= firstPixelSize;
            showRendered(key, std::move(*result.image));
            // With 600 asked for, a photo that came back as 600 by 450 is drawn again at up to
            // 3000; one of 500 by 300 came back whole and needs no second pass.
            if (result.bytes.isEmpty() || !reduced)
                return;
            BackgroundWork::runInBackground(
                this, userInitiatedPriority,
                [bytes = std::move(result.bytes), quarterTurns, crop] {
                    return capture::AttachmentActions::editedImage(bytes, quarterTurns, crop, maxPixelSize);
                },
                [this, key](std::optional<QImage> image) {
                    if (key != key_ || !image)
                        return;
                    // Only a larger picture replaces the first.
                    if (rendered_ && rendered_->key == key && image->width() <= rendered_->image.width())
                        return;
                    showRendered(key, std::move(*image));
                });
        });
}

void AttachmentPreviewContent::showRendered(const QString& key, QImage image)
{
    rendered_ = Rendered{key, std::move(image)};
    setAccessibleName(tr("Receipt image"));
    // The first and the full picture share one key, so the scaled copy of the first must go here,
    // or paintEvent would take it for the new picture's.
    scaled_ = QImage();
    scaledKey_.clear();
    update();
    Q_EMIT contentChanged();
}

void AttachmentPreviewContent::scaleForDisplay(QSize pixels)
{
    // One scaling runs at a time. A request made meanwhile is dropped; the repaint after a kept
    // result asks again if the size has changed since.
    if (scaling_ || !rendered_ || pixels.isEmpty())
        return;
    scaling_ = true;
    ++rescales_;
    const QString key = rendered_->key;
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [image = rendered_->image, pixels] {
            // The target size already has the picture's proportions up to rounding, so it is
            // filled exactly and matches the size paintEvent compares.
            return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        },
        [this, key, pixels](QImage scaled) {
            scaling_ = false;
            if (!rendered_ || rendered_->key != key)
                return;
            scaled_ = std::move(scaled);
            scaledKey_ = key;
            scaledFor_ = pixels;
            update();
        });
}

void AttachmentPreviewContent::paintEvent(QPaintEvent*)
{
    const QRect space = rect().adjusted(pictureMargin, pictureMargin, -pictureMargin, -pictureMargin);
    if (space.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const Showing shown = showing();
    if (shown == Showing::picture) {
        const QImage& image = rendered_->image;
        // The largest size with the picture's proportions that fits: 800 by 1200 in a space of 400
        // by 300 becomes 200 by 300. Small pictures are enlarged the same way.
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(space.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF(space.center().x() + 0.5 - fitted.width() / 2,
                                    space.center().y() + 0.5 - fitted.height() / 2),
                            fitted);
        // A faint shadow, one point all round.
        QColor shadow(Qt::black);
        shadow.setAlphaF(0.33);
        painter.fillRect(target.adjusted(-1, -1, 1, 1), shadow);
        const QSize pixels = (fitted * devicePixelRatioF()).toSize();
        if (scaledKey_ == rendered_->key && scaledFor_ == pixels) {
            painter.drawImage(target, scaled_);
        } else {
            // Sampled for now; the smooth picture for this size follows.
            painter.drawImage(target, image);
            scaleForDisplay(pixels);
        }
        return;
    }
    if (shown == Showing::thumbnail) {
        const QSizeF fitted = QSizeF(thumbnail_.size()).scaled(QSizeF(space.size()), Qt::KeepAspectRatio);
        // The origin moves to the centre before the turn, so that the thumbnail pivots there; it
        // is then drawn from minus half its size.
        painter.translate(QRectF(space).center());
        painter.rotate(90.0 * thumbnailTurns_);
        painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), thumbnail_);
    }
}

void AttachmentPreviewContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the PDF view, so it has to follow the pane's size by hand.
    if (pdf_)
        pdf_->setGeometry(rect());
}

void AttachmentPreviewContent::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT doubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace qb::ui
