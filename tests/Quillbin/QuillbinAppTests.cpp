/*
 * Runs the application object as a person would meet it, through its windows, menus and start-up,
 * over a settings file and a library folder in a temporary directory. The fixture supplies the
 * environment and platform hooks that write their calls into one shared list, so a test can check
 * both what happened and in which order. Tests that need an open library set onboardingCompleted
 * first, build the application, call continueFromWelcome and stop unless the bootstrap is ready.
 * Menu items are looked up by their text and triggered as a click would, and work done in the
 * background is waited for with a time limit. The SceneManager tests are tables of window geometry
 * and need no application object.
 */
#include "Quillbin/Shell/ApplicationPlatform.h"
#include "Quillbin/Shell/QuillbinApp.h"

#include "QBUI/AttachmentDisplay/AttachmentViewer.h"
#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/Help/HelpView.h"
#include "QBUI/Help/WhatsNew.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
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

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

// The applications built by the tests borrow the fixture's settings and write into its step list.
// They are locals of the test bodies, so they are destroyed before TearDown runs and before the
// members below go.
class QuillbinAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything else, because Qt allows no widget before the application object
        // exists.
        testsupport::widgetApplication();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // folder that could not be made.
        ASSERT_TRUE(dir_.isValid());
        // The file lies in this test's own folder, so what one test sets, such as
        // onboardingCompleted, is unknown to the next.
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }
    // Pictures still being drawn read the library's store: they finish
    // before the store's folder goes.
    void TearDown() override { testsupport::finishBackgroundWork(); }

    // Leaves backupsFolder unset; the backup test fills it in on its own copy before moving the
    // environment into the application.
    LibraryBootstrap::Environment environment()
    {
        LibraryBootstrap::Environment env;
        // A borrowed pointer: the settings stay with the fixture, so tests can write keys before
        // the start and read them back later.
        env.defaults = defaults_.get();
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Library"))};
        env.now = [] { return foundation::Date::now(); };
        // Pinned, so the outcome does not depend on the language settings of the machine that runs
        // the tests.
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        return env;
    }

    // `starts` is the answer the start hook gives: false plays a new instance that could not be
    // launched. The hooks capture the fixture, so the returned platform must not be used after it.
    QuillbinApp::Platform platform(bool starts)
    {
        QuillbinApp::Platform platform;
        platform.stopListening = [this] { steps_.append(QStringLiteral("stop listening")); };
        platform.resumeListening = [this] { steps_.append(QStringLiteral("listen again")); };
        // `starts` is captured by value, since the hook runs long after this function's parameter
        // is gone.
        platform.startNewInstance = [this, starts] {
            steps_.append(QStringLiteral("start"));
            return starts;
        };
        // Notes the title alone, so the step list stays independent of the wording of the message
        // body.
        platform.tell = [this](QWidget*, const QString& title, const QString&) { steps_.append(title); };
        return platform;
    }

    // A new receipt of the library with a PDF attached, saved; answers the
    // attachment's id.
    static QUuid attachedPDF(ui::LibraryModel& model)
    {
        // The receipt is inserted into the main context before the file is attached to it, and one
        // save at the end then covers both.
        auto receipt = core::Receipt::make(foundation::Decimal(5), QStringLiteral("USD"));
        model.mainContext().insert(receipt);
        capture::AttachmentActions::PreparedFile file;
        // Nothing but a PDF header, with no pages behind it. The kind is set by hand on the next
        // line, so the tests that use this look at windows and not at drawn content.
        file.bytes = QByteArray("%PDF-1.4");
        file.kind = capture::FileKind::pdf;
        file.contentType = capture::contentType(file.kind);
        const QUuid id = capture::AttachmentActions::attachPrepared(file, *receipt)->id();
        // A non-fatal check, because the fatal ASSERT macros can be used only in functions that
        // return void and this one returns the id.
        EXPECT_TRUE(model.mainContext().save().ok());
        return id;
    }

    // Declared first and so destroyed last, after the settings object whose file lies in it.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    // The platform hooks append here in the order they are called; comparing the whole list checks
    // the order and also that nothing else was called.
    QStringList steps_;
};

// The start hook answers false. By then this instance has stopped listening, so it has to listen
// again before it tells the person, and it must not count as quitting.
TEST_F(QuillbinAppTest, aRelaunchThatCannotStartTheNewInstanceKeepsThisOneRunningAndSaysSo)
{
    QuillbinApp app(environment(), platform(false));
    app.relaunch();
    // The last entry is the title passed to the tell hook, so the message comes after listening
    // has been taken up again.
    EXPECT_EQ(steps_, (QStringList{QStringLiteral("stop listening"), QStringLiteral("start"),
                                   QStringLiteral("listen again"),
                                   QStringLiteral("Tallyworth could not start again")}));
    EXPECT_FALSE(app.isQuitting());
}

