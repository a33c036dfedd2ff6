/*
 * Runs a window that shows one attachment at a time, remembered by its id alone and fetched again
 * whenever it is needed. refresh() is the hub: it builds a display key from the attachment, its
 * turn, its crop and version_, and swaps the shown widget only when that key changes. Pictures are
 * drawn in the background by renderedImage, whose result calls refresh() once more. Edits pass
 * through storeChange, which saves them, and the edits of the shown attachment raise version_ and
 * then refresh. Steps to other attachments go through neighbour and showAttachment.
 */
#include "AttachmentViewer.h"

#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/KeyBindings.h"

#include "CropEditor.h"
#include "PDFAttachmentView.h"

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/Capture/ProviderLoader.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Desktop/FileViewer.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qb::ui {

namespace {

namespace Actions = capture::AttachmentActions;
using core::ReceiptAttachment;

// The settings the viewer's choosers remember their folders in.
foundation::Defaults& chooserDefaults(LibraryModel* library)
{
    return library ? library->defaults() : foundation::Defaults::standard();
}

const QString pdfType = QStringLiteral("com.adobe.pdf");

// A text with "%lld" in the places of counts, filled in order.
QString counted(QString text, std::initializer_list<qint64> counts)
{
    // Each count replaces the first placeholder left: "Attachment %lld of %lld" with 2 and 5
    // becomes "Attachment 2 of 5". Counts without a placeholder are ignored, and a translation has
    // to keep the placeholders in this order.
    for (const qint64 count : counts) {
        const qsizetype at = text.indexOf(QStringLiteral("%lld"));
        if (at < 0)
            break;
        text.replace(at, 4, QString::number(count));
    }
    return text;
}

struct PreparedFiles {
    QList<Actions::PreparedFile> files;
};

} // namespace

// The picture at its zoomed size, centred in at least the visible area,
// with a slight shadow.
class AttachmentViewer::PictureCanvas : public QWidget {
public:
    using QWidget::QWidget;

    // Leaves the shown size as it is: layOutPicture has to follow, or the new picture is stretched
    // to the proportions of the one before.
    void setPicture(QImage image)
    {
        image_ = std::move(image);
        update();
    }
    const QImage& image() const { return image_; }
    void setShownSize(QSizeF size)
    {
        shown_ = size;
        update();
    }
    QSizeF shownSize() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // layOutPicture makes the canvas at least as large as the shown size, so these margins are
        // never negative; they centre a picture smaller than the visible area.
        const QRectF target((width() - shown_.width()) / 2, (height() - shown_.height()) / 2, shown_.width(),
                            shown_.height());
        // A soft edge of black at a third's opacity, two points wide.
        painter.setPen(Qt::NoPen);
        // The two fills overlap, so the inner ring comes out darker than the outer one; the
        // picture then covers all but the edge.
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(target.adjusted(-2, -2, 2, 2), 2, 2);
        painter.setBrush(QColor(0, 0, 0, 44));
        painter.drawRect(target.adjusted(-1, -1, 1, 1));
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
    QSizeF shown_;
};

AttachmentViewer::AttachmentViewer(const QUuid& attachmentID,
                                   std::shared_ptr<objectstore::ModelContainer> container,
                                   LibraryModel* library, QWidget* parent)
    : QMainWindow(parent)
    , container_(std::move(container))
    , library_(library)
    , currentID_(attachmentID)
{
    setMinimumSize(480, 420);
    stack_ = new QStackedWidget(this);
    stack_->setAutoFillBackground(true);
    QPalette background = stack_->palette();
    background.setColor(QPalette::Window, background.color(QPalette::Window).darker(106));
    stack_->setPalette(background);
    setCentralWidget(stack_);

    imageScroll_ = new QScrollArea(stack_);
    imageScroll_->setFrameShape(QFrame::NoFrame);
    // layOutPicture sets the canvas size from the zoom; a scroll area that resized its widget
    // would undo that.
    imageScroll_->setWidgetResizable(false);
    imageScroll_->viewport()->setAutoFillBackground(false);
    imageScroll_->setAccessibleName(tr("Receipt image"));
    canvas_ = new PictureCanvas;
    canvas_->setAccessibleName(tr("Receipt image"));
    imageScroll_->setWidget(canvas_);
    // The viewport also changes size when scroll bars come or go, which the window's own
    // resizeEvent does not see.
    imageScroll_->viewport()->installEventFilter(this);
    stack_->addWidget(imageScroll_);

    // Has to come before refresh(): updateControls uses the actions without a test, and action()
    // gives null for a control that has not been made.
    makeToolBar();
    if (library_) {
        connect(library_, &LibraryModel::dataVersionChanged, this, &AttachmentViewer::refresh);
        // New rows or a new count can change whether there is a neighbour to step to but not the
        // picture, so only the controls are brought up to date.
        connect(library_, &LibraryModel::rowsChanged, this, [this] { updateControls(attachment()); });
        connect(library_, &LibraryModel::matchingCountChanged, this,
                [this] { updateControls(attachment()); });
    }
    refresh();
}

AttachmentViewer::~AttachmentViewer() = default;

objectstore::ModelContext& AttachmentViewer::context() const
{
    return container_->mainContext();
}

// Fetches by id on each call, so an attachment deleted elsewhere gives null instead of an outdated
// object. A failed fetch gives null as well, and callers have to test for it.
std::shared_ptr<ReceiptAttachment> AttachmentViewer::attachment() const
{
    const auto found = context().fetch<ReceiptAttachment>(
        objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(currentID_)));
    if (!found || found->isEmpty())
        return nullptr;
    return found->first();
}

