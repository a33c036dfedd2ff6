#include "AttachmentPreviewContent.h"

#include "PDFAttachmentView.h"

#include "QBUI/Inspector/Attachments/AttachmentPictures.h"
#include "QBUI/Shared/AccessibleAction.h"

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
    , m_container(std::move(container))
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
    const QString cropText = crop ? QStringLiteral("%1,%2,%3,%4")
                                        .arg(crop->x(), 0, 'g', 17)
                                        .arg(crop->y(), 0, 'g', 17)
                                        .arg(crop->width(), 0, 'g', 17)
                                        .arg(crop->height(), 0, 'g', 17)
                                  : QStringLiteral("none");
    return foundation::uuid::toString(attachment.id()) + u'-' +
           QString::number(AttachmentPictures::quarterTurns(attachment.rotationQuarterTurns())) + u'-' +
           cropText + u'-' + QString::number(revision);
}

AttachmentPreviewContent::Showing AttachmentPreviewContent::showing() const
{
    if (m_key.isEmpty())
        return Showing::nothing;
    if (m_pdf && !m_pdf->isHidden())
        return Showing::pdfPages;
    if (m_rendered && m_rendered->key == m_key)
        return Showing::picture;
    return m_thumbnail.isNull() ? Showing::nothing : Showing::thumbnail;
}

QImage AttachmentPreviewContent::shownImage() const
{
    switch (showing()) {
    case Showing::picture:
        return m_rendered->image;
    case Showing::pdfPages:
        return m_pdf->page(0);
    case Showing::thumbnail:
        return m_thumbnail;
    case Showing::nothing:
        break;
    }
    return {};
}

void AttachmentPreviewContent::setAttachment(const std::shared_ptr<core::ReceiptAttachment>& attachment,
                                             qint64 revision)
{
    if (!attachment) {
        if (m_key.isEmpty())
            return;
        m_key.clear();
        m_thumbnailKey.clear();
        m_thumbnail = QImage();
        delete m_pdf;
        m_pdf = nullptr;
        update();
        Q_EMIT contentChanged();
        return;
    }
    const QString key = loadKey(*attachment, revision);
    if (key == m_key)
        return;
    const Showing before = showing();
    m_key = key;
    const QUuid id = attachment->id();
    m_thumbnailTurns = AttachmentPictures::quarterTurns(attachment->rotationQuarterTurns());

    // The thumbnail changes only with the attachment and the revision.
    const QString thumbnailKey = foundation::uuid::toString(id) + u'-' + QString::number(revision);
    if (thumbnailKey != m_thumbnailKey) {
        m_thumbnailKey = thumbnailKey;
        m_thumbnail = QImage();
        std::optional<QByteArray> bytes = attachment->thumbnail();
        if (bytes && !bytes->isEmpty()) {
            AttachmentPictures::runInBackground(
                this, userInitiatedPriority,
                [bytes = std::move(*bytes)] {
                    return AttachmentPictures::decodeThumbnail(bytes, capture::Thumbnailer::maximumPixelSize);
                },
                [this, thumbnailKey](std::optional<QImage> image) {
                    if (thumbnailKey != m_thumbnailKey || !image)
                        return;
                    m_thumbnail = std::move(*image);
                    update();
                    Q_EMIT contentChanged();
                });
        }
    }
    delete m_pdf;
    m_pdf = nullptr;
    setAccessibleName(tr("Receipt image"));
    if (attachment->contentType() == capture::contentType(capture::FileKind::pdf))
        showPDF(*attachment);
    else
        startRender(id, m_thumbnailTurns, capture::AttachmentActions::crop(*attachment));
    update();
    if (showing() != before)
        Q_EMIT contentChanged();
}

void AttachmentPreviewContent::showPDF(const core::ReceiptAttachment& attachment)
{
    std::shared_ptr<objectstore::ModelContainer> container = m_container.lock();
    if (!container)
        return;
    // Hidden, so that the thumbnail shows, until page 1 is drawn.
    m_pdf = new PDFAttachmentView(std::move(container), attachment.id(), int(attachment.pageCount()),
                                  m_thumbnailTurns, this, PDFAttachmentView::Fit::firstPage);
    m_pdf->setObjectName(QStringLiteral("previewPDFView"));
    m_pdf->setAccessibleName(tr("Receipt PDF"));
    m_pdf->setGeometry(rect());
    m_pdf->hide();
    PDFAttachmentView* view = m_pdf;
    connect(view, &PDFAttachmentView::pageDrawn, this, [this, view](int index) {
        if (index != 0 || view != m_pdf)
            return;
        setAccessibleName(tr("Receipt PDF"));
        view->show();
        update();
        Q_EMIT contentChanged();
    });
    // No bytes: the thumbnail stays.
    connect(view, &PDFAttachmentView::unavailable, this, [this, view] {
        if (view != m_pdf)
            return;
        m_pdf = nullptr;
        view->deleteLater();
    });
}

