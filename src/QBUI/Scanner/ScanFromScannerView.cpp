/*
 * Joins a scanner panel to an import function and sums up the results in one status line. The
 * panel hands finished scans to scanned() and failure texts to failed(); both change the state,
 * then call showStatus(), which redraws the line and its two symbols from failure_, added_ and
 * libraryName_. Nothing else writes to the line, so a change to those fields shows once
 * showStatus() has run.
 */
#include "ScanFromScannerView.h"

#include "ScannerPanel.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {

ScanFromScannerView::ScanFromScannerView(ImportScan importScan,
                                         scanner::ScannerSession::BackendFactory makeBackend, QWidget* parent)
    : QWidget(parent)
    , importScan_(std::move(importScan))
{
    setMinimumSize(820, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The handlers reach the labels made further down, which works because the panel first looks
    // for scanners when it is shown, not while it is built.
    panel_ = new ScannerPanel(
        std::move(makeBackend),
        [this](const QByteArray& bytes, const QString& name) { scanned(bytes, name); },
        [this](const QString& message) { failed(message); }, this);
    layout->addWidget(panel_, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setContentsMargins(14, 10, 14, 10);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("scannerStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    ScreenStyle::setTextStyle(status_, ScreenStyle::TextStyle::callout);
    // Measured after the text style is set, since the symbols are sized by the font the label ends
    // up with.
    const int extent = QFontMetrics(status_->font()).height();
    warning_ = ScreenStyle::symbolLabel(u"exclamationmark.triangle", extent, ScreenStyle::orange(), this);
    done_ = ScreenStyle::symbolLabel(u"checkmark.circle", extent, std::nullopt, this);
    row->addWidget(warning_, 0, Qt::AlignTop);
    row->addWidget(done_, 0, Qt::AlignTop);
    row->addWidget(status_, 1);
    row->addStretch(0);
    layout->addLayout(row);
    showStatus();
}

ScanFromScannerView::~ScanFromScannerView() = default;

void ScanFromScannerView::scanned(const QByteArray& bytes, const QString& name)
{
    // A refused scan returns here, so neither the count nor a failure on show changes.
    if (!importScan_ || !importScan_(bytes, name))
        return;
    ++added_;
    failure_.reset();
    showStatus();
}

void ScanFromScannerView::failed(const QString& message)
{
    failure_ = message;
    showStatus();
}

void ScanFromScannerView::setLibraryName(const QString& name)
{
    if (name == libraryName_)
        return;
    libraryName_ = name;
    showStatus();
}

// A failure outranks the count but does not reset it: after two added scans and a failure the line
// shows the failure, and the next accepted scan clears it and shows 3.
void ScanFromScannerView::showStatus()
{
    warning_->setVisible(failure_.has_value());
    done_->setVisible(!failure_ && added_ >= 1);
    if (failure_) {
        status_->setText(*failure_);
        ScreenStyle::setTextColor(status_, palette().color(QPalette::WindowText));
    } else if (added_ < 1) {
        status_->setText(
            libraryName_.isEmpty()
                ? tr("Choose a scanner, then Scan. Each scan becomes a receipt in Needs Review. "
                     "For a receipt of several pages, choose PDF and Combine into single document.")
                : tr("Choose a scanner, then Scan. Each scan becomes a receipt in Needs Review of "
                     "“%1”. For a receipt of several pages, choose PDF and Combine into single "
                     "document.")
                      .arg(libraryName_));
        ScreenStyle::setSecondary(status_);
    } else {
        // The count picks the plural form inside tr(), and the library's name goes in afterwards.
        status_->setText(
            libraryName_.isEmpty()
                ? tr("%Ln scans added to Needs Review", nullptr, added_)
                : tr("%Ln scans added to Needs Review of “%1”", nullptr, added_).arg(libraryName_));
        ScreenStyle::setTextColor(status_, palette().color(QPalette::WindowText));
    }
}

} // namespace qb::ui
