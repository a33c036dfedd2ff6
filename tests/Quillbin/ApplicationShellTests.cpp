// The application as it is built: quitting, the library in front, the
// scanner window's library, search results chosen early and the windows'
// titles, driven through its windows and menus.

#include "Quillbin/Libraries/FileLibraryWindow.h"
#include "Quillbin/Libraries/LibraryWindows.h"
#include "Quillbin/Shell/PaperlessConfirmSheet.h"
#include "Quillbin/Shell/QuillbinApp.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Scanner/ScanFromScannerView.h"
#include "QBUI/Services/ReceiptSpotlight.h"
#include "QBUI/Services/WatchedFolder.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/LibraryFileInfo.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "PaperlessPackageFixture.h"
#include "PdfWriter.h"
#include "QtPrinting.h"
#include "SaneTestScanner.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

using Kind = LibraryBootstrap::State::Kind;

class ApplicationShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
        defaults_->setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
        // Nothing is read: the receipts stay as they were made.
        defaults_->setValue(QStringLiteral("readsAutomatically"), false);
        QDir().mkpath(dir_.filePath(QStringLiteral("Libraries")));
    }
    void TearDown() override
    {
        app_.reset();
        qb::capture::AttachmentActions::preparingThreads().waitForDone();
        qb::ui::BackgroundWork::pool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The application on a main library of its own, its backups beside it,
    // with the registry and windows it builds itself.
    QuillbinApp& start(bool toReady = true)
    {
        LibraryBootstrap::Environment env;
        env.defaults = defaults_.get();
        env.location = core::LibraryLocation{dir_.filePath(QStringLiteral("Main"))};
        const QString backups = dir_.filePath(QStringLiteral("Backups"));
        env.backupsFolder = [backups] { return core::StorageResult<QString>(backups); };
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        QuillbinApp::Platform platform;
        platform.tell = [this](QWidget*, const QString& title, const QString&) { told_.append(title); };
        platform.askAboutUnsavedChanges = [this](QWidget*, const QString& informative) {
            asked_.append(informative);
            // The question says it all: the library windows' alert is not up with it.
            alertWithQuestion_ = alertWithQuestion_ || ui::SaveStatus::shared().showsAlert();
            return AppDelegate::QuitAnswer::cancel;
        };
        platform.startNewInstance = [] { return false; };
        app_ = std::make_unique<QuillbinApp>(std::move(env), platform);
        if (toReady) {
            app_->bootstrap().continueFromWelcome();
            EXPECT_EQ(app_->bootstrap().state().kind, Kind::ready);
            app_->libraryWindow()->show();
            QCoreApplication::processEvents();
        }
        return *app_;
    }

    ui::LibraryModel& mainModel() { return *app_->bootstrap().libraryModel(); }

    // A library file known to the application's registry.
    QUuid makeLibrary(const QString& name)
    {
        const QString path =
            dir_.filePath(QStringLiteral("Libraries/") + name + QStringLiteral(".tallyworth"));
        auto created = core::LibraryFile::createLibrary(path, name, QStringLiteral("3.3 (500)"),
                                                        core::RegionProfile::unitedStates,
                                                        foundation::Locale(QStringLiteral("en_US")), false);
        EXPECT_TRUE(created.ok());
        app_->registry().remember(
            {created->libraryID, name, LibraryRegistry::canonicalPath(path), std::nullopt});
        return created->libraryID;
    }

    // Its window, open with its session.
    FileLibraryWindow* openFileWindow(const QUuid& id)
    {
        app_->openWindow(LibraryWindows::fileLibraryScene.toString(), id);
        auto* window = qobject_cast<FileLibraryWindow*>(
            app_->scenes().window(LibraryWindows::fileLibraryScene.toString(), id));
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->content() == FileLibraryWindow::Content::library; }));
        return window;
    }

    // A PDF file, dated a minute back when `settled` (as the watched folder
    // takes only files that stopped changing).
    QString pdfFile(const QString& path, bool settled = false)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file of its own: one the library holds already is not taken twice.
        file.write(testsupport::pdf::pagesPdf(1, 200 + int(++made_)));
        if (settled)
            file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        file.close();
        return path;
    }

    static qint64 receiptCount(ui::LibraryModel& model)
    {
        objectstore::ModelContext reader(*model.container());
        const auto count = reader.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
        return count ? *count : -1;
    }

    // Drops `path` on the library window inside `window`, as the file
    // manager does.
    static void dropFile(QWidget& window, const QString& path)
    {
        auto* library = window.findChild<ui::LibraryWindow*>();
        ASSERT_TRUE(library);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(library, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(library, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    static QAction* fileMenuItem(QMainWindow& window, const QString& text)
    {
        for (QAction* action : window.menuBar()->actions().first()->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::unique_ptr<QuillbinApp> app_;
    QStringList told_;
    QStringList asked_;
    qint64 made_ = 0;
    bool alertWithQuestion_ = false;
};

// The person cancels a quit that could not save: every way in still makes
// receipts, and the library files close with their windows again.
TEST_F(ApplicationShellTest, aQuitCancelledAtTheSaveQuestionLeavesEveryLibraryTakingFilesIn)
{
    QuillbinApp& app = start();
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* shopWindow = openFileWindow(shop);
    ASSERT_TRUE(shopWindow);
    auto* watched = qobject_cast<ui::WatchedFolder*>(app.bootstrap().watchedFolder());
    ASSERT_TRUE(watched);
    const QString scans = dir_.filePath(QStringLiteral("Scans"));
    QDir().mkpath(scans);
    ASSERT_TRUE(watched->useFolder(scans));

    // A change the disk refuses to keep.
    auto receipt = core::Receipt::make(foundation::Decimal(4), QStringLiteral("USD"));
    mainModel().mainContext().insert(receipt);
    ASSERT_TRUE(mainModel().saveNow().ok());
    const QString store = mainModel().container()->path();
    testsupport::sqliteShell(
        store, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, "
                              "'disk full'); END;"));
    receipt->setNotes(QStringLiteral("typed before quitting"));

    EXPECT_FALSE(app.requestQuit());
    ASSERT_EQ(asked_.size(), 1) << "the save question was asked";
    EXPECT_FALSE(alertWithQuestion_);
    EXPECT_FALSE(app.isQuitting());
    EXPECT_FALSE(app.registry().isQuitting());

    // The disk has room again: what comes in now becomes receipts.
    testsupport::sqliteShell(store, QStringLiteral("DROP TRIGGER refuse;"));
    ASSERT_TRUE(mainModel().saveNow().ok());
    ui::SaveStatus::shared().forget(mainModel().mainContext());
    const qint64 before = receiptCount(mainModel());
    dropFile(*app.libraryWindow(), pdfFile(dir_.filePath(QStringLiteral("dropped.pdf"))));
    pdfFile(scans + QStringLiteral("/scanned.pdf"), true);
    const QString imported = scans + QStringLiteral("/Imported/scanned.pdf");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            watched->check();
            return receiptCount(mainModel()) == before + 2 && QFileInfo::exists(imported);
        },
        20000))
        << "receipts: " << receiptCount(mainModel()) - before << " status " << int(watched->status())
        << " added " << watched->added() << " imported " << QFileInfo::exists(imported);
    EXPECT_FALSE(QFileInfo::exists(scans + QStringLiteral("/scanned.pdf")));

    // A library file's window closes its library as before.
    const QVariantList open =
        defaults_->list(LibraryRegistry::openAtQuitKey.toString()).value_or(QVariantList());
    EXPECT_EQ(open, QVariantList{LibraryIdentifier::text(shop)});
    shopWindow->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.registry().session(shop)) << "its session closed with its window";
    EXPECT_EQ(defaults_->list(LibraryRegistry::openAtQuitKey.toString()).value_or(QVariantList()),
              QVariantList{});
}