void AttachmentPreviewContent::startRender(const QUuid& id, int quarterTurns, std::optional<QRectF> crop)
{
    const QString key = m_key;
    // First a picture at the size the pane shows (decoded at that size, fast
    // for a large photo), then the full one of up to maxPixelSize.
    const QSize shown = size() * devicePixelRatioF();
    const int firstPixelSize =
        std::clamp(std::max(shown.width(), shown.height()), firstPixelFloor, maxPixelSize);
    AttachmentPictures::runInBackground(
        this, userInitiatedPriority,
        [library = m_container, id, quarterTurns, crop, firstPixelSize] {
            RenderResult result;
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
            if (key != m_key || !result.image)
                return;
            // Scaled down to the size shown: the whole picture follows.
            const bool reduced = firstPixelSize < maxPixelSize &&
                                 std::max(result.image->width(), result.image->height()) >= firstPixelSize;
            showRendered(key, std::move(*result.image));
            if (result.bytes.isEmpty() || !reduced)
                return;
            AttachmentPictures::runInBackground(
                this, userInitiatedPriority,
                [bytes = std::move(result.bytes), quarterTurns, crop] {
                    return capture::AttachmentActions::editedImage(bytes, quarterTurns, crop, maxPixelSize);
                },
                [this, key](std::optional<QImage> image) {
                    if (key != m_key || !image)
                        return;
                    // Only a larger picture replaces the first.
                    if (m_rendered && m_rendered->key == key && image->width() <= m_rendered->image.width())
                        return;
                    showRendered(key, std::move(*image));
                });
        });
}

void AttachmentPreviewContent::showRendered(const QString& key, QImage image)
{
    m_rendered = Rendered{key, std::move(image)};
    setAccessibleName(tr("Receipt image"));
    m_scaled = QImage();
    m_scaledKey.clear();
    update();
    Q_EMIT contentChanged();
}

void AttachmentPreviewContent::scaleForDisplay(QSize pixels)
{
    if (m_scaling || !m_rendered || pixels.isEmpty())
        return;
    m_scaling = true;
    ++m_rescales;
    const QString key = m_rendered->key;
    AttachmentPictures::runInBackground(
        this, userInitiatedPriority,
        [image = m_rendered->image, pixels] {
            return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        },
        [this, key, pixels](QImage scaled) {
            m_scaling = false;
            if (!m_rendered || m_rendered->key != key)
                return;
            m_scaled = std::move(scaled);
            m_scaledKey = key;
            m_scaledFor = pixels;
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
        const QImage& image = m_rendered->image;
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(space.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF(space.center().x() + 0.5 - fitted.width() / 2,
                                    space.center().y() + 0.5 - fitted.height() / 2),
                            fitted);
        // A faint shadow, one point all round.
        QColor shadow(Qt::black);
        shadow.setAlphaF(0.33);
        painter.fillRect(target.adjusted(-1, -1, 1, 1), shadow);
        const QSize pixels = (fitted * devicePixelRatioF()).toSize();
        if (m_scaledKey == m_rendered->key && m_scaledFor == pixels) {
            painter.drawImage(target, m_scaled);
        } else {
            // Sampled for now; the smooth picture for this size follows.
            painter.drawImage(target, image);
            scaleForDisplay(pixels);
        }
        return;
    }
    if (shown == Showing::thumbnail) {
        const QSizeF fitted = QSizeF(m_thumbnail.size()).scaled(QSizeF(space.size()), Qt::KeepAspectRatio);
        painter.translate(QRectF(space).center());
        painter.rotate(90.0 * m_thumbnailTurns);
        painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), m_thumbnail);
    }
}

void AttachmentPreviewContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pdf)
        m_pdf->setGeometry(rect());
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
