// The settings window: which panes it lists and shows, the library it works
// on, the General pane's library and application settings, the language
// and the appearance, against the real application over real libraries.

#include "LibraryWindowsFixture.h"

#include "Quillbin/Libraries/LibraryWindows.h"
#include "Quillbin/Settings/AppLanguage.h"
#include "Quillbin/Settings/Appearance.h"
#include "Quillbin/Settings/LibraryChoice.h"
#include "Quillbin/Settings/LibrarySettingsForm.h"
#include "Quillbin/Settings/SettingsPane.h"
#include "Quillbin/Settings/SettingsView.h"
#include "Quillbin/Settings/SyncViews.h"
#include "Quillbin/Shell/QuillbinApp.h"
#include "Quillbin/Shell/SessionServices.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Managers/CategoryManager.h"
#include "QBUI/Managers/MerchantManager.h"
#include "QBUI/ReadingSettings/ReadingSettings.h"
#include "QBUI/Services/BackupsSettings.h"
#include "QBUI/Services/ReceiptFolderSection.h"
#include "QBUI/Services/SyncMonitor.h"
#include "QBUI/Services/WatchedFolderSettings.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Transfer/SyncLog.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "ContrastRatio.h"
#include "SqliteShell.h"
#include "WidgetTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantList>

namespace qb::app {
namespace {

using P = SettingsPane;

// --- The rules of the window -------------------------------------------------

TEST(SettingsPanesTest, theStoredPaneShowsWhenListedAndGeneralOtherwise)
{
    // The two sets besides this one show that a pane's own flag decides: "backups" gives General
    // under `none` and Backups once that flag is true, while "watchedFolder" still gives General
    // with only backups on.
    SettingsPanes::Availability none;
    SettingsPanes::Availability backups;
    backups.backups = true;
    SettingsPanes::Availability everything{true, true, true, true, true};
    // Each row pairs a stored pane name and what is available with the pane expected. Rows such as
    // "merchants" under `none` pin the panes that need no flag, and rows such as "cards" under
    // `none` those that fall back to General.
    const struct {
        const char* stored;
        SettingsPanes::Availability availability;
        P shown;
    } cases[] = {
        {"", none, P::general},
        {"general", none, P::general},
        {"merchants", none, P::merchants},
        {"rules", none, P::rules},
        {"reading", none, P::reading},
        {"Merchants", none, P::general},
        {"nonsense", everything, P::general},
        {"backups", none, P::general},
        {"backups", backups, P::backups},
        {"watchedFolder", backups, P::general},
        {"watchedFolder", everything, P::watchedFolder},
        {"agents", none, P::general},
        {"agents", everything, P::agents},
        {"fields", everything, P::fields},
        {"cards", none, P::general},
    };
    // Names must match exactly: "Merchants" with a capital gives General although "merchants"
    // gives its pane. An unknown name gives General even with everything available, so old or
    // damaged settings still lead to a listed pane.
    for (const auto& next : cases)
        EXPECT_EQ(SettingsPanes::currentPane(QString::fromLatin1(next.stored), next.availability), next.shown)
            << next.stored;
}

// Both the order of the sections and the order of the panes inside them are fixed here. A section
// with nothing to list is left out whole: with backups alone the app section, whose one pane is
// Agents, does not appear.
TEST(SettingsPanesTest, theSidebarListsThePanesInTheirSections)
{
    using Kind = SettingsPanes::Section::Kind;
    SettingsPanes::Availability backups;
    backups.backups = true;
    EXPECT_EQ(SettingsPanes::sections(backups),
              (QList<SettingsPanes::Section>{
                  {Kind::library, {P::general, P::categories, P::merchants, P::tags, P::backups}},
                  {Kind::reading, {P::reading, P::rules}}}));
    // With every flag set the optional panes slot in between the others instead of following them:
    // Fields comes right after General, and Cards and Watched Folder stand before Backups.
    SettingsPanes::Availability everything{true, true, true, true, true};
    EXPECT_EQ(SettingsPanes::sections(everything),
              (QList<SettingsPanes::Section>{{Kind::library,
                                              {P::general, P::fields, P::categories, P::merchants, P::tags,
                                               P::cards, P::watchedFolder, P::backups}},
                                             {Kind::reading, {P::reading, P::rules}},
                                             {Kind::app, {P::agents}}}));
}

// Going through every value of the enumeration means that a pane added later is held to this rule
// too, and has to be named below if it is not about one library.
TEST(SettingsPanesTest, theLibraryBarStandsAboveThePanesOfOneLibraryWhileAFileIsOpen)
{
    for (const P pane : foundation::allCases<P>()) {
        // Those excepted are the panes that get no bar even while a file is open. General is among
        // them because it carries a library choice of its own.
        const bool ofOneLibrary = pane != P::general && pane != P::reading && pane != P::agents;
        EXPECT_EQ(SettingsPanes::showsLibraryBar(pane, true), ofOneLibrary)
            << foundation::rawValue(pane).toStdString();
        // Without an open library file there is nothing to choose between, so the bar stays away
        // whatever the pane.
        EXPECT_FALSE(SettingsPanes::showsLibraryBar(pane, false));
    }
}

// The files are sorted as a person reads them: case is ignored, numbers count by value, so "lib 2"
// comes before "Lib 10", and "Ålpha" sorts with the letter A. The main library stands outside that
// order.
TEST(LibraryChoiceTest, theMainLibraryComesFirstThenTheFilesByName)
{
    const QUuid ten = QUuid::createUuid();
    const QUuid two = QUuid::createUuid();
    const QUuid alpha = QUuid::createUuid();
    const QUuid zeta = QUuid::createUuid();
    // The files go in out of order, and the main library's name would sort fourth of the five,
    // between "Lib 10" and "Zeta", so its first place cannot come from sorting.
    const auto items = LibraryChoice::items(QStringLiteral("Zebra Main"), {{ten, QStringLiteral("Lib 10")},
                                                                           {two, QStringLiteral("lib 2")},
                                                                           {zeta, QStringLiteral("Zeta")},
                                                                           {alpha, QStringLiteral("Ålpha")}});
    QStringList names;
    for (const auto& item : items)
        names.append(item.name);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Zebra Main"), QStringLiteral("Ålpha"), QStringLiteral("lib 2"),
                           QStringLiteral("Lib 10"), QStringLiteral("Zeta")}));
    // The names alone would not show a mix-up of identifiers. Here the third row, "lib 2", must
    // still lead to the library that was passed in under that name.
    EXPECT_EQ(items.first().library, LibraryRef::main());
    EXPECT_EQ(items[2].library, LibraryRef::file(two));
    // With no files the list still holds the main library, so a picker built from it is not empty.
    EXPECT_EQ(LibraryChoice::items(QStringLiteral("Main"), {}).size(), 1);
}

