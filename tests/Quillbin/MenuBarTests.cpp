/*
 * Runs the application's menu bar in tests: it triggers the actions and checks which items are
 * enabled, what they change in the library and what the person is told. The fixture starts a real
 * application on a temporary folder, puts the menu bar on a window and passes in dialogs and
 * services that record what they are asked and answer from fields the test sets. A test calls
 * start(), often seed() as well, sets scope and selection on the model, triggers an action and
 * reads the model, the recorded messages or the store. A derived fixture puts a real library
 * window in place, so that the Edit items can be checked against the keyboard focus. Many effects
 * arrive through the event loop, so signal spies and bounded waits stand between trigger and
 * check.
 */
#include "Quillbin/Shell/EditCommands.h"
#include "Quillbin/Shell/LibraryCommands.h"
#include "Quillbin/Shell/MenuBar.h"
#include "Quillbin/Shell/QuillbinApp.h"

#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/Agents/AgentService.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Help/HelpShortcut.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/ColumnLayouts.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "ScopedLocale.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace qb::app {
namespace {

using Item = LibraryCommands::Item;
using Scope = core::ReceiptFilter::Scope;

// Every item with the rule that decides it apart from the start-up state.
const std::set<Item> needsModel{
    Item::newReceipt,           Item::newBook,     Item::newTag,        Item::inspector, Item::columns,
    Item::newCategory,          Item::previewPane, Item::whatsNew,      Item::quickLook, Item::importCSV,
    Item::emptyRecentlyDeleted, Item::newFolder,   Item::newSmartFolder};
// Both are expected on in each case of the rule table, whatever the scope and selection, and off
// at the welcome stage, where the enabled items must equal alwaysOn.
const std::set<Item> needsCapture{Item::importFiles, Item::importFilesAsOne};
// "Returns" is left out: it exists only while "showsReturns" is on.
const std::set<Item> alwaysOn{Item::asList, Item::asGrid, Item::insights, Item::recurringBills,
                              Item::showDataFolder};
// Parts of the application not there yet: their entry points stay disabled.
const std::set<Item> notBuilt{
    Item::scanFromScanner, Item::help,      Item::copyDiagnostics, Item::print,           Item::exportMenu,
    Item::exportExcel,     Item::exportCSV, Item::exportPDF,       Item::exportOriginals, Item::backUpNow};
// Enabled once the library is ready, even when no importer is there; triggering one then ends in a
// message. While an import runs the two differ: importLegacy stays enabled so that it can give its
// reason, importPaperless goes off.
const std::set<Item> needsReady{Item::importLegacy, Item::importPaperless};

// A library window with the export sheet, printing and the CSV import sheet.
class SheetWindow : public QMainWindow, public LibraryWindowCommands {
public:
    // Null until the test assigns it after start(). In between, the test expects Print to be
    // disabled, although canPrint() already answers true.
    ui::LibraryModel* model = nullptr;
    // The answer of openCSVImport(). Set to false, it makes the command tell the person that the
    // file could not be read.
    bool readsCSV = true;
    // What the commands asked of this window, oldest first, so one list comparison checks the
    // calls, their order and their arguments.
    QStringList calls;

    ui::LibraryModel* commandsModel() const override { return model; }
    bool canExport() const override { return true; }
    void showExportSheet(ExportKind kind) override
    {
        // The kind is recorded by its number, so the PDF export reads "export 2". Reordering
        // ExportKind changes the text the test expects.
        calls.append(QStringLiteral("export %1").arg(int(kind)));
    }
    bool canPrint() const override { return true; }
    void printReceipts() override { calls.append(QStringLiteral("print")); }
    bool canImportCSV() const override { return true; }
    bool openCSVImport(const QString& path) override
    {
        // Keeps the file name without its folder, as the temporary folder differs from run to run:
        // a path ending in "/bank.csv" is recorded as "csv bank.csv".
        calls.append(QStringLiteral("csv ") + QFileInfo(path).fileName());
        return readsCSV;
    }
};

// Owns the settings, the application and the window of one test. gtest makes a new fixture object
// for each test, so the recorded messages, choosers and receipt ids start out empty.
class MenuBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before anything that makes a widget: Qt cannot construct a QWidget without a
        // QApplication.
        testsupport::widgetApplication();
        // The window model keeps some choices in the standard settings.
        QStandardPaths::setTestModeEnabled(true);
        // A fatal failure here keeps gtest from running the test body, so no test goes on without
        // its folder.
        ASSERT_TRUE(dir_.isValid());
        // Made here and not in start(), so the settings outlive the application. The columns test
        // relies on this when it discards the application and starts a second one on the same
        // settings.
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

    void TearDown() override
    {
        // The window goes first because its menu bar was built on *app_. Doing both here also
        // matters for the dialogs, which write to told_, choosers_ and the like through this:
        // those members are declared after window_, so the destructor alone would destroy them
        // before the window.
        window_.reset();
        app_.reset();
    }

