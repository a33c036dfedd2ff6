/*
 * Drives file library windows over the fixture's registry and checks what the window shows, what
 * the registry holds and what the defaults record. Showing a window opens a session for its
 * library, and its content goes from opening to either library or failed. Closing the window ends
 * the session and takes the library out of "libraryFiles.openAtQuit", unless prepareForQuit() came
 * first; reopenAtLaunch() reads that list back. Much of this runs from queued events, so the tests
 * process events, or wait with a time limit, between an action and its check. The later tests put
 * a whole QuillbinApp over the same registry to cover menus, file opening and quitting.
 */
#include "LibraryWindowsFixture.h"

#include "Quillbin/Libraries/LibraryWindowFrame.h"
#include "Quillbin/Libraries/LibraryWindows.h"
#include "Quillbin/Shell/LegacyImport.h"
#include "Quillbin/Shell/QuillbinApp.h"
#include "Quillbin/Shell/SessionServices.h"

#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryLocation.h"
#include "QBCore/Storage/PendingRestore.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "SqliteShell.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qb::app {
namespace {

using Content = FileLibraryWindow::Content;

// Adds to the shared fixture the one step that both restore tests need: a library with a restore
// already waiting, set up before any window opens it.
class FileLibraryWindowTest : public testsupport::LibraryWindowsTest {
protected:
    // A backup of library `id`, asked to be restored at its next open by a
    // copy of the application that has ended; answers the backup's folder.
    QString backedUpForRestore(const QUuid& id)
    {
        // The folder is derived from the library's id below "Backups". The last test expects a
        // session's backup coordinator to use the folder that this same function gives.
        const QString own =
            core::LibraryBackup::backupsFolderOfLibraryFile(id, dir_.filePath(QStringLiteral("Backups")));
        const auto backup = core::LibraryBackup::createBackup(
            paths_.value(id), own, core::LibraryBackup::Kind::manual, foundation::Date::now());
        // ASSERT_TRUE returns without a value, so it cannot be used in a function that answers a
        // QString. The failure is recorded here, an empty path is returned, and the callers stop
        // on it with their own ASSERT_FALSE(backup.isEmpty()).
        EXPECT_TRUE(backup.ok());
        if (!backup.ok())
            return {};
        // The request carries the id of the process that made it. Adding 1000000 to our own id,
        // for example 4321 to 1004321, gives an id that is not this process's, so the request does
        // not look like our own.
        EXPECT_TRUE(core::LibraryBackup::requestRestoreOfLibraryFile(
                        backup->path, paths_.value(id), qint32(QCoreApplication::applicationPid()) + 1000000,
                        foundation::Date::now())
                        .ok());
        return backup->path;
    }
};

// The button of `box` with the title `text`, if any.
QAbstractButton* buttonOf(const QMessageBox* box, const QString& text)
{
    // Titles are compared exactly as text() gives them, so a mnemonic ampersand in a button's
    // title would keep it from matching. The null answer must be checked before click(), as the
    // tests do for the first use of a title.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST_F(FileLibraryWindowTest, ShowsProgressThenTheLibraryOfItsSessionUnderItsName)
{
    const QUuid id = makeLibrary(QStringLiteral("Shop & Co"));
    // The window is made directly here so that its state between show() and the first round of
    // events can be seen.
    auto* window = new FileLibraryWindow(id, *registry_, openWindow());
    windows_.insert(id, window);
    window->show();
    // show() alone does not open the library: the window first shows a progress bar, and the
    // opening happens once events run.
    EXPECT_EQ(window->content(), Content::opening);
    EXPECT_TRUE(window->centralWidget()->findChild<QProgressBar*>());
    EXPECT_EQ(window->minimumSize(), QSize(900, 480));

    QCoreApplication::processEvents();
    ASSERT_EQ(window->content(), Content::library);
    ASSERT_TRUE(registry_->session(id));
    ASSERT_TRUE(window->libraryWindow());
    // The addresses are compared, not the contents: the window has to work on the session's own
    // model, as a second model of the same store would not see the session's unsaved changes.
    EXPECT_EQ(&window->libraryWindow()->model(), &registry_->session(id)->model());
    EXPECT_EQ(window->libraryWindow()->model().defaultsSuffix(), LibraryIdentifier::defaultsSuffix(id));
    // The title is the library's name followed by " — On This Computer". The ampersand in the name
    // must come through unchanged.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Shop & Co — On This Computer"));
    // The window registered itself, and its open library is recorded.
    EXPECT_EQ(registry_->windowLibraries().value(reinterpret_cast<quintptr>(window)), LibraryRef::file(id));
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList()),
              QVariantList{LibraryIdentifier::text(id)});

    // The spaces around the new name are dropped: "  Shop 2027 " shows as "Shop 2027". No events
    // are processed in between, so the open window has to take the new name during the call
    // itself.
    registry_->renameLibrary(LibraryRef::file(id), QStringLiteral("  Shop 2027 "));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Shop 2027 — On This Computer"));
}