// With a start that succeeds the list ends after two steps: no listening again and no message,
// because this instance is on its way out.
TEST_F(QuillbinAppTest, aRelaunchStartsTheNewInstanceOnlyOnceQuittingIsDecided)
{
    QuillbinApp app(environment(), platform(true));
    app.relaunch();
    EXPECT_EQ(steps_, (QStringList{QStringLiteral("stop listening"), QStringLiteral("start")}));
    EXPECT_TRUE(app.isQuitting());
    // The second call finds the application quitting already and returns without touching a hook,
    // so the list keeps its two entries.
    app.relaunch();
    EXPECT_EQ(steps_.size(), 2) << "a quitting application starts nothing more";
}

TEST_F(QuillbinAppTest, theMainWindowIsOneWindowWithTheMenuBar)
{
    QuillbinApp app(environment(), platform(true));
    QMainWindow* window = app.libraryWindow();
    ASSERT_TRUE(window);
    // Asked for again, the application answers with the same pointer and makes no second window.
    EXPECT_EQ(app.libraryWindow(), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tallyworth"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 480));
    QStringList menus;
    // The texts keep their ampersands, which mark the keyboard mnemonics, so the expected titles
    // carry them too.
    for (QAction* action : window->menuBar()->actions())
        menus.append(action->text());
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                                  QStringLiteral("&Settings"), QStringLiteral("&Help")}));
    QStringList help;
    // Help is the last menu. Its separators are noted as a dash, so the comparison fixes the
    // grouping as well as the order of the items.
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

TEST_F(QuillbinAppTest, helpOpensOneHelpWindowThatAlwaysStartsAtGettingStarted)
{
    QuillbinApp app(environment(), platform(true));
    QMainWindow* window = app.libraryWindow();
    ASSERT_TRUE(window);
    // Found by position, so the text is asserted next; if another item moved to the front, the
    // test would stop here and not trigger the wrong one.
    QAction* help = window->menuBar()->actions().last()->menu()->actions().first();
    ASSERT_EQ(help->text(), QStringLiteral("Tallyworth Help"));
    EXPECT_TRUE(help->isEnabled());
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));

    help->trigger();
    // Scenes are looked up by name and, where there is one, by id. The help scene has no id, which
    // leaves room for a single window.
    auto* view = qobject_cast<ui::HelpView*>(app.scenes().window(QuillbinApp::helpScene.toString()));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Tallyworth Help"));
    EXPECT_EQ(view->topic(), ui::HelpTopic::gettingStarted);
    EXPECT_TRUE(view->query().isEmpty());
    // Open already: it comes forward as it is.
    view->setQuery(QStringLiteral("backup"));
    help->trigger();
    EXPECT_EQ(app.scenes().window(QuillbinApp::helpScene.toString()), view);
    EXPECT_EQ(view->query(), QStringLiteral("backup"));

    // Closed and opened again, it starts afresh.
    QPointer<QWidget> closed = view;
    // Closing does not have to destroy the window at once. The guarded pointer turns null when it
    // is destroyed, so the wait makes sure that the next trigger cannot bring the old view
    // forward.
    view->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));
    help->trigger();
    auto* again = qobject_cast<ui::HelpView*>(app.scenes().window(QuillbinApp::helpScene.toString()));
    ASSERT_TRUE(again);
    // The query typed into the first window is gone as well, so nothing of the closed view is
    // carried over.
    EXPECT_EQ(again->topic(), ui::HelpTopic::gettingStarted);
    EXPECT_TRUE(again->query().isEmpty());
}