    // The application with the menu bar on a window of its own, which is
    // not a library window: the commands act on the main library.
    void start(bool ready, LibraryBootstrap::Environment env = {}, std::unique_ptr<QMainWindow> window = {})
    {
        // Whatever else the caller put into env, such as an importer, hooks or a support folder,
        // is kept; the fields assigned from here on are overwritten.
        env.defaults = defaults_.get();
        // The library lies one level down so that it has a parent of its own: "Data" is the folder
        // that Show Data Folder is expected to reveal.
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Data/Library"))};
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        // A ready start takes two steps, this setting and continueFromWelcome() below. With ready
        // false neither happens and the bootstrap stays in its welcome state.
        if (ready)
            defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
        app_ = std::make_unique<QuillbinApp>(std::move(env), QuillbinApp::Platform{});
        if (ready) {
            app_->bootstrap().continueFromWelcome();
            ASSERT_EQ(app_->bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
        }
        // A test may bring its own window, as the one with SheetWindow does. The plain QMainWindow
        // used otherwise offers no export, printing or CSV import, and no receipt list.
        window_ = window ? std::move(window) : std::make_unique<QMainWindow>();
        LibraryCommands::Dialogs dialogs;
        // Answers with chosen_ as it is when the command runs, since the lambda reads it through
        // this; tests can change it after start(). An empty list is what a cancelled chooser
        // gives.
        dialogs.choose = [this](QWidget*, const LibraryCommands::Chooser& chooser) {
            choosers_.append(chooser);
            return chosen_;
        };
        dialogs.tell = [this](QWidget*, const LibraryCommands::Message& message) { told_.append(message); };
        // Questions go into told_ like plain messages, and the title of the confirming button goes
        // into asked_ as well. A plain tell adds nothing to asked_.
        dialogs.confirm = [this](QWidget*, const LibraryCommands::Message& message, const QString& button) {
            told_.append(message);
            asked_.append(button);
            return confirms_;
        };
        dialogs.askText = [this](QWidget*, const LibraryCommands::Message& message, const QString&,
                                 const QString& button) -> std::optional<QString> {
            told_.append(message);
            asked_.append(button);
            return typed_;
        };
        LibraryCommands::Services services;
        services.reveal = [this](const QString& path) { revealed_.append(path); };
        // Copies the function, unlike the dialogs, which read their answers through this. A test
        // that wants a backup has to set backUpNow_ before start(); assigning it later would not
        // reach the commands.
        services.backUpNow = backUpNow_;
        commands_ = buildMenuBar(*window_, *app_, std::move(dialogs), std::move(services));
        ASSERT_TRUE(commands_);
    }

    // Needs a ready library, so start(true) comes first: the pointer is dereferenced as it comes
    // from the bootstrap. The reference must not be kept over a restart of the application.
    ui::LibraryModel& model() { return *app_->bootstrap().libraryModel(); }
    ui::ReceiptActions& actions() { return *app_->bootstrap().receiptActions(); }

    // A book, a plain and a smart folder; a receipt needing review in both,
    // a confirmed one and one in Recently Deleted.
    void seed()
    {
        auto& context = model().mainContext();
        book_ = core::Book::make(QStringLiteral("Travel"), std::nullopt);
        auto plain = core::Folder::make(QStringLiteral("Taxes & Fees"));
        auto smart = core::Folder::make(QStringLiteral("Everything"));
        // The filter data is what makes this folder smart. The plain folder has none, and Add to
        // Folder goes by that difference.
        smart->setFilterData(core::ReceiptFilter().encoded().value());
        context.insert(book_);
        context.insert(plain);
        context.insert(smart);
        folder_ = plain->id();
        // The tests address the receipts by index, so the order counts: receipts_[0] is 1 USD and
        // needs review, receipts_[1] is 2 USD and confirmed, receipts_[2] is 3 USD, confirmed and
        // in Recently Deleted. All three are in the book and the plain folder.
        for (int i = 0; i < 3; ++i) {
            auto receipt = core::Receipt::make(foundation::Decimal(static_cast<long long>(i + 1)),
                                               QStringLiteral("USD"));
            receipt->setReviewState(i == 0 ? core::ReviewState::needsReview : core::ReviewState::confirmed);
            receipt->setBook(book_);
            receipt->setFolders({plain});
            if (i == 2)
                receipt->setDeletedAt(foundation::Date::now());
            context.insert(receipt);
            receipts_.append(receipt->id());
        }
        ASSERT_TRUE(context.save().ok());
        // Brings the saved records into the model now. After a save alone the model's change
        // signal may come later, as the wait in the Add to Folder test allows for.
        model().reload();
    }

    std::set<Item> enabledItems() const
    {
        std::set<Item> enabled;
        // Walks the enumeration by number, which needs values without gaps; an item numbered after
        // importPaperless is not looked at. Returns is skipped because it depends on a setting and
        // is checked by its visibility instead.
        for (int i = 0; i <= static_cast<int>(Item::importPaperless); ++i) {
            const auto item = static_cast<Item>(i);
            if (item != Item::returns && commands_->action(item)->isEnabled())
                enabled.insert(item);
        }
        return enabled;
    }

    // One level of a menu as text: a submenu shows up by its title, a separator as "-". Mnemonic
    // ampersands stay in, and hidden actions are listed too.
    static QStringList titles(const QMenu& menu)
    {
        QStringList texts;
        for (const QAction* action : menu.actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    // Writes a real picture of 8 by 8 white pixels, so an import has a readable file. The format
    // is given outright and does not depend on the ending of the name.
    QString writeImage(const QString& name)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    // Counts in the open library with no condition in the fetch, so receipts in Recently Deleted
    // count too. A failed fetch gives -1, which cannot be taken for a count.
    qint64 receiptCount()
    {
        auto all = model().mainContext().fetch<core::Receipt>(
            objectstore::FetchDescriptor::of<core::Receipt>(std::nullopt, {}));
        return all.ok() ? all->size() : -1;
    }

    // Declared first and therefore destroyed last, so the folder is still there while the settings
    // and the application go away.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::unique_ptr<QuillbinApp> app_;
    std::unique_ptr<QMainWindow> window_;
    // Not owned by the fixture. start() sets it, and sets it again when a test rebuilds the
    // window.
    LibraryCommands* commands_ = nullptr;
    std::shared_ptr<core::Book> book_;
    QUuid folder_;
    QList<QUuid> receipts_;

    QStringList chosen_;
    QList<LibraryCommands::Chooser> choosers_;
    QList<LibraryCommands::Message> told_;
    QStringList asked_;
    // True from the start, so a test has to set it only to decline a question.
    bool confirms_ = true;
    std::optional<QString> typed_;
    QStringList revealed_;
    // Gets the object that makes backups and a callback for the outcome: no value means success, a
    // text says why it failed. Empty unless a test sets it.
    std::function<void(QObject&, std::function<void(std::optional<QString>)>)> backUpNow_;
};

TEST_F(MenuBarTest, beforeTheLibraryIsReadyOnlyTheViewItemsHelpAndTheDataFolderAreEnabled)
{
    start(false);
    ASSERT_EQ(app_->bootstrap().state().kind, LibraryBootstrap::State::Kind::welcome);
    // Compares the whole set, so an item enabled too early fails the test just as a missing one
    // does.
    EXPECT_EQ(enabledItems(), alwaysOn);
    EXPECT_FALSE(commands_->action(Item::returns)->isVisible()) << "\"showsReturns\" is off";
    // The titles have their wording before a library is open: the inspector counts as shown and
    // the preview as hidden, so they offer the opposite.
    EXPECT_EQ(commands_->action(Item::inspector)->text(), QStringLiteral("Hide Inspector"));
    EXPECT_EQ(commands_->action(Item::previewPane)->text(), QStringLiteral("Show Preview Below List"));

    // The view items do nothing then, and the data folder is the main library's parent.
    commands_->action(Item::insights)->trigger();
    // start() puts the library at Data/Library in the temporary folder, so the path handed to the
    // reveal service has to be Data.
    commands_->action(Item::showDataFolder)->trigger();
    EXPECT_EQ(revealed_, QStringList{dir_.filePath(QStringLiteral("Data"))});
}

TEST_F(MenuBarTest, everyItemFollowsItsRuleInEveryScopeWithAndWithoutSelection)
{
    start(true);
    seed();
    // selected holds indexes into receipts_. The three flags are the items that depend on the
    // selection; the rest of the expected set is the same in all cases.
    struct Case {
        const char* name;
        Scope scope;
        QList<int> selected;
        bool addToFolder, duplicate, confirm;
    };
    // Duplicate and Add to Folder follow a selection of one or more. Confirm and Next needs
    // exactly one receipt that needs review: {0} turns it on, {1} and {0, 1} do not. A deleted
    // receipt can still be added to a folder but not duplicated or confirmed.
    const QList<Case> cases{
        {"all, nothing selected", Scope::all(), {}, false, false, false},
        {"all, needing review", Scope::all(), {0}, true, true, true},
        {"all, confirmed", Scope::all(), {1}, true, true, false},
        {"all, two", Scope::all(), {0, 1}, true, true, false},
        {"book, needing review", Scope::book(book_->id()), {0}, true, true, true},
        {"book, nothing selected", Scope::book(book_->id()), {}, false, false, false},
        {"folder, needing review", Scope::folder(folder_), {0}, true, true, true},
        {"folder, nothing selected", Scope::folder(folder_), {}, false, false, false},
        {"recently deleted, nothing selected", Scope::recentlyDeleted(), {}, false, false, false},
        {"recently deleted, deleted", Scope::recentlyDeleted(), {2}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().setScope(c.scope);
        QSet<QUuid> ids;
        for (int index : c.selected)
            ids.insert(receipts_[index]);
        // Set after the scope, so that the selection belongs to the list just chosen and is what
        // the items are worked out from.
        model().setSelection(ids);

        // Starts from the four groups that ignore scope and selection, then adds what the case
        // allows. For "all, confirmed" that is Add to Folder and Duplicate.
        std::set<Item> expected = needsModel;
        expected.insert(needsCapture.begin(), needsCapture.end());
        expected.insert(alwaysOn.begin(), alwaysOn.end());
        expected.insert(needsReady.begin(), needsReady.end());
        if (c.addToFolder)
            expected.insert(Item::addToFolder);
        if (c.duplicate)
            expected.insert(Item::duplicate);
        if (c.confirm)
            expected.insert(Item::confirmAndNext);
        EXPECT_EQ(enabledItems(), expected);
        // Asks the unbuilt items one by one, which also covers an item whose number lies outside
        // the range enabledItems() walks.
        for (Item item : notBuilt)
            EXPECT_FALSE(commands_->action(item)->isEnabled());
        // Ctrl+Return is claimed only while there is something to confirm.
        EXPECT_EQ(commands_->action(Item::confirmAndNext)->shortcut().isEmpty(), !c.confirm);
    }
}

TEST_F(MenuBarTest, addToFolderListsPlainFoldersOnlyAndIsDisabledWithOnlySmartFolders)
{
    start(true);
    auto& context = model().mainContext();
    auto smart = core::Folder::make(QStringLiteral("Everything"));
    smart->setFilterData(core::ReceiptFilter().encoded().value());
    context.insert(smart);
    auto receipt = core::Receipt::make(foundation::Decimal(5LL), QStringLiteral("USD"));
    context.insert(receipt);
    ASSERT_TRUE(context.save().ok());
    model().reload();
    // With a receipt selected, the lack of a plain folder is the one reason left for the item to
    // be disabled.
    model().setSelection({receipt->id()});
    EXPECT_FALSE(commands_->action(Item::addToFolder)->isEnabled());

    auto plain = core::Folder::make(QStringLiteral("Taxes & Fees"));
    context.insert(plain);
    // Made before the save, because a spy records only what is emitted during its own lifetime and
    // the signal may come while save() is still running.
    QSignalSpy saved(&model(), &ui::LibraryModel::dataVersionChanged);
    ASSERT_TRUE(context.save().ok());
    // wait() waits for a further signal, so it is called only when none has come yet. Without this
    // check an early signal would make the test wait 5 seconds and fail.
    if (saved.isEmpty()) {
        ASSERT_TRUE(saved.wait(5000));
    }
    EXPECT_TRUE(commands_->action(Item::addToFolder)->isEnabled()) << "a save updates the menu";
    // The menu is not opened in this test, so its content is built by hand before it is read.
    commands_->rebuildAddToFolderMenu();
    // In a Qt menu a single ampersand marks a mnemonic and is not drawn. The name "Taxes & Fees"
    // has to become "Taxes && Fees" to be shown as it was typed.
    ASSERT_EQ(titles(*commands_->addToFolderMenu()), QStringList{QStringLiteral("Taxes && Fees")});
    commands_->addToFolderMenu()->actions().first()->trigger();
    ASSERT_EQ(receipt->folders().size(), 1);
    EXPECT_EQ(receipt->folders().first()->id(), plain->id());
    // The trigger itself has to save: the folder is already set on the receipt, and no change may
    // be left waiting in the context.
    EXPECT_FALSE(context.hasChanges()) << "saved at once";
}

TEST_F(MenuBarTest, receiptAndCreationCommandsActOnTheMainLibrary)
{
    start(true);
    seed();
    const std::map<Item, ui::CreateRequest> creates{{Item::newBook, ui::CreateRequest::book},
                                                    {Item::newFolder, ui::CreateRequest::folder},
                                                    {Item::newSmartFolder, ui::CreateRequest::smartFolder},
                                                    {Item::newCategory, ui::CreateRequest::category},
                                                    {Item::newTag, ui::CreateRequest::tag}};
    for (const auto& [item, request] : creates) {
        // Clears the request of the round before, so an item that does nothing cannot pass on a
        // leftover value.
        model().setCreateRequest(std::nullopt);
        commands_->action(item)->trigger();
        // Kinds without their sheet yet stay disabled and ask nothing.
        if (ui::presentsCreateSheet(request))
            EXPECT_EQ(model().createRequest(), request);
        else
            EXPECT_EQ(model().createRequest(), std::nullopt);
    }

    const qint64 before = receiptCount();
    // receipts_[1] is not deleted, which Duplicate needs. The duplicate makes the count one higher
    // and the new receipt two higher than before.
    model().setSelection({receipts_[1]});
    commands_->action(Item::duplicate)->trigger();
    EXPECT_EQ(receiptCount(), before + 1);
    commands_->action(Item::newReceipt)->trigger();
    EXPECT_EQ(receiptCount(), before + 2);

    // With the inspector hidden the command confirms the receipt itself. While the inspector is
    // shown it would only raise a confirm request, as another test checks.
    model().setShowsInspector(false);
    model().setScope(Scope::all());
    model().setSelection({receipts_[0]});
    commands_->action(Item::confirmAndNext)->trigger();
    EXPECT_EQ(model().receiptsWithIDs({receipts_[0]}).first()->reviewState(), core::ReviewState::confirmed);

    commands_->action(Item::whatsNew)->trigger();
    EXPECT_TRUE(model().showsWhatsNew());

    // Recently Deleted is not the scope being shown, so the command has to find the deleted
    // receipts by itself.
    model().setScope(Scope::all());
    commands_->action(Item::emptyRecentlyDeleted)->trigger();
    // The ids are read in the background. The flag goes down when that is done, and the wait keeps
    // the event loop running meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions().isReadingRecentlyDeleted(); }, 10000));
    // receipts_[2] is the one that seed() put into Recently Deleted; the receipts still in the
    // list must not appear here.
    EXPECT_EQ(model().deletingForever(), (QSet<QUuid>{receipts_[2]}));
}

TEST_F(MenuBarTest, emptyRecentlyDeletedDoesNothingWhenItIsEmpty)
{
    start(true);
    commands_->action(Item::emptyRecentlyDeleted)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions().isReadingRecentlyDeleted(); }, 10000));
    // No value, as opposed to an empty set: with nothing to delete, no request is made and no
    // message is shown.
    EXPECT_FALSE(model().deletingForever().has_value());
    EXPECT_TRUE(told_.isEmpty());
}

TEST_F(MenuBarTest, theReturnsKeyWorksAsSoonAsReturnsAreTrackedAndOnlyThen)
{
    start(true);
    // The keys are sent to the application's own library window, while commands_ sits on the bare
    // window_. Both have to follow the same setting.
    QMainWindow* window = app_->libraryWindow();
    window->show();
    // By default a shortcut works in the active window only, so the window must be active before a
    // key is sent.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto pressReturnsKey = [&] {
        // Sends the key to the widget that has the focus, as a real key press would go, and to the
        // window itself when no widget has it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_5, Qt::ControlModifier);
    };
    EXPECT_FALSE(commands_->action(Item::returns)->isVisible());
    pressReturnsKey();
    EXPECT_NE(model().scope(), Scope::returns()) << "no Returns while returns are not tracked";