TEST_F(FileLibraryWindowTest, ALibraryThatCannotOpenShowsWhyAndTheWayToTheLibrariesWindow)
{
    const QUuid id = makeLibrary(QStringLiteral("Broken"));
    // A store that is no database.
    QFile store(core::LibraryLocation{paths_.value(id)}.storeURL());
    // Truncate empties the store before the text is written. The package and its store file still
    // exist, so the failure comes from the content and not from a missing file.
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("not a database at all, just some bytes that are long enough to be read as a header");
    store.close();

    FileLibraryWindow* window = showWindow(id);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->content(), Content::failed);
    // The reason is copied now, because the registry forgets it when the window closes. One label
    // has to show exactly this text.
    const auto failure = registry_->failure(id);
    ASSERT_TRUE(failure);
    QStringList texts;
    for (const QLabel* label : window->centralWidget()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("This library can’t be opened")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(*failure));
    // The failed window keeps the minimum size it has while opening, so it does not shrink to its
    // few labels.
    EXPECT_EQ(window->minimumSize(), QSize(900, 480));

    // The button is looked up by its title. If several had the same title the last one would be
    // taken, and if none has it the null pointer stops the test before click().
    QPushButton* show = nullptr;
    for (QPushButton* button : window->centralWidget()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Show Libraries"))
            show = button;
    }
    ASSERT_TRUE(show);
    show->click();
    // The button does not make a window itself. It calls the registry's window-opening action with
    // the scene "libraries" and no library id, and the fixture records that call in opened_.
    EXPECT_EQ(opened_.last(),
              (std::pair<QString, std::optional<QUuid>>{QStringLiteral("libraries"), std::nullopt}));

    // Closing forgets the failure; a later window tries again.
    window->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(registry_->failure(id));
    // The pointer serves only as the number under which the window was registered. It is not
    // followed, since closing may already have deleted the window.
    EXPECT_FALSE(registry_->windowLibraries().contains(reinterpret_cast<quintptr>(window)));
}

TEST_F(FileLibraryWindowTest, ClosingTheWindowClosesTheSessionButNotWhileQuitting)
{
    const QUuid first = makeLibrary(QStringLiteral("First"));
    const QUuid second = makeLibrary(QStringLiteral("Second"));
    FileLibraryWindow* one = showWindow(first);
    showWindow(second);
    ASSERT_TRUE(registry_->session(first));
    ASSERT_TRUE(registry_->session(second));
    // Both libraries are on the list before anything closes, so the single entry expected below
    // shows that closing removed exactly one.
    ASSERT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList()).size(), 2);

    ASSERT_TRUE(one->close());
    QCoreApplication::processEvents();
    // An ordinary close ends the session and takes its library off the list at once, so the next
    // launch does not bring back a library that the user closed.
    EXPECT_FALSE(registry_->session(first));
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList()),
              QVariantList{LibraryIdentifier::text(second)});

    // This must come before the close. From here on a closing window leaves its session and the
    // stored list alone; otherwise the windows that close during quitting would empty the list and
    // nothing would reopen at the next launch.
    registry_->prepareForQuit();
    ASSERT_TRUE(window(second)->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(registry_->session(second)) << "quitting keeps the session";
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList()),
              QVariantList{LibraryIdentifier::text(second)});
}

