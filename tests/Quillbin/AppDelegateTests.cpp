/*
 * Runs the application delegate against real libraries in a temporary folder, with hooks in place
 * of dialogs, the trash and the opening of windows. Files handed over travel from
 * handleOpenedURLs() to a library's capture coordinator, directly or by way of a waiting list kept
 * in the settings, and become receipts off the GUI thread; tests therefore settle the library
 * before they count. Other tests follow pasted data and the decision to quit, with its last saves
 * and writes. The closing test covers SceneManager, which keeps one window per scene, or per scene
 * and value.
 */
#include "Quillbin/Libraries/LibraryWindowFrame.h"
#include "Quillbin/Shell/AppDelegate.h"
#include "Quillbin/Shell/SceneManager.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/ReceiptList/ReceiptColumnLayout.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/ColumnCustomization.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "InProcessFileParser.h"
#include "QtPrinting.h"
#include "TextLayerPdf.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

namespace qb::app {
namespace {

// Changes the store through a second connection, behind the library's back, so that a test can
// make its saves fail. The statement passed in must end with a semicolon, because COMMIT is
// appended to it.
void runSql(const QString& store, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The store's own threads (search index, checkpoints) may hold it a
    // moment, and SQLite does not always wait for them itself: try again.
    sqlite3_busy_timeout(db, 1'000);
    // BEGIN IMMEDIATE asks for the write lock at once, so a busy store normally shows before the
    // statement has done anything, and the whole script can be run again.
    const QByteArray script = QByteArray("BEGIN IMMEDIATE; ") + sql + " COMMIT;";
    // Starts as busy only to enter the loop. The low byte is the primary result code, so extended
    // kinds of busy count too: 517 & 0xff is 5, SQLITE_BUSY. Success or any other error ends the
    // loop.
    int rc = SQLITE_BUSY;
    QString message;
    for (int attempt = 0; attempt < 200 && (rc & 0xff) == SQLITE_BUSY; ++attempt) {
        char* error = nullptr;
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &error);
        // SQLite owns the text and it is freed on the next line, so it is copied first. The
        // pointer stays null on success.
        message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        if ((rc & 0xff) == SQLITE_BUSY) {
            // If the script stopped after its BEGIN, the transaction is still open and the next
            // BEGIN would fail for that reason. When none is open this statement fails instead,
            // which does no harm and is ignored.
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_sleep(10);
        }
    }
    EXPECT_EQ(rc, SQLITE_OK) << message.toStdString();
    sqlite3_close(db);
}

// A picture that really decodes, unlike the garbage used for the paste test, encoded in memory so
// that no file is needed.
QByteArray pngBytes()
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One library in a temporary folder with its window model and capture
// coordinator.
struct Library {
    explicit Library(const QString& folder)
    {
        auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(opened.ok());
        // Shared, because the model holds on to the container as well, and a test may put a second
        // model over it.
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        model = std::make_unique<ui::LibraryModel>(container, true);
        capture = std::make_unique<ui::CaptureCoordinator>(*model);
    }

