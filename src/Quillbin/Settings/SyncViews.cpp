/*
 * Shows the state of iCloud sync as one status line, and offers a manual check and a restart. Both
 * widgets keep no sync state of their own: they read the monitor again in refresh(), which runs
 * once at construction and then on the monitor's changed signal. The status line also refreshes on
 * a timer during a sync, because a stall comes from time passing and needs a fresh look at the
 * clock. A restart is written to the sync log before the relaunch callback runs.
 */
#include "SyncViews.h"

#include "QBUI/Services/SyncMonitor.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "QBCore/Transfer/SyncLog.h"

#include "Platform/Foundation/Date.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace qb::app {

namespace {

// The account status the cloud database calls available.
constexpr int accountAvailable = 1;

// "5 minutes ago", "yesterday": how long ago `then` was, in words.
QString relativeText(foundation::Date then, foundation::Date now)
{
    // Both dates are seconds from the same reference point, so the difference is an age in
    // seconds. It is negative when `then` lies ahead of `now`, as after a clock change.
    const double seconds = now.timeIntervalSinceReferenceDate() - then.timeIntervalSinceReferenceDate();
    const qint64 minutes = static_cast<qint64>(std::floor(seconds / 60));
    // Negative ages end here too: -30 seconds floors to -1 minute and reads "just now".
    if (minutes < 1)
        return SyncStatusView::tr("just now");
    if (minutes < 60)
        return SyncStatusView::tr("%n minutes ago", nullptr, static_cast<int>(minutes));
    // Each unit is cut down, not rounded: 119 minutes gives 1 hour.
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return SyncStatusView::tr("%n hours ago", nullptr, static_cast<int>(hours));
    const qint64 days = hours / 24;
    // Counts full 24-hour spans, not calendar days: 47 hours gives 1 day and "yesterday", 48 hours
    // gives "2 days ago".
    if (days == 1)
        return SyncStatusView::tr("yesterday");
    return SyncStatusView::tr("%n days ago", nullptr, static_cast<int>(days));
}

} // namespace