// Another program makes the library refuse every change of a receipt:
// closing its window does not drop the change unasked. Cancel keeps the
// window and the change, Try Again asks again while the store still
// refuses and saves and closes once it takes the change, Close Anyway
// closes without it.
TEST_F(FileLibraryWindowTest, ClosingWithChangesThatCannotBeSavedAsksFirst)
{
    // The first round (false) uses the library "First" and ends with Try Again, the second (true)
    // uses "Second" and ends with Close Anyway. Each round has its own library, so the trigger and
    // the receipt of one cannot affect the other.
    for (const bool anyway : {false, true}) {
        SCOPED_TRACE(anyway ? "Close Anyway" : "Try Again");
        const QUuid id = makeLibrary(anyway ? QStringLiteral("Second") : QStringLiteral("First"));
        // A QPointer turns null when the window is deleted, which is how the waits below notice
        // that it has really closed.
        QPointer<FileLibraryWindow> window = showWindow(id);
        ASSERT_TRUE(window);
        LibrarySession* session = registry_->session(id);
        ASSERT_TRUE(session);
        objectstore::ModelContext& context = session->model().mainContext();
        auto receipt = core::Receipt::make(foundation::Decimal(5), QStringLiteral("EUR"));
        context.insert(receipt);
        // The receipt is saved before the trigger exists, so its row is already in the store. The
        // trigger refuses updates only, and the later change of the merchant's name is therefore
        // the write that fails.
        ASSERT_TRUE(session->model().saveNow().ok());
        const QString store = core::LibraryLocation{paths_.value(id)}.storeURL();
        qb::testsupport::sqliteShell(store,
                                     QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN "
                                                    "SELECT RAISE(ABORT, 'refused here'); END;"));
        // This change exists only in memory so far. It is what closing the window would lose.
        receipt->setMerchantName(QStringLiteral("Hardware Store"));
        // The alert is asked for anew at each call, since every refused close brings up another
        // box. The window must have an alert at that moment, which the tests assert before using
        // the lambda.
        const auto button = [&](const QString& text) { return buttonOf(window->unsavedAlert(), text); };

        // close() answers false straight away while the question is still showing. The box does
        // not block, so the test can press its buttons itself.
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(window->unsavedAlert());
        EXPECT_EQ(window->unsavedAlert()->text(), QStringLiteral("Your latest changes could not be saved"));
        EXPECT_TRUE(window->unsavedAlert()->informativeText().startsWith(
            QStringLiteral("Closing now loses them. Make sure the disk has free space, then try again. (")));
        // The text raised by the trigger has to reach the alert, so that the user learns the
        // store's own reason and not only the general advice.
        EXPECT_TRUE(window->unsavedAlert()->informativeText().contains(QStringLiteral("refused here")));
        ASSERT_TRUE(button(QStringLiteral("Cancel")));
        button(QStringLiteral("Cancel"))->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->unsavedAlert());
        // Cancel leaves everything as it was: the same session object, the window without an
        // alert, and the change still pending in the context.
        EXPECT_EQ(registry_->session(id), session);
        EXPECT_TRUE(context.hasChanges());

        EXPECT_FALSE(window->close());
        ASSERT_TRUE(window->unsavedAlert());
        if (anyway) {
            ASSERT_TRUE(button(QStringLiteral("Close Anyway")));
            button(QStringLiteral("Close Anyway"))->click();
            // The window may be deleted some time after the click, so the test waits up to five
            // seconds for the QPointer to turn null.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
            EXPECT_FALSE(registry_->session(id));
            // Reading the store from outside shows what is really on disk. One row without a
            // merchant's name means that the receipt is still there and only the unsaved name was
            // given up.
            EXPECT_EQ(
                qb::testsupport::sqliteShell(store, QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE "
                                                                   "ZMERCHANTNAME IS NULL")),
                QStringLiteral("1"));
            continue;
        }
        // Still refused: asked again.
        QPointer<QMessageBox> first = window->unsavedAlert();
        // The new alert is recognised by not being the first one. The wait also needs an alert to
        // exist, because while none is shown a null pointer would differ from the first box too
        // and end the wait early.
        button(QStringLiteral("Try Again"))->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window && window->unsavedAlert() && window->unsavedAlert() != first; }, 5000));
        // Taking changes again: saved, then closed.
        qb::testsupport::sqliteShell(store, QStringLiteral("DROP TRIGGER refuse"));
        // With the trigger gone the same button now saves the change, and the window closes
        // without another question.
        button(QStringLiteral("Try Again"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
        EXPECT_FALSE(registry_->session(id));
        // The name is read from the store and not from the model, so this proves that the change
        // was written before the session ended.
        EXPECT_EQ(qb::testsupport::sqliteShell(store, QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT")),
                  QStringLiteral("Hardware Store"));
    }
}

// An import into the library runs on when it is not asked to stop; asked to,
// it ends its batch while the window stays usable, tells how it ended, and
// the window closes then.
TEST_F(FileLibraryWindowTest, ClosingWhileAnImportRunsAsksFirstAndStopsItWithoutWaitingForIt)
{
    const QUuid id = makeLibrary(QStringLiteral("Imports"));
    QPointer<FileLibraryWindow> window = showWindow(id);
    ASSERT_TRUE(window);
    LibrarySession* session = registry_->session(id);
    ASSERT_TRUE(session);

    // A handshake between the test and the thread that runs the import. The runner sets started,
    // the test sets released, and both flags are read and written only under the mutex.
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool released = false;
    };
    // Shared with the runner, which keeps its own reference. If an assertion ends the test early,
    // the import may still be waiting on these members, and they must outlive the test's local
    // variables.
    auto held = std::make_shared<Held>();
    const LegacyImportRunner runner =
        [held](const legacyimport::LegacyImporter&, std::shared_ptr<objectstore::ModelContainer>,
               const ImportProgressFunction&, const std::atomic_bool& cancel) -> LegacyImportResult {
        // Stands in for the real import: it reports that it has begun and then holds until
        // released, for ten seconds at most, so that a failing test cannot hang for ever. It looks
        // at cancel only after the hold, so a stopped import keeps running for a while, like one
        // that has to finish its batch.
        std::unique_lock lock(held->mutex);
        held->started = true;
        held->changed.notify_all();
        held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->released; });
        if (cancel)
            return LegacyImportFailure{std::nullopt, QStringLiteral("The import was stopped.")};
        return legacyimport::ImportReport{};
    };
    QList<LibraryCommands::Message> told;
    ASSERT_TRUE(LegacyImport::start(
        session->model(), runner, legacyimport::LegacySource{dir_.filePath(QStringLiteral("Old"))},
        dir_.filePath(QStringLiteral("data")),
        [&](QWidget*, const LibraryCommands::Message& message) { told.append(message); },
        [] { return nullptr; }));
    {
        // Waits until the runner is inside its hold, so the window is closed during an import and
        // not before one. The predicate also covers a runner that began before this wait did. The
        // surrounding block frees the mutex, which the runner needs to wake up.
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->started; }));
    }
    const auto button = [&](const QString& text) { return buttonOf(window->importAlert(), text); };

    EXPECT_FALSE(window->close());
    ASSERT_TRUE(window->importAlert());
    EXPECT_EQ(window->importAlert()->text(), QStringLiteral("A library is being imported into “Imports”"));
    ASSERT_TRUE(button(QStringLiteral("Keep Open")));
    button(QStringLiteral("Keep Open"))->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window);
    // Keep Open must neither end the session nor stop the import.
    EXPECT_EQ(registry_->session(id), session);
    EXPECT_TRUE(LegacyImport::running(session->model()));

    EXPECT_FALSE(window->close());
    ASSERT_TRUE(window->importAlert());
    // The runner is still held and is released only further down. If closing waited for the
    // import, this step would last until the ten-second hold ran out, far over the limit of 2000
    // milliseconds.
    QElapsedTimer clicked;
    clicked.start();
    button(QStringLiteral("Stop Import and Close"))->click();
    QCoreApplication::processEvents();
    EXPECT_LT(clicked.elapsed(), 2000) << "the window waited for the import";
    ASSERT_TRUE(window) << "the window stays until the import has stopped";
    // The stop has been asked for but not yet carried out: the import still counts as running, and
    // its session must stay open because the import works on that session's model.
    EXPECT_TRUE(LegacyImport::running(session->model())->isStopping());
    {
        // The flag is set under the mutex so that the runner cannot check it, find it false and
        // then miss the notification just before it goes to sleep.
        std::lock_guard lock(held->mutex);
        held->released = true;
    }
    held->changed.notify_all();
    // Nobody closes the window a second time: the end of the import finishes the close that was
    // asked for earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 10000));
    EXPECT_FALSE(registry_->session(id));
    // Exactly one message is told, and it speaks of a stopped import, so the outcome is neither
    // lost nor told twice when the window goes with it.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front().text, QStringLiteral("The import was stopped"));
}

