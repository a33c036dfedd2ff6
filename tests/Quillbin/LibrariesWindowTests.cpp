/*
 * Drives the Libraries window and the library commands of the File menu against library packages
 * on disk, and checks the widgets, the registry and the SQLite stores behind them. The fixture's
 * registry, paths and recorded requests (opened_, panels_, alerts_) are the state the tests share
 * with the code they call. A window test makes its libraries first, then the window, and waits for
 * the counts before it looks at a row. Tests that drop receipts also set static directory hooks
 * before the window is made and reset them at the end.
 */
#include "LibraryWindowsFixture.h"

#include "Quillbin/Libraries/LibrariesTableModel.h"
#include "Quillbin/Libraries/LibrariesWindow.h"
#include "Quillbin/Libraries/LibraryFileCommands.h"

#include "QBUI/WindowModel/LibraryDirectory.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragSession.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Receipt.h"

#include "SqliteShell.h"
#include "WidgetTexts.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace qb::app {
namespace {

// Matches the whole title, the “…” included, and gives null when no action has it. Callers use the
// result directly, so a title changed in the menu has to change in these tests too.
QAction* item(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Separators become "-", so one list comparison covers the titles, their order and their grouping.
// The text is the raw one, in which an ampersand of a name is doubled.
QStringList texts(const QMenu& menu)
{
    QStringList all;
    for (const QAction* action : menu.actions())
        all.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return all;
}

// Adds the window under test to the fixture, and helpers that read its cells and the stores behind
// them.
class LibrariesWindowTest : public testsupport::LibraryWindowsTest {
protected:
    // The callback for Show in Files only notes the path in revealed_, so no file manager opens
    // during a test. It holds this, so the window must go before the fixture does.
    std::unique_ptr<LibrariesWindow> makeWindow()
    {
        auto window = std::make_unique<LibrariesWindow>(
            *registry_, openWindow(), [this](const QString& path) { revealed_.append(path); });
        window->resize(620, 380);
        return window;
    }

    // Shows the window and waits for the counts it reads.
    void showAndCount(LibrariesWindow& window)
    {
        // The spy is there before show(), because the first count may be reported while the window
        // is being shown. wait() sees only signals that come after it is called; the second half
        // of the condition covers one that came earlier.
        QSignalSpy counted(&window, &LibrariesWindow::recounted);
        window.show();
        ASSERT_TRUE(counted.wait(10000) || !counted.isEmpty());
        // One recount signal is not taken as the end: the rows are read only when no count is
        // running. A failed assertion here leaves this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.isCounting(); }, 10000));
    }

    // Column 0 is the name, 1 the place and 2 the count. A count that could not be made reads as
    // an empty string, which differs from "0".
    QString cell(LibrariesWindow& window, int row, int column)
    {
        return window.tableModel().index(row, column).data().toString();
    }

    // Sessions of the libraries open, as the Libraries window finds them.
    void listOpenSessions()
    {
        // The hooks are static and the lambda holds this, so a test that calls this helper must
        // end with resetHooks(). The list is built from the registry whenever the lambda runs, not
        // once here.
        ui::LibraryDirectory::setHooks(ui::LibraryDirectory::openWindows([this] {
            QList<ui::LibraryDirectory::OpenWindow> open;
            for (LibrarySession* session : registry_->sessions())
                open.append({LibraryIdentifier::text(session->id()), session->name(), &session->model()});
            return open;
        }));
    }

    // The receipts of the library not in Recently Deleted, from its store.
    QString storedCount(const QUuid& library)
    {
        // Asks the store file and not the model, so only saved changes are counted. Whitespace
        // around the number is dropped to let it compare as plain text.
        return qb::testsupport::sqliteShell(
                   core::LibraryLocation{paths_.value(library)}.storeURL(),
                   QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL"))
            .trimmed();
    }

    QStringList revealed_;
};

// File libraries are listed latest first. They are made as Shop, Archive, Gone, Broken and so
// appear as Broken, Gone, Archive, Shop below the main library; opening a session for Shop does
// not move it up.
TEST_F(LibrariesWindowTest, ListsTheMainLibraryThenEveryKnownFileWithPlaceAndCount)
{
    registry_->setMainName(QStringLiteral("Household"));
    const QString mainFolder = dir_.filePath(QStringLiteral("Main"));
    // The main library gets a store of its own here, so that row 0 has something to count.
    auto mainLibrary = core::LibraryFile::createLibrary(
        mainFolder, QStringLiteral("Main"), QStringLiteral("3.1"), core::RegionProfile::unitedStates,
        foundation::Locale(QStringLiteral("en_US")), false);
    ASSERT_TRUE(mainLibrary.ok());
    registry_->setMainLocation(core::LibraryLocation{mainFolder});
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    // A library in a folder of another name shows that folder, "Shop Books", as its place instead
    // of "On This Computer".
    const QString elsewhere = dir_.filePath(QStringLiteral("Shop Books"));
    QDir().mkpath(elsewhere);
    const QUuid archive = makeLibrary(QStringLiteral("Archive"), elsewhere);
    const QUuid gone = makeLibrary(QStringLiteral("Gone"));
    // Only the package goes. The registry still knows the library, so its row stays, marked as not
    // found and without a count.
    ASSERT_TRUE(QDir(paths_.value(gone)).removeRecursively());
    // A store that is no database counts nothing, not 0.
    const QUuid broken = makeLibrary(QStringLiteral("Broken"));
    QFile store(core::LibraryLocation{paths_.value(broken)}.storeURL());
    // The file is overwritten but still exists, so this row keeps its place "On This Computer";
    // only its count is empty. That tells a damaged library from a missing one.
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write(QByteArray(8192, 'z'));
    store.close();
    // Two receipts in the shop, one of them deleted.
    registry_->openSession(shop);
    ASSERT_TRUE(registry_->session(shop));
    // Both references belong to the session, so they are good only while the shop stays open in
    // the registry.
    ui::LibraryModel& model = registry_->session(shop)->model();
    ui::ReceiptActions& actions = registry_->session(shop)->actions();
    actions.newReceipt();
    auto deleted = actions.newReceipt();
    // Deleting is a date on the receipt, not the removal of its row: the store then holds two
    // receipts, and the window has to show 1.
    deleted->setDeletedAt(foundation::Date::now());
    ASSERT_TRUE(model.saveNow().ok());

    auto window = makeWindow();
    // The tester checks the model at each change it announces and ends the run at the first broken
    // rule. It is attached before the window is shown, so the arrival of the counts is checked as
    // well.
    QAbstractItemModelTester tester(&window->tableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    showAndCount(*window);
    ASSERT_EQ(window->tableModel().rowCount(), 5);
    // Broken and Gone expect an empty count while Household and Archive expect "0": an unknown
    // count must not look like an empty library.
    const QStringList expected[] = {
        {QStringLiteral("Household"), QStringLiteral("On This Computer"), QStringLiteral("0")},
        {QStringLiteral("Broken"), QStringLiteral("On This Computer"), QString()},
        {QStringLiteral("Gone"), QStringLiteral("Not found"), QString()},
        {QStringLiteral("Archive"), QStringLiteral("Shop Books"), QStringLiteral("0")},
        {QStringLiteral("Shop"), QStringLiteral("On This Computer"), QStringLiteral("1")},
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ((QStringList{cell(*window, row, 0), cell(*window, row, 1), cell(*window, row, 2)}),
                  expected[row])
            << row;
    }
    // Row 2 is Gone and row 3 is Archive, so the flag and the reference are checked on rows whose
    // text was compared above.
    EXPECT_TRUE(window->tableModel().rows()[2].missing);
    EXPECT_EQ(window->tableModel().rows()[3].ref, LibraryRef::file(archive));
    // Nothing the window shows speaks of another system.
    EXPECT_EQ(qb::testsupport::textsOfAnotherSystem(qb::testsupport::allTexts(*window)), QStringList());

    // Counts stay as they were until the known list changes.
    actions.newReceipt();
    ASSERT_TRUE(model.saveNow().ok());
    // Gives a recount that should not happen the chance to show. The store now has two receipts
    // that are not deleted, yet the row must still say 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(*window, 4, 2), QStringLiteral("1"));
    QSignalSpy counted(window.get(), &LibrariesWindow::recounted);
    // A rename changes the known list, which starts a new count. Archive moves up to row 1, so the
    // shop's row is looked up by its reference afterwards.
    registry_->renameLibrary(LibraryRef::file(archive), QStringLiteral("Archive 2026"));
    ASSERT_TRUE(counted.wait(10000));
    EXPECT_EQ(cell(*window, 1, 0), QStringLiteral("Archive 2026")) << "renaming makes it the most recent";
    EXPECT_EQ(cell(*window, window->tableModel().rowOf(LibraryRef::file(shop)), 2), QStringLiteral("2"));
    // The store confirms the recounted number: three receipts were made and one has a deletion
    // date, which leaves 2.
    EXPECT_EQ(qb::testsupport::sqliteShell(
                  core::LibraryLocation{paths_.value(shop)}.storeURL(),
                  QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL")),
              QStringLiteral("2"));
}

TEST_F(LibrariesWindowTest, ButtonsFollowTheSelectionAndOpenShowsTheLibrarysWindow)
{
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    auto window = makeWindow();
    showAndCount(*window);
    EXPECT_FALSE(window->openButton()->isEnabled());
    EXPECT_FALSE(window->actionsButton()->isEnabled());
    // The key goes to the table itself, which must ignore it as long as no row is selected.
    QTest::keyClick(window->table(), Qt::Key_Return);
    EXPECT_TRUE(opened_.isEmpty()) << "Return opens nothing without a selection";

    window->setSelection(LibraryRef::file(shop));
    EXPECT_TRUE(window->openButton()->isEnabled());
    EXPECT_TRUE(window->actionsButton()->isEnabled());
    window->table()->setFocus();
    QTest::keyClick(window->table(), Qt::Key_Return);
    ASSERT_FALSE(opened_.isEmpty());
    // Each request to open a window is noted as the kind of window and the library's id. A file
    // library is asked for with its id, the main library below without one.
    EXPECT_EQ(opened_.last(),
              (std::pair<QString, std::optional<QUuid>>{QStringLiteral("file-library"), shop}));
    EXPECT_TRUE(registry_->hasOpenWindow()) << "the window's action was handed over first";

    // Double-clicking the main library's row brings up the main window.
    Q_EMIT window->table()->doubleClicked(window->tableModel().index(0, 0));
    // The signal is emitted directly with the index of row 0, so the check does not depend on
    // where the row is drawn.
    EXPECT_EQ(opened_.last(),
              (std::pair<QString, std::optional<QUuid>>{QStringLiteral("library"), std::nullopt}));
}

TEST_F(LibrariesWindowTest, LibraryMenusOfMainAndFileLibraries)
{
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    const QUuid gone = makeLibrary(QStringLiteral("Gone"));
    ASSERT_TRUE(QDir(paths_.value(gone)).removeRecursively());
    auto window = makeWindow();
    showAndCount(*window);

    // The menu is made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QMenu> main(window->libraryMenu(LibraryRef::main(), nullptr));
    EXPECT_EQ(texts(*main),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Rename…"), QStringLiteral("-"),
                           QStringLiteral("Save a Copy…"), QStringLiteral("New Library from This Setup…"),
                           QStringLiteral("-"), QStringLiteral("Show in Files")}));
    std::unique_ptr<QMenu> file(window->libraryMenu(LibraryRef::file(shop), nullptr));
    // A file library has two entries more than the main library, Remove from List and Move to
    // Trash; the main library can be neither removed nor trashed from here.
    EXPECT_EQ(texts(*file),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Rename…"), QStringLiteral("-"),
                           QStringLiteral("Save a Copy…"), QStringLiteral("New Library from This Setup…"),
                           QStringLiteral("-"), QStringLiteral("Show in Files"),
                           QStringLiteral("Remove from List"), QStringLiteral("Move to Trash…")}));
    EXPECT_TRUE(item(*file, QStringLiteral("Show in Files"))->isEnabled());
    item(*file, QStringLiteral("Show in Files"))->trigger();
    EXPECT_EQ(revealed_, QStringList{registry_->libraryURL(shop).value_or(QString())});
    std::unique_ptr<QMenu> missing(window->libraryMenu(LibraryRef::file(gone), nullptr));
    // The entry stays in the menu of a library whose package is gone, but it is disabled because
    // there is no package to show.
    EXPECT_FALSE(item(*missing, QStringLiteral("Show in Files"))->isEnabled());

    // Copies go through the registry's panel, with the window's action handed over.
    item(*file, QStringLiteral("Save a Copy…"))->trigger();
    item(*main, QStringLiteral("New Library from This Setup…"))->trigger();
    // The panels are recorded in the order asked for. A copy proposes the library's own name with
    // " copy" added, while a library made from a setup proposes "New Library" whatever its source
    // is called.
    ASSERT_EQ(panels_.size(), 2);
    EXPECT_EQ(panels_[0].proposedName, QStringLiteral("Shop copy"));
    EXPECT_EQ(panels_[1].proposedName, QStringLiteral("New Library"));
    EXPECT_TRUE(registry_->hasOpenWindow());

    // An open library is never removed from the list; once closed it can be.
    registry_->openSession(shop);
    // A new menu is made after the library has opened, so the check does not rely on an earlier
    // menu following the change.
    std::unique_ptr<QMenu> open(window->libraryMenu(LibraryRef::file(shop), nullptr));
    EXPECT_FALSE(item(*open, QStringLiteral("Remove from List"))->isEnabled());
    registry_->closeFileLibrary(shop);
    // The row about to be removed is selected on purpose: the selection must then fall back to the
    // main library rather than name a library that is no longer listed.
    window->setSelection(LibraryRef::file(shop));
    std::unique_ptr<QMenu> closed(window->libraryMenu(LibraryRef::file(shop), nullptr));
    item(*closed, QStringLiteral("Remove from List"))->trigger();
    EXPECT_FALSE(registry_->knownEntry(shop));
    EXPECT_TRUE(QFileInfo::exists(paths_.value(shop))) << "the package stays";
    EXPECT_EQ(window->selection(), LibraryRef::main());
}

TEST_F(LibrariesWindowTest, RenameAlertStartsWithTheNameAndRenamesThePackage)
{
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    auto window = makeWindow();
    showAndCount(*window);
    std::unique_ptr<QMenu> menu(window->libraryMenu(LibraryRef::file(shop), nullptr));
    item(*menu, QStringLiteral("Rename…"))->trigger();
    // The alert can be examined as soon as the action returns, so it must not block in an event
    // loop of its own.
    ASSERT_TRUE(window->renameAlert());
    EXPECT_EQ(window->renameAlert()->windowTitle(), QStringLiteral("Rename Library"));
    EXPECT_EQ(window->renameField()->text(), QStringLiteral("Shop"));
    EXPECT_EQ(window->renameField()->placeholderText(), QStringLiteral("Name"));
    // The spaces around the name are there to be trimmed: both the package's file name and the
    // name stored inside it must come out as "Corner Shop".
    window->renameField()->setText(QStringLiteral(" Corner Shop "));
    window->renameAlert()->accept();
    // Lets work queued by accepting the alert run before the files are looked at.
    QCoreApplication::processEvents();

    const QString renamed = libraries() + QStringLiteral("/Corner Shop.tallyworth");
    EXPECT_TRUE(QFileInfo::exists(renamed));
    // paths_ still holds the path from before the rename. It must be gone, because the package is
    // moved and not copied.
    EXPECT_FALSE(QFileInfo::exists(paths_.value(shop)));
    EXPECT_EQ(core::LibraryFileInfo::read(renamed)->name, QStringLiteral("Corner Shop"));
    EXPECT_EQ(cell(*window, 1, 0), QStringLiteral("Corner Shop"));

    // Cancelling renames nothing; the main library takes its name from the alert.
    std::unique_ptr<QMenu> main(window->libraryMenu(LibraryRef::main(), nullptr));
    item(*main, QStringLiteral("Rename…"))->trigger();
    ASSERT_TRUE(window->renameAlert());
    // No name was set for the main library in this test, so the field starts with the default one.
    EXPECT_EQ(window->renameField()->text(), QStringLiteral("Tallyworth"));
    window->renameField()->setText(QStringLiteral("Home"));
    window->renameAlert()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(registry_->mainName(), QStringLiteral("Tallyworth"));
}

TEST_F(LibrariesWindowTest, MoveToTrashAsksWithTheCountThenTrashesThePackage)
{
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    auto window = makeWindow();
    showAndCount(*window);
    window->setSelection(LibraryRef::file(shop));

    std::unique_ptr<QMenu> menu(window->libraryMenu(LibraryRef::file(shop), nullptr));
    item(*menu, QStringLiteral("Move to Trash…"))->trigger();
    ASSERT_TRUE(window->trashConfirmation());
    // The confirmation names the library in its text and puts the consequences in the informative
    // text. The count in it is 0 because the shop is empty and its count had arrived before the
    // menu was made.
    EXPECT_EQ(window->trashConfirmation()->text(), QStringLiteral("Move “Shop” to the Trash?"));
    EXPECT_EQ(
        window->trashConfirmation()->informativeText(),
        QStringLiteral("Its 0 receipts and their files go to the Trash with it. You can put it back from the "
                       "Trash until you empty it."));
    // Cancelling leaves everything, the selection too.
    window->trashConfirmation()->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(paths_.value(shop)));
    EXPECT_EQ(window->selection(), LibraryRef::file(shop));