void AttachmentViewer::showAttachment(const std::shared_ptr<ReceiptAttachment>& attachment)
{
    if (!attachment)
        return;
    // Set before the selection changes, so that any refresh set off by that change already finds
    // the new attachment.
    currentID_ = attachment->id();
    // Zoom and crop mode belong to the attachment being left. A crop not yet applied is dropped
    // without being saved.
    zoom_ = 1;
    cropping_ = false;
    if (const std::shared_ptr<core::Receipt> receipt = attachment->receipt(); receipt && library_) {
        const QSet<QUuid> only{receipt->id()};
        // Stepping between files of one receipt leaves the selection untouched.
        if (library_->selection() != only)
            library_->setSelection(only);
    }
    refresh();
}

// Looks first among the files of the same receipt, then along the library's rows for the nearest
// receipt that has files. Null when the attachment has no receipt, there is no library to look in,
// the receipt is not among its rows or the rows run out.
std::shared_ptr<ReceiptAttachment> AttachmentViewer::neighbour(int offset, bool loadMore) const
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    if (!receipt || offset == 0)
        return nullptr;
    const auto own = Actions::orderedAttachments(*receipt);
    const auto at =
        std::find_if(own.begin(), own.end(), [&](const auto& a) { return a->id() == currentID_; });
    if (at != own.end()) {
        // With three files and the second shown, an offset of 1 gives position 2, the third file.
        // From there position 3 is out of range and the search moves on to the rows.
        const qsizetype position = (at - own.begin()) + offset;
        if (position >= 0 && position < own.size())
            return own[position];
    }
    if (!library_)
        return nullptr;
    LibraryModel::Rows rows = library_->rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->id() == receipt->id(); });
    if (row == rows.end())
        return nullptr;
    // Beyond the receipt only the sign of the offset counts.
    const int step = offset < 0 ? -1 : 1;
    qsizetype index = row - rows.begin();
    for (;;) {
        index += step;
        // The rows are held in a local copy, so they have to be read again after loading. If
        // nothing was added, the index is still past the end and the next test ends the search.
        if (loadMore && index >= rows.size() && !rows.isEmpty()) {
            library_->loadMoreIfNeeded(rows.last());
            rows = library_->rows();
        }
        if (index < 0 || index >= rows.size())
            return nullptr;
        const auto files = Actions::orderedAttachments(*rows[index]);
        if (files.isEmpty())
            continue;
        // Going back enters a receipt at its last file and going forward at its first, so that the
        // steps run through all files in one order.
        return step < 0 ? files.last() : files.first();
    }
}

QString AttachmentViewer::pageSubtitle() const
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    if (!receipt)
        return {};
    const auto files = Actions::orderedAttachments(*receipt);
    const auto at =
        std::find_if(files.begin(), files.end(), [&](const auto& a) { return a->id() == current->id(); });
    // Counted from zero here and shown from one; an attachment missing from the ordered list is
    // shown as the first.
    const qint64 position = at == files.end() ? 0 : at - files.begin();
    QString text = counted(tr("Attachment %lld of %lld"), {position + 1, files.size()});
    // The count given to tr only chooses the plural form. The number itself is put in by counted,
    // because Qt fills %n and not %lld.
    if (current->pageCount() >= 2)
        text += counted(tr(", %lld pages", nullptr, static_cast<int>(current->pageCount())),
                        {current->pageCount()});
    return text;
}

QString AttachmentViewer::titleText() const
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    const std::optional<QString> merchant = receipt ? receipt->merchantName() : std::nullopt;
    return merchant && !merchant->isEmpty() ? *merchant : tr("Receipt");
}

QImage AttachmentViewer::picture() const
{
    // While cropping, the canvas may still hold the cropped picture, so the one the editor was
    // made from is taken from the cache.
    if (display_ == Display::cropEditor && cropEditor())
        return rendered_ && rendered_->image ? *rendered_->image : QImage();
    return display_ == Display::image ? canvas_->image() : QImage();
}

QAction* AttachmentViewer::action(Control control) const
{
    return actions_.value(int(control));
}