TEST_F(FileLibraryWindowTest, EachLibraryComesBackAtItsOwnFrame)
{
    const QUuid first = makeLibrary(QStringLiteral("First"));
    const QUuid second = makeLibrary(QStringLiteral("Second"));
    FileLibraryWindow* one = showWindow(first);
    FileLibraryWindow* two = showWindow(second);
    // The two frames differ in position and size, so a frame given to the wrong library would show
    // up.
    one->setGeometry(60, 70, 1000, 600);
    two->setGeometry(300, 200, 1100, 700);
    QCoreApplication::processEvents();
    // The frames are read back after events have run, as the window system may adjust what was
    // asked for. The comparison is with what the windows really had.
    const QRect oneFrame = one->geometry();
    const QRect twoFrame = two->geometry();
    // Closing stores a frame that has not come to rest yet.
    one->close();
    two->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(defaults_->text(LibraryWindowFrame::key(first)));
    EXPECT_TRUE(defaults_->text(LibraryWindowFrame::key(second)));

    // The libraries are reopened in the opposite order. A frame remembered by the order of
    // opening, and not by the library's id, would land on the wrong window here.
    FileLibraryWindow* again = showWindow(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->geometry() == twoFrame; }, 5000))
        << again->geometry().width() << "x" << again->geometry().height();
    FileLibraryWindow* againOne = showWindow(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return againOne->geometry() == oneFrame; }, 5000));
}

TEST_F(FileLibraryWindowTest, TheMainLibrarysWindowWritesNoFrame)
{
    // A plain widget is enough, since attachWindow() works on any window. It is attached as the
    // main library's window and then moved, which gives a stored frame something to record.
    QWidget main;
    LibraryWindows::attachWindow(*registry_, main, LibraryRef::main());
    main.show();
    main.move(80, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(registry_->windowLibraries().value(reinterpret_cast<quintptr>(&main)), LibraryRef::main());
    // No key at all may carry the prefix for library files' frames, though the window itself is
    // registered like the others.
    for (const QString& key : defaults_->keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("libraryFiles.frame."))) << key.toStdString();
}

TEST_F(FileLibraryWindowTest, TrashingTheLibraryClosesItsWindow)
{
    const QUuid id = makeLibrary(QStringLiteral("Old"));
    QPointer<FileLibraryWindow> window = showWindow(id);
    ASSERT_EQ(window->content(), Content::library);
    registry_->moveLibraryToTrash(id);
    QCoreApplication::processEvents();
    // processEvents() leaves deletions asked for with deleteLater() pending when no event loop is
    // running, so they are sent by hand. Without this the QPointer could still be set although the
    // window is on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(registry_->session(id));
    // The Trash keeps the package under "files" and a record of it under "info", with ".trashinfo"
    // added to the package's full name.
    EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/files/Old.tallyworth")));
    EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/info/Old.tallyworth.trashinfo")));
}