    // The menu made before the cancelled attempt is used again, which shows that cancelling leaves
    // its action working and that a new confirmation comes up.
    item(*menu, QStringLiteral("Move to Trash…"))->trigger();
    ASSERT_TRUE(window->trashButton());
    window->trashButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(paths_.value(shop)));
    // The package goes under files and a record of the same name plus .trashinfo under info, the
    // layout of the freedesktop.org trash. File managers need the record to put the package back.
    EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/files/Shop.tallyworth/Library.store")));
    EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/info/Shop.tallyworth.trashinfo")));
    EXPECT_FALSE(registry_->knownEntry(shop));
    // Only the main library is left, and it takes over the selection from the row that went.
    EXPECT_EQ(window->tableModel().rowCount(), 1);
    EXPECT_EQ(window->selection(), LibraryRef::main());
    EXPECT_TRUE(alerts_.isEmpty());
}

TEST_F(LibrariesWindowTest, TrashMessageWithoutACountHasNoNumber)
{
    // Without a count the sentence is worded differently instead of showing a 0 or a gap, so a
    // library that could not be counted makes no claim about its receipts.
    EXPECT_EQ(
        LibrariesWindow::trashMessage(std::nullopt),
        QStringLiteral("Its receipts and files go to the Trash with it. You can put it back from the Trash "
                       "until you empty it."));
    // The number is written without a group separator: 1234, not 1,234.
    EXPECT_EQ(
        LibrariesWindow::trashMessage(1234),
        QStringLiteral("Its 1234 receipts and their files go to the Trash with it. You can put it back from "
                       "the Trash until you empty it."));
}

