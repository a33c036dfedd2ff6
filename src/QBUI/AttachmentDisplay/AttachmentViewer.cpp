#include "AttachmentViewer.h"

#include "CropEditor.h"
#include "PDFAttachmentView.h"

#include "QBUI/Capture/ProviderLoader.h"
#include "QBUI/Inspector/Attachments/AttachmentPictures.h"
#include "QBUI/Services/SaveStatus.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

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

const QString pdfType = QStringLiteral("com.adobe.pdf");

// A text with "%lld" in the places of counts, filled in order.
QString counted(QString text, std::initializer_list<qint64> counts)
{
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

    void setPicture(QImage image)
    {
        m_image = std::move(image);
        update();
    }
    const QImage& image() const { return m_image; }
    void setShownSize(QSizeF size)
    {
        m_shown = size;
        update();
    }
    QSizeF shownSize() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2,
                            m_shown.width(), m_shown.height());
        // A soft edge of black at a third's opacity, two points wide.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(target.adjusted(-2, -2, 2, 2), 2, 2);
        painter.setBrush(QColor(0, 0, 0, 44));
        painter.drawRect(target.adjusted(-1, -1, 1, 1));
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QSizeF m_shown;
};

AttachmentViewer::AttachmentViewer(const QUuid& attachmentID,
                                   std::shared_ptr<objectstore::ModelContainer> container,
                                   LibraryModel* library, QWidget* parent)
    : QMainWindow(parent)
    , m_container(std::move(container))
    , m_library(library)
    , m_currentID(attachmentID)
{
    setMinimumSize(480, 420);
    m_stack = new QStackedWidget(this);
    m_stack->setAutoFillBackground(true);
    QPalette background = m_stack->palette();
    background.setColor(QPalette::Window, background.color(QPalette::Window).darker(106));
    m_stack->setPalette(background);
    setCentralWidget(m_stack);

    m_imageScroll = new QScrollArea(m_stack);
    m_imageScroll->setFrameShape(QFrame::NoFrame);
    m_imageScroll->setWidgetResizable(false);
    m_imageScroll->viewport()->setAutoFillBackground(false);
    m_imageScroll->setAccessibleName(tr("Receipt image"));
    m_canvas = new PictureCanvas;
    m_canvas->setAccessibleName(tr("Receipt image"));
    m_imageScroll->setWidget(m_canvas);
    m_imageScroll->viewport()->installEventFilter(this);
    m_stack->addWidget(m_imageScroll);

    makeToolBar();
    if (m_library) {
        connect(m_library, &LibraryModel::dataVersionChanged, this, &AttachmentViewer::refresh);
        connect(m_library, &LibraryModel::rowsChanged, this, [this] { updateControls(attachment()); });
        connect(m_library, &LibraryModel::matchingCountChanged, this,
                [this] { updateControls(attachment()); });
    }
    refresh();
}

AttachmentViewer::~AttachmentViewer() = default;

objectstore::ModelContext& AttachmentViewer::context() const
{
    return m_container->mainContext();
}

std::shared_ptr<ReceiptAttachment> AttachmentViewer::attachment() const
{
    const auto found = context().fetch<ReceiptAttachment>(
        objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(m_currentID)));
    if (!found || found->isEmpty())
        return nullptr;
    return found->first();
}

void AttachmentViewer::showAttachment(const std::shared_ptr<ReceiptAttachment>& attachment)
{
    if (!attachment)
        return;
    m_currentID = attachment->id();
    m_zoom = 1;
    m_cropping = false;
    if (const std::shared_ptr<core::Receipt> receipt = attachment->receipt(); receipt && m_library) {
        const QSet<QUuid> only{receipt->id()};
        if (m_library->selection() != only)
            m_library->setSelection(only);
    }
    refresh();
}