    // The coordinator goes first; what it left reading (texts read ahead of
    // the queue) ends before the store does, and before the process ends.
    ~Library()
    {
        capture.reset();
        model.reset();
        testsupport::finishBackgroundWork();
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Files are attached off the GUI thread, a moment after intake.
    void settle()
    {
        // qWaitFor() keeps the event loop turning, which the results from the other threads need
        // in order to arrive. After 20 seconds the check fails, but the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !capture->isAttaching(); }, 20000));
    }

    // Also checks on the way that every receipt is marked as needing review, whatever the caller
    // is testing.
    QStringList attachmentNames()
    {
        // Settling first means callers may ask right after a hand-over. It also makes this the
        // call to place before reading rejectedFiles().
        settle();
        QStringList names;
        // Sorted by creation time, so the names come in the order the files were taken in, which
        // the tests compare.
        auto receipts = container->mainContext().fetch<core::Receipt>(
            objectstore::FetchDescriptor::of<core::Receipt>(std::nullopt, {{QStringLiteral("createdAt")}}));
        for (const auto& receipt : *receipts) {
            // An attachment without a name gives an empty entry and is not skipped, so the number
            // of names is the number of attachments.
            for (const auto& attachment : receipt->attachments())
                names.append(attachment->originalFilename().value_or(QString()));
            EXPECT_EQ(receipt->reviewState(), core::ReviewState::needsReview);
        }
        return names;
    }

    // Declared first so that it is destroyed last, after the model and the coordinator that work
    // on it.
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<ui::LibraryModel> model;
    std::unique_ptr<ui::CaptureCoordinator> capture;
};

class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before any widget is made, and before the event loop
        // can be run.
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        // Files are parsed inside the test process, so no helper program has to be found or
        // started.
        capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
        // The hooks only write down what they were asked: package names in opened_, and messages
        // in told_ as "title | a.pdf; b.pdf". Tests that need more hooks add them before they
        // construct their delegate.
        hooks_.openLibrary = [this](const QString& package) {
            opened_.append(QFileInfo(package).fileName());
        };
        hooks_.tellNotTaken = [this](const QString& title, const QStringList& lines) {
            told_.append(title + QStringLiteral(" | ") + lines.join(QStringLiteral("; ")));
        };
    }

    // Writes a file and returns its full path. The name may contain a folder, as in
    // "Scans/scan-1.pdf", but that folder must already exist, since opening a file does not create
    // it.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // For tests that care only about which files arrive: a PDF that can be parsed, told apart from
    // the others by its name.
    QString file_(const QString& name) { return file(name, testsupport::textLayerPdf({1}, "TOTAL 9.99")); }

    QTemporaryDir dir_;
    AppDelegate::Hooks hooks_;
    QStringList opened_;
    QStringList told_;
};

TEST_F(AppDelegateTest, filesOpenedBeforeTheLibraryIsReadyWaitAndAreTakenInOrderOnceItIs)
{
    AppDelegate delegate(hooks_);
    const QString pdf = file(QStringLiteral("bill.pdf"), testsupport::textLayerPdf({1}, "TOTAL 12.00"));
    const QString png = file(QStringLiteral("photo.png"), pngBytes());
    // Two separate hand-overs, so the list must add to what is waiting and not replace it.
    delegate.handleOpenedURLs({pdf});
    delegate.handleOpenedURLs({png});
    EXPECT_EQ(delegate.pendingOpenURLs(), (QStringList{pdf, png}));
    EXPECT_FALSE(delegate.captureTarget());

    Library library(dir_.filePath(QStringLiteral("Library")));
    // The list is emptied within this call, but the files are attached later; attachmentNames()
    // waits for that.
    delegate.setMainCapture(library.capture.get());
    EXPECT_TRUE(delegate.pendingOpenURLs().isEmpty());
    EXPECT_EQ(library.attachmentNames(),
              (QStringList{QStringLiteral("bill.pdf"), QStringLiteral("photo.png")}));
    EXPECT_FALSE(library.container->mainContext().hasChanges()) << "taken in and saved at once";
    EXPECT_TRUE(told_.isEmpty());
}

TEST_F(AppDelegateTest, packagesOpenAsLibrariesAndTheOtherFilesGoToTheLibraryInFront)
{
    Library main(dir_.filePath(QStringLiteral("Main")));
    // This local hides the fixture's file() for the rest of the test, which is why the PDF below
    // is made with file_().
    Library file(dir_.filePath(QStringLiteral("File")));
    ui::CaptureCoordinator* front = nullptr;
    // Refers to the local variable, so the test can bring a library to the front after the
    // delegate has been built.
    hooks_.frontmostFileCapture = [&front] { return front; };
    AppDelegate delegate(hooks_);
    delegate.setMainCapture(main.capture.get());
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("Taxes.tallyworth"))));
    const QString pdf = file_(QStringLiteral("a.pdf"));

    // A package is a directory and goes to the openLibrary hook. The PDF in the same call must
    // still go its own way, to the main library while no library file is in front.
    delegate.handleOpenedURLs({dir_.filePath(QStringLiteral("Taxes.tallyworth")), pdf});
    EXPECT_EQ(opened_, QStringList{QStringLiteral("Taxes.tallyworth")});
    EXPECT_EQ(main.attachmentNames().size(), 1);

    front = file.capture.get();
    delegate.handleOpenedURLs({pdf});
    // The same file becomes a receipt in the second library too, and the main one keeps its single
    // receipt: the library in front takes files instead of the main one, not as well.
    EXPECT_EQ(file.attachmentNames(), QStringList{QStringLiteral("a.pdf")});
    EXPECT_EQ(main.attachmentNames().size(), 1);
    EXPECT_EQ(delegate.allCaptures().size(), 1) << "no library file sessions are known here";
}