// The copy modifier is the one of library windows: Ctrl copies; Alt, like
// no modifier, moves.
TEST_F(LibrariesWindowTest, DroppedReceiptsMoveIntoTheRowsLibraryButNotIntoTheirOwn)
{
    const QUuid home = makeLibrary(QStringLiteral("Home"));
    const QUuid work = makeLibrary(QStringLiteral("Work"));
    registry_->openSession(home);
    registry_->openSession(work);
    ASSERT_TRUE(registry_->session(home) && registry_->session(work));
    ui::LibraryModel& from = registry_->session(home)->model();
    ui::ReceiptActions& fromActions = registry_->session(home)->actions();
    // One receipt for each case below, so that each case drags one that is still in Home.
    const std::shared_ptr<core::Receipt> receipts[] = {fromActions.newReceipt(), fromActions.newReceipt(),
                                                       fromActions.newReceipt()};
    ASSERT_TRUE(from.saveNow().ok());
    listOpenSessions();
    auto window = makeWindow();
    showAndCount(*window);
    // Rows are looked up by library, not by number, because their order depends on which library
    // was used last.
    const LibrariesRow& homeRow =
        window->tableModel().rows()[window->tableModel().rowOf(LibraryRef::file(home))];
    const LibrariesRow& workRow =
        window->tableModel().rows()[window->tableModel().rowOf(LibraryRef::file(work))];
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL");
    const auto receiptsIn = [&](const QUuid& library) {
        return qb::testsupport::sqliteShell(core::LibraryLocation{paths_.value(library)}.storeURL(), count);
    };
    // The expected counts add up from case to case, starting at 3 in Home and 0 in Work. Moving
    // gives 2 and 1, copying leaves Home at 2 and makes Work 2, and moving with Alt ends at 1 and
    // 3.
    const struct {
        Qt::KeyboardModifiers modifiers;
        QString home;
        QString work;
    } cases[] = {
        {Qt::NoModifier, QStringLiteral("2"), QStringLiteral("1")},
        {Qt::ControlModifier, QStringLiteral("2"), QStringLiteral("2")},
        {Qt::AltModifier, QStringLiteral("1"), QStringLiteral("3")},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].modifiers.toInt());
        const QUuid id = receipts[i]->id();
        // Each round records a new drag, with its source and its receipt, before anything is
        // dropped.
        ui::ReceiptDragSession::record(&fromActions, {id}, foundation::Date::now());
        QMimeData data;
        data.setText(ui::receiptDragText({id}));
        // The same drag is refused by its own library first and must still be accepted by the
        // other one afterwards.
        EXPECT_FALSE(window->dropReceipts(homeRow, data, cases[i].modifiers))
            << "not into the library they came from";
        ASSERT_TRUE(window->dropReceipts(workRow, data, cases[i].modifiers));
        // The drop returns before the transfer is over. Home is read only when Work has the
        // receipt and the source has stopped transferring, so a half-done move is not counted.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return receiptsIn(work) == cases[i].work && !fromActions.isTransferring(); }, 10000))
            << receiptsIn(work).toStdString();
        EXPECT_EQ(receiptsIn(home), cases[i].home);
    }
    ui::LibraryDirectory::resetHooks();
}