// The clock is fixed, so both stored values can be compared exactly: the list holds the day as
// text without a time, and the first launch keeps the full moment, half past nine included.
TEST_F(QuillbinAppTest, eachStartOfTheMainLibraryNotesItsDayForTheReviewPrompt)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    const QDateTime started(QDate(2026, 5, 4), QTime(9, 30));
    LibraryBootstrap::Environment env = environment();
    // Replaced before the environment is moved into the application; a change to `env` after the
    // move would no longer reach it.
    env.now = [started] { return foundation::Date::fromDateTime(started); };
    QuillbinApp app(std::move(env), platform(true));
    // With onboardingCompleted set, leaving the welcome screen goes straight to the ready state
    // and skips the first-run question.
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
    // Makes the window key from code, without waiting for a window manager to hand over the focus.
    QApplication::setActiveWindow(window);
    EXPECT_EQ(app.focusedLibrary().model, app.bootstrap().libraryModel());
    EXPECT_EQ(app.focusedLibrary().capture, app.bootstrap().capture());

    // A plain widget that belongs to no library. Once it is key, model and capture must both be
    // empty, so that a menu command cannot act on a library the person is not looking at.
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
    // The folder name is copied into the function, which is called after `env` has been moved
    // away.
    env.backupsFolder = [folder] { return core::StorageResult<QString>(folder); };
    QuillbinApp app(std::move(env), platform(true));
    app.bootstrap().continueFromWelcome();
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    // The cast gives null for a missing object and for one of another class, so the assertion
    // below covers both.
    auto* backups = qobject_cast<ui::BackupCoordinator*>(app.bootstrap().backups());
    ASSERT_TRUE(backups);
    EXPECT_TRUE(backups->isScheduled());
    EXPECT_EQ(backups->folder(), folder);
    EXPECT_FALSE(backups->isLibraryFile());

    QMainWindow* window = app.libraryWindow();
    QApplication::setActiveWindow(window);
    // Looked up by text in the first menu, File, so items may be added or moved without breaking
    // the test.
    QAction* backUpNow = nullptr;
    for (QAction* action : window->menuBar()->actions().first()->menu()->actions()) {
        if (action->text() == QStringLiteral("Back Up Now"))
            backUpNow = action;
    }
    ASSERT_TRUE(backUpNow);
    backUpNow->trigger();
    ui::LibraryModel* model = app.bootstrap().libraryModel();
    // Checked directly after the trigger: the state turns to working before the command returns,
    // and the backup itself finishes later while the event loop runs.
    EXPECT_EQ(model->manualBackup(), ui::ManualBackup::working());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->manualBackup() == ui::ManualBackup::done(); }, 30000));
    // Fatal, because front() on an empty list below would be undefined behaviour.
    ASSERT_EQ(backups->backups().size(), 1);
    EXPECT_EQ(backups->backups().front().info.kind, core::LibraryBackup::Kind::manual);

    // Copy Diagnostics tells of them as the coordinator keeps them.
    QAction* copy = nullptr;
    for (QAction* action : window->menuBar()->actions().last()->menu()->actions()) {
        if (action->text() == QLatin1String("Copy Diagnostics"))
            copy = action;
    }
    ASSERT_TRUE(copy);
    // Emptied first, so that the wait below ends on freshly copied text and not on something left
    // from before.
    QApplication::clipboard()->clear();
    copy->trigger();
    // Made on a worker, then copied.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 30000));
    const QString text = QApplication::clipboard()->text();
    // Matches the start of a line, the count of one and the first two digits of the year, so the
    // text holds whatever day the test runs on.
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
    // The main library goes by the fixed key "main", here and in the directory of libraries.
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
    // Made on a worker, then copied.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 30000));
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tallyworth "))) << text.toStdString();
    // The leading line break ties the match to the start of a line. The library was just made, so
    // both counts are zero.
    EXPECT_TRUE(text.contains(QStringLiteral("\nReceipts: 0, attachments: 0,"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nLibrary size: "))) << text.toStdString();
}

TEST_F(QuillbinAppTest, theMainLibraryIsInTheDirectoryOfLibrariesOnceReady)
{
    // The directory is reached through static functions and outlives a single test, so its hooks
    // are reset before the test, and again at the end for the tests that follow.
    ui::LibraryDirectory::resetHooks();
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    // The name must be stored before the application starts; the entry below is expected to carry
    // it in place of a default.
    defaults_->setValue(QStringLiteral("libraryFiles.mainName"), QStringLiteral("Household"));
    {
        // Lives in an inner block, so that its destruction can be observed while the test is still
        // running.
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
        // The library asked about is left out of its own list of others, so a single open library
        // gives an empty list.
        EXPECT_TRUE(ui::LibraryDirectory::otherLibraries(*model).isEmpty());
    }
    // The directory must have let go of the model when the application was destroyed, or this
    // lookup would hand out a dangling pointer.
    EXPECT_EQ(ui::LibraryDirectory::model(QStringLiteral("main")), nullptr) << "a closed window is no model";
    ui::LibraryDirectory::resetHooks();
}

TEST_F(QuillbinAppTest, presentingAnAttachmentOpensOneViewerWindowPerAttachment)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    {
        // An inner block again: the presenter is registered for the whole process, and the check
        // after the block needs the application gone.
        QuillbinApp app(environment(), platform(true));
        app.bootstrap().continueFromWelcome();
        ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
        const QUuid id = attachedPDF(*app.bootstrap().libraryModel());

        ASSERT_TRUE(ui::AttachmentWindows::canPresent());
        ui::AttachmentWindows::present(id);
        // The window is filed under the scene name together with the attachment's id, which is how
        // a second request for the same attachment finds it.
        auto* viewer =
            qobject_cast<ui::AttachmentViewer*>(app.scenes().window(QStringLiteral("attachment"), id));
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->currentID(), id);
        ui::AttachmentWindows::present(id);
        EXPECT_EQ(app.scenes().window(QStringLiteral("attachment"), id), viewer)
            << "brought forward, not made again";
    }
    // Were the presenter still set, a later request would reach into a destroyed application.
    EXPECT_FALSE(ui::AttachmentWindows::canPresent()) << "the application took its presenter with it";
}

