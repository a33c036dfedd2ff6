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
    , m_model(model)
{
    setObjectName(QStringLiteral("previewPane"));
    // The secondary level of the window's background behind everything.
    setAutoFillBackground(true);
    QPalette shade = palette();
    const QColor window = shade.color(QPalette::Window);
    shade.setColor(QPalette::Window, window.lightness() > 128 ? window.darker(106) : window.lighter(125));
    setPalette(shade);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_placeholder = new QWidget(this);
    auto* column = new QVBoxLayout(m_placeholder);
    column->setSpacing(6);
    column->addStretch(1);
    m_placeholderSymbol = new QLabel(m_placeholder);
    m_placeholderSymbol->setAlignment(Qt::AlignCenter);
    hideFromAccessibility(m_placeholderSymbol);
    column->addWidget(m_placeholderSymbol, 0, Qt::AlignHCenter);
    m_placeholderText = ScreenStyle::plainLabel(QString(), m_placeholder);
    ScreenStyle::setTextStyle(m_placeholderText, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(m_placeholderText);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_placeholderText, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_file = new QWidget(this);
    auto* fileColumn = new QVBoxLayout(m_file);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(0);
    m_bar = new QWidget(m_file);
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(10, 6, 10, 6);
    barRow->setSpacing(0);
    auto* control = new QWidget(m_bar);
    control->setObjectName(QStringLiteral("attachmentControl"));
    control->setAccessibleName(tr("Attachment"));
    auto* segmentsRow = new QHBoxLayout(control);
    segmentsRow->setContentsMargins(0, 0, 0, 0);
    segmentsRow->setSpacing(0);
    barRow->addWidget(control);
    barRow->addStretch(1);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    connect(m_segments, &QButtonGroup::idClicked, this, &ReceiptPreviewPane::chooseSegment);
    fileColumn->addWidget(m_bar);
    m_preview = new AttachmentPreviewContent(model.container(), m_file);
    fileColumn->addWidget(m_preview, 1);
    connect(m_preview, &AttachmentPreviewContent::doubleClicked, this, &ReceiptPreviewPane::openAttachment);
    connect(m_preview, &AttachmentPreviewContent::openViewerRequested, this, &ReceiptPreviewPane::openViewer);
    m_stack->addWidget(m_file);

    connect(&model, &LibraryModel::selectionChanged, this, [this] {
        m_chosen.reset();
        refresh();
    });
    // Rows and saves may bring other files, turns and crops.
    connect(&model, &LibraryModel::rowsChanged, this, &ReceiptPreviewPane::refresh);
    connect(&model, &LibraryModel::dataVersionChanged, this, &ReceiptPreviewPane::refresh);
    refresh();
}

ReceiptPreviewPane::~ReceiptPreviewPane() = default;

void ReceiptPreviewPane::setEditRevision(qint64 revision)
{
    if (revision == m_revision)
        return;
    m_revision = revision;
    refresh();
}

QString ReceiptPreviewPane::placeholderText() const
{
    return m_content == Content::attachment ? QString() : m_placeholderText->text();
}

int ReceiptPreviewPane::segmentCount() const
{
    return m_bar->isHidden() ? 0 : static_cast<int>(m_segments->buttons().size());
}

void ReceiptPreviewPane::chooseSegment(int index)
{
    const LibraryModel::Rows selected = m_model.selectedReceipts();
    if (selected.size() != 1)
        return;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*selected.first());
    if (index < 0 || index >= attachments.size())
        return;
    m_chosen = attachments[index]->id();
    refresh();
}

void ReceiptPreviewPane::showPlaceholder(Content content, QStringView symbol, const QString& text)
{
    m_content = content;
    m_shown = QUuid();
    m_preview->setAttachment(nullptr, m_revision);
    const int extent = QFontMetrics(ScreenStyle::font(ScreenStyle::TextStyle::largeTitle, font())).height();
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.3);
    QPixmap pixmap = Symbols::icon(symbol).pixmap(QSize(extent, extent), devicePixelRatioF());
    if (!pixmap.isNull()) {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), tertiary);
    }
    m_placeholderSymbol->setPixmap(pixmap);
    m_placeholderText->setText(text);
    m_stack->setCurrentWidget(m_placeholder);
}

void ReceiptPreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void ReceiptPreviewPane::refresh()
{
    // A hidden pane renders no file; it catches up when shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const LibraryModel::Rows selected = m_model.selectedReceipts();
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
    qsizetype shown = 0;
    for (qsizetype i = 0; m_chosen && i < attachments.size(); ++i) {
        if (attachments[i]->id() == *m_chosen)
            shown = i;
    }
    m_content = Content::attachment;
    m_shown = attachments[shown]->id();

    // One segment per attachment, titled 1, 2, 3 …; only for two or more.
    const QList<QAbstractButton*> buttons = m_segments->buttons();
    if (buttons.size() != attachments.size()) {
        for (QAbstractButton* button : buttons) {
            m_segments->removeButton(button);
            delete button;
        }
        QWidget* control = m_bar->findChild<QWidget*>(QStringLiteral("attachmentControl"));
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            auto* segment = new QToolButton(control);
            segment->setText(QString::number(i + 1));
            segment->setCheckable(true);
            segment->setAutoRaise(false);
            segment->setMinimumWidth(28);
            m_segments->addButton(segment, static_cast<int>(i));
            control->layout()->addWidget(segment);
        }
    }
    if (QAbstractButton* current = m_segments->button(static_cast<int>(shown)))
        current->setChecked(true);
    m_bar->setVisible(attachments.size() >= 2);
    m_preview->setAttachment(attachments[shown], m_revision);
    m_stack->setCurrentWidget(m_file);
}

void ReceiptPreviewPane::openAttachment()
{
    if (m_shown.isNull())
        return;
    if (core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, m_model.defaults())) {
        if (m_openers.openInPreview)
            m_openers.openInPreview(m_shown);
    } else {
        openViewer();
    }
}

void ReceiptPreviewPane::openViewer()
{
    if (!m_shown.isNull() && m_openers.openWindow)
        m_openers.openWindow(m_shown);
}

} // namespace qb::ui
