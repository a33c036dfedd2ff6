/*
 * Feeds a sync monitor with sync steps, remote changes, network paths and account answers, and
 * checks what it reports, logs, saves and reloads. The fixture gives the monitor a set of
 * functions in place of the system: time comes from a clock moved by hand, account answers come at
 * once from a field, and cloud reports wait until the test answers them. Waits of seconds or
 * minutes therefore pass instantly and end at exact moments. Opening a monitor on the empty
 * library writes two log lines, so several tests read the messages from the third on.
 */
#include "QBUI/Services/SyncMonitor.h"

#include "QBCore/Model/ReceiptTag.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QSignalSpy>

#include <map>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::SyncError;
using foundation::Date;

// A clock that moves only when told, with the calls scheduled on it.
class ManualClock {
public:
    Date now() const { return now_; }

    // Returns a function that cancels the call. Cancelling after the call has run, or twice, does
    // nothing, because erasing a missing key from a map is harmless. The function keeps a pointer
    // to this clock, so the clock must outlive it.
    std::function<void()> schedule(std::chrono::milliseconds delay, std::function<void()> call)
    {
        // Numbers are not used again, so a late cancel cannot remove a newer call.
        const int id = ++lastID_;
        pending_[id] = {now_.addingSeconds(std::chrono::duration<double>(delay).count()), std::move(call)};
        return [this, id] { pending_.erase(id); };
    }

    // Moves on, running each call that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        // The end is fixed before any call runs. A call scheduled by another one on the way still
        // runs in this advance if it falls due by then.
        const Date end = now_.addingSeconds(std::chrono::duration<double>(by).count());
        // Each round searches the map afresh, because the call just run may have added or
        // cancelled others and left an iterator invalid.
        for (;;) {
            auto next = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                // Picks the earliest due time up to the end. With calls due after 5 s and 3 s and
                // an advance of 6 s, the one at 3 s runs first. The strict comparison lets the
                // call scheduled first win a tie, since the map is walked by rising number.
                if (it->second.due <= end && (next == pending_.end() || it->second.due < next->second.due))
                    next = it;
            }
            if (next == pending_.end())
                break;
            // The clock stands at the due time while the call runs, so what it reads or schedules
            // counts from there and not from the end of the advance.
            now_ = next->second.due;
            auto call = std::move(next->second.call);
            // Removed before it runs, so the call may schedule or cancel freely and is no longer
            // counted as pending.
            pending_.erase(next);
            call();
        }
        // Covers the rest of the way after the last due call, or the whole way when none was due.
        now_ = end;
    }

    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Date due;
        std::function<void()> call;
    };
    // A fixed start keeps the tests apart from the real time of day.
    Date now_{760000000.0};
    int lastID_ = 0;
    std::map<int, Pending> pending_;
};

class SyncMonitorTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        log_ = std::make_unique<core::SyncLog>(dir_.filePath(QStringLiteral("SyncLog.txt")), 200000, 100000);
    }

    // The monitor's functions point back into this fixture, and it is given the fixture's
    // container and log, so a test must let go of the monitor before the fixture ends. A local
    // variable in the test body does that.
    std::unique_ptr<SyncMonitor> makeMonitor()
    {
        SyncMonitor::Environment environment;
        environment.now = [this] { return clock_.now(); };
        environment.schedule = [this](std::chrono::milliseconds delay, std::function<void()> call) {
            return clock_.schedule(delay, std::move(call));
        };
        environment.accountStatus = [this](std::function<void(std::optional<int>)> answer) {
            ++accountRequests_;
            // Answering inside the request means the status is known as soon as the monitor is
            // made.
            answer(account_);
        };
        environment.cloudReport = [this](std::function<void(QString)> answer) {
            // The answer is kept for later, so a test can look at the monitor while its check is
            // still running.
            reportAnswers_.push_back(answer);
        };
        environment.save = [this](objectstore::ModelContext& context) {
            ++saves_;
            // A failed assertion leaves only this function, not the test, but the test is still
            // marked as failed. The save is counted before it is tried.
            ASSERT_TRUE(context.save().ok());
        };
        environment.lowPowerMode = [] { return false; };
        environment.version = QStringLiteral("3.3");
        environment.system = QStringLiteral("Debian GNU/Linux 12");
        return std::make_unique<SyncMonitor>(
            container_, *log_, [this] { ++reloads_; }, std::move(environment));
    }

    // The log's messages without their time stamps.
    QStringList messages()
    {
        QStringList lines;
        // The first 21 characters of a line are the time stamp and the gap after it.
        for (const QString& line : log_->read(1000))
            lines.append(line.mid(21));
        return lines;
    }

    // Counts from the clock's present moment, so the same argument gives another date after an
    // advance. Negative seconds lie in the past.
    Date at(double seconds) const { return clock_.now().addingSeconds(seconds); }

    ManualClock clock_;
    std::unique_ptr<core::SyncLog> log_;
    // The log words 3 as "not signed in" and an empty value as "not checked yet".
    std::optional<int> account_ = 3;
    int accountRequests_ = 0;
    int saves_ = 0;
    int reloads_ = 0;
    std::vector<std::function<void(QString)>> reportAnswers_;
};