TEST_F(QuillbinAppTest, theAttachmentWindowOpensCentredOnItsLibraryWindow)
{
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    QuillbinApp app(environment(), platform(true));
    app.bootstrap().continueFromWelcome();
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    const QUuid id = attachedPDF(*app.bootstrap().libraryModel());
    QMainWindow* library = app.libraryWindow();
    // Smaller than the test screen (800 by 600), so the centre can be kept.
    library->setMinimumSize(0, 0);
    // The window's usual minimum of 900 by 480 would otherwise win over this size.
    library->resize(600, 400);
    library->move(100, 100);
    library->show();
    // The library's content is put into the frame while events run, so the test waits for it
    // before it opens the viewer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->findChild<ui::LibraryWindow*>() != nullptr; }, 5000));

    ui::AttachmentWindows::present(id);
    QWidget* viewer = app.scenes().window(QStringLiteral("attachment"), id);
    ASSERT_NE(viewer, nullptr);
    const QRect available = library->screen()->availableGeometry();
    // Worked out by the same function the application uses, from the viewer's 760 by 900 points;
    // the tables below check that function against plain numbers.
    const QRect expected = SceneManager::centred(QSize(760, 900), library->frameGeometry(), available);
    EXPECT_EQ(viewer->pos(), expected.topLeft());
    EXPECT_EQ(viewer->size(), expected.size());
    // Its 900 points are more than the screen's height: shrunk to fit, and
    // centred across the library window.
    EXPECT_EQ(viewer->height(), available.height());
    // Taking a library frame 600 wide at 100, the centre is 400 and a viewer 760 wide runs from 20
    // to 780, which still fits a screen 800 wide. A wider or more distant library window would
    // push the viewer off centre.
    EXPECT_EQ(QRect(viewer->pos(), viewer->size()).center().x(), library->frameGeometry().center().x());
}

TEST(SceneManager, aWindowIsCentredOnAnotherAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    // In the first case the window below has its centre at 340 + 620 = 960 across and 100 + 390 =
    // 490 down. Half of 760 by 900 taken off gives 580 and 40, and nothing needs to be moved.
    const struct {
        const char* name;
        QSize size;
        // The window to centre on. Near the left edge its centre is 200, so the result would start
        // at 200 - 380 = -180 and is moved to 0. Near the bottom the top would be 1290 - 450 =
        // 840, and is pulled up to 1080 - 900 = 180.
        QRect over;
        // A height of 1400 is first cut to the screen's 1080 and then starts at 0. Without a
        // screen there is nothing to keep to, so plain centring remains: 200 - 100 and 150 - 50
        // give 100 and 100.
        QRect expected;
    } cases[] = {
        {"fits", QSize(760, 900), QRect(340, 100, 1240, 780), QRect(580, 40, 760, 900)},
        {"near the left edge", QSize(760, 900), QRect(0, 100, 400, 780), QRect(0, 40, 760, 900)},
        {"near the bottom", QSize(760, 900), QRect(300, 900, 1240, 780), QRect(540, 180, 760, 900)},
        {"larger than the screen", QSize(760, 1400), QRect(340, 100, 1240, 780), QRect(580, 0, 760, 1080)},
        {"no screen known", QSize(200, 100), QRect(0, 0, 400, 300), QRect(100, 100, 200, 100)},
    };
    for (const auto& c : cases) {
        // An empty rectangle stands for an unknown screen. The view compares the characters of the
        // name, where comparing two C strings directly would compare their addresses.
        const QRect available = QByteArrayView(c.name) == "no screen known" ? QRect() : screen;
        EXPECT_EQ(SceneManager::centred(c.size, c.over, available), c.expected) << c.name;
    }
}