// A relaunch whose new instance did not start goes on as if nothing had
// happened: the files handed over after it are taken in.
TEST_F(ApplicationShellTest, aRelaunchThatCouldNotStartLeavesTheLibrariesTakingFilesIn)
{
    QuillbinApp& app = start();
    app.relaunch();
    EXPECT_TRUE(told_.contains(QStringLiteral("Tallyworth could not start again")));
    EXPECT_FALSE(app.isQuitting());
    EXPECT_FALSE(app.registry().isQuitting());
    const qint64 before = receiptCount(mainModel());
    app.openFiles({pdfFile(dir_.filePath(QStringLiteral("handed.pdf")))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiptCount(mainModel()) == before + 1; }, 20000));
}

// Which library is in front follows the windows the person last activated,
// whatever window is active now.
TEST_F(ApplicationShellTest, filesHandedOverGoToTheLibraryWindowActivatedLast)
{
    QuillbinApp& app = start();
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* shopWindow = openFileWindow(shop);
    ASSERT_TRUE(shopWindow);
    ui::LibraryModel& shopModel = app.registry().session(shop)->model();
    QMainWindow* main = app.libraryWindow();

    // Another program is in front: the main window was activated last.
    QApplication::setActiveWindow(shopWindow);
    QApplication::setActiveWindow(main);
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(app.registry().frontmostLibrary(), LibraryRef::main());
    qint64 mainBefore = receiptCount(mainModel());
    app.openFiles({pdfFile(dir_.filePath(QStringLiteral("one.pdf")))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiptCount(mainModel()) == mainBefore + 1; }, 20000));
    EXPECT_EQ(receiptCount(shopModel), 0);

    // The library file's window, activated last.
    QApplication::setActiveWindow(shopWindow);
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(app.registry().frontmostLibrary(), LibraryRef::file(shop));
    app.openFiles({pdfFile(dir_.filePath(QStringLiteral("two.pdf")))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiptCount(shopModel) == 1; }, 20000));
    EXPECT_EQ(receiptCount(mainModel()), mainBefore + 1);

    // A window that closed is in front no more.
    shopWindow->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.registry().frontmostLibrary(), LibraryRef::main());
}

