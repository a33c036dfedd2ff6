#include "LibraryWindow.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

qint64 countReceipts(objectstore::ModelContext& context, std::optional<objectstore::Predicate> predicate)
{
    auto counted = context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>(std::move(predicate)));
    return counted.ok() ? *counted : 0;
}

} // namespace

LibraryWindow::LibraryWindow(LibraryModel& model, CaptureCoordinator& capture, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capture(capture)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(12);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::icon(u"tray.and.arrow.down").pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);

    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignHCenter);
    QFont font = m_summary->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    m_summary->setFont(font);
    layout->addWidget(m_summary);

    auto* hint = new QLabel(
        tr("Open PDF documents and pictures with Tallyworth, or paste them, to add receipts."), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);
    layout->addStretch(2);

    // The model reloads after every save and on remote changes; the count
    // to review comes later, from the model's background counts.
    connect(&model, &LibraryModel::reloaded, this, &LibraryWindow::refresh);
    connect(&model, &LibraryModel::countsChanged, this, &LibraryWindow::showSummary);
    // Files and e-mail messages dropped anywhere on the window are taken in.
    setAcceptDrops(true);
    // Files the intake refused are named once, then forgotten; shown after
    // the intake call that refused them has returned.
    connect(&capture, &CaptureCoordinator::rejectedFilesChanged, this, &LibraryWindow::showRejectedFiles,
            Qt::QueuedConnection);
    refresh();
}

bool LibraryWindow::takesDrop(const QMimeData& data)
{
    const QStringList& types = ReceiptDrop::dropTypes();
    return std::any_of(types.begin(), types.end(), [&](const QString& type) { return data.hasFormat(type); });
}

void LibraryWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(*event->mimeData()))
        event->acceptProposedAction();
}

void LibraryWindow::dropEvent(QDropEvent* event)
{
    if (takesDrop(*event->mimeData()) && ReceiptDrop::acceptDrop(*event->mimeData(), &m_capture))
        event->acceptProposedAction();
}

void LibraryWindow::showRejectedFiles()
{
    const QStringList names = m_capture.rejectedFiles();
    if (names.isEmpty())
        return;
    const QString text = tr("Only photos, PDFs and emails up to 100 MB can be imported: ") +
                         QLocale().createSeparatedList(names);
    // An import refuses files as it reaches them; those refused while the
    // alert is open are added to it rather than raising another.
    if (m_rejectedAlert) {
        m_rejectedAlert->setText(text);
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Warning, tr("Some files were not added"), text, QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However it is closed, the names shown are forgotten.
    connect(alert, &QDialog::finished, this, [this] {
        m_rejectedAlert = nullptr;
        m_capture.clearRejectedFiles();
    });
    m_rejectedAlert = alert;
    alert->open();
}

void LibraryWindow::refresh()
{
    using objectstore::Expression;
    // Only the number of live receipts is read here, once per reload.
    const auto live = Expression::isNil(Expression::root().member(QStringLiteral("deletedAt")));
    m_liveCount = m_model.libraryIsEmpty() ? 0 : countReceipts(m_model.mainContext(), live);
    showSummary();
}

void LibraryWindow::showSummary()
{
    const qint64 toReview = m_model.needsReviewCount();
    const QLocale locale;
    QString text = m_liveCount == 1 ? tr("1 receipt") : tr("%1 receipts").arg(locale.toString(m_liveCount));
    if (toReview > 0)
        text += QStringLiteral(" · ") + tr("%1 to review").arg(locale.toString(toReview));
    m_summary->setText(text);
}

} // namespace qb::ui