TEST(SceneManager, aWindowThatReachesPastTheScreenIsShrunkAndMovedOntoIt)
{
    // A desktop with a panel along the top and frames with title bars.
    const QRect available(0, 32, 1280, 688);
    // Left, top, right and bottom. The geometries in the table are without the frame, so a window
    // may start no higher than 32 + 28 = 60 and no further left than 1.
    const QMargins frame(1, 28, 1, 1);
    const struct {
        const char* name;
        QRect geometry;
        // The usable area ends at 32 + 688 = 720, so a window 640 high with a 1 point frame below
        // starts at 79 at the latest. The largest size that fits is 1280 - 2 = 1278 by 688 - 29 =
        // 659.
        QRect expected;
    } cases[] = {
        {"fits where it is", QRect(100, 100, 900, 560), QRect(100, 100, 900, 560)},
        {"under the panel", QRect(0, 0, 900, 560), QRect(1, 60, 900, 560)},
        {"bottom edge past the screen", QRect(200, 150, 900, 640), QRect(200, 79, 900, 640)},
        {"taller than the screen", QRect(0, 0, 900, 780), QRect(1, 60, 900, 659)},
        {"wider than the screen", QRect(300, 100, 1400, 500), QRect(1, 100, 1278, 500)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SceneManager::keptOnScreen(c.geometry, frame, available), c.expected) << c.name;
    // With an empty screen rectangle the geometry comes back unchanged, although it lies where the
    // panel would be.
    EXPECT_EQ(SceneManager::keptOnScreen(QRect(0, 0, 900, 780), frame, QRect()), QRect(0, 0, 900, 780))
        << "no screen known";
}

TEST_F(QuillbinAppTest, aboutShowsTheApplicationsIcon)
{
    QuillbinApp app(environment(), platform(true));
    QMainWindow* window = app.libraryWindow();
    window->show();
    QAction* about = nullptr;
    for (QAction* action : window->menuBar()->actions().last()->menu()->actions()) {
        if (action->text() == QStringLiteral("About Tallyworth"))
            about = action;
    }
    ASSERT_NE(about, nullptr);
    const QIcon icon = QuillbinApp::applicationIcon();
    // An icon whose picture cannot be found yields a null pixmap, and two null images would
    // compare equal below and prove nothing.
    ASSERT_FALSE(icon.pixmap(64, 64).isNull()) << "the icon is built in";
    // Icons have no comparison of their own, so both are drawn at the same size and compared as
    // images.
    EXPECT_EQ(QApplication::windowIcon().pixmap(64, 64).toImage(), icon.pixmap(64, 64).toImage())
        << "every window carries it";

    about->trigger();
    // Looked for as soon as the trigger returns, so the action must show the box without blocking
    // in a loop of its own. It is found among the children of the window by its object name.
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // The box may use a larger picture than 64 points, so both sides are brought to one size
    // before they are compared.
    EXPECT_EQ(box->iconPixmap().toImage().scaled(64, 64), icon.pixmap(64, 64).toImage().scaled(64, 64));
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Tallyworth")));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->close();
}

// The file manager refuses to show the folder and nothing opens it either.
class RefusingFileManager final : public desktop::FileManagerBackend {
public:
    // Both refusals are given before the call returns, so the caller must cope with an answer that
    // arrives while it is still asking.
    void showItems(const QStringList&, const QString&, std::function<void(bool)> done) override
    {
        done(false);
    }
    void openFolder(const QUrl&, std::function<void()> failed) override { failed(); }
};

TEST_F(QuillbinAppTest, aFolderThatNothingCanShowIsNamedToThePerson)
{
    // The alert is expected as a child of the active window, so one has to be shown and active
    // before the folder is requested.
    QWidget front;
    front.show();
    QApplication::setActiveWindow(&front);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // Handed over by reference and still needed while the failure is reported, so it lives until
    // the end of the test.
    RefusingFileManager backend;
    // Just a path; the folder is not created, since the backend refuses whatever it is given.
    const QString folder = dir_.filePath(QStringLiteral("Quillbin3"));

    ApplicationPlatform::revealer(backend)(folder);

    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Assigns and tests in one step, so `alert` is set once the wait succeeds and the
            // checks below can use it.
            return (alert = front.findChild<QMessageBox*>(QStringLiteral("openFailureAlert"))) != nullptr;
        },
        5000));
    EXPECT_EQ(alert->text(), QStringLiteral("The folder could not be shown"));
    // On a line of its own, so the path is not broken where it wraps.
    EXPECT_TRUE(alert->informativeText().endsWith(u'\n' + folder)) << alert->informativeText().toStdString();
    alert->close();
}

} // namespace
} // namespace qb::app