// The library stays closed when the Trash refuses it, and its window goes.
TEST_F(FileLibraryWindowTest, WhenTheTrashRefusesTheLibraryItsWindowClosesWithIt)
{
    // The flag is set before makeRegistry(), so that the registry used from here on is built with
    // the refusal in force.
    trashRefuses_ = true;
    makeRegistry();
    const QUuid id = makeLibrary(QStringLiteral("Kept"));
    QPointer<FileLibraryWindow> window = showWindow(id);
    ASSERT_EQ(window->content(), Content::library);
    registry_->moveLibraryToTrash(id);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "no window waits for ever on a library that stays closed";
    EXPECT_FALSE(registry_->session(id));
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front().message, QStringLiteral("The library couldn’t be moved to the Trash."));
    // The library is closed but not lost: its package is still in its place and the registry still
    // knows it, so it can be opened again.
    EXPECT_TRUE(QFileInfo::exists(paths_.value(id)));
    EXPECT_TRUE(registry_->knownEntry(id));
}

// The drive is back and the same package is opened again: the window that
// said it could not be opened opens it now.
TEST_F(FileLibraryWindowTest, AWindowThatCouldNotOpenItsLibraryOpensItWhenThePackageIsOpenedAgain)
{
    const QUuid id = makeLibrary(QStringLiteral("Travels"));
    const QString package = paths_.value(id);
    const QString away = dir_.filePath(QStringLiteral("Away.tallyworth"));
    // Renaming the package plays the part of a drive that is gone: the registry knows the library,
    // but nothing is at its path.
    ASSERT_TRUE(QDir().rename(package, away));
    FileLibraryWindow* window = showWindow(id);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->content(), Content::failed);

    ASSERT_TRUE(QDir().rename(away, package));
    registry_->openLibrary(package);
    ASSERT_TRUE(alerts_.isEmpty()) << alerts_.front().informative.toStdString();
    // The local variable hides the fixture's window() method, hence the "this". The address must
    // be the same: a second window would leave the failed one standing beside it.
    EXPECT_EQ(this->window(id), window) << "the same window comes forward";
    // The window may need more than one round of events to get from the failure to the library, so
    // this waits for the content to change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->content() == Content::library; }, 5000))
        << "still " << int(window->content());
    EXPECT_TRUE(registry_->session(id));
}

// A restore carried out (or refused) as the library opened is told even
// when the library then cannot be opened.
TEST_F(FileLibraryWindowTest, ARestoreAtOpenIsToldAlsoWhenTheLibraryThenFailsToOpen)
{
    const QUuid id = makeLibrary(QStringLiteral("Kept"));
    const QString backup = backedUpForRestore(id);
    ASSERT_FALSE(backup.isEmpty());
    // Both the backup and the library are damaged meanwhile.
    for (const QString& folder : {backup, paths_.value(id)}) {
        // With the backup unreadable the restore cannot succeed, and with the library's own store
        // unreadable there is nothing to fall back on. Both the restore and the opening have
        // something to report, each in its own place.
        QFile store(core::LibraryLocation{folder}.storeURL());
        ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(QByteArray(8192, 'z'));
    }

    FileLibraryWindow* window = showWindow(id);
    ASSERT_EQ(window->content(), Content::failed);
    // The registry holds the restore's message apart from the failure. The window shows the
    // failure as its content and the message in an alert on top.
    ASSERT_TRUE(registry_->restoreMessage(id));
    QMessageBox* alert = window->restoreAlert();
    ASSERT_TRUE(alert) << "the restore's outcome is told over the failure";
    EXPECT_EQ(alert->text(), *registry_->restoreMessage(id));
    alert->accept();
    QCoreApplication::processEvents();
    // The message stays in the registry until the alert is dismissed, and is dropped then, so
    // another window does not tell it again.
    EXPECT_FALSE(registry_->restoreMessage(id));
}