// A currency of the locale is put in front only when the fixed list lacks it: SEK gives eight
// entries, while EUR gives the plain seven, with EUR neither repeated nor moved to the front. A
// locale without a currency also gives the seven.
TEST(LibrarySettingsFormTest, theCurrenciesAreTheLocalesOwnThenTheFixedSeven)
{
    const QStringList fixed{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"),
                            QStringLiteral("CAD"), QStringLiteral("AUD"), QStringLiteral("CHF"),
                            QStringLiteral("JPY")};
    EXPECT_EQ(LibrarySettingsForm::currencyChoices(QStringLiteral("EUR")), fixed);
    EXPECT_EQ(LibrarySettingsForm::currencyChoices(std::nullopt), fixed);
    EXPECT_EQ(LibrarySettingsForm::currencyChoices(QStringLiteral("SEK")),
              QStringList{QStringLiteral("SEK")} + fixed);
}

// Only the first entry of the stored list counts, and only its language part: "es-419" followed by
// "en" gives Spanish. A value of the wrong kind, such as a number in the list or a bare string in
// place of a list, reads as the system's choice and not as an error.
TEST(AppLanguageTest, theOverrideNamesALanguageByItsFirstTwoLetters)
{
    QTemporaryDir dir;
    foundation::Defaults defaults(dir.filePath(QStringLiteral("Settings.json")));
    const QString key = AppLanguages::languagesKey.toString();
    const struct {
        QVariant stored;
        AppLanguage language;
    } cases[] = {
        {QVariant(), AppLanguage::system},
        {QVariantList{QStringLiteral("en")}, AppLanguage::english},
        {QVariantList{QStringLiteral("en-GB")}, AppLanguage::english},
        {QVariantList{QStringLiteral("es-419"), QStringLiteral("en")}, AppLanguage::spanish},
        // Earlier versions wrote Greek; there is no Greek table to run in.
        {QVariantList{QStringLiteral("el")}, AppLanguage::system},
        {QVariantList{QStringLiteral("fr")}, AppLanguage::system},
        {QVariantList{}, AppLanguage::system},
        {QVariantList{3}, AppLanguage::system},
        {QStringLiteral("en"), AppLanguage::system},
    };
    // The rows share one store and one key, so each value replaces the one before it and nothing
    // else can influence the reading.
    for (const auto& next : cases) {
        defaults.setValue(key, next.stored);
        EXPECT_EQ(AppLanguages::current(defaults), next.language) << next.stored.toString().toStdString();
    }
    // Applying a language writes a list of one plain code, which is the same shape that the
    // reading above accepts.
    AppLanguages::apply(AppLanguage::spanish, defaults);
    EXPECT_EQ(defaults.list(key), QVariantList{QStringLiteral("es")});
    // The system's choice is stored as the absence of the key. A written value, even an empty
    // list, would remain an override in the store.
    AppLanguages::apply(AppLanguage::system, defaults);
    EXPECT_FALSE(defaults.contains(key));
}

// --- The window in the application ---------------------------------------

class SettingsWindowTest : public testsupport::LibraryWindowsTest {
protected:
    // The application goes first, because it was given bare pointers to the fixture's registry and
    // defaults and must not outlive them. The appearance is set on the whole process, so a test
    // that ended in dark would otherwise pass its palette on to the next one.
    void TearDown() override
    {
        app_.reset();
        Appearance::apply(Appearance::Mode::system);
        LibraryWindowsTest::TearDown();
    }

    // The application over the fixture's registry; with `ready`, its main
    // library opened and its window shown.
    void start(bool ready = true)
    {
        registry_->setSessionServices(librarySessionServices(*defaults_));
        defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
        LibraryBootstrap::Environment env;
        env.defaults = defaults_.get();
        // Tests that look into the store directly rely on this place: the main library's database
        // is then at Main/Library.store inside the temporary folder.
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Main"))};
        env.backupsFolder = [this] {
            return core::StorageResult<QString>(dir_.filePath(QStringLiteral("Backups")));
        };
        env.now = [] { return foundation::Date::now(); };
        // A fixed locale keeps the expected values independent of the machine: the currency test
        // counts on a new library starting with USD.
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        QuillbinApp::Platform platform;
        platform.registry = registry_.get();
        platform.reveal = [](const QString&) {};
        platform.tell = [](QWidget*, const QString&, const QString&) {};
        // Counted, and refused, so that this process does not quit.
        platform.startNewInstance = [this] {
            ++relaunches_;
            return false;
        };
        app_ = std::make_unique<QuillbinApp>(std::move(env), platform);
        window_ = app_->libraryWindow();
        QCoreApplication::processEvents();
        // Without `ready` the bootstrap stays in its welcome state with no library open, which is
        // what the test of the not-ready window needs. Events are processed before and after this
        // step so that queued work is done when a test goes on.
        if (ready)
            app_->bootstrap().continueFromWelcome();
        QCoreApplication::processEvents();
    }