TEST_F(SyncMonitorTest, openingWritesTheVersionAndTheAccount)
{
    auto monitor = makeMonitor();
    EXPECT_EQ(monitor->accountStatus(), 3);
    EXPECT_EQ(messages(),
              (QStringList{QStringLiteral("Library opened with iCloud sync on. Tallyworth 3.3 (?), "
                                          "Debian GNU/Linux 12, Low Power Mode off"),
                           QStringLiteral("iCloud account: not signed in")}))
        << "an empty library merges nothing";
    EXPECT_EQ(saves_, 0);

    // The first call gets 3 again and writes nothing; the second gets the empty value and writes a
    // line. With the request made on opening that makes three. The power line is written although
    // the mode is the same as on opening.
    monitor->accountChanged();
    account_ = std::nullopt;
    monitor->accountChanged();
    monitor->powerStateChanged();
    EXPECT_EQ(accountRequests_, 3);
    EXPECT_EQ(monitor->accountStatus(), std::nullopt);
    EXPECT_EQ(messages().mid(2), (QStringList{QStringLiteral("iCloud account: not checked yet"),
                                              QStringLiteral("Low Power Mode off")}))
        << "an unchanged status writes nothing";
}

TEST_F(SyncMonitorTest, theFirstEndOfOverlappingStepsEndsTheRun)
{
    auto monitor = makeMonitor();
    QSignalSpy changed(monitor.get(), &SyncMonitor::changed);
    // A step without an end date is still running.
    const Date importStart = at(-10);
    monitor->handleSyncEvent({SyncEvent::import, importStart, std::nullopt, false, std::nullopt});
    EXPECT_TRUE(monitor->isSyncing());
    EXPECT_EQ(monitor->syncingSince(), importStart);
    const Date exportStart = at(-1);
    monitor->handleSyncEvent({SyncEvent::exportStep, exportStart, std::nullopt, false, std::nullopt});
    EXPECT_EQ(monitor->syncingSince(), importStart) << "an earlier start stays";
    // The export's end closes the whole run, although the import has not reported its own end.
    monitor->handleSyncEvent(
        {SyncEvent::exportStep, exportStart, exportStart.addingSeconds(0.4), true, std::nullopt});
    EXPECT_FALSE(monitor->isSyncing());
    EXPECT_EQ(monitor->syncingSince(), std::nullopt);
    EXPECT_EQ(monitor->lastSync(), exportStart.addingSeconds(0.4));
    // Progress is taken from the clock when the event arrives, not from the step's end, which lies
    // 0.6 s earlier.
    EXPECT_EQ(monitor->lastProgress(), clock_.now());
    // The export's start is not logged, because a run was already under way.
    EXPECT_EQ(messages().mid(2),
              (QStringList{QStringLiteral("import started"), QStringLiteral("export finished in 0.4 s")}));
    EXPECT_GT(changed.size(), 0);
}

TEST_F(SyncMonitorTest, aFailedStepShowsOneSentenceUnlessAnotherStepWasRunning)
{
    auto monitor = makeMonitor();
    SyncError quota = SyncError::cloud(25);
    monitor->handleSyncEvent({SyncEvent::exportStep, at(-2), at(0), false, quota});
    ASSERT_TRUE(monitor->problem());
    EXPECT_TRUE(monitor->problem()->startsWith(QStringLiteral("Your iCloud storage is full.")));

    // This failure is still logged, with its 1.0 s, but it does not replace the sentence shown.
    // The four lines are the two from opening and one for each failure.
    const SyncError busy(SyncError::storeDomain.toString(), 134419);
    monitor->handleSyncEvent({SyncEvent::import, at(-1), at(0), false, busy});
    EXPECT_TRUE(monitor->problem()->startsWith(QStringLiteral("Your iCloud storage is full.")))
        << "the busy error leaves the problem";
    const QStringList lines = messages();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("import failed after 1.0 s: "))) << lines[3].toStdString();

    // A success clears the problem even when it comes from another kind of step than the one that
    // failed.
    monitor->handleSyncEvent({SyncEvent::setup, at(-1), at(0), true, std::nullopt});
    EXPECT_EQ(monitor->problem(), std::nullopt);
}