TEST_F(FileLibraryWindowTest, ReopenAtLaunchOpensTheLibrariesOpenAtQuitOnce)
{
    const QUuid first = makeLibrary(QStringLiteral("First"));
    const QUuid second = makeLibrary(QStringLiteral("Second"));
    // A well-formed id that belongs to no library, for an entry whose library the registry does
    // not know.
    const QUuid forgotten = QUuid::createUuid();
    const QString other = dir_.filePath(QStringLiteral("Elsewhere"));
    QDir().mkpath(other);
    // This library is created directly on disk, outside the registry and its usual folder. Only
    // the "openLibrary" setting used at the end can lead to it.
    const QUuid byArgument = [&] {
        auto created = core::LibraryFile::createLibrary(
            other + QStringLiteral("/Given.tallyworth"), QStringLiteral("Given"), QStringLiteral("3.1 (412)"),
            core::RegionProfile::unitedStates, foundation::Locale(QStringLiteral("en_US")), false);
        return created.ok() ? created->libraryID : QUuid();
    }();
    // One launch: the two stored settings it starts from, and the libraries that must be opened,
    // in that order.
    struct Case {
        QString atLaunch;
        QVariant openAtQuit;
        QList<QUuid> reopened;
    };
    // Of these four entries two survive: the text that is no id and the unknown id are skipped,
    // which leaves second and then first, in the stored order.
    const QVariantList stored{LibraryIdentifier::text(second), QStringLiteral("not a uuid"),
                              LibraryIdentifier::text(forgotten), LibraryIdentifier::text(first)};
    // Only "main" turns reopening off; an empty or unknown setting reopens as usual. A text that
    // is no known id costs just its own entry, but a value that is not text, such as 42, makes the
    // whole list unusable, so even the valid first library is not reopened.
    const Case cases[] = {
        {QString(), stored, {second, first}},
        {QStringLiteral("anything"), stored, {second, first}},
        {QStringLiteral("main"), stored, {}},
        {QString(), QStringLiteral("not a list"), {}},
        {QString(), QVariantList{LibraryIdentifier::text(first), 42}, {}},
    };
    for (const Case& c : cases) {
        makeRegistry();
        opened_.clear();
        defaults_->setValue(QStringLiteral("libraryFiles.atLaunch"), c.atLaunch);
        defaults_->setValue(QStringLiteral("libraryFiles.openAtQuit"), c.openAtQuit);
        // Without a window-opening action the call must not mark the work as done, or the later
        // call that has the action would open nothing.
        LibraryWindows::reopenAtLaunch(*registry_);
        EXPECT_TRUE(opened_.isEmpty()) << "nothing before a window-opening action exists";
        EXPECT_FALSE(registry_->reopened());

        registry_->setOpenWindow([this](const QString& scene, const std::optional<QUuid>& value) {
            opened_.append({scene, value});
        });
        // The second call must add nothing. Were it to run again, the expected pair second, first
        // would appear twice in opened_.
        LibraryWindows::reopenAtLaunch(*registry_);
        LibraryWindows::reopenAtLaunch(*registry_);
        QList<std::pair<QString, std::optional<QUuid>>> expected;
        for (const QUuid& id : c.reopened)
            expected.append({QStringLiteral("file-library"), id});
        EXPECT_EQ(opened_, expected) << c.atLaunch.toStdString();
    }

    // "openLibrary" opens its package at every launch while it is set.
    defaults_->remove(QStringLiteral("libraryFiles.openAtQuit"));
    defaults_->setValue(QStringLiteral("openLibrary"), other + QStringLiteral("/Given.tallyworth"));
    // Each round makes a new registry, as a new launch would. The setting is still there
    // afterwards, which is why the second launch opens the same library again.
    for (int launch = 0; launch < 2; ++launch) {
        makeRegistry();
        opened_.clear();
        registry_->setOpenWindow([this](const QString& scene, const std::optional<QUuid>& value) {
            opened_.append({scene, value});
        });
        LibraryWindows::reopenAtLaunch(*registry_);
        EXPECT_EQ(opened_, (QList<std::pair<QString, std::optional<QUuid>>>{
                               {QStringLiteral("file-library"), byArgument}}));
        EXPECT_TRUE(defaults_->contains(QStringLiteral("openLibrary")));
    }
}

TEST_F(FileLibraryWindowTest, ALibraryOpenedForAnAgentIsRecordedOnceAWindowShowsIt)
{
    const QUuid id = makeLibrary(QStringLiteral("Agent"));
    // An agent's request opens the library without a window. It is kept apart in
    // openForAgentsOnly() and not written to the list, so a library the user never saw does not
    // come up at the next launch.
    ASSERT_TRUE(registry_->openForAgents(LibraryIdentifier::text(id)));
    EXPECT_TRUE(registry_->openForAgentsOnly().contains(id));
    EXPECT_TRUE(
        defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList()).isEmpty());

    // Showing a window turns the agent's library into an ordinary open one: it leaves the
    // agents-only set and joins the stored list.
    showWindow(id);
    EXPECT_FALSE(registry_->openForAgentsOnly().contains(id));
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList()),
              QVariantList{LibraryIdentifier::text(id)});
}

TEST_F(FileLibraryWindowTest, AttachingTheSameWindowTwiceKeepsOneRegistration)
{
    const QUuid id = makeLibrary(QStringLiteral("Once"));
    QWidget window;
    LibraryWindows::attachWindow(*registry_, window, LibraryRef::file(id));
    LibraryWindows::attachWindow(*registry_, window, LibraryRef::file(id));
    // Attaching again finds the existing frame keeper. A second one would store the same window's
    // frame twice and add another registration.
    EXPECT_EQ(window.findChildren<LibraryWindowFrame*>().size(), 1);
    EXPECT_EQ(registry_->windowLibraries().size(), 1);
}