    // The texts are compared as they are stored in the actions, so the menu's name includes its
    // mnemonic sign and the item's name ends in a single ellipsis character, not three dots.
    // Returns null when either is not there.
    QAction* settingsItem()
    {
        for (QAction* menu : window_->menuBar()->actions()) {
            if (menu->text() != QLatin1String("&Settings"))
                continue;
            for (QAction* action : menu->menu()->actions()) {
                if (action->text() == QStringLiteral("Settings…"))
                    return action;
            }
        }
        return nullptr;
    }

    // Opens the window the way a person does, through the menu item, so each test that calls this
    // also checks that item. Calling it again gives the window that is already open.
    SettingsWindow* openSettings()
    {
        QAction* item = settingsItem();
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. The failure is therefore recorded here, null is handed back, and the caller asserts
        // on that.
        EXPECT_TRUE(item);
        if (!item)
            return nullptr;
        item->trigger();
        QCoreApplication::processEvents();
        return qobject_cast<SettingsWindow*>(app_->scenes().window(SettingsWindow::scene.toString()));
    }

    // A library file's window is found by its scene together with the library's identifier, so two
    // files have two windows under one scene name. The cast gives null when no such window exists,
    // which callers assert on.
    FileLibraryWindow* openFileWindow(const QUuid& id)
    {
        app_->openWindow(QStringLiteral("file-library"), id);
        QCoreApplication::processEvents();
        return qobject_cast<FileLibraryWindow*>(app_->scenes().window(QStringLiteral("file-library"), id));
    }

    // Section headings are rows of the same list that cannot be selected. They come back in square
    // brackets, as "[Library]", so that one list of strings shows both the grouping and the panes.
    static QStringList sidebarTitles(const SettingsView& view)
    {
        QStringList titles;
        for (int row = 0; row < view.sidebar()->count(); ++row) {
            const QListWidgetItem* item = view.sidebar()->item(row);
            titles.append((item->flags() & Qt::ItemIsSelectable) ? item->text() : u'[' + item->text() + u']');
        }
        return titles;
    }

    ui::LibraryModel& mainModel() { return *app_->bootstrap().libraryModel(); }
    // The pointer is dereferenced without a check, so a test may call this only after the library
    // has been opened.
    ui::ReceiptActions& mainActions() { return *app_->bootstrap().receiptActions(); }

    // The pane now showing, or null when it is of another type, so a non-null result also proves
    // which pane is shown. Choosing a pane or a library can put another widget in its place, so
    // tests ask again after such a step and do not keep the old pointer.
    template <typename Pane>
    Pane* paneOf(SettingsView& view)
    {
        return qobject_cast<Pane*>(view.pane());
    }

    // The General pane of the settings window, opened from the menu.
    LibrarySettingsForm* openGeneral()
    {
        SettingsWindow* window = openSettings();
        if (!window)
            return nullptr;
        window->view().choosePane(P::general);
        return paneOf<LibrarySettingsForm>(window->view());
    }

    std::unique_ptr<QuillbinApp> app_;
    // Borrowed from the application, which owns it; it must not be used once `app_` has been
    // reset.
    QMainWindow* window_ = nullptr;
    int relaunches_ = 0;
};

TEST_F(SettingsWindowTest, beforeTheLibraryIsOpenTheWindowSaysSoAndThenShowsThePanes)
{
    start(false);
    ASSERT_EQ(app_->bootstrap().state().kind, LibraryBootstrap::State::Kind::welcome);
    // Stored while the library is still closed. The window cannot show the pane yet, but has to go
    // to it as soon as it is ready.
    defaults_->setValue(QStringLiteral("settingsPane"), QStringLiteral("tags"));
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    SettingsView& view = window->view();
    EXPECT_FALSE(view.isReady());
    EXPECT_TRUE(view.notReadyLabel()->isVisibleTo(window));
    EXPECT_EQ(view.notReadyLabel()->text(),
              QStringLiteral("Settings are available once the library is open."));
    // The least size depends on the screen the window is on. Without a screen it falls back to the
    // fixed size checked next.
    EXPECT_EQ(window->minimumSize(), SettingsWindow::minimumOn(window->screen()));
    EXPECT_EQ(SettingsWindow::minimumOn(nullptr),
              QSize(880, 560)); // Asked again: the same window comes forward.
    EXPECT_EQ(openSettings(), window);

    // The settings window stays open during this step: it has to notice by itself that the library
    // has opened and replace its message with the panes.
    app_->bootstrap().continueFromWelcome();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isReady());
    EXPECT_FALSE(view.notReadyLabel()->isVisibleTo(window));
    EXPECT_EQ(view.currentPane(), P::tags);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tags"));
    // No Agents row and no app section are listed here, so agents count as unavailable in this
    // application, while the other optional panes are there.
    EXPECT_EQ(
        sidebarTitles(view),
        (QStringList{QStringLiteral("[Library]"), QStringLiteral("General"), QStringLiteral("Fields"),
                     QStringLiteral("Categories"), QStringLiteral("Merchants"), QStringLiteral("Tags"),
                     QStringLiteral("Cards"), QStringLiteral("Watched Folder"), QStringLiteral("Backups"),
                     QStringLiteral("[Reading]"), QStringLiteral("Reading"), QStringLiteral("Rules")}));
    EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("Tags"));
    // Tags is a pane of one library, yet the bar is missing because no library file is open.
    EXPECT_FALSE(view.showsLibraryBar());
}

