#include "AttachmentPreview.h"

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"

#include "QBUI/Shared/AccessibleAction.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Uuid.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

namespace qb::ui {

namespace {

// Space between the picture and the view's edges.
constexpr int picturePadding = 8;
// The thumbnail stored with an attachment is at most 400 pixels long; a
// damaged one that claims more is still shown no larger than the full size.
constexpr int thumbnailPixelSize = AttachmentPictures::fullPixelSize;
// Above the pool's other work: the person is looking at this picture.
constexpr int userInitiatedPriority = 1;

// The part of the unturned picture that a crop of the turned one keeps, in
// unit fractions: the crop turned back by `quarterTurns`.
QRectF unturnedCrop(const QRectF& crop, int quarterTurns)
{
    const double u = crop.x();
    const double v = crop.y();
    const double w = crop.width();
    const double h = crop.height();
    switch (quarterTurns) {
    case 1:
        return {v, 1 - u - w, h, w};
    case 2:
        return {1 - u - w, 1 - v - h, w, h};
    case 3:
        return {1 - v - h, u, h, w};
    default:
        return crop;
    }
}

// The picture cut to the crop (none: whole), in whole pixels rounded
// outwards; a crop that keeps nothing leaves the picture whole.
QImage cropped(const QImage& image, int quarterTurns, const std::optional<QRectF>& crop)
{
    if (!crop || image.isNull())
        return image;
    const QRectF unit = unturnedCrop(*crop, quarterTurns).intersected(QRectF(0, 0, 1, 1));
    const QRectF exact(unit.x() * image.width(), unit.y() * image.height(), unit.width() * image.width(),
                       unit.height() * image.height());
    const QRect pixels = QRect(QPoint(int(std::floor(exact.left())), int(std::floor(exact.top()))),
                               QPoint(int(std::ceil(exact.right())) - 1, int(std::ceil(exact.bottom())) - 1))
                             .intersected(image.rect());
    return pixels.isEmpty() ? image : image.copy(pixels);
}

} // namespace

// The picture cut to the attachment's crop and fitted into the space
// offered, keeping its aspect ratio, then turned about its centre: the turn
// is drawn only and takes no space. The crop is of the turned picture, so it
// is turned back to cut the picture before the turn is drawn. The cut and
// scaled picture is kept until the size, the picture, the turn or the crop
// changes, so that a repaint does not scale a full-size picture again.
//
// Pictures are scaled off the GUI thread, thumbnails too: Qt scales one in
// parts on its global pool and waits for them, behind the pictures being
// scaled for other views. Until it is, the picture shown before of the same
// attachment (its thumbnail) stands in, stretched, or the picture is drawn
// sampled.
class AttachmentPreview::Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent)
        : QWidget(parent)
    {
        setAccessibleName(AttachmentPreview::tr("Receipt image"));
    }

    // `of` names the attachment the picture shows.
    void setPicture(const QImage& image, int quarterTurns, const std::optional<QRectF>& crop,
                    const QUuid& of = QUuid())
    {
        if (image.cacheKey() != source_.cacheKey() || quarterTurns != turns_ || crop != crop_) {
            // Another picture of the same attachment and turn looks the
            // same: the last one stands in while the new one is scaled.
            standIn_ =
                of == of_ && quarterTurns == turns_ && crop == crop_ && !image.isNull() ? scaled_ : QPixmap();
            source_ = image;
            crop_ = crop;
            image_ = cropped(image, quarterTurns, crop);
            scaled_ = QPixmap();
            ++generation_;
        }
        of_ = of;
        turns_ = quarterTurns;
        update();
    }

    // How often a picture was scaled on a worker thread.
    int backgroundScales() const { return backgroundScales_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        const QRect space = rect().adjusted(picturePadding, picturePadding, -picturePadding, -picturePadding);
        if (space.isEmpty())
            return;
        const QSize fitted = image_.size().scaled(space.size(), Qt::KeepAspectRatio);
        if (fitted.isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(fitted) * ratio).toSize();
        QPainter painter(this);
        painter.translate(QRectF(space).center());
        painter.rotate(90.0 * turns_);
        const QRectF target(QPointF(-fitted.width() / 2.0, -fitted.height() / 2.0), QSizeF(fitted));
        if (scaled_.isNull() || scaled_.size() != pixels) {
            scaleInBackground(pixels, ratio);
            if (!standIn_.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawPixmap(target, standIn_, QRectF(standIn_.rect()));
            } else {
                painter.drawImage(target, image_);
            }
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target.topLeft(), scaled_);
    }

