#include "Platform/Updates/PackageUpdater.h"

#include "CoreApplication.h"
#include "PackageKitStandIn.h"
#include "SessionBus.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qb::updates {
namespace {

// The longest one wait may take, in milliseconds. A wait ends as soon as its condition holds, so a
// slow machine gets room without passing runs taking longer.
constexpr int waitMs = 20000;

class PackageUpdaterTest : public ::testing::Test {
protected:
    // The application object comes first because signals over the bus need Qt's event loop. A skip
    // raised here keeps the test body from running, so the bodies may take a running bus for
    // granted.
    void SetUp() override
    {
        testsupport::coreApplication();
        if (!bus_.isRunning())
            GTEST_SKIP() << "dbus-run-session is not installed (apt-get install dbus)";
    }

    std::unique_ptr<testsupport::PackageKitStandIn> startStandIn(const QStringList& arguments = {})
    {
        auto standIn = std::make_unique<testsupport::PackageKitStandIn>(
            bus_, QStringLiteral(QB_PACKAGEKIT_STAND_IN), arguments);
        EXPECT_TRUE(standIn->isReady());
        return standIn;
    }
    std::unique_ptr<PackageUpdater> makeUpdater()
    {
        return std::make_unique<PackageUpdater>(bus_.connect(QStringLiteral("updater")),
                                                QStringLiteral("tallyworth"));
    }
    // Runs the event loop while it polls, which lets bus messages arrive. A plain sleep would
    // block the very change being waited for.
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, waitMs); }
    // Checks and answers what the check found; none when it never ended.
    static std::optional<UpdateCheck> check(PackageUpdater& updater)
    {
        // Connected before the check starts, so its end can't slip by unseen.
        QSignalSpy finished(&updater, &PackageUpdater::checkFinished);
        updater.checkForUpdates();
        EXPECT_TRUE(updater.isChecking());
        EXPECT_FALSE(updater.canCheckForUpdates()) << "a check runs";
        // wait() counts signals that arrive after it begins, so this relies on the check ending
        // later from the event loop, not inside checkForUpdates().
        if (!finished.wait(waitMs))
            return std::nullopt;
        return finished.front().at(0).value<UpdateCheck>();
    }

    testsupport::SessionBus bus_;
};

TEST_F(PackageUpdaterTest, ACheckCanStartOnlyWhileThePackageManagerIsThereAndNotLocked)
{
    // The updater is made first here, so it has to notice a package manager that turns up later.
    auto updater = makeUpdater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Nothing starts without a package manager.
    updater->checkForUpdates();
    EXPECT_FALSE(updater->isChecking());

    auto standIn = startStandIn({QStringLiteral("--locked")});
    standIn->setLocked(false);
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));

    // Attached once checking is already possible, so the count below holds the lock and the unlock
    // and nothing earlier: 2.
    QSignalSpy changed(updater.get(), &PackageUpdater::canCheckForUpdatesChanged);
    standIn->setLocked(true);
    ASSERT_TRUE(waitFor([&] { return !updater->canCheckForUpdates(); }));
    updater->checkForUpdates();
    EXPECT_FALSE(updater->isChecking());
    standIn->setLocked(false);
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));
    EXPECT_EQ(changed.size(), 2);

    standIn->stop();
    ASSERT_TRUE(waitFor([&] { return !updater->canCheckForUpdates(); }));
}

TEST_F(PackageUpdaterTest, AnUpdaterMadeWhileThePackageManagerIsLockedTurnsOnOnlyWhenItIsFree)
{
    auto standIn = startStandIn({QStringLiteral("--locked")});
    auto updater = makeUpdater();
    // Attached before the lock is lifted. An updater that turned on too early and then corrected
    // itself would signal on, off, on: 3 changes instead of 1.
    QSignalSpy changed(updater.get(), &PackageUpdater::canCheckForUpdatesChanged);
    standIn->setLocked(false);
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));
    // Never on for a moment while it was locked.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed.front().at(0).toBool());
}