TEST_F(SettingsWindowTest, aChosenPaneIsStoredAndAStoredPaneNotListedShowsGeneral)
{
    start();
    // Agents is a known name but is not listed in this application, which sets it apart from a
    // misspelt one.
    defaults_->setValue(QStringLiteral("settingsPane"), QStringLiteral("agents"));
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    SettingsView& view = window->view();
    EXPECT_EQ(view.currentPane(), P::general);
    EXPECT_TRUE(paneOf<LibrarySettingsForm>(view));
    // Falling back to General does not overwrite what is stored. The pane would show again if it
    // came to be listed; only a choice made in the window replaces the value.
    EXPECT_EQ(defaults_->text(QStringLiteral("settingsPane")), QStringLiteral("agents"));
    // The row is looked up by its text, as its number shifts with the panes listed and the
    // headings count as rows. Making it current has the same effect as choosing the pane.
    for (int row = 0; row < view.sidebar()->count(); ++row) {
        if (view.sidebar()->item(row)->text() == QLatin1String("Merchants"))
            view.sidebar()->setCurrentRow(row);
    }
    EXPECT_EQ(defaults_->text(QStringLiteral("settingsPane")), QStringLiteral("merchants"));
    EXPECT_TRUE(paneOf<ui::MerchantManager>(view));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Merchants"));
    view.choosePane(P::backups);
    EXPECT_TRUE(paneOf<ui::BackupsSettings>(view));
    // The main library's folder of copies leads its Backups pane, and its
    // watched folder has a pane of its own.
    EXPECT_TRUE(window->findChild<ui::ReceiptFolderSection*>());
    view.choosePane(P::watchedFolder);
    EXPECT_TRUE(paneOf<ui::WatchedFolderSettings>(view));
    view.choosePane(P::reading);
    EXPECT_TRUE(paneOf<ui::ReadingSettings>(view));
}

TEST_F(SettingsWindowTest, theFrontmostLibraryFileIsChosenAndItsClosingGivesTheMainLibraryBack)
{
    start();
    const QUuid id = makeLibrary(QStringLiteral("Side Projects"));
    FileLibraryWindow* file = openFileWindow(id);
    ASSERT_TRUE(file && registry_->session(id));
    // One category with a name found nowhere else marks this file, so that its pane can be told
    // from the main library's.
    auto category = core::ReceiptCategory::make(QStringLiteral("Only In The File"), QStringLiteral("tag"),
                                                QStringLiteral("#8E8E93"));
    registry_->session(id)->model().mainContext().insert(category);
    ASSERT_TRUE(registry_->session(id)->model().saveNow().ok());
    // The cast to QWidget comes first because the number has to be the address of the QWidget
    // part, which in a class with several bases need not be the address of the whole object. It is
    // set before the settings open, since they start on the library in front.
    front_ = {reinterpret_cast<quintptr>(static_cast<QWidget*>(file))};
    defaults_->setValue(QStringLiteral("settingsPane"), QStringLiteral("categories"));

    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    SettingsView& view = window->view();
    EXPECT_EQ(view.library(), LibraryRef::file(id));
    EXPECT_TRUE(view.showsLibraryBar());
    EXPECT_EQ(view.libraryBar()->picker()->currentText(), QStringLiteral("Side Projects"));
    auto* categories = paneOf<ui::CategoryManager>(view);
    ASSERT_TRUE(categories);
    // A new library file brings no categories along, so the one inserted above is the only one
    // listed.
    ASSERT_EQ(categories->categories().size(), 1);
    EXPECT_EQ(categories->categories().first()->name(), QStringLiteral("Only In The File"));
    // The selection of the old pane does not survive another library.
    categories->setSelection({category->id()});
    view.chooseLibrary(LibraryRef::main());
    auto* mainCategories = paneOf<ui::CategoryManager>(view);
    ASSERT_TRUE(mainCategories);
    EXPECT_TRUE(mainCategories->selectedCategories().isEmpty());
    // The file's pane listed exactly one category, so any other count shows that the list was
    // taken from the main library.
    EXPECT_NE(mainCategories->categories().size(), 1);
    // General has its own choice and no bar.
    view.chooseLibrary(LibraryRef::file(id));
    view.choosePane(P::general);
    EXPECT_FALSE(view.showsLibraryBar());
    auto* general = paneOf<LibrarySettingsForm>(view);
    ASSERT_TRUE(general && general->libraryChoice());
    ASSERT_TRUE(general->fileLibraryCaption());
    EXPECT_EQ(general->fileLibraryCaption()->text(),
              QStringLiteral(
                  "“Side Projects” is kept on this computer. To use it on another computer, choose File > "
                  "Save a Copy of Library."));

    // The file is closed while it is the chosen library and General is showing. The view has to
    // let go of it, return to the main library and drop the choice, as no file is open any more.
    file->close();
    // Handling the close can post further events, so a second pass follows before the session is
    // expected to be gone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(registry_->session(id));
    EXPECT_EQ(view.library(), LibraryRef::main());
    ASSERT_TRUE(paneOf<LibrarySettingsForm>(view));
    EXPECT_FALSE(paneOf<LibrarySettingsForm>(view)->libraryChoice());
}

