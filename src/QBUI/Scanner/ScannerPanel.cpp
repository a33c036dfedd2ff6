/*
 * Finds scanners, lists them and hands the chosen one to the controls, which share this panel's
 * session. The first show starts a search; its answer comes back as devicesFound() or as a
 * failure, and either one clears looking_ and frees the Look Again button. Items for scanners
 * carry an index into devices_, so list and devices_ are replaced together, with the list's
 * signals blocked, and selectionChanged() turns the selected index into a device for the controls.
 * Finished scans and failure texts pass through to the two functions given at construction.
 */
#include "ScannerPanel.h"

#include "ScannerControls.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// The list's items: the index of the device in devices_, or none for a
// line that only tells something.
constexpr int deviceRole = Qt::UserRole + 1;

} // namespace

ScannerPanel::ScannerPanel(scanner::ScannerSession::BackendFactory makeBackend, Scanned scanned,
                           Failed failed, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(makeBackend))
    , scanned_(std::move(scanned))
    , failed_(std::move(failed))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setHandleWidth(1);
    split_->setChildrenCollapsible(false);

    auto* left = new QWidget(split_);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(8, 8, 8, 8);
    auto* heading = ScreenStyle::plainLabel(tr("Scanners"), left);
    ScreenStyle::setTextStyle(heading, ScreenStyle::TextStyle::headline);
    leftLayout->addWidget(heading);
    browser_ = new QListWidget(left);
    browser_->setObjectName(QStringLiteral("scannerBrowser"));
    browser_->setSelectionMode(QAbstractItemView::SingleSelection);
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->setIconSize(QSize(24, 24));
    leftLayout->addWidget(browser_, 1);
    lookAgain_ = new QPushButton(tr("Look Again"), left);
    lookAgain_->setAutoDefault(false);
    leftLayout->addWidget(lookAgain_, 0, Qt::AlignLeft);
    left->setMinimumWidth(200);

    controls_ = new ScannerControls(session_, split_);
    split_->addWidget(left);
    split_->addWidget(controls_);
    // Extra width goes to the controls; the scanner list keeps its own.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    layout->addWidget(split_);

    connect(browser_, &QListWidget::itemSelectionChanged, this, &ScannerPanel::selectionChanged);
    connect(lookAgain_, &QPushButton::clicked, this, &ScannerPanel::lookForScanners);
    connect(&session_, &scanner::ScannerSession::devicesFound, this, &ScannerPanel::devicesFound);
    connect(&session_, &scanner::ScannerSession::failed, this, [this](const scanner::ScanError& error) {
        // Failures of an open scanner are the controls' to tell.
        if (!looking_)
            return;
        // Cleared first, so that a new search can start from the handler called below.
        looking_ = false;
        lookAgain_->setEnabled(true);
        showLine(tr("No scanners found"));
        if (failed_)
            failed_(ScannerControls::failureText(error, {}));
    });
    connect(controls_, &ScannerControls::scanned, this, [this](const QByteArray& bytes, const QString& name) {
        if (scanned_)
            scanned_(bytes, name);
    });
    connect(controls_, &ScannerControls::failed, this, [this](const QString& message) {
        if (failed_)
            failed_(message);
    });
}

ScannerPanel::~ScannerPanel() = default;

void ScannerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but the split and the first search are due once. They wait
    // for the first show because the splitter's width is not settled earlier: 820 wide gives 240
    // and 580.
    if (placed_)
        return;
    placed_ = true;
    split_->setSizes({240, std::max(1, split_->width() - 240)});
    lookForScanners();
}

void ScannerPanel::lookForScanners()
{
    if (looking_)
        return;
    looking_ = true;
    lookAgain_->setEnabled(false);
    // Scanners found before stay listed and usable during a new search; the line would clear them
    // and give up the chosen one.
    if (devices_.isEmpty())
        showLine(tr("Looking for scanners…"));
    session_.findDevices();
}

void ScannerPanel::showLine(const QString& text)
{
    // clear() would report a changed selection; the blocker keeps that quiet, and the device is
    // given up by the explicit call at the end.
    const QSignalBlocker blocker(browser_);
    browser_->clear();
    devices_.clear();
    auto* item = new QListWidgetItem(text, browser_);
    // Enabled but not selectable, so the line reads as text and cannot be chosen as a scanner.
    item->setFlags(Qt::ItemIsEnabled);
    item->setForeground(ScreenStyle::secondaryColor(browser_));
    controls_->setDevice(std::nullopt);
}

void ScannerPanel::devicesFound(const QList<scanner::ScannerDevice>& devices)
{
    looking_ = false;
    lookAgain_->setEnabled(true);
    QList<scanner::ScannerDevice> scanners;
    for (const scanner::ScannerDevice& device : devices)
        if (device.isScanner())
            scanners.append(device);
    const std::optional<scanner::ScannerDevice> chosen = controls_->device();
    if (scanners.isEmpty()) {
        showLine(tr("No scanners found"));
        return;
    }
    {
        // Emptying the list with signals on would reach selectionChanged() with nothing selected
        // and close the scanner in use.
        const QSignalBlocker blocker(browser_);
        browser_->clear();
        devices_ = scanners;
        // Titles are counted in a first pass, so that both of two equal ones get the extra line,
        // not just the second.
        QHash<QString, int> sameTitle;
        for (const scanner::ScannerDevice& device : devices_)
            ++sameTitle[device.title()];
        for (qsizetype i = 0; i < devices_.size(); ++i) {
            // Two scanners of one model are told apart by the name the
            // scanner library knows each by (its port or address), on a
            // line of its own so that the model's name keeps its room.
            const QString title = sameTitle.value(devices_[i].title()) > 1
                                      ? devices_[i].title() + u'\n' + devices_[i].name
                                      : devices_[i].title();
            auto* item = new QListWidgetItem(Symbols::icon(u"scanner"), title, browser_);
            item->setData(deviceRole, int(i));
            item->setToolTip(ScreenStyle::plainToolTip(devices_[i].name));
            // The name decides, as titles can repeat.
            if (chosen && chosen->name == devices_[i].name)
                item->setSelected(true);
        }
    }
    // The scanner chosen before stays chosen while it is there.
    selectionChanged();
}

void ScannerPanel::selectionChanged()
{
    const QList<QListWidgetItem*> selected = browser_->selectedItems();
    const QVariant index = selected.isEmpty() ? QVariant() : selected.front()->data(deviceRole);
    // A line of text has no index, so it ends with no device, as does an empty selection.
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= devices_.size()) {
        controls_->setDevice(std::nullopt);
        return;
    }
    const scanner::ScannerDevice& device = devices_[index.toInt()];
    // After a new search the same scanner comes by here again; returning keeps it open, along with
    // its overview and the chosen format.
    if (controls_->device() == device)
        return;
    // A scanner just chosen scans to PDF.
    controls_->setFormat(scanner::ScanFormat::pdf);
    controls_->setDevice(device);
}

} // namespace qb::ui
