/*
 * Turns the mirroring's step notices, remote store changes and network and power notices into
 * state for display and lines in the sync log. assign() changes a field and signals changed() only
 * on a difference, while append() stamps a log line with the environment's clock. Remote changes
 * restart a delay, after which duplicates are merged and the reload action runs. Questions about
 * the account and the cloud are answered later by callback, and alive_ keeps such an answer from
 * touching a monitor that is gone. Of the environment's functions, now and schedule must be set;
 * the others are tested before use and may be empty.
 */
#include "SyncMonitor.h"

#include "Diagnostics.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Storage/CloudDiagnostics.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Transfer/SyncMerge.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "Platform/CloudDatabase/UnavailableCloudDatabase.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <cmath>

namespace qb::ui {

Q_LOGGING_CATEGORY(lcSync, "com.marrowfen.Quillbin.sync")

namespace {

// The cloud database's codes the monitor words for the person.
namespace Code {
constexpr qint64 partialFailure = 2;
constexpr qint64 networkUnavailable = 3;
constexpr qint64 networkFailure = 4;
constexpr qint64 notAuthenticated = 9;
constexpr qint64 batchRequestFailed = 22;
constexpr qint64 quotaExceeded = 25;
constexpr qint64 limitExceeded = 27;
} // namespace Code

QString stepName(int type)
{
    switch (type) {
    case SyncEvent::setup:
        return QStringLiteral("setup");
    case SyncEvent::import:
        return QStringLiteral("import");
    case SyncEvent::exportStep:
        return QStringLiteral("export");
    default:
        return QStringLiteral("other");
    }
}

// The error the person is told about: of a partial failure, its first
// per-item error that is not just part of a failed batch.
const core::SyncError* primaryCloudError(const core::SyncError& error)
{
    // An error from elsewhere has codes of its own, so a match with the numbers above would mean
    // nothing. Null sends problemText() to the general description.
    if (!error.isCloudError())
        return nullptr;
    if (error.code == Code::partialFailure && error.partialErrors) {
        for (const auto& item : *error.partialErrors) {
            // Takes the first item in stored order that passes. With items coded 22, 22 and 25,
            // the result is the third, so the person hears about the full storage and not about
            // the batch it stopped.
            if (item.isCloudError() && item.code != Code::batchRequestFailed)
                return &item;
        }
    }
    // Also reached by a partial failure with no item that qualifies; its own code then matches no
    // sentence in problemText(). The pointer leads into the caller's error and is good only as
    // long as that lives.
    return &error;
}

} // namespace

SyncMonitor::Environment SyncMonitor::Environment::standard()
{
    Environment environment;
    environment.now = [] { return foundation::Date::now(); };
    environment.schedule = [](std::chrono::milliseconds delay, std::function<void()> call) {
        // The application is the parent, so it must exist before anything is scheduled, and the
        // timer runs on its event loop.
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, call = std::move(call)] {
            timer->deleteLater();
            call();
        });
        timer->start(delay);
        // The guard turns null once the timer is deleted, so the returned function can still be
        // called after the call has run.
        QPointer<QTimer> guard(timer);
        return std::function<void()>([guard] {
            if (guard)
                guard->deleteLater();
        });
    };
    // Static because the background work below may still use it after this function has returned;
    // the lambdas refer to it without capturing it.
    static clouddatabase::UnavailableCloudDatabase database;
    const QString container = core::CloudSync::containerIdentifier.toString();
    // The container name is captured by value, as the question runs on another thread. A request
    // without an answer becomes none, which is different from status 0, "could not determine".
    environment.accountStatus = [container](std::function<void(std::optional<int>)> answer) {
        BackgroundWork::runInBackground(
            QCoreApplication::instance(), 0,
            [container]() -> std::optional<int> {
                auto status = database.accountStatus(container);
                return status ? std::optional<int>(*status) : std::nullopt;
            },
            std::move(answer));
    };
    environment.cloudReport = [container](std::function<void(QString)> answer) {
        BackgroundWork::runInBackground(
            QCoreApplication::instance(), 0,
            [container] {
                return core::CloudDiagnostics::report(container, std::chrono::seconds(30), database);
            },
            std::move(answer));
    };
    environment.save = [](objectstore::ModelContext& context) { (void)SaveStatus::shared().save(context); };
    // This system tells of no power-saving mode.
    environment.lowPowerMode = [] { return false; };
    // An empty version stays unset, so that the opening log line shows "?" in its place. The build
    // is not set here and shows the same way.
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        environment.version = version;
    environment.system = QSysInfo::prettyProductName();
    return environment;
}

