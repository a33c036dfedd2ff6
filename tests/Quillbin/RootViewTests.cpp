/*
 * Checks that the root view shows the screen that fits the state of the bootstrap: welcome, then
 * the first-run question, then the library, or the failure screen when the store cannot be opened.
 * The tests click the real buttons of a screen and then look at the bootstrap's state and at the
 * new current screen. A message left by a restored backup is followed along the same path, to see
 * when it appears and that it appears once.
 */
#include "Quillbin/Shell/LibraryFailedView.h"
#include "Quillbin/Shell/RootView.h"
#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Onboarding/OnboardingView.h"
#include "QBUI/Onboarding/WelcomeView.h"
#include "QBUI/ReceiptList/ListFooter.h"
#include "QBUI/ReceiptList/ReceiptList.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Storage/PendingRestore.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qb::app {
namespace {

using Kind = LibraryBootstrap::State::Kind;

// The bootstrap and the root view are locals of each test, built in that order, so the view goes
// before the bootstrap it refers to, and both go before the settings and the folder.
class RootViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

    LibraryBootstrap::Environment environment()
    {
        LibraryBootstrap::Environment env;
        env.defaults = defaults_.get();
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Library"))};
        // Points into the temporary folder but creates nothing, so a test without a backup starts
        // with none to offer.
        env.backupsFolder = [this] {
            return core::StorageResult<QString>(dir_.filePath(QStringLiteral("Backups")));
        };
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        return env;
    }

    // Records messages and revealed folders in place of showing them, so no alert has to be closed
    // by hand and the number of messages can be counted.
    RootView::Actions actions()
    {
        RootView::Actions actions;
        actions.showRestoreMessage = [this](QWidget*, const QString& message) { shown_.append(message); };
        actions.reveal = [this](const QString& folder) { revealed_.append(folder); };
        return actions;
    }

    template <typename T>
    T* screenAs(RootView& root)
    {
        // Lets pending events run first, so a change of screen that is still queued has taken
        // place. The result is null when the current screen is of another class.
        QApplication::processEvents();
        return qobject_cast<T*>(root.currentScreen());
    }

    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    QStringList shown_;
    QStringList revealed_;
};

TEST_F(RootViewTest, theScreensFollowTheStartUpFromWelcomeToTheLibrary)
{
    LibraryBootstrap bootstrap(environment());
    RootView root(bootstrap, actions());
    auto* welcome = screenAs<ui::WelcomeView>(root);
    ASSERT_TRUE(welcome);
    EXPECT_FALSE(welcome->upgrading());

    welcome->continueButton()->click();
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    auto* onboarding = screenAs<ui::OnboardingView>(root);
    ASSERT_TRUE(onboarding);
    EXPECT_FALSE(onboarding->tracksReimbursements()) << "an empty library tracks nothing yet";

    // The switch is set before the button is clicked, because continuing is the step after which
    // the choice is looked for in the settings.
    onboarding->reimbursementSwitch()->setChecked(true);
    onboarding->continueButton()->click();
    ASSERT_EQ(bootstrap.state().kind, Kind::ready);
    EXPECT_EQ(defaults_->boolean(QStringLiteral("showsReimbursements")), true);
    auto* library = screenAs<ui::LibraryWindow>(root);
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->receiptList()->footer().accessibleText().startsWith(QStringLiteral("0 receipts")))
        << library->receiptList()->footer().accessibleText().toStdString();
    EXPECT_TRUE(shown_.isEmpty());
}

TEST_F(RootViewTest, theFailureScreenSaysWhyAndOffersNoRestoreWithoutBackups)
{
    QDir().mkpath(dir_.filePath(QStringLiteral("Library")));
    QFile store(dir_.filePath(QStringLiteral("Library/Library.store")));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // A store file of 8192 equal letters is no database, so opening the library fails and the
    // bootstrap is already in its failed state when it has been constructed.
    store.write(QByteArray(8192, 'q'));
    store.close();
    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.state().kind, Kind::failed);
    RootView root(bootstrap, actions());
    auto* failed = screenAs<LibraryFailedView>(root);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->messageLabel()->text(), bootstrap.state().message);
    // Plain text, so that characters such as angle brackets in a message are shown as they are and
    // not read as markup.
    EXPECT_EQ(failed->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(failed->restoreButton()) << "no backups to offer";
}

TEST_F(RootViewTest, aRestoreMessageWaitsForTheLibraryAndIsShownOnce)
{
    const QString library = dir_.filePath(QStringLiteral("Library"));
    {
        // Opened in a block of its own, so the container is closed again before the backup is made
        // from the folder.
        auto opened = core::LibraryStore::openContainer(library, std::nullopt);
        ASSERT_TRUE(opened.ok());
        (*opened)->mainContext().insert(core::Receipt::make(foundation::Decimal(), QStringLiteral("USD")));
        ASSERT_TRUE((*opened)->mainContext().save().ok());
    }
    auto backup =
        core::LibraryBackup::createBackup(library, dir_.filePath(QStringLiteral("Backups")),
                                          core::LibraryBackup::Kind::manual, foundation::Date::now());
    ASSERT_TRUE(backup.ok());
    // This leaves a request and restores nothing yet; the bootstrap built below carries it out
    // before it opens the library.
    ASSERT_TRUE(
        core::LibraryBackup::requestRestore(backup->path, library, ::getpid(), foundation::Date::now()).ok());

    LibraryBootstrap bootstrap(environment());
    ASSERT_TRUE(bootstrap.restoreMessage());
    // The settings know nothing of a finished first run, so the question is still asked, although
    // the restored library holds a receipt.
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    RootView root(bootstrap, actions());
    QApplication::processEvents();
    EXPECT_TRUE(shown_.isEmpty()) << "the first-run question comes first";

    screenAs<ui::OnboardingView>(root)->continueButton()->click();
    ASSERT_TRUE(screenAs<ui::LibraryWindow>(root));
    QApplication::processEvents();
    ASSERT_EQ(shown_.size(), 1);
    EXPECT_TRUE(shown_[0].startsWith(QStringLiteral("The backup was restored.")));
    EXPECT_FALSE(bootstrap.restoreMessage()) << "dismissing the alert clears the message";

    // Opens the same container a second time. The message was cleared when it was shown, so the
    // count has to stay at one.
    bootstrap.finishOpening(bootstrap.state().container);
    QApplication::processEvents();
    EXPECT_EQ(shown_.size(), 1);
}

} // namespace
} // namespace qb::app