TEST_F(LibrariesWindowTest, ADropMovesOnlyTheDragsOwnReceipts)
{
    const QUuid home = makeLibrary(QStringLiteral("Home"));
    const QUuid work = makeLibrary(QStringLiteral("Work"));
    registry_->openSession(home);
    registry_->openSession(work);
    ASSERT_TRUE(registry_->session(home) && registry_->session(work));
    ui::ReceiptActions& fromActions = registry_->session(home)->actions();
    const auto dragged = fromActions.newReceipt();
    const auto other = fromActions.newReceipt();
    const auto third = fromActions.newReceipt();
    // The name marks the dragged receipt, so that the one that arrives can be told from the other
    // two.
    dragged->setMerchantName(QStringLiteral("Dragged"));
    ASSERT_TRUE(registry_->session(home)->model().saveNow().ok());
    listOpenSessions();
    auto window = makeWindow();
    showAndCount(*window);
    const LibrariesRow& workRow =
        window->tableModel().rows()[window->tableModel().rowOf(LibraryRef::file(work))];

    // Text naming other receipts than the drag's, dropped while the drag is
    // recent: nothing leaves its library.
    ui::ReceiptDragSession::record(&fromActions, {dragged->id()}, foundation::Date::now());
    QMimeData foreign;
    foreign.setText(ui::receiptDragText({other->id(), third->id()}));
    QSignalSpy ended(&fromActions, &ui::ReceiptActions::transferEnded);
    // The result is not checked, because what matters is that no transfer starts and nothing
    // arrives, whatever the drop reports.
    window->dropReceipts(workRow, foreign, Qt::NoModifier);
    // Twenty rounds of the event loop let a transfer that was started by mistake show itself.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(fromActions.isTransferring());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(storedCount(work), QStringLiteral("0"));

    // A drop that carries no text is the drag itself: its receipt moves.
    QMimeData bare;
    // The refused text must not have used up the drag: the same recorded drag is still there for
    // this drop.
    ASSERT_TRUE(window->dropReceipts(workRow, bare, Qt::NoModifier));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedCount(work) == QStringLiteral("1") && !fromActions.isTransferring(); }, 10000));
    // This query leaves out the deletion date on purpose: it would also find a receipt that should
    // not have come over.
    const QString moved = qb::testsupport::sqliteShell(core::LibraryLocation{paths_.value(work)}.storeURL(),
                                                       QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT"));
    EXPECT_EQ(moved.trimmed(), QStringLiteral("Dragged"));
    EXPECT_EQ(storedCount(home), QStringLiteral("2"));
    ui::LibraryDirectory::resetHooks();
}

