/*
 * Shows the file of the one selected receipt, or a placeholder when none or several are selected
 * or the receipt has no file. Model changes, a new edit revision and a click on a segment all lead
 * to refresh(), which reads the selection afresh and sets the page, the segments and the preview.
 * While the pane is hidden, refresh() only marks it stale, and showEvent() makes up for it. The id
 * kept in shown_ is what the openers receive, and it is null while a placeholder is up.
 */
#include "ReceiptPreviewPane.h"

#include "AttachmentPreviewContent.h"

#include "QBUI/Shared/AccessibilityHidden.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

ReceiptPreviewPane::ReceiptPreviewPane(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("previewPane"));
    // The secondary level of the window's background behind everything.
    setAutoFillBackground(true);
    QPalette shade = palette();
    const QColor window = shade.color(QPalette::Window);
    // Shifts the shade away from the window's own: a light window with value 240 drops to about
    // 226, a dark one gets a quarter brighter.
    shade.setColor(QPalette::Window, window.lightness() > 128 ? window.darker(106) : window.lighter(125));
    setPalette(shade);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    placeholder_ = new QWidget(this);
    auto* column = new QVBoxLayout(placeholder_);
    column->setSpacing(6);
    column->addStretch(1);
    placeholderSymbol_ = new QLabel(placeholder_);
    placeholderSymbol_->setAlignment(Qt::AlignCenter);
    hideFromAccessibility(placeholderSymbol_);
    column->addWidget(placeholderSymbol_, 0, Qt::AlignHCenter);
    placeholderText_ = ScreenStyle::plainLabel(QString(), placeholder_);
    ScreenStyle::setTextStyle(placeholderText_, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(placeholderText_);
    placeholderText_->setAlignment(Qt::AlignCenter);
    column->addWidget(placeholderText_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    stack_->addWidget(placeholder_);

    file_ = new QWidget(this);
    auto* fileColumn = new QVBoxLayout(file_);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(0);
    bar_ = new QWidget(file_);
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(10, 6, 10, 6);
    barRow->setSpacing(0);
    auto* control = new QWidget(bar_);
    control->setObjectName(QStringLiteral("attachmentControl"));
    control->setAccessibleName(tr("Attachment"));
    auto* segmentsRow = new QHBoxLayout(control);
    segmentsRow->setContentsMargins(0, 0, 0, 0);
    segmentsRow->setSpacing(0);
    barRow->addWidget(control);
    barRow->addStretch(1);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    // idClicked comes only from a click, not from setChecked(), so refresh() can check a segment
    // without ending up in chooseSegment() again.
    connect(segments_, &QButtonGroup::idClicked, this, &ReceiptPreviewPane::chooseSegment);
    fileColumn->addWidget(bar_);
    preview_ = new AttachmentPreviewContent(model.container(), file_);
    fileColumn->addWidget(preview_, 1);
    connect(preview_, &AttachmentPreviewContent::doubleClicked, this, &ReceiptPreviewPane::openAttachment);
    connect(preview_, &AttachmentPreviewContent::openViewerRequested, this, &ReceiptPreviewPane::openViewer);
    stack_->addWidget(file_);

    connect(&model, &LibraryModel::selectionChanged, this, [this] {
        // A chosen attachment belongs to the receipt it was chosen on. It is dropped before the
        // refresh, so that the new selection starts at its first attachment.
        chosen_.reset();
        refresh();
    });
    // Rows and saves may bring other files, turns and crops.
    connect(&model, &LibraryModel::rowsChanged, this, &ReceiptPreviewPane::refresh);
    connect(&model, &LibraryModel::dataVersionChanged, this, &ReceiptPreviewPane::refresh);
    // The pane is not visible during construction, so this only sets stale_; the first show fills
    // it.
    refresh();
}

ReceiptPreviewPane::~ReceiptPreviewPane() = default;

void ReceiptPreviewPane::setEditRevision(qint64 revision)
{
    if (revision == revision_)
        return;
    revision_ = revision;
    refresh();
}

QString ReceiptPreviewPane::placeholderText() const
{
    // The label keeps its last message while a file is shown, so content_ decides and not the
    // label.
    return content_ == Content::attachment ? QString() : placeholderText_->text();
}

int ReceiptPreviewPane::segmentCount() const
{
    // A single attachment still has one button, but its bar is hidden, so the answer is 0 and not
    // 1. isHidden() asks for the bar's own state, whether or not the pane is on screen.
    return bar_->isHidden() ? 0 : static_cast<int>(segments_->buttons().size());
}

void ReceiptPreviewPane::chooseSegment(int index)
{
    const LibraryModel::Rows selected = model_.selectedReceipts();
    if (selected.size() != 1)
        return;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*selected.first());
    // The receipt's files may have changed since the segments were built, so the index is checked
    // against the current list.
    if (index < 0 || index >= attachments.size())
        return;
    // Keeps the id and not the index, so the choice stays with its file when attachments are added
    // or reordered.
    chosen_ = attachments[index]->id();
    refresh();
}

