/*
 * Covers the Settings menu and the other commands that follow the key window, with a main library
 * and library files open side by side in one application. The helpers start the application over
 * the registry of the base fixture, open file windows and find menu items the way an opened menu
 * would show them. A typical test makes a window active, triggers an item and then checks the
 * settings, the window or the backups of the library behind it. Because the items depend on the
 * active window, a test has to activate the window before it looks an item up.
 */
#include "LibraryWindowsFixture.h"

#include "Quillbin/Libraries/LibrariesWindow.h"
#include "Quillbin/Libraries/LibraryWindows.h"
#include "Quillbin/Shell/BackupsWindow.h"
#include "Quillbin/Shell/QuillbinApp.h"
#include "Quillbin/Shell/SessionServices.h"
#include "Quillbin/Shell/SettingsMenu.h"

#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/Sidebar/SidebarItem.h"
#include "QBUI/Sidebar/SidebarModel.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "SqliteShell.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace qb::app {
namespace {

using Scope = core::ReceiptFilter::Scope;
using Item = SettingsMenu::Item;

// Tests call start() before they use the application, its main model or a file window; until then
// app_ is null.
class SettingsMenuTest : public testsupport::LibraryWindowsTest {
protected:
    void TearDown() override
    {
        // The application borrows the registry and the settings of the base fixture, so it has to
        // be gone before the base class tears them down.
        app_.reset();
        LibraryWindowsTest::TearDown();
    }

    // The application over the fixture's registry, its main library ready
    // in the temporary folder, its window shown and key.
    QMainWindow& start()
    {
        // Given to the registry before a library file is opened, so that the sessions opened later
        // come with services such as their backups.
        registry_->setSessionServices(librarySessionServices(*defaults_));
        // Lets continueFromWelcome below go straight to the ready state without the first-run
        // question.
        defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
        LibraryBootstrap::Environment env;
        env.defaults = defaults_.get();
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Main"))};
        env.backupsFolder = [this] {
            return core::StorageResult<QString>(dir_.filePath(QStringLiteral("Backups")));
        };
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        QuillbinApp::Platform platform;
        // Borrowed, so the tests and the application work on the same registry: a library renamed
        // or opened by one is seen by the other.
        platform.registry = registry_.get();
        platform.reveal = [this](const QString& path) { revealed_.append(path); };
        // Messages are swallowed, so a test is not held up by an alert that nobody closes.
        platform.tell = [](QWidget*, const QString&, const QString&) {};
        app_ = std::make_unique<QuillbinApp>(std::move(env), platform);
        app_->bootstrap().continueFromWelcome();
        // Non-fatal, since a fatal check cannot be used in a function that returns a value.
        EXPECT_EQ(app_->bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
        QMainWindow* window = app_->libraryWindow();
        // Pending events run before the window is made key, so the work queued by its opening is
        // done.
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(window);
        return *window;
    }

    // Valid after start() and for as long as app_ lives.
    ui::LibraryModel& mainModel() { return *app_->bootstrap().libraryModel(); }

    // The window of the library file `id`, opened through the application
    // with its session; none when it did not open.
    FileLibraryWindow* openFileWindow(const QUuid& id)
    {
        app_->openWindow(QStringLiteral("file-library"), id);
        QCoreApplication::processEvents();
        auto* window =
            qobject_cast<FileLibraryWindow*>(app_->scenes().window(QStringLiteral("file-library"), id));
        // A window by itself is not enough: without a session in the registry the library did not
        // open, and the caller gets null.
        return window && registry_->session(id) ? window : nullptr;
    }

    // Titles are compared with their ampersands, as in "&Settings"; an unknown title gives null.
    static QMenu* menu(QMainWindow& window, const QString& title)
    {
        for (QAction* action : window.menuBar()->actions()) {
            if (action->text() == title)
                return action->menu();
        }
        return nullptr;
    }

    // The item titled `text` of the menu, after it worked its items out.
    static QAction* item(QMenu& menu, const QString& text)
    {
        // Sent by hand, so the menu updates its items as it would on opening, without a popup
        // appearing on the screen. The caller's window must be active by now, because that is what
        // the items go by.
        Q_EMIT menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            // A section heading is a separator that carries text, so without this test a heading
            // could be taken for an item of the same name.
            if (!action->isSeparator() && action->text() == text)
                return action;
        }
        return nullptr;
    }