TEST_F(SettingsWindowTest, generalFollowsTheLibraryFilesKnownAndOpenWhileItShows)
{
    start();
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    SettingsView& view = window->view();
    view.choosePane(P::general);
    ASSERT_TRUE(paneOf<LibrarySettingsForm>(view));
    // The starting point for what follows: with no library file known, General has neither the
    // library choice nor the picker for what to open at launch.
    EXPECT_FALSE(paneOf<LibrarySettingsForm>(view)->libraryChoice());
    EXPECT_FALSE(paneOf<LibrarySettingsForm>(view)->launchPicker());

    // Without switching panes: a library file known and opened shows the
    // launch row and the library choice.
    const QUuid first = makeLibrary(QStringLiteral("Side Projects"));
    FileLibraryWindow* firstWindow = openFileWindow(first);
    ASSERT_TRUE(firstWindow);
    const QUuid second = makeLibrary(QStringLiteral("Club"));
    FileLibraryWindow* secondWindow = openFileWindow(second);
    ASSERT_TRUE(secondWindow);
    QCoreApplication::processEvents();
    // The form is fetched anew, because the pane may have been rebuilt when the files became known
    // and the earlier pointer might no longer be valid.
    auto* general = paneOf<LibrarySettingsForm>(view);
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->launchPicker());
    ASSERT_TRUE(general->libraryChoice());
    // Three rows: the main library and the two files that are open.
    EXPECT_EQ(general->libraryChoice()->picker()->count(), 3);

    // A library file closed leaves the choice.
    secondWindow->close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(registry_->session(second));
    general = paneOf<LibrarySettingsForm>(view);
    ASSERT_TRUE(general && general->libraryChoice());
    // The names are collected and not compared as a whole, since only the main library's name is
    // not fixed by this test: two rows must remain, with Side Projects among them and Club gone.
    QStringList listed;
    for (int i = 0; i < general->libraryChoice()->picker()->count(); ++i)
        listed.append(general->libraryChoice()->picker()->itemText(i));
    EXPECT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.contains(QStringLiteral("Side Projects")));
    EXPECT_FALSE(listed.contains(QStringLiteral("Club")));
    firstWindow->close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(SettingsWindowTest, aLibraryFileWithoutBackupsOfItsOwnShowsTheMainLibrarysWholeBackupsPane)
{
    start();
    LibrarySession::Services services = librarySessionServices(*defaults_);
    // Without this factory a session gets no backups of its own. The services have to be replaced
    // before the file is opened, as the session takes them when it is made; the assertion on
    // `backups()` below confirms that it did.
    services.makeBackups = {};
    registry_->setSessionServices(services);
    const QUuid id = makeLibrary(QStringLiteral("Side Projects"));
    FileLibraryWindow* file = openFileWindow(id);
    ASSERT_TRUE(file && registry_->session(id));
    ASSERT_FALSE(registry_->session(id)->backups());
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    SettingsView& view = window->view();
    // The file stays the chosen library, and the bar stays with it, even though the pane's
    // contents come from the main library.
    view.chooseLibrary(LibraryRef::file(id));
    view.choosePane(P::backups);
    EXPECT_TRUE(paneOf<ui::BackupsSettings>(view));
    EXPECT_TRUE(view.showsLibraryBar());
    // The main library's coordinator comes with its folder of copies.
    EXPECT_TRUE(window->findChild<ui::ReceiptFolderSection*>());
    file->close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(SettingsWindowTest, theCurrencyGoesToTheChosenLibraryAndNewReceiptsTakeIt)
{
    start();
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().choosePane(P::general);
    auto* general = paneOf<LibrarySettingsForm>(window->view());
    ASSERT_TRUE(general);
    // USD follows from the fixed en_US locale that the fixture starts with.
    EXPECT_EQ(general->currencyPicker()->currentData().toString(), QStringLiteral("USD"));
    // The region is chosen by its place in the list: as the stored values below show, 1 is GR and
    // 0 is US.
    general->chooseRegion(1);
    general->chooseCurrency(QStringLiteral("CHF"));
    QCoreApplication::processEvents();
    // Read from the database file itself and not through the model, so a change that was only held
    // in memory would fail. Joining both columns gives one line per row, so a second settings row
    // would fail the comparison as well.
    EXPECT_EQ(qb::testsupport::sqliteShell(
                  dir_.filePath(QStringLiteral("Main/Library.store")),
                  QStringLiteral("SELECT ZREGIONRAW || ':' || ZBASECURRENCYCODE FROM ZLIBRARYSETTINGS")),
              QStringLiteral("GR:CHF"));
    // A new receipt takes the library's currency of this moment, which is now CHF and no longer
    // the USD it started with.
    const auto made = mainActions().newReceipt();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->currencyCode(), QStringLiteral("CHF"));
    // The region alone leaves the currency.
    general->chooseRegion(0);
    EXPECT_EQ(qb::testsupport::sqliteShell(
                  dir_.filePath(QStringLiteral("Main/Library.store")),
                  QStringLiteral("SELECT ZREGIONRAW || ':' || ZBASECURRENCYCODE FROM ZLIBRARYSETTINGS")),
              QStringLiteral("US:CHF"));
}