std::shared_ptr<ReceiptAttachment> AttachmentViewer::neighbour(int offset, bool loadMore) const
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    if (!receipt || offset == 0)
        return nullptr;
    const auto own = Actions::orderedAttachments(*receipt);
    const auto at =
        std::find_if(own.begin(), own.end(), [&](const auto& a) { return a->id() == m_currentID; });
    if (at != own.end()) {
        const qsizetype position = (at - own.begin()) + offset;
        if (position >= 0 && position < own.size())
            return own[position];
    }
    if (!m_library)
        return nullptr;
    LibraryModel::Rows rows = m_library->rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->id() == receipt->id(); });
    if (row == rows.end())
        return nullptr;
    const int step = offset < 0 ? -1 : 1;
    qsizetype index = row - rows.begin();
    for (;;) {
        index += step;
        if (loadMore && index >= rows.size() && !rows.isEmpty()) {
            m_library->loadMoreIfNeeded(rows.last());
            rows = m_library->rows();
        }
        if (index < 0 || index >= rows.size())
            return nullptr;
        const auto files = Actions::orderedAttachments(*rows[index]);
        if (files.isEmpty())
            continue;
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
    const qint64 position = at == files.end() ? 0 : at - files.begin();
    QString text = counted(tr("Attachment %lld of %lld"), {position + 1, files.size()});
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
    if (m_display == Display::cropEditor && cropEditor())
        return m_rendered && m_rendered->image ? *m_rendered->image : QImage();
    return m_display == Display::image ? m_canvas->image() : QImage();
}

QAction* AttachmentViewer::action(Control control) const
{
    return m_actions.value(int(control));
}

PDFAttachmentView* AttachmentViewer::pdfView() const
{
    return m_display == Display::pdf ? qobject_cast<PDFAttachmentView*>(m_shown) : nullptr;
}

CropEditor* AttachmentViewer::cropEditor() const
{
    return m_display == Display::cropEditor ? qobject_cast<CropEditor*>(m_shown) : nullptr;
}

QAction* AttachmentViewer::addControl(Control control, const QString& text, QStringView symbol,
                                      const QKeySequence& shortcut)
{
    auto* action = new QAction(text, this);
    if (!symbol.isEmpty())
        action->setIcon(Symbols::icon(symbol));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    action->setToolTip(text);
    m_actions.insert(int(control), action);
    return action;
}