void ReceiptPreviewPane::showPlaceholder(Content content, QStringView symbol, const QString& text)
{
    content_ = content;
    // A null id makes openAttachment() and openViewer() do nothing while there is no file.
    shown_ = QUuid();
    preview_->setAttachment(nullptr, revision_);
    const int extent = QFontMetrics(ScreenStyle::font(ScreenStyle::TextStyle::largeTitle, font())).height();
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.3);
    QPixmap pixmap = Symbols::icon(symbol).pixmap(QSize(extent, extent), devicePixelRatioF());
    if (!pixmap.isNull()) {
        QPainter tint(&pixmap);
        // SourceIn keeps the symbol's shape and replaces its colour, so the fill tints only the
        // drawn pixels, at 30 percent opacity.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), tertiary);
    }
    placeholderSymbol_->setPixmap(pixmap);
    placeholderText_->setText(text);
    stack_->setCurrentWidget(placeholder_);
}

void ReceiptPreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible when its show event arrives, so refresh() gets past its
    // own visibility test.
    if (stale_)
        refresh();
}

void ReceiptPreviewPane::refresh()
{
    // A hidden pane renders no file; it catches up when shown.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const LibraryModel::Rows selected = model_.selectedReceipts();
    if (selected.isEmpty()) {
        showPlaceholder(Content::noSelection, u"rectangle.bottomhalf.inset.filled",
                        tr("Select a receipt to see its file here."));
        return;
    }
    if (selected.size() > 1) {
        showPlaceholder(
            Content::severalSelected, u"doc.on.doc",
            tr("%1 receipts selected", nullptr, static_cast<int>(selected.size())).arg(selected.size()));
        return;
    }
    const auto attachments = capture::AttachmentActions::orderedAttachments(*selected.first());
    if (attachments.isEmpty()) {
        showPlaceholder(Content::noAttachment, u"doc.text.image", tr("No attachment"));
        return;
    }
    // Falls back to the first attachment when nothing was chosen or the chosen one is gone.
    qsizetype shown = 0;
    for (qsizetype i = 0; chosen_ && i < attachments.size(); ++i) {
        if (attachments[i]->id() == *chosen_)
            shown = i;
    }
    content_ = Content::attachment;
    shown_ = attachments[shown]->id();

    // One segment per attachment, titled 1, 2, 3 …; only for two or more.
    const QList<QAbstractButton*> buttons = segments_->buttons();
    // Segments carry only a number, so they are reused while the count stays the same, even for
    // another receipt.
    if (buttons.size() != attachments.size()) {
        for (QAbstractButton* button : buttons) {
            segments_->removeButton(button);
            delete button;
        }
        QWidget* control = bar_->findChild<QWidget*>(QStringLiteral("attachmentControl"));
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            auto* segment = new QToolButton(control);
            segment->setText(QString::number(i + 1));
            segment->setCheckable(true);
            segment->setAutoRaise(false);
            segment->setMinimumWidth(28);
            // The button's id is the index in the ordered attachments, one below its title: the
            // segment titled 3 has id 2. chooseSegment() and the lookup below rely on this.
            segments_->addButton(segment, static_cast<int>(i));
            control->layout()->addWidget(segment);
        }
    }
    // The group is exclusive, so checking this segment unchecks the previous one.
    if (QAbstractButton* current = segments_->button(static_cast<int>(shown)))
        current->setChecked(true);
    bar_->setVisible(attachments.size() >= 2);
    preview_->setAttachment(attachments[shown], revision_);
    stack_->setCurrentWidget(file_);
}

void ReceiptPreviewPane::openAttachment()
{
    if (shown_.isNull())
        return;
    if (core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, model_.defaults())) {
        // With the setting on and no opener set, nothing happens; the viewer does not step in.
        if (openers_.openInPreview)
            openers_.openInPreview(shown_);
    } else {
        openViewer();
    }
}

void ReceiptPreviewPane::openViewer()
{
    if (!shown_.isNull() && openers_.openWindow)
        openers_.openWindow(shown_);
}

} // namespace qb::ui