TEST_F(LibrariesWindowTest, ADragBegunWhileADroppedTransferRunsKeepsItsSource)
{
    const QUuid home = makeLibrary(QStringLiteral("Home"));
    const QUuid work = makeLibrary(QStringLiteral("Work"));
    registry_->openSession(home);
    registry_->openSession(work);
    ASSERT_TRUE(registry_->session(home) && registry_->session(work));
    ui::ReceiptActions& fromActions = registry_->session(home)->actions();
    const auto dropped = fromActions.newReceipt();
    const auto next = fromActions.newReceipt();
    ASSERT_TRUE(registry_->session(home)->model().saveNow().ok());
    listOpenSessions();
    auto window = makeWindow();
    showAndCount(*window);
    const LibrariesRow& workRow =
        window->tableModel().rows()[window->tableModel().rowOf(LibraryRef::file(work))];
    // One time is kept for both drags, so the second is exactly one second later however fast the
    // test runs.
    const foundation::Date start = foundation::Date::now();
    ui::ReceiptDragSession::record(&fromActions, {dropped->id()}, start);
    QMimeData data;
    data.setText(ui::receiptDragText({dropped->id()}));
    QSignalSpy ended(&fromActions, &ui::ReceiptActions::transferEnded);
    ASSERT_TRUE(window->dropReceipts(workRow, data, Qt::NoModifier));

    // The next drag begins before the dropped receipt has arrived.
    ui::ReceiptDragSession::record(&fromActions, {next->id()}, start.addingSeconds(1));
    // wait() sees only signals from now on, so it also proves that the transfer was still running
    // when the second drag was recorded.
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_EQ(qb::testsupport::sqliteShell(
                  core::LibraryLocation{paths_.value(work)}.storeURL(),
                  QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL")),
              QStringLiteral("1"))
        << "the dropped receipt arrived";

    // The end of a transfer may clear only the drag it belongs to. If it cleared whatever was
    // recorded, the drag now under way would lose its source and could not be dropped.
    EXPECT_EQ(ui::ReceiptDragSession::source(), &fromActions);
    EXPECT_EQ(ui::ReceiptDragSession::ids(), QList<QUuid>{next->id()});
    ui::LibraryDirectory::resetHooks();
}

class LibraryFileCommandsTest : public testsupport::LibraryWindowsTest {};

TEST_F(LibraryFileCommandsTest, ItemsFollowTheNewItemsAndRecentListsTheKnownLibraries)
{
    QMenu file;
    file.addAction(QStringLiteral("New Tag…"));
    QAction* importFiles = file.addAction(QStringLiteral("Import Files…"));
    // The commands go in before Import Files, the action passed as the anchor, and bring a
    // separator that sets them off from New Tag.
    LibraryFileCommands commands(file, importFiles, *registry_, openWindow());
    QStringList titles;
    for (const QAction* action : file.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("New Tag…"), QStringLiteral("-"), QStringLiteral("New Library…"),
                           QStringLiteral("Open Library…"), QStringLiteral("Open Recent Library"),
                           QStringLiteral("Libraries…"), QStringLiteral("Save a Copy of Library…"),
                           QStringLiteral("New Library from This Setup…"), QStringLiteral("Import Files…")}));
    EXPECT_EQ(commands.libraries()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // With no known file library there is nothing to list, so the submenu itself is disabled until
    // the first one is made.
    EXPECT_FALSE(commands.openRecent()->menuAction()->isEnabled());

    const QUuid first = makeLibrary(QStringLiteral("R&D"));
    const QUuid second = makeLibrary(QStringLiteral("Shop"));
    EXPECT_TRUE(commands.openRecent()->menuAction()->isEnabled());
    // Qt reads a single ampersand in a menu title as the mark of a shortcut letter, so "R&D" has
    // to be written "R&&D" to be shown as named.
    EXPECT_EQ(texts(*commands.openRecent()), (QStringList{QStringLiteral("Shop"), QStringLiteral("R&&D")}));
    registry_->renameLibrary(LibraryRef::file(first), QStringLiteral("Research"));
    EXPECT_EQ(texts(*commands.openRecent()),
              (QStringList{QStringLiteral("Research"), QStringLiteral("Shop")}));

    // The rename has put Research first, so index 1 is now Shop, and the request must carry the id
    // of Shop.
    commands.openRecent()->actions().value(1)->trigger();
    EXPECT_EQ(opened_.first(),
              (std::pair<QString, std::optional<QUuid>>{QStringLiteral("file-library"), second}));
    commands.libraries()->trigger();
    EXPECT_EQ(opened_.last(),
              (std::pair<QString, std::optional<QUuid>>{QStringLiteral("libraries"), std::nullopt}));
}