void AttachmentViewer::makeToolBar()
{
    auto* bar = addToolBar(tr("Attachment"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->toggleViewAction()->setVisible(false);

    QAction* previous =
        addControl(Control::previous, tr("Previous"), u"chevron.left", QKeySequence(Qt::Key_Left));
    previous->setToolTip(tr("The previous page, or the receipt before this one in the list (Left Arrow)"));
    connect(previous, &QAction::triggered, this, &AttachmentViewer::showPrevious);
    QAction* next = addControl(Control::next, tr("Next"), u"chevron.right", QKeySequence(Qt::Key_Right));
    next->setToolTip(tr("The next page, or the receipt after this one in the list (Right Arrow)"));
    connect(next, &QAction::triggered, this, &AttachmentViewer::showNext);
    bar->addAction(previous);
    bar->addAction(next);

    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    QAction* resetCrop = addControl(Control::resetCrop, tr("Reset Crop"), {}, {});
    connect(resetCrop, &QAction::triggered, this, &AttachmentViewer::resetCrop);
    QAction* done = addControl(Control::done, tr("Done"), {}, QKeySequence(Qt::Key_Return));
    done->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(done, &QAction::triggered, this, &AttachmentViewer::applyCrop);
    QAction* zoomOut = addControl(Control::zoomOut, tr("Zoom Out"), u"minus.magnifyingglass",
                                  QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(zoomOut, &QAction::triggered, this, &AttachmentViewer::zoomOut);
    QAction* fit = addControl(Control::fit, tr("Fit"), u"arrow.up.left.and.down.right.magnifyingglass",
                              QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(fit, &QAction::triggered, this, &AttachmentViewer::fit);
    QAction* zoomIn = addControl(Control::zoomIn, tr("Zoom In"), u"plus.magnifyingglass",
                                 QKeySequence(Qt::CTRL | Qt::Key_Plus));
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, this, &AttachmentViewer::zoomIn);
    QAction* rotateLeft = addControl(Control::rotateLeft, tr("Rotate Left"), u"rotate.left",
                                     QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(rotateLeft, &QAction::triggered, this, [this] { rotate(-1); });
    QAction* rotateRight = addControl(Control::rotateRight, tr("Rotate Right"), u"rotate.right",
                                      QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(rotateRight, &QAction::triggered, this, [this] { rotate(1); });
    QAction* crop = addControl(Control::crop, tr("Crop"), u"crop", QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(crop, &QAction::triggered, this, &AttachmentViewer::beginCrop);
    for (QAction* a : {resetCrop, done}) {
        bar->addAction(a);
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    for (QAction* a : {zoomOut, fit, zoomIn, rotateLeft, rotateRight, crop})
        bar->addAction(a);

    auto* menu = new QMenu(this);
    QAction* quick = addControl(Control::quickLook, tr("Quick Look"), {}, QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(quick, &QAction::triggered, this, &AttachmentViewer::quickLook);
    QAction* exporting = addControl(Control::exportOriginal, tr("Export Original…"), {}, {});
    connect(exporting, &QAction::triggered, this, &AttachmentViewer::exportOriginal);
    QAction* add = addControl(Control::addAttachment, tr("Add Attachment…"), {}, {});
    connect(add, &QAction::triggered, this, &AttachmentViewer::chooseAttachments);
    QAction* remove = addControl(Control::removeAttachment, tr("Remove Attachment…"), {}, {});
    connect(remove, &QAction::triggered, this, &AttachmentViewer::confirmRemove);
    menu->addAction(quick);
    menu->addAction(exporting);
    menu->addSeparator();
    menu->addAction(add);
    menu->addAction(remove);
    // The menu's shortcut works while the menu is closed.
    addAction(quick);

    // Escape and the desktop's close keys (Ctrl+W) close the window, as
    // other viewers here do.
    auto* closing = new QAction(tr("Close"), this);
    closing->setObjectName(QStringLiteral("closeViewer"));
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        if (!closeKeys.contains(key))
            closeKeys.append(key);
    }
    closing->setShortcuts(closeKeys);
    connect(closing, &QAction::triggered, this, &QWidget::close);
    addAction(closing);

    m_moreButton = new QToolButton(bar);
    m_moreButton->setIcon(Symbols::icon(u"ellipsis.circle"));
    m_moreButton->setText(tr("More"));
    m_moreButton->setToolTip(tr("More"));
    m_moreButton->setAccessibleName(tr("More"));
    m_moreButton->setMenu(menu);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    m_actions.insert(int(Control::more), bar->addWidget(m_moreButton));
}

void AttachmentViewer::updateControls(const std::shared_ptr<ReceiptAttachment>& current)
{
    const bool isPDF = current && current->contentType() == pdfType;
    const std::shared_ptr<ReceiptAttachment> previous = current ? neighbour(-1, false) : nullptr;
    const std::shared_ptr<ReceiptAttachment> next = current ? neighbour(1, false) : nullptr;
    action(Control::previous)->setEnabled(bool(previous));
    action(Control::next)->setEnabled(bool(next) || moreToLoad());
    action(Control::resetCrop)->setVisible(m_cropping);
    action(Control::done)->setVisible(m_cropping);
    for (const Control c : {Control::zoomOut, Control::fit, Control::zoomIn, Control::crop})
        action(c)->setVisible(!m_cropping && !isPDF);
    for (const Control c : {Control::rotateLeft, Control::rotateRight, Control::more})
        action(c)->setVisible(!m_cropping);
    for (const Control c : {Control::quickLook, Control::exportOriginal, Control::addAttachment,
                            Control::removeAttachment, Control::zoomOut, Control::fit, Control::zoomIn,
                            Control::rotateLeft, Control::rotateRight, Control::crop})
        action(c)->setEnabled(!m_cropping);
}

bool AttachmentViewer::moreToLoad() const
{
    return m_library && m_library->rows().size() < m_library->matchingCount();
}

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
                       cropped ? QStringLiteral("true") : QStringLiteral("false"), QString::number(m_version)}
        .join(u'-');
}

std::optional<std::optional<QImage>> AttachmentViewer::renderedImage(const ReceiptAttachment& attachment,
                                                                     bool cropped)
{
    const QString key = renderKey(attachment, cropped);
    if (m_rendered && m_rendered->key == key)
        return m_rendered->image;
    if (m_drawing == key)
        return std::nullopt;
    m_drawing = key;
    const std::optional<QRectF> crop = cropped ? Actions::crop(attachment) : std::nullopt;
    const qint64 turns = attachment.rotationQuarterTurns();
    std::shared_ptr<objectstore::ModelContainer> container = m_container;
    const QUuid id = attachment.id();
    AttachmentPictures::runInBackground(
        this, QThread::HighPriority,
        [container, id, turns, crop]() -> std::optional<QImage> {
            const std::optional<QByteArray> bytes = AttachmentPictures::storedBytes(*container, id);
            if (!bytes)
                return std::nullopt;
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
            if (m_drawing != key)
                return;
            m_drawing.clear();
            m_rendered = Rendered{key, std::move(image)};
            refresh();
        });
    return std::nullopt;
}

void AttachmentViewer::setDisplay(Display display, QWidget* widget)
{
    m_display = display;
    if (m_shown != widget) {
        QWidget* old = m_shown;
        m_shown = widget;
        if (m_stack->indexOf(widget) < 0)
            m_stack->addWidget(widget);
        m_stack->setCurrentWidget(widget);
        if (old && old != m_imageScroll) {
            m_stack->removeWidget(old);
            old->deleteLater();
        }
    }
    Q_EMIT displayChanged();
}

void AttachmentViewer::refresh()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    const bool found = bool(receipt);
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setVisible(found);
    if (!found) {
        setWindowTitle(tr("Attachment"));
        if (m_displayKey != QStringLiteral("notFound")) {
            m_displayKey = QStringLiteral("notFound");
            setDisplay(Display::notFound,
                       new EmptyContentView(u"doc.questionmark", tr("Attachment not found")));
        }
        return;
    }
    setWindowTitle(titleText() + QStringLiteral(" — ") + pageSubtitle());
    updateControls(current);

    QString key;
    if (current->contentType() == pdfType) {
        key = QStringLiteral("pdf-%1-%2-%3")
                  .arg(current->id().toString(QUuid::WithoutBraces))
                  .arg(current->rotationQuarterTurns())
                  .arg(m_version);
        if (key == m_displayKey)
            return;
        m_displayKey = key;
        auto* view = new PDFAttachmentView(m_container, current->id(), int(current->pageCount()),
                                           int(current->rotationQuarterTurns()));
        connect(view, &PDFAttachmentView::pageDrawn, this, [this] { Q_EMIT displayChanged(); });
        connect(view, &PDFAttachmentView::unavailable, this, [this, key] {
            if (m_displayKey == key)
                setDisplay(Display::cannotShow, new EmptyContentView(u"exclamationmark.triangle",
                                                                     tr("This file cannot be shown")));
        });
        setDisplay(Display::pdf, view);
        return;
    }

    if (m_cropping) {
        const auto uncropped = renderedImage(*current, false);
        if (!uncropped) {
            key = QStringLiteral("loading");
        } else if (*uncropped) {
            key = QStringLiteral("crop-") + renderKey(*current, false);
            if (key != m_displayKey) {
                m_displayKey = key;
                auto* editor = new CropEditor(**uncropped, m_cropRect);
                connect(editor, &CropEditor::cropChanged, this,
                        [this, editor] { m_cropRect = editor->crop(); });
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
            if (key != m_displayKey) {
                m_displayKey = key;
                m_canvas->setPicture(**cropped);
                setDisplay(Display::image, m_imageScroll);
                layOutPicture();
            }
            return;
        } else {
            key = QStringLiteral("cannotShow");
        }
    }
    if (key == m_displayKey)
        return;
    m_displayKey = key;
    if (key == QStringLiteral("loading"))
        setDisplay(Display::loading, new QWidget);
    else
        setDisplay(Display::cannotShow,
                   new EmptyContentView(u"exclamationmark.triangle", tr("This file cannot be shown")));
}

void AttachmentViewer::layOutPicture()
{
    const QImage& image = m_canvas->image();
    if (image.isNull())
        return;
    const QSize area = m_imageScroll->viewport()->size();
    const double fitted = std::max(
        0.05, std::min((area.width() - 32.0) / image.width(), (area.height() - 32.0) / image.height()));
    const double scale = fitted * m_zoom;
    const QSizeF shown(image.width() * scale, image.height() * scale);
    m_canvas->setShownSize(shown);
    m_canvas->resize(std::max(area.width(), int(std::ceil(shown.width()))),
                     std::max(area.height(), int(std::ceil(shown.height()))));
}

bool AttachmentViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageScroll->viewport() && event->type() == QEvent::Resize)
        layOutPicture();
    return QMainWindow::eventFilter(watched, event);
}

void AttachmentViewer::redraw()
{
    ++m_version;
    refresh();
}

void AttachmentViewer::showPrevious()
{
    if (const auto previous = neighbour(-1, false))
        showAttachment(previous);
}

void AttachmentViewer::showNext()
{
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
    m_zoom = std::min(maximumZoom, m_zoom * zoomStep);
    layOutPicture();
}

void AttachmentViewer::zoomOut()
{
    m_zoom = std::max(minimumZoom, m_zoom / zoomStep);
    layOutPicture();
}

void AttachmentViewer::fit()
{
    m_zoom = 1;
    layOutPicture();
}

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
    if (m_library)
        (void)m_library->saveNow();
    else
        (void)SaveStatus::shared().save(context());
    if (raiseVersion)
        ++m_version;
}

void AttachmentViewer::rotate(int delta)
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return;
    const qint64 turns = AttachmentPictures::quarterTurns(current->rotationQuarterTurns() + 4 + delta % 4);
    storeChange([&] { current->setRotationQuarterTurns(turns); }, true);
    refresh();
}

void AttachmentViewer::beginCrop()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current || current->contentType() == pdfType)
        return;
    m_cropRect = Actions::crop(*current);
    m_cropping = true;
    refresh();
}