SyncMonitor::SyncMonitor(std::shared_ptr<objectstore::ModelContainer> container, core::SyncLog& log,
                         std::function<void()> onRemoteChange, Environment environment, QObject* parent)
    : QObject(parent)
    , container_(std::move(container))
    , log_(log)
    , onRemoteChange_(std::move(onRemoteChange))
    , env_(std::move(environment))
{
    // One arg() call fills all four places in a single pass, so a percent sign inside the version
    // or system name is not taken for a place to fill.
    append(QStringLiteral("Library opened with iCloud sync on. Tallyworth %1 (%2), %3, Low Power Mode %4")
               .arg(env_.version.value_or(QStringLiteral("?")), env_.build.value_or(QStringLiteral("?")),
                    env_.system, Diagnostics::onOff(env_.lowPowerMode && env_.lowPowerMode())));
    // Duplicates may be left from before this start, so the first merge does not wait for a remote
    // change. It uses the main context at once, which is why the container must not be null.
    mergeDuplicates();
    refreshAccountStatus();
}

SyncMonitor::~SyncMonitor()
{
    *alive_ = false;
    // A merge still waiting would otherwise run after its monitor is gone.
    if (cancelMerge_)
        cancelMerge_();
}

// Both parameters must deduce the same T, which is why callers wrap values as std::optional(...)
// or pass an empty optional of the exact type. Each call signals by itself, so one notice can send
// changed() several times, with the later fields not yet set at the first.
template <typename T>
void SyncMonitor::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void SyncMonitor::append(const QString& message)
{
    log_.append(message, env_.now());
}

// Takes a step's start (no end date) or its end. A start opens the run, and an end closes it, logs
// how long the step took and settles lastSync_ or problem_. Either one counts as progress for
// isStalled(), so lastProgress_ is set before the two cases part.
void SyncMonitor::handleSyncEvent(const SyncEvent& event)
{
    const QString name = stepName(event.type);
    assign(lastProgress_, std::optional(env_.now()));
    if (!event.endDate) {
        assign(isSyncing_, true);
        // Overlapping steps keep the earliest start. If an import starts at 10:00:00 and an export
        // at 10:00:03, the run still counts from 10:00:00.
        if (!syncingSince_)
            assign(syncingSince_, std::optional(event.startDate));
        qCInfo(lcSync, "%s started", qPrintable(name));
        // Exports start often; their endings are enough for the log.
        if (event.type != SyncEvent::exportStep)
            log_.append(name + QStringLiteral(" started"), event.startDate);
        return;
    }
    // The first end of a run of overlapping steps ends the run.
    assign(isSyncing_, false);
    assign(syncingSince_, std::optional<foundation::Date>());
    // Measured from the event's own dates and not from the clock here, so a notice that arrives
    // late does not lengthen the step. From 100.0 to 102.34 gives "2.3 s".
    const double seconds =
        event.endDate->timeIntervalSinceReferenceDate() - event.startDate.timeIntervalSinceReferenceDate();
    const QString duration = QString::asprintf("%.1f s", seconds);
    if (event.succeeded) {
        assign(lastSync_, event.endDate);
        // A success of one kind of step also clears the problem left by another kind.
        assign(problem_, std::optional<QString>());
        qCInfo(lcSync, "%s finished", qPrintable(name));
        log_.append(name + QStringLiteral(" finished in ") + duration, *event.endDate);
        return;
    }
    const QString description = core::describeSyncError(event.error);
    qCWarning(lcSync, "%s failed: %s", qPrintable(name), qPrintable(description));
    log_.append(name + QStringLiteral(" failed after ") + duration + QStringLiteral(": ") + description,
                *event.endDate);
    // Another step running is no problem worth a sentence.
    if (!core::SyncLog::isBusyError(event.error))
        assign(problem_, problemText(event.error));
}

