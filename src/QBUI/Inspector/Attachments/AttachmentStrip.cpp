#include "AttachmentStrip.h"

#include "AttachmentPictures.h"
#include "AttachmentThumbnail.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

using Attachments = QList<std::shared_ptr<core::ReceiptAttachment>>;

// Thumbnails are decoded at twice the frame's height, for high-density
// screens.
constexpr int thumbnailPixelSize = 2 * AttachmentThumbnail::frameHeight;
constexpr int rowSpacing = 8;
constexpr int rowPadding = 4;

Attachments ordered(const std::shared_ptr<core::Receipt>& receipt)
{
    return receipt ? capture::AttachmentActions::orderedAttachments(*receipt) : Attachments();
}

struct PendingThumbnail {
    QUuid id;
    QByteArray bytes;
    size_t bytesHash = 0;
};

struct DecodedThumbnail {
    QUuid id;
    size_t bytesHash = 0;
    QImage picture;
};

} // namespace

// The accent outline over the whole strip while files hover over it; it
// lets every mouse event through to the thumbnails.
class AttachmentStrip::Border : public QWidget {
public:
    explicit Border(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setShown(bool shown)
    {
        m_shown = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_shown)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr qreal width = 2;
        painter.setPen(QPen(ScreenStyle::accentColor(this), width));
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the bounds.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 6, 6);
    }

private:
    bool m_shown = false;
};

AttachmentStrip::AttachmentStrip(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFixedHeight(AttachmentThumbnail::frameHeight + 2 * rowPadding);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, rowPadding, 0, rowPadding);
    m_row->setSpacing(rowSpacing);
    m_row->setAlignment(Qt::AlignVCenter);

    m_add = new QToolButton(content);
    m_add->setIcon(Symbols::icon(u"plus"));
    m_add->setFixedSize(AttachmentThumbnail::frameWidth, AttachmentThumbnail::frameHeight);
    m_add->setToolTip(tr("Add Attachment…").toHtmlEscaped());
    m_add->setAccessibleName(tr("Add Attachment…"));
    connect(m_add, &QToolButton::clicked, this, &AttachmentStrip::showAddPanel);
    m_row->addWidget(m_add);
    m_row->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);

    m_border = new Border(this);
    m_border->raise();
    rebuild();
}

AttachmentStrip::~AttachmentStrip() = default;

void AttachmentStrip::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    m_receipt = std::move(receipt);
    rebuild();
}

void AttachmentStrip::refresh()
{
    rebuild();
}

void AttachmentStrip::setOpeners(AttachmentOpeners openers)
{
    m_openers = std::move(openers);
}

void AttachmentStrip::rebuild()
{
    const quint64 generation = ++m_generation;
    // Later, not now: the rebuild may run inside a thumbnail's own signal.
    for (AttachmentThumbnail* thumbnail : std::as_const(m_thumbnails)) {
        m_row->removeWidget(thumbnail);
        thumbnail->hide();
        thumbnail->setParent(nullptr);
        thumbnail->deleteLater();
    }
    m_thumbnails.clear();
    m_add->setEnabled(m_receipt != nullptr);

    const Attachments attachments = ordered(m_receipt);
    const int count = static_cast<int>(attachments.size());
    QHash<QUuid, Decoded> kept;
    QHash<QUuid, int> turns;
    QList<PendingThumbnail> pending;
    for (int index = 0; index < count; ++index) {
        const std::shared_ptr<core::ReceiptAttachment>& attachment = attachments[index];
        const QUuid id = attachment->id();
        auto* thumbnail = new AttachmentThumbnail(id, index, count, m_add->parentWidget());
        turns.insert(id, AttachmentPictures::quarterTurns(attachment->rotationQuarterTurns()));
        thumbnail->setPicture(QImage(), turns.value(id));
        connect(thumbnail, &AttachmentThumbnail::clicked, this, [this, id] { open(id); });
        connect(thumbnail, &AttachmentThumbnail::menuRequested, this, [this, index](const QPoint& at) {
            if (std::unique_ptr<QMenu> menu = attachmentMenu(index)) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu.release()->popup(at);
            }
        });
        m_row->insertWidget(index, thumbnail);
        m_thumbnails.append(thumbnail);

        const std::optional<QByteArray> bytes = attachment->thumbnail();
        if (!bytes || bytes->isEmpty())
            continue;
        const size_t hash = qHash(*bytes);
        const auto known = m_decoded.constFind(id);
        if (known != m_decoded.constEnd() && known->bytesHash == hash) {
            kept.insert(id, *known);
            thumbnail->setPicture(known->picture, turns.value(id));
        } else {
            pending.append({id, *bytes, hash});
        }
    }
    // Pictures of attachments no longer listed are let go.
    m_decoded = std::move(kept);
    if (pending.isEmpty())
        return;

    AttachmentPictures::runInBackground(
        this, 0,
        [pending = std::move(pending)] {
            QList<DecodedThumbnail> decoded;
            for (const PendingThumbnail& item : pending) {
                const std::optional<QImage> picture =
                    AttachmentPictures::decodeThumbnail(item.bytes, thumbnailPixelSize);
                decoded.append({item.id, item.bytesHash, picture.value_or(QImage())});
            }
            return decoded;
        },
        [this, generation, turns](QList<DecodedThumbnail> decoded) {
            if (generation != m_generation)
                return;
            for (const DecodedThumbnail& item : decoded) {
                m_decoded.insert(item.id, {item.bytesHash, item.picture});
                for (AttachmentThumbnail* thumbnail : std::as_const(m_thumbnails)) {
                    if (thumbnail->attachmentID() == item.id)
                        thumbnail->setPicture(item.picture, turns.value(item.id));
                }
            }
        });
}