private:
    void scaleInBackground(QSize pixels, qreal ratio)
    {
        if (scaling_ == std::pair(generation_, pixels))
            return;
        scaling_ = {generation_, pixels};
        ++backgroundScales_;
        BackgroundWork::runInBackground(
            this, userInitiatedPriority,
            [image = image_, pixels] {
                return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            },
            [this, generation = generation_, pixels, ratio](QImage scaled) {
                if (scaling_ == std::pair(generation, pixels))
                    scaling_ = {};
                // Another picture or size meanwhile: its own scaling follows.
                if (generation != generation_)
                    return;
                scaled_ = QPixmap::fromImage(std::move(scaled));
                scaled_.setDevicePixelRatio(ratio);
                standIn_ = QPixmap();
                update();
            });
    }

    QImage source_;
    std::optional<QRectF> crop_;
    QUuid of_;
    // The source cut to the crop.
    QImage image_;
    QPixmap scaled_;
    QPixmap standIn_;
    int turns_ = 0;
    quint64 generation_ = 0;
    // The picture and size being scaled on a worker.
    std::pair<quint64, QSize> scaling_;
    int backgroundScales_ = 0;
};

AttachmentPreview::AttachmentPreview(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    addAccessibleAction(this, QAccessible::Graphic, tr("Open Attachment"), "openAttachment");
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    canvas_ = new Canvas(this);
    stack_->addWidget(canvas_);

    placeholder_ = new QWidget(this);
    auto* column = new QVBoxLayout(placeholder_);
    column->setSpacing(6);
    column->addStretch(1);
    const int extent = QFontMetrics(ScreenStyle::font(ScreenStyle::TextStyle::largeTitle, font())).height();
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.4);
    QLabel* symbol = ScreenStyle::symbolLabel(u"doc.text", extent, tertiary, placeholder_);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* text = ScreenStyle::plainLabel(tr("No attachment"), placeholder_);
    ScreenStyle::setTextStyle(text, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(text);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    stack_->addWidget(placeholder_);
    stack_->setCurrentWidget(placeholder_);
}

AttachmentPreview::~AttachmentPreview() = default;

void AttachmentPreview::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    receipt_ = std::move(receipt);
    reread();
}

void AttachmentPreview::refresh()
{
    reread();
}

void AttachmentPreview::setEditRevision(qint64 revision)
{
    if (revision == revision_)
        return;
    revision_ = revision;
    reread();
}

void AttachmentPreview::setOpeners(AttachmentOpeners openers)
{
    openers_ = std::move(openers);
}

std::optional<QUuid> AttachmentPreview::firstAttachment() const
{
    if (!receipt_)
        return std::nullopt;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*receipt_);
    if (attachments.isEmpty())
        return std::nullopt;
    return attachments.first()->id();
}

void AttachmentPreview::openAttachment()
{
    if (const std::optional<QUuid> id = firstAttachment())
        openers_.open(*id,
                      core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, model_.defaults()));
}

std::unique_ptr<QMenu> AttachmentPreview::attachmentMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (const std::optional<QUuid> id = firstAttachment())
        openers_.addOpenItems(*menu, *id);
    return menu;
}

void AttachmentPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    openAttachment();
}

void AttachmentPreview::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    std::unique_ptr<QMenu> menu = attachmentMenu();
    if (menu->isEmpty())
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(event->globalPos());
}

int AttachmentPreview::backgroundScaleCount() const
{
    return canvas_->backgroundScales();
}

bool AttachmentPreview::showsFullPicture() const
{
    return showing_ == Showing::picture && sharp_ && sharp_->id == firstID_ &&
           sharp_->image.cacheKey() == picture_.cacheKey();
}