    // Switched on elsewhere (the Settings menu, the settings window): no
    // menu of this window opens before the key.
    defaults_->setValue(QStringLiteral("showsReturns"), true);
    // Read straight after the setting changes, with no event loop turn and no menu opened in
    // between.
    EXPECT_TRUE(commands_->action(Item::returns)->isVisible());
    pressReturnsKey();
    EXPECT_EQ(model().scope(), Scope::returns());

    commands_->action(Item::asList)->trigger();
    // Leaves Returns before it is switched off. Otherwise the last check could not tell a key that
    // did nothing from one that went to Returns again.
    model().setScope(Scope::all());
    defaults_->setValue(QStringLiteral("showsReturns"), false);
    EXPECT_FALSE(commands_->action(Item::returns)->isVisible());
    pressReturnsKey();
    EXPECT_NE(model().scope(), Scope::returns());
}

TEST_F(MenuBarTest, viewItemsSwitchDestinationAndOnlyListAndGridChangeTheViewMode)
{
    // Set before the start, so the item has to be there from the beginning; the test before this
    // one covers switching it on later.
    defaults_->setValue(QStringLiteral("showsReturns"), true);
    start(true);
    commands_->action(Item::asGrid)->trigger();
    EXPECT_EQ(model().destination(), ui::Destination::receipts);
    EXPECT_EQ(model().viewMode(), ui::ViewMode::grid);
    commands_->action(Item::insights)->trigger();
    EXPECT_EQ(model().destination(), ui::Destination::insights);
    // Going to Insights leaves the view mode alone, so the receipts come back as a grid later.
    // Only asList and asGrid write it.
    EXPECT_EQ(model().viewMode(), ui::ViewMode::grid);
    EXPECT_FALSE(commands_->action(Item::inspector)->isEnabled()) << "only while receipts are shown";
    EXPECT_FALSE(commands_->action(Item::columns)->isEnabled());
    commands_->action(Item::recurringBills)->trigger();
    EXPECT_EQ(model().destination(), ui::Destination::recurringBills);

    ASSERT_TRUE(commands_->action(Item::returns)->isVisible());
    commands_->action(Item::returns)->trigger();
    // Returns is not a destination of its own: it is a scope within the receipts, so both values
    // have to change.
    EXPECT_EQ(model().destination(), ui::Destination::receipts);
    EXPECT_EQ(model().scope(), Scope::returns());
    commands_->action(Item::asList)->trigger();
    EXPECT_EQ(model().viewMode(), ui::ViewMode::list);

    // Both are set outright, since the model keeps some choices in the settings and may start with
    // others.
    model().setShowsInspector(true);
    model().setShowsPreviewPane(false);
    EXPECT_EQ(commands_->action(Item::inspector)->text(), QStringLiteral("Hide Inspector"));
    commands_->action(Item::inspector)->trigger();
    EXPECT_FALSE(model().showsInspector());
    // The title names what the next trigger will do, so it flips together with the state.
    EXPECT_EQ(commands_->action(Item::inspector)->text(), QStringLiteral("Show Inspector"));
    commands_->action(Item::previewPane)->trigger();
    EXPECT_TRUE(model().showsPreviewPane());
    EXPECT_EQ(commands_->action(Item::previewPane)->text(), QStringLiteral("Hide Preview Below List"));
}

TEST_F(MenuBarTest, columnsMenuListsSavedSetupsAndAsksBeforeUsingColumnsEverywhere)
{
    start(true);
    // The menu's window has no receipt list here, so no column entries come first. Positions in
    // this menu are: 0 save, 1 separator, 2 use everywhere, 3 reset.
    commands_->rebuildColumnsMenu();
    EXPECT_EQ(titles(*commands_->columnsMenu()),
              (QStringList{QStringLiteral("Save Columns As…"), QStringLiteral("-"),
                           QStringLiteral("Use These Columns Everywhere…"),
                           QStringLiteral("Reset to All Receipts’ Columns")}));

    QAction* saveAs = commands_->columnsMenu()->actions().first();
    // The name is trimmed before use: three spaces leave nothing and make no request, while "
    // Wide" with a line break after it becomes "Wide".
    typed_ = QStringLiteral("   ");
    saveAs->trigger();
    EXPECT_FALSE(model().columnRequest().has_value()) << "a blank name saves nothing";
    typed_ = QStringLiteral("  Wide\n");
    saveAs->trigger();
    EXPECT_EQ(model().columnRequest(), core::ColumnRequest::saveSetup(QStringLiteral("Wide")));
    EXPECT_EQ(told_.last().text, QStringLiteral("Save Columns As"));
    EXPECT_EQ(asked_.last(), QStringLiteral("Save"));

    // A declined question must leave the model alone, so the request checked next is still the one
    // that saved "Wide".
    confirms_ = false;
    commands_->columnsMenu()->actions().at(2)->trigger();
    EXPECT_EQ(model().columnRequest(), core::ColumnRequest::saveSetup(QStringLiteral("Wide"))) << "cancelled";
    EXPECT_EQ(told_.last().text, QStringLiteral("Use these columns in every list?"));
    confirms_ = true;
    commands_->columnsMenu()->actions().at(2)->trigger();
    EXPECT_EQ(model().columnRequest(), core::ColumnRequest::useEverywhere());
    commands_->columnsMenu()->actions().at(3)->trigger();
    EXPECT_EQ(model().columnRequest(), core::ColumnRequest::reset());
}