void AttachmentViewer::setCropRect(const std::optional<QRectF>& rect)
{
    m_cropRect = rect;
}

void AttachmentViewer::applyCrop()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current || !m_cropping)
        return;
    const std::optional<QRectF> rect = m_cropRect;
    m_cropping = false;
    storeChange([&] { Actions::setCrop(*current, rect); }, true);
    refresh();
}

void AttachmentViewer::resetCrop()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return;
    m_cropRect.reset();
    m_cropping = false;
    storeChange([&] { Actions::setCrop(*current, std::nullopt); }, true);
    refresh();
}

void AttachmentViewer::quickLook()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return;
    // The file is written off the GUI thread, from a context of its own.
    std::shared_ptr<objectstore::ModelContainer> container = m_container;
    const QUuid id = current->id();
    const Actions::FileNaming naming =
        m_library ? Actions::currentFileNaming(m_library->defaults()) : Actions::currentFileNaming();
    AttachmentPictures::runInBackground(
        this, QThread::NormalPriority,
        [container, id, naming]() -> std::optional<QString> {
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
                m_quickLookURL.reset();
                return;
            }
            m_quickLookURL = QUrl::fromLocalFile(*path);
            const QString name = m_quickLookURL->fileName();
            const QPointer<AttachmentViewer> self(this);
            (void)desktop::FileViewer::open(
                *m_quickLookURL, [self, name](desktop::FileViewer::Failure failure) {
                    if (self)
                        OpenFailureAlert::show(self, OpenFailureAlert::title(),
                                               OpenFailureAlert::text(failure, name));
                });
        });
}