TEST_F(SettingsWindowTest, aNewLanguageAsksToRestartAndTheSameOneAsksNothing)
{
    start();
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().choosePane(P::general);
    auto* general = paneOf<LibrarySettingsForm>(window->view());
    ASSERT_TRUE(general);
    // The override is written as soon as the language is chosen. The prompt is only about
    // restarting, so closing it does not take the choice back.
    general->chooseLanguage(AppLanguage::spanish);
    EXPECT_EQ(defaults_->list(QStringLiteral("AppleLanguages")), QVariantList{QStringLiteral("es")});
    ASSERT_TRUE(general->restartPrompt());
    EXPECT_EQ(general->restartPrompt()->text(),
              QStringLiteral("Restart Tallyworth to use the new language?"));
    EXPECT_EQ(qb::testsupport::visibleButtonTexts(*general->restartPrompt()),
              (QStringList{QStringLiteral("Restart Now"), QStringLiteral("Later")}));
    general->restartPrompt()->close();
    QCoreApplication::processEvents();
    // Spanish is already stored, so this is no change and no prompt may appear. The earlier one
    // had to be closed and gone first, or it would be found here.
    general->chooseLanguage(AppLanguage::spanish);
    EXPECT_FALSE(general->restartPrompt());
    // Going back to the system's language is a change like any other: the key is removed and the
    // prompt returns.
    general->chooseLanguage(AppLanguage::system);
    EXPECT_FALSE(defaults_->contains(QStringLiteral("AppleLanguages")));
    ASSERT_TRUE(general->restartPrompt());
    for (QAbstractButton* button : general->restartPrompt()->buttons()) {
        if (button->text() == QLatin1String("Restart Now"))
            button->click();
    }
    EXPECT_EQ(relaunches_, 1);
}

TEST_F(SettingsWindowTest, onlyTranslatedLanguagesAreOffered)
{
    start();
    LibrarySettingsForm* general = openGeneral();
    ASSERT_TRUE(general);
    QStringList shown;
    for (int i = 0; i < general->languagePicker()->count(); ++i)
        shown.append(general->languagePicker()->itemText(i));
    // Each language is listed under its own name, whatever language the window is in. The list
    // matches what the override can be read as: the system's choice, English and Spanish.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Same as the system"), QStringLiteral("English"),
                                  QStringLiteral("Español")}));
}

TEST_F(SettingsWindowTest, aGreekOverrideOfAnEarlierVersionShowsTheSystemsChoice)
{
    const QString key = AppLanguages::languagesKey.toString();
    const QVariantList greek{QStringLiteral("el")};
    // Written before the application starts, so that it meets the value the way a later launch
    // would.
    defaults_->setValue(key, greek);
    start();
    LibrarySettingsForm* general = openGeneral();
    ASSERT_TRUE(general);
    EXPECT_EQ(general->languagePicker()->currentText(), QStringLiteral("Same as the system"));
    // The language it runs in stays the system's: the override goes, with
    // nothing to restart for.
    general->chooseLanguage(AppLanguage::system);
    EXPECT_FALSE(defaults_->contains(key));
    EXPECT_FALSE(general->restartPrompt());
    // Choosing a language replaces it.
    for (const auto& [language, code] : {std::pair{AppLanguage::english, QStringLiteral("en")},
                                         std::pair{AppLanguage::spanish, QStringLiteral("es")}}) {
        // Greek is put back in each round. Without that, Spanish would replace the English of the
        // round before and not the old override.
        defaults_->setValue(key, greek);
        general->chooseLanguage(language);
        EXPECT_EQ(defaults_->list(key), QVariantList{code});
        ASSERT_TRUE(general->restartPrompt());
        EXPECT_EQ(general->languagePicker()->currentText(), AppLanguages::shownName(language));
        // Closed and processed so that the next round, and the last check of this test, do not
        // find this prompt and take it for a new one.
        general->restartPrompt()->close();
        QCoreApplication::processEvents();
    }
    // An override the application never wrote is left alone.
    defaults_->setValue(key, QVariantList{QStringLiteral("fr")});
    // Both "el" and "fr" read as the system's choice, so in neither case does the language change
    // or a prompt appear. The difference is in the store: the Greek value is cleared away and the
    // French one kept.
    general->chooseLanguage(AppLanguage::system);
    EXPECT_EQ(defaults_->list(key), QVariantList{QStringLiteral("fr")});
    EXPECT_FALSE(general->restartPrompt());
}

TEST_F(SettingsWindowTest, darkAppearanceReachesEveryWindowAtOnceAndGoesBack)
{
    start();
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().choosePane(P::general);
    auto* general = paneOf<LibrarySettingsForm>(window->view());
    ASSERT_TRUE(general);
    // Noted before the change, because the system's colours differ between machines; the end of
    // the test compares with this and not with a fixed value.
    const QColor systemWindow = QApplication::palette().color(QPalette::Window);
    general->chooseAppearance(QStringLiteral("dark"));
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults_->text(QStringLiteral("appAppearance")), QStringLiteral("dark"));
    // The main window was open long before the choice and the settings window made it, so together
    // they show that windows already on screen are recoloured without being opened again.
    EXPECT_EQ(window_->palette().color(QPalette::Window), Appearance::darkPalette().color(QPalette::Window));
    EXPECT_EQ(window->palette().color(QPalette::Window), Appearance::darkPalette().color(QPalette::Window));
    // A secondary line stays a faded form of the new text colour.
    for (QLabel* label : general->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Compact list rows"))
            continue;
        if (label->text().startsWith(QLatin1String("Shorter rows in the receipt list"))) {
            const QColor caption = label->palette().color(QPalette::WindowText);
            // Lightness runs from 0 to 255, so a value above 128 means light text, as a dark
            // window needs. A caption whose faded colour had been worked out once from the
            // system's dark text would stay below it.
            EXPECT_GT(caption.lightness(), 128) << caption.name().toStdString();
        }
    }
    general->chooseAppearance(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), systemWindow);
}