TEST_F(MenuBarTest, viewColumnsShowsAndHidesEveryColumnOfTheKeyWindowsListUntilTheNextLaunch)
{
    start(true);
    auto& context = model().mainContext();
    // A custom field brings a column of its own, which has to appear in the menu under the field's
    // name and be switchable like the built-in ones.
    auto project = core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::text);
    context.insert(project);
    auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
    receipt->setMerchantName(QStringLiteral("Corner Cafe"));
    context.insert(receipt);
    ASSERT_TRUE(context.save().ok());
    model().reload();
    model().setShowsInspector(true);
    // The application's own window, at the size it opens with.
    QMainWindow* window = app_->libraryWindow();
    // Wider than the test screen, where it opens narrower.
    window->resize(1240, 780);
    // The check on the Total column below holds for this width, so a screen that limited the
    // window has to fail here and not there.
    ASSERT_EQ(window->width(), 1240);
    // The Columns menu describes the list of the active window. commands_ belongs to window_, so
    // this is what makes it show the columns of the application's window.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Lets the pending resize and layout events run, so the header positions read below are final.
    QCoreApplication::processEvents();
    auto* list = window->findChild<ui::ReceiptList*>();
    ASSERT_TRUE(list);
    QHeaderView* header = list->table()->horizontalHeader();
    // The table model gives a column's index by its identifier. The header is asked by that
    // logical index, so moved columns do not matter.
    const auto hidden = [&](QStringView identifier) {
        return header->isSectionHidden(list->tableModel().columnIndex(identifier));
    };
    const int total = list->tableModel().columnIndex(u"total");
    // Position plus width is the right edge of the column within the viewport. A Total column at
    // 900 that is 100 wide ends at 1000 and is fully in sight if the viewport is at least 1000
    // wide.
    EXPECT_LE(header->sectionViewportPosition(total) + header->sectionSize(total),
              list->table()->viewport()->width())
        << "Total is in sight at the default size with the inspector open";

    commands_->rebuildColumnsMenu();
    // This reference is used again after later rebuilds, so rebuildColumnsMenu() has to refill the
    // same menu and not replace it.
    QMenu& menu = *commands_->columnsMenu();
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("Merchant"),
                                         QStringLiteral("Date"),
                                         QStringLiteral("Category"),
                                         QStringLiteral("Book"),
                                         QStringLiteral("Warranty Until"),
                                         QStringLiteral("Paid With"),
                                         QStringLiteral("Tax"),
                                         QStringLiteral("Notes"),
                                         QStringLiteral("Tags"),
                                         QStringLiteral("File Name"),
                                         QStringLiteral("Type"),
                                         QStringLiteral("Project"),
                                         QStringLiteral("Pay By"),
                                         QStringLiteral("Date Added"),
                                         QStringLiteral("Total"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Save Columns As…"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Use These Columns Everywhere…"),
                                         QStringLiteral("Reset to All Receipts’ Columns")}));
    // The column of a custom field is identified by its id and not by its name.
    const QString projectColumn = QStringLiteral("custom-") + foundation::uuid::toString(project->id());
    // Looks the action up by object name each time it is needed, because a rebuild may have
    // replaced the action found before.
    const auto item = [&menu](const QString& identifier) {
        return menu.findChild<QAction*>(QStringLiteral("column:") + identifier);
    };
    // Merchant is checked but disabled: it is the column that cannot be hidden.
    ASSERT_TRUE(item(QStringLiteral("merchant")));
    EXPECT_TRUE(item(QStringLiteral("merchant"))->isChecked());
    EXPECT_FALSE(item(QStringLiteral("merchant"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("book"))->isChecked());

    item(QStringLiteral("book"))->trigger();
    item(QStringLiteral("total"))->trigger();
    // The header is read only after the pending events have run, as the list may take the change
    // in later than the trigger.
    QCoreApplication::processEvents();
    EXPECT_FALSE(hidden(u"book"));
    EXPECT_TRUE(hidden(u"total"));
    commands_->rebuildColumnsMenu();
    EXPECT_TRUE(item(QStringLiteral("book"))->isChecked()) << "the menu shows the list as it is";
    EXPECT_FALSE(item(QStringLiteral("total"))->isChecked());
    // Triggered on the rebuilt menu, which shows that its entries work like those of the first
    // one.
    item(projectColumn)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(hidden(projectColumn));
    // Read back from the settings and not from the list, to show that the choice was stored. The
    // layout is JSON under "receiptColumns".
    const auto layout = core::ColumnCustomization::fromJson(
        defaults_->bytes(QStringLiteral("receiptColumns")).value_or(QByteArray()));
    ASSERT_TRUE(layout) << "stored as All Receipts' columns";
    EXPECT_EQ(layout->visibility(u"book"), true);
    EXPECT_EQ(layout->visibility(u"total"), false);
    EXPECT_EQ(layout->visibility(projectColumn), true);

    // The next launch shows the same columns.
    window_.reset();
    // The application goes after the window, as in TearDown(). The settings and the library folder
    // stay, so the start that follows finds what a next launch would find.
    app_.reset();
    start(true);
    auto* again = app_->libraryWindow()->findChild<ui::ReceiptList*>();
    ASSERT_TRUE(again);
    QCoreApplication::processEvents();
    // This is a new list with a new header, so the column indexes are looked up in its own model
    // and not taken from before.
    QHeaderView* reopened = again->table()->horizontalHeader();
    EXPECT_FALSE(reopened->isSectionHidden(again->tableModel().columnIndex(u"book")));
    EXPECT_TRUE(reopened->isSectionHidden(again->tableModel().columnIndex(u"total")));
    EXPECT_FALSE(reopened->isSectionHidden(again->tableModel().columnIndex(projectColumn)));
}

TEST_F(MenuBarTest, shortcutsAreUniqueAndClaimNoStandardKeyOfAnotherMeaning)
{
    start(true);
    seed();
    model().setSelection({receipts_[0]}); // Ctrl+Return is claimed now
    // Keys used for their standard meaning.
    const std::set<QKeySequence::StandardKey> meant{
        QKeySequence::New,          QKeySequence::Open,       QKeySequence::Print, QKeySequence::Quit,
        QKeySequence::Paste,        QKeySequence::Cut,        QKeySequence::Copy,  QKeySequence::Delete,
        QKeySequence::SelectAll,    QKeySequence::Find,       QKeySequence::Undo,  QKeySequence::Redo,
        QKeySequence::HelpContents, QKeySequence::Preferences};
    QList<QKeySequence> others;
    // Walks Qt's standard keys by number. Those not in meant give their bindings on this platform
    // to others, and no menu may claim one of these.
    for (int key = QKeySequence::HelpContents; key <= QKeySequence::Cancel; ++key) {
        if (!meant.count(static_cast<QKeySequence::StandardKey>(key)))
            others.append(QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(key)));
    }
    // Maps a shortcut's text to the action that has it. Finding a text already present means two
    // menu items share a key.
    QMap<QString, QString> seen;
    QStringList withKeys;
    // A std::function, because the lambda calls itself for submenus and has to be named inside its
    // own body.
    std::function<void(const QMenu&)> walk = [&](const QMenu& menu) {
        for (const QAction* action : menu.actions()) {
            if (action->menu())
                walk(*action->menu());
            // The first shortcut decides whether an action has keys at all; the loop below then
            // goes through its alternatives too. withKeys therefore counts actions, not keys.
            if (action->shortcut().isEmpty())
                continue;
            withKeys.append(action->text());
            for (const QKeySequence& shortcut : action->shortcuts()) {
                const QString key = shortcut.toString();
                EXPECT_FALSE(seen.contains(key)) << key.toStdString() << " is used twice";
                seen.insert(key, action->text());
                EXPECT_FALSE(others.contains(shortcut))
                    << action->text().toStdString() << " claims a standard key: " << key.toStdString();
            }
        }
    };
    for (const QAction* menu : window_->menuBar()->actions())
        walk(*menu->menu());
    // Quit has no key on every desktop; Settings… (Ctrl+,) has one.
    EXPECT_EQ(withKeys.size(), QKeySequence::keyBindings(QKeySequence::Quit).isEmpty() ? 30 : 31)
        << withKeys.join(u' ').toStdString();
}

TEST_F(MenuBarTest, theHelpsShortcutsPageListsExactlyTheKeysTheMenusBind)
{
    using ui::KeyBinding;
    start(true);
    seed();
    model().setSelection({receipts_[0]}); // Ctrl+Return is claimed now

    // For the actions that neither commands_ nor EditCommands hands out. The text has to match
    // exactly, ampersand included; if none does, null goes into the table and the assert on it
    // below reports the row.
    const auto byText = [this](const QString& text) -> QAction* {
        for (QAction* action : window_->findChildren<QAction*>()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    // The cut, copy, paste, delete and select all actions come from a separate object, which is
    // found as a child of the window.
    auto* editing = window_->findChild<EditCommands*>();
    ASSERT_TRUE(editing);
    using Command = EditCommands::Command;
    // Pairs a key binding with the menu action that should carry it, so the help page, the binding
    // table and the menu can be compared with each other.
    const std::map<KeyBinding, QAction*> actions{
        {KeyBinding::newReceipt, commands_->action(Item::newReceipt)},
        {KeyBinding::newBook, commands_->action(Item::newBook)},
        {KeyBinding::newFolder, commands_->action(Item::newFolder)},
        {KeyBinding::newSmartFolder, commands_->action(Item::newSmartFolder)},
        {KeyBinding::importFiles, commands_->action(Item::importFiles)},
        {KeyBinding::importFilesAsOne, commands_->action(Item::importFilesAsOne)},
        {KeyBinding::importCSV, commands_->action(Item::importCSV)},
        {KeyBinding::exportExcel, commands_->action(Item::exportExcel)},
        {KeyBinding::quickLook, commands_->action(Item::quickLook)},
        {KeyBinding::print, commands_->action(Item::print)},
        {KeyBinding::libraries, byText(QStringLiteral("Libraries…"))},
        {KeyBinding::quit, byText(QStringLiteral("&Quit Tallyworth"))},
        {KeyBinding::undo, commands_->action(Item::undo)},
        {KeyBinding::redo, commands_->action(Item::redo)},
        {KeyBinding::cut, editing->action(Command::cut)},
        {KeyBinding::copy, editing->action(Command::copy)},
        {KeyBinding::paste, editing->action(Command::paste)},
        {KeyBinding::deleteSelection, editing->action(Command::remove)},
        {KeyBinding::selectAll, editing->action(Command::selectAll)},
        {KeyBinding::duplicate, commands_->action(Item::duplicate)},
        {KeyBinding::confirmAndNext, commands_->action(Item::confirmAndNext)},
        {KeyBinding::find, commands_->action(Item::find)},
        {KeyBinding::asList, commands_->action(Item::asList)},
        {KeyBinding::asGrid, commands_->action(Item::asGrid)},
        {KeyBinding::insights, commands_->action(Item::insights)},
        {KeyBinding::recurringBills, commands_->action(Item::recurringBills)},
        {KeyBinding::returns, commands_->action(Item::returns)},
        {KeyBinding::inspector, commands_->action(Item::inspector)},
        {KeyBinding::previewPane, commands_->action(Item::previewPane)},
        {KeyBinding::settings, byText(QStringLiteral("Settings…"))},
        {KeyBinding::help, commands_->action(Item::help)},
    };
    EXPECT_TRUE(commands_->action(Item::newFolder)->isEnabled());
    EXPECT_TRUE(commands_->action(Item::newSmartFolder)->isEnabled());

    const QList<ui::HelpShortcut> rows = ui::HelpShortcut::all();
    QStringList listedKeys;
    std::set<KeyBinding> listedBindings;
    for (const ui::HelpShortcut& row : rows) {
        // A row with several keys joins them with " / ", so splitting there gives single keys to
        // compare.
        listedKeys += row.keys.split(QStringLiteral(" / "));
        // Every key on the page belongs to the command its row names.
        for (KeyBinding binding : row.bindings) {
            // Noted before the lookup, so bindings without a menu action are recorded as listed
            // too.
            listedBindings.insert(binding);
            const auto found = actions.find(binding);
            if (found == actions.end())
                continue; // the attachment viewer's, checked with the viewer
            ASSERT_TRUE(found->second) << row.action.toStdString();
            // The action must have the very shortcuts of its binding, in the same order. The check
            // after it keeps two empty lists from passing.
            EXPECT_EQ(found->second->shortcuts(), ui::KeyBindings::of(binding)) << row.action.toStdString();
            EXPECT_FALSE(found->second->shortcuts().isEmpty()) << row.action.toStdString();
            // Compared in the platform's own spelling, which is how the page writes its keys.
            for (const QKeySequence& key : found->second->shortcuts())
                EXPECT_TRUE(
                    row.keys.split(QStringLiteral(" / ")).contains(key.toString(QKeySequence::NativeText)))
                    << row.keys.toStdString();
        }
    }
    // Every command the menus bind keys to has its row, CSV import and the
    // Excel export too (Quit has no key on some desktops).
    for (const auto& [binding, action] : actions) {
        // A binding without keys on this platform needs no row on the page.
        if (!ui::KeyBindings::of(binding).isEmpty())
            EXPECT_TRUE(listedBindings.count(binding)) << int(binding);
    }
    for (KeyBinding binding : {KeyBinding::importCSV, KeyBinding::exportExcel}) {
        const auto row = std::find_if(rows.begin(), rows.end(), [binding](const ui::HelpShortcut& shortcut) {
            return shortcut.bindings.contains(binding);
        });
        // The iterator is used right after, so a missing row has to end the test here.
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->keys, ui::KeyBindings::text(ui::KeyBindings::of(binding)));
    }

    // Every key a menu binds is on the page.
    int checked = 0;
    // findChildren searches the whole tree below the window, so actions in submenus and in the
    // Edit menu are covered as well.
    for (const QAction* action : window_->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_TRUE(listedKeys.contains(key.toString(QKeySequence::NativeText)))
                << action->text().toStdString() << " " << key.toString().toStdString();
            ++checked;
        }
    }
    // Without this count the loop above would pass even if it found no shortcuts.
    EXPECT_GT(checked, 25);
}