    // A section heading reads "[title]", a plain divider "-".
    static QStringList titles(const QMenu& menu)
    {
        QStringList texts;
        for (const QAction* action : menu.actions()) {
            // Qt stores a section as a separator with a text, which is what tells a heading from a
            // plain divider here.
            if (action->isSeparator())
                texts.append(action->text().isEmpty() ? QStringLiteral("-") : u'[' + action->text() + u']');
            else
                texts.append(action->text());
        }
        return texts;
    }

    ui::BackupCoordinator& backupsOf(QObject* backups)
    {
        auto* coordinator = qobject_cast<ui::BackupCoordinator*>(backups);
        EXPECT_TRUE(coordinator);
        return *coordinator;
    }

    static void backUp(ui::BackupCoordinator& coordinator)
    {
        // Taken before the start, so the helper also works for a library that already has backups.
        const qsizetype before = coordinator.backups().size();
        coordinator.backUpNow();
        // Waits for the new entry and for the work to end, so the caller may start the next backup
        // at once. A failure ends this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return coordinator.backups().size() == before + 1 && !coordinator.isWorking(); }, 30000));
    }

    std::unique_ptr<QuillbinApp> app_;
    QStringList revealed_;
};

TEST_F(SettingsMenuTest, theSettingsMenuOpensTheWindowAndHoldsTheSwitchesUnderTheirHeadingsAndBackups)
{
    QMainWindow& window = start();
    QStringList menus;
    for (QAction* action : window.menuBar()->actions())
        menus.append(action->text());
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                                  QStringLiteral("&Settings"), QStringLiteral("&Help")}));
    QMenu* settings = menu(window, QStringLiteral("&Settings"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(
        titles(*settings),
        (QStringList{QStringLiteral("Settings…"), QStringLiteral("-"), QStringLiteral("Track reimbursements"),
                     QStringLiteral("Track returns"), QStringLiteral("[Receipt List]"),
                     QStringLiteral("Open files in another program"), QStringLiteral("[Inspector]"),
                     QStringLiteral("Compact rows"), QStringLiteral("-"), QStringLiteral("Backups…")}));
}

// Runs the same round for each switch: the default with no key stored, two clicks, and two changes
// written straight into the settings.
TEST_F(SettingsMenuTest, eachSwitchWritesItsKeyAndFollowsAChangeMadeElsewhere)
{
    QMainWindow& window = start();
    QMenu* settings = menu(window, QStringLiteral("&Settings"));
    ASSERT_TRUE(settings);
    const struct {
        QString title;
        QString key;
        // What the switch shows while its key is missing. Compact rows is the one that is on by
        // default.
        bool whenUnset;
    } cases[] = {
        {QStringLiteral("Track reimbursements"), QStringLiteral("showsReimbursements"), false},
        {QStringLiteral("Track returns"), QStringLiteral("showsReturns"), false},
        {QStringLiteral("Open files in another program"), QStringLiteral("opensFilesInPreview"), false},
        {QStringLiteral("Compact rows"), QStringLiteral("inspectorCompact"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The start of the application may have written the key already, so it is removed to bring
        // out the default.
        defaults_->remove(c.key);
        QAction* action = item(*settings, c.title);
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isCheckable());
        EXPECT_TRUE(action->isEnabled());
        EXPECT_EQ(action->isChecked(), c.whenUnset);

        // For Compact rows the first click stores false and the second stores true. The key is
        // then written out, although it equals the default again.
        action->trigger();
        EXPECT_EQ(defaults_->boolean(c.key), !c.whenUnset);
        EXPECT_EQ(action->isChecked(), !c.whenUnset);
        action->trigger();
        EXPECT_EQ(defaults_->boolean(c.key), c.whenUnset);

        // Written elsewhere: the item follows without its menu opening.
        defaults_->setValue(c.key, !c.whenUnset);
        // Changes from elsewhere reach the item through the event loop, while the item's own click
        // was checked above without it.
        QCoreApplication::processEvents();
        EXPECT_EQ(action->isChecked(), !c.whenUnset);
        defaults_->setValue(c.key, c.whenUnset);
        QCoreApplication::processEvents();
        EXPECT_EQ(action->isChecked(), c.whenUnset);
    }
}

TEST_F(SettingsMenuTest, theTrackingSwitchesShowAndHideTheirListsAndLeaveThemWhenOff)
{
    QMainWindow& window = start();
    QMenu* settings = menu(window, QStringLiteral("&Settings"));
    auto* sidebar = window.findChild<ui::LibrarySidebar*>();
    ASSERT_TRUE(settings && sidebar);
    const struct {
        QString title;
        Scope list;
    } cases[] = {{QStringLiteral("Track returns"), Scope::returns()},
                 {QStringLiteral("Track reimbursements"), Scope::notReimbursed()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Asks the sidebar's model whether it has a row for the list; an invalid index means that
        // the list is hidden.
        const auto listShown = [&] {
            return sidebar->sidebarModel().indexOf(ui::SidebarItem::scope(c.list)).isValid();
        };
        EXPECT_FALSE(listShown());
        item(*settings, c.title)->trigger();
        // The sidebar follows the setting with a delay, so the row is waited for and not checked
        // at once.
        EXPECT_TRUE(QTest::qWaitFor(listShown, 5000));
        // Selects the list that is about to be hidden. Otherwise the scope would be All Receipts
        // anyway and the check below would prove nothing.
        mainModel().setScope(c.list);

        item(*settings, c.title)->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !listShown(); }, 5000));
        EXPECT_EQ(mainModel().scope(), Scope::all()) << "the hidden list gave way to All Receipts";
    }
}