TEST_F(SyncMonitorTest, theProblemSentenceFollowsThePrimaryCloudError)
{
    // Builds an error of code 2 that carries the errors of single items.
    const auto partial = [](std::vector<SyncError> items) {
        SyncError error = SyncError::cloud(2);
        error.partialErrors = std::move(items);
        return error;
    };
    struct Case {
        std::optional<SyncError> error;
        std::optional<QString> startsWith;
    };
    // An empty start means no sentence at all. Of a partial error holding 22 and 25, the 25
    // decides the sentence. When all the items are 22, the text falls back to the log's
    // description of the whole error, as it does for codes without a sentence of their own.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {SyncError::cloud(3), QStringLiteral("Not connected to the internet.")},
        {SyncError::cloud(4), QStringLiteral("Not connected to the internet.")},
        {SyncError::cloud(9), QStringLiteral("Sign in to iCloud")},
        {SyncError::cloud(25), QStringLiteral("Your iCloud storage is full.")},
        {SyncError::cloud(27), QStringLiteral("A receipt is too large for iCloud")},
        {partial({SyncError::cloud(22), SyncError::cloud(25)}),
         QStringLiteral("Your iCloud storage is full.")},
        {partial({SyncError::cloud(22), SyncError::cloud(22)}),
         core::SyncLog::describe(partial({SyncError::cloud(22), SyncError::cloud(22)}), 0)},
        {SyncError::cloud(1), core::SyncLog::describe(SyncError::cloud(1), 0)},
        {SyncError(QStringLiteral("NSCocoaErrorDomain"), 4),
         core::SyncLog::describe(SyncError(QStringLiteral("NSCocoaErrorDomain"), 4), 0)},
    };
    for (const Case& c : cases) {
        const auto text = SyncMonitor::problemText(c.error);
        // Stops at a mismatch, because the start is dereferenced below whenever there is a text.
        ASSERT_EQ(text.has_value(), c.startsWith.has_value());
        if (text)
            EXPECT_TRUE(text->startsWith(*c.startsWith)) << text->toStdString();
    }
}

TEST_F(SyncMonitorTest, aBurstOfRemoteChangesMergesAndReloadsOnceFiveSecondsAfterTheLast)
{
    auto monitor = makeMonitor();
    // Changes arrive at 0, 2 and 4 s, and the clock then stands at 6 s. Each one restarts the
    // wait, so the reload is due at 9 s: nothing happens at 8.999 s. Without the restart it would
    // have come at 5 s, inside this loop.
    for (int i = 0; i < 3; ++i) {
        monitor->storeChangedRemotely();
        clock_.advance(2s);
    }
    EXPECT_EQ(reloads_, 0);
    clock_.advance(2999ms);
    EXPECT_EQ(reloads_, 0);
    clock_.advance(1ms);
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(clock_.pendingCount(), 0u);
    EXPECT_EQ(saves_, 0) << "a merge that finds nothing saves nothing";
    EXPECT_FALSE(messages().join(u'\n').contains(QStringLiteral("Merged")));

    // Two Macs made the same tag.
    for (int i = 0; i < 2; ++i)
        container_->mainContext().insert(core::ReceiptTag::make(QStringLiteral("travel")));
    // Saved straight through the context, so the save counter shows only the monitor's own saves.
    ASSERT_TRUE(container_->mainContext().save().ok());
    monitor->storeChangedRemotely();
    clock_.advance(5s);
    EXPECT_EQ(reloads_, 2);
    EXPECT_EQ(saves_, 1);
    // Of two equal tags one stays, so one duplicate is counted.
    EXPECT_EQ(messages().last(), QStringLiteral("Merged 1 duplicates"));

    monitor->storeChangedRemotely();
    // Destroyed while its call is still waiting: advancing past the due time must not reach the
    // dead monitor.
    monitor.reset();
    clock_.advance(5s);
    EXPECT_EQ(reloads_, 2) << "a monitor that is gone merges nothing";
}

