#include "AttachmentPreview.h"

#include "AttachmentPictures.h"

#include "QBUI/Shared/AccessibleAction.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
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

namespace qb::ui {

namespace {

// At most this many full-size pictures stay in memory.
constexpr int cachedPictures = 12;
// Space between the picture and the view's edges.
constexpr int picturePadding = 8;
// The thumbnail stored with an attachment is at most 400 pixels long; a
// damaged one that claims more is still shown no larger than the full size.
constexpr int thumbnailPixelSize = AttachmentPictures::fullPixelSize;
// Above the pool's other work: the person is looking at this picture.
constexpr int userInitiatedPriority = 1;

} // namespace

// The picture fitted into the space offered, keeping its aspect ratio, then
// turned about its centre: the turn is drawn only and takes no space. The
// scaled picture is kept until the size or the picture changes, so that a
// repaint does not scale a full-size picture again.
class AttachmentPreview::Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent)
        : QWidget(parent)
    {
        setAccessibleName(AttachmentPreview::tr("Receipt image"));
    }

    void setPicture(const QImage& image, int quarterTurns)
    {
        if (image.cacheKey() != m_image.cacheKey())
            m_scaled = QPixmap();
        m_image = image;
        m_turns = quarterTurns;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        const QRect space = rect().adjusted(picturePadding, picturePadding, -picturePadding, -picturePadding);
        if (space.isEmpty())
            return;
        const QSize fitted = m_image.size().scaled(space.size(), Qt::KeepAspectRatio);
        if (fitted.isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(fitted) * ratio).toSize();
        if (m_scaled.isNull() || m_scaled.size() != pixels) {
            m_scaled =
                QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(QRectF(space).center());
        painter.rotate(90.0 * m_turns);
        painter.drawPixmap(QPointF(-fitted.width() / 2.0, -fitted.height() / 2.0), m_scaled);
    }

private:
    QImage m_image;
    QPixmap m_scaled;
    int m_turns = 0;
};

AttachmentPreview::AttachmentPreview(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    addAccessibleAction(this, QAccessible::Graphic, tr("Open Attachment"), "openAttachment");
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_canvas = new Canvas(this);
    m_stack->addWidget(m_canvas);

    m_placeholder = new QWidget(this);
    auto* column = new QVBoxLayout(m_placeholder);
    column->setSpacing(6);
    column->addStretch(1);
    const int extent = QFontMetrics(ScreenStyle::font(ScreenStyle::TextStyle::largeTitle, font())).height();
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.4);
    QLabel* symbol = ScreenStyle::symbolLabel(u"doc.text", extent, tertiary, m_placeholder);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* text = ScreenStyle::plainLabel(tr("No attachment"), m_placeholder);
    ScreenStyle::setTextStyle(text, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(text);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_stack->addWidget(m_placeholder);
    m_stack->setCurrentWidget(m_placeholder);
}

AttachmentPreview::~AttachmentPreview() = default;

QCache<QUuid, QImage>& AttachmentPreview::imageCache()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    static QCache<QUuid, QImage> cache(cachedPictures);
    return cache;
}

void AttachmentPreview::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    m_receipt = std::move(receipt);
    reread();
}

void AttachmentPreview::refresh()
{
    reread();
}

void AttachmentPreview::setEditRevision(qint64 revision)
{
    if (revision == m_revision)
        return;
    m_revision = revision;
    reread();
}

void AttachmentPreview::setOpeners(AttachmentOpeners openers)
{
    m_openers = std::move(openers);
}

std::optional<QUuid> AttachmentPreview::firstAttachment() const
{
    if (!m_receipt)
        return std::nullopt;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*m_receipt);
    if (attachments.isEmpty())
        return std::nullopt;
    return attachments.first()->id();
}

void AttachmentPreview::openAttachment()
{
    if (const std::optional<QUuid> id = firstAttachment())
        m_openers.open(
            *id, core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, m_model.defaults()));
}

std::unique_ptr<QMenu> AttachmentPreview::attachmentMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (const std::optional<QUuid> id = firstAttachment())
        m_openers.addOpenItems(*menu, *id);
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