TEST_F(AppDelegateTest, filesThatCannotBecomeReceiptsAreNamedAndTheOthersStillTakenIn)
{
    Library library(dir_.filePath(QStringLiteral("Library")));
    AppDelegate delegate(hooks_);
    delegate.setMainCapture(library.capture.get());
    // A directory that has a PDF's name, so the extension alone cannot decide what is a readable
    // file.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("folder.pdf"))));
    delegate.handleOpenedURLs({dir_.filePath(QStringLiteral("folder.pdf")),
                               file(QStringLiteral("notes.txt"), "hello"),
                               dir_.filePath(QStringLiteral("missing.pdf")),
                               file(QStringLiteral("empty.pdf"), {}), file_(QStringLiteral("good.pdf"))});
    EXPECT_EQ(library.attachmentNames(), QStringList{QStringLiteral("good.pdf")});
    // The library's window names them: those its intake refused as it went,
    // then those that could not be read.
    EXPECT_EQ(library.capture->rejectedFiles(),
              (QStringList{QStringLiteral("notes.txt"), QStringLiteral("empty.pdf"),
                           QStringLiteral("folder.pdf"), QStringLiteral("missing.pdf")}));
    // These names belong to the library's own window, so the application-wide message must stay
    // silent or the person would be told twice.
    EXPECT_TRUE(told_.isEmpty());
}

TEST_F(AppDelegateTest, filesWaitingForALibraryThatFailedAreNotKeptSilently)
{
    AppDelegate delegate(hooks_);
    delegate.handleOpenedURLs({file_(QStringLiteral("a.pdf")), file_(QStringLiteral("b.pdf"))});
    delegate.mainLibraryFailed();
    EXPECT_TRUE(delegate.pendingOpenURLs().isEmpty());
    // One message for both files, not one for each.
    ASSERT_EQ(told_.size(), 1);
    EXPECT_EQ(told_[0],
              QStringLiteral(
                  "These files were not added, because the library could not be opened. | a.pdf; b.pdf"));
}

TEST_F(AppDelegateTest, filesHandedOverAfterTheLibraryFailedAreRefusedWithWhy)
{
    struct Case {
        bool readOnly;
        const char* title;
    };
    for (const Case& c :
         {Case{true, "These files were not added, because the library folder is read-only."},
          Case{false, "These files were not added, because the library could not be opened."}}) {
        SCOPED_TRACE(c.title);
        told_.clear();
        AppDelegate delegate(hooks_);
        // The failure is reported before anything is handed over. From here on each hand-over must
        // be answered at once with the reason, since no library will come to empty a list.
        delegate.mainLibraryFailed(c.readOnly);
        EXPECT_TRUE(told_.isEmpty()) << "nothing was waiting";
        delegate.handleOpenedURLs({file_(QStringLiteral("a.pdf"))});
        delegate.handleOpenedURLs({file_(QStringLiteral("b.pdf"))});
        EXPECT_TRUE(delegate.pendingOpenURLs().isEmpty()) << "nothing waits for a library that failed";
        EXPECT_EQ(told_, (QStringList{QString::fromUtf8(c.title) + QStringLiteral(" | a.pdf"),
                                      QString::fromUtf8(c.title) + QStringLiteral(" | b.pdf")}));
    }

    // A library that opens after all (a restore) takes files again.
    told_.clear();
    Library library(dir_.filePath(QStringLiteral("Library")));
    AppDelegate delegate(hooks_);
    delegate.mainLibraryFailed(true);
    // A library that is ready overrides the failure recorded just before, so the next file is
    // taken and no message appears.
    delegate.setMainCapture(library.capture.get());
    delegate.handleOpenedURLs({file_(QStringLiteral("good.pdf"))});
    EXPECT_EQ(library.attachmentNames(), QStringList{QStringLiteral("good.pdf")});
    EXPECT_TRUE(told_.isEmpty());
}