TEST_F(PackageUpdaterTest, ACheckRefreshesTheListsThenFindsTheNewerVersionOffered)
{
    auto standIn = startStandIn({QStringLiteral("--offer"), QStringLiteral("0.2.0-1")});
    auto updater = makeUpdater();
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));

    const std::optional<UpdateCheck> found = check(*updater);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->outcome, UpdateCheck::Outcome::newer);
    EXPECT_EQ(found->version, u"0.2.0-1");
    // The order matters: asking for updates before the refresh would search the old lists.
    EXPECT_EQ(standIn->calls(),
              (QStringList{QStringLiteral("RefreshCache"), QStringLiteral("GetUpdates 2")}));
    // Read without waiting: by the time checkFinished is out, the next check must already be
    // possible.
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->isChecking());
}

// Newer package managers send the updates found in one Packages signal
// rather than one Package signal each.
TEST_F(PackageUpdaterTest, UpdatesSentInOneBatchAreLookedThroughToo)
{
    const struct {
        const char* name;
        QStringList arguments;
        UpdateCheck::Outcome outcome;
        QString version;
    } cases[] = {
        {"offered",
         {QStringLiteral("--batched"), QStringLiteral("--offer"), QStringLiteral("0.3.0-1")},
         UpdateCheck::Outcome::newer,
         QStringLiteral("0.3.0-1")},
        {"others only", {QStringLiteral("--batched")}, UpdateCheck::Outcome::upToDate, {}},
    };
    for (const auto& c : cases) {
        auto standIn = startStandIn(c.arguments);
        auto updater = makeUpdater();
        ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); })) << c.name;
        const std::optional<UpdateCheck> found = check(*updater);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->outcome, c.outcome) << c.name;
        EXPECT_EQ(found->version, c.version) << c.name;
        standIn->stop();
        ASSERT_TRUE(waitFor([&] { return !updater->canCheckForUpdates(); })) << c.name;
    }
}

TEST_F(PackageUpdaterTest, UpdatesOfOtherPackagesAreNoNewerVersion)
{
    auto standIn = startStandIn();
    auto updater = makeUpdater();
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));

    // The second round uses the same updater and must not be coloured by what the first one left
    // behind.
    for (int round = 0; round < 2; ++round) {
        const std::optional<UpdateCheck> found = check(*updater);
        ASSERT_TRUE(found) << round;
        EXPECT_EQ(found->outcome, UpdateCheck::Outcome::upToDate) << round;
        EXPECT_TRUE(found->version.isEmpty()) << round;
    }
}

TEST_F(PackageUpdaterTest, ARefreshThatFailsEndsTheCheckWithThePackageManagersWords)
{
    // A newer version is on offer as well, so the test would notice a check that went on after the
    // failed refresh. The recorded calls below end at RefreshCache.
    auto standIn = startStandIn({QStringLiteral("--fail-refresh"), QStringLiteral("Cannot reach the mirror"),
                                 QStringLiteral("--offer"), QStringLiteral("0.2.0-1")});
    auto updater = makeUpdater();
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));

    const std::optional<UpdateCheck> found = check(*updater);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->outcome, UpdateCheck::Outcome::failed);
    EXPECT_EQ(found->detail, u"Cannot reach the mirror");
    EXPECT_EQ(standIn->calls(), QStringList{QStringLiteral("RefreshCache")});
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(PackageUpdaterTest, APackageManagerThatGoesAwayMidCheckEndsIt)
{
    auto standIn = startStandIn();
    auto updater = makeUpdater();
    ASSERT_TRUE(waitFor([&] { return updater->canCheckForUpdates(); }));
    QSignalSpy finished(updater.get(), &PackageUpdater::checkFinished);
    updater->checkForUpdates();
    // Stopped while the check is under way. Without an end signalled from the updater itself,
    // whoever waits for checkFinished would wait for good.
    standIn->stop();
    ASSERT_TRUE(finished.wait(waitMs));
    EXPECT_EQ(finished.front().at(0).value<UpdateCheck>().outcome, UpdateCheck::Outcome::failed);
    // Waited for separately, since the check's end and the loss of the package manager may be
    // noticed in either order.
    EXPECT_TRUE(waitFor([&] { return !updater->canCheckForUpdates(); }));
}

} // namespace
} // namespace qb::updates
