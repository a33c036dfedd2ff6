/*
 * Drives one scanner through a session and shows its options, progress and preview. Choosing a
 * device clears the old state and asks the session to open it; opened() then sets ready_, and from
 * there picks in the boxes go out with setOption() while the session's signals refill the boxes. A
 * scan runs from start() to scanEnded(), with documents and overviews arriving by signals of their
 * own. The flags ready_, scanning_ and previewing_ carry this state, and updateState() turns them
 * into enabled controls and a state text, so it must run after they change.
 */
#include "ScannerControls.h"

#include "ScanAreaView.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Scanner/ScannerSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace qb::ui {

namespace {

using scanner::ScanError;
using scanner::ScanFormat;
using scanner::ScanOption;

// What most scanners offer and most people choose from; a range of any
// resolution is offered as these where it allows them.
constexpr double commonResolutions[] = {75, 100, 150, 200, 300, 400, 600, 1200};
// A receipt read well, in files of a size that keeps.
constexpr double preferredResolution = 300;

// A list of values outranks a range, and an option with neither allows nothing. With a range from
// 75 in steps of 25, 300 is 9 whole steps up and allowed; in steps of 50 it is 4.5 steps and
// refused.
bool allows(const ScanOption& option, double value)
{
    if (!option.values.isEmpty())
        return option.values.contains(value);
    if (!option.range)
        return false;
    if (value < option.range->minimum || value > option.range->maximum)
        return false;
    if (option.range->step <= 0)
        return true;
    const double steps = (value - option.range->minimum) / option.range->step;
    // Dividing doubles may miss a whole number by a rounding error, so a tiny distance from one
    // still counts as whole.
    return std::abs(steps - std::round(steps)) < 1e-6;
}

} // namespace

ScannerControls::ScannerControls(scanner::ScannerSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    makePreview();
    layout->addWidget(preview_, 1);

    QVBoxLayout* side = makeSide();
    auto* sideWidget = new QWidget(this);
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(300);
    side->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sideWidget);

    // activated fires when a person picks an entry, not when code refills the box, so the
    // scanner's own values are not sent back to it.
    connect(source_, &QComboBox::activated, this, [this] { choose(source_, "source"); });
    connect(mode_, &QComboBox::activated, this, [this] { choose(mode_, "mode"); });
    connect(resolution_, &QComboBox::activated, this, [this] { choose(resolution_, "resolution"); });
    // The format belongs to the request and not to the scanner, so nothing is sent;
    // currentIndexChanged also catches setFormat(), which keeps the combine box's state right.
    connect(format_, &QComboBox::currentIndexChanged, this, [this] { updateState(); });
    connect(scan_, &QPushButton::clicked, this, &ScannerControls::scan);
    connect(overview_, &QPushButton::clicked, this, [this] { start(true); });
    connect(cancel_, &QPushButton::clicked, this, &ScannerControls::cancel);

    followSession();
    updateState();
}

void ScannerControls::makePreview()
{
    preview_ = new ScanAreaView(this);
    preview_->setObjectName(QStringLiteral("scannerPreview"));
    preview_->setTextFormat(Qt::PlainText);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setMinimumSize(240, 240);
    preview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setAutoFillBackground(true);
    preview_->setBackgroundRole(QPalette::Base);
    ScreenStyle::setSecondary(preview_);
    connect(preview_, &ScanAreaView::areaChanged, this, [this] { updateState(); });
}