// Scan from Scanner chosen in the main window scans into the main library,
// whichever window comes to the front meanwhile, and says so.
TEST_F(ApplicationShellTest, aScanGoesToTheLibraryOfTheWindowItWasAskedFrom)
{
    std::string missing;
    if (!testsupport::SaneTestScanner::available(&missing))
        GTEST_SKIP() << missing;
    testsupport::SaneTestScanner scanners;
    QuillbinApp& app = start();
    app.registry().setMainName(QStringLiteral("Household"));
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* shopWindow = openFileWindow(shop);
    ASSERT_TRUE(shopWindow);
    ui::LibraryModel& shopModel = app.registry().session(shop)->model();
    QMainWindow* main = app.libraryWindow();

    // The library file's window is still the key window: the click that
    // opened the main window's menu has not made that one key yet.
    QApplication::setActiveWindow(shopWindow);
    QAction* scan = fileMenuItem(*main, QStringLiteral("Scan from Scanner…"));
    ASSERT_TRUE(scan);
    ASSERT_TRUE(scan->isEnabled());
    scan->trigger();
    auto* view =
        qobject_cast<ui::ScanFromScannerView*>(app.scenes().window(QuillbinApp::scannerScene.toString()));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->statusLabel()->text().contains(QStringLiteral("“Household”")))
        << view->statusLabel()->text().toStdString();
    // The person looks at the library file's window while the scanner runs.
    QApplication::setActiveWindow(shopWindow);

    const qint64 before = receiptCount(mainModel());
    view->scanned(testsupport::pdf::pagesPdf(1), QStringLiteral("Scan.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiptCount(mainModel()) == before + 1; }, 20000));
    EXPECT_EQ(receiptCount(shopModel), 0) << "nothing went to the library merely open";
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("1 scan added to Needs Review of “Household”"));

    // Asked again from the library file's window, it scans into that one.
    QAction* shopScan = fileMenuItem(*shopWindow, QStringLiteral("Scan from Scanner…"));
    ASSERT_TRUE(shopScan);
    QApplication::setActiveWindow(main);
    shopScan->trigger();
    EXPECT_EQ(app.scannerLibrary(), LibraryRef::file(shop));
    QApplication::setActiveWindow(main);
    view->scanned(testsupport::pdf::pagesPdf(1), QStringLiteral("Scan.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiptCount(shopModel) == 1; }, 20000));
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("2 scans added to Needs Review of “Shop”"));

    // Its library closed, a scan goes nowhere else.
    shopWindow->close();
    QCoreApplication::processEvents();
    view->scanned(testsupport::pdf::pagesPdf(1), QStringLiteral("Scan.pdf"));
    ASSERT_TRUE(view->failure());
    EXPECT_EQ(*view->failure(), QStringLiteral("“Shop” isn’t open. Open it, then scan again."));
    qb::capture::AttachmentActions::preparingThreads().waitForDone();
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(receiptCount(mainModel()), before + 1);
    view->close();
}

// With another window in front (the Libraries window), Import Paperless
// Library… names the library it imports into, not the one activated last.
TEST_F(ApplicationShellTest, thePaperlessSheetNamesTheLibraryItImportsInto)
{
    QuillbinApp& app = start();
    app.registry().setMainName(QStringLiteral("Household"));
    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    FileLibraryWindow* shopWindow = openFileWindow(shop);
    ASSERT_TRUE(shopWindow);
    const QString package = dir_.filePath(QStringLiteral("Old.paperless"));
    testsupport::writePaperlessPackage(package, testsupport::paperlessSample, {});
    QApplication::setActiveWindow(shopWindow);
    app.openWindow(LibraryWindows::librariesScene.toString(), std::nullopt);
    auto* libraries =
        qobject_cast<QMainWindow*>(app.scenes().window(LibraryWindows::librariesScene.toString()));
    ASSERT_TRUE(libraries);
    QApplication::setActiveWindow(libraries);
    QAction* import = nullptr;
    for (QAction* action : libraries->menuBar()->actions().first()->menu()->actions()) {
        if (action->text() == QStringLiteral("Import Paperless Library…"))
            import = action;
    }
    ASSERT_TRUE(import);

    // The chooser takes the package; the sheet is read, then cancelled.
    QStringList targets;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            // The chooser may open where the last one was left, and its
            // list is read later: the package is entered, as a folder is
            // chosen in it.
            chooser->setDirectory(package);
            QMetaObject::invokeMethod(chooser, "accept");
        } else if (auto* sheet = qobject_cast<PaperlessConfirmSheet*>(modal)) {
            for (int i = 0; i < sheet->target()->count(); ++i)
                targets.append(sheet->target()->itemText(i));
            sheet->reject();
        }
    });
    driver.start();
    import->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !targets.isEmpty() && !mainModel().importProgress(); }, 20000));
    driver.stop();
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_EQ(targets.front(), QStringLiteral("This library (“Household”)"));
    EXPECT_EQ(receiptCount(mainModel()), 0) << "cancelled, nothing came in";
}