TEST_F(SettingsWindowTest, theSearchFieldsClearMarkShowsOnTheDarkField)
{
    start();
    QLineEdit* search = nullptr;
    // The search field is found by the name it gives to assistive technology, as the main window
    // may hold other line edits.
    for (auto* field : window_->findChildren<QLineEdit*>()) {
        if (field->accessibleName() == QLatin1String("Search"))
            search = field;
    }
    ASSERT_TRUE(search);
    // The clear button shows only while the field holds text.
    search->setText(QStringLiteral("coffee"));
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().choosePane(P::general);
    auto* general = paneOf<LibrarySettingsForm>(window->view());
    ASSERT_TRUE(general);
    // The window was made in the system's look: the mark is taken anew.
    general->chooseAppearance(QStringLiteral("dark"));
    QCoreApplication::processEvents();
    auto* clear = search->findChild<QToolButton*>();
    ASSERT_TRUE(clear);
    // Qt fades the button in through its opacity property. A picture taken earlier would catch a
    // half-transparent mark and measure too little contrast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clear->property("opacity").toReal() >= 1.0; }));
    const QImage image = search->grab().toImage();
    // Three to one at least, as the parts of a control need.
    EXPECT_GE(
        qb::testsupport::strongestContrast(image, clear->geometry(), search->palette().color(QPalette::Base)),
        3.0);
}

TEST_F(SettingsWindowTest, theReadingSwitchesReachEveryCaptureCoordinator)
{
    start();
    const QUuid id = makeLibrary(QStringLiteral("Other"));
    // With a library file open there are two capture coordinators, the one in the bootstrap and
    // the one in the file's session. The switches are set once and have to reach both.
    ASSERT_TRUE(openFileWindow(id));
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().choosePane(P::reading);
    auto* reading = paneOf<ui::ReadingSettings>(window->view());
    ASSERT_TRUE(reading);
    // A click flips the switch, so the false values below also show that automatic reading was on
    // to begin with.
    reading->readsAutomaticallySwitch()->click();
    EXPECT_FALSE(app_->bootstrap().capture()->readsAutomatically());
    EXPECT_FALSE(registry_->session(id)->capture().readsAutomatically());
    reading->languageModelSwitch()->click();
    EXPECT_FALSE(registry_->session(id)->capture().usesAppleIntelligence());
}

TEST_F(SettingsWindowTest, theGeneralPaneWritesOnlyWhatThePersonChanges)
{
    start();
    // The keys present before the window opens. If building the form wrote its defaults back, they
    // would show up as new keys and later look like choices the person had made.
    const QStringList before = defaults_->keys();
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().choosePane(P::general);
    QStringList after = defaults_->keys();
    // Choosing a pane stores its name, so this key is taken out of both lists; it is the one write
    // that opening General is allowed.
    after.removeAll(QStringLiteral("settingsPane"));
    QStringList expected = before;
    expected.removeAll(QStringLiteral("settingsPane"));
    EXPECT_EQ(after, expected);
    auto* general = paneOf<LibrarySettingsForm>(window->view());
    ASSERT_TRUE(general);
    EXPECT_FALSE(general->syncSwitch()) << "no cloud section where the application may not sync";
    EXPECT_FALSE(general->launchPicker()) << "no library files known";
    // A fresh installation's values.
    EXPECT_TRUE(general->attachmentIconSwitch()->isChecked());
    EXPECT_FALSE(general->countsSwitch()->isChecked());
    EXPECT_TRUE(general->compactInspectorSwitch()->isChecked());
    EXPECT_EQ(general->fileNamingPicker()->currentText(), QStringLiteral("Date, merchant and total"));
    EXPECT_EQ(general->fieldNamesPicker()->currentText(), QStringLiteral("Standard"));
    EXPECT_TRUE(general->desktopSearchSwitch()->isChecked());
    EXPECT_FALSE(general->webImagesSwitch()->isChecked());
    // From here on a switch is really used, and its key must appear in the store with the new
    // value at once.
    general->returnsSwitch()->click();
    EXPECT_EQ(defaults_->boolean(QStringLiteral("showsReturns")), true);
    general->desktopSearchSwitch()->click();
    EXPECT_EQ(defaults_->boolean(QStringLiteral("showsReceiptsInSpotlight")), false);
    // Every text in the window is searched for wording that belongs to another system, and none
    // may be found.
    EXPECT_EQ(qb::testsupport::textsOfAnotherSystem(qb::testsupport::allTexts(*window)), QStringList());
}

TEST_F(SettingsWindowTest, aLibraryFilesTypeForNewReceiptsIsStoredUnderItsSuffix)
{
    start();
    const QUuid id = makeLibrary(QStringLiteral("Typed"));
    ASSERT_TRUE(openFileWindow(id));
    auto& context = registry_->session(id)->model().mainContext();
    // The type is created in the file's own library and saved before the settings open, so that
    // the form can list it.
    ASSERT_TRUE(core::DocumentTypes::create(QStringLiteral("Invoice"), {}, context).ok());
    ASSERT_TRUE(registry_->session(id)->model().saveNow().ok());
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    window->view().chooseLibrary(LibraryRef::file(id));
    window->view().choosePane(P::general);
    auto* general = paneOf<LibrarySettingsForm>(window->view());
    ASSERT_TRUE(general);
    // One row stands before the types, so the type created above is at index 1.
    ASSERT_EQ(general->typePicker()->count(), 2);
    EXPECT_EQ(general->typePicker()->itemText(1), QStringLiteral("Invoice"));
    // The signal is sent by hand because `QComboBox` emits `activated` only when a person picks a
    // row; setting the current index from code would not reach the form.
    Q_EMIT general->typePicker()->activated(1);
    // The settings of a library file share one store with the main library's and are kept apart by
    // this suffix, made from the file's identifier. The key without a suffix must stay unset, or
    // the choice would leak out of this file.
    const QString suffix = LibraryIdentifier::defaultsSuffix(id);
    EXPECT_EQ(defaults_->text(QStringLiteral("newReceiptTypeID") + suffix),
              general->typePicker()->itemData(1));
    EXPECT_FALSE(defaults_->contains(QStringLiteral("newReceiptTypeID")));
}