TEST_F(FileLibraryWindowTest, ARestoreCarriedOutAtOpenIsToldOnce)
{
    const QUuid id = makeLibrary(QStringLiteral("Kept"));
    const QString backup = backedUpForRestore(id);
    ASSERT_FALSE(backup.isEmpty());

    FileLibraryWindow* window = showWindow(id);
    ASSERT_EQ(window->content(), Content::library);
    ASSERT_TRUE(registry_->restoreMessage(id));
    QMessageBox* alert = window->restoreAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Restore"));
    EXPECT_EQ(alert->text(), *registry_->restoreMessage(id));
    // The alert is rejected here, while the test with the damaged store accepts it. Both ways must
    // clear the message.
    alert->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(registry_->restoreMessage(id)) << "dismissed in any way, it is gone";

    window->close();
    QCoreApplication::processEvents();
    // The request was used up by the first opening, so opening the library again neither restores
    // it nor tells anything.
    FileLibraryWindow* again = showWindow(id);
    EXPECT_FALSE(again->restoreAlert());
}

// The application over the fixture's registry, its main library in the
// temporary folder.
std::unique_ptr<QuillbinApp> startApp(foundation::Defaults& defaults, LibraryRegistry& registry,
                                      const QString& folder)
{
    defaults.setValue(QStringLiteral("onboardingCompleted"), true);
    LibraryBootstrap::Environment env;
    // The defaults and the registry are passed by address and must outlive the application. In the
    // tests they belong to the fixture, while the application is a local variable and is destroyed
    // first.
    env.defaults = &defaults;
    env.location = core::LibraryLocation{folder + QStringLiteral("/Main")};
    // The folder is captured by value because the function is kept in the environment and can be
    // called after startApp() has returned, when the reference parameter may no longer be valid.
    env.backupsFolder = [folder] {
        return core::StorageResult<QString>(folder + QStringLiteral("/Backups"));
    };
    env.now = [] { return foundation::Date::now(); };
    env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
    QuillbinApp::Platform platform;
    platform.registry = &registry;
    // Messages are swallowed, so that no dialog stops the test to wait for an answer.
    platform.tell = [](QWidget*, const QString&, const QString&) {};
    auto app = std::make_unique<QuillbinApp>(std::move(env), platform);
    app->bootstrap().continueFromWelcome();
    return app;
}