TEST_F(MenuBarTest, menusHoldTheItemsInTheirOrder)
{
    start(true);
    // Set outright because the title in the View menu depends on it: hidden, it reads "Show
    // Preview Below List".
    model().setShowsPreviewPane(false);
    const QList<QAction*> menus = window_->menuBar()->actions();
    ASSERT_EQ(menus.size(), 5);
    const QString sep = QStringLiteral("-");
    // Compared as whole lists, so a missing, added or moved item or separator fails. Ampersands
    // before a letter are mnemonics and part of the text.
    EXPECT_EQ(titles(*menus[0]->menu()), (QStringList{QStringLiteral("New Receipt"),
                                                      QStringLiteral("New Book…"),
                                                      QStringLiteral("New Folder…"),
                                                      QStringLiteral("New Smart Folder…"),
                                                      QStringLiteral("New Category…"),
                                                      QStringLiteral("New Tag…"),
                                                      sep,
                                                      QStringLiteral("New Library…"),
                                                      QStringLiteral("Open Library…"),
                                                      QStringLiteral("Open Recent Library"),
                                                      QStringLiteral("Libraries…"),
                                                      QStringLiteral("Save a Copy of Library…"),
                                                      QStringLiteral("New Library from This Setup…"),
                                                      sep,
                                                      QStringLiteral("Add to Folder"),
                                                      sep,
                                                      QStringLiteral("Import Files…"),
                                                      QStringLiteral("Import Files as One Receipt…"),
                                                      QStringLiteral("Scan from Scanner…"),
                                                      sep,
                                                      QStringLiteral("Import CSV…"),
                                                      QStringLiteral("Export"),
                                                      sep,
                                                      QStringLiteral("Back Up Now"),
                                                      QStringLiteral("Empty Recently Deleted…"),
                                                      sep,
                                                      QStringLiteral("Import Quillbin 2 Library…"),
                                                      QStringLiteral("Import Paperless Library…"),
                                                      sep,
                                                      QStringLiteral("Quick Look"),
                                                      QStringLiteral("Print…"),
                                                      sep,
                                                      QStringLiteral("&Quit Tallyworth")}));
    EXPECT_EQ(titles(*menus[1]->menu()),
              (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), sep, QStringLiteral("Cu&t"),
                           QStringLiteral("&Copy"), QStringLiteral("&Paste"), QStringLiteral("&Delete"),
                           QStringLiteral("Select &All"), sep, QStringLiteral("Duplicate"), sep,
                           QStringLiteral("Confirm and Next"), sep, QStringLiteral("Find")}));
    // Returns appears here although the item is hidden at this point, since titles() reads the
    // actions without asking whether they are visible.
    EXPECT_EQ(titles(*menus[2]->menu()),
              (QStringList{QStringLiteral("as List"), QStringLiteral("as Grid"), QStringLiteral("Insights"),
                           QStringLiteral("Recurring Bills"), QStringLiteral("Returns"), sep,
                           QStringLiteral("Hide Inspector"), QStringLiteral("Columns"),
                           QStringLiteral("Show Preview Below List")}));
    // The export kinds hang as a submenu on the one Export action, so they are read from there and
    // not from the File menu.
    EXPECT_EQ(titles(*commands_->action(Item::exportMenu)->menu()),
              (QStringList{QStringLiteral("Excel Workbook…"), QStringLiteral("CSV…"),
                           QStringLiteral("PDF Report…"), QStringLiteral("Original Files…")}));
}

TEST_F(MenuBarTest, importFilesMakesOneReceiptPerFileOrOneForAll)
{
    start(true);
    // Turned off so that the test deals with attaching files alone and no reading starts on the
    // pictures.
    app_->bootstrap().capture()->setReadsAutomatically(false);
    chosen_ = {writeImage(QStringLiteral("a.jpg")), writeImage(QStringLiteral("b.jpg"))};
    const qint64 before = receiptCount();

    // Triggers an import and waits until its files are attached. The spy is made first, so a
    // signal sent during the trigger is not missed.
    const auto importWith = [&](Item item) {
        QSignalSpy attached(app_->bootstrap().capture(), &ui::CaptureCoordinator::filesAttached);
        commands_->action(item)->trigger();
        // At most 200 turns of 50 ms, so about 10 seconds. The flag decides when it is over; the
        // signal only ends a turn early.
        for (int turn = 0; turn < 200 && app_->bootstrap().capture()->isAttaching(); ++turn)
            attached.wait(50);
        ASSERT_FALSE(app_->bootstrap().capture()->isAttaching());
    };
    importWith(Item::importFiles);
    // Two files make two receipts here, while the same two files imported as one add a single
    // receipt below: before + 2, then before + 3.
    EXPECT_EQ(receiptCount(), before + 2);
    ASSERT_EQ(choosers_.size(), 1);
    EXPECT_EQ(choosers_.first().mode, LibraryCommands::Chooser::Mode::files);
    EXPECT_EQ(choosers_.first().prompt, QStringLiteral("Import"));

    importWith(Item::importFilesAsOne);
    EXPECT_EQ(receiptCount(), before + 3);
    EXPECT_TRUE(told_.isEmpty()) << "the command shows nothing itself";

    // An empty choice is what a cancelled chooser returns.
    chosen_.clear();
    commands_->action(Item::importFiles)->trigger();
    EXPECT_EQ(receiptCount(), before + 3) << "a cancelled chooser does nothing";
}

TEST_F(MenuBarTest, importersThatAreNotThereSaySoWithoutAChooser)
{
    // This start gives no importer, and the window cannot import CSV, so the three commands have
    // nothing to hand a file to.
    start(true);
    for (Item item : {Item::importCSV, Item::importPaperless, Item::importLegacy}) {
        told_.clear();
        commands_->action(item)->trigger();
        ASSERT_EQ(told_.size(), 1);
        // Accepts the singular and the plural form, as the wording depends on which importer is
        // named.
        EXPECT_TRUE(told_.first().text.endsWith(QStringLiteral("is not available")) ||
                    told_.first().text.endsWith(QStringLiteral("are not available")))
            << told_.first().text.toStdString();
    }
    EXPECT_TRUE(choosers_.isEmpty());
}

