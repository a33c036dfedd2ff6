/*
 * Shows one receipt's attachments as a scrolling row of thumbnails followed by an add button, and
 * lets the person open, reorder, remove and add them. The row is brought up to date in rebuild(),
 * which reads the receipt's ordered list, reuses the widgets already there and has missing
 * pictures decoded on a worker. Moves and removals change the receipt through the model, save,
 * rebuild the row and then emit attachmentsChanged. New files come from the panel or a drop; both
 * end in attach(), which needs a receipt and a capture coordinator and finishes asynchronously.
 */
#include "AttachmentStrip.h"

#include "AttachmentThumbnail.h"
#include "QBUI/AttachmentDisplay/AttachmentPictures.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ChosenFiles.h"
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

// A position in this list is the index used by the thumbnails, the menu, move() and remove().
// Without a receipt the list is empty, so their range checks fail before the receipt is
// dereferenced.
Attachments ordered(const std::shared_ptr<core::Receipt>& receipt)
{
    return receipt ? capture::AttachmentActions::orderedAttachments(*receipt) : Attachments();
}

// Carries its own bytes, so that the worker touches no model object.
struct PendingThumbnail {
    QUuid id;
    QByteArray bytes;
    size_t bytesHash = 0;
};

// The hash comes back with the picture, so that a later rebuild can tell whether the stored bytes
// have changed since.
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
        shown_ = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!shown_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on its path, so the path is inset by half this width: in a strip 200
        // wide it runs from 1 to 199 and the stroke covers 0 to 200.
        constexpr qreal width = 2;
        painter.setPen(QPen(ScreenStyle::accentColor(this), width));
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the bounds.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 6, 6);
    }

private:
    bool shown_ = false;
};

AttachmentStrip::AttachmentStrip(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    // Drops stay refused until setCapture() supplies a coordinator.
    setAcceptDrops(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content grows to the viewport's width, which gives the stretch at the row's end room to
    // keep everything to the left; a longer row scrolls.
    scroll_->setWidgetResizable(true);
    // The padding is counted above and below, 8 pixels in all, to match the row's margins; with
    // the scroll bars off, a smaller height would cut the frames.
    scroll_->setFixedHeight(AttachmentThumbnail::frameHeight + 2 * rowPadding);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(0, rowPadding, 0, rowPadding);
    row_->setSpacing(rowSpacing);
    row_->setAlignment(Qt::AlignVCenter);

    // Shares its parent with the thumbnails: rebuild() creates them in add_->parentWidget() and
    // inserts them before this button.
    add_ = new QToolButton(content);
    add_->setIcon(Symbols::icon(u"plus"));
    add_->setFixedSize(AttachmentThumbnail::frameWidth, AttachmentThumbnail::frameHeight);
    add_->setToolTip(tr("Add Attachment…").toHtmlEscaped());
    add_->setAccessibleName(tr("Add Attachment…"));
    add_->setEnabled(false);
    connect(add_, &QToolButton::clicked, this, &AttachmentStrip::showAddPanel);
    row_->addWidget(add_);
    row_->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_);

    // Lies over the scroll area outside the layout, so resizeEvent() has to give it its size.
    border_ = new Border(this);
    border_->raise();
    rebuild();
}

AttachmentStrip::~AttachmentStrip() = default;

void AttachmentStrip::setCapture(CaptureCoordinator* capture)
{
    capture_ = capture;
    setAcceptDrops(capture != nullptr);
    add_->setEnabled(receipt_ && capture);
}

void AttachmentStrip::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    receipt_ = std::move(receipt);
    rebuild();
}

void AttachmentStrip::refresh()
{
    rebuild();
}

void AttachmentStrip::setOpeners(AttachmentOpeners openers)
{
    openers_ = std::move(openers);
}