TEST_F(FileLibraryWindowTest, BackUpNowInALibraryFilesWindowBacksUpThatLibrary)
{
    // The services are set before the library opens, because its session gets its backup
    // coordinator from them.
    registry_->setSessionServices(librarySessionServices(*defaults_));
    auto app = startApp(*defaults_, *registry_, dir_.path());
    ASSERT_EQ(app->bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    app->libraryWindow();
    QCoreApplication::processEvents();
    const QUuid id = makeLibrary(QStringLiteral("Shop"));
    app->openWindow(QStringLiteral("file-library"), id);
    QCoreApplication::processEvents();
    auto* window = qobject_cast<FileLibraryWindow*>(app->scenes().window(QStringLiteral("file-library"), id));
    ASSERT_TRUE(window && registry_->session(id));
    auto* backups = qobject_cast<ui::BackupCoordinator*>(registry_->session(id)->backups());
    ASSERT_TRUE(backups);
    // The menu bar acts on the library of the active window, so the library file's window has to
    // be active before the command runs.
    QApplication::setActiveWindow(window);

    QAction* backUpNow = nullptr;
    for (QAction* action : window->menuBar()->actions().first()->menu()->actions()) {
        if (action->text() == QLatin1String("Back Up Now"))
            backUpNow = action;
    }
    ASSERT_TRUE(backUpNow);
    // The menu is never popped up, so its signal is emitted by hand. Items that are brought up to
    // date as the menu opens are then current before isEnabled() is asked.
    window->menuBar()->actions().first()->menu()->aboutToShow();
    ASSERT_TRUE(backUpNow->isEnabled());
    backUpNow->trigger();
    // Both conditions are needed: a backup may be listed while the coordinator is still working,
    // and the checks below want the finished state.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backups->backups().size() == 1 && !backups->isWorking(); }, 30000));
    EXPECT_TRUE(backups->backups().front().path.startsWith(backups->folder()));
    auto* mainBackups = qobject_cast<ui::BackupCoordinator*>(app->bootstrap().backups());
    ASSERT_TRUE(mainBackups);
    EXPECT_TRUE(mainBackups->backups().isEmpty()) << "the main library is not backed up";
}

TEST_F(FileLibraryWindowTest, TwoLibraryFilesAndTheMainLibraryShowAtOnceEachInItsOwnWindow)
{
    auto started = startApp(*defaults_, *registry_, dir_.path());
    QuillbinApp& app = *started;
    ASSERT_EQ(app.bootstrap().state().kind, LibraryBootstrap::State::Kind::ready);
    QMainWindow* main = app.libraryWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(registry_->hasOpenWindow()) << "the main window handed its action over";
    ASSERT_TRUE(registry_->mainLocation());

    const QUuid first = makeLibrary(QStringLiteral("First"));
    const QUuid second = makeLibrary(QStringLiteral("Second"));
    app.openWindow(QStringLiteral("file-library"), first);
    app.openWindow(QStringLiteral("file-library"), second);
    QCoreApplication::processEvents();
    auto* one = qobject_cast<FileLibraryWindow*>(app.scenes().window(QStringLiteral("file-library"), first));
    auto* two = qobject_cast<FileLibraryWindow*>(app.scenes().window(QStringLiteral("file-library"), second));
    ASSERT_TRUE(one && two);
    ASSERT_EQ(one->content(), Content::library);
    ASSERT_EQ(two->content(), Content::library);
    EXPECT_TRUE(main->isVisible() && one->isVisible() && two->isVisible());
    // Three libraries mean three separate models. Sharing one between windows would show or change
    // the wrong library's receipts.
    EXPECT_NE(&one->libraryWindow()->model(), &two->libraryWindow()->model());
    EXPECT_NE(&one->libraryWindow()->model(), app.bootstrap().libraryModel());
    // Opening a library again brings its window forward.
    app.openWindow(QStringLiteral("file-library"), first);
    EXPECT_EQ(app.scenes().window(QStringLiteral("file-library"), first), one);

    // Files handed to the application go to the front library file, whose
    // window comes forward, not the main one.
    front_ = {reinterpret_cast<quintptr>(two), reinterpret_cast<quintptr>(main)};
    // The file need not exist, since only the choice of the window matters. The front order set
    // above names the second library's window before the main one, so that window must become
    // active.
    app.openFiles({dir_.filePath(QStringLiteral("missing.pdf"))});
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), two);

    // The menu bar acts on the library of the key window.
    QApplication::setActiveWindow(two);
    // Both the model and the capture must be those of the second library's session, so a menu
    // command cannot read from one library and add to another.
    EXPECT_EQ(app.focusedLibrary().model, &registry_->session(second)->model());
    EXPECT_EQ(app.focusedLibrary().capture, &registry_->session(second)->capture());
    // Activating the main window must switch the focus back, so the focused library follows the
    // window and is not remembered from the last library file.
    QApplication::setActiveWindow(main);
    EXPECT_EQ(app.focusedLibrary().model, app.bootstrap().libraryModel());
    QStringList fileItems;
    for (const QAction* action : one->menuBar()->actions().value(0)->menu()->actions())
        fileItems.append(action->text());
    EXPECT_TRUE(fileItems.contains(QStringLiteral("Open Recent Library")));
    EXPECT_TRUE(fileItems.contains(QStringLiteral("Libraries…")));

    // Quitting records both and keeps them open while the windows close.
    ASSERT_TRUE(app.delegate().confirmQuit());
    EXPECT_TRUE(registry_->isQuitting());
    const QVariantList open =
        defaults_->list(QStringLiteral("libraryFiles.openAtQuit")).value_or(QVariantList());
    EXPECT_EQ(open.size(), 2);
    EXPECT_TRUE(open.contains(LibraryIdentifier::text(first)) &&
                open.contains(LibraryIdentifier::text(second)));
}

TEST_F(FileLibraryWindowTest, ALibraryFilesSessionHasItsOwnBackupsSearchFeederAndEditingCopiesUntilItCloses)
{
    registry_->setSessionServices(librarySessionServices(*defaults_));
    const QUuid id = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* window = showWindow(id);
    ASSERT_TRUE(window);
    LibrarySession* session = registry_->session(id);
    ASSERT_TRUE(session);
    const QString key = LibraryIdentifier::text(id);

    auto* backups = qobject_cast<ui::BackupCoordinator*>(session->backups());
    ASSERT_TRUE(backups);
    EXPECT_TRUE(backups->isLibraryFile());
    EXPECT_TRUE(backups->isScheduled());
    // The coordinator must write to the folder of this library's id. A folder shared with another
    // library would mix their backups.
    EXPECT_EQ(backups->folder(),
              core::LibraryBackup::backupsFolderOfLibraryFile(id, dir_.filePath(QStringLiteral("Backups"))));
    auto* spotlight = qobject_cast<ui::ReceiptSpotlightIndexer*>(session->spotlight());
    ASSERT_TRUE(spotlight);
    // The search feeder and the editing copies go by the same key, the text form of the library's
    // id, which keeps the entries of different libraries apart.
    EXPECT_EQ(spotlight->libraryKey(), key);
    EXPECT_TRUE(ui::PreviewEditing::shared().isRegistered(key));

    window->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(registry_->session(id));
    // PreviewEditing is shared by the whole process, so a registration does not vanish with the
    // window. The closing session has to take it out, or the key would stay behind for a library
    // that is no longer open.
    EXPECT_FALSE(ui::PreviewEditing::shared().isRegistered(key));
}

} // namespace
} // namespace qb::app
