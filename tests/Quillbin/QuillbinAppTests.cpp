#include "Quillbin/Shell/QuillbinApp.h"

#include "QBUI/AttachmentDisplay/AttachmentViewer.h"
#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/Help/WhatsNew.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBUI/WindowModel/LibraryDirectory.h"

#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QClipboard>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

class QuillbinAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }
    // Pictures still being drawn read the library's store: they finish
    // before the store's folder goes.
    void TearDown() override { testsupport::finishBackgroundWork(); }

    LibraryBootstrap::Environment environment()
    {
        LibraryBootstrap::Environment env;
        env.defaults = defaults_.get();
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Library"))};
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        return env;
    }

    QuillbinApp::Platform platform(bool starts)
    {
        QuillbinApp::Platform platform;
        platform.stopListening = [this] { steps_.append(QStringLiteral("stop listening")); };
        platform.resumeListening = [this] { steps_.append(QStringLiteral("listen again")); };
        platform.startNewInstance = [this, starts] {
            steps_.append(QStringLiteral("start"));
            return starts;
        };
        platform.tell = [this](QWidget*, const QString& title, const QString&) { steps_.append(title); };
        return platform;
    }

    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    QStringList steps_;
};

TEST_F(QuillbinAppTest, aRelaunchThatCannotStartTheNewInstanceKeepsThisOneRunningAndSaysSo)
{
    QuillbinApp app(environment(), platform(false));
    app.relaunch();
    EXPECT_EQ(steps_, (QStringList{QStringLiteral("stop listening"), QStringLiteral("start"),
                                   QStringLiteral("listen again"),
                                   QStringLiteral("Tallyworth could not start again")}));
    EXPECT_FALSE(app.isQuitting());
}

TEST_F(QuillbinAppTest, aRelaunchStartsTheNewInstanceOnlyOnceQuittingIsDecided)
{
    QuillbinApp app(environment(), platform(true));
    app.relaunch();
    EXPECT_EQ(steps_, (QStringList{QStringLiteral("stop listening"), QStringLiteral("start")}));
    EXPECT_TRUE(app.isQuitting());
    app.relaunch();
    EXPECT_EQ(steps_.size(), 2) << "a quitting application starts nothing more";
}

TEST_F(QuillbinAppTest, theMainWindowIsOneWindowWithTheMenuBar)
{
    QuillbinApp app(environment(), platform(true));
    QMainWindow* window = app.libraryWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(app.libraryWindow(), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tallyworth"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 480));
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus.append(action->text());
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                                  QStringLiteral("&Settings"), QStringLiteral("&Help")}));
    QStringList help;
    for (QAction* action : window->menuBar()->actions().last()->menu()->actions())
        help.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(help,
              (QStringList{QStringLiteral("Tallyworth Help"), QStringLiteral("What’s New in Tallyworth"),
                           QStringLiteral("-"), QStringLiteral("Show Data Folder"),
                           QStringLiteral("Copy Diagnostics"), QStringLiteral("-"),
                           QStringLiteral("About Tallyworth"), QStringLiteral("Check for Updates…")}));
    // Once per launch, before any window.
    EXPECT_EQ(defaults_->boolean(QStringLiteral("InspectorCompactTurnedOn33")), true);
}

TEST_F(QuillbinAppTest, eachStartOfTheMainLibraryNotesItsDayForTheReviewPrompt)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    const QDateTime started(QDate(2026, 5, 4), QTime(9, 30));
    LibraryBootstrap::Environment env = environment();
    env.now = [started] { return foundation::Date::fromDateTime(started); };
    QuillbinApp app(std::move(env), platform(true));
    app.bootstrap().continueFromWelcome();
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    EXPECT_EQ(defaults_->list(QStringLiteral("review.launchDays")),
              QVariantList{QStringLiteral("2026-05-04")});
    EXPECT_EQ(defaults_->date(QStringLiteral("review.firstLaunch")), started);
}

TEST_F(QuillbinAppTest, theMenuBarActsOnTheLibraryOfTheKeyWindowOnly)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    QuillbinApp app(environment(), platform(true));
    app.bootstrap().continueFromWelcome();
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    QMainWindow* window = app.libraryWindow();
    QApplication::setActiveWindow(window);
    EXPECT_EQ(app.focusedLibrary().model, app.bootstrap().libraryModel());
    EXPECT_EQ(app.focusedLibrary().capture, app.bootstrap().capture());

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(app.focusedLibrary().model);
    EXPECT_FALSE(app.focusedLibrary().capture);
}