TEST_F(AppDelegateTest, openedFilesWaitOnDiskUntilTakenInAndAreResumedAtTheNextLaunch)
{
    foundation::Defaults defaults(dir_.filePath(QStringLiteral("Settings.json")));
    hooks_.defaults = &defaults;
    // The list is an array of maps with a "path" and, once a receipt exists for the file, its
    // "receiptID". The test reads it through the settings, as the next launch would.
    const QString key = AppDelegate::waitingFilesKey.toString();
    const auto waitingPaths = [&] {
        QStringList paths;
        for (const QVariant& entry : defaults.list(key).value_or(QVariantList()))
            paths << QFileInfo(entry.toMap().value(QStringLiteral("path")).toString()).fileName();
        return paths;
    };

    // Handed over before the library is ready, and the application ends.
    {
        // Leaving this block destroys the delegate and stands for the end of the application; only
        // the settings carry over to the next one.
        AppDelegate delegate(hooks_);
        delegate.handleOpenedURLs({file_(QStringLiteral("a.pdf")), file_(QStringLiteral("b.pdf")),
                                   dir_.filePath(QStringLiteral("missing.pdf"))});
        // The missing file is listed as well: whether a file can be read is not decided at the
        // hand-over but when a library takes it.
        EXPECT_EQ(waitingPaths(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"),
                                               QStringLiteral("missing.pdf")}));
    }
    // A file an earlier run took in and saved, though it ended before
    // crossing it off: its receipt is there and it is not taken again.
    Library library(dir_.filePath(QStringLiteral("Library")));
    {
        AppDelegate delegate(hooks_);
        // Nothing is handed over in this run. The files come from the list the earlier delegate
        // left behind, in the same order.
        delegate.setMainCapture(library.capture.get());
        EXPECT_EQ(library.attachmentNames(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    }
    QVariantList list = defaults.list(key).value_or(QVariantList());
    EXPECT_TRUE(list.isEmpty()) << "taken in, or refused, each leaves the list";
    EXPECT_EQ(library.capture->rejectedFiles(), QStringList{QStringLiteral("missing.pdf")});

    auto receipts = library.container->mainContext().fetch<core::Receipt>(
        objectstore::FetchDescriptor::of<core::Receipt>());
    ASSERT_TRUE(receipts.ok());
    ASSERT_EQ(receipts->size(), 2u);
    const QUuid taken = receipts->front()->id();
    // Builds by hand what an interrupted run leaves: an entry for c.pdf that names a receipt
    // already in the store. The entry must be crossed off without importing c.pdf, so the
    // attachments stay at two.
    defaults.setValue(key, QVariantList{QVariantMap{{QStringLiteral("path"), file_(QStringLiteral("c.pdf"))},
                                                    {QStringLiteral("receiptID"), taken.toString()}}});
    {
        AppDelegate delegate(hooks_);
        delegate.setMainCapture(library.capture.get());
        library.settle();
        // One more turn of the event loop, so that anything still queued, such as an unwanted
        // import, can run before the check.
        QTest::qWait(0);
    }
    EXPECT_EQ(library.attachmentNames(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    EXPECT_TRUE(defaults.list(key).value_or(QVariantList()).isEmpty());

    // Once the library is ready, files handed over are on the list until
    // their receipts are saved with them.
    {
        AppDelegate delegate(hooks_);
        delegate.setMainCapture(library.capture.get());
        delegate.handleOpenedURLs({file_(QStringLiteral("d.pdf"))});
        // Read in the same turn as the hand-over, before any receipt can have been saved: the file
        // joins the list even though a library is there to take it.
        EXPECT_EQ(waitingPaths(), QStringList{QStringLiteral("d.pdf")});
        library.settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return waitingPaths().isEmpty(); }, 20000));
    }
    EXPECT_EQ(library.attachmentNames(),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("d.pdf")}));
}

