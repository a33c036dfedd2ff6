#include "Quillbin/Shell/Updater.h"

#include "PackageKitStandIn.h"
#include "SessionBus.h"
#include "WidgetApplication.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

constexpr int waitMs = 20000;

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        // A skip in SetUp keeps the test body from running, so this also skips the showCheck test,
        // which puts nothing on the bus.
        if (!bus_.isRunning())
            GTEST_SKIP() << "dbus-run-session is not installed (apt-get install dbus)";
    }
    std::unique_ptr<testsupport::PackageKitStandIn> startStandIn(const QStringList& arguments)
    {
        auto standIn = std::make_unique<testsupport::PackageKitStandIn>(
            bus_, QStringLiteral(QB_PACKAGEKIT_STAND_IN), arguments);
        EXPECT_TRUE(standIn->isReady());
        return standIn;
    }
    // Checks over `window` and answers the box that tells what was found.
    QMessageBox* check(Updater& updater, QWidget& window)
    {
        // The spy must exist before the check starts. Its wait() counts only signals that arrive
        // while it waits, so the box has to come from the event loop, not from within
        // checkForUpdates.
        QSignalSpy shown(&updater, &Updater::checkShown);
        updater.checkForUpdates(&window);
        // Read before the event loop runs again: the command must be off as soon as the check has
        // started.
        EXPECT_FALSE(updater.canCheckForUpdates()) << "a check runs";
        // Callers must test for null before they use the box.
        if (!shown.wait(waitMs))
            return nullptr;
        return shown.front().at(0).value<QMessageBox*>();
    }

    testsupport::SessionBus bus_;
};

TEST_F(UpdaterTest, TheCommandFollowsWhetherTheFrameworkCanCheckFromItsFirstAnswerOn)
{
    Updater updater(bus_.connect(QStringLiteral("updater")));
    EXPECT_FALSE(updater.canCheckForUpdates()) << "before the package manager has answered";
    auto standIn = startStandIn({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.canCheckForUpdates(); }, waitMs));
    // Attached only after the change to true, so the one signal expected below is the change that
    // the lock causes.
    QSignalSpy changed(&updater, &Updater::canCheckForUpdatesChanged);
    standIn->setLocked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.canCheckForUpdates(); }, waitMs));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(UpdaterTest, ANewerVersionOfferedIsToldWithTheWayToTheSoftwareCenter)
{
    auto standIn = startStandIn({QStringLiteral("--offer"), QStringLiteral("0.2.0-1")});
    Updater updater(bus_.connect(QStringLiteral("updater")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.canCheckForUpdates(); }, waitMs));
    QWidget window;
    window.show();
    QMessageBox* box = check(updater, window);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Tallyworth 0.2.0-1 is available.");
    EXPECT_EQ(box->parentWidget(), &window);
    // The command is back while the box is still open; it doesn't wait for the box to be closed.
    EXPECT_TRUE(updater.canCheckForUpdates());
    box->close();
}

TEST_F(UpdaterTest, EveryAnswerOfACheckIsASentenceAndNoneNamesACommandToType)
{
    using Outcome = updates::UpdateCheck::Outcome;
    const QStringList centre{QStringLiteral("gnome-software"), QStringLiteral("--mode=updates")};
    struct Case {
        updates::UpdateCheck check;
        QStringList centre;
        QString text;
        QStringList buttons;
    };
    // The first two cases differ only in `centre`: with a command to start there are two buttons,
    // with an empty list only OK.
    for (const Case& c : {Case{{Outcome::newer, QStringLiteral("0.2.0-1"), {}},
                               centre,
                               QStringLiteral("Tallyworth 0.2.0-1 is available."),
                               {QStringLiteral("Later"), QStringLiteral("Open Software Center")}},
                          Case{{Outcome::newer, QStringLiteral("0.2.0-1"), {}},
                               {},
                               QStringLiteral("Tallyworth 0.2.0-1 is available."),
                               {QStringLiteral("OK")}},
                          Case{{Outcome::upToDate, {}, {}},
                               centre,
                               QStringLiteral("Tallyworth is up to date."),
                               {QStringLiteral("OK")}},
                          Case{{Outcome::failed, {}, QStringLiteral("No network")},
                               centre,
                               QStringLiteral("Tallyworth couldn’t check for updates."),
                               {QStringLiteral("OK")}}}) {
        QMessageBox* box = Updater::showCheck(nullptr, c.check, c.centre);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_TRUE(box->informativeText().endsWith(u'.')) << box->informativeText().toStdString();
        // This matches the letters anywhere, so a word such as "chapter" would fail it too.
        EXPECT_FALSE(box->informativeText().contains(u"apt")) << box->informativeText().toStdString();
        QStringList buttons;
        for (QAbstractButton* button : box->buttons())
            buttons.append(button->text().remove(u'&'));
        // Button order can differ between platforms and styles, so both sides are compared in
        // alphabetical order, and each case must list its buttons that way.
        buttons.sort();
        EXPECT_EQ(buttons, c.buttons) << c.text.toStdString();
        // The reason is given as "No network" and must come out with a full stop added.
        if (c.check.outcome == Outcome::failed)
            EXPECT_EQ(box->informativeText(), u"No network.");
        box->close();
    }
}

} // namespace
} // namespace qb::app