SyncStatusView::SyncStatusView(ui::SyncMonitor& monitor, QWidget* parent)
    : QWidget(parent)
    , monitor_(monitor)
    , icon_(ui::ScreenStyle::symbolLabel(u"exclamationmark.triangle", 16, ui::ScreenStyle::orange(), this))
    , text_(ui::ScreenStyle::wrappingLabel(QString(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    ui::ScreenStyle::setTextStyle(text_, ui::ScreenStyle::TextStyle::callout);
    connect(&monitor_, &ui::SyncMonitor::changed, this, &SyncStatusView::refresh);
    // A running sync is looked at again every 15 seconds, for the warning.
    stallTimer_.setInterval(15000);
    connect(&stallTimer_, &QTimer::timeout, this, &SyncStatusView::refresh);
    // Fills the line at once, since changed reports only later changes.
    refresh();
}

QString SyncStatusView::text() const
{
    return text_->text();
}

// Picks one line by priority: account, then problem, then running sync, then last sync. The order
// matters, as a reported problem hides the progress text even while a sync runs.
void SyncStatusView::refresh()
{
    const foundation::Date now = foundation::Date::now();
    // The account, problem and stalled cases keep this true; the others clear it.
    bool warning = true;
    QString line;
    // A status not yet known is no warning and falls through to the cases below.
    if (monitor_.accountStatus() && *monitor_.accountStatus() != accountAvailable) {
        line = tr("Sign in to iCloud in System Settings to sync.");
    } else if (monitor_.problem()) {
        line = *monitor_.problem();
    } else if (monitor_.isSyncing()) {
        if (monitor_.isStalled(now)) {
            line = tr("Syncing has made no progress for a few minutes. If it stays this way, try another "
                      "network, such as a phone hotspot, or choose Restart Sync.");
        } else {
            warning = false;
            line = tr("Syncing…");
        }
    } else if (!monitor_.lastSync()) {
        warning = false;
        line = tr("Waiting for iCloud…");
    } else {
        warning = false;
        line = tr("Last synced %1").arg(relativeText(*monitor_.lastSync(), now));
    }
    // Starts the timer only when idle, because start() on a running QTimer begins its interval
    // again, and frequent changes could then keep putting off the stall check.
    if (monitor_.isSyncing() && !stallTimer_.isActive())
        stallTimer_.start();
    else if (!monitor_.isSyncing())
        stallTimer_.stop();
    icon_->setVisible(warning);
    text_->setText(line);
    if (warning)
        ui::ScreenStyle::setTextColor(text_, ui::ScreenStyle::orange());
    else
        ui::ScreenStyle::setSecondary(text_);
}

SyncCheckView::SyncCheckView(ui::SyncMonitor& monitor, core::SyncLog& log, std::function<void()> relaunch,
                             QWidget* parent)
    : QWidget(parent)
    , monitor_(monitor)
    , log_(log)
    , relaunch_(std::move(relaunch))
    , check_(new QPushButton(tr("Check iCloud Sync"), this))
    , restart_(new QPushButton(tr("Restart Sync"), this))
    , checking_(new QWidget(this))
    , result_(ui::ScreenStyle::wrappingLabel(QString(), this))
    , hint_(ui::ScreenStyle::wrappingLabel(
          tr("If sync isn't working, choose Help > Copy Diagnostics and paste it into an email to support. "
             "It "
             "includes this check and the recent sync history, never the contents of your receipts."),
          this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    check_->setAutoDefault(false);
    restart_->setAutoDefault(false);
    restart_->setToolTip(
        tr("Restarts Tallyworth, which starts a fresh sync with iCloud. Your changes are saved "
           "first."));
    buttons->addWidget(check_);
    buttons->addWidget(restart_);
    auto* checkingRow = new QHBoxLayout(checking_);
    checkingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(checking_);
    // An equal minimum and maximum make QProgressBar show a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(48);
    spinner->setTextVisible(false);
    checkingRow->addWidget(spinner);
    QLabel* checkingText = ui::ScreenStyle::plainLabel(tr("Checking iCloud…"), checking_);
    ui::ScreenStyle::setSecondary(checkingText);
    checkingRow->addWidget(checkingText);
    buttons->addWidget(checking_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sized from the label's own font, so the fixed-width text follows the interface: 13 points
    // gives 11.05.
    mono.setPointSizeF(result_->font().pointSizeF() * 0.85);
    result_->setFont(mono);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(result_);
    QFont small = hint_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint_->setFont(small);
    ui::ScreenStyle::setSecondary(hint_);
    column->addWidget(hint_);
    connect(check_, &QPushButton::clicked, this, [this] { monitor_.runCheck(); });
    connect(restart_, &QPushButton::clicked, this, &SyncCheckView::restartSync);
    connect(&monitor_, &ui::SyncMonitor::changed, this, &SyncCheckView::refresh);
    refresh();
}

// `nowSeconds` must count from the same reference date as syncingSince(). Part minutes are
// dropped, so 150 seconds reads "syncing for 2 min"; with no sync running the duration is left
// out.
QString SyncCheckView::restartLine(const ui::SyncMonitor& monitor, double nowSeconds)
{
    QString line = QStringLiteral("Restart Sync chosen");
    if (const auto since = monitor.syncingSince()) {
        const double seconds = nowSeconds - since->timeIntervalSinceReferenceDate();
        line += QStringLiteral(", syncing for %1 min").arg(static_cast<qint64>(std::trunc(seconds / 60)));
    }
    return line;
}

void SyncCheckView::restartSync()
{
    const foundation::Date now = foundation::Date::now();
    // Logged first, since the relaunch may end this process. The same `now` serves the duration
    // and the entry.
    log_.append(restartLine(monitor_, now.timeIntervalSinceReferenceDate()), now);
    // Without a callback the choice is only logged.
    if (relaunch_)
        relaunch_();
}

void SyncCheckView::refresh()
{
    // Disabled during a check, so a second one can't be started from this button.
    check_->setEnabled(!monitor_.isChecking());
    checking_->setVisible(monitor_.isChecking());
    // No result hides both the result and the hint, and clears any earlier text.
    const auto result = monitor_.checkResult();
    result_->setVisible(result.has_value());
    hint_->setVisible(result.has_value());
    result_->setText(result.value_or(QString()));
}

} // namespace qb::app