// A hand-over is told its files are taken once the waiting list that holds
// them is on disk, written by the settings' writer, not in the turn of the
// hand-over; files that do not wait are told at once.
TEST_F(AppDelegateTest, aHandOverIsToldTakenOnceTheWaitingListOnDiskHoldsItsFiles)
{
    const QString settingsPath = dir_.filePath(QStringLiteral("Settings.json"));
    foundation::Defaults defaults(settingsPath);
    defaults.setWriteDelay(std::chrono::hours(1)); // only a flush writes
    hooks_.defaults = &defaults;
    const auto onDisk = [&] {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    AppDelegate delegate(hooks_);
    int told = 0;
    QByteArray onDiskWhenTold;
    delegate.handleOpenedURLs({file_(QStringLiteral("a.pdf"))}, [&] {
        ++told;
        // The file is read at the moment of the call. Reading it after the wait could not tell
        // whether it was written before or after the message.
        onDiskWhenTold = onDisk();
    });
    EXPECT_EQ(told, 0) << "told in the turn of the hand-over";
    // The settings would write by themselves only after an hour, so being told within ten seconds
    // means that the hand-over asked for the write itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 10000));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(onDiskWhenTold.contains("a.pdf")) << onDiskWhenTold.toStdString();

    // Nothing to take: told at once.
    delegate.handleOpenedURLs({}, [&] { ++told; });
    EXPECT_EQ(told, 2);
    // Nothing taken in this run: told at once, the person hears of them.
    delegate.mainLibraryFailed();
    delegate.handleOpenedURLs({file_(QStringLiteral("b.pdf"))}, [&] { ++told; });
    EXPECT_EQ(told, 3);
    EXPECT_FALSE(told_.isEmpty());
}

TEST_F(AppDelegateTest, filesTakenInTogetherLeaveTheWaitingListInOneRewrite)
{
    foundation::Defaults defaults(dir_.filePath(QStringLiteral("Settings.json")));
    hooks_.defaults = &defaults;
    const QString key = AppDelegate::waitingFilesKey.toString();
    int rewrites = 0;
    // Counts changes of this one key, so other settings written along the way do not matter.
    QObject::connect(&defaults, &foundation::Defaults::changed,
                     [&](const QString& changed) { rewrites += changed == key ? 1 : 0; });
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << file_(QStringLiteral("many-%1.pdf").arg(i));

    Library library(dir_.filePath(QStringLiteral("Library")));
    // Files attached together are saved together; on a slow machine the
    // intake may not wait for all six to gather, and saves them in parts.
    objectstore::ModelContext& context = library.container->mainContext();
    int intakeSaves = 0;
    const auto token = context.didSave.connect([&](const objectstore::SaveInfo& info) {
        // Adds one for each save that inserted at least one receipt, however many it held, and
        // nothing for saves of other objects.
        intakeSaves += std::any_of(info.inserted.begin(), info.inserted.end(), [](const auto& id) {
            return id.entityName == core::Receipt::schemaMetadata().name();
        });
    });
    AppDelegate delegate(hooks_);
    delegate.setMainCapture(library.capture.get());
    delegate.handleOpenedURLs(files);
    EXPECT_EQ(rewrites, 1) << "the files join the list at once";
    EXPECT_EQ(defaults.list(key).value_or(QVariantList()).size(), 6);
    library.settle();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return defaults.list(key).value_or(QVariantList()).isEmpty(); }, 20000));
    EXPECT_EQ(library.attachmentNames().size(), 6);
    // The slot refers to intakeSaves, which is destroyed before the library is. A save made while
    // the library closes would otherwise write to a variable that is gone.
    context.didSave.disconnect(token);
    ASSERT_GE(intakeSaves, 1);
    // One rewrite when the files join and one for each save that takes some out. All six in one
    // save make 2 rewrites; saved as four and then two, they make 3. Crossing files off one at a
    // time would make 7.
    EXPECT_EQ(rewrites, 1 + intakeSaves) << "and leave it together once saved";
}