// Runs in three steps: match the number of widgets to the list, fill each one from the decoded
// pictures at hand, then decode the rest in the background.
void AttachmentStrip::rebuild()
{
    // Marks earlier decodes as stale. If run 5 is still decoding when run 6 starts, its result is
    // dropped; what run 6 still needs is not in decoded_ and is queued again.
    const quint64 generation = ++generation_;
    add_->setEnabled(receipt_ != nullptr && capture_);

    const Attachments attachments = ordered(receipt_);
    const int count = static_cast<int>(attachments.size());
    // The thumbnails shown are kept for the attachments now listed: one
    // shown anew asks the window system where the pointer is, while the
    // next receipt is filled in. Those left over go later, not now: the
    // rebuild may run inside a thumbnail's own signal.
    while (thumbnails_.size() > count) {
        // Widgets leave from the end, so the others keep their slots: with five shown and three
        // listed, positions 4 and 3 go.
        AttachmentThumbnail* thumbnail = thumbnails_.takeLast();
        row_->removeWidget(thumbnail);
        thumbnail->hide();
        thumbnail->setParent(nullptr);
        thumbnail->deleteLater();
    }
    QHash<QUuid, Decoded> kept;
    QHash<QUuid, int> turns;
    QList<PendingThumbnail> pending;
    for (int index = 0; index < count; ++index) {
        const std::shared_ptr<core::ReceiptAttachment>& attachment = attachments[index];
        const QUuid id = attachment->id();
        AttachmentThumbnail* thumbnail = nullptr;
        if (index < thumbnails_.size()) {
            thumbnail = thumbnails_[index];
            // A reused widget may now stand for another attachment. Its connections stay valid
            // because their handlers ask it for its id or index when the signal arrives.
            thumbnail->setAttachment(id, index, count);
        } else {
            thumbnail = new AttachmentThumbnail(id, index, count, add_->parentWidget());
            connect(thumbnail, &AttachmentThumbnail::clicked, this,
                    [this, thumbnail] { open(thumbnail->attachmentID()); });
            connect(thumbnail, &AttachmentThumbnail::menuRequested, this,
                    [this, thumbnail](const QPoint& at) {
                        if (std::unique_ptr<QMenu> menu = attachmentMenu(thumbnail->index())) {
                            menu->setAttribute(Qt::WA_DeleteOnClose);
                            // popup() returns at once, so ownership passes from the pointer to the
                            // menu's delete-on-close attribute.
                            menu.release()->popup(at);
                        }
                    });
            // Here index equals the length of thumbnails_, so the list and the row keep the same
            // order.
            row_->insertWidget(index, thumbnail);
            thumbnails_.append(thumbnail);
        }
        turns.insert(id, AttachmentPictures::quarterTurns(attachment->rotationQuarterTurns()));
        // Cleared first, or a reused widget would go on showing the previous attachment's picture
        // while the new one is decoded, or for good when there is no thumbnail.
        thumbnail->setPicture(QImage(), turns.value(id));

        const std::optional<QByteArray> bytes = attachment->thumbnail();
        if (!bytes || bytes->isEmpty())
            continue;
        const size_t hash = qHash(*bytes);
        const auto known = decoded_.constFind(id);
        // The same id with other bytes is decoded again. The turn is not part of the comparison,
        // so a rotation alone reuses the picture.
        if (known != decoded_.constEnd() && known->bytesHash == hash) {
            kept.insert(id, *known);
            thumbnail->setPicture(known->picture, turns.value(id));
        } else {
            pending.append({id, *bytes, hash});
        }
    }
    // Pictures of attachments no longer listed are let go.
    decoded_ = std::move(kept);
    if (pending.isEmpty())
        return;

    // Priority 0 lets the large preview's work, queued at 1, go ahead.
    BackgroundWork::runInBackground(
        this, 0,
        [pending = std::move(pending)] {
            QList<DecodedThumbnail> decoded;
            for (const PendingThumbnail& item : pending) {
                const std::optional<QImage> picture =
                    AttachmentPictures::decodeThumbnail(item.bytes, thumbnailPixelSize);
                // A failed decode yields a null picture that is remembered under its hash like any
                // other, so the same bytes are not tried again at each rebuild.
                decoded.append({item.id, item.bytesHash, picture.value_or(QImage())});
            }
            return decoded;
        },
        [this, generation, turns](QList<DecodedThumbnail> decoded) {
            if (generation != generation_)
                return;
            for (const DecodedThumbnail& item : decoded) {
                decoded_.insert(item.id, {item.bytesHash, item.picture});
                for (AttachmentThumbnail* thumbnail : std::as_const(thumbnails_)) {
                    if (thumbnail->attachmentID() == item.id)
                        thumbnail->setPicture(item.picture, turns.value(item.id));
                }
            }
        });
}

void AttachmentStrip::open(const QUuid& id)
{
    openers_.open(id, core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, model_.defaults()));
}