TEST_F(MenuBarTest, aPredecessorLibraryIsMergedIntoTheMainLibraryAndTheOutcomeTold)
{
    // What one call of the importer was given, kept for the checks after the run.
    struct Run {
        legacyimport::LegacyImporter::Mode mode;
        QString folder;
        objectstore::ModelContainer* container;
    };
    // Shared with the importer function, which is moved into the application. The test can still
    // read the runs and, through fails, choose the result of the next one.
    auto runs = std::make_shared<QList<Run>>();
    auto fails = std::make_shared<bool>(false);
    LibraryBootstrap::Environment env;
    env.supportFolder = [this]() -> std::optional<QString> {
        return dir_.filePath(QStringLiteral("Support"));
    };
    // Takes the place of the real import: it notes its input and returns a fixed report or
    // failure, so the test concerns the command around it and not the reading of an old library.
    env.importer = [runs, fails](const legacyimport::LegacyImporter& importer,
                                 std::shared_ptr<objectstore::ModelContainer> container,
                                 const ImportProgressFunction&,
                                 const std::atomic_bool&) -> LegacyImportResult {
        runs->append({importer.mode, importer.source.folder, container.get()});
        if (*fails)
            return LegacyImportFailure{std::nullopt, QStringLiteral("The disk is full.")};
        legacyimport::ImportReport report;
        report.receiptsImported = 1200;
        report.receiptsAlreadyPresent = 3;
        return report;
    };
    start(true, std::move(env));
    // The message groups digits by locale: with this one, 1200 has to come out as "1,200".
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    chosen_ = {dir_.filePath(QStringLiteral("Old"))};

    const auto runImport = [&] {
        // Made before the trigger, so an import that ends quickly is still seen.
        QSignalSpy ended(commands_, &LibraryCommands::legacyImportEnded);
        commands_->action(Item::importLegacy)->trigger();
        // Set by the time trigger() returns, before the event loop has run again. When the end is
        // signalled it must be gone.
        EXPECT_TRUE(model().importProgress()) << "the library is being imported into";
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_FALSE(model().importProgress());
    };
    runImport();
    ASSERT_EQ(runs->size(), 1);
    // Merge, the chosen folder and the very container of the open library: the import goes into
    // the library in use and not into a new one.
    EXPECT_EQ(runs->first().mode, legacyimport::LegacyImporter::Mode::merge);
    EXPECT_EQ(runs->first().folder, chosen_.first());
    EXPECT_EQ(runs->first().container, model().container().get());
    EXPECT_EQ(choosers_.first().mode, LibraryCommands::Chooser::Mode::oneFolder);
    EXPECT_EQ(
        choosers_.first().message,
        QStringLiteral("Choose a Quillbin 2 library folder (the folder that contains “QuillbinData”)."));
    ASSERT_EQ(told_.size(), 1);
    EXPECT_EQ(told_.first().text, QStringLiteral("Import complete: everything matches"));
    EXPECT_EQ(told_.first().informative,
              QStringLiteral("1,200 receipts imported, 3 were already in this library."));
    EXPECT_FALSE(told_.first().warning);
    EXPECT_TRUE(commands_->action(Item::importLegacy)->isEnabled());

    *fails = true;
    runImport();
    ASSERT_EQ(told_.size(), 2);
    EXPECT_EQ(told_.last().text, QStringLiteral("The import did not finish"));
    // The message is the importer's own text followed by the advice to run it again. After a
    // failure the item works as before, which is why a second message is there at all.
    EXPECT_EQ(told_.last().informative,
              QStringLiteral("The disk is full. Running the import again will complete it."));
    EXPECT_TRUE(told_.last().warning);
}

// The main window's File menu and the Libraries window's both import into
// the main library: one import at a time there, whichever asks, and it goes
// on when the window that asked closes.
TEST_F(MenuBarTest, aPredecessorImportRunsAloneInItsLibraryAndOutlivesTheWindowThatAskedForIt)
{
    // Shared by the test and the thread the importer runs on. While the run is under way its
    // fields are used under the mutex, and changed wakes whichever side is waiting.
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool stopAsked = false;
        int runs = 0;
    };
    // Shared ownership, so a run still going when the test ends early finds its state alive.
    auto held = std::make_shared<Held>();
    LibraryBootstrap::Environment env;
    env.supportFolder = [this]() -> std::optional<QString> {
        return dir_.filePath(QStringLiteral("Support"));
    };
    env.importer = [held](const legacyimport::LegacyImporter&, std::shared_ptr<objectstore::ModelContainer>,
                          const ImportProgressFunction& progress,
                          const std::atomic_bool& cancel) -> LegacyImportResult {
        std::unique_lock lock(held->mutex);
        ++held->runs;
        held->changed.notify_all();
        // Reported while the mutex is held. The test cannot get past its wait for the run before
        // wait_for() below releases the mutex, and by then this progress has been sent.
        progress(legacyimport::LegacyImporter::Phase::receipts, 100, 250);
        // Until let go; a run asked to stop would find itself stopped then.
        held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->released; });
        // Read after the release, so it shows whether closing the window asked the run to stop in
        // the meantime.
        held->stopAsked = cancel;
        legacyimport::ImportReport report;
        report.receiptsImported = 250;
        return report;
    };
    start(true, std::move(env));
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    chosen_ = {dir_.filePath(QStringLiteral("Old"))};

    // A second window's menu bar, as the Libraries window has.
    auto libraries = std::make_unique<QMainWindow>();
    LibraryCommands::Dialogs dialogs;
    dialogs.choose = [this](QWidget*, const LibraryCommands::Chooser&) { return chosen_; };
    // Writes to the same list as the first window's dialogs, so the number of messages covers both
    // menu bars: two refusals, then the outcome as the third.
    dialogs.tell = [this](QWidget*, const LibraryCommands::Message& message) { told_.append(message); };
    LibraryCommands* other = buildMenuBar(*libraries, *app_, std::move(dialogs), {});
    ASSERT_TRUE(other);

    other->action(Item::importLegacy)->trigger();
    {
        // The braces limit the lock: the importer needs the mutex to go on, and so does the
        // release further down.
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->runs == 1; }));
    }
    // The progress comes from another thread and reaches the model through the event loop, so the
    // test has to keep the loop running and not just look once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model().importProgress() == std::pair<qint64, qint64>{100, 250};
        },
        5000));
    // From either window, another import into the library is refused with
    // the reason, and nothing more runs.
    for (LibraryCommands* commands : {commands_, other}) {
        // The item stays enabled during the import, because a disabled one could not tell the
        // person why nothing happens.
        ASSERT_TRUE(commands->action(Item::importLegacy)->isEnabled());
        commands->action(Item::importLegacy)->trigger();
    }
    ASSERT_EQ(told_.size(), 2);
    for (const LibraryCommands::Message& message : told_) {
        EXPECT_EQ(message.text, QStringLiteral("A library is being imported into this library"));
        EXPECT_EQ(message.informative,
                  QStringLiteral("One import at a time: wait until it has finished, then import again."));
    }
    EXPECT_FALSE(commands_->action(Item::importPaperless)->isEnabled());

    // The window that asked closes: at once, and the import goes on.
    QElapsedTimer closing;
    closing.start();
    // Destroys the second window and its menu bar, so other must not be used from here on. The
    // importer is still held: a destructor that waited for it would take up to 10 seconds and fail
    // the check below.
    libraries.reset();
    EXPECT_LT(closing.elapsed(), 2000) << "closing the window waited for the import";
    {
        // Set under the mutex, so the importer cannot miss it between looking at the flag and
        // going to sleep.
        std::lock_guard lock(held->mutex);
        held->released = true;
    }
    held->changed.notify_all();
    // The outcome is told even though the window that asked is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told_.size() == 3; }, 10000));
    EXPECT_EQ(told_.last().text, QStringLiteral("Import complete: everything matches"));
    EXPECT_EQ(told_.last().informative,
              QStringLiteral("250 receipts imported, 0 were already in this library."));
    EXPECT_FALSE(held->stopAsked);
    // One run in all: the two refused attempts did not reach the importer.
    EXPECT_EQ(held->runs, 1);
    EXPECT_FALSE(model().importProgress());
}

TEST_F(MenuBarTest, backUpNowShowsWorkingAWhileAtLeastThenNothingThenTheOutcome)
{
    using namespace std::chrono_literals;
    // A plain object is enough, as the test looks only at whether the same one arrives at the
    // backup function.
    auto backups = std::make_shared<QObject>();
    LibraryBootstrap::Environment env;
    env.backupsFolder = [this] {
        return core::StorageResult<QString>(dir_.filePath(QStringLiteral("Backups")));
    };
    env.hooks.makeFolderServices = [backups](const core::LibraryLocation&, const QString&,
                                             ui::CaptureCoordinator&, const std::function<void()>&) {
        SessionHooks::FolderServices services;
        services.backups = backups;
        return services;
    };
    int takes = 0;
    std::optional<QString> failure;
    QObject* backedUp = nullptr;
    // Set before start(), which copies it. It refers to the local variables, so the values the
    // loop below assigns take effect at the next backup.
    backUpNow_ = [&](QObject& target, std::function<void(std::optional<QString>)> done) {
        backedUp = &target;
        // Answers later, as a real backup does. The callback and the failure are copied into the
        // timer, since this function has returned by then. A precise timer is used because a
        // coarse one may fire early and the checks compare milliseconds.
        QTimer::singleShot(takes, Qt::PreciseTimer, [done, failure] { done(failure); });
    };
    start(true, std::move(env));
    ASSERT_EQ(commands_->activeBackups(), backups.get());
    ASSERT_TRUE(commands_->action(Item::backUpNow)->isEnabled());
    // Shorter times for the test: the working state lasts at least 200 ms, and then 50 ms pass
    // with nothing shown before the outcome appears.
    commands_->setBackupTiming({200ms, 50ms});

    QElapsedTimer clock;
    QList<std::pair<std::optional<ui::ManualBackup>, qint64>> seen;
    // Keeps the value and the time of each change, as the states replace one another and the
    // earlier ones could not be read afterwards.
    QObject::connect(&model(), &ui::LibraryModel::manualBackupChanged, &model(), [&] {
        seen.append({model().manualBackup(), clock.elapsed()});
    });
    struct Case {
        int takes;
        std::optional<QString> failure;
        ui::ManualBackup outcome;
    };
    // One backup shorter and one longer than the 200 ms minimum: after 10 ms the working state has
    // to last on, after 300 ms the backup itself sets the length.
    for (const Case& c : {Case{10, std::nullopt, ui::ManualBackup::done()},
                          Case{300, QStringLiteral("The disk is full."),
                               ui::ManualBackup::failed(QStringLiteral("The disk is full."))}}) {
        SCOPED_TRACE(c.takes);
        takes = c.takes;
        failure = c.failure;
        seen.clear();
        QSignalSpy changed(&model(), &ui::LibraryModel::manualBackupChanged);
        clock.start();
        commands_->action(Item::backUpNow)->trigger();
        EXPECT_EQ(backedUp, backups.get());
        // Goes on until three changes are in or 2 seconds pass without one. The expected three are
        // working, nothing, outcome.
        while (seen.size() < 3 && changed.wait(2000)) {
        }
        ASSERT_EQ(seen.size(), 3);
        EXPECT_EQ(seen[0].first, ui::ManualBackup::working());
        EXPECT_FALSE(seen[1].first.has_value());
        // The bound is 200 for the 10 ms backup and 300 for the 300 ms one.
        EXPECT_GE(seen[1].second, std::max(200, c.takes)) << "working lasts the backup, and 0.2 s at least";
        // One millisecond below the 50 set above, because the times are whole milliseconds.
        EXPECT_GE(seen[2].second - seen[1].second, 49);
        EXPECT_EQ(seen[2].first, c.outcome);
    }
}