// Picks the sentence by the primary error's code. Errors without a sentence of their own are
// described from the whole error, not from the item that was picked out of it.
std::optional<QString> SyncMonitor::problemText(const std::optional<core::SyncError>& error)
{
    if (!error)
        return std::nullopt;
    if (const core::SyncError* primary = primaryCloudError(*error)) {
        switch (primary->code) {
        case Code::networkUnavailable:
        case Code::networkFailure:
            return tr("Not connected to the internet. Tallyworth syncs when the connection is back.");
        case Code::notAuthenticated:
            return tr("Sign in to iCloud in System Settings to sync.");
        case Code::quotaExceeded:
            return tr(
                "Your iCloud storage is full. Your receipts stay on this computer; free up iCloud storage or "
                "get more to keep syncing.");
        case Code::limitExceeded:
            return tr(
                "A receipt is too large for iCloud and could not be synced. It stays on this computer.");
        default:
            break;
        }
    }
    return core::SyncLog::describe(*error, 0);
}

void SyncMonitor::storeChangedRemotely()
{
    assign(lastProgress_, std::optional(env_.now()));
    // Each change replaces the waiting merge. Changes at 0, 2 and 4 s give one merge at 9 s.
    if (cancelMerge_)
        cancelMerge_();
    // A burst of changes makes one merge and one reload, after the last.
    std::weak_ptr<bool> alive = alive_;
    cancelMerge_ = env_.schedule(mergeDelay, [this, alive] {
        if (alive.expired())
            return;
        // The timer has done its work; without this, the next change or the destructor would
        // cancel a call that already ran.
        cancelMerge_ = {};
        // Merging comes before the action, so that what it reloads no longer has the duplicates.
        mergeDuplicates();
        if (onRemoteChange_)
            onRemoteChange_();
    });
}

void SyncMonitor::mergeDuplicates()
{
    auto& context = container_->mainContext();
    const auto merged = core::SyncMerge::mergeDuplicates(context);
    // A failed merge is tried again after the next remote change.
    if (!merged || *merged <= 0)
        return;
    qCInfo(lcSync, "merged %lld duplicates", static_cast<long long>(*merged));
    append(QStringLiteral("Merged %1 duplicates").arg(*merged));
    if (env_.save)
        env_.save(context);
}

void SyncMonitor::refreshAccountStatus()
{
    if (!env_.accountStatus)
        return;
    std::weak_ptr<bool> alive = alive_;
    // The answer can come after the monitor is destroyed, so alive is tested before any member is
    // read. A failed request answers none: as the first answer it equals the initial state and is
    // not logged, but after a known status it replaces that one.
    env_.accountStatus([this, alive](std::optional<int> status) {
        if (alive.expired() || status == accountStatus_)
            return;
        assign(accountStatus_, status);
        append(QStringLiteral("iCloud account: ") + accountStatusText(status));
    });
}

void SyncMonitor::powerStateChanged()
{
    append(QStringLiteral("Low Power Mode ") + Diagnostics::onOff(env_.lowPowerMode && env_.lowPowerMode()));
}

void SyncMonitor::noteNetworkPath(const NetworkPath& path)
{
    // The descriptions are compared, not the paths, so a notice that would read the same adds no
    // line to the log.
    const QString text = networkDescription(path);
    if (network_ == text)
        return;
    network_ = text;
    append(QStringLiteral("Network: ") + text);
}

QString SyncMonitor::networkDescription(const NetworkPath& path)
{
    switch (path.status) {
    case NetworkPath::Status::requiresConnection:
        return QStringLiteral("waiting for a connection");
    case NetworkPath::Status::unsatisfied:
        return QStringLiteral("no connection");
    case NetworkPath::Status::satisfied:
        break;
    }
    QStringList parts;
    if (path.usesWiFi)
        parts.append(QStringLiteral("Wi-Fi"));
    if (path.usesEthernet)
        parts.append(QStringLiteral("Ethernet"));
    if (path.usesCellular)
        parts.append(QStringLiteral("cellular"));
    if (path.usesOther)
        parts.append(QStringLiteral("other (VPN or bridge)"));
    // Tested before the two qualities below are added, so that a connection of no named kind still
    // reads "connected, Low Data Mode" and not the quality alone.
    if (parts.isEmpty())
        parts.append(QStringLiteral("connected"));
    if (path.isExpensive)
        parts.append(QStringLiteral("expensive (hotspot or cellular)"));
    if (path.isConstrained)
        parts.append(QStringLiteral("Low Data Mode"));
    return parts.join(QStringLiteral(", "));
}

// Remote changes also move lastProgress_, so a long import that keeps delivering is not stalled.
// The limit itself does not count: with progress at 12:00:00, 12:03:00 is not stalled and 12:03:01
// is.
bool SyncMonitor::isStalled(foundation::Date now) const
{
    if (!isSyncing_)
        return false;
    const std::optional<foundation::Date> reference = lastProgress_ ? lastProgress_ : syncingSince_;
    if (!reference)
        return false;
    return now.timeIntervalSinceReferenceDate() - reference->timeIntervalSinceReferenceDate() >
           stalledAfterSeconds;
}