TEST_F(AppDelegateTest, scansOpenedFromTheScannerFolderGoToTheTrashOnceTheyAreReceipts)
{
    foundation::Defaults defaults(dir_.filePath(QStringLiteral("Settings.json")));
    hooks_.defaults = &defaults;
    QStringList trashed;
    // Records the name and reports success without moving anything, so the test leaves the real
    // trash alone.
    hooks_.moveToTrash = [&trashed](const QString& path) {
        trashed.append(QFileInfo(path).fileName());
        return true;
    };
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Scans")));
    // Files in this folder count as scans to be cleared away. It is set before the delegate is
    // built and before any file is handed over.
    defaults.setValue(QStringLiteral("scannerFolderBookmark"), dir_.filePath(QStringLiteral("Scans")));
    Library main(dir_.filePath(QStringLiteral("Main")));
    Library other(dir_.filePath(QStringLiteral("Other")));
    ui::CaptureCoordinator* front = nullptr;
    hooks_.frontmostFileCapture = [&front] { return front; };
    AppDelegate delegate(hooks_);
    delegate.setMainCapture(main.capture.get());

    // The main library, through the list of files waiting on disk.
    delegate.handleOpenedURLs({file_(QStringLiteral("Scans/scan-1.pdf")),
                               file_(QStringLiteral("elsewhere.pdf")),
                               file(QStringLiteral("Scans/notes.txt"), "not a receipt")});
    main.settle();
    // Attaching may be over before the file is trashed, so settling is not enough and the trash is
    // awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trashed.isEmpty(); }, 20000));
    EXPECT_EQ(main.attachmentNames(),
              (QStringList{QStringLiteral("scan-1.pdf"), QStringLiteral("elsewhere.pdf")}));
    EXPECT_EQ(trashed, QStringList{QStringLiteral("scan-1.pdf")});

    // A library file in front takes them straight.
    front = other.capture.get();
    // These files do not pass through the waiting list, so the trashing has to work on this second
    // path too.
    delegate.handleOpenedURLs(
        {file_(QStringLiteral("Scans/scan-2.pdf")), file_(QStringLiteral("also-elsewhere.pdf"))});
    other.settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trashed.size() == 2; }, 20000));
    EXPECT_EQ(trashed.last(), u"scan-2.pdf");
    EXPECT_EQ(other.attachmentNames().size(), 2);
}

TEST_F(AppDelegateTest, pastedDataBecomesOneReceiptPdfFirst)
{
    Library library(dir_.filePath(QStringLiteral("Library")));
    AppDelegate delegate(hooks_);
    QMimeData both;
    // The picture is added first, so it is the delegate's own preference and not the order of the
    // data that makes the PDF win.
    both.setData(QStringLiteral("image/png"), pngBytes());
    both.setData(QStringLiteral("application/pdf"), testsupport::textLayerPdf({1}, "PAID"));
    EXPECT_TRUE(AppDelegate::canReadReturnedData(both));
    // Whether data can be read depends on its types alone; taking it also needs a library, and
    // without one the answer is false and not a promise to do it later.
    EXPECT_FALSE(delegate.readReturnedData(both)) << "no library to take it yet";

    delegate.setMainCapture(library.capture.get());
    EXPECT_TRUE(delegate.readReturnedData(both));
    library.settle();
    auto receipts = library.container->mainContext().fetch<core::Receipt>(
        objectstore::FetchDescriptor::of<core::Receipt>());
    ASSERT_EQ(receipts->size(), 1);
    EXPECT_EQ(receipts->at(0)->attachments().at(0)->contentType(), QStringLiteral("com.adobe.pdf"));

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(AppDelegate::canReadReturnedData(text));
    EXPECT_FALSE(delegate.readReturnedData(text));
    QMimeData garbage;
    // The type says PNG and the bytes are no picture, so only decoding them can tell. The count
    // below shows that no empty receipt is left behind.
    garbage.setData(QStringLiteral("image/png"), "not a picture");
    EXPECT_FALSE(delegate.readReturnedData(garbage));
    EXPECT_EQ(library.attachmentNames().size(), 1);
}