PDFAttachmentView* AttachmentViewer::pdfView() const
{
    return display_ == Display::pdf ? qobject_cast<PDFAttachmentView*>(shown_) : nullptr;
}

CropEditor* AttachmentViewer::cropEditor() const
{
    return display_ == Display::cropEditor ? qobject_cast<CropEditor*>(shown_) : nullptr;
}

// Files the action under its control, where updateControls finds it. The caller still has to put
// it on a bar, a menu or the window: a shortcut needs an action that belongs to a widget.
QAction* AttachmentViewer::addControl(Control control, const QString& text, QStringView symbol,
                                      std::optional<KeyBinding> keys)
{
    auto* action = new QAction(text, this);
    if (!symbol.isEmpty())
        action->setIcon(Symbols::icon(symbol));
    if (keys)
        action->setShortcuts(KeyBindings::of(*keys));
    action->setToolTip(text);
    actions_.insert(int(control), action);
    return action;
}

void AttachmentViewer::makeToolBar()
{
    auto* bar = addToolBar(tr("Attachment"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Takes the bar out of the main window's context menu, so that a person cannot switch it off
    // there; refresh() decides whether it shows.
    bar->toggleViewAction()->setVisible(false);

    QAction* previous =
        addControl(Control::previous, tr("Previous"), u"chevron.left", KeyBinding::viewerPrevious);
    previous->setToolTip(tr("The previous page, or the receipt before this one in the list (Left Arrow)"));
    connect(previous, &QAction::triggered, this, &AttachmentViewer::showPrevious);
    QAction* next = addControl(Control::next, tr("Next"), u"chevron.right", KeyBinding::viewerNext);
    next->setToolTip(tr("The next page, or the receipt after this one in the list (Right Arrow)"));
    connect(next, &QAction::triggered, this, &AttachmentViewer::showNext);
    bar->addAction(previous);
    bar->addAction(next);

    // The expanding widget takes up the free width and pushes the controls after it to the far end
    // of the bar.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    QAction* resetCrop = addControl(Control::resetCrop, tr("Reset Crop"), {});
    connect(resetCrop, &QAction::triggered, this, &AttachmentViewer::resetCrop);
    QAction* done = addControl(Control::done, tr("Done"), {}, KeyBinding::viewerApplyCrop);
    connect(done, &QAction::triggered, this, &AttachmentViewer::applyCrop);
    QAction* zoomOut =
        addControl(Control::zoomOut, tr("Zoom Out"), u"minus.magnifyingglass", KeyBinding::viewerZoomOut);
    connect(zoomOut, &QAction::triggered, this, &AttachmentViewer::zoomOut);
    QAction* fit = addControl(Control::fit, tr("Fit"), u"arrow.up.left.and.down.right.magnifyingglass",
                              KeyBinding::viewerFit);
    connect(fit, &QAction::triggered, this, &AttachmentViewer::fit);
    QAction* zoomIn =
        addControl(Control::zoomIn, tr("Zoom In"), u"plus.magnifyingglass", KeyBinding::viewerZoomIn);
    connect(zoomIn, &QAction::triggered, this, &AttachmentViewer::zoomIn);
    QAction* rotateLeft =
        addControl(Control::rotateLeft, tr("Rotate Left"), u"rotate.left", KeyBinding::viewerRotateLeft);
    connect(rotateLeft, &QAction::triggered, this, [this] { rotate(-1); });
    QAction* rotateRight =
        addControl(Control::rotateRight, tr("Rotate Right"), u"rotate.right", KeyBinding::viewerRotateRight);
    connect(rotateRight, &QAction::triggered, this, [this] { rotate(1); });
    QAction* crop = addControl(Control::crop, tr("Crop"), u"crop", KeyBinding::viewerCrop);
    connect(crop, &QAction::triggered, this, &AttachmentViewer::beginCrop);
    for (QAction* a : {resetCrop, done}) {
        bar->addAction(a);
        // These two have no icon on a bar that shows icons only, so their buttons are switched to
        // text. The button exists only once the action is on the bar, hence the order.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    for (QAction* a : {zoomOut, fit, zoomIn, rotateLeft, rotateRight, crop})
        bar->addAction(a);

    auto* menu = new QMenu(this);
    QAction* quick = addControl(Control::quickLook, tr("Quick Look"), {}, KeyBinding::viewerQuickLook);
    connect(quick, &QAction::triggered, this, &AttachmentViewer::quickLook);
    QAction* exporting = addControl(Control::exportOriginal, tr("Export Original…"), {});
    connect(exporting, &QAction::triggered, this, &AttachmentViewer::exportOriginal);
    QAction* add = addControl(Control::addAttachment, tr("Add Attachment…"), {});
    connect(add, &QAction::triggered, this, &AttachmentViewer::chooseAttachments);
    QAction* remove = addControl(Control::removeAttachment, tr("Remove Attachment…"), {});
    connect(remove, &QAction::triggered, this, &AttachmentViewer::confirmRemove);
    menu->addAction(quick);
    menu->addAction(exporting);
    menu->addSeparator();
    menu->addAction(add);
    menu->addAction(remove);
    // The menu's shortcut works while the menu is closed.
    addAction(quick);

    // Not filed among the controls, so updateControls leaves it alone and the window can be closed
    // by key while cropping too.
    auto* closing = new QAction(tr("Close"), this);
    closing->setObjectName(QStringLiteral("closeViewer"));
    closing->setShortcuts(KeyBindings::of(KeyBinding::viewerClose));
    connect(closing, &QAction::triggered, this, &QWidget::close);
    addAction(closing);

    moreButton_ = new QToolButton(bar);
    moreButton_->setIcon(Symbols::icon(u"ellipsis.circle"));
    moreButton_->setText(tr("More"));
    moreButton_->setToolTip(tr("More"));
    moreButton_->setAccessibleName(tr("More"));
    moreButton_->setMenu(menu);
    moreButton_->setPopupMode(QToolButton::InstantPopup);
    // A widget on a toolbar is shown and hidden through the action that addWidget returns, so that
    // action is filed and not the button.
    actions_.insert(int(Control::more), bar->addWidget(moreButton_));
}

void AttachmentViewer::updateControls(const std::shared_ptr<ReceiptAttachment>& current)
{
    const bool isPDF = current && current->contentType() == pdfType;
    // Asked without loading: this runs whenever the rows change, and finding the button states
    // must not itself fetch more rows.
    const std::shared_ptr<ReceiptAttachment> previous = current ? neighbour(-1, false) : nullptr;
    const std::shared_ptr<ReceiptAttachment> next = current ? neighbour(1, false) : nullptr;
    action(Control::previous)->setEnabled(bool(previous));
    // At the end of the loaded rows Next stays enabled as long as the library has more; showNext
    // loads them when it is used.
    action(Control::next)->setEnabled(bool(next) || moreToLoad());
    action(Control::resetCrop)->setVisible(cropping_);
    action(Control::done)->setVisible(cropping_);
    // A PDF has neither zoom nor crop in this window, so their controls are hidden for it, while
    // turning stays available.
    for (const Control c : {Control::zoomOut, Control::fit, Control::zoomIn, Control::crop})
        action(c)->setVisible(!cropping_ && !isPDF);
    for (const Control c : {Control::rotateLeft, Control::rotateRight, Control::more})
        action(c)->setVisible(!cropping_);
    // Disabled and not just hidden: hiding the More button does not stop the shortcut of Quick
    // Look, which also belongs to the window.
    for (const Control c : {Control::quickLook, Control::exportOriginal, Control::addAttachment,
                            Control::removeAttachment, Control::zoomOut, Control::fit, Control::zoomIn,
                            Control::rotateLeft, Control::rotateRight, Control::crop})
        action(c)->setEnabled(!cropping_);
}

bool AttachmentViewer::moreToLoad() const
{
    // With 50 of 120 matching receipts loaded this is true; once all 120 are there it is false,
    // and without a library it is false from the start.
    return library_ && library_->rows().size() < library_->matchingCount();
}

// Names one drawing of the attachment. The last flag keeps the whole picture for the crop editor
// apart from the cut one, and version_ gives redraw() a new key although nothing stored has
// changed.
QString AttachmentViewer::renderKey(const ReceiptAttachment& attachment, bool cropped) const
{
    const std::optional<QRectF> crop = Actions::crop(attachment);
    const QString cropText = crop ? QStringLiteral("%1,%2,%3,%4")
                                        .arg(crop->x(), 0, 'g', 17)
                                        .arg(crop->y(), 0, 'g', 17)
                                        .arg(crop->width(), 0, 'g', 17)
                                        .arg(crop->height(), 0, 'g', 17)
                                  : QStringLiteral("none");
    return QStringList{attachment.id().toString(QUuid::WithoutBraces),
                       QString::number(attachment.rotationQuarterTurns()), cropText,
                       cropped ? QStringLiteral("true") : QStringLiteral("false"), QString::number(version_)}
        .join(u'-');
}

// The outer optional is empty while the picture is still being drawn; an empty inner one means
// that it cannot be drawn. Only one result is cached, and when a drawing ends refresh() runs and
// asks again.
std::optional<std::optional<QImage>> AttachmentViewer::renderedImage(const ReceiptAttachment& attachment,
                                                                     bool cropped)
{
    const QString key = renderKey(attachment, cropped);
    if (rendered_ && rendered_->key == key)
        return rendered_->image;
    // Without this test each refresh during the drawing would start the same work again.
    if (drawing_ == key)
        return std::nullopt;
    drawing_ = key;
    // The crop editor places its frame on the whole picture, so the crop is cut only for the
    // normal display; the turn applies to both.
    const std::optional<QRectF> crop = cropped ? Actions::crop(attachment) : std::nullopt;
    const qint64 turns = attachment.rotationQuarterTurns();
    // Only the container, the id and plain values go to the worker; the attachment object belongs
    // to the main context and stays on this thread.
    std::shared_ptr<objectstore::ModelContainer> container = container_;
    const QUuid id = attachment.id();
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [container, id, turns, crop]() -> std::optional<QImage> {
            const std::optional<QByteArray> bytes = AttachmentPictures::storedBytes(*container, id);
            if (!bytes)
                return std::nullopt;
            // The kind is detected from the first 1024 bytes at most, not taken from the stored
            // content type; bytes that are no image give no picture.
            const capture::FileKind kind =
                capture::detect(QByteArrayView(*bytes).first(std::min<qsizetype>(bytes->size(), 1024)));
            if (!capture::isImage(kind))
                return std::nullopt;
            std::optional<QImage> drawn =
                capture::Thumbnailer::pagePicture(*bytes, kind, 0, maximumPixelSize);
            if (!drawn)
                return std::nullopt;
            QImage image = Actions::turnedAndCut(std::move(*drawn), turns, crop);
            if (image.isNull())
                return std::nullopt;
            return image;
        },
        [this, key](std::optional<QImage> image) {
            // Only the picture asked for last is kept.
            if (drawing_ != key)
                return;
            drawing_.clear();
            // A failed drawing is kept as well, so that the refresh below finds it and shows the
            // message instead of starting over. It has to be stored before that call.
            rendered_ = Rendered{key, std::move(image)};
            refresh();
        });
    return std::nullopt;
}

// Expects a widget made for this one state, or imageScroll_, which is reused for as long as the
// window lives. Other widgets are given up here once they are replaced.
void AttachmentViewer::setDisplay(Display display, QWidget* widget)
{
    display_ = display;
    // The next picture on the same canvas comes with the same widget; then only the signal is
    // sent.
    if (shown_ != widget) {
        QWidget* old = shown_;
        shown_ = widget;
        if (stack_->indexOf(widget) < 0)
            stack_->addWidget(widget);
        stack_->setCurrentWidget(widget);
        if (old && old != imageScroll_) {
            stack_->removeWidget(old);
            // Deleted later and not at once, because the call can come from a signal of that very
            // widget, as when a PDF view reports itself unavailable.
            old->deleteLater();
        }
    }
    Q_EMIT displayChanged();
}

void AttachmentViewer::refresh()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    // An attachment that no longer belongs to a receipt is treated like one that does not exist.
    const bool found = bool(receipt);
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setVisible(found);
    if (!found) {
        setWindowTitle(tr("Attachment"));
        // Repeated refreshes keep the placeholder that is already there instead of building
        // another.
        if (displayKey_ != QStringLiteral("notFound")) {
            displayKey_ = QStringLiteral("notFound");
            setDisplay(Display::notFound,
                       new EmptyContentView(u"doc.questionmark", tr("Attachment not found")));
        }
        return;
    }
    setWindowTitle(titleText() + QStringLiteral(" — ") + pageSubtitle());
    updateControls(current);

    QString key;
    // Tested before crop mode, because a PDF is never cropped here; for the same reason its key
    // holds the turn and version_ but no crop.
    if (current->contentType() == pdfType) {
        key = QStringLiteral("pdf-%1-%2-%3")
                  .arg(current->id().toString(QUuid::WithoutBraces))
                  .arg(current->rotationQuarterTurns())
                  .arg(version_);
        if (key == displayKey_)
            return;
        displayKey_ = key;
        auto* view = new PDFAttachmentView(container_, current->id(), int(current->pageCount()),
                                           int(current->rotationQuarterTurns()));
        connect(view, &PDFAttachmentView::pageDrawn, this, [this] { Q_EMIT displayChanged(); });
        connect(view, &PDFAttachmentView::unavailable, this, [this, key] {
            // A late signal from a view that was already replaced must not put this message over
            // the present display.
            if (displayKey_ == key)
                setDisplay(Display::cannotShow, new EmptyContentView(u"exclamationmark.triangle",
                                                                     tr("This file cannot be shown")));
        });
        setDisplay(Display::pdf, view);
        return;
    }

    if (cropping_) {
        const auto uncropped = renderedImage(*current, false);
        // Three outcomes: still drawing sets the loading key, which skips the next block; a
        // picture opens the editor; a failure leaves the key empty, so the normal display below is
        // tried and reports it.
        if (!uncropped) {
            key = QStringLiteral("loading");
        } else if (*uncropped) {
            key = QStringLiteral("crop-") + renderKey(*current, false);
            // This key holds the stored crop and not the frame being dragged, so moving the frame
            // does not rebuild the editor under the mouse.
            if (key != displayKey_) {
                displayKey_ = key;
                // Starts from the working frame and reports each change back to it, so applyCrop
                // never has to ask the editor.
                auto* editor = new CropEditor(**uncropped, cropRect_);
                connect(editor, &CropEditor::cropChanged, this,
                        [this, editor] { cropRect_ = editor->crop(); });
                setDisplay(Display::cropEditor, editor);
            }
            return;
        }
    }
    if (key.isEmpty()) {
        const auto cropped = renderedImage(*current, true);
        if (!cropped) {
            key = QStringLiteral("loading");
        } else if (*cropped) {
            key = QStringLiteral("image-") + renderKey(*current, true);
            if (key != displayKey_) {
                displayKey_ = key;
                canvas_->setPicture(**cropped);
                setDisplay(Display::image, imageScroll_);
                layOutPicture();
            }
            return;
        } else {
            key = QStringLiteral("cannotShow");
        }
    }
    // The loading key names no attachment: stepping on while a picture is being drawn keeps the
    // same blank widget.
    if (key == displayKey_)
        return;
    displayKey_ = key;
    if (key == QStringLiteral("loading"))
        setDisplay(Display::loading, new QWidget);
    else
        setDisplay(Display::cannotShow,
                   new EmptyContentView(u"exclamationmark.triangle", tr("This file cannot be shown")));
}

void AttachmentViewer::layOutPicture()
{
    const QImage& image = canvas_->image();
    if (image.isNull())
        return;
    const QSize area = imageScroll_->viewport()->size();
    // Sixteen points stay free on each side: a picture of 1600 by 1200 in an area of 832 by 632
    // fits at 0.5, and a zoom of 2 then shows it at full size. The lower limit keeps the scale
    // above zero when the area is smaller than the margins.
    const double fitted = std::max(
        0.05, std::min((area.width() - 32.0) / image.width(), (area.height() - 32.0) / image.height()));
    const double scale = fitted * zoom_;
    const QSizeF shown(image.width() * scale, image.height() * scale);
    canvas_->setShownSize(shown);
    // Never smaller than the visible area, so the picture can be centred, and rounded up so that
    // no part of its last pixel is cut off.
    canvas_->resize(std::max(area.width(), int(std::ceil(shown.width()))),
                    std::max(area.height(), int(std::ceil(shown.height()))));
}

bool AttachmentViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imageScroll_->viewport() && event->type() == QEvent::Resize)
        layOutPicture();
    return QMainWindow::eventFilter(watched, event);
}