TEST_F(MenuBarTest, theKeyLibraryWindowExportsPrintsAndImportsCSV)
{
    auto owned = std::make_unique<SheetWindow>();
    // Ownership moves into window_ with start(), and this pointer keeps the window's own type at
    // hand.
    SheetWindow* window = owned.get();
    start(true, {}, std::move(owned));
    EXPECT_FALSE(commands_->action(Item::print)->isEnabled()) << "no window of this library";
    // Can only be assigned now, as the model exists once start() has made the library ready.
    window->model = &model();
    window->show();
    QApplication::setActiveWindow(window);
    // Works the items out anew, so that the check does not depend on when the window's activation
    // is noticed.
    commands_->update();
    for (Item item : {Item::print, Item::exportMenu, Item::exportExcel, Item::exportCSV, Item::exportPDF,
                      Item::exportOriginals})
        EXPECT_TRUE(commands_->action(item)->isEnabled());
    commands_->action(Item::exportPDF)->trigger();
    commands_->action(Item::print)->trigger();
    EXPECT_EQ(window->calls, (QStringList{QStringLiteral("export 2"), QStringLiteral("print")}));

    chosen_ = {dir_.filePath(QStringLiteral("bank.csv"))};
    commands_->action(Item::importCSV)->trigger();
    EXPECT_EQ(window->calls.last(), QStringLiteral("csv bank.csv"));
    EXPECT_EQ(choosers_.last().mode, LibraryCommands::Chooser::Mode::oneFile);
    EXPECT_TRUE(told_.isEmpty()) << "the window shows the CSV import sheet";
    // The same file and window as before, but the window now reports that it cannot read it, so
    // the command has to speak up itself.
    window->readsCSV = false;
    commands_->action(Item::importCSV)->trigger();
    ASSERT_EQ(told_.size(), 1);
    EXPECT_EQ(told_.first().text, QStringLiteral("This file could not be read as CSV"));
    EXPECT_EQ(told_.first().informative,
              QStringLiteral(
                  "Save it from your spreadsheet app as CSV (comma or semicolon separated) and try again."));
}

TEST_F(MenuBarTest, confirmAndNextLeavesTheConfirmationToTheInspectorWhileItIsShown)
{
    start(true);
    seed();
    model().setShowsInspector(true);
    model().setSelection({receipts_[0]});
    // The request is a counter, so the test compares it with its earlier value and not with a
    // fixed number.
    const qint64 before = model().confirmRequest();
    commands_->action(Item::confirmAndNext)->trigger();
    EXPECT_EQ(model().confirmRequest(), before + 1);
    // The bare window has no inspector to act on the request, so the receipt stays as it was. This
    // shows that the command did not confirm it itself.
    EXPECT_EQ(model().receiptsWithIDs({receipts_[0]}).first()->reviewState(), core::ReviewState::needsReview);
}

TEST_F(MenuBarTest, undoAndRedoTakeTheWindowsChangesBackAndForth)
{
    start(true);
    seed();
    // The seeding is not the person's to undo.
    QCoreApplication::processEvents();
    // Comes after the event loop has run: an undo step is complete only at the end of its event,
    // and clearing earlier could leave the seeding behind as a step.
    model().mainContext().undoManager()->removeAllActions();
    EXPECT_FALSE(commands_->action(Item::undo)->isEnabled()) << "nothing done yet";
    EXPECT_FALSE(commands_->action(Item::redo)->isEnabled());

    const QString store = model().container()->path();
    // Asks the SQLite file directly, so a change counts only once it is saved and not when it is
    // merely in memory.
    const auto deletedAt = [&] {
        return testsupport::sqliteShell(
                   store, QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL"))
            .toInt();
    };
    // One receipt is deleted by seed(), so the count should go 1, 2 after the deletion, 1 after
    // undo and 2 after redo.
    const int before = deletedAt();
    actions().deleteOrRestore({receipts_[0]});
    ASSERT_TRUE(QTest::qWaitFor([&] { return deletedAt() == before + 1; }));
    // The step is complete at the end of the event that made it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(commands_->action(Item::undo)->isEnabled());

    commands_->action(Item::undo)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return deletedAt() == before; })) << "undone and saved";
    EXPECT_TRUE(commands_->action(Item::redo)->isEnabled());
    commands_->action(Item::redo)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return deletedAt() == before + 1; })) << "redone and saved";
}

TEST_F(MenuBarTest, theEditMenuOffersTheAgentsStepsByName)
{
    start(true);
    seed();
    QCoreApplication::processEvents();
    // Clears the seeding from the history, so the titles below name the agent's steps alone.
    model().mainContext().undoManager()->removeAllActions();
    ui::AgentService agents(app_->bootstrap().defaults(), QStringLiteral("unused.sock"));
    // Runs one agent tool by its name and waits for the answer. The reply is held by shared_ptr
    // because the answer may come after this function has given up waiting.
    const auto perform = [&](const char* tool, const QByteArray& json) {
        auto reply = std::make_shared<std::optional<agent::AgentReply>>();
        // The catalog entry and the parsed JSON are dereferenced directly, so the name must be in
        // the catalog and the text must be valid JSON.
        ui::AgentCommands::perform(*agent::AgentCatalog::tool(QString::fromUtf8(tool)),
                                   *foundation::json::parse(json), agent::AgentAccess::change, model(),
                                   nullptr, &agents,
                                   ui::AgentAnswer([reply](agent::AgentReply given) { *reply = given; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 10000)) << tool << " never answered";
        return reply->value_or(agent::AgentReply{});
    };
    const QString id = foundation::uuid::toString(receipts_[0]);
    ASSERT_TRUE(perform("delete_receipts", QByteArray(R"({"receipts": [")" + id.toUtf8() + R"("]})")).result);
    // Ends the step before the next tool runs, so deleting and adding become two steps with titles
    // of their own.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands_->action(Item::undo)->text(), QStringLiteral("Undo Delete Receipt"));
    // Two empty entries make two receipts, and the count goes into the title: "Add 2 Receipts".
    ASSERT_TRUE(perform("add_receipts", R"({"receipts": [{}, {}]})").result);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands_->action(Item::undo)->text(), QStringLiteral("Undo Add 2 Receipts"));

    // The person's Undo takes the agent's step back; the agent then has none.
    commands_->action(Item::undo)->trigger();
    QCoreApplication::processEvents();
    // Taking back the last step brings the one before it to the top: Undo names the deletion again
    // and Redo the adding.
    EXPECT_EQ(commands_->action(Item::undo)->text(), QStringLiteral("Undo Delete Receipt"));
    EXPECT_EQ(commands_->action(Item::redo)->text(), QStringLiteral("Redo Add 2 Receipts"));
    // The step on top is the agent's own deletion, yet it is refused: the person has used Undo
    // since, and the agent may not go on from there.
    EXPECT_EQ(
        perform("undo", "{}").error.value_or(QString()),
        QStringLiteral("There's no agent's change to undo. The person may have changed something since: "
                       "they can use Undo in Tallyworth."));
}

// The Edit items of a library window: in a text field they edit its text;
// on receipts only while the list has the focus.
class MenuBarEditTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        // The base comes first, because start() needs the folder and the settings it makes.
        MenuBarTest::SetUp();
        start(true);
        seed();
        model().setScope(Scope::all());
        // A coordinator of its own, handed to this window; the one that belongs to the bootstrap
        // is a different object.
        capture_ = std::make_unique<ui::CaptureCoordinator>(model());
        // The window takes ownership through setCentralWidget(), so nothing here deletes it.
        library_ = new ui::LibraryWindow(model(), actions(), capture_.get());
        window_->setCentralWidget(library_);
        window_->resize(1240, 780);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        // Focus is given to widgets of the active window, so the tests can wait for a focus widget
        // only after this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // The clipboard is shared by the whole process, and text left by an earlier test would
        // enable Paste.
        QApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        // The library window uses the coordinator, and the coordinator was given the model. They
        // go in that order, and the base then takes down the application that owns the model; its
        // own reset of the window finds nothing left.
        window_.reset();
        capture_.reset();
        MenuBarTest::TearDown();
    }

    // Finds an item of the second menu, Edit, by its exact title with the ampersand. A missing one
    // is reported and null is returned.
    QAction* edit(const QString& title) const
    {
        for (QAction* action : window_->menuBar()->actions().at(1)->menu()->actions()) {
            if (action->text() == title)
                return action;
        }
        ADD_FAILURE() << "no Edit item " << title.toStdString();
        return nullptr;
    }

    // The Edit menu as it opens now.
    void openEditMenu() const { Q_EMIT window_->menuBar()->actions().at(1)->menu()->aboutToShow(); }

    QLineEdit* searchText() const { return library_->toolbar()->searchField()->lineEdit(); }
    QTableView* table() const { return library_->receiptList()->table(); }

    // Keys go where the application sends them: to the focus widget.
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focused = QApplication::focusWidget();
        // Without a focus widget there is nowhere to send the key, which points to a setup problem
        // and not to the command.
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    }

    // Receipts not in Recently Deleted, read from the store.
    int kept()
    {
        // seed() leaves two of its three receipts undeleted, so this starts at 2. As it reads the
        // file, a deletion shows up only after it is saved.
        return testsupport::sqliteShell(
                   model().container()->path(),
                   QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL"))
            .toInt();
    }

    std::unique_ptr<ui::CaptureCoordinator> capture_;
    // Owned by window_ as its central widget and gone once that is reset.
    ui::LibraryWindow* library_ = nullptr;
};