void AttachmentPreview::reread()
{
    const QList<std::shared_ptr<core::ReceiptAttachment>> attachments =
        receipt_ ? capture::AttachmentActions::orderedAttachments(*receipt_)
                 : QList<std::shared_ptr<core::ReceiptAttachment>>();
    if (attachments.isEmpty()) {
        key_.clear();
        firstID_ = QUuid();
        ++generation_;
        showPlaceholder();
        return;
    }
    const std::shared_ptr<core::ReceiptAttachment>& first = attachments.first();
    const QUuid id = first->id();
    const int turns = AttachmentPictures::quarterTurns(first->rotationQuarterTurns());
    // PDF pages are shown whole.
    const std::optional<QRectF> crop = first->contentType() == capture::contentType(capture::FileKind::pdf)
                                           ? std::nullopt
                                           : capture::AttachmentActions::crop(*first);
    const QString key = foundation::uuid::toString(id) + u'-' + QString::number(revision_);
    if (key == key_) {
        // The same picture and the same load: only the turn or the crop may
        // be new.
        if (turns != quarterTurns_ || crop != crop_) {
            quarterTurns_ = turns;
            crop_ = crop;
            if (showing_ == Showing::picture)
                canvas_->setPicture(picture_, quarterTurns_, crop_, firstID_);
        }
        return;
    }
    key_ = key;
    firstID_ = id;
    quarterTurns_ = turns;
    crop_ = crop;
    const quint64 generation = ++generation_;

    if (sharp_ && sharp_->id == id) {
        showPicture(sharp_->image);
        startFullLoad();
        return;
    }
    // A picture in the cache is what the load would find first: shown at
    // once instead of the thumbnail.
    if (const QImage* cached = AttachmentPictures::imageCache().object(id)) {
        sharp_ = Sharp{id, *cached};
        showPicture(*cached);
        return;
    }
    std::optional<QByteArray> thumbnail = first->thumbnail();
    if (!thumbnail || thumbnail->isEmpty()) {
        showPlaceholder();
        return;
    }
    picture_ = QImage();
    showing_ = Showing::nothing;
    canvas_->setPicture(QImage(), 0, std::nullopt);
    stack_->setCurrentWidget(canvas_);
    Q_EMIT pictureChanged();
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [bytes = std::move(*thumbnail)] {
            return AttachmentPictures::decodeThumbnail(bytes, thumbnailPixelSize);
        },
        [this, generation](std::optional<QImage> image) {
            if (generation != generation_)
                return;
            if (!image) {
                showPlaceholder();
                return;
            }
            showPicture(*image);
            startFullLoad();
        });
}

void AttachmentPreview::showPlaceholder()
{
    const bool changed = showing_ != Showing::placeholder;
    showing_ = Showing::placeholder;
    picture_ = QImage();
    canvas_->setPicture(QImage(), 0, std::nullopt);
    stack_->setCurrentWidget(placeholder_);
    if (changed)
        Q_EMIT pictureChanged();
}

void AttachmentPreview::showPicture(const QImage& image)
{
    showing_ = Showing::picture;
    picture_ = image;
    canvas_->setPicture(image, quarterTurns_, crop_, firstID_);
    stack_->setCurrentWidget(canvas_);
    Q_EMIT pictureChanged();
}

void AttachmentPreview::startFullLoad()
{
    const QUuid id = firstID_;
    const quint64 generation = generation_;
    if (const QImage* cached = AttachmentPictures::imageCache().object(id)) {
        sharp_ = Sharp{id, *cached};
        showPicture(*cached);
        return;
    }
    const QList<std::shared_ptr<core::ReceiptAttachment>> attachments =
        receipt_ ? capture::AttachmentActions::orderedAttachments(*receipt_)
                 : QList<std::shared_ptr<core::ReceiptAttachment>>();
    // An attachment no longer in a store has nothing to load.
    if (attachments.isEmpty() || attachments.first()->id() != id || !attachments.first()->modelContext())
        return;
    // The container is held only while the picture is read, and let go on
    // the GUI thread: its main context must not end on a worker thread.
    struct FullLoad {
        std::optional<QImage> image;
        std::shared_ptr<objectstore::ModelContainer> container;
    };
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [library = std::weak_ptr<objectstore::ModelContainer>(model_.container()), id] {
            FullLoad load;
            load.container = library.lock();
            if (load.container)
                load.image = AttachmentPictures::fullPicture(*load.container, id);
            return load;
        },
        [this, generation, id](FullLoad load) {
            // Another receipt, attachment or revision meanwhile: dropped.
            if (generation != generation_ || !load.image)
                return;
            AttachmentPictures::imageCache().insert(id, new QImage(*load.image));
            sharp_ = Sharp{id, *load.image};
            showPicture(*load.image);
        });
}

} // namespace qb::ui