// A search result chosen while the first-run question is up opens once the
// library is ready, and only the latest one.
TEST_F(ApplicationShellTest, aSearchResultChosenBeforeTheLibraryIsReadyOpensOnceItIs)
{
    QUuid first;
    QUuid second;
    {
        start();
        for (QUuid* id : {&first, &second}) {
            auto receipt = core::Receipt::make(foundation::Decimal(7), QStringLiteral("USD"));
            mainModel().mainContext().insert(receipt);
            *id = receipt->id();
        }
        ASSERT_TRUE(mainModel().saveNow().ok());
        app_.reset();
    }
    defaults_->setValue(QStringLiteral("onboardingCompleted"), false);
    QuillbinApp& app = start(false);
    app.libraryWindow()->show();
    ASSERT_EQ(app.bootstrap().state().kind, Kind::onboarding);
    app.desktopSearch().activate(ui::ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), first));
    app.desktopSearch().activate(ui::ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), second));
    EXPECT_TRUE(app.delegate().pendingSearchResult());

    app.bootstrap().finishOnboarding(false, app.bootstrap().state().container);
    ASSERT_EQ(app.bootstrap().state().kind, Kind::ready);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainModel().selection() == QSet<QUuid>{second}; }, 10000));
    EXPECT_FALSE(app.delegate().pendingSearchResult());
}

// The main library's search results and its window's title name where it
// is once library files exist; a library file's window always says so.
TEST_F(ApplicationShellTest, theMainLibraryIsNamedOnceLibraryFilesExist)
{
    defaults_->setValue(QStringLiteral("libraryFiles.mainName"), QStringLiteral("Household"));
    QuillbinApp& app = start();
    auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
    receipt->setMerchantName(QStringLiteral("Corner Bakery"));
    mainModel().mainContext().insert(receipt);
    ASSERT_TRUE(mainModel().saveNow().ok());
    const auto described = [&] {
        std::optional<QString> description;
        app.desktopSearch().search({QStringLiteral("bakery")},
                                   [&](std::vector<searchindex::DesktopSearchResult> found) {
                                       description = found.empty() ? QString() : found.front().description;
                                   });
        EXPECT_TRUE(QTest::qWaitFor([&] { return description.has_value(); }, 10000));
        return description.value_or(QString());
    };
    QMainWindow* main = app.libraryWindow();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Household"));
    EXPECT_FALSE(described().contains(QStringLiteral("Household")));

    const QUuid shop = makeLibrary(QStringLiteral("Shop"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Household — On This Computer"));
    EXPECT_TRUE(described().endsWith(QStringLiteral("Household"))) << described().toStdString();
    FileLibraryWindow* shopWindow = openFileWindow(shop);
    ASSERT_TRUE(shopWindow);
    EXPECT_EQ(shopWindow->windowTitle(), QStringLiteral("Shop — On This Computer"));
    app.registry().renameLibrary(LibraryRef::main(), QStringLiteral("Home"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Home — On This Computer"));
}

} // namespace
} // namespace qb::app