TEST_F(SettingsMenuTest, compactRowsAndOpeningFilesElsewhereReachTheWindow)
{
    QMainWindow& window = start();
    QMenu* settings = menu(window, QStringLiteral("&Settings"));
    ASSERT_TRUE(settings);
    auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
    // A receipt whose reading failed has a status to show, and the test tells the two layouts
    // apart by the place of that status.
    receipt->setExtractionState(core::ExtractionState::failed);
    mainModel().mainContext().insert(receipt);
    ASSERT_TRUE(mainModel().saveNow().ok());
    // Reloaded after the save, so the new receipt is in the model's list before it is selected.
    mainModel().reload();
    mainModel().setSelection({receipt->id()});
    ui::ReceiptEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The window may hold more than one editor, and a hidden one says nothing about the
            // layout, so a visible one with a status area is waited for.
            for (auto* candidate : window.findChildren<ui::ReceiptEditor*>()) {
                if (candidate->isVisible())
                    editor = candidate;
            }
            return editor && editor->statusArea();
        },
        5000));
    // Compact: the reading status stands in the top bar; standard: in the
    // first section of the fields.
    const auto statusInFields = [&] {
        // The content is tested first, because it may be missing while the editor rebuilds its
        // fields.
        return editor->content() && editor->content()->findChild<QWidget*>(QStringLiteral("statusSection"));
    };
    // Compact rows is on unless set otherwise, so the first click below turns it off and the
    // second brings the top bar back.
    EXPECT_TRUE(editor->topBar()->isVisible());
    item(*settings, QStringLiteral("Compact rows"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->topBar()->isVisible() && statusInFields(); }, 5000));
    item(*settings, QStringLiteral("Compact rows"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->topBar()->isVisible() && !statusInFields(); }, 5000));

    // Files open through what the window's settings say at the moment.
    item(*settings, QStringLiteral("Open files in another program"))->trigger();
    EXPECT_TRUE(core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, mainModel().defaults()));
}