TEST_F(LibraryFileCommandsTest, CopiesActOnTheFrontLibraryElseTheMainLibrary)
{
    QMenu file;
    LibraryFileCommands commands(file, nullptr, *registry_, openWindow());
    registry_->setMainName(QStringLiteral("Household"));
    // Only a window without a library in front: the main library.
    QWidget libraries;
    // front_ lists windows from the front backwards, with addresses as numbers. This one belongs
    // to no library, so the command falls back to the main library.
    front_ = {reinterpret_cast<quintptr>(&libraries)};
    commands.saveCopy()->trigger();
    ASSERT_EQ(panels_.size(), 1);
    EXPECT_EQ(panels_[0].title, QStringLiteral("Save a Copy of “Household”"));
    EXPECT_TRUE(registry_->hasOpenWindow());

    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* window = showWindow(shop);
    // With the shop's window ahead of the other one, the command acts on the shop. The title names
    // the source library, while the proposed name does not depend on it.
    front_ = {reinterpret_cast<quintptr>(window), reinterpret_cast<quintptr>(&libraries)};
    commands.newFromSetup()->trigger();
    ASSERT_EQ(panels_.size(), 2);
    EXPECT_EQ(panels_[1].title, QStringLiteral("New Library from the Setup of “Shop”"));
    EXPECT_EQ(panels_[1].proposedName, QStringLiteral("New Library"));
}

} // namespace
} // namespace qb::app