TEST_F(SyncMonitorTest, theNetworkIsDescribedAndWrittenWhenItChanges)
{
    using Status = NetworkPath::Status;
    struct Case {
        NetworkPath path;
        QString text;
    };
    // The last two rows set a flag that would name a connection, yet only the status is told. The
    // log part below picks rows by index, so a new row belongs at the end.
    const Case cases[] = {
        {{Status::satisfied, true, false, false, false, false, true}, QStringLiteral("Wi-Fi, Low Data Mode")},
        {{Status::satisfied}, QStringLiteral("connected")},
        {{Status::satisfied, false, true, true, true, true, false},
         QStringLiteral("Ethernet, cellular, other (VPN or bridge), expensive (hotspot or cellular)")},
        {{Status::requiresConnection, true}, QStringLiteral("waiting for a connection")},
        {{Status::unsatisfied, true}, QStringLiteral("no connection")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncMonitor::networkDescription(c.path), c.text);

    auto monitor = makeMonitor();
    monitor->noteNetworkPath(cases[0].path);
    // The same path again writes no second line.
    monitor->noteNetworkPath(cases[0].path);
    monitor->noteNetworkPath(cases[4].path);
    EXPECT_EQ(monitor->network(), QStringLiteral("no connection"));
    EXPECT_EQ(messages().mid(2), (QStringList{QStringLiteral("Network: Wi-Fi, Low Data Mode"),
                                              QStringLiteral("Network: no connection")}));
}

TEST_F(SyncMonitorTest, syncingCountsAsStalledOnlyAfterMoreThan180SecondsWithoutProgress)
{
    auto monitor = makeMonitor();
    EXPECT_FALSE(monitor->isStalled(at(1000))) << "not syncing";
    // The limit itself does not count: 180 s is not stalled, 180.5 s is. The moment is passed in,
    // so the clock need not move. A remote change at 100 s then shifts the limit to 280 s.
    const Date start = clock_.now();
    monitor->handleSyncEvent({SyncEvent::import, start, std::nullopt, false, std::nullopt});
    EXPECT_FALSE(monitor->isStalled(start.addingSeconds(180)));
    EXPECT_TRUE(monitor->isStalled(start.addingSeconds(180.5)));
    clock_.advance(100s);
    monitor->storeChangedRemotely();
    EXPECT_FALSE(monitor->isStalled(start.addingSeconds(280))) << "progress counts from the remote change";
    EXPECT_TRUE(monitor->isStalled(start.addingSeconds(281)));
}

TEST_F(SyncMonitorTest, theDiagnosticLinesTellTheState)
{
    auto monitor = makeMonitor();
    EXPECT_EQ(monitor->diagnosticLines(),
              (QStringList{QStringLiteral("iCloud account: not signed in"),
                           QStringLiteral("Last sync: none since the app opened")}));
    const Date start = clock_.now();
    monitor->handleSyncEvent({SyncEvent::import, start, std::nullopt, false, std::nullopt});
    // 179 s read as "2 min", because minutes are cut down and not rounded.
    clock_.advance(179s);
    monitor->noteNetworkPath({NetworkPath::Status::satisfied, true});
    const QStringList lines = monitor->diagnosticLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("Syncing since %1 (2 min)").arg(core::SyncLog::timestamp(start)));
    EXPECT_EQ(lines[3], QStringLiteral("Network: Wi-Fi"));
    // The failure ends the run, so the "Syncing since" line goes and the problem takes the third
    // place.
    monitor->handleSyncEvent({SyncEvent::import, start, clock_.now(), false, SyncError::cloud(9)});
    EXPECT_EQ(monitor->diagnosticLines()[2],
              QStringLiteral("Problem shown: Sign in to iCloud in System Settings to sync."));
}

TEST_F(SyncMonitorTest, aCheckRunsOnceAtATimeAndIsWrittenIndented)
{
    auto monitor = makeMonitor();
    monitor->noteNetworkPath({NetworkPath::Status::satisfied, false, true});
    monitor->runCheck();
    // Asked while the first check waits for its answer, this adds no second request.
    monitor->runCheck();
    EXPECT_TRUE(monitor->isChecking());
    ASSERT_EQ(reportAnswers_.size(), 1u);
    reportAnswers_[0](QStringLiteral("iCloud account: not signed in\n\nZones: none"));
    EXPECT_FALSE(monitor->isChecking());
    const QString counts =
        QStringLiteral("On this computer: AttachmentBlob 0, Book 0, Merchant 0, Receipt 0, "
                       "ReceiptAttachment 0, ReceiptCategory 0, ReceiptTag 0, ReadingRule 0");
    // The result keeps the report's blank line and puts the local counts before it and the network
    // after it.
    EXPECT_EQ(monitor->checkResult(),
              counts + QStringLiteral("\niCloud account: not signed in\n\nZones: none\nNetwork: Ethernet"));
    // The entry fills five lines: heading, counts, two report lines and network. Only the heading
    // has a time stamp to cut off. The log leaves out the blank line and indents the rest by four
    // spaces.
    const QStringList lines = log_->read(5);
    EXPECT_EQ(
        lines.mid(lines.size() - 5).join(u'\n').mid(21),
        QStringLiteral("iCloud check:\n    ") + counts +
            QStringLiteral("\n    iCloud account: not signed in\n    Zones: none\n    Network: Ethernet"));
}

} // namespace
} // namespace qb::ui