TEST_F(SettingsMenuTest, backupsOpensThePaneOfTheKeyWindowsLibraryListingItsBackups)
{
    QMainWindow& main = start();
    ui::BackupCoordinator& mainBackups = backupsOf(app_->bootstrap().backups());
    // Made before the window exists, so the list has to pick up earlier backups when it opens.
    backUp(mainBackups);
    QMenu* settings = menu(main, QStringLiteral("&Settings"));
    QAction* backups = item(*settings, QStringLiteral("Backups…"));
    ASSERT_TRUE(backups);
    ASSERT_TRUE(backups->isEnabled());
    backups->trigger();
    // The main library's window is filed under a null id, and a library file's window under the id
    // of that library.
    auto* mainWindow =
        qobject_cast<BackupsWindow*>(app_->scenes().window(BackupsWindow::scene.toString(), QUuid()));
    ASSERT_TRUE(mainWindow);
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_EQ(mainWindow->windowTitle(), QStringLiteral("Backups of “Tallyworth”"));
    EXPECT_EQ(mainWindow->pane().list()->count(), 1);
    // Chosen again, the same window comes forward.
    backups->trigger();
    EXPECT_EQ(app_->scenes().window(BackupsWindow::scene.toString(), QUuid()), mainWindow);
    mainWindow->pane().revealButton()->click();
    EXPECT_EQ(revealed_, QStringList{mainBackups.folder()});

    // With a library file's window key, its own backups.
    const QUuid id = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* fileWindow = openFileWindow(id);
    ASSERT_TRUE(fileWindow);
    // The choice of library rests on the key window, so this must come before the item is looked
    // up and triggered.
    QApplication::setActiveWindow(fileWindow);
    item(*menu(*fileWindow, QStringLiteral("&Settings")), QStringLiteral("Backups…"))->trigger();
    // A guarded pointer, because this window is destroyed during the test and the last check needs
    // to see it become null.
    QPointer<BackupsWindow> shopWindow =
        qobject_cast<BackupsWindow*>(app_->scenes().window(BackupsWindow::scene.toString(), id));
    ASSERT_TRUE(shopWindow);
    EXPECT_NE(shopWindow.data(), mainWindow);
    EXPECT_EQ(shopWindow->windowTitle(), QStringLiteral("Backups of “Shop”"));
    EXPECT_EQ(shopWindow->pane().list()->count(), 0);
    // The window is already open here, so its list has to grow by itself from 0 to 1 when the
    // backup is done.
    backUp(backupsOf(registry_->session(id)->backups()));
    EXPECT_EQ(shopWindow->pane().list()->count(), 1);
    registry_->renameLibrary(LibraryRef::file(id), QStringLiteral("Shop 2027"));
    EXPECT_EQ(shopWindow->windowTitle(), QStringLiteral("Backups of “Shop 2027”"));

    // Its library closing takes the window with it.
    fileWindow->close();
    // The session ends and the backups window is deleted while pending events run, so both are
    // checked after this.
    QCoreApplication::processEvents();
    EXPECT_FALSE(registry_->session(id));
    EXPECT_FALSE(shopWindow);
    // The main library's window stays open and keeps its one entry when the file's window goes.
    EXPECT_EQ(mainWindow->pane().list()->count(), 1);
}

// The region and the currency are set to values that do not belong together, so a new library that
// derived its currency from the region would be caught.
TEST_F(SettingsMenuTest, aNewLibraryFileTakesTheMainLibrarysRegionAndCurrency)
{
    start();
    // The region passed here differs from the one set next, so the result below cannot come from
    // this argument.
    auto settings =
        core::LibrarySettings::current(mainModel().mainContext(), core::RegionProfile::unitedStates);
    ASSERT_TRUE(settings.ok());
    (*settings)->setRegion(core::RegionProfile::greece);
    (*settings)->setBaseCurrencyCode(QStringLiteral("CHF"));
    ASSERT_TRUE(mainModel().saveNow().ok());
    // Reads the stored row from the database file itself, so the test sees what was written and
    // not what a model holds in memory. The two columns are joined by a space, which gives "GR
    // CHF".
    const QString query =
        QStringLiteral("SELECT ZREGIONRAW || ' ' || ZBASECURRENCYCODE FROM ZLIBRARYSETTINGS");

    // One made for an import, and one made from the New Library panel.
    LibrarySession* made = registry_->createLibrary(QStringLiteral("Import"));
    ASSERT_TRUE(made);
    EXPECT_EQ(qb::testsupport::sqliteShell(made->url() + QStringLiteral("/Library.store"), query),
              QStringLiteral("GR CHF"));
    const QString path = libraries() + QStringLiteral("/Trip.tallyworth");
    registry_->newLibrary(path);
    // Fatal: if the panel's way of making a library raised an alert, there may be no file for the
    // query to read.
    ASSERT_TRUE(alerts_.isEmpty());
    EXPECT_EQ(qb::testsupport::sqliteShell(path + QStringLiteral("/Library.store"), query),
              QStringLiteral("GR CHF"));
}