TEST_F(MenuBarEditTest, inAFocusedTextFieldTheItemsEditItsText)
{
    const int before = kept();
    // A receipt is selected too, so a command that went to the list by mistake would show in the
    // count at the end.
    model().setSelection({receipts_[0]});
    searchText()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == searchText(); }, 5000));
    searchText()->setText(QStringLiteral("Travel"));
    // Selects three characters from position 0, "Tra".
    searchText()->setSelection(0, 3);

    openEditMenu();
    for (const char* title : {"Cu&t", "&Copy", "&Delete", "Select &All"})
        EXPECT_TRUE(edit(QString::fromUtf8(title))->isEnabled()) << title;
    // Step by step: copying puts "Tra" on the clipboard, cutting leaves "vel", selecting all and
    // pasting replaces that with "Tra", and selecting all and deleting leaves the field empty.
    edit(QStringLiteral("&Copy"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Tra"));
    edit(QStringLiteral("Cu&t"))->trigger();
    EXPECT_EQ(searchText()->text(), QStringLiteral("vel"));
    edit(QStringLiteral("Select &All"))->trigger();
    EXPECT_EQ(searchText()->selectedText(), QStringLiteral("vel"));
    edit(QStringLiteral("&Paste"))->trigger();
    EXPECT_EQ(searchText()->text(), QStringLiteral("Tra"));
    edit(QStringLiteral("Select &All"))->trigger();
    edit(QStringLiteral("&Delete"))->trigger();
    EXPECT_EQ(searchText()->text(), QString());

    // The receipts were never touched.
    EXPECT_EQ(kept(), before);
    // Triggering the items must not take the focus from the field, or the next one would act on
    // something else.
    EXPECT_EQ(QApplication::focusWidget(), searchText());
}

// The items are worked out at every key; the clipboard, which the window
// system is asked for, only once after each of its changes.
TEST_F(MenuBarEditTest, pasteFollowsTheClipboardWhichIsAskedOnceAfterEachChange)
{
    auto* editing = window_->findChild<EditCommands*>();
    ASSERT_TRUE(editing);
    QAction* paste = edit(QStringLiteral("&Paste"));
    searchText()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == searchText(); }, 5000));
    openEditMenu();
    EXPECT_FALSE(paste->isEnabled()) << "nothing on the clipboard";
    // The number of reads so far; the checks below count on from it.
    const int reads = editing->clipboardReads();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C})
        pressKey(key);
    openEditMenu();
    EXPECT_EQ(searchText()->text(), QStringLiteral("abc"));
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_EQ(editing->clipboardReads(), reads) << "typing asks nothing of the clipboard";

    // Text copied, here or by another program: Paste at once, asked once.
    QApplication::clipboard()->setText(QStringLiteral("Corner"));
    // The menu is not opened again first: the item follows the clipboard's own change.
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(editing->clipboardReads(), reads + 1);
    pressKey(Qt::Key_D);
    openEditMenu();
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(editing->clipboardReads(), reads + 1);
    paste->trigger();
    // Three letters typed before the copy, one after it, then the pasted word: "abc", "d" and
    // "Corner".
    EXPECT_EQ(searchText()->text(), QStringLiteral("abcdCorner"));

    // A read-only field takes nothing, whatever the clipboard holds.
    searchText()->setReadOnly(true);
    openEditMenu();
    EXPECT_FALSE(paste->isEnabled());
    searchText()->setReadOnly(false);
    openEditMenu();
    EXPECT_TRUE(paste->isEnabled());

    // A picture is no text for the field; the list takes it in as a receipt
    // where there is a library to take it.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QApplication::clipboard()->setImage(picture);
    EXPECT_FALSE(paste->isEnabled());
    const int afterPicture = editing->clipboardReads();
    // The text was the first change and the picture is the second, so two reads in all.
    EXPECT_EQ(afterPicture, reads + 2);
    table()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table(); }, 5000));
    openEditMenu();
    // Whether the list can take a picture depends on the application having a capture target here,
    // so the test works out which answer to expect.
    const bool takes = app_->delegate().captureTarget() != nullptr;
    EXPECT_EQ(paste->isEnabled(), takes);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Up);
    openEditMenu();
    EXPECT_EQ(paste->isEnabled(), takes);
    // With a target, the list needs one more read to see whether the content suits it, and that
    // answer then serves for the key presses and the menu opened again. Without a target nothing
    // is read.
    EXPECT_EQ(editing->clipboardReads(), afterPicture + (takes ? 1 : 0));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(paste->isEnabled());
}

TEST_F(MenuBarEditTest, inTheFocusedListSelectAllAndDeleteActOnTheReceipts)
{
    const int before = kept();
    table()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table(); }, 5000));
    model().setSelection({});
    openEditMenu();
    EXPECT_FALSE(edit(QStringLiteral("Cu&t"))->isEnabled());
    EXPECT_FALSE(edit(QStringLiteral("&Copy"))->isEnabled());
    EXPECT_FALSE(edit(QStringLiteral("&Delete"))->isEnabled()) << "nothing selected";
    EXPECT_TRUE(edit(QStringLiteral("Select &All"))->isEnabled());

    edit(QStringLiteral("Select &All"))->trigger();
    // Collected as a set, since a selection has no order.
    QSet<QUuid> listed;
    for (const auto& row : model().rows())
        listed.insert(row->id());
    EXPECT_EQ(model().selection(), listed);

    model().setSelection({receipts_[0]});
    openEditMenu();
    ASSERT_TRUE(edit(QStringLiteral("&Delete"))->isEnabled());
    edit(QStringLiteral("&Delete"))->trigger();
    // The deletion is saved a little later, so the store is asked until the count is one lower.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept() == before - 1; }, 5000));
    EXPECT_TRUE(model().receiptsWithIDs({receipts_[0]}).first()->deletedAt().has_value())
        << "to Recently Deleted, as the list's Delete key does";
}

TEST_F(MenuBarEditTest, copyPutsTheSelectedReceiptsTextOnTheClipboardInTheListsOrder)
{
    table()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table(); }, 5000));
    QList<QUuid> listed;
    for (const auto& row : model().rows())
        listed.append(row->id());
    ASSERT_GE(listed.size(), 2);
    // Given in reverse, and a set keeps no order anyway, so the order in the copied text has to
    // come from the list.
    model().setSelection({listed[1], listed[0]});
    openEditMenu();
    ASSERT_TRUE(edit(QStringLiteral("&Copy"))->isEnabled()) << "receipts are selected in the focused list";
    EXPECT_FALSE(edit(QStringLiteral("Cu&t"))->isEnabled()) << "nothing takes cut receipts in again";
    edit(QStringLiteral("&Copy"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), ui::receiptDragText({listed[0], listed[1]}));
    // Reads the text back, to show that the ids and their order survive the way over the
    // clipboard.
    EXPECT_EQ(ui::parseReceiptDragText(QApplication::clipboard()->text()),
              (QList<QUuid>{listed[0], listed[1]}));

    // The key does the same, for a selection made since the menu was last
    // open and with the focus where it was.
    QApplication::clipboard()->clear();
    model().setSelection({});
    openEditMenu();
    // Copy is off when the menu was last worked out, and Qt ignores the shortcut of a disabled
    // action. The key below can work only if the item follows the new selection without the menu
    // being opened.
    ASSERT_FALSE(edit(QStringLiteral("&Copy"))->isEnabled());
    model().setSelection({listed[0]});
    ASSERT_EQ(QApplication::focusWidget(), table());
    pressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), ui::receiptDragText({listed[0]}));
}

TEST_F(MenuBarEditTest, theKeysOfTheItemsGoWhereTheFocusIs)
{
    const int before = kept();
    searchText()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == searchText(); }, 5000));
    searchText()->setText(QStringLiteral("Travel"));
    // Two receipts are selected while the field has the focus, so keys that reached the list would
    // change the count.
    model().setSelection({receipts_[0], receipts_[1]});
    pressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(searchText()->selectedText(), QStringLiteral("Travel"));
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(searchText()->text(), QString());
    EXPECT_EQ(kept(), before) << "the keys edited the text only";

    // Editing the text opened the suggestions, which the offscreen platform
    // (unlike a desktop) makes the active window.
    QApplication::setActiveWindow(window_.get());
    // The search text was just emptied, so the table may need a moment to be shown, and a hidden
    // widget cannot take the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table()->isVisible(); }, 5000));
    table()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table(); }, 5000));
    model().setSelection({receipts_[1]});
    // The same key as above now acts on the receipt, as the focus is in the list.
    pressKey(Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept() == before - 1; }, 5000));
}

TEST_F(MenuBarEditTest, findGivesTheSearchFieldTheKeyboardWithItsTextSelected)
{
    searchText()->setText(QStringLiteral("Travel"));
    // Moves the focus away from the field, so that Find has something to do. The text set before
    // stays and should end up selected, ready to be typed over.
    table()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table(); }, 5000));
    ASSERT_TRUE(commands_->action(Item::find)->isEnabled());
    commands_->action(Item::find)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == searchText(); }, 5000));
    EXPECT_EQ(searchText()->selectedText(), QStringLiteral("Travel"));

    // Ctrl+F from the list does the same.
    table()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table(); }, 5000));
    pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == searchText(); }, 5000));
}

} // namespace
} // namespace qb::app