TEST_F(AppDelegateTest, quittingSavesAndAsksOnlyWhileASaveKeepsFailing)
{
    Library library(dir_.filePath(QStringLiteral("Library")));
    auto receipt = core::Receipt::make(foundation::Decimal(), QStringLiteral("EUR"));
    library.container->mainContext().insert(receipt);
    // Saved once here so that the later edits reach the store as updates, which is what the
    // trigger refuses.
    ASSERT_TRUE(library.container->mainContext().save().ok());

    QList<AppDelegate::QuitAnswer> answers;
    QStringList asked;
    hooks_.askAboutUnsavedChanges = [&](const QString& informative) {
        asked.append(informative);
        // Takes one prepared answer for each question, so a test must supply as many as it expects
        // to be asked; asked.size() then tells how many rounds there were.
        return answers.takeFirst();
    };
    AppDelegate delegate(hooks_);
    delegate.setMainCapture(library.capture.get());
    delegate.setMainLibraryModel(library.model.get());

    // Nothing failing: no question.
    receipt->setNotes(QStringLiteral("typed"));
    // The edit has not been saved yet. confirmQuit() saves it itself and lets the application go
    // without a question.
    EXPECT_TRUE(delegate.confirmQuit());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(library.container->mainContext().hasChanges());

    // The disk refuses every change of a receipt: the save fails.
    const QString store = library.container->path();
    // The text given to RAISE comes back as the error of the failed save, which lets the test look
    // for "disk full" in the question.
    runSql(store,
           "CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    receipt->setNotes(QStringLiteral("here"));
    // Saved through SaveStatus and not through the context, so that the failure is on record when
    // the quit is decided.
    ASSERT_FALSE(ui::SaveStatus::shared().save(library.container->mainContext()).ok());

    // The first answer makes it save again. The trigger still refuses, so the question comes a
    // second time, and cancel ends it with the application kept open: two questions in all.
    answers = {AppDelegate::QuitAnswer::tryAgain, AppDelegate::QuitAnswer::cancel};
    EXPECT_FALSE(delegate.confirmQuit());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(
        QStringLiteral("Quitting now loses them. Make sure the disk has free space, then try again. (")));
    EXPECT_TRUE(asked[0].contains(QStringLiteral("disk full"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(u')'));

    // Try Again after the disk recovered: the change is saved and the
    // application may quit.
    hooks_.askAboutUnsavedChanges = nullptr;
    asked.clear();
    AppDelegate again([&] {
        auto hooks = hooks_;
        hooks.askAboutUnsavedChanges = [&](const QString& informative) {
            asked.append(informative);
            // The trigger is dropped while the question is open, as if space had been freed
            // meanwhile. The retry that follows succeeds, so one question is enough.
            runSql(store, "DROP TRIGGER refuse;");
            return AppDelegate::QuitAnswer::tryAgain;
        };
        return hooks;
    }());
    again.setMainLibraryModel(library.model.get());
    EXPECT_TRUE(again.confirmQuit());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(library.container->mainContext().hasChanges());

    // Quit Anyway leaves the change unsaved.
    runSql(store,
           "CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    receipt->setNotes(QStringLiteral("lost"));
    answers = {AppDelegate::QuitAnswer::quitAnyway};
    EXPECT_TRUE(delegate.confirmQuit());
    EXPECT_TRUE(library.container->mainContext().hasChanges());
    // SaveStatus is shared by the whole process. The change here stays unsaved, so its failure has
    // to be taken off the record before the context goes, or it would reach into later tests.
    ui::SaveStatus::shared().forget(library.container->mainContext());
}

// What waits to be stored or written is on disk once the quit is decided:
// the instance a relaunch starts reads the file before this one ends.
TEST_F(AppDelegateTest, quittingWritesTheSettingsWithTheFramesAndColumnWidthsStillWaiting)
{
    const QString path = dir_.filePath(QStringLiteral("Settings.json"));
    foundation::Defaults defaults(path);
    defaults.setWriteDelay(std::chrono::hours(1)); // nothing is written but by the quit
    hooks_.defaults = &defaults;
    Library library(dir_.filePath(QStringLiteral("Library")));
    // A second model over the same container, this one working with the test's settings, so that
    // the column widths end up in the file examined below.
    ui::LibraryModel model(library.container, false, QString(), defaults, ui::LibraryModel::Timing{});

    QWidget fileWindow;
    const QUuid id = QUuid::createUuid();
    LibraryWindowFrame* frame = LibraryWindowFrame::keep(fileWindow, id, defaults);
    fileWindow.show();
    QCoreApplication::processEvents();
    fileWindow.move(230, 140);
    QCoreApplication::processEvents();
    // Two delays are stacked here: the frame and the columns wait before they put their values
    // into the settings, and the settings wait before they write the file. This checks that the
    // first wait is really on, or the test would prove nothing.
    ASSERT_TRUE(frame->isStorePending());
    QWidget list;
    // Owned by the list through its parent pointer, so it is not deleted by hand.
    auto* columns = new ui::ReceiptColumnLayout(model, &list);
    columns->tableShown();
    columns->resizeColumns(core::ColumnCustomization({{QStringLiteral("date"), true, 187}}));
    defaults.setValue(QStringLiteral("plain"), true);
    // All three values are still only in memory, which makes the single write counted later the
    // one caused by the quit.
    EXPECT_EQ(defaults.fileWrites(), 0u);

    AppDelegate delegate(hooks_);
    // The delegate has neither a capture nor a model here, so writing the settings must not depend
    // on a library being open.
    ASSERT_TRUE(delegate.confirmQuit());
    EXPECT_FALSE(frame->isStorePending());
    EXPECT_FALSE(columns->isStorePending());
    // Exactly one write, holding all three values: the frame and the columns have to be stored
    // first and the file written after that. The other order would leave them out of the file or
    // need a second write.
    EXPECT_EQ(defaults.fileWrites(), 1u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\"plain\":{\"bool\":true}")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(LibraryWindowFrame::key(id).toUtf8())) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\"receiptColumns\":")) << bytes.toStdString();
}

