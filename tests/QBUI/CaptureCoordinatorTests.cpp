/*
 * Puts photos, PDFs and e-mail messages through a CaptureCoordinator, as intakes, imports, drops
 * and pastes, and checks the receipts, refusals, saves, selection and reading states that come
 * out. The fixture builds a LibraryModel and a coordinator on it for each of its tests and puts a
 * settable answer in the reader's place, so a test decides what is "read". Intake answers with
 * receipt ids before the receipts exist and does the rest on later turns of the event loop. So a
 * test hands files over, waits with settle() for attaching or waitUntilIdle() for reading, and
 * then looks at the live objects or, through an SQLite shell, at the saved rows. Tests about
 * intake alone switch automatic reading off first, so that no reading changes a state or adds a
 * save.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ExtractionAnswers.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"

#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/EmailMessage.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "DrawnWidget.h"
#include "FileSizeLimit.h"
#include "LibraryFixture.h"
#include "SqliteShell.h"
#include "TestFiles.h"
#include "TextLayerPdf.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::ExtractedReceipt;
using core::ExtractionState;
using core::Receipt;
using foundation::Date;
using foundation::Decimal;
using Field = ExtractedReceipt::Field;
using Source = ExtractedReceipt::Source;
using LoadedFile = CaptureCoordinator::LoadedFile;
using Refusal = CaptureCoordinator::Refusal;
using Reason = Refusal::Reason;

// Refusals as "name: reason", compared as one list.
QStringList described(const QList<Refusal>& refused)
{
    // The order of the refusals is kept, so comparing two lists also checks the order they were
    // reported in. The detail is left out because its wording can come from the system; tests that
    // care about it look at it separately.
    QStringList lines;
    for (const Refusal& refusal : refused)
        lines << refusal.name + QStringLiteral(": ") + QString::number(int(refusal.reason));
    return lines;
}

// Builds an expected entry in the same form as described(). The two must format alike, or
// comparisons between them fail for no real reason. The reason is shown as its enum number, so a
// failed check prints numbers, not names.
QString line(const QString& name, Reason reason)
{
    return name + QStringLiteral(": ") + QString::number(int(reason));
}

// Files refused for being of no kind intake takes, by name.
QList<Refusal> ofUnknownKind(const QStringList& names)
{
    // The detail stays empty: for a file of unknown kind the reason says it all, whereas an
    // unreadable file or a message that could not be rendered also carries a text.
    QList<Refusal> refused;
    for (const QString& name : names)
        refused << Refusal{name, Reason::unknownKind, {}};
    return refused;
}

// Encodes a small white picture in memory, so the bytes are a real PNG and not just a name ending
// in one. Calls give the same picture; tests that need files of differing content use pdfBytes()
// with a text.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The text is how tests tell files apart by content: differing texts give differing bytes. Calls
// without a text give equal bytes, which the test of likely duplicates relies on to have two
// receipts of the same file.
QByteArray pdfBytes(const QByteArray& text = "CORNER CAFE TOTAL 12.50")
{
    return testsupport::textLayerPdf({1}, text);
}

// Confidence and source matter where a read value is weighed against one from the file name; other
// tests take the defaults and set just the text.
ExtractedReceipt::Value value(const QString& text, double confidence = 0.8, Source source = Source::rules)
{
    return ExtractedReceipt::Value{text, confidence, source};
}

// Adds to the library fixture a model, its actions and a coordinator with a reader under the
// test's control. Some helpers look at the result (receipts, receipt, attachmentNames, store);
// others act and then run the event loop until the work is done (intake, import, settle,
// waitUntilIdle). A test that has to act between the two steps calls capture_->intakeFiles itself
// and settles later.
class CaptureCoordinatorTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // The order matters: the base set-up comes first, then the model, then the actions and the
        // coordinator, which both take a reference to the model.
        LibraryFixture::SetUp();
        model_ = makeModel();
        actions_ = makeActions(*model_);
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        // Reading answers what the test says, at once and off the GUI thread.
        capture_->setMakeExtractor([this](core::RegionProfile, bool) {
            // The reader holds a copy of answer_, not the fixture, so it can run on another thread
            // without touching the test object. The copy shares answerBox_, so an answer set after
            // the reader was made still reaches it.
            return CaptureCoordinator::Reader(
                [answer = answer_](const QByteArray&, bool, const std::atomic_bool*) { return answer(); });
        });
    }

    objectstore::ModelContext& context() { return model_->mainContext(); }

    // No order is asked for, so tests take front() where they have just checked that there is one
    // receipt and otherwise look receipts up by id or by their files. A failed fetch is recorded
    // as a test failure and gives an empty list, so the caller can go on without a crash.
    QList<std::shared_ptr<Receipt>> receipts()
    {
        auto found = context().fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>());
        EXPECT_TRUE(found.ok());
        return found.ok() ? QList<std::shared_ptr<Receipt>>(found->begin(), found->end())
                          : QList<std::shared_ptr<Receipt>>();
    }

    // Null stands both for a receipt that does not exist and for a failed fetch. Several tests use
    // the null to show that no receipt has been made yet, so a caller that dereferences the answer
    // must know by then that the receipt is there.
    std::shared_ptr<Receipt> receipt(const QUuid& id)
    {
        auto found =
            context().fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(id)));
        return found.ok() && !found->empty() ? found->front() : nullptr;
    }

    QStringList attachmentNames(const Receipt& receipt)
    {
        QStringList names;
        for (const auto& attachment : capture::AttachmentActions::orderedAttachments(receipt))
            names << attachment->originalFilename().value_or(QStringLiteral("<none>"));
        return names;
    }

    // Reads the store file through a separate SQLite shell, so it sees what has been saved and
    // nothing that is merely changed in the context. Columns are joined by "|" and rows by line
    // breaks: two receipts with states "none" may read "2|2|none,none" for a count, a sum and a
    // joined list.
    QString store(const QString& sql) { return testsupport::sqliteShell(storePath(), sql).trimmed(); }

    // A receipt of one file large enough to be stored outside its row (as
    // files above 32 KB are), named `name`; answers the receipt and the path
    // of its stored file.
    std::pair<QUuid, QString> receiptWithStoredFile(const QString& name)
    {
        // The padding follows a "%" on a new line, which starts a comment in a PDF, and its 40 KB
        // take the file past the 32 KB up to which it would stay in its row.
        const auto result = intake({{pdfBytes() + "\n%" + QByteArray(40 * 1024, 'x'), name}});
        EXPECT_EQ(result.created.size(), 1);
        // A blob that starts with the byte x'02' is a reference, and the rest of it is the stored
        // file's name. It passes through the shell as hex and is turned back here, so no byte is
        // changed by the shell's text output.
        const QString stored = QString::fromLatin1(QByteArray::fromHex(
            store(QStringLiteral(
                      "SELECT hex(substr(ZDATA, 2)) FROM ZATTACHMENTBLOB WHERE substr(ZDATA, 1, 1) = x'02';"))
                .toLatin1()));
        EXPECT_FALSE(stored.isEmpty());
        // value(0) gives a null id when intake made nothing, instead of reading past the end;
        // callers check the id for null before they use the path.
        return {result.created.value(0),
                QFileInfo(storePath()).path() + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/") + stored};
    }

    // Waits until every intake's files are attached.
    void settle()
    {
        // qWaitFor keeps the event loop running, which the attaching needs to get anywhere. A
        // failed ASSERT leaves this helper alone: the calling test goes on, so later checks may
        // fail as a consequence.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, 20000))
            << "files never attached";
    }

    // intakeFiles answers at once with the ids of receipts still to be made. Waiting here means a
    // caller can look them up straight away. A file that could not be written has its id in
    // `created` too but still no receipt after the wait.
    CaptureCoordinator::IntakeResult
    intake(const QList<LoadedFile>& files, std::shared_ptr<core::Book> book = {}, bool asOneReceipt = false,
           const std::optional<CaptureCoordinator::Bill>& bill = std::nullopt,
           std::optional<Date> purchaseDate = std::nullopt, bool quietly = false)
    {
        auto result =
            capture_->intakeFiles(files, std::move(book), asOneReceipt, bill, purchaseDate, quietly);
        settle();
        return result;
    }

    CaptureCoordinator::IntakeResult import(const QStringList& paths, bool asOneReceipt = false)
    {
        // The callback writes into this local, so settle() has to run before the function returns.
        // If the callback never came, the test is marked failed and an empty result is given back.
        std::optional<CaptureCoordinator::IntakeResult> result;
        capture_->importFiles(paths, {}, asOneReceipt, std::nullopt,
                              [&](const CaptureCoordinator::IntakeResult& taken) { result = taken; });
        settle();
        EXPECT_TRUE(result.has_value()) << "the import never finished";
        return result.value_or(CaptureCoordinator::IntakeResult{});
    }

    // Waits for the readingIdle signal instead of an empty queue, because the receipt being read
    // is no longer counted as queued: queuedCount() can be 0 while a reading is still running.
    // Call it while a reading is outstanding, since a signal sent before the spy exists is not
    // seen.
    void waitUntilIdle()
    {
        QSignalSpy idle(capture_.get(), &CaptureCoordinator::readingIdle);
        if (capture_->queuedCount() == 0 && idle.isEmpty())
            QCoreApplication::processEvents();
        // Each wait ends early when the signal comes, so the limit of 400 turns of 50 ms, 20
        // seconds in all, is reached just when the queue is stuck.
        for (int turn = 0; turn < 400 && idle.isEmpty(); ++turn)
            idle.wait(50);
        ASSERT_FALSE(idle.isEmpty()) << "the reading queue never ran empty";
    }

    // Members are destroyed in reverse order, so the coordinator goes before the actions and the
    // model it refers to. Keep this order when adding members.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    std::unique_ptr<CaptureCoordinator> capture_;
    // Shared, because readers run off the GUI thread and may be made before the test sets its
    // answer. Until then the answer is an error. Nothing locks the box, so replace its content
    // before the reading it is meant for begins.
    std::shared_ptr<std::function<foundation::Result<ExtractedReceipt, QString>()>> answerBox_ =
        std::make_shared<std::function<foundation::Result<ExtractedReceipt, QString>()>>(
            [] { return foundation::Result<ExtractedReceipt, QString>(QStringLiteral("nothing set")); });
    // Looks into the box at each call instead of holding an answer itself. Copies of this
    // function, such as the one in each reader, therefore follow a later answerWith() or
    // answerWithFailure().
    std::function<foundation::Result<ExtractedReceipt, QString>()> answer_ = [box = answerBox_] {
        return (*box)();
    };

    // The result is copied into the answer, so the test's own object may change or go away
    // afterwards. The same values are given to each reading until the answer is replaced.
    void answerWith(ExtractedReceipt result)
    {
        *answerBox_ = [result] { return foundation::Result<ExtractedReceipt, QString>(result); };
    }
    // Makes the reader fail for each reading from now on. A receipt may still end as done, when
    // its file name alone gives something to apply.
    void answerWithFailure()
    {
        *answerBox_ = [] {
            return foundation::Result<ExtractedReceipt, QString>(QStringLiteral("unreadable"));
        };
    }
};

// == Intake ==

TEST_F(CaptureCoordinatorTest, filesBecomeReceiptsInNeedsReviewAndRefusedOnesAreNamed)
{
    // With automatic reading off, the receipts keep the extraction state "none" and the queue
    // stays empty, as checked at the end.
    capture_->setReadsAutomatically(false);
    const QList<LoadedFile> files = {
        {pdfBytes(), QStringLiteral("Corner Cafe.pdf")},
        {QByteArray("plain words"), QStringLiteral("notes.txt")},
        {QByteArray("more plain words"), std::nullopt},
        {pngBytes(), QStringLiteral("photo.png")},
    };
    const auto result = intake(files);
    ASSERT_EQ(result.created.size(), 2);
    // A refused file without a name is called by its place in the list, counted from one: the
    // nameless text is the third of four files, so it appears as "Item 3".
    EXPECT_EQ(result.skipped, (QStringList{QStringLiteral("notes.txt"), QStringLiteral("Item 3")}));
    EXPECT_EQ(result.emails, 0);
    EXPECT_EQ(capture_->rejectedFiles(), result.skipped);
    // Saved at once, each with its file, waiting for review, not for reading.
    EXPECT_EQ(
        store(QStringLiteral("SELECT COUNT(*), SUM(ZREVIEWSTATERAW), GROUP_CONCAT(ZEXTRACTIONSTATERAW) FROM "
                             "ZRECEIPT;")),
        QStringLiteral("2|2|none,none"));
    EXPECT_EQ(attachmentNames(*receipt(result.created[0])), QStringList{QStringLiteral("Corner Cafe.pdf")});
    // Of the receipts made in one intake, the first is selected. An import differs: there the last
    // file's receipt ends up selected, as the import tests below show.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{result.created.front()});
    EXPECT_EQ(capture_->queuedCount(), 0);
}

TEST_F(CaptureCoordinatorTest, theSizeLimitTakesExactly100MiBAndRefusesOneByteMore)
{
    capture_->setReadsAutomatically(false);
    QByteArray exact = pdfBytes();
    // Fills the PDF up with spaces to the limit itself. `over` is then a copy with one byte more,
    // and it has to be made before `exact` is moved into the intake below.
    exact.append(QByteArray(CaptureCoordinator::maxFileSize - exact.size(), ' '));
    QByteArray over = exact + ' ';
    auto result = intake(
        {{std::move(exact), QStringLiteral("exact.pdf")}, {std::move(over), QStringLiteral("over.pdf")}});
    EXPECT_EQ(result.created.size(), 1);
    EXPECT_EQ(result.skipped, QStringList{QStringLiteral("over.pdf")});

    // A file known to be too large is refused without being read.
    const QString sparse = dir_.filePath(QStringLiteral("sparse.pdf"));
    const int fd = ::open(QFile::encodeName(sparse).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing any content, so the file takes hardly any room on
    // disk while its size is one byte over the limit.
    ASSERT_EQ(::ftruncate(fd, CaptureCoordinator::maxFileSize + 1), 0);
    ::close(fd);
    result = import({sparse});
    EXPECT_TRUE(result.created.isEmpty());
    EXPECT_EQ(result.skipped, QStringList{QStringLiteral("sparse.pdf")});
}

TEST_F(CaptureCoordinatorTest, aLargeIntakeSavesAtOnceAndAfterEveryTwentiethFileAndAtTheEnd)
{
    capture_->setReadsAutomatically(false);
    QList<LoadedFile> files;
    // 45 files make two full groups of twenty and a rest of five, so both the regular save and the
    // closing one are needed; 40 files would not show the closing one. Each file has a text of its
    // own, so no two are equal.
    for (int i = 0; i < 45; ++i)
        files << LoadedFile{pdfBytes("FILE " + QByteArray::number(i)), QStringLiteral("f%1.pdf").arg(i)};
    QSignalSpy saves(container_->changes(), &objectstore::ContainerChanges::didSave);
    const auto result = intake(files);
    ASSERT_EQ(result.created.size(), 45);
    // After the 20th and the 40th file, then the rest: each receipt is saved
    // with its file, never before.
    EXPECT_EQ(saves.size(), 3);
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT;")), QStringLiteral("45"));
}

TEST_F(CaptureCoordinatorTest, largeFilesAreWrittenOnceAndNoneIsLeftForAReceiptDeletedBeforeItsFile)
{
    capture_->setReadsAutomatically(false);
    // Spaces after the PDF's end make it large enough to be stored as a file of its own and leave
    // its text as it was. ONE, TWO and THREE differ, so each needs its own stored file.
    const auto large = [](const QByteArray& text) {
        QByteArray bytes = pdfBytes(text);
        bytes.append(QByteArray(300 * 1024, ' '));
        return bytes;
    };
    const QString data =
        QFileInfo(storePath()).absolutePath() + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA");
    // Lists the folder afresh at each call, hidden files included, so that a file left over under
    // a dotted name would be noticed too.
    const auto dataFiles = [&] { return QDir(data).entryList(QDir::Files | QDir::Hidden); };

    auto result =
        intake({{large("ONE"), QStringLiteral("one.pdf")}, {large("TWO"), QStringLiteral("two.pdf")}});
    ASSERT_EQ(result.created.size(), 2);
    // Written while the files were prepared and taken over by the save: one
    // file each, and each named by its row.
    QStringList referenced =
        store(QStringLiteral("SELECT substr(CAST(ZDATA AS TEXT), 2) FROM ZATTACHMENTBLOB ORDER BY 1;"))
            .split(u'\n', Qt::SkipEmptyParts);
    QStringList present = dataFiles();
    // The rows come sorted from the query, and the listing must be sorted as well, or two equal
    // sets could compare as different. The check for two references guards against both lists
    // being empty and therefore equal.
    present.sort();
    EXPECT_EQ(referenced.size(), 2);
    EXPECT_EQ(present, referenced);

    // The receipt is made only once its file is ready, so there is none to
    // delete meanwhile; a library closing meanwhile makes no receipt, and
    // the file written ahead for it goes.
    result = capture_->intakeFiles({{large("THREE"), QStringLiteral("three.pdf")}}, {}, false, std::nullopt,
                                   std::nullopt, false);
    // The id is promised before the receipt exists, so the lookup right after gives null.
    // returnReadingToPending() stands for the library closing at that moment; settling afterwards
    // must bring neither a receipt nor a third stored file.
    ASSERT_EQ(result.created.size(), 1);
    EXPECT_EQ(receipt(result.created.front()), nullptr);
    capture_->returnReadingToPending();
    settle();
    EXPECT_EQ(receipt(result.created.front()), nullptr);
    present = dataFiles();
    present.sort();
    EXPECT_EQ(present, referenced);
}

// A file that does not fit (here: past the process's file size limit, as
// on a disk nearly full) holds back its own receipt and no other save: it
// waits, counted as unsaved with why, and is saved by a retry once there is
// room.
TEST_F(CaptureCoordinatorTest, aFileThatDoesNotFitWaitsAloneSaidPlainlyAndIsSavedOnceThereIsRoom)
{
    capture_->setReadsAutomatically(false);
    // The status object is shared by the whole process, so the test first makes sure no earlier
    // failure is left in it, and puts the retry interval back to its default before it ends.
    SaveStatus& status = SaveStatus::shared();
    ASSERT_FALSE(status.hasFailures());
    // Switched off so that the alert found on further down was raised by this failure.
    status.setShowsAlert(false);
    QByteArray big = pdfBytes("BIG");
    // 8 MB of padding against the limit of 4 MB set below: the file is well within what intake
    // accepts, and it is the writing that fails.
    big.append(QByteArray(8 * 1024 * 1024, ' '));
    CaptureCoordinator::IntakeResult result;
    {
        // Room for the store and its log, not for the big file.
        testsupport::FileSizeLimit limit(4 * 1024 * 1024);
        // The limit holds for the enclosing block. When the block ends there is room again, and
        // the retry after it can succeed.
        ASSERT_TRUE(limit.ok());
        result = intake({{big, QStringLiteral("big.pdf")}, {pdfBytes("SMALL"), QStringLiteral("small.pdf")}});
        ASSERT_EQ(result.created.size(), 2);
        // One of the two receipts is saved: the small file's. The big file's id was handed out as
        // well, but no receipt stands behind it while its file waits.
        EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("1"));
        EXPECT_EQ(receipt(result.created[0]), nullptr);
        ASSERT_NE(receipt(result.created[1]), nullptr);
        EXPECT_EQ(capture_->waitingFiles(), QStringList{QStringLiteral("big.pdf")});
        EXPECT_TRUE(status.hasFailures());
        EXPECT_TRUE(status.showsAlert());
        EXPECT_TRUE(
            status.failure().startsWith(QStringLiteral("“big.pdf” couldn’t be written: File too large")))
            << status.failure().toStdString();

        // Other changes are saved meanwhile.
        receipt(result.created[1])->setNotes(QStringLiteral("mine"));
        // A save by the person succeeds although big.pdf is still waiting, and it does not clear
        // the failure: the waiting file goes on being counted and retried until it is written.
        EXPECT_TRUE(model_->saveNow().ok());
        EXPECT_EQ(store(QStringLiteral("SELECT ZNOTES FROM ZRECEIPT;")), QStringLiteral("mine"));
        EXPECT_TRUE(status.hasFailures());
        EXPECT_TRUE(status.isRetrying());
    }
    // Room again: the next quiet retry saves it, with its file.
    status.setShowsAlert(false);
    // Ten milliseconds instead of the usual interval, so the test need not wait long for the next
    // retry. The alert was switched off just before, and a retry that succeeds must not bring it
    // back.
    status.setRetryInterval(std::chrono::milliseconds(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.hasFailures(); }, 10000));
    EXPECT_FALSE(status.showsAlert());
    EXPECT_FALSE(status.isRetrying());
    status.setRetryInterval(SaveStatus::defaultRetryInterval);
    EXPECT_TRUE(capture_->waitingFiles().isEmpty());
    EXPECT_TRUE(status.failure().isEmpty());
    ASSERT_NE(receipt(result.created[0]), nullptr);
    EXPECT_EQ(attachmentNames(*receipt(result.created[0])), QStringList{QStringLiteral("big.pdf")});
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("2"));
    // A row of this length holds a reference to a file beside the store instead of the file's
    // bytes. One such row means the big file was stored outside and the small one stayed in its
    // row.
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZATTACHMENTBLOB WHERE length(ZDATA) = 37;")),
              QStringLiteral("1"));
}

TEST_F(CaptureCoordinatorTest, asOneReceiptTheFilesGoToTheFirstReceiptMadeAndOnlyItsNameReachesTheNotes)
{
    capture_->setReadsAutomatically(false);
    defaults_->setValue(QStringLiteral("copiesFileNameToNotes"), true);
    // The refused text file comes first on purpose: the receipt is made from the second file, and
    // the later ones join it. The note is that file's name without its suffix, "Hardware Store";
    // the names of the other pages stay out.
    const auto result = intake({{QByteArray("no receipt"), QStringLiteral("readme.txt")},
                                {pdfBytes(), QStringLiteral("Hardware Store.pdf")},
                                {pngBytes(), QStringLiteral("Second Page.png")},
                                {pdfBytes("PAGE THREE"), QStringLiteral("Third.pdf")}},
                               nullptr, true);
    ASSERT_EQ(result.created.size(), 1);
    const auto made = receipt(result.created.front());
    EXPECT_EQ(attachmentNames(*made),
              (QStringList{QStringLiteral("Hardware Store.pdf"), QStringLiteral("Second Page.png"),
                           QStringLiteral("Third.pdf")}));
    EXPECT_EQ(made->notes(), QStringLiteral("Hardware Store"));
    EXPECT_EQ(result.skipped, QStringList{QStringLiteral("readme.txt")});
}

TEST_F(CaptureCoordinatorTest, aBillsFilesTakeItsMerchantsDefaultsAndLeaveTheWindowAlone)
{
    capture_->setReadsAutomatically(false);
    auto book = core::Book::make(QStringLiteral("Household"), std::nullopt);
    auto category = core::ReceiptCategory::make(QStringLiteral("Utilities"), QStringLiteral("bolt"),
                                                QStringLiteral("#FFAA00"));
    auto merchant = core::Merchant::make(QStringLiteral("City Power"));
    context().insert(book);
    context().insert(category);
    context().insert(merchant);
    // The defaults are set on the merchant and saved before the intake. The intake gets no book of
    // its own, so the book and category checked below can come from nowhere but the merchant.
    merchant->setDefaultBook(book);
    merchant->setDefaultCategory(category);
    merchant->setRepeatMonths(1);
    ASSERT_TRUE(context().save().ok());
    // With nothing selected, an ordinary intake would select its new receipt. That the selection
    // is still empty at the end therefore shows that a bill's intake leaves the window alone.
    model_->setSelection({});
    const auto scopeBefore = model_->scope();

    const auto result = intake({{pdfBytes(), QStringLiteral("bill.pdf")}}, nullptr, true,
                               CaptureCoordinator::Bill{merchant, QStringLiteral("2026-11")});
    ASSERT_EQ(result.created.size(), 1);
    const auto made = receipt(result.created.front());
    EXPECT_EQ(made->book(), book);
    EXPECT_EQ(made->category(), category);
    EXPECT_EQ(made->merchant(), merchant);
    EXPECT_EQ(made->billPeriod(), QStringLiteral("2026-11"));
    EXPECT_TRUE(model_->selection().isEmpty());
    EXPECT_EQ(model_->scope(), scopeBefore);
}

TEST_F(CaptureCoordinatorTest, aQuietIntakeReportsNothingAndTakesNoBookFromTheWindow)
{
    capture_->setReadsAutomatically(false);
    auto book = core::Book::make(QStringLiteral("Shown"), std::nullopt);
    context().insert(book);
    ASSERT_TRUE(context().save().ok());
    // The window shows a book, which an ordinary intake gives to its new receipts, as the last
    // check of this test confirms. The quiet intake in between has to ignore it.
    model_->setScope(core::ReceiptFilter::Scope::book(book->id()));
    model_->setSelection({});

    const auto result =
        intake({{pdfBytes(), QStringLiteral("a.pdf")}, {QByteArray("x"), QStringLiteral("b.txt")}}, nullptr,
               false, std::nullopt, std::nullopt, true);
    ASSERT_EQ(result.created.size(), 1);
    EXPECT_EQ(receipt(result.created.front())->book(), nullptr);
    // b.txt was refused, yet the list the window shows stays empty, because the intake was a quiet
    // one.
    EXPECT_TRUE(capture_->rejectedFiles().isEmpty());
    EXPECT_TRUE(model_->selection().isEmpty());

    // Not quietly, the book shown is the new receipt's.
    const auto shown = intake({{pdfBytes(), QStringLiteral("c.pdf")}});
    EXPECT_EQ(receipt(shown.created.front())->book(), book);
}

TEST_F(CaptureCoordinatorTest, anImportListsEachRefusedNameOnce)
{
    // Two files in different folders share the name x.txt, so a list with duplicates removed by
    // name would lose one. The pipe and the missing file are refused for other reasons, and the
    // order of the four names is the order of the paths.
    const QString folder = dir_.filePath(QStringLiteral("same"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/b")));
    for (const char* sub : {"a", "b"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(sub) + QStringLiteral("/x.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a receipt");
    }
    const QString fifo = dir_.filePath(QStringLiteral("pipe.pdf"));
    // A named pipe without a writer blocks whoever opens it for reading in the ordinary way. The
    // import has to recognise it as no regular file, or this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto result = import({folder + QStringLiteral("/a/x.txt"), folder + QStringLiteral("/b/x.txt"),
                                fifo, dir_.filePath(QStringLiteral("gone.pdf"))});
    EXPECT_TRUE(result.created.isEmpty());
    EXPECT_EQ(result.skipped, (QStringList{QStringLiteral("x.txt"), QStringLiteral("x.txt"),
                                           QStringLiteral("pipe.pdf"), QStringLiteral("gone.pdf")}));
    // Each intake call listed its own refusal; the import adds the rest once.
    EXPECT_EQ(capture_->rejectedFiles(),
              (QStringList{QStringLiteral("x.txt"), QStringLiteral("x.txt"), QStringLiteral("pipe.pdf"),
                           QStringLiteral("gone.pdf")}));
}

TEST_F(CaptureCoordinatorTest, anImportTakesEachFileInItsOrderAfterTheImportsBeforeItAndSelectsTheLast)
{
    capture_->setReadsAutomatically(false);
    // The file is closed when the lambda returns, which writes out what was buffered, so the path
    // given back is ready to be imported.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QStringList first = {write(QStringLiteral("one.pdf"), pdfBytes("ONE")),
                               write(QStringLiteral("two.png"), pngBytes()),
                               write(QStringLiteral("three.pdf"), pdfBytes("THREE"))};
    const QStringList second = {write(QStringLiteral("four.pdf"), pdfBytes("FOUR"))};

    QList<CaptureCoordinator::IntakeResult> finished;
    // Both imports report into the same list, so finished[0] and finished[1] also show that the
    // first import ended before the second.
    const auto keep = [&](const CaptureCoordinator::IntakeResult& taken) { finished << taken; };
    capture_->importFiles(first, {}, false, std::nullopt, keep);
    capture_->importFiles(second, {}, false, std::nullopt, keep);
    // Nothing is read while the caller still runs.
    EXPECT_TRUE(receipts().isEmpty());
    EXPECT_TRUE(capture_->isAttaching());
    settle();

    ASSERT_EQ(finished.size(), 2);
    ASSERT_EQ(finished[0].created.size(), 3);
    ASSERT_EQ(finished[1].created.size(), 1);
    QStringList order;
    // Joins the ids of both imports in order and looks up the file behind each, which shows that
    // every id stands for its own file and not just that four receipts exist.
    for (const QUuid& id : finished[0].created + finished[1].created)
        order << attachmentNames(*receipt(id));
    EXPECT_EQ(order, (QStringList{QStringLiteral("one.pdf"), QStringLiteral("two.png"),
                                  QStringLiteral("three.pdf"), QStringLiteral("four.pdf")}));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("4"));
    // Each import moves the selection on to its own last receipt, so after both it is on four.pdf.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{finished[1].created.front()});

    // As one receipt, the files are gathered and taken in together.
    const auto together = import(first, true);
    ASSERT_EQ(together.created.size(), 1);
    EXPECT_EQ(
        attachmentNames(*receipt(together.created.front())),
        (QStringList{QStringLiteral("one.pdf"), QStringLiteral("two.png"), QStringLiteral("three.pdf")}));
}

TEST_F(CaptureCoordinatorTest, aDropOfManyFilesIsSavedAndShownInGatheredStepsInItsOrder)
{
    QStringList paths;
    QStringList names;
    for (int i = 0; i < 24; ++i) {
        // Every third file is a PDF and the others are pictures: scan-00.pdf, scan-01.png,
        // scan-02.png, scan-03.pdf and so on, 8 PDFs and 16 PNGs. Mixed kinds may take differing
        // times to prepare, and the order must hold all the same.
        const QString name =
            QStringLiteral("scan-%1.%2").arg(i, 2, 10, QChar(u'0')).arg(i % 3 ? u"png" : u"pdf");
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(i % 3 ? pngBytes() : pdfBytes(QByteArray::number(i)));
        paths << file.fileName();
        names << name;
    }
    capture_->setReadsAutomatically(false);
    int reloads = 0;
    QObject::connect(model_.get(), &LibraryModel::reloaded, [&] { ++reloads; });
    // Listens to the signal for any container, so saves made through contexts other than the
    // model's would be counted as well.
    QSignalSpy saves(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave);

    const auto taken = import(paths);
    ASSERT_EQ(taken.created.size(), 24);
    QStringList order;
    for (const QUuid& id : taken.created) {
        const auto made = receipt(id);
        ASSERT_TRUE(made);
        order << attachmentNames(*made);
    }
    EXPECT_EQ(order, names);
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("24"));
    // As file after file would have left it: the last one's receipt chosen.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{taken.created.back()});
    // Receipts finished together share a save and a reload of the list;
    // one file at a time took a save and two reloads each (24 and 48). How
    // many finishes the 24 make depends on how fast they are prepared (6
    // or 7 under the sanitizer): at most half of those.
    EXPECT_LE(reloads, 24);
    EXPECT_LE(saves.size(), 12);
}

// Files handed over one by one (a command line's) are prepared side by side
// and finish together: their receipts are made a few a turn of the event
// loop, in their order, and none is lost when the library closes meanwhile.
TEST_F(CaptureCoordinatorTest, filesPreparedTogetherAreAttachedAFewATurnInTheirOrder)
{
    capture_->setReadsAutomatically(false);
    // Counts attachments in the main context, whether saved or not, because the test is about when
    // receipts are made and not about when they reach the store.
    const auto attachments = [&] {
        return model_->mainContext()
            .fetch<core::ReceiptAttachment>(objectstore::FetchDescriptor::of<core::ReceiptAttachment>())
            .value()
            .size();
    };
    std::size_t before = 0;
    std::size_t most = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const std::size_t now = attachments();
        // Gives the growth since the last turn. The counts are unsigned, so a plain subtraction
        // would wrap round if the number fell. From 3 to 5 gives 2; from 5 to 3 gives 3 - 3 = 0.
        most = std::max(most, now - std::min(now, before));
        before = now;
    });
    turns.start();
    QList<QUuid> made;
    // Twelve intakes of one file each, handed over without returning to the event loop, so that
    // many of them can be ready at the same time.
    for (int i = 0; i < 12; ++i) {
        const auto taken = capture_->intakeFiles(
            {LoadedFile{pdfBytes(QByteArray::number(i)), QStringLiteral("one-%1.pdf").arg(i)}});
        ASSERT_EQ(taken.created.size(), 1);
        made << taken.created;
    }
    settle();
    turns.stop();
    EXPECT_EQ(attachments(), 12u);
    EXPECT_GE(most, 1u);
    // The upper limit is the point of the test: a burst of ready files must not be made into
    // receipts in one turn. The check for at least one shows that the timer saw the growth at all.
    EXPECT_LE(most, 4u) << "more receipts made in one turn than the window can wait for";
    QStringList names;
    for (const QUuid& id : std::as_const(made)) {
        const auto receipt = this->receipt(id);
        ASSERT_TRUE(receipt);
        names << attachmentNames(*receipt);
    }
    EXPECT_EQ(names.first(), QStringLiteral("one-0.pdf"));
    EXPECT_EQ(names.last(), QStringLiteral("one-11.pdf"));

    // Prepared and not yet made when the library closes: saved with the rest.
    for (int i = 0; i < 8; ++i)
        capture_->intakeFiles(
            {LoadedFile{pdfBytes("LATE" + QByteArray::number(i)), QStringLiteral("late.pdf")}});
    // First lets the preparing threads finish, then delivers the events they posted, without
    // letting timers run. Files are then ready while their receipts are still to be made, which is
    // the state in which the library closes here.
    capture::AttachmentActions::preparingThreads().waitForDone();
    QCoreApplication::sendPostedEvents();
    capture_->returnReadingToPending();
    // No event loop runs between the closing call and this query, so the call itself has to save
    // what was ready: the 12 receipts from before and the 8 late ones.
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT;")), QStringLiteral("20"));
}

// Counts the turns of the event loop: a zero-interval timer's timeouts.
struct TurnCount {
    // The callback holds `this`, so the object must stay where it was made. The timer is declared
    // after the count and so is destroyed first; it cannot fire into a count that is gone.
    TurnCount()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start();
    }
    void stop() { timer.stop(); }
    int count = 0;
    QTimer timer;
};

// The save, the new rows, the selection told ahead (the inspector fills its
// form out of sight then), the selection and the telling each have a turn
// of their own, so that the window draws between.
TEST_F(CaptureCoordinatorTest, aFinishSavesShowsSelectsAndTellsInTurnsOfTheirOwn)
{
    capture_->setReadsAutomatically(false);
    TurnCount turns;
    // A reference, so the callbacks below read the turn as it is when they run.
    const int& turn = turns.count;
    // Empty until intakeFiles has answered. Signals that come earlier, or that concern other rows,
    // find nothing to compare with and are ignored.
    std::optional<QUuid> made;
    std::optional<int> saved, shown, foreseen, selected, told;
    QSet<QUuid> foreseenSelection;
    // The connections end with the test, before what they capture.
    QObject listening;
    QObject::connect(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave,
                     &listening, [&] {
                         // Keeps the first save that already has the receipt. Later saves must not
                         // move the number, or the comparison with the following steps would mean
                         // nothing.
                         if (!saved && made && receipt(*made))
                             saved = turn;
                     });
    QObject::connect(model_.get(), &LibraryModel::rowsChanged, &listening, [&] {
        const bool listed = made && std::any_of(model_->rows().begin(), model_->rows().end(),
                                                [&](const auto& row) { return row->id() == *made; });
        // rowsChanged can be sent for more than one reason, so the turn counts only when the new
        // receipt is among the rows.
        if (!shown && listed)
            shown = turn;
    });
    QObject::connect(model_.get(), &LibraryModel::selectionForeseen, &listening,
                     [&](const QSet<QUuid>& selection) {
                         // Fails if the signal comes a second time, since by then the turn is set.
                         // The check on the model's selection shows that the announcement comes
                         // before the selection and not along with it.
                         EXPECT_FALSE(foreseen) << "told once";
                         foreseen = turn;
                         foreseenSelection = selection;
                         EXPECT_TRUE(model_->selection().isEmpty()) << "told before it is made";
                     });
    QObject::connect(model_.get(), &LibraryModel::selectionChanged, &listening, [&] {
        if (!selected && made && model_->selection().contains(*made))
            selected = turn;
    });
    QObject::connect(capture_.get(), &CaptureCoordinator::filesAttached, &listening, [&] {
        if (!told)
            told = turn;
    });
    const auto taken = capture_->intakeFiles({LoadedFile{pdfBytes("TURNS"), QStringLiteral("turns.pdf")}});
    ASSERT_EQ(taken.created.size(), 1);
    made = taken.created.front();
    settle();
    turns.stop();
    // The values are dereferenced below, so the test stops here if any step was not seen.
    ASSERT_TRUE(saved && shown && foreseen && selected && told);
    // Strictly greater means a later turn: with a save in turn 5, rows shown in turn 5 as well
    // would fail, and turn 6 passes. The same holds for the checks that follow.
    EXPECT_GT(*shown, *saved) << "the rows shown in the turn of the save";
    EXPECT_GT(*foreseen, *shown) << "told ahead in the turn the rows were shown";
    EXPECT_GT(*selected, *foreseen) << "selected in the turn it was told ahead";
    EXPECT_EQ(foreseenSelection, QSet<QUuid>{*made});
    EXPECT_GT(*told, *selected);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{*made});
}

// The next turn of a finish waits for the window to draw what the last one
// changed, and for the timers that fell due while it drew (the window's
// own, its animations).
TEST_F(CaptureCoordinatorTest, aTimerThatFallsDueWhileTheNewRowsAreDrawnComesBeforeTheSelection)
{
    capture_->setReadsAutomatically(false);
    DrawnWidget window;
    QStringList order;
    QTimer dueWhileDrawing;
    dueWhileDrawing.setSingleShot(true);
    dueWhileDrawing.setInterval(0);
    std::optional<QUuid> made;
    // The connections end with the test, before what they capture.
    QObject listening;
    QObject::connect(&dueWhileDrawing, &QTimer::timeout, &listening, [&] { order << QStringLiteral("due"); });
    window.painted = [&] {
        // Reacts to the one paint that follows the showing of the rows. Paints before that find
        // the list empty and later ones find it longer, so neither adds an entry. The timer
        // started here is due at once, while the drawing is still going on.
        if (order == QStringList{QStringLiteral("shown")}) {
            order << QStringLiteral("drawn");
            dueWhileDrawing.start();
        }
    };
    QObject::connect(model_.get(), &LibraryModel::rowsChanged, &listening, [&] {
        const bool listed = made && std::any_of(model_->rows().begin(), model_->rows().end(),
                                                [&](const auto& row) { return row->id() == *made; });
        // The first showing of the row counts, and the repaint is asked for in the same step. That
        // leaves the window with something to draw before the finish may go on to its selection.
        if (listed && order.isEmpty()) {
            order << QStringLiteral("shown");
            window.update();
        }
    });
    QObject::connect(model_.get(), &LibraryModel::selectionChanged, &listening, [&] {
        if (made && model_->selection().contains(*made) && !order.contains(QStringLiteral("selected")))
            order << QStringLiteral("selected");
    });
    const auto taken = capture_->intakeFiles({LoadedFile{pdfBytes("DRAWN"), QStringLiteral("drawn.pdf")}});
    ASSERT_EQ(taken.created.size(), 1);
    made = taken.created.front();
    settle();
    EXPECT_EQ(order, (QStringList{QStringLiteral("shown"), QStringLiteral("drawn"), QStringLiteral("due"),
                                  QStringLiteral("selected")}));
}

// Files that finish while an earlier finish has turns to come are saved
// after its last turn, not in one with its selection.
TEST_F(CaptureCoordinatorTest, aFinishThatComesDuringAnotherIsSavedInATurnOfItsOwn)
{
    capture_->setReadsAutomatically(false);
    TurnCount turns;
    const int& turn = turns.count;
    // Sets of turn numbers, not counts. Two saves in one turn would leave a single entry, so the
    // size of 2 checked below means saves in two separate turns.
    QSet<int> saves, selections;
    QList<QUuid> made;
    // The connections end with the test, before what they capture.
    QObject listening;
    QObject::connect(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave,
                     &listening, [&] { saves << turn; });
    QObject::connect(model_.get(), &LibraryModel::selectionChanged, &listening, [&] { selections << turn; });
    // The second file is prepared and waits to be made into a receipt while
    // the first one's new row is shown.
    QObject::connect(model_.get(), &LibraryModel::rowsChanged, &listening, [&] {
        // Goes on only while exactly one id is known: not before the first intake has answered,
        // and not again when the second file's own row is shown, which would start yet another
        // intake.
        if (made.size() != 1 || model_->rows().isEmpty())
            return;
        const auto taken =
            capture_->intakeFiles({LoadedFile{pdfBytes("SECOND"), QStringLiteral("second.pdf")}});
        made << taken.created;
        // Waits inside the callback until the second file is prepared and its result delivered. It
        // is then ready while the first finish still has its selection to make, which is the
        // overlap under test.
        capture::AttachmentActions::preparingThreads().waitForDone();
        QCoreApplication::sendPostedEvents();
    });
    made << capture_->intakeFiles({LoadedFile{pdfBytes("FIRST"), QStringLiteral("first.pdf")}}).created;
    settle();
    turns.stop();
    ASSERT_EQ(made.size(), 2);
    EXPECT_TRUE(receipt(made[0]) && receipt(made[1]));
    EXPECT_EQ(saves.size(), 2);
    EXPECT_FALSE(saves.intersects(selections)) << "a save in the turn of a selection";
    // The second finish runs after the first and moves the selection on, so the later file's
    // receipt is the one left selected.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{made[1]});
}

TEST_F(CaptureCoordinatorTest, intakeKeepsTheLibrarySettingsUntilASaveOfMoreThanReceipts)
{
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << write(QStringLiteral("scan-%1.pdf").arg(i), pdfBytes(QByteArray::number(i)));
    capture_->setReadsAutomatically(false);
    QSignalSpy saves(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave);
    const auto taken = import(paths);
    ASSERT_EQ(taken.created.size(), 12);
    // Each file needs the region and the currency twice; the row is read
    // again only after a save that may have changed it.
    EXPECT_LE(capture_->settingsFetchCount(), saves.size() + 1);
    EXPECT_LT(capture_->settingsFetchCount(), 12);

    // The person changes the base currency: the next file takes the new one.
    const auto settings = core::LibrarySettings::current(context(), core::RegionProfile::unitedStates);
    // The result holds a pointer to the settings, hence the double dereference in the next line.
    // It must be known to be ok before that.
    ASSERT_TRUE(settings.ok());
    (*settings)->setBaseCurrencyCode(QStringLiteral("EUR"));
    // This save changes the settings and not just receipts, so what the coordinator kept no longer
    // holds. The next file must cause exactly one new read and take EUR from it.
    ASSERT_TRUE(model_->saveNow().ok());
    const int before = capture_->settingsFetchCount();
    const auto next = import({write(QStringLiteral("next.pdf"), pdfBytes("NEXT"))});
    ASSERT_EQ(next.created.size(), 1);
    EXPECT_EQ(capture_->settingsFetchCount(), before + 1);
    EXPECT_EQ(receipt(next.created.front())->currencyCode(), QStringLiteral("EUR"));
}

// The save of a finish, its selection and the telling of its callers are
// turns of their own; a selection the person makes between them stays.
TEST_F(CaptureCoordinatorTest, anIntakeSelectsOnATurnAfterItsSaveAndLeavesAChoiceMadeMeanwhile)
{
    capture_->setReadsAutomatically(false);
    const auto earlier = intake({{pdfBytes("ONE"), QStringLiteral("one.pdf")}});
    ASSERT_EQ(earlier.created.size(), 1);
    ASSERT_EQ(model_->selection(), QSet<QUuid>{earlier.created.front()});

    // Both cases take the same steps; they differ in whether the person selects something in the
    // turn between the save and intake's own selection.
    struct Case {
        const char* name;
        bool personChooses;
    };
    for (const Case& c : {Case{"intake's own", false}, Case{"the person's", true}}) {
        SCOPED_TRACE(c.name);
        model_->setSelection({});
        // Empty until the first save is seen, which also keeps later saves from starting the timer
        // again. It then holds the selection found one turn after that save.
        std::optional<QSet<QUuid>> atTheSave;
        const QSet<QUuid> chosen{earlier.created.front()};
        QMetaObject::Connection watch =
            QObject::connect(&objectstore::ContainerChanges::anyContainer(),
                             &objectstore::ContainerChanges::didSave, model_.get(), [&] {
                                 if (atTheSave)
                                     return;
                                 atTheSave.emplace();
                                 // The turn after the save's, before the selection's.
                                 QTimer::singleShot(0, model_.get(), [&] {
                                     *atTheSave = model_->selection();
                                     if (c.personChooses)
                                         model_->setSelection(chosen);
                                 });
                             });
        QList<QSet<QUuid>> foreseen;
        QMetaObject::Connection told =
            QObject::connect(model_.get(), &LibraryModel::selectionForeseen, model_.get(),
                             [&](const QSet<QUuid>& selection) { foreseen << selection; });
        const auto made = intake({{pdfBytes("TWO"), QStringLiteral("two.pdf")}});
        // Both callbacks refer to locals of this round of the loop, so the connections must be cut
        // before the round ends.
        QObject::disconnect(watch);
        QObject::disconnect(told);
        ASSERT_EQ(made.created.size(), 1);
        ASSERT_TRUE(atTheSave.has_value());
        EXPECT_TRUE(atTheSave->isEmpty()) << "selected in the turn of the save";
        // Intake selects its receipt if the selection is still as it left it. Here the person
        // chose the earlier receipt in between, and that choice stays.
        EXPECT_EQ(model_->selection(), c.personChooses ? chosen : QSet<QUuid>{made.created.front()});
        // Nothing told ahead of a selection intake does not make.
        EXPECT_EQ(foreseen, c.personChooses ? QList<QSet<QUuid>>{}
                                            : QList<QSet<QUuid>>{QSet<QUuid>{made.created.front()}});
    }
}

TEST_F(CaptureCoordinatorTest, anImportSelectsItsLastFileAlsoWhenAnEarlierOneTakesLongerToPrepare)
{
    capture_->setReadsAutomatically(false);
    // A large file first: its file is prepared (read, hashed, written to
    // the library) long after the small ones handed over behind it.
    QStringList paths;
    {
        QFile file(dir_.filePath(QStringLiteral("large.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The 80 MB of padding keep the file under the size limit while making its preparation far
        // longer than that of the eight small ones.
        file.write(pdfBytes("LARGE") + QByteArray(80 * 1024 * 1024, ' '));
        paths << file.fileName();
    }
    for (int i = 0; i < 8; ++i) {
        QFile file(dir_.filePath(QStringLiteral("small-%1.pdf").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdfBytes(QByteArray::number(i)));
        paths << file.fileName();
    }
    const auto taken = import(paths);
    ASSERT_EQ(taken.created.size(), 9);
    // One more pass of the event loop, so that a selection still on its way would show up before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->selection(), QSet<QUuid>{taken.created.back()})
        << "the last file handed over is the one selected, as file after file would have left it";
}

TEST_F(CaptureCoordinatorTest, anIntakeLeavesASelectionThePersonMadeAlone)
{
    capture_->setReadsAutomatically(false);
    const auto earlier =
        intake({{pdfBytes("ONE"), QStringLiteral("one.pdf")}, {pngBytes(), QStringLiteral("two.png")}});
    ASSERT_EQ(earlier.created.size(), 2);
    // Intake selects the first receipt it made while nothing else is chosen.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{earlier.created[0]});

    struct Case {
        const char* name;
        // Whether the person chooses before the intake call or while its
        // files are still being prepared.
        bool choosesFirst;
    };
    for (const Case& c : {Case{"before", true}, Case{"during", false}}) {
        SCOPED_TRACE(c.name);
        // Takes the second receipt, not the first that intake had selected itself, so the
        // coordinator can tell the person's choice from its own.
        const QSet<QUuid> chosen{earlier.created[1]};
        if (c.choosesFirst)
            model_->setSelection(chosen);
        // Calls the coordinator directly, not through intake(), which would settle first and leave
        // no moment for a choice while the file is being prepared.
        const auto result = capture_->intakeFiles({{pdfBytes("THREE"), QStringLiteral("three.pdf")}});
        if (!c.choosesFirst)
            model_->setSelection(chosen);
        settle();
        ASSERT_EQ(result.created.size(), 1);
        ASSERT_TRUE(receipt(result.created.front()));
        // Delete pressed now acts on what the person chose.
        EXPECT_EQ(model_->selection(), chosen);
    }

    // With the selection cleared, the next intake selects its receipt again.
    model_->setSelection({});
    const auto next = intake({{pdfBytes("FOUR"), QStringLiteral("four.pdf")}});
    ASSERT_EQ(next.created.size(), 1);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{next.created.front()});
    // And one intake after another moves its own selection on.
    const auto last = intake({{pdfBytes("FIVE"), QStringLiteral("five.pdf")}});
    ASSERT_EQ(last.created.size(), 1);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{last.created.front()});
}

TEST_F(CaptureCoordinatorTest, aClosingLibraryStopsAnImportWhereItIs)
{
    capture_->setReadsAutomatically(false);
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        QFile file(dir_.filePath(QStringLiteral("file%1.pdf").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdfBytes("FILE"));
        paths << file.fileName();
    }
    std::optional<CaptureCoordinator::IntakeResult> taken;
    capture_->importFiles(paths, {}, false, std::nullopt,
                          [&](const CaptureCoordinator::IntakeResult& result) { taken = result; });
    // Nothing has been read yet, because an import starts its work after the caller has returned
    // to the event loop. The stop therefore comes before the first file, and the result is
    // expected to be empty.
    capture_->returnReadingToPending();
    settle();
    ASSERT_TRUE(taken.has_value()) << "a stopped import still says what it took";
    EXPECT_TRUE(taken->created.isEmpty());
    EXPECT_TRUE(receipts().isEmpty());
}

TEST_F(CaptureCoordinatorTest, theWatchedFolderAsksWhetherALiveReceiptHoldsTheFile)
{
    capture_->setReadsAutomatically(false);
    const QByteArray bytes = pdfBytes();
    EXPECT_TRUE(capture_->addFileData(bytes, QStringLiteral("scan.pdf"), std::nullopt));
    settle();
    const auto made = receipts();
    ASSERT_EQ(made.size(), 1);
    // The hash is taken from the receipt itself, so the test does not depend on how it is
    // computed. The string of zeros in the next check is a hash that no receipt here has.
    const QString hash = *made.front()->contentHash();
    EXPECT_TRUE(capture_->holdsFile(hash));
    EXPECT_FALSE(capture_->holdsFile(QString(64, u'0')));
    // Once the receipt is in Recently Deleted it no longer counts as holding its file, so the
    // watched folder would be told that the library does not have it.
    made.front()->setDeletedAt(Date::now());
    ASSERT_TRUE(context().save().ok());
    EXPECT_FALSE(capture_->holdsFile(hash));
    // A refused file is answered with false and stays out of the list of refused names, as the
    // folder's intake works without the window.
    EXPECT_FALSE(capture_->addFileData("not a receipt", QStringLiteral("x.txt"), std::nullopt));
    EXPECT_TRUE(capture_->rejectedFiles().isEmpty());
}

// == E-mail messages ==

QByteArray message(const QByteArray& parts, const QByteArray& date = "Tue, 03 Mar 2026 09:15:00 +0100")
{
    // Builds a multipart message with a plain text part and whatever `parts` holds. An empty date
    // leaves the Date header out altogether, which is how a message without a date is made.
    QByteArray text = "From: Shop <shop@example.com>\r\nTo: me@example.com\r\nSubject: Your order\r\n";
    if (!date.isEmpty())
        text += "Date: " + date + "\r\n";
    text += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n"
            "--XX\r\nContent-Type: text/plain\r\n\r\nThank you for your order.\r\n" +
            parts + "--XX--\r\n";
    return text;
}

// Each part opens with the boundary used in message() and ends with a line break, so parts can be
// joined by plain concatenation. Changing the boundary in one function means changing it in the
// other.
QByteArray part(const QByteArray& type, const QByteArray& name, const QByteArray& bytes)
{
    return "--XX\r\nContent-Type: " + type + "\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + bytes.toBase64() + "\r\n";
}

TEST_F(CaptureCoordinatorTest, aMessageBecomesOneReceiptOfItsReceiptFilesAndItsRenderedPage)
{
    capture_->setReadsAutomatically(false);
    const QByteArray rendered = pdfBytes("RENDERED MESSAGE");
    int renderings = 0;
    // Answers at once through `done`, without drawing a page. The count shows that each message is
    // rendered once, also when it brings a PDF of its own.
    capture_->setEmailRenderer([&](const QByteArray&, const capture::EmailMessage&, bool, auto done) {
        ++renderings;
        done(rendered);
    });
    // The cases show the order of the attachments. A PDF comes before a picture although the
    // message has them the other way round, and the rendered page, which has no name, comes last.
    // With pictures alone the rendered page comes first. A calendar entry is not taken, so the
    // page is the only attachment.
    const struct {
        const char* name;
        QByteArray parts;
        QByteArray date;
        QStringList attachments;
        bool dated;
    } cases[] = {
        {"pdf and png",
         part("image/png", "photo.png", pngBytes()) + part("application/pdf", "invoice.pdf", pdfBytes()),
         "Tue, 03 Mar 2026 09:15:00 +0100",
         {QStringLiteral("invoice.pdf"), QStringLiteral("photo.png"), QStringLiteral("<none>")},
         true},
        {"images only",
         part("image/png", "photo.png", pngBytes()),
         "Tue, 03 Mar 2026 09:15:00 +0100",
         {QStringLiteral("<none>"), QStringLiteral("photo.png")},
         true},
        {"no receipt files, no date",
         part("text/calendar", "invite.ics", "BEGIN:VCALENDAR"),
         "",
         {QStringLiteral("<none>")},
         false},
    };
    for (const auto& c : cases) {
        QSignalSpy changed(model_.get(), &LibraryModel::reloaded);
        const auto before = receipts().size();
        const auto result = intake({{message(c.parts, c.date), QStringLiteral("order.eml")}});
        // A message is counted in `emails`, and its receipt is not among the created ids. The test
        // therefore has to wait for the number of receipts to grow and find the new one itself.
        EXPECT_EQ(result.emails, 1) << c.name;
        EXPECT_TRUE(result.created.isEmpty()) << c.name;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return receipts().size() == before + 1 && !capture_->isAttaching(); }, 5000))
            << c.name;
        std::shared_ptr<Receipt> made;
        // Finds the receipt by its attachments. The three cases have three different lists, so
        // receipts of earlier rounds do not match.
        for (const auto& r : receipts()) {
            if (capture::AttachmentActions::orderedAttachments(*r).size() == c.attachments.size() &&
                attachmentNames(*r) == c.attachments)
                made = r;
        }
        QStringList seen;
        for (const auto& r : receipts())
            seen << attachmentNames(*r).join(u',');
        ASSERT_TRUE(made) << c.name << ": " << seen.join(u';').toStdString();
        if (c.dated) {
            // The stored date is a moment, so it is compared as a day in the current calendar.
            // Only year, month and day are looked at, as the message's time of day and its offset
            // of one hour are not the point.
            const auto day = foundation::Calendar::current().components(*made->purchaseDate());
            EXPECT_EQ(std::tuple(day.year, day.month, day.day), std::tuple(2026, 3, 3)) << c.name;
        } else {
            EXPECT_FALSE(made->purchaseDate()) << c.name;
        }
    }
    EXPECT_EQ(renderings, 3);

    // A message that cannot be rendered is named with why, never counted as
    // skipped.
    capture_->setEmailRenderer([](const QByteArray&, const capture::EmailMessage&, bool, auto done) {
        done(QStringLiteral("the page did not finish loading in time"));
    });
    const auto failed = intake({{message({}), QStringLiteral("broken.eml")}});
    // The failure becomes known after intake has answered, so it cannot be part of the result. It
    // shows up later among the refusals, with the renderer's own words as the detail.
    EXPECT_TRUE(failed.skipped.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->rejectedFiles().isEmpty(); }, 5000));
    EXPECT_EQ(capture_->rejectedFiles(), QStringList{QStringLiteral("broken.eml")});
    EXPECT_EQ(capture_->refusals(),
              (QList<Refusal>{{QStringLiteral("broken.eml"), Reason::emailNotRendered,
                               QStringLiteral("the page did not finish loading in time")}}));
}

// == Drops and pastes ==

TEST_F(CaptureCoordinatorTest, dropsHandFilesAndMessagesToTheCoordinatorWithTheTargetsBill)
{
    capture_->setReadsAutomatically(false);
    capture_->setEmailRenderer(
        [](const QByteArray&, const capture::EmailMessage&, bool, auto done) { done(pdfBytes("RENDERED")); });
    QMimeData nothing;
    EXPECT_FALSE(ReceiptDrop::acceptDrop(nothing, capture_.get()));
    QMimeData some;
    some.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("x.pdf")))});
    // Data with a file in it is still not accepted when there is no coordinator to hand it to.
    EXPECT_FALSE(ReceiptDrop::acceptDrop(some, nullptr));

    auto merchant = core::Merchant::make(QStringLiteral("Water Board"));
    context().insert(merchant);
    ASSERT_TRUE(context().save().ok());
    QFile first(dir_.filePath(QStringLiteral("page 1.pdf")));
    QFile second(dir_.filePath(QStringLiteral("page 2.png")));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly) && second.open(QIODevice::WriteOnly));
    first.write(pdfBytes());
    second.write(pngBytes());
    first.close();
    second.close();
    QMimeData files;
    // The folder itself is dropped along with the two files. It is named as refused and does not
    // keep the files from being taken.
    files.setUrls({QUrl::fromLocalFile(first.fileName()), QUrl::fromLocalFile(second.fileName()),
                   QUrl::fromLocalFile(dir_.path())});
    ASSERT_TRUE(ReceiptDrop::acceptDrop(files, capture_.get(), nullptr,
                                        CaptureCoordinator::Bill{merchant, QStringLiteral("2026-12")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receipts().size() == 1 && !capture_->isAttaching(); }, 5000));
    EXPECT_EQ(attachmentNames(*receipts().front()),
              (QStringList{QStringLiteral("page 1.pdf"), QStringLiteral("page 2.png")}))
        << "a bill's files make one receipt";
    EXPECT_EQ(receipts().front()->billPeriod(), QStringLiteral("2026-12"));
    EXPECT_EQ(capture_->rejectedFiles(), QStringList{QFileInfo(dir_.path()).fileName()})
        << "the folder is named";

    // A message can be dropped as data of the type message/rfc822, without any file or URL behind
    // it.
    QMimeData mail;
    mail.setData(QStringLiteral("message/rfc822"),
                 message(part("application/pdf", "invoice.pdf", pdfBytes())));
    ASSERT_TRUE(ReceiptDrop::acceptDrop(mail, capture_.get()));
    // The files made one receipt and the message makes the second, hence a total of two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receipts().size() == 2 && !capture_->isAttaching(); }, 5000));
}

TEST_F(CaptureCoordinatorTest, aFileDroppedOnTheLibraryWindowBecomesAReceipt)
{
    capture_->setReadsAutomatically(false);
    LibraryWindow window(*model_, *actions_, capture_.get());
    QFile file(dir_.filePath(QStringLiteral("dropped.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdfBytes());
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file.fileName())});
    // The events are sent straight to the window, so no real drag is needed. The data must stay
    // alive as long as the events that point to it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receipts().size() == 1 && !capture_->isAttaching(); }, 5000));
    EXPECT_EQ(attachmentNames(*receipts().front()), QStringList{QStringLiteral("dropped.pdf")});

    QMimeData words;
    words.setText(QStringLiteral("just words"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    // Sets the event to not accepted before it is sent, so the check does not depend on the state
    // a new event starts with: if it is accepted afterwards, the window did that.
    refused.ignore();
    QCoreApplication::sendEvent(&window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(CaptureCoordinatorTest, filesRefusedWhileTheAlertIsOpenJoinItAndClosingItForgetsThemAll)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();
    // Only visible boxes count, since a closed one may remain a child of the window until it is
    // deleted.
    const auto alerts = [&] {
        QList<QMessageBox*> open;
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            if (box->isVisible())
                open << box;
        }
        return open;
    };
    capture_->reportRefused(ofUnknownKind({QStringLiteral("a.txt")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().size() == 1; }, 5000));
    EXPECT_EQ(alerts().front()->text(),
              QStringLiteral("Only photos, PDFs and emails up to 100 MB can be imported: a.txt"));

    capture_->reportRefused(ofUnknownKind({QStringLiteral("b.zip"), QStringLiteral("c.docx")}));
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts().size(), 1) << "one alert, not one per refusal";
    // The expected end is built with the same locale as the running test, because the separators
    // and the last "and" differ between languages.
    EXPECT_TRUE(alerts().front()->text().endsWith(QLocale().createSeparatedList(
        {QStringLiteral("a.txt"), QStringLiteral("b.zip"), QStringLiteral("c.docx")})))
        << alerts().front()->text().toStdString();

    alerts().front()->reject(); // closed without OK
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture_->rejectedFiles().isEmpty());
    EXPECT_TRUE(alerts().isEmpty());

    // A later refusal raises a new alert naming only itself.
    capture_->reportRefused(ofUnknownKind({QStringLiteral("d.txt")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().size() == 1; }, 5000));
    EXPECT_TRUE(alerts().front()->text().endsWith(QStringLiteral(": d.txt")));
}

TEST_F(CaptureCoordinatorTest, aPasteGivesTheFilesNamedFirstThenThePastedPicture)
{
    QFile named(dir_.filePath(QStringLiteral("copied.pdf")));
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.write(pdfBytes());
    named.close();
    QMimeData pasted;
    // One file that exists and one that does not, together with a picture in the same clipboard
    // data, so one paste brings a file, a refusal and a picture.
    pasted.setUrls({QUrl::fromLocalFile(named.fileName()),
                    QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.pdf")))});
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    pasted.setImageData(picture);
    std::optional<QList<LoadedFile>> performed;
    QList<Refusal> refused;
    int calls = 0;
    ReceiptDrop::handlePaste(pasted, [&](QList<LoadedFile> files, const QList<Refusal>& notTaken) {
        ++calls;
        performed = std::move(files);
        refused = notTaken;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return performed.has_value(); }, 5000));
    ASSERT_EQ(performed->size(), 2);
    EXPECT_EQ(performed->at(0).name, QStringLiteral("copied.pdf"));
    // The pasted picture has no file behind it and so no name. It arrives as encoded bytes like
    // any other file, which is why it can be decoded again in the next check.
    EXPECT_FALSE(performed->at(1).name);
    EXPECT_FALSE(QImage::fromData(performed->at(1).data).isNull());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(described(refused), QStringList{line(QStringLiteral("gone.pdf"), Reason::unreadable)});
}

TEST_F(CaptureCoordinatorTest, pastedFilesThatAreRefusedAreReportedWithWhyBesideThoseTaken)
{
    capture_->setReadsAutomatically(false);
    QFile taken(dir_.filePath(QStringLiteral("copied.pdf")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write(pdfBytes());
    taken.close();
    QFile words(dir_.filePath(QStringLiteral("words.txt")));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("no receipt here");
    words.close();
    const QString pipe = dir_.filePath(QStringLiteral("pipe.pdf"));
    testsupport::makePipe(pipe);
    const QString huge = dir_.filePath(QStringLiteral("huge.pdf"));
    testsupport::makeSparseFile(huge, CaptureCoordinator::maxFileSize + 1);
    QMimeData pasted;
    // The expected order of the refusals differs from the order here: words.txt is pasted before
    // gone.pdf and reported after it. The pipe, the huge file and the missing one are refused
    // while the files are loaded; words.txt can be read and is refused for its kind afterwards.
    pasted.setUrls({QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(taken.fileName()),
                    QUrl::fromLocalFile(huge), QUrl::fromLocalFile(words.fileName()),
                    QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.pdf")))});

    ReceiptDrop::pasteInto(pasted, *capture_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receipts().size() == 1 && !capture_->isAttaching(); }, 5000));
    EXPECT_EQ(attachmentNames(*receipts().front()), QStringList{QStringLiteral("copied.pdf")});
    EXPECT_EQ(described(capture_->refusals()),
              (QStringList{line(QStringLiteral("pipe.pdf"), Reason::notRegularFile),
                           line(QStringLiteral("huge.pdf"), Reason::tooLarge),
                           line(QStringLiteral("gone.pdf"), Reason::unreadable),
                           line(QStringLiteral("words.txt"), Reason::unknownKind)}));
    EXPECT_FALSE(capture_->refusals().at(2).detail.isEmpty()) << "the system says why it could not be read";

    // A paste of refused files alone is reported too, and makes nothing.
    capture_->clearRejectedFiles();
    QMimeData onlyRefused;
    onlyRefused.setUrls({QUrl::fromLocalFile(pipe)});
    ReceiptDrop::pasteInto(onlyRefused, *capture_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->refusals().isEmpty(); }, 5000));
    EXPECT_EQ(described(capture_->refusals()),
              QStringList{line(QStringLiteral("pipe.pdf"), Reason::notRegularFile)});
    EXPECT_EQ(receipts().size(), 1);
}

// == Attaching files to a receipt ==

TEST_F(CaptureCoordinatorTest, attachingTakesPhotosAndPdfsInOrderAndRefusesTheRestOffTheGuiThread)
{
    auto target = Receipt::make(Decimal(12), QStringLiteral("USD"));
    context().insert(target);
    ASSERT_TRUE(context().save().ok());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString pipe = dir_.filePath(QStringLiteral("pipe.png"));
    testsupport::makePipe(pipe);
    const QString huge = dir_.filePath(QStringLiteral("huge.pdf"));
    testsupport::makeSparseFile(huge, CaptureCoordinator::maxFileSize + 1);
    const QString folder = dir_.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = dir_.filePath(QStringLiteral("zero.pdf"));
    // /dev/zero never ends, so reading it would go on for ever. Through the link it has a harmless
    // name, which means the file behind the link has to be judged, not the name.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));

    // Good files stand first and last with the refused ones between them, so the test also shows
    // that a refusal does not end the run. A message is refused here although intake takes it,
    // because it cannot be attached to a receipt that exists.
    const struct {
        QString path;
        std::optional<Reason> refusedFor; // none: attached
    } cases[] = {
        {write(QStringLiteral("a.png"), pngBytes()), std::nullopt},
        {pipe, Reason::notRegularFile},
        {QStringLiteral("/dev/zero"), Reason::notRegularFile},
        {link, Reason::notRegularFile},
        {huge, Reason::tooLarge},
        {folder, Reason::notRegularFile},
        {dir_.filePath(QStringLiteral("missing.png")), Reason::unreadable},
        {write(QStringLiteral("notes.txt"), "plain words"), Reason::unknownKind},
        {write(QStringLiteral("order.eml"), message({})), Reason::emailNotAttachable},
        {write(QStringLiteral("c.pdf"), pdfBytes()), std::nullopt},
    };
    QStringList paths;
    QStringList refusedExpected;
    for (const auto& c : cases) {
        paths << c.path;
        // The expected list is built from the table in its order, under the name in the path as
        // given: the link is reported as zero.pdf, not by the name of its target.
        if (c.refusedFor)
            refusedExpected << line(QFileInfo(c.path).fileName(), *c.refusedFor);
    }

    std::optional<int> attached;
    QElapsedTimer clock;
    clock.start();
    capture_->attachFiles(paths, target, [&](int count) { attached = count; });
    // Nothing is opened, let alone read, while the caller still runs.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(attached.has_value());
    EXPECT_TRUE(capture_->refusals().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return attached.has_value(); }, 20000)) << "the files never attached";

    EXPECT_EQ(*attached, 2);
    EXPECT_EQ(attachmentNames(*target), (QStringList{QStringLiteral("a.png"), QStringLiteral("c.pdf")}));
    // Asked of the store and not of the context, to show that attaching saves by itself without a
    // further call.
    EXPECT_EQ(store(QStringLiteral("SELECT ZORIGINALFILENAME FROM ZRECEIPTATTACHMENT ORDER BY ZSORTORDER;")),
              QStringLiteral("a.png\nc.pdf"))
        << "saved at once";
    EXPECT_EQ(described(capture_->refusals()), refusedExpected);
    EXPECT_EQ(receipts().size(), 1) << "attaching makes no receipt";
    EXPECT_EQ(capture_->queuedCount(), 0) << "attaching reads nothing";

    // Nothing to attach leaves the receipt as it is, also when it had no file.
    auto bare = Receipt::make(Decimal(1), QStringLiteral("USD"));
    context().insert(bare);
    ASSERT_TRUE(context().save().ok());
    // Emptied first, or the wait below would end at once on the count from the first run.
    attached.reset();
    capture_->attachFiles({pipe}, bare, [&](int count) { attached = count; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return attached.has_value(); }, 5000));
    EXPECT_EQ(*attached, 0);
    EXPECT_EQ(receipts().size(), 2) << "a receipt left without files stays";
}

// == The reading queue ==

TEST_F(CaptureCoordinatorTest, aReadReceiptTakesTheReadValuesButKeepsWhatThePersonChangedMeanwhile)
{
    // The reading finds a total of 13.20 and the person types 12.50. The merchant and the date are
    // left untouched by the person, so those are taken from the reading.
    ExtractedReceipt read;
    read.fields[Field::merchant] = value(QStringLiteral("Corner Cafe"));
    read.fields[Field::total] = value(QStringLiteral("13.20"), 0.9);
    read.fields[Field::date] = value(QStringLiteral("2025-03-14"));
    read.fields[Field::tax] = value(QStringLiteral("0.00"));
    read.recognizedText = QStringLiteral("CORNER CAFE\nTOTAL 13.20");
    // The reading answers once the person has typed.
    auto typed = std::make_shared<QSemaphore>();
    *answerBox_ = [read, typed] {
        // Holds the reader's thread until the test has typed the total. The semaphore is shared,
        // so it outlives the test body if the reading is still holding on to it.
        typed->acquire();
        return foundation::Result<ExtractedReceipt, QString>(read);
    };

    const auto result = capture_->intakeFiles({{pdfBytes(), QStringLiteral("scan.pdf")}});
    ASSERT_EQ(result.created.size(), 1);
    // The person types a total before the reading's answer is applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receipt(result.created.front()) != nullptr; }, 20000));
    receipt(result.created.front())->setTotal(Decimal::fromString(QStringView(u"12.50")).value());
    typed->release();
    waitUntilIdle();

    const auto made = receipt(result.created.front());
    EXPECT_EQ(made->extractionState(), ExtractionState::done);
    // The person's value stays in the field, while the stored result further down still holds the
    // 13.20 that was read.
    EXPECT_EQ(made->total(), Decimal::fromString(QStringView(u"12.50")).value());
    EXPECT_EQ(made->merchantName(), QStringLiteral("Corner Cafe"));
    const auto day = foundation::Calendar::current().components(*made->purchaseDate());
    EXPECT_EQ(std::tuple(day.year, day.month, day.day), std::tuple(2025, 3, 14));
    // A date without a time becomes the moment the calendar gives for that day, so the whole date
    // can be compared and not just its parts.
    EXPECT_EQ(made->purchaseDate(), foundation::Calendar::current().date(2025, 3, 14));
    EXPECT_FALSE(made->taxAmountEntered()) << "a read zero tax is never written";
    EXPECT_EQ(made->recognizedText(), read.recognizedText);
    // The stored result still shows what was read.
    ASSERT_TRUE(made->extracted());
    EXPECT_EQ(made->extracted()->fields.at(Field::total).text, QStringLiteral("13.20"));
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW, ZTOTAL FROM ZRECEIPT;")),
              QStringLiteral("done|12.5"));
}

TEST_F(CaptureCoordinatorTest, anUndoAfterACaptureAndItsReadingTakesBackThePersonsEditNotTheReading)
{
    foundation::UndoManager& undo = *context().undoManager();
    auto earlier = Receipt::make(Decimal(7), QStringLiteral("USD"));
    {
        // Undo is paused for the setting up. Otherwise inserting the receipt would be a step of
        // its own, and the check at the end that nothing is left to undo could not hold.
        const foundation::UndoRegistrationPause setup(&undo);
        context().insert(earlier);
        ASSERT_TRUE(model_->saveNow().ok());
    }
    // The person's own edit, one step once its event ends.
    earlier->setMerchantName(QStringLiteral("Mine"));
    // Closes the open group by hand, as the end of the event would, so the edit is one finished
    // step before the capture starts.
    undo.closeAutomaticGroup();
    ASSERT_TRUE(undo.canUndo());

    ExtractedReceipt read;
    read.fields[Field::merchant] = value(QStringLiteral("Corner Cafe"));
    read.fields[Field::total] = value(QStringLiteral("13.20"), 0.9);
    answerWith(read);
    const auto result = intake({{pdfBytes(), QStringLiteral("scan.pdf")}});
    ASSERT_EQ(result.created.size(), 1);
    waitUntilIdle();
    QCoreApplication::processEvents();
    const auto made = receipt(result.created.front());
    ASSERT_TRUE(made);
    ASSERT_EQ(made->extractionState(), ExtractionState::done);

    // The capture and its reading left no step: Undo takes back the edit.
    undo.undo();
    // The one step there was took back the merchant name. Had the capture or the reading added a
    // step, this undo would have changed the new receipt instead.
    EXPECT_EQ(earlier->merchantName(), std::nullopt);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(receipt(result.created.front()));
    EXPECT_EQ(made->extractionState(), ExtractionState::done);
    EXPECT_EQ(made->merchantName(), QStringLiteral("Corner Cafe"));
    ASSERT_TRUE(model_->saveNow().ok());
    // SQLite sorts NULL first, so the earlier receipt, whose merchant is gone again, is the first
    // row: "-|0". The comparison with 'done' gives 1 or 0, so the other state need not be named.
    EXPECT_EQ(store(QStringLiteral("SELECT IFNULL(ZMERCHANTNAME, '-'), ZEXTRACTIONSTATERAW = 'done' FROM "
                                   "ZRECEIPT ORDER BY ZMERCHANTNAME;")),
              QStringLiteral("-|0\nCorner Cafe|1"));

    // A reading that fails leaves none either.
    answerWithFailure();
    // This file name gives neither a merchant nor a date. With a telling name the receipt could
    // end as done although the reader failed.
    const auto failed = intake({{pdfBytes("OTHER"), QStringLiteral("IMG_0002.pdf")}});
    waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(receipt(failed.created.front())->extractionState(), ExtractionState::failed);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(CaptureCoordinatorTest, aFailedReadingWithNothingElseToApplyIsMarkedFailed)
{
    answerWithFailure();
    const auto result = intake({{pdfBytes(), QStringLiteral("IMG_0001.pdf")}});
    waitUntilIdle();
    EXPECT_EQ(receipt(result.created.front())->extractionState(), ExtractionState::failed);
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT;")), QStringLiteral("failed"));

    // A failed reader whose file name gives a date still gives that date.
    const auto named = intake({{pdfBytes(), QStringLiteral("Bakery 2025-06-02 4.80.pdf")}});
    waitUntilIdle();
    const auto made = receipt(named.created.front());
    EXPECT_EQ(made->extractionState(), ExtractionState::done);
    EXPECT_EQ(made->purchaseDate(), foundation::Calendar::current().date(2025, 6, 2));
}

TEST_F(CaptureCoordinatorTest, aStoredFileOfAHundredGigabytesEndsItsReadingAsFailed)
{
    capture_->setReadsAutomatically(false);
    const auto [id, file] = receiptWithStoredFile(QStringLiteral("a.pdf"));
    ASSERT_FALSE(id.isNull());
    // Made sparse: a package from elsewhere may hold such a file at no cost.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    // Opened without O_CREAT: if the path were wrong, this fails instead of making a new file and
    // leaving the real one as it was.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100LL * 1000 * 1000 * 1000), 0);
    ::close(fd);

    // The reader itself would answer well, so the failed state can only come from the file being
    // turned away before it is read.
    answerWith(ExtractedReceipt{});
    const auto made = receipt(id);
    // Set by hand, because automatic reading is off and the receipt would otherwise stay at
    // "none".
    made->setExtractionState(ExtractionState::pending);
    ASSERT_TRUE(context().save().ok());
    capture_->enqueueForReading(made->id());
    capture_->resumeReading();
    waitUntilIdle();
    EXPECT_EQ(made->extractionState(), ExtractionState::failed);
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT;")), QStringLiteral("failed"));
}

// A stored file that reads back empty has nothing to read: the file's name
// alone does not end its reading as done.
TEST_F(CaptureCoordinatorTest, aStoredFileReadBackEmptyEndsItsReadingAsFailedWhateverItsName)
{
    capture_->setReadsAutomatically(false);
    const auto [id, path] = receiptWithStoredFile(QStringLiteral("Bakery 2025-06-02 4.80.pdf"));
    ASSERT_FALSE(id.isNull());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();

    // The name holds a date, which after a failed reader would normally end the reading as done,
    // as in the test of failed readings above. Here the stored file is empty, and that has to
    // weigh more than the name.
    answerWithFailure();
    const auto made = receipt(id);
    made->setExtractionState(ExtractionState::pending);
    ASSERT_TRUE(context().save().ok());
    capture_->enqueueForReading(made->id());
    waitUntilIdle();
    EXPECT_EQ(made->extractionState(), ExtractionState::failed);
    EXPECT_FALSE(made->purchaseDate()) << "nothing was read from the name of a file that is not there";
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT;")), QStringLiteral("failed"));
}

// A library that stopped (quitting, closing) makes no receipt and says it
// took nothing, so that the watched folder keeps its file; going on again,
// it takes files in, and the watched folder hears so once each is saved.
TEST_F(CaptureCoordinatorTest, aStoppedLibraryTakesNothingAndSaysSoUntilItGoesOn)
{
    capture_->setReadsAutomatically(false);
    capture_->returnReadingToPending();
    const auto refused = capture_->intakeFiles({{pdfBytes(), QStringLiteral("late.pdf")}});
    EXPECT_FALSE(refused.tookAnything());
    std::optional<bool> heard;
    EXPECT_FALSE(capture_->addFileData(pdfBytes("WATCHED"), QStringLiteral("watched.pdf"), std::nullopt,
                                       [&](bool taken) { heard = taken; }));
    // Already answered although no event loop has run since the call: a refusal is told before
    // addFileData returns. After resuming, the answer comes later, once the receipt is saved.
    ASSERT_TRUE(heard.has_value());
    EXPECT_FALSE(*heard);
    settle();
    EXPECT_TRUE(receipts().isEmpty());

    capture_->resumeReading();
    heard.reset();
    EXPECT_TRUE(capture_->addFileData(pdfBytes("WATCHED"), QStringLiteral("watched.pdf"), std::nullopt,
                                      [&](bool taken) { heard = taken; }));
    EXPECT_FALSE(heard.has_value()) << "told only once its receipt is saved";
    settle();
    ASSERT_TRUE(heard.has_value());
    EXPECT_TRUE(*heard);
    ASSERT_EQ(receipts().size(), 1);
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("1"));
}

TEST_F(CaptureCoordinatorTest, queueingTwiceQueuesOnceAndOpeningRepairsTheReadingStates)
{
    capture_->setReadsAutomatically(false);
    const auto result = intake({{pdfBytes(), QStringLiteral("a.pdf")},
                                {pdfBytes(), QStringLiteral("b.pdf")},
                                {pdfBytes(), QStringLiteral("c.pdf")}});
    ASSERT_EQ(result.created.size(), 3);
    const auto cutOff = receipt(result.created[0]);
    const auto waiting = receipt(result.created[1]);
    const auto noFile = receipt(result.created[2]);
    // The three receipts are put into the states a launch may find: cut off in the middle of a
    // reading, still waiting, and waiting without any file left to read.
    cutOff->setExtractionState(ExtractionState::reading);
    waiting->setExtractionState(ExtractionState::pending);
    noFile->setExtractionState(ExtractionState::pending);
    for (const auto& attachment : capture::AttachmentActions::orderedAttachments(*noFile))
        capture::AttachmentActions::removeAttachment(attachment, *noFile, context());
    ASSERT_TRUE(context().save().ok());

    answerWith(ExtractedReceipt{});
    capture_->enqueueForReading(waiting->id());
    capture_->enqueueForReading(waiting->id());
    EXPECT_EQ(capture_->queuedCount(), 1);
    capture_->resumeReading();
    // The waiting receipt is in the queue already and is not added again; resuming adds the one
    // cut off and the one without a file, which makes three.
    EXPECT_EQ(capture_->queuedCount(), 3);
    // Cut off while reading: read once more, pending again and saved so.
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT ORDER BY Z_PK;")),
              QStringLiteral("pending\npending\npending"));
    waitUntilIdle();
    EXPECT_EQ(waiting->extractionState(), ExtractionState::done);
    EXPECT_EQ(noFile->extractionState(), ExtractionState::failed)
        << "nothing to read: it does not wait for ever";
    EXPECT_EQ(cutOff->extractionState(), ExtractionState::done);
}

TEST_F(CaptureCoordinatorTest, aReadingCutOffIsRetriedOnceAtLaunchThenMarkedFailed)
{
    capture_->setReadsAutomatically(false);
    const auto result =
        intake({{pdfBytes(), QStringLiteral("a.pdf")}, {pdfBytes(), QStringLiteral("b.pdf")}});
    ASSERT_EQ(result.created.size(), 2);
    const auto crashing = receipt(result.created[0]);
    const auto other = receipt(result.created[1]);
    const QString key = CaptureCoordinator::readingRetriedKey.toString();

    // A launch after the application ended while reading: the reading is
    // queued again. The reader never answers here, as if it crashed again.
    const auto cutOffAndRelaunch = [&](const std::shared_ptr<Receipt>& which) {
        which->setExtractionState(ExtractionState::reading);
        ASSERT_TRUE(context().save().ok());
        // The old coordinator is destroyed before the new one is made on the same model. What it
        // kept in memory is lost, while the store and the defaults remain, as they would between
        // two launches.
        capture_.reset();
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        // Gives an empty reader, so the receipt stays as it is after resuming and its states can
        // be looked at.
        capture_->setMakeExtractor([](core::RegionProfile, bool) { return CaptureCoordinator::Reader(); });
        capture_->setReadsAutomatically(false);
        capture_->resumeReading();
    };

    cutOffAndRelaunch(crashing);
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT ORDER BY Z_PK;")),
              QStringLiteral("pending\nnone"));
    EXPECT_EQ(capture_->queuedCount(), 1);
    // Noted in the defaults before the reading starts. If the application ended during the retry,
    // a note made afterwards would be missing, and the same file would be retried at every launch.
    EXPECT_TRUE(model_->defaults().contains(key)) << "the retry is known before it runs";

    // Cut off a second time: failed, saved, not queued, and forgotten.
    cutOffAndRelaunch(crashing);
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW FROM ZRECEIPT ORDER BY Z_PK;")),
              QStringLiteral("failed\nnone"));
    EXPECT_EQ(capture_->queuedCount(), 0);
    EXPECT_FALSE(model_->defaults().contains(key));

    // A reading that ends after its retry is forgotten too: the next cut-off
    // of that receipt is retried again.
    cutOffAndRelaunch(other);
    EXPECT_EQ(capture_->queuedCount(), 1);
    answerWith(ExtractedReceipt{});
    capture_->setMakeExtractor([this](core::RegionProfile, bool) {
        return CaptureCoordinator::Reader(
            [answer = answer_](const QByteArray&, bool, const std::atomic_bool*) { return answer(); });
    });
    // Resumed with a reader that answers, the retry comes to its end. That removes the note, so a
    // later cut-off would count as the first again.
    capture_->resumeReading();
    waitUntilIdle();
    EXPECT_EQ(other->extractionState(), ExtractionState::done);
    EXPECT_FALSE(model_->defaults().contains(key));
}

TEST_F(CaptureCoordinatorTest, aReadingThatEndsAfterTheLibraryBeganClosingChangesNothing)
{
    // The reader waits until the test lets it go.
    auto gate = std::make_shared<std::atomic_bool>(false);
    capture_->setMakeExtractor([gate](core::RegionProfile, bool) {
        return CaptureCoordinator::Reader([gate](const QByteArray&, bool, const std::atomic_bool* cancel) {
            // Ends when the test opens the gate or the coordinator cancels, so a closing library
            // does not wait for a reading that would never return. The cancel flag may be null and
            // is checked before use.
            while (!gate->load() && !(cancel && cancel->load()))
                std::this_thread::yield();
            ExtractedReceipt read;
            read.fields[Field::total] = value(QStringLiteral("99.00"));
            return foundation::Result<ExtractedReceipt, QString>(read);
        });
    });
    const auto result = intake({{pdfBytes(), QStringLiteral("a.pdf")}});
    // The reading must have begun before the library closes; otherwise this would test a receipt
    // that is still queued.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return receipt(result.created.front())->extractionState() == ExtractionState::reading; },
        5000));
    EXPECT_EQ(capture_->queuedCount(), 0) << "the receipt being read is no longer counted";
    capture_->returnReadingToPending();
    ASSERT_TRUE(context().save().ok());
    gate->store(true);
    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    EXPECT_FALSE(read.wait(300));
    // The total of 99.00 was never applied: the receipt is back at pending with its own total of
    // 0, ready to be read at the next launch.
    EXPECT_EQ(store(QStringLiteral("SELECT ZEXTRACTIONSTATERAW, ZTOTAL FROM ZRECEIPT;")),
              QStringLiteral("pending|0"));
}

TEST_F(CaptureCoordinatorTest, aReceiptDeletedForGoodWhileItIsReadIsLeftAlone)
{
    auto gate = std::make_shared<std::atomic_bool>(false);
    capture_->setMakeExtractor([gate](core::RegionProfile, bool) {
        return CaptureCoordinator::Reader([gate](const QByteArray&, bool, const std::atomic_bool* cancel) {
            while (!gate->load() && !(cancel && cancel->load()))
                std::this_thread::yield();
            return foundation::Result<ExtractedReceipt, QString>(ExtractedReceipt{});
        });
    });
    const auto result = intake({{pdfBytes(), QStringLiteral("a.pdf")}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return receipt(result.created.front())->extractionState() == ExtractionState::reading; },
        5000));
    // Deletes the object itself instead of setting its deletion date, so when the reading ends
    // there is no receipt left to write to. The queue must still report idle, and the save must
    // not bring the row back.
    context().deleteObject(receipt(result.created.front()));
    ASSERT_TRUE(context().save().ok());
    gate->store(true);
    waitUntilIdle();
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("0"));
}

// == The readers' answers to the rules of applying read values ==

TEST(ExtractionAnswersTest, answerAsTheFileNameAndReceiptReadersDo)
{
    using Policy = extraction::FileNameReading::Policy;
    // A merchant and a date together count as a complete name here; the date alone does not. The
    // table below refers to both sets, so they must outlive it.
    const core::ReaderAnswers::FieldValues complete = {
        {Field::merchant, value(QStringLiteral("Bakery"), 0.95, Source::fileName)},
        {Field::date, value(QStringLiteral("2025-06-02"), 0.95, Source::fileName)}};
    const core::ReaderAnswers::FieldValues dateOnly = {
        {Field::date, value(QStringLiteral("2025-06-02"), 0.95, Source::fileName)}};
    // Under whenComplete, a complete name wins even over a value read with 0.9. An incomplete one
    // wins only over an uncertain value, and the border lies at 0.6: a confidence of 0.6 keeps the
    // read value, 0.59 gives way to the name.
    const struct {
        const char* name;
        Policy policy;
        const core::ReaderAnswers::FieldValues& fromName;
        double readConfidence;
        bool wins;
    } cases[] = {
        {"always", Policy::always, dateOnly, 1.0, true},
        {"never", Policy::never, complete, 0.1, false},
        {"complete names win", Policy::whenComplete, complete, 0.9, true},
        {"over a certain value", Policy::whenComplete, dateOnly, 0.6, false},
        {"over an uncertain value", Policy::whenComplete, dateOnly, 0.59, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractionAnswers(c.policy).fileNameWins(c.fromName,
                                                           value(QStringLiteral("x"), c.readConfidence)),
                  c.wins)
            << c.name;

    const ExtractionAnswers answers(Policy::whenComplete);
    EXPECT_EQ(answers.merchantOfFileName(QStringLiteral("Harbour Bakery 2025-06-02 4.80.pdf"),
                                         core::RegionProfile::unitedStates),
              QStringLiteral("Harbour Bakery"));
    EXPECT_EQ(answers.merchantOfFileName(QStringLiteral("IMG_0001.jpg"), core::RegionProfile::spain),
              std::nullopt);
    EXPECT_EQ(answers.merchantOfFileName(std::nullopt, core::RegionProfile::unitedStates), std::nullopt);
    // A bare "$" does not tell which dollar is meant, so the answer is CAD. Once the text says
    // "usd", in whatever case, USD stands. EUR stands without any text, as the last check shows.
    EXPECT_EQ(answers.currencyCode(QStringLiteral("USD"), QStringLiteral("CAD"), u"TOTAL $12"),
              QStringLiteral("CAD"));
    EXPECT_EQ(answers.currencyCode(QStringLiteral("USD"), QStringLiteral("CAD"), u"TOTAL 12 usd"),
              QStringLiteral("USD"));
    EXPECT_EQ(answers.currencyCode(QStringLiteral("EUR"), QStringLiteral("CAD"), u""), QStringLiteral("EUR"));
}

// == Likely duplicates ==

TEST_F(CaptureCoordinatorTest, likelyDuplicatesAreTheSameFileFirstThenTheSameMerchantTotalAndDay)
{
    capture_->setReadsAutomatically(false);
    const auto twice = intake({{pdfBytes(), QStringLiteral("a.pdf")}, {pdfBytes(), QStringLiteral("b.pdf")}});
    auto first = receipt(twice.created[0]);
    auto copy = receipt(twice.created[1]);
    // A different merchant name shows that the copy is found by its file alone and not by what the
    // receipts say.
    copy->setMerchantName(QStringLiteral("Edited"));

    const foundation::Calendar calendar = foundation::Calendar::current();
    const Date day = *calendar.date(2026, 5, 4);
    const auto make = [&](const QString& name, const char* total, double hoursIntoDay) {
        auto receipt =
            Receipt::make(Decimal::fromString(std::string_view(total)).value(), QStringLiteral("EUR"));
        receipt->setMerchantName(name);
        // Hours are counted from the start of the day: 21.5 is half past nine in the evening, and
        // 24.2 is twelve minutes past midnight, which belongs to the next day.
        receipt->setPurchaseDate(day.addingSeconds(hoursIntoDay * 3600));
        context().insert(receipt);
        return receipt;
    };
    auto morning = make(QStringLiteral("Café Müller"), "12.40", 8);
    // Differs from the morning receipt in capitals and accents, and writes the total as 12.4
    // instead of 12.40. Both still count as the same merchant and the same amount.
    auto evening = make(QStringLiteral("CAFE MULLER"), "12.4", 21.5);
    auto nextDay = make(QStringLiteral("Café Müller"), "12.40", 24.2);
    auto gone = make(QStringLiteral("Café Müller"), "12.40", 10);
    gone->setDeletedAt(Date::now());
    // Two receipts with equal merchant, day and a total of zero. They would match if zero counted
    // as an amount, but receipts not yet read have it too, so it finds nothing.
    auto zero = make(QStringLiteral("Café Müller"), "0", 9);
    auto zeroToo = make(QStringLiteral("Café Müller"), "0", 9);
    ASSERT_TRUE(context().save().ok());

    // These two hold equal bytes. Their totals are still zero, so this match rests on the file and
    // not on the amount.
    EXPECT_EQ(capture_->possibleDuplicates(*first), QList<std::shared_ptr<Receipt>>{copy});
    // Of the four receipts with this merchant and amount, the one just after midnight falls on
    // another day and the deleted one is left out, so the evening receipt is the single match.
    EXPECT_EQ(capture_->possibleDuplicates(*morning), QList<std::shared_ptr<Receipt>>{evening});
    EXPECT_EQ(capture_->possibleDuplicates(*evening), QList<std::shared_ptr<Receipt>>{morning});
    EXPECT_TRUE(capture_->possibleDuplicates(*nextDay).isEmpty());
    EXPECT_TRUE(capture_->possibleDuplicates(*zero).isEmpty()) << "a zero total finds only the same file";
    // One in Recently Deleted is never found, but may find live ones.
    EXPECT_EQ(capture_->possibleDuplicates(*gone), (QList<std::shared_ptr<Receipt>>{morning, evening}));
    (void)zeroToo;
}

} // namespace
} // namespace qb::ui