void AttachmentStrip::open(const QUuid& id)
{
    if (core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, m_model.defaults())) {
        if (m_openers.openInPreview)
            m_openers.openInPreview(id);
    } else if (m_openers.openWindow) {
        m_openers.openWindow(id);
    }
}

std::unique_ptr<QMenu> AttachmentStrip::attachmentMenu(int index)
{
    const Attachments attachments = ordered(m_receipt);
    if (index < 0 || index >= attachments.size())
        return nullptr;
    const QUuid id = attachments[index]->id();
    const int count = static_cast<int>(attachments.size());
    auto menu = std::make_unique<QMenu>(this);

    QAction* openWindow = menu->addAction(tr("Open"));
    openWindow->setEnabled(bool(m_openers.openWindow));
    connect(openWindow, &QAction::triggered, this, [this, id] {
        if (m_openers.openWindow)
            m_openers.openWindow(id);
    });
    QAction* openInPreview = menu->addAction(tr("Open in Another Program"));
    openInPreview->setEnabled(bool(m_openers.openInPreview));
    connect(openInPreview, &QAction::triggered, this, [this, id] {
        if (m_openers.openInPreview)
            m_openers.openInPreview(id);
    });
    if (m_openers.keepsOriginal && m_openers.revertToOriginal && m_openers.keepsOriginal(id)) {
        QAction* revert = menu->addAction(tr("Revert to Original…"));
        connect(revert, &QAction::triggered, this, [this, id] {
            if (m_openers.revertToOriginal)
                m_openers.revertToOriginal(id);
        });
    }
    QAction* left = menu->addAction(tr("Move Left"));
    left->setEnabled(index > 0);
    connect(left, &QAction::triggered, this, [this, index, id] {
        const Attachments now = ordered(m_receipt);
        if (index < now.size() && now[index]->id() == id)
            move(index, index - 1);
    });
    QAction* right = menu->addAction(tr("Move Right"));
    right->setEnabled(index < count - 1);
    connect(right, &QAction::triggered, this, [this, index, id] {
        const Attachments now = ordered(m_receipt);
        if (index < now.size() && now[index]->id() == id)
            move(index, index + 2);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Remove Attachment"));
    connect(remove, &QAction::triggered, this, [this, index, id] {
        const Attachments now = ordered(m_receipt);
        if (index < now.size() && now[index]->id() == id)
            this->remove(index);
    });
    return menu;
}

void AttachmentStrip::move(int index, int destination)
{
    const qsizetype count = ordered(m_receipt).size();
    if (index < 0 || index >= count || destination < 0 || destination > count)
        return;
    capture::AttachmentActions::moveAttachments(*m_receipt, {index}, destination);
    (void)m_model.saveNow();
    rebuild();
    Q_EMIT attachmentsChanged();
}

void AttachmentStrip::remove(int index)
{
    const Attachments attachments = ordered(m_receipt);
    if (index < 0 || index >= attachments.size())
        return;
    capture::AttachmentActions::removeAttachment(attachments[index], *m_receipt, m_model.mainContext());
    (void)m_model.saveNow();
    rebuild();
    Q_EMIT attachmentsChanged();
}

void AttachmentStrip::showAddPanel()
{
    if (!m_receipt)
        return;
    auto* panel = new QFileDialog(window());
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(
        tr("Images and PDF Documents (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.gif)"));
    // The receipt the panel was opened for, even when the strip shows
    // another one by the time the person chooses.
    const std::weak_ptr<core::Receipt> target = m_receipt;
    connect(panel, &QFileDialog::urlsSelected, this, [this, target](const QList<QUrl>& urls) {
        const std::shared_ptr<core::Receipt> receipt = target.lock();
        if (!receipt || urls.isEmpty())
            return;
        (void)m_model.attachFiles(urls, receipt);
        if (receipt == m_receipt)
            rebuild();
        Q_EMIT attachmentsChanged();
    });
    panel->open();
}

int AttachmentStrip::attach(const QList<QUrl>& urls)
{
    const int failures = m_model.attachFiles(urls, m_receipt);
    rebuild();
    Q_EMIT attachmentsChanged();
    return failures;
}

void AttachmentStrip::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_border->setShown(targeted);
}

void AttachmentStrip::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_receipt || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void AttachmentStrip::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_receipt && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void AttachmentStrip::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    event->accept();
}

void AttachmentStrip::dropEvent(QDropEvent* event)
{
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_receipt || urls.isEmpty()) {
        event->ignore();
        return;
    }
    // Accepted when at least one of the files became an attachment.
    if (attach(urls) < urls.size())
        event->acceptProposedAction();
    else
        event->ignore();
}

void AttachmentStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
    m_border->raise();
}

} // namespace qb::ui