// --- Windows by scene ---------------------------------------------------------

TEST(SceneManager, aSingleWindowOpensOnceAndAGroupOncePerValue)
{
    testsupport::widgetApplication();
    SceneManager scenes;
    int made = 0;
    // The flag after the size tells a single window (false) from a group with one window for each
    // value (true). The function makes the window and counts its calls, which shows whether open()
    // built one or found one.
    scenes.declare({QStringLiteral("help"), QStringLiteral("Tallyworth Help"), QSize(640, 420), false,
                    [&made](const std::optional<QUuid>&) {
                        ++made;
                        return new QWidget;
                    }});
    scenes.declare({QStringLiteral("attachment"), QStringLiteral("Attachment"), QSize(760, 900), true,
                    [&made](const std::optional<QUuid>& value) -> QWidget* {
                        ++made;
                        // Gives no window without a value, but it also counts the call, so the
                        // total at the end would reveal that open() had asked it.
                        return value ? new QWidget : nullptr;
                    }});

    QWidget* help = scenes.open(QStringLiteral("help"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Tallyworth Help"));
    // Smaller than the test screen, which larger windows are kept to.
    EXPECT_EQ(help->size(), QSize(640, 420));
    EXPECT_EQ(scenes.open(QStringLiteral("help")), help);
    EXPECT_EQ(made, 1);

    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EXPECT_FALSE(scenes.open(QStringLiteral("attachment"))) << "a group needs a value";
    QWidget* first = scenes.open(QStringLiteral("attachment"), a);
    QWidget* second = scenes.open(QStringLiteral("attachment"), b);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(scenes.open(QStringLiteral("attachment"), a), first);
    EXPECT_EQ(scenes.sceneOf(second)->second, b);
    EXPECT_FALSE(scenes.open(QStringLiteral("unknown")));

    // Deleted from outside, as a closed window may be. The manager has to notice this, or the next
    // open() would return a pointer to a widget that is gone.
    delete first;
    QWidget* again = scenes.open(QStringLiteral("attachment"), a);
    EXPECT_TRUE(again);
    // Help, the windows for a and b, and the second one for a make 4. The repeated opens, the
    // group without a value and the unknown scene never reached a factory.
    EXPECT_EQ(made, 4);
    scenes.destroyAll();
    EXPECT_FALSE(scenes.window(QStringLiteral("help")));
}

} // namespace
} // namespace qb::app