// For a file whose bytes changed while its turn and crop did not: the raised version changes the
// keys, so neither the cached picture nor the PDF view is used again.
void AttachmentViewer::redraw()
{
    ++version_;
    refresh();
}

void AttachmentViewer::showPrevious()
{
    if (const auto previous = neighbour(-1, false))
        showAttachment(previous);
}

void AttachmentViewer::showNext()
{
    // The loaded rows are tried first; more are fetched only when they hold no further file. If
    // there is still none, the controls are updated, since loading may have used up what was left.
    std::shared_ptr<ReceiptAttachment> next = neighbour(1, false);
    if (!next && moreToLoad())
        next = neighbour(1, true);
    if (next)
        showAttachment(next);
    else
        updateControls(attachment());
}

void AttachmentViewer::zoomIn()
{
    // The zoom is a factor on the fitted size: 1 fits the window, and after a resize the picture
    // keeps its size relative to it.
    zoom_ = std::min(maximumZoom, zoom_ * zoomStep);
    layOutPicture();
}

void AttachmentViewer::zoomOut()
{
    zoom_ = std::max(minimumZoom, zoom_ / zoomStep);
    layOutPicture();
}

void AttachmentViewer::fit()
{
    zoom_ = 1;
    layOutPicture();
}

// Makes an edit that undo does not record and saves it straight away. The change runs between the
// two registration calls and must not throw, or recording would stay switched off. The display is
// not touched: callers refresh afterwards, and a raised version makes them draw anew.
template <typename Change>
void AttachmentViewer::storeChange(Change change, bool raiseVersion)
{
    foundation::UndoManager* undo = context().undoManager();
    if (undo)
        undo->disableUndoRegistration();
    change();
    if (undo)
        undo->enableUndoRegistration();
    // The save entry reports a failure itself.
    if (library_)
        (void)library_->saveNow();
    else
        (void)SaveStatus::shared().save(context());
    if (raiseVersion)
        ++version_;
}