bool AttachmentPreview::showsFullPicture() const
{
    return m_showing == Showing::picture && m_sharp && m_sharp->id == m_firstID &&
           m_sharp->image.cacheKey() == m_picture.cacheKey();
}

void AttachmentPreview::reread()
{
    const QList<std::shared_ptr<core::ReceiptAttachment>> attachments =
        m_receipt ? capture::AttachmentActions::orderedAttachments(*m_receipt)
                  : QList<std::shared_ptr<core::ReceiptAttachment>>();
    if (attachments.isEmpty()) {
        m_key.clear();
        m_firstID = QUuid();
        ++m_generation;
        showPlaceholder();
        return;
    }
    const std::shared_ptr<core::ReceiptAttachment>& first = attachments.first();
    const QUuid id = first->id();
    const int turns = AttachmentPictures::quarterTurns(first->rotationQuarterTurns());
    const QString key = foundation::uuid::toString(id) + u'-' + QString::number(m_revision);
    if (key == m_key) {
        // The same picture and the same load: only the turn may be new.
        if (turns != m_quarterTurns) {
            m_quarterTurns = turns;
            if (m_showing == Showing::picture)
                m_canvas->setPicture(m_picture, m_quarterTurns);
        }
        return;
    }
    m_key = key;
    m_firstID = id;
    m_quarterTurns = turns;
    const quint64 generation = ++m_generation;

    if (m_sharp && m_sharp->id == id) {
        showPicture(m_sharp->image);
        startFullLoad();
        return;
    }
    // A picture in the cache is what the load would find first: shown at
    // once instead of the thumbnail.
    if (const QImage* cached = imageCache().object(id)) {
        m_sharp = Sharp{id, *cached};
        showPicture(*cached);
        return;
    }
    std::optional<QByteArray> thumbnail = first->thumbnail();
    if (!thumbnail || thumbnail->isEmpty()) {
        showPlaceholder();
        return;
    }
    m_picture = QImage();
    m_showing = Showing::nothing;
    m_canvas->setPicture(QImage(), 0);
    m_stack->setCurrentWidget(m_canvas);
    Q_EMIT pictureChanged();
    AttachmentPictures::runInBackground(
        this, userInitiatedPriority,
        [bytes = std::move(*thumbnail)] {
            return AttachmentPictures::decodeThumbnail(bytes, thumbnailPixelSize);
        },
        [this, generation](std::optional<QImage> image) {
            if (generation != m_generation)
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
    const bool changed = m_showing != Showing::placeholder;
    m_showing = Showing::placeholder;
    m_picture = QImage();
    m_canvas->setPicture(QImage(), 0);
    m_stack->setCurrentWidget(m_placeholder);
    if (changed)
        Q_EMIT pictureChanged();
}

void AttachmentPreview::showPicture(const QImage& image)
{
    m_showing = Showing::picture;
    m_picture = image;
    m_canvas->setPicture(image, m_quarterTurns);
    m_stack->setCurrentWidget(m_canvas);
    Q_EMIT pictureChanged();
}

void AttachmentPreview::startFullLoad()
{
    const QUuid id = m_firstID;
    const quint64 generation = m_generation;
    if (const QImage* cached = imageCache().object(id)) {
        m_sharp = Sharp{id, *cached};
        showPicture(*cached);
        return;
    }
    const QList<std::shared_ptr<core::ReceiptAttachment>> attachments =
        m_receipt ? capture::AttachmentActions::orderedAttachments(*m_receipt)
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
    AttachmentPictures::runInBackground(
        this, userInitiatedPriority,
        [library = std::weak_ptr<objectstore::ModelContainer>(m_model.container()), id] {
            FullLoad load;
            load.container = library.lock();
            if (load.container)
                load.image = AttachmentPictures::fullPicture(*load.container, id);
            return load;
        },
        [this, generation, id](FullLoad load) {
            // Another receipt, attachment or revision meanwhile: dropped.
            if (generation != m_generation || !load.image)
                return;
            imageCache().insert(id, new QImage(*load.image));
            m_sharp = Sharp{id, *load.image};
            showPicture(*load.image);
        });
}

} // namespace qb::ui