QString SyncMonitor::accountStatusText(const std::optional<int>& status)
{
    if (!status)
        return QStringLiteral("not checked yet");
    switch (*status) {
    case 0:
        return QStringLiteral("could not determine");
    case 1:
        return QStringLiteral("available");
    case 2:
        return QStringLiteral("restricted");
    case 3:
        return QStringLiteral("not signed in");
    case 4:
        return QStringLiteral("temporarily unavailable");
    default:
        // A code the list does not have is shown as its number, so it can still be told from the
        // others in the log.
        return QStringLiteral("status %1").arg(*status);
    }
}

QStringList SyncMonitor::diagnosticLines() const
{
    QStringList lines{QStringLiteral("iCloud account: ") + accountStatusText(accountStatus_)};
    if (syncingSince_) {
        // Whole minutes, with the rest cut off: 150 s shows as 2 min.
        const double seconds =
            env_.now().timeIntervalSinceReferenceDate() - syncingSince_->timeIntervalSinceReferenceDate();
        lines.append(QStringLiteral("Syncing since %1 (%2 min)")
                         .arg(core::SyncLog::timestamp(*syncingSince_))
                         .arg(static_cast<qint64>(std::trunc(seconds / 60))));
    } else if (isSyncing_) {
        lines.append(QStringLiteral("Syncing"));
    }
    lines.append(QStringLiteral("Last sync: ") + (lastSync_ ? core::SyncLog::timestamp(*lastSync_)
                                                            : QStringLiteral("none since the app opened")));
    if (problem_)
        lines.append(QStringLiteral("Problem shown: ") + *problem_);
    if (network_)
        lines.append(QStringLiteral("Network: ") + *network_);
    return lines;
}

// Counts the local records at once, then asks for the cloud's report and joins the two in finish.
// isChecking_ is set before anything else and cleared last, so a second request in between does
// nothing.
void SyncMonitor::runCheck()
{
    if (isChecking_)
        return;
    assign(isChecking_, true);
    assign(checkResult_, std::optional<QString>());
    auto& context = container_->mainContext();
    const auto count = [&context](const objectstore::FetchDescriptor& descriptor) {
        return Diagnostics::countAll(context, descriptor);
    };
    using objectstore::FetchDescriptor;
    const QString counts =
        QStringLiteral(
            "On this computer: AttachmentBlob %1, Book %2, Merchant %3, Receipt %4, ReceiptAttachment %5, "
            "ReceiptCategory %6, ReceiptTag %7, ReadingRule %8")
            .arg(count(FetchDescriptor::of<core::AttachmentBlob>()))
            .arg(count(FetchDescriptor::of<core::Book>()))
            .arg(count(FetchDescriptor::of<core::Merchant>()))
            .arg(count(FetchDescriptor::of<core::Receipt>()))
            .arg(count(FetchDescriptor::of<core::ReceiptAttachment>()))
            .arg(count(FetchDescriptor::of<core::ReceiptCategory>()))
            .arg(count(FetchDescriptor::of<core::ReceiptTag>()))
            .arg(count(FetchDescriptor::of<core::ReadingRule>()));
    // The counts are copied into finish, since it may run long after this function has returned,
    // or right away when there is no cloud report.
    std::weak_ptr<bool> alive = alive_;
    const auto finish = [this, alive, counts](const QString& report) {
        if (alive.expired())
            return;
        QString result = counts + u'\n' + report;
        if (network_)
            result += QStringLiteral("\nNetwork: ") + *network_;
        // The log gets the result as one entry with its lines indented below the heading; empty
        // lines, such as the one an empty report leaves, are dropped there. checkResult_ keeps the
        // text as it was joined.
        QStringList indented;
        for (const QString& line : result.split(u'\n', Qt::SkipEmptyParts))
            indented.append(QStringLiteral("    ") + line);
        append(QStringLiteral("iCloud check:\n") + indented.join(u'\n'));
        // The result is set before the check is marked as over, so whoever reacts to the end of
        // the check finds it there.
        assign(checkResult_, std::optional(result));
        assign(isChecking_, false);
    };
    if (env_.cloudReport)
        env_.cloudReport(finish);
    else
        finish(QString());
}

} // namespace qb::ui