TEST_F(QuillbinAppTest, theMainLibrarysBackupsAreScheduledAndBackUpNowMakesOneThroughThem)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    LibraryBootstrap::Environment env = environment();
    const QString folder = dir_.filePath(QStringLiteral("Backups"));
    env.backupsFolder = [folder] { return core::StorageResult<QString>(folder); };
    QuillbinApp app(std::move(env), platform(true));
    app.bootstrap().continueFromWelcome();
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    auto* backups = qobject_cast<ui::BackupCoordinator*>(app.bootstrap().backups());
    ASSERT_TRUE(backups);
    EXPECT_TRUE(backups->isScheduled());
    EXPECT_EQ(backups->folder(), folder);
    EXPECT_FALSE(backups->isLibraryFile());

    QMainWindow* window = app.libraryWindow();
    QApplication::setActiveWindow(window);
    QAction* backUpNow = nullptr;
    for (QAction* action : window->menuBar()->actions().first()->menu()->actions()) {
        if (action->text() == QStringLiteral("Back Up Now"))
            backUpNow = action;
    }
    ASSERT_TRUE(backUpNow);
    backUpNow->trigger();
    ui::LibraryModel* model = app.bootstrap().libraryModel();
    EXPECT_EQ(model->manualBackup(), ui::ManualBackup::working());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->manualBackup() == ui::ManualBackup::done(); }, 30000));
    ASSERT_EQ(backups->backups().size(), 1);
    EXPECT_EQ(backups->backups().front().info.kind, core::LibraryBackup::Kind::manual);

    // Copy Diagnostics tells of them as the coordinator keeps them.
    QAction* copy = nullptr;
    for (QAction* action : window->menuBar()->actions().last()->menu()->actions()) {
        if (action->text() == QLatin1String("Copy Diagnostics"))
            copy = action;
    }
    ASSERT_TRUE(copy);
    QApplication::clipboard()->clear();
    copy->trigger();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("\nBackups: 1, latest: 20"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", automatic: on"))) << text.toStdString();
}

TEST_F(QuillbinAppTest, theMainLibraryHasItsSearchIndexFeederAndCopiesItsDiagnostics)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    QuillbinApp app(environment(), platform(true));
    app.bootstrap().continueFromWelcome();
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    auto* spotlight = qobject_cast<ui::ReceiptSpotlightIndexer*>(app.bootstrap().spotlight());
    ASSERT_TRUE(spotlight);
    EXPECT_EQ(spotlight->libraryKey(), QStringLiteral("main"));
    EXPECT_FALSE(app.bootstrap().syncMonitor()) << "a library kept on this computer only";

    QMainWindow* window = app.libraryWindow();
    QAction* copy = nullptr;
    for (QAction* action : window->menuBar()->actions().last()->menu()->actions()) {
        if (action->text() == QLatin1String("Copy Diagnostics"))
            copy = action;
    }
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEnabled());
    QApplication::clipboard()->clear();
    copy->trigger();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tallyworth "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nReceipts: 0, attachments: 0,"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nLibrary size: "))) << text.toStdString();
}

TEST_F(QuillbinAppTest, theMainLibraryIsInTheDirectoryOfLibrariesOnceReady)
{
    ui::LibraryDirectory::resetHooks();
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    defaults_->setValue(QStringLiteral("libraryFiles.mainName"), QStringLiteral("Household"));
    {
        QuillbinApp app(environment(), platform(true));
        app.bootstrap().continueFromWelcome();
        ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
        ui::LibraryModel* model = app.bootstrap().libraryModel();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(
            ui::LibraryDirectory::entries(),
            (QList<ui::LibraryDirectory::Entry>{{QStringLiteral("main"), QStringLiteral("Household")}}));
        EXPECT_EQ(ui::LibraryDirectory::model(QStringLiteral("main")), model);
        EXPECT_EQ(ui::LibraryDirectory::libraryID(*model), QStringLiteral("main"));
        EXPECT_TRUE(ui::LibraryDirectory::otherLibraries(*model).isEmpty());
    }
    EXPECT_EQ(ui::LibraryDirectory::model(QStringLiteral("main")), nullptr) << "a closed window is no model";
    ui::LibraryDirectory::resetHooks();
}

TEST_F(QuillbinAppTest, presentingAnAttachmentOpensOneViewerWindowPerAttachment)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    {
        QuillbinApp app(environment(), platform(true));
        app.bootstrap().continueFromWelcome();
        ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
        ui::LibraryModel* model = app.bootstrap().libraryModel();
        auto receipt = core::Receipt::make(foundation::Decimal(5), QStringLiteral("USD"));
        model->mainContext().insert(receipt);
        capture::AttachmentActions::PreparedFile file;
        file.bytes = QByteArray("%PDF-1.4");
        file.kind = capture::FileKind::pdf;
        file.contentType = capture::contentType(file.kind);
        const QUuid id = capture::AttachmentActions::attachPrepared(file, *receipt)->id();
        ASSERT_TRUE(model->mainContext().save().ok());

        ASSERT_TRUE(ui::AttachmentWindows::canPresent());
        ui::AttachmentWindows::present(id);
        auto* viewer =
            qobject_cast<ui::AttachmentViewer*>(app.scenes().window(QStringLiteral("attachment"), id));
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->currentID(), id);
        ui::AttachmentWindows::present(id);
        EXPECT_EQ(app.scenes().window(QStringLiteral("attachment"), id), viewer)
            << "brought forward, not made again";
    }
    EXPECT_FALSE(ui::AttachmentWindows::canPresent()) << "the application took its presenter with it";
}

} // namespace
} // namespace qb::app