void AttachmentViewer::rotate(int delta)
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return;
    // Adding 4 keeps a left turn from 0 above zero: 0 + 4 - 1 gives 3, and a right turn from 3
    // gives 8, which is reduced to 0.
    const qint64 turns = AttachmentPictures::quarterTurns(current->rotationQuarterTurns() + 4 + delta % 4);
    storeChange([&] { current->setRotationQuarterTurns(turns); }, true);
    refresh();
}

void AttachmentViewer::beginCrop()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current || current->contentType() == pdfType)
        return;
    // A working copy: the stored crop stays as it is until applyCrop or resetCrop, so leaving crop
    // mode in another way changes nothing.
    cropRect_ = Actions::crop(*current);
    cropping_ = true;
    refresh();
}

void AttachmentViewer::setCropRect(const std::optional<QRectF>& rect)
{
    // Changes the working frame only; it is read when an editor is made and when the crop is
    // applied.
    cropRect_ = rect;
}

void AttachmentViewer::applyCrop()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current || !cropping_)
        return;
    const std::optional<QRectF> rect = cropRect_;
    // Crop mode ends before the change is stored, so that any refresh set off by the save draws
    // the picture and not the editor. No frame at all stores "no crop".
    cropping_ = false;
    storeChange([&] { Actions::setCrop(*current, rect); }, true);
    refresh();
}