LibraryModel* AttachmentViewer::library() const
{
    return m_library;
}

QString AttachmentViewer::suggestedExportName() const
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current)
        return {};
    const std::shared_ptr<core::Receipt> receipt = current->receipt();
    const Actions::FileNaming naming =
        m_library ? Actions::currentFileNaming(m_library->defaults()) : Actions::currentFileNaming();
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
    dialog->selectFile(suggestedExportName());
    connect(dialog, &QFileDialog::fileSelected, this, &AttachmentViewer::exportOriginalTo);
    dialog->open();
}

void AttachmentViewer::exportOriginalTo(const QString& path)
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    if (!current || path.isEmpty())
        return;
    std::shared_ptr<objectstore::ModelContainer> container = m_container;
    const QUuid id = current->id();
    AttachmentPictures::runInBackground(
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
    connect(dialog, &QFileDialog::filesSelected, this, &AttachmentViewer::addAttachments);
    dialog->open();
}

void AttachmentViewer::addAttachments(const QStringList& paths)
{
    AttachmentPictures::runInBackground(
        this, QThread::NormalPriority,
        [paths] {
            PreparedFiles prepared;
            for (const QString& path : paths) {
                // A file beyond the library's intake limit counts as one
                // that cannot be read.
                std::optional<QByteArray> bytes =
                    foundation::files::readChosenAtMost(path, ProviderLoader::maximumFileBytes);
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
    connect(alert, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        if (button == remove)
            removeCurrent();
    });
    m_removeConfirmation = alert;
    alert->open();
}

void AttachmentViewer::removeCurrent()
{
    const std::shared_ptr<ReceiptAttachment> current = attachment();
    const std::shared_ptr<core::Receipt> receipt = current ? current->receipt() : nullptr;
    if (!receipt)
        return;
    auto others = Actions::orderedAttachments(*receipt);
    others.removeIf([&](const auto& a) { return a->id() == current->id(); });
    storeChange([&] { Actions::removeAttachment(current, *receipt, context()); }, false);
    if (!others.isEmpty())
        showAttachment(others.first());
    else
        close();
}

void AttachmentViewer::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layOutPicture();
}

} // namespace qb::ui