QVBoxLayout* ScannerControls::makeSide()
{
    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    source_ = new QComboBox(this);
    mode_ = new QComboBox(this);
    resolution_ = new QComboBox(this);
    format_ = new QComboBox(this);
    // The enum value travels as the item's data: format() casts it back and setFormat() searches
    // for it. The first entry added becomes the current one, so PDF is the format at the start.
    format_->addItem(tr("PDF"), int(ScanFormat::pdf));
    format_->addItem(tr("JPEG"), int(ScanFormat::jpeg));
    format_->addItem(tr("PNG"), int(ScanFormat::png));
    combine_ = new QCheckBox(tr("Combine into single document"), this);
    form->addRow(tr("Source:"), source_);
    form->addRow(tr("Kind:"), mode_);
    form->addRow(tr("Resolution:"), resolution_);
    form->addRow(tr("Format:"), format_);
    form->addRow(QString(), combine_);
    side->addLayout(form);
    side->addStretch(1);

    state_ = new QLabel(this);
    state_->setTextFormat(Qt::PlainText);
    state_->setWordWrap(true);
    ScreenStyle::setSecondary(state_);
    side->addWidget(state_);
    progress_ = new QProgressBar(this);
    // Progress arrives as a part of the whole and is shown in thousandths, so 0.25 puts the bar at
    // 250.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    side->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    overview_ = new QPushButton(tr("Overview"), this);
    scan_ = new QPushButton(tr("Scan"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    for (QPushButton* button : {overview_, scan_, cancel_})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(overview_);
    buttons->addWidget(cancel_);
    buttons->addWidget(scan_);
    side->addLayout(buttons);
    return side;
}

void ScannerControls::followSession()
{
    connect(&session_, &scanner::ScannerSession::opened, this, &ScannerControls::opened);
    connect(&session_, &scanner::ScannerSession::optionsChanged, this,
            [this](const QList<ScanOption>& options) {
                // Until opened() has accepted the device, a report may still concern the one
                // before, so it is left out.
                if (device_ && ready_)
                    showOptions(options);
            });
    connect(&session_, &scanner::ScannerSession::progress, this, [this](int page, double part) {
        progress_->setValue(int(part * 1000));
        if (!previewing_)
            state_->setText(tr("Scanning page %1…").arg(page));
    });
    connect(&session_, &scanner::ScannerSession::documentScanned, this, &ScannerControls::documentScanned);
    connect(&session_, &scanner::ScannerSession::previewScanned, this, &ScannerControls::showPreview);
    connect(&session_, &scanner::ScannerSession::scanEnded, this, &ScannerControls::scanEnded);
    connect(&session_, &scanner::ScannerSession::failed, this, &ScannerControls::sessionFailed);
}

ScannerControls::~ScannerControls() = default;

QString ScannerControls::failureText(const ScanError& error, const QString& device)
{
    const QString name = device.isEmpty() ? tr("The scanner") : QStringLiteral("“%1”").arg(device);
    switch (error.kind) {
    case ScanError::Kind::noScannerLibrary:
        return tr("Scanners can’t be used here: the scanner library (SANE) did not start.");
    case ScanError::Kind::deviceGone:
        return tr("%1 isn’t available. Make sure it is connected and turned on, then choose it again.")
            .arg(name);
    case ScanError::Kind::cancelled:
        return tr("The scan was cancelled. The page being scanned was not added.");
    case ScanError::Kind::deviceBusy:
        return tr("%1 is busy. Wait until it is free, then scan again.").arg(name);
    case ScanError::Kind::jammed:
        return tr("Paper is jammed in %1. Clear it, then scan again.").arg(name);
    case ScanError::Kind::noDocuments:
        return tr("There are no pages in the document feeder. Put the pages in, then scan again.");
    case ScanError::Kind::coverOpen:
        return tr("The cover of %1 is open. Close it, then scan again.").arg(name);
    case ScanError::Kind::ioError:
        return tr("%1 stopped responding. Make sure it is connected and turned on, then scan again.")
            .arg(name);
    case ScanError::Kind::noMemory:
        return tr("There wasn’t enough memory for this scan. Choose a lower resolution, then scan again.");
    case ScanError::Kind::accessDenied:
        return tr("Tallyworth may not use %1. Check that you are allowed to use the scanner, then try again.")
            .arg(name);
    case ScanError::Kind::unsupported:
    case ScanError::Kind::invalid:
    case ScanError::Kind::other:
        break;
    }
    return tr("%1 reported a problem (%2). Try again.").arg(name, error.detail);
}

// Looks for a word anywhere in the name, in either case: “Automatic Document Feeder” and “adf
// duplex” match, “Flatbed” does not. The answer switches Overview off and sets the request's
// feeder flag.
bool ScannerControls::isFeeder(const QString& source)
{
    for (const char* word : {"ADF", "Feeder", "Duplex", "Sheet"})
        if (source.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// Drops what belonged to the former scanner before asking for the new one. scanning_ is left
// alone: scanEnded() clears it, so the controls stay locked until the session reports the end of
// the cancelled scan.
void ScannerControls::setDevice(const std::optional<scanner::ScannerDevice>& device)
{
    if (device == device_)
        return;
    if (scanning_)
        session_.cancel();
    device_ = device;
    ready_ = false;
    options_.clear();
    preview_->setOverview({}, false);
    if (device_) {
        // Noted before open(), since opened() compares the answer with this name and would drop it
        // otherwise.
        opening_ = device_->name;
        session_.open(device_->name);
    } else {
        opening_.clear();
        session_.close();
    }
    showOptions({});
    showPlaceholder();
}

void ScannerControls::setFormat(ScanFormat format)
{
    format_->setCurrentIndex(format_->findData(int(format)));
}

ScanFormat ScannerControls::format() const
{
    return ScanFormat(format_->currentData().toInt());
}

bool ScannerControls::isScanning() const
{
    return scanning_;
}

QString ScannerControls::deviceTitle() const
{
    return device_ ? device_->title() : QString();
}

// When scanners are switched quickly, the answer for an earlier one can arrive late; its name
// differs from opening_ and it is dropped.
void ScannerControls::opened(const QString& device, const QList<ScanOption>& options)
{
    if (!device_ || device != opening_)
        return;
    ready_ = true;
    showOptions(options);
    showPlaceholder();
    // Asks for 300 dpi where the option can be set and allows it: a scanner at 75 that lists 75,
    // 150 and 300 is asked to go to 300, one that lists 200 and 600 keeps its value.
    if (const ScanOption* resolution = findOption(options, "resolution");
        resolution && resolution->settable && resolution->active &&
        resolution->value.toDouble() != preferredResolution && allows(*resolution, preferredResolution))
        session_.setOption("resolution", preferredResolution);
}

// An option that is missing, inactive or not settable leaves the box empty, and updateState()
// relies on that: it tells a usable option by the box's count.
void ScannerControls::fillChoice(QComboBox* box, const ScanOption* option, bool numbers)
{
    box->clear();
    const bool usable = option && option->active && option->settable;
    if (!usable) {
        box->setEnabled(false);
        return;
    }
    if (numbers) {
        QList<double> offered = option->values;
        // Without a list, the common values that fit the range are taken: 100 to 600 in steps of
        // 100 offers 100, 200, 300, 400 and 600.
        if (offered.isEmpty()) {
            for (double value : commonResolutions)
                if (allows(*option, value))
                    offered.append(value);
        }
        const double current = option->value.toDouble();
        // The value now set must be in the box to be shown, even an uncommon one: 240 is put
        // between 200 and 300.
        if (option->value.isValid() && !offered.contains(current)) {
            offered.append(current);
            std::sort(offered.begin(), offered.end());
        }
        for (double value : offered)
            box->addItem(tr("%1 dpi").arg(ScreenStyle::locale().toString(value, 'g', 6)), value);
        box->setCurrentIndex(box->findData(current));
    } else {
        for (const QString& choice : option->choices)
            box->addItem(choice, choice);
        box->setCurrentIndex(box->findData(option->value.toString()));
    }
    box->setEnabled(box->count() > 0);
}

void ScannerControls::showOptions(const QList<ScanOption>& options)
{
    options_ = options;
    // choose() sends nothing while this is set, so refilling the boxes cannot change the scanner's
    // options.
    filling_ = true;
    fillChoice(source_, findOption(options, "source"), false);
    fillChoice(mode_, findOption(options, "mode"), false);
    fillChoice(resolution_, findOption(options, "resolution"), true);
    filling_ = false;
    // fillChoice() enables boxes without regard to a running scan; this locks them again if one is
    // under way.
    updateState();
}

void ScannerControls::choose(QComboBox* box, const QByteArray& name)
{
    if (filling_ || !ready_ || scanning_)
        return;
    const QVariant value = box->currentData();
    const ScanOption* option = findOption(options_, name);
    if (!value.isValid() || !option || option->value == value)
        return;
    session_.setOption(name, value);
}

void ScannerControls::scan()
{
    start(false);
}

void ScannerControls::cancel()
{
    if (scanning_)
        session_.cancel();
}

void ScannerControls::start(bool preview)
{
    // The buttons are disabled in these states, but scan() is public and can be called at other
    // times too.
    if (!device_ || !ready_ || scanning_)
        return;
    scanner::ScannerSession::ScanRequest request;
    request.format = format();
    request.combine = combine_->isChecked();
    request.feeder = isFeeder(source_->currentText());
    request.preview = preview;
    // Once the glass has been looked at, a scan takes what the overview
    // shows: the area chosen on it, or all of it.
    if (!preview && preview_->showsOverview())
        request.area = area().value_or(QRectF(0, 0, 1, 1));
    // Set before the session is asked to scan: should it answer within the call, scanEnded() must
    // find the flags set and have the last word.
    scanning_ = true;
    previewing_ = preview;
    progress_->setValue(0);
    updateState();
    session_.scan(request);
}

void ScannerControls::documentScanned(const scanner::ScannedDocument& document)
{
    if (!device_)
        return;
    // The overview stays, with its area, for the next scan.
    if (!preview_->showsOverview())
        preview_->setScan(document.preview);
    Q_EMIT scanned(document.bytes, tr("Scan") + u'.' + scanner::fileExtension(document.format));
}

// The flags are cleared before failed goes out, so a receiver finds the controls ready for another
// scan.
void ScannerControls::scanEnded(bool succeeded, const ScanError& failure)
{
    scanning_ = false;
    previewing_ = false;
    updateState();
    if (!succeeded)
        Q_EMIT failed(failureText(failure, deviceTitle()));
}

void ScannerControls::sessionFailed(const ScanError& error)
{
    if (!device_)
        return;
    // Emptying opening_ makes a late opened() for this scanner count as stale and turns the
    // “Opening” text into an empty one. device_ stays, so the message can still name the scanner.
    if (!ready_) {
        // The chosen scanner did not open.
        opening_.clear();
        showOptions({});
        showPlaceholder();
    }
    Q_EMIT failed(failureText(error, deviceTitle()));
}

void ScannerControls::showPreview(const QImage& overview)
{
    // A new look at the same glass keeps the area chosen on the last one;
    // the first shows the area the scanner has set, where that is not all
    // of the glass.
    const bool first = !preview_->showsOverview();
    // Whether an overview was there must be asked before this call, which changes the answer.
    preview_->setOverview(overview, true);
    if (first && !overview.isNull())
        preview_->setArea(scannerArea());
    if (overview.isNull())
        showPlaceholder();
}

void ScannerControls::showPlaceholder()
{
    if (!preview_->picture().isNull())
        return;
    // An empty opening_ with a device that is not ready means it failed to open; the text stays
    // blank then, as the failure is told through failed.
    preview_->setText(!device_ ? tr("No scanner chosen")
                      : !ready_ ? (opening_.isEmpty() ? QString() : tr("Opening “%1”…").arg(deviceTitle()))
                                : tr("Overview shows what is on the scanner’s glass."));
}

std::optional<QRectF> ScannerControls::area() const
{
    // A finished scan may be on show instead of the glass, and then no area counts.
    return preview_->showsOverview() ? preview_->area() : std::nullopt;
}

// Turns the scanner's corner settings into parts of their ranges: with br-x from 0 to 210, a value
// of 105 gives 0.5. One setting that is missing or has an empty range makes the whole answer none,
// which also keeps the division below from dividing by zero.
std::optional<QRectF> ScannerControls::scannerArea() const
{
    double parts[4];
    const char* names[] = {"tl-x", "tl-y", "br-x", "br-y"};
    for (int i = 0; i < 4; ++i) {
        const ScanOption* option = findOption(options_, names[i]);
        if (!option || !option->range || !option->value.isValid() ||
            option->range->maximum <= option->range->minimum)
            return std::nullopt;
        parts[i] = (option->value.toDouble() - option->range->minimum) /
                   (option->range->maximum - option->range->minimum);
    }
    const QRectF area = QRectF(QPointF(parts[0], parts[1]), QPointF(parts[2], parts[3])).normalized();
    // An edge within a thousandth of the glass's border counts as on it, so an area from 0.0005 to
    // 0.9995 both ways is the whole glass.
    if (area.contains(QRectF(0.001, 0.001, 0.998, 0.998)))
        return std::nullopt;
    return area;
}

QString ScannerControls::areaText() const
{
    const std::optional<QRectF> chosen = area();
    if (!chosen)
        return {};
    // Scales a part by the range: 0.25 of a br-x range from 0 to 216 mm is 54 mm. A range in
    // another unit gives no length, and the text then leaves the size out.
    const auto length = [this](const QByteArray& name, double part) -> std::optional<double> {
        const ScanOption* option = findOption(options_, name);
        if (!option || !option->range || option->unit != ScanOption::Unit::millimetre)
            return std::nullopt;
        return part * (option->range->maximum - option->range->minimum);
    };
    const std::optional<double> width = length("br-x", chosen->width());
    const std::optional<double> height = length("br-y", chosen->height());
    if (!width || !height)
        return tr("Scans the area chosen on the overview.");
    return tr("Scans the area chosen on the overview: %1 × %2 mm.")
        .arg(ScreenStyle::locale().toString(std::round(*width)),
             ScreenStyle::locale().toString(std::round(*height)));
}

void ScannerControls::updateState()
{
    const bool usable = device_ && ready_;
    const bool feeder = isFeeder(source_->currentText());
    for (QWidget* control :
         {static_cast<QWidget*>(source_), static_cast<QWidget*>(mode_), static_cast<QWidget*>(resolution_)})
        control->setEnabled(usable && !scanning_ && static_cast<QComboBox*>(control)->count() > 0);
    format_->setEnabled(usable && !scanning_);
    // Several pages fit in one file as PDF, so the choice is closed for JPEG and PNG.
    combine_->setEnabled(usable && !scanning_ && format() == ScanFormat::pdf);
    scan_->setEnabled(usable && !scanning_);
    // An overview looks at the glass, so it is not offered while the source is a feeder.
    overview_->setEnabled(usable && !scanning_ && !feeder);
    cancel_->setVisible(scanning_);
    progress_->setVisible(scanning_);
    // The running scan comes first, so a chosen area does not hide it; the progress signal then
    // replaces “Scanning…” with the page number.
    if (scanning_)
        state_->setText(previewing_ ? tr("Looking at the glass…") : tr("Scanning…"));
    else if (usable && area())
        state_->setText(deviceTitle() + u'\n' + areaText() + u' ' +
                        tr("Click the overview to scan the whole glass."));
    else if (usable && preview_->showsOverview())
        state_->setText(deviceTitle() + u'\n' +
                        tr("Drag across the overview to scan only part of the glass."));
    else if (usable)
        state_->setText(deviceTitle());
    else
        state_->clear();
}

} // namespace qb::ui