// The spaces around the new name are dropped, and the ampersand is kept as it is, since a window
// title has no mnemonics.
TEST_F(SettingsMenuTest, theMainWindowsTitleFollowsTheLibrarysName)
{
    QMainWindow& window = start();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tallyworth"));
    registry_->renameLibrary(LibraryRef::main(), QStringLiteral("  Home & Office "));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Home & Office"));
}

// In a library file's window the items act on that library; in the
// Libraries window, which shows none, on the main library.
TEST_F(SettingsMenuTest, copyDiagnosticsAndBackUpNowWorkInEveryWindowWithAMenuBar)
{
    start();
    const QUuid id = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* fileWindow = openFileWindow(id);
    ASSERT_TRUE(fileWindow);
    ui::LibraryModel& shop = registry_->session(id)->model();
    // Three receipts here against none in the main library, so the count in the copied text tells
    // which library the command worked on.
    for (int i = 0; i < 3; ++i)
        registry_->session(id)->actions().newReceipt();
    ASSERT_TRUE(shop.saveNow().ok());
    // Opened without an id, as there is one such window for the whole application.
    app_->openWindow(LibraryWindows::librariesScene.toString(), std::nullopt);
    auto* librariesWindow =
        qobject_cast<QMainWindow*>(app_->scenes().window(LibraryWindows::librariesScene.toString()));
    ASSERT_TRUE(librariesWindow);

    // The coordinators are held by pointer for the whole loop, so the file's session has to stay
    // open until the loop ends.
    const struct {
        QMainWindow* window;
        QString receipts;
        ui::BackupCoordinator* backups;
    } cases[] = {
        {fileWindow, QStringLiteral("\nReceipts: 3,"), &backupsOf(registry_->session(id)->backups())},
        {librariesWindow, QStringLiteral("\nReceipts: 0,"), &backupsOf(app_->bootstrap().backups())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->windowTitle().toStdString());
        // Activated before the items are looked up, because their state and their target come from
        // the key window.
        QApplication::setActiveWindow(c.window);
        QAction* copy = item(*menu(*c.window, QStringLiteral("&Help")), QStringLiteral("Copy Diagnostics"));
        QAction* backUpNow = item(*menu(*c.window, QStringLiteral("&File")), QStringLiteral("Back Up Now"));
        ASSERT_TRUE(copy && backUpNow);
        EXPECT_TRUE(copy->isEnabled());
        EXPECT_TRUE(backUpNow->isEnabled());

        // Cleared in each round, or the wait would end at once on the text copied by the round
        // before.
        QApplication::clipboard()->clear();
        copy->trigger();
        // Made on a worker, then copied.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 30000));
        const QString text = QApplication::clipboard()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Tallyworth "))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.receipts)) << text.toStdString();

        // The wait let the window shown last come to the front.
        QApplication::setActiveWindow(c.window);
        // Counted per library just before the trigger, so a backup that landed in the other
        // library would leave this count unchanged and the wait would run out.
        const qsizetype before = c.backups->backups().size();
        backUpNow->trigger();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return c.backups->backups().size() == before + 1 && !c.backups->isWorking(); }, 30000));
    }
}

} // namespace
} // namespace qb::app