void AttachmentViewer::resetCrop()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return;
    // Removes the stored crop at once instead of just clearing the frame in the editor, so there
    // is nothing left to confirm with Done.
    cropRect_.reset();
    cropping_ = false;
    storeChange([&] { Actions::setCrop(*current, std::nullopt); }, true);
    refresh();
}

void AttachmentViewer::quickLook()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return;
    // The file is written off the GUI thread, from a context of its own.
    std::shared_ptr<objectstore::ModelContainer> container = container_;
    const QUuid id = current->id();
    // The naming settings are read here and handed over as a value, so the worker does not touch
    // the library model.
    const Actions::FileNaming naming =
        library_ ? Actions::currentFileNaming(library_->defaults()) : Actions::currentFileNaming();
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [container, id, naming]() -> std::optional<QString> {
            // The receipt is reached through the attachment fetched in this context, so both
            // objects stay on the worker thread.
            objectstore::ModelContext own(*container);
            const auto found = own.fetch<ReceiptAttachment>(
                objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id)));
            if (!found || found->isEmpty())
                return std::nullopt;
            const auto& attachment = found->first();
            const std::shared_ptr<core::Receipt> receipt = attachment->receipt();
            auto written = Actions::temporaryFile(*attachment, receipt.get(), naming);
            if (!written)
                return std::nullopt;
            return *written;
        },
        [this](std::optional<QString> path) {
            if (!path) {
                // Forgets the file of an earlier call, so that the stored URL does not point to
                // something else than was asked for.
                quickLookURL_.reset();
                return;
            }
            quickLookURL_ = QUrl::fromLocalFile(*path);
            const QString name = quickLookURL_->fileName();
            // A failure may be reported after the window was closed; the guarded pointer is null
            // by then and no alert is made.
            const QPointer<AttachmentViewer> self(this);
            (void)desktop::FileViewer::open(
                *quickLookURL_, [self, name](desktop::FileViewer::Failure failure) {
                    if (self)
                        OpenFailureAlert::show(self, OpenFailureAlert::title(),
                                               OpenFailureAlert::text(failure, name));
                });
        });
}