TEST_F(SettingsWindowTest, escapeAndTheCloseKeysCloseHelpLibrariesALibraryFileAndSettings)
{
    start();
    const QUuid id = makeLibrary(QStringLiteral("Side Projects"));
    // Only the library file needs a value besides its scene, since there can be several windows of
    // that kind.
    const struct {
        const char* label;
        QString scene;
        std::optional<QUuid> value;
    } windows[] = {
        {"help", QuillbinApp::helpScene.toString(), std::nullopt},
        {"libraries", LibraryWindows::librariesScene.toString(), std::nullopt},
        {"library file", QStringLiteral("file-library"), id},
        {"settings", SettingsWindow::scene.toString(), std::nullopt},
    };
    const QKeyCombination keys[] = {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W};
    for (const auto& shown : windows) {
        // The window is opened anew for each key, as the one before was closed and destroyed. For
        // the library file this also shows that it can be opened again after closing.
        for (const QKeyCombination key : keys) {
            SCOPED_TRACE(std::string(shown.label) + " " + QKeySequence(key).toString().toStdString());
            app_->openWindow(shown.scene, shown.value);
            QCoreApplication::processEvents();
            // `QPointer` turns null when the widget is deleted, which is how the wait below tells
            // a destroyed window from one that is merely hidden.
            QPointer<QWidget> window = app_->scenes().window(shown.scene, shown.value);
            ASSERT_TRUE(window);
            // Keyboard focus belongs to the active window, so the test waits for the activation
            // before it asks which widget has the focus.
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // The key reaches whatever has the keyboard in the window.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
            // Closed, and gone once the events are through.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
            // The scenes must forget the window too; a leftover entry would be found in place of a
            // new window.
            EXPECT_FALSE(app_->scenes().window(shown.scene, shown.value));
        }
    }
    // The main library's window holds the person's work and stays open.
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(SettingsWindowTest, theWindowOpensWholeOnASmallScreen)
{
    start();
    SettingsWindow* window = openSettings();
    ASSERT_TRUE(window);
    const QRect available = window->screen()->availableGeometry();
    // Guards the test itself: on a screen with room for the usual size, the checks below would
    // pass without the window having adapted.
    ASSERT_LT(available.width(), 900) << "the test screen is narrower than the window's usual size";
    // The frame is compared and not only the contents, so the title bar has to be on the screen as
    // well.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().width() << " by " << window->frameGeometry().height();
    // The window may give way in width to fit, but it keeps the 560 of its usual least height.
    EXPECT_GE(window->height(), 560);
}

TEST(SyncViewsTest, withoutAnAccountTheStatusAsksToSignInAndRestartWritesItsLine)
{
    // This test has no fixture, and widgets cannot be made before a QApplication exists.
    qb::testsupport::widgetApplication();
    QTemporaryDir dir;
    auto opened = objectstore::ModelContainer::open(dir.filePath(QStringLiteral("Library.store")),
                                                    core::SchemaV4::schema());
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
    core::SyncLog log(dir.filePath(QStringLiteral("sync.log")), 100000, 50000);
    ui::SyncMonitor::Environment environment;
    environment.now = [] { return foundation::Date::now(); };
    // Nothing scheduled is ever run, and the function handed back for cancelling does nothing, so
    // no timer can change the state between two checks.
    environment.schedule = [](std::chrono::milliseconds, std::function<void()>) {
        return std::function<void()>([] {});
    };
    // Both answers are given at once, inside the call. That is why the status text, and later the
    // result of the check, can be read without processing events.
    environment.accountStatus = [](std::function<void(std::optional<int>)> answer) { answer(3); };
    environment.cloudReport = [](std::function<void(QString)> answer) {
        answer(QStringLiteral("no account"));
    };
    environment.save = [](objectstore::ModelContext&) {};
    environment.lowPowerMode = [] { return false; };
    ui::SyncMonitor monitor(
        container, log, [] {}, environment);
    SyncStatusView status(monitor);
    EXPECT_EQ(status.text(), QStringLiteral("Sign in to iCloud in System Settings to sync."));
    int restarts = 0;
    SyncCheckView check(monitor, log, [&] { ++restarts; });
    check.checkButton()->click();
    // The view itself is never shown, so `isVisible` would be false in any case. `isVisibleTo`
    // asks whether the label would show if its parent did.
    EXPECT_TRUE(check.resultLabel()->isVisibleTo(&check));
    EXPECT_TRUE(check.resultLabel()->text().contains(QStringLiteral("no account")));
    // The expected wording of the line is pinned first, and the restart below then has to write
    // that same wording to the log.
    EXPECT_EQ(SyncCheckView::restartLine(monitor, 0), QStringLiteral("Restart Sync chosen"));
    // One call has two effects: it runs the callback given to the view, once, and leaves its line
    // in the log, so that the log tells a restart by hand from others.
    check.restartSync();
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(log.read(5).join(u'\n').contains(QStringLiteral("Restart Sync chosen")));
}

} // namespace
} // namespace qb::app