// Returns null for an index outside the list. The actions keep both index and id and check them
// again when triggered, since the row may change while the menu is open.
std::unique_ptr<QMenu> AttachmentStrip::attachmentMenu(int index)
{
    const Attachments attachments = ordered(receipt_);
    if (index < 0 || index >= attachments.size())
        return nullptr;
    const QUuid id = attachments[index]->id();
    const int count = static_cast<int>(attachments.size());
    auto menu = std::make_unique<QMenu>(this);

    openers_.addOpenItems(*menu, id);
    QAction* left = menu->addAction(tr("Move Left"));
    left->setEnabled(index > 0);
    connect(left, &QAction::triggered, this, [this, index, id] {
        const Attachments now = ordered(receipt_);
        if (index < now.size() && now[index]->id() == id)
            move(index, index - 1);
    });
    QAction* right = menu->addAction(tr("Move Right"));
    right->setEnabled(index < count - 1);
    connect(right, &QAction::triggered, this, [this, index, id] {
        const Attachments now = ordered(receipt_);
        // The destination is a gap in the list before the move: in A B C D, moving B (index 1)
        // right means gap 3, before D, giving A C B D. If the item has become the last one
        // meanwhile, index + 2 exceeds the count and move() refuses it.
        if (index < now.size() && now[index]->id() == id)
            move(index, index + 2);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Remove Attachment"));
    // The local action named remove hides the method, hence the explicit this-> in the handler.
    connect(remove, &QAction::triggered, this, [this, index, id] {
        const Attachments now = ordered(receipt_);
        if (index < now.size() && now[index]->id() == id)
            this->remove(index);
    });
    return menu;
}

// The destination may equal the count, which means the end of the row.
void AttachmentStrip::move(int index, int destination)
{
    const qsizetype count = ordered(receipt_).size();
    if (index < 0 || index >= count || destination < 0 || destination > count)
        return;
    capture::AttachmentActions::moveAttachments(*receipt_, {index}, destination);
    (void)model_.saveNow();
    rebuild();
    Q_EMIT attachmentsChanged();
}

void AttachmentStrip::remove(int index)
{
    // This list shares ownership of the attachment, keeping the object alive while it is removed
    // from the receipt.
    const Attachments attachments = ordered(receipt_);
    if (index < 0 || index >= attachments.size())
        return;
    capture::AttachmentActions::removeAttachment(attachments[index], *receipt_, model_.mainContext());
    (void)model_.saveNow();
    rebuild();
    Q_EMIT attachmentsChanged();
}

void AttachmentStrip::showAddPanel()
{
    if (!receipt_ || !capture_)
        return;
    auto* panel = new QFileDialog(window());
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    startChooser(*panel, ChoiceKind::receiptFiles, model_.defaults());
    panel->setNameFilter(
        tr("Images and PDF Documents (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.gif)"));
    // The receipt the panel was opened for, even when the strip shows
    // another one by the time the person chooses.
    const std::weak_ptr<core::Receipt> target = receipt_;
    // Qt's own panel reports chosen files by path only (urlsSelected is
    // emitted by desktop panels alone).
    connect(panel, &QFileDialog::accepted, this, [this, panel, target] {
        QList<QUrl> urls;
        for (const QString& path : chosenFiles(*panel))
            urls << QUrl::fromLocalFile(path);
        // The panel does not keep the receipt alive; if it is gone by now, nothing is attached.
        if (const std::shared_ptr<core::Receipt> receipt = target.lock())
            (void)attach(urls, receipt);
    });
    panel->open();
}

// True means the paths were handed to the coordinator, not that anything was attached. URLs that
// are not local are skipped: one web address and one file give a single path and true.
bool AttachmentStrip::attach(const QList<QUrl>& urls, const std::shared_ptr<core::Receipt>& receipt)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (!capture_ || !receipt || paths.isEmpty())
        return false;
    // Read and checked off the GUI thread: a pipe, a device or a huge file
    // is refused and named by the coordinator's report.
    capture_->attachFiles(paths, receipt, [strip = QPointer<AttachmentStrip>(this), receipt](int attached) {
        // The strip may have been destroyed while the files were read.
        if (!strip || attached == 0)
            return;
        // When another receipt is shown by now the row needs no rebuild, but the signal still goes
        // out because attachments were added.
        if (receipt == strip->receipt_)
            strip->rebuild();
        Q_EMIT strip->attachmentsChanged();
    });
    return true;
}

void AttachmentStrip::setDropTargeted(bool targeted)
{
    if (targeted == dropTargeted_)
        return;
    dropTargeted_ = targeted;
    border_->setShown(targeted);
}

void AttachmentStrip::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the presence of URLs is checked here; whether one of them is a local file is decided at
    // the drop.
    if (!receipt_ || !capture_ || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void AttachmentStrip::dragMoveEvent(QDragMoveEvent* event)
{
    // Checked on each move, as the receipt or the coordinator may change during the drag.
    if (receipt_ && capture_ && event->mimeData()->hasUrls())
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
    // A drop is not followed by a leave event, so the outline has to be cleared here.
    setDropTargeted(false);
    // Taken when it names local files; what cannot be attached is reported.
    if (attach(event->mimeData()->urls(), receipt_))
        event->acceptProposedAction();
    else
        event->ignore();
}

void AttachmentStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
}

} // namespace qb::ui