LibraryModel* AttachmentViewer::library() const
{
    return library_;
}

QString AttachmentViewer::suggestedExportName() const
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return {};
    const std::shared_ptr<core::Receipt> receipt = current->receipt();
    const Actions::FileNaming naming =
        library_ ? Actions::currentFileNaming(library_->defaults()) : Actions::currentFileNaming();
    // The extension follows from the stored content type; a type that is not known, or has no
    // preferred extension, ends in "dat".
    const std::optional<capture::FileKind> kind = capture::fileKindForContentType(current->contentType());
    const std::optional<QString> extension = kind ? capture::preferredExtension(*kind) : std::nullopt;
    return Actions::suggestedFileName(current.get(), receipt.get(), naming) + u'.' +
           extension.value_or(QStringLiteral("dat"));
}

void AttachmentViewer::exportOriginal()
{
    if (!attachment())
        return;
    auto* dialog = new QFileDialog(this, tr("Export Original…"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    startChooser(*dialog, ChoiceKind::exports, chooserDefaults(library_));
    dialog->selectFile(suggestedExportName());
    connect(dialog, &QFileDialog::fileSelected, this, &AttachmentViewer::exportOriginalTo);
    // Returns at once. The chosen path arrives through the signal; cancelling sends none, and the
    // dialog deletes itself either way.
    dialog->open();
}

// Writes the stored bytes as they are, without turn or crop. The worker answers with an error
// text, where an empty one means success, and exportFinished passes it on in both cases. Without
// an attachment or a path nothing happens and no signal is sent.
void AttachmentViewer::exportOriginalTo(const QString& path)
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current || path.isEmpty())
        return;
    std::shared_ptr<objectstore::ModelContainer> container = container_;
    const QUuid id = current->id();
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [container, id, path]() -> QString {
            const std::optional<QByteArray> bytes = AttachmentPictures::storedBytes(*container, id);
            if (!bytes)
                return AttachmentViewer::tr("The attachment has no file in the library.");
            // Written beside the target and renamed over it only when
            // complete: a failure leaves what was there as it was.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return file.errorString();
            if (file.write(*bytes) != bytes->size()) {
                // The text is read before the writing is cancelled, so that it describes the
                // failed write.
                const QString error = file.errorString();
                file.cancelWriting();
                return error;
            }
            if (!file.commit())
                return file.errorString();
            return {};
        },
        [this, path](QString failure) {
            if (!failure.isEmpty()) {
                auto* alert =
                    new QMessageBox(QMessageBox::Warning, tr("The file could not be exported"),
                                    tr("“%1” could not be written: %2 Anything already there was left "
                                       "as it was. Choose another place and try again.")
                                        .arg(QFileInfo(path).fileName(), failure),
                                    QMessageBox::Ok, this);
                // The file name and the system's error text are shown as they are, even if they
                // hold characters that would pass for markup.
                alert->setTextFormat(Qt::PlainText);
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->setWindowModality(Qt::WindowModal);
                alert->open();
            }
            Q_EMIT exportFinished(failure);
        });
}

void AttachmentViewer::chooseAttachments()
{
    if (!attachment())
        return;
    auto* dialog = new QFileDialog(this, tr("Add Attachment…"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(tr("Images and PDF documents (*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif "
                             "*.gif *.bmp *.webp)"));
    dialog->setWindowModality(Qt::WindowModal);
    startChooser(*dialog, ChoiceKind::receiptFiles, chooserDefaults(library_));
    connect(dialog, &QFileDialog::accepted, this, [this, dialog] { addAttachments(chosenFiles(*dialog)); });
    dialog->open();
}

// Files are read and prepared on a worker, then attached here, where the receipt's objects live.
// The signal is sent even when nothing could be added, with 0, so a listener hears of the end
// either way.
void AttachmentViewer::addAttachments(const QStringList& paths)
{
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [paths] {
            PreparedFiles prepared;
            for (const QString& path : paths) {
                // A file beyond the library's intake limit counts as one
                // that cannot be read.
                std::optional<QByteArray> bytes =
                    foundation::files::readChosenAtMost(path, ProviderLoader::maximumFileBytes);
                // A file that cannot be read or prepared is left out without stopping the others;
                // the count sent at the end covers the prepared ones.
                if (!bytes)
                    continue;
                auto file = Actions::prepareData(std::move(*bytes), QFileInfo(path).fileName());
                if (file)
                    prepared.files.append(std::move(*file));
            }
            return prepared;
        },
        [this](PreparedFiles prepared) {
            const std::shared_ptr<ReceiptAttachment> current = attachment();
            const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
            if (!receipt || prepared.files.isEmpty()) {
                Q_EMIT attachmentsAdded(0);
                return;
            }
            const int count = int(prepared.files.size());
            // All files go into a single change, so the library is saved once and not for each
            // file.
            storeChange(
                [&] {
                    for (Actions::PreparedFile& file : prepared.files)
                        (void)Actions::attachPrepared(std::move(file), *receipt);
                },
                true);
            refresh();
            Q_EMIT attachmentsAdded(count);
        });
}

void AttachmentViewer::confirmRemove()
{
    if (!attachment())
        return;
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(tr("Remove this attachment?"));
    alert->setInformativeText(tr("The file is deleted from the library. Your other attachments are kept."));
    QPushButton* remove = alert->addButton(tr("Remove Attachment"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    alert->setWindowModality(Qt::WindowModal);
    // Only the destructive button removes; Cancel and closing the alert leave everything as it
    // was.
    connect(alert, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        if (button == remove)
            removeCurrent();
    });
    removeConfirmation_ = alert;
    alert->open();
}

void AttachmentViewer::removeCurrent()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    if (!receipt)
        return;
    // Gathered before the removal, while the current attachment still has its receipt. With files
    // A, B and C and B shown, A is shown next; with no other file the window closes.
    auto others = Actions::orderedAttachments(*receipt);
    others.removeIf([&](const auto& a) { return a->id() == current->id(); });
    // The version is not raised: the removed picture is not drawn again, and the next attachment
    // has keys of its own.
    storeChange([&] { Actions::removeAttachment(current, *receipt, context()); }, false);
    if (!others.isEmpty())
        showAttachment(others.first());
    else
        close();
}

void AttachmentViewer::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Also reached while a PDF or a message is shown; without a picture on the canvas the call
    // returns at once.
    layOutPicture();
}

} // namespace qb::ui
