/*
 * Builds PDFs and pictures in memory and runs them through the attachment functions: attaching to
 * a receipt, ordering, cropping, drawing edited pictures, naming for export, and writing and
 * removing temporary files. Where storage matters, a test saves through one context and reads
 * through a new one, so a value held only in memory cannot pass. The judge of original names is
 * shared by the whole process, so fixtures install it in SetUp and clear it in TearDown. Temporary
 * files are kept inside throwaway folders by redirecting XDG_RUNTIME_DIR and TMPDIR, and locks on
 * their root folders show which files are still in use.
 */
#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCapture/Attachments/FileHashing.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/OriginalNames.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBExtraction/Reading/FileNameReading.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "DecimalText.h"
#include "GuiApplication.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace AttachmentActions = qb::capture::AttachmentActions;
using AttachmentActions::AddError;
using AttachmentActions::FileNaming;
using qb::capture::FileKind;
using qb::core::AttachmentBlob;
using qb::core::Receipt;
using qb::core::ReceiptAttachment;
using qb::foundation::Calendar;
using qb::foundation::Date;
using qb::objectstore::FetchDescriptor;
using qb::objectstore::ModelContext;
using qb::testsupport::dec;
using qb::testsupport::succeeded;

// --- Files made here ---

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality, the default, leaves the choice to the image format.
    if (quality >= 0)
        writer.setQuality(quality);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the bytes may be incomplete.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// White, with a 20 × 20 red block in the top-left corner, so that turns can
// be told apart.
QImage markedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, Qt::red);
    return image;
}

QByteArray png(int width, int height)
{
    return encoded(markedImage(width, height), "png");
}

QByteArray jpeg(int width, int height)
{
    // Quality 95 keeps JPEG loss small enough for isRed to recognise the corner block.
    return encoded(markedImage(width, height), "jpeg", 95);
}

// US Letter pages with a line of text each.
QByteArray pdf(int pages)
{
    // Drawing text needs fonts, and those need a GUI application.
    qb::testsupport::guiApplication();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, which completes the document
        // in `bytes` before it is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            // A writer starts on its first page, so three pages take two calls of newPage.
            if (page > 0)
                writer.newPage();
            painter.drawText(QPointF(200, 400), QStringLiteral("Corner Cafe page %1").arg(page + 1));
        }
    }
    return bytes;
}

// The limits leave room for JPEG loss; pure red is 255, 0, 0.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Which corners of the picture are red, clockwise from the top left: "1000"
// is the top-left corner alone.
std::string redCorners(const QImage& image)
{
    // Looks four pixels in from each edge. In a picture 300 wide that is column 295, well inside a
    // 20-pixel block that a turn has moved to the right edge.
    const int right = image.width() - 5;
    const int bottom = image.height() - 5;
    std::string corners;
    for (const QPoint point : {QPoint(4, 4), QPoint(right, 4), QPoint(right, bottom), QPoint(4, bottom)})
        corners += isRed(image.pixel(point)) ? '1' : '0';
    return corners;
}

Date dayAt(int year, int month, int day)
{
    // Noon, so that the day is the same wherever the test runs.
    return Calendar::current().date(year, month, day).value().addingSeconds(12 * 3600);
}

// Restores an environment variable when the test ends.
class ScopedEnvironment {
public:
    // Whether the variable was set is noted apart from its value, since qgetenv gives an empty
    // array both for an unset and for an empty one. The name is kept as a pointer, so it must
    // outlive this object; the tests pass literals.
    explicit ScopedEnvironment(const char* name)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , value_(qgetenv(name))
    {}
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a later change.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

mode_t modeOf(const QString& path)
{
    // lstat describes a link itself and not its target. The mask drops the file type and keeps the
    // permission bits with setuid, setgid and sticky.
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// --- Fixture: a real store ---

class AttachmentActionsTest : public qb::testsupport::StoreTest<&qb::core::SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base class goes first, because the context below is made from its container.
        StoreTest::SetUp();
        qb::testsupport::guiApplication();
        context_ = std::make_unique<ModelContext>(*container_);
        // Without a judge no original name is kept for export, and the tests of suggested names
        // depend on that choice.
        qb::capture::OriginalNames::install(&qb::extraction::FileNameReading::isDescriptive);
    }
    void TearDown() override
    {
        // Cleared again so that a later test in the same process does not inherit the judge.
        qb::capture::OriginalNames::install({});
        StoreTest::TearDown();
    }

    ModelContext& context() { return *context_; }

    // The receipt is inserted but not saved. A test that reads it through another context has to
    // save first.
    std::shared_ptr<Receipt> newReceipt()
    {
        auto receipt = Receipt::make(dec("12.5"), QStringLiteral("USD"));
        context().insert(receipt);
        return receipt;
    }

    // An attachment of `receipt` made by hand, as older data may hold it.
    std::shared_ptr<ReceiptAttachment> storedAttachment(Receipt& receipt, const QString& name,
                                                        qint64 sortOrder, Date createdAt = Date::now())
    {
        // Goes round attachData, so no hash, thumbnail or page count is worked out from the bytes
        // and the receipt's content hash stays as it was. The sort number is taken as given, gaps
        // and repeats included.
        auto attachment = ReceiptAttachment::make(QStringLiteral("public.png"), name);
        attachment->setSortOrder(sortOrder);
        attachment->setCreatedAt(createdAt);
        attachment->setBlob(AttachmentBlob::make(png(40, 30)));
        auto attachments = receipt.attachments();
        attachments.append(attachment);
        receipt.setAttachments(attachments);
        return attachment;
    }

    // The original names of the ordered attachments, joined: "abc".
    static QString order(const Receipt& receipt)
    {
        // Tests use one-letter names, so the joined string shows the order at a glance. An
        // attachment without a name appears as "?".
        QString names;
        for (const auto& attachment : AttachmentActions::orderedAttachments(receipt))
            names += attachment->originalFilename().value_or(QStringLiteral("?"));
        return names;
    }

    // Gives the numbers as they are, in display order, so that gaps left by older data or closed
    // by renumbering can be seen.
    static QList<qint64> sortOrders(const Receipt& receipt)
    {
        QList<qint64> numbers;
        for (const auto& attachment : AttachmentActions::orderedAttachments(receipt))
            numbers.append(attachment->sortOrder());
        return numbers;
    }

    // Counts saved rows only: the context is new and pending changes are left out. A failed fetch
    // is reported and gives -1, which matches no real count.
    template <typename Model>
    qint64 storedCount()
    {
        ModelContext fresh(*container_);
        FetchDescriptor descriptor = FetchDescriptor::of<Model>();
        descriptor.includePendingChanges = false;
        auto count = fresh.fetchCount(descriptor);
        EXPECT_TRUE(count.ok());
        return count.ok() ? *count : -1;
    }

    std::unique_ptr<ModelContext> context_;
};

// --- Attaching ---

TEST_F(AttachmentActionsTest, attachingFilesOfEachKindStoresWhatTheBytesSay)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* contentType;
        qint64 pageCount;
        int thumbnailLongestSide;
    };
    // The longest side of a thumbnail is at most 400 and small pictures are not enlarged: 800 ×
    // 600 gives 400, while 120 × 90 stays at 120. A PDF has its real page count, a picture counts
    // as one page.
    const QList<Case> cases{
        {"scan.pdf", pdf(3), "com.adobe.pdf", 3, 400},
        {"photo.jpg", jpeg(800, 600), "public.jpeg", 1, 400},
        {"small.png", png(120, 90), "public.png", 1, 120},
        {"bill.tiff", encoded(markedImage(60, 80), "tiff"), "public.tiff", 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto receipt = newReceipt();
        auto attached = AttachmentActions::attachData(c.bytes, QString::fromLatin1(c.name), *receipt);
        ASSERT_TRUE(attached.ok());
        ASSERT_TRUE(succeeded(context().save()));

        // A new context has to load from the store, which shows that attachment, blob and
        // thumbnail were saved.
        ModelContext fresh(*container_);
        const auto read = fresh.model<Receipt>(receipt->persistentModelID());
        ASSERT_TRUE(read);
        ASSERT_EQ(read->attachments().size(), 1);
        const auto attachment = read->attachments().front();
        EXPECT_EQ(attachment->id(), (*attached)->id());
        EXPECT_EQ(attachment->originalFilename(), QString::fromLatin1(c.name));
        EXPECT_EQ(attachment->contentType(), QString::fromLatin1(c.contentType));
        EXPECT_EQ(attachment->pageCount(), c.pageCount);
        EXPECT_EQ(attachment->sha256(), qb::capture::FileHashing::sha256Hex(c.bytes));
        EXPECT_EQ(attachment->sortOrder(), 0);
        // The first file attached to a receipt without a hash also gives the receipt its content
        // hash.
        EXPECT_EQ(read->contentHash(), attachment->sha256());
        ASSERT_TRUE(attachment->blob());
        EXPECT_EQ(attachment->blob()->data(), c.bytes);

        const std::optional<QByteArray> thumbnail = attachment->thumbnail();
        ASSERT_TRUE(thumbnail.has_value());
        // The thumbnail is a JPEG whatever kind of file it was made from.
        EXPECT_EQ(qb::capture::detect(*thumbnail), FileKind::jpeg);
        const QImage picture = QImage::fromData(*thumbnail);
        EXPECT_EQ(std::max(picture.width(), picture.height()), c.thumbnailLongestSide);
    }
}

TEST_F(AttachmentActionsTest, aPdfHeaderAfterJunkIsStillAPdf)
{
    auto receipt = newReceipt();
    // The kind must be found by looking past the first bytes, as the PDF header does not start the
    // data here.
    const QByteArray bytes = QByteArray("junk before the header\n") + pdf(1);
    auto attached = AttachmentActions::attachData(bytes, QStringLiteral("odd.pdf"), *receipt);
    ASSERT_TRUE(attached.ok());
    EXPECT_EQ((*attached)->contentType(), QStringLiteral("com.adobe.pdf"));
}

TEST_F(AttachmentActionsTest, unknownBytesAreRefusedAndNothingChanges)
{
    auto receipt = newReceipt();
    // Saving first leaves the context without changes, so hasChanges below can only report
    // something attachData did.
    ASSERT_TRUE(succeeded(context().save()));

    // Text of no known kind and no bytes at all are refused with the same error; the .txt name
    // plays no part in the message.
    for (const QByteArray& bytes : {QByteArray("plain text, not a receipt\n"), QByteArray()}) {
        auto attached = AttachmentActions::attachData(bytes, QStringLiteral("notes.txt"), *receipt);
        ASSERT_FALSE(attached.ok());
        EXPECT_EQ(attached.error(), AddError::unsupported);
    }
    EXPECT_TRUE(receipt->attachments().isEmpty());
    EXPECT_FALSE(receipt->contentHash().has_value());
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(AttachmentActionsTest, aFileThatCannotBeDecodedIsAttachedWithoutThumbnail)
{
    auto receipt = newReceipt();
    // The first four bytes mark a JPEG, and the filler after them cannot be decoded. Detection
    // succeeds and drawing fails, so the file is kept whole with one page and no thumbnail.
    const QByteArray broken = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(500, '\x11');
    auto attached = AttachmentActions::attachData(broken, QStringLiteral("broken.jpg"), *receipt);
    ASSERT_TRUE(attached.ok());
    EXPECT_EQ((*attached)->contentType(), QStringLiteral("public.jpeg"));
    EXPECT_EQ((*attached)->pageCount(), 1);
    EXPECT_FALSE((*attached)->thumbnail().has_value());
    EXPECT_EQ((*attached)->blob()->data(), broken);
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(storedCount<ReceiptAttachment>(), 1);
}

TEST_F(AttachmentActionsTest, onlyTheFirstFileSetsTheContentHash)
{
    auto receipt = newReceipt();
    const QByteArray first = png(30, 30);
    ASSERT_TRUE(AttachmentActions::attachData(first, QStringLiteral("a.png"), *receipt).ok());
    // One pixel wider, so that the bytes and with them the hash differ from the first file.
    ASSERT_TRUE(AttachmentActions::attachData(png(31, 30), QStringLiteral("b.png"), *receipt).ok());
    EXPECT_EQ(receipt->contentHash(), qb::capture::FileHashing::sha256Hex(first));

    auto other = newReceipt();
    // A hash that is already there is kept, even though this is the receipt's first file.
    other->setContentHash(QStringLiteral("kept"));
    ASSERT_TRUE(AttachmentActions::attachData(first, QStringLiteral("a.png"), *other).ok());
    EXPECT_EQ(other->contentHash(), QStringLiteral("kept"));

    auto empty = newReceipt();
    // An empty string counts as no hash and is filled in.
    empty->setContentHash(QString());
    ASSERT_TRUE(AttachmentActions::attachData(first, QStringLiteral("a.png"), *empty).ok());
    EXPECT_EQ(empty->contentHash(), qb::capture::FileHashing::sha256Hex(first));
}

TEST_F(AttachmentActionsTest, aNewFileIsNumberedAfterTheLargestAndRemovingRenumbers)
{
    auto receipt = newReceipt();
    storedAttachment(*receipt, QStringLiteral("a"), 0);
    const auto b = storedAttachment(*receipt, QStringLiteral("b"), 5);
    auto attached = AttachmentActions::attachData(png(10, 10), QStringLiteral("c"), *receipt);
    ASSERT_TRUE(attached.ok());
    // The new number is the largest plus one, not the number of files: 0 and 5 are taken, so it is
    // 6. Counting would give 2 and put the file before b.
    EXPECT_EQ((*attached)->sortOrder(), 6);
    EXPECT_EQ(sortOrders(*receipt), (QList<qint64>{0, 5, 6}));
    ASSERT_TRUE(succeeded(context().save()));

    // Taking out b leaves 0 and 6, which are closed up to 0 and 1.
    AttachmentActions::removeAttachment(b, *receipt, context());
    EXPECT_EQ(order(*receipt), QStringLiteral("ac"));
    EXPECT_EQ(sortOrders(*receipt), (QList<qint64>{0, 1}));
    ASSERT_TRUE(succeeded(context().save()));

    // Three attachments were saved and two are left. The blob count shows that the bytes went with
    // the removed attachment instead of staying behind without an owner.
    EXPECT_EQ(storedCount<ReceiptAttachment>(), 2);
    EXPECT_EQ(storedCount<AttachmentBlob>(), 2);
    ModelContext fresh(*container_);
    EXPECT_EQ(order(*fresh.model<Receipt>(receipt->persistentModelID())), QStringLiteral("ac"));
}

TEST_F(AttachmentActionsTest, preparingInTheBackgroundGivesWhatPreparingHereGives)
{
    const QByteArray bytes = pdf(2);
    // Preparing takes only bytes and a name. No receipt or context is handed to the other thread;
    // the model is touched later, in attachPrepared.
    QFuture<AttachmentActions::PrepareResult> future =
        AttachmentActions::prepareDataInBackground(bytes, QStringLiteral("two.pdf"));
    // Blocks until the background work is done.
    const AttachmentActions::PrepareResult prepared = future.result();
    ASSERT_TRUE(prepared.ok());
    EXPECT_EQ(prepared->kind, FileKind::pdf);
    EXPECT_EQ(prepared->contentType, QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(prepared->pageCount, 2);
    EXPECT_EQ(prepared->sha256, qb::capture::FileHashing::sha256Hex(bytes));
    EXPECT_TRUE(prepared->thumbnail.has_value());
    EXPECT_EQ(prepared->bytes, bytes);

    auto receipt = newReceipt();
    // The second half of attaching, back on the test's own thread. It takes over the prepared page
    // count and thumbnail.
    const auto attachment = AttachmentActions::attachPrepared(*prepared, *receipt);
    EXPECT_EQ(attachment->pageCount(), 2);
    EXPECT_EQ(attachment->thumbnail(), prepared->thumbnail);
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(storedCount<AttachmentBlob>(), 1);

    // A refusal arrives as an error inside the result, the same one that attachData gives
    // directly.
    const AttachmentActions::PrepareResult refused =
        AttachmentActions::prepareDataInBackground(QByteArray("text"), QStringLiteral("a.txt")).result();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), AddError::unsupported);
}

// Preparing waits on reader processes; the GUI thread's picture scaling
// runs in parts on Qt's global pool. A preparation never takes a thread of
// that pool, so a full pool neither holds it up nor is held up by it.
TEST_F(AttachmentActionsTest, preparingInTheBackgroundTakesNoThreadOfTheGlobalPool)
{
    QThreadPool& global = *QThreadPool::globalInstance();
    QSemaphore release;
    QSemaphore started;
    // One blocking task for every thread the pool may have, so that nothing else could run there.
    const int threads = global.maxThreadCount();
    for (int i = 0; i < threads; ++i)
        global.start([&] {
            started.release();
            release.acquire();
        });
    // Waits until the tasks really run. If some were still queued, the pool could have a free
    // thread and the test would prove nothing.
    ASSERT_TRUE(started.tryAcquire(threads, 20'000));
    QFuture<AttachmentActions::PrepareResult> future =
        AttachmentActions::prepareDataInBackground(pdf(1), QStringLiteral("one.pdf"));
    QSemaphore done;
    // With a synchronous launch the continuation runs on the thread that finishes the future, or
    // here if it is finished already, and so needs no thread of the blocked pool.
    const QFuture<void> told =
        future.then(QtFuture::Launch::Sync, [&](const AttachmentActions::PrepareResult&) { done.release(); });
    const bool finished = done.tryAcquire(1, 20'000);
    // Lets the tasks go and waits for them before anything is asserted. They refer to semaphores
    // on this stack, which an early return would destroy.
    release.release(threads);
    global.waitForDone();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(future.result().ok());
    EXPECT_EQ(future.result()->pageCount, 1);
    // The calling thread does not belong to the preparing pool, and that pool is not the global
    // one.
    EXPECT_FALSE(AttachmentActions::preparingThreads().contains(QThread::currentThread()));
    EXPECT_NE(&AttachmentActions::preparingThreads(), &global);
}

// --- Order ---

TEST_F(AttachmentActionsTest, equalNumbersAreOrderedByCreationTime)
{
    auto receipt = newReceipt();
    const Date now = Date::now();
    // b and c share the number 1, and b is older by ten seconds, so it goes first. a has the
    // latest time but the lowest number: time only settles ties.
    storedAttachment(*receipt, QStringLiteral("c"), 1, now.addingSeconds(20));
    storedAttachment(*receipt, QStringLiteral("b"), 1, now.addingSeconds(10));
    storedAttachment(*receipt, QStringLiteral("a"), 0, now.addingSeconds(30));
    storedAttachment(*receipt, QStringLiteral("d"), 2, now);
    EXPECT_EQ(order(*receipt), QStringLiteral("abcd"));

    // Renumbering turns 0, 1, 1, 2 into 0, 1, 2, 3 and keeps the order that was shown, so the tie
    // no longer depends on creation time.
    AttachmentActions::renumberAttachments(*receipt);
    EXPECT_EQ(sortOrders(*receipt), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(order(*receipt), QStringLiteral("abcd"));
    EXPECT_TRUE(
        AttachmentActions::orderedAttachments(*Receipt::make(dec("1"), QStringLiteral("USD"))).isEmpty());
}

TEST_F(AttachmentActionsTest, movingFollowsTheListViewConvention)
{
    // Positions are places in the displayed order. The target is the gap in front of that place,
    // counted before anything is taken out, so 5 means the end of five items.
    struct Case {
        QSet<qsizetype> positions;
        qsizetype target;
        const char* expected;
    };
    // Moving a and b (0, 1) to 4 puts them before e: "cdabe". Moving b and d to 1 gathers them
    // after a: "abdce". Moved items keep their order among themselves. Dropping c at 2 or 3, the
    // gaps on either side of it, changes nothing.
    const QList<Case> cases{
        {{0, 1}, 4, "cdabe"}, {{3}, 0, "dabce"}, {{0}, 5, "bcdea"}, {{4}, 0, "eabcd"}, {{0, 2}, 4, "bdace"},
        {{1, 3}, 1, "abdce"}, {{2}, 2, "abcde"}, {{2}, 3, "abcde"}, {{}, 0, "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto receipt = newReceipt();
        // Gaps and a reversed store order, as older data may have.
        const QString names = QStringLiteral("edcba");
        // The first name made, e, gets 2 × 4 = 8 and the last, a, gets 0. Displayed they read
        // abcde with the numbers 0, 2, 4, 6, 8.
        for (int i = 0; i < names.size(); ++i)
            storedAttachment(*receipt, names.mid(i, 1), 2 * (names.size() - 1 - i));
        AttachmentActions::moveAttachments(*receipt, c.positions, c.target);
        EXPECT_EQ(order(*receipt), QString::fromLatin1(c.expected));
        // The gaps are closed even when the move leaves the order as it was.
        EXPECT_EQ(sortOrders(*receipt), (QList<qint64>{0, 1, 2, 3, 4}));
    }
}

TEST_F(AttachmentActionsTest, aMoveIsKeptInTheStore)
{
    auto receipt = newReceipt();
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(AttachmentActions::attachData(png(10, 10), QString::fromLatin1(name), *receipt).ok());
    ASSERT_TRUE(succeeded(context().save()));
    // Changes the model only; the save after it is what the new context below gets to see.
    AttachmentActions::moveAttachments(*receipt, {2}, 0);
    ASSERT_TRUE(succeeded(context().save()));

    ModelContext fresh(*container_);
    EXPECT_EQ(order(*fresh.model<Receipt>(receipt->persistentModelID())), QStringLiteral("cab"));
}

// --- Crop ---

TEST_F(AttachmentActionsTest, cropsAreClampedToTheUnitSquareOrCleared)
{
    struct Case {
        const char* name;
        std::optional<QRectF> rect;
        std::optional<QRectF> stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // "Past the corner" runs from 0.9 to 1.4 and is cut at 1, leaving 0.1. "Before the origin"
    // runs from -0.2 to 0.3 and keeps 0 to 0.3. Negative sides are turned round first: 0.6 with a
    // width of -0.5 becomes 0.1 to 0.6. What is left after cutting must not be too thin: a width
    // of 0.01 or a height of 0.015 clears the crop.
    const QList<Case> cases{
        {"inside", QRectF(0.1, 0.2, 0.5, 0.25), QRectF(0.1, 0.2, 0.5, 0.25)},
        {"past the corner", QRectF(0.9, 0.9, 0.5, 0.5), QRectF(0.9, 0.9, 0.1, 0.1)},
        {"before the origin", QRectF(-0.2, -0.5, 0.5, 1.0), QRectF(0, 0, 0.3, 0.5)},
        {"negative sides", QRectF(0.6, 0.7, -0.5, -0.5), QRectF(0.1, 0.2, 0.5, 0.5)},
        {"too thin once clamped", QRectF(0.99, 0, 0.5, 1), std::nullopt},
        {"too low", QRectF(0, 0.5, 1, 0.015), std::nullopt},
        {"outside", QRectF(2, 2, 1, 1), std::nullopt},
        {"not a number", QRectF(nan, 0, 0.5, 0.5), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
        // Starts from a valid crop, so that a cleared one is told apart from one that was never
        // set.
        AttachmentActions::setCrop(*attachment, QRectF(0.3, 0.3, 0.3, 0.3));
        AttachmentActions::setCrop(*attachment, c.rect);
        if (!c.stored) {
            // Clearing takes away all four numbers, because a crop with a part missing would be
            // left half set.
            EXPECT_FALSE(attachment->cropX() || attachment->cropY() || attachment->cropWidth() ||
                         attachment->cropHeight());
            continue;
        }
        // Needed before the values are dereferenced below.
        ASSERT_TRUE(attachment->cropX() && attachment->cropY() && attachment->cropWidth() &&
                    attachment->cropHeight());
        // The cut sides come from subtraction, and 1 - 0.9 is not exactly 0.1 in a double.
        EXPECT_NEAR(*attachment->cropX(), c.stored->x(), 1e-12);
        EXPECT_NEAR(*attachment->cropY(), c.stored->y(), 1e-12);
        EXPECT_NEAR(*attachment->cropWidth(), c.stored->width(), 1e-12);
        EXPECT_NEAR(*attachment->cropHeight(), c.stored->height(), 1e-12);
    }
}

TEST_F(AttachmentActionsTest, pdfAttachmentsTakeNoCrop)
{
    auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), std::nullopt);
    // The content type decides: for a PDF the call changes nothing, whatever the rectangle.
    AttachmentActions::setCrop(*attachment, QRectF(0.1, 0.1, 0.5, 0.5));
    EXPECT_FALSE(attachment->cropX().has_value());

    // Nor does a clear touch what older data left.
    attachment->setCropX(0.5);
    AttachmentActions::setCrop(*attachment, std::nullopt);
    EXPECT_EQ(attachment->cropX(), 0.5);
}

// --- Pictures ---

TEST(AttachmentPictures, quarterTurnsGoClockwise)
{
    struct Case {
        qint64 turns;
        QSize size;
        const char* corners;
    };
    // An odd number of turns swaps the sides. Turns wrap round after four in both directions: -1
    // gives the same picture as 3, and 5 the same as 1. The block moves from the top left to the
    // top right, bottom right and bottom left.
    const QList<Case> cases{
        {0, QSize(300, 200), "1000"}, {1, QSize(200, 300), "0100"},  {2, QSize(300, 200), "0010"},
        {3, QSize(200, 300), "0001"}, {-1, QSize(200, 300), "0001"}, {5, QSize(200, 300), "0100"},
    };
    const QByteArray bytes = png(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        // The limit of 1000 is larger than the picture, so no scaling mixes with the turn.
        const std::optional<QImage> image =
            AttachmentActions::editedImage(bytes, c.turns, std::nullopt, 1000);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(redCorners(*image), c.corners);
    }
}

TEST(AttachmentPictures, aCropCutsTheTurnedPicture)
{
    // Top half red, bottom half blue; one turn puts the top on the right.
    QImage halves(300, 200, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    // The painter is a temporary and ends with this statement, so the picture is finished before
    // it is encoded.
    QPainter(&halves).fillRect(0, 0, 300, 100, Qt::red);
    const QByteArray bytes = encoded(halves, "png");

    // The crop is measured on the turned picture of 200 × 300, whose left half is 100 × 300 and
    // all blue. Cropping before the turn would have kept red as well as blue.
    const std::optional<QImage> left = AttachmentActions::editedImage(bytes, 1, QRectF(0, 0, 0.5, 1), 1000);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->size(), QSize(100, 300));
    EXPECT_EQ(QColor(left->pixel(50, 150)), QColor(Qt::blue));
    // The last column of the cut. Red begins at column 100, so a crop one pixel too wide or
    // shifted to the right would show it.
    EXPECT_EQ(QColor(left->pixel(99, 0)), QColor(Qt::blue));

    // Rounded outwards to whole pixels, without a pixel of rounding noise.
    const std::optional<QImage> thin =
        AttachmentActions::editedImage(bytes, 0, QRectF(0.1, 0.1, 0.1, 0.3), 1000);
    // Across, 0.1 to 0.2 of 300 is 30 to 60; down, 0.1 to 0.4 of 200 is 20 to 80. Plain rounding
    // outwards could add a pixel when a product lands just beside a whole number.
    ASSERT_TRUE(thin.has_value());
    EXPECT_EQ(thin->size(), QSize(30, 60));
    const std::optional<QImage> between =
        AttachmentActions::editedImage(bytes, 0, QRectF(0.105, 0.1, 0.1, 0.3), 1000);
    // 0.105 to 0.205 of 300 is 31.5 to 61.5, widened to 31 to 62, which is 31 pixels.
    ASSERT_TRUE(between.has_value());
    EXPECT_EQ(between->size(), QSize(31, 60));

    // Cut to the picture; nothing of it left means no cut.
    const std::optional<QImage> overhang =
        AttachmentActions::editedImage(bytes, 0, QRectF(0.5, 0.5, 1, 1), 1000);
    // From 0.5 only half of each side is left inside the picture: 150 × 100.
    ASSERT_TRUE(overhang.has_value());
    EXPECT_EQ(overhang->size(), QSize(150, 100));
    // Here a useless crop gives the whole picture, where setCrop would clear it. An infinite
    // corner must not reach the pixel arithmetic either.
    for (const QRectF& outside :
         {QRectF(2, 2, 0.5, 0.5), QRectF(std::numeric_limits<double>::infinity(), 0, 1, 1)}) {
        const std::optional<QImage> uncut = AttachmentActions::editedImage(bytes, 0, outside, 1000);
        ASSERT_TRUE(uncut.has_value());
        EXPECT_EQ(uncut->size(), QSize(300, 200));
    }
}

TEST(AttachmentPictures, picturesAreScaledDownNeverUp)
{
    const QByteArray bytes = jpeg(300, 200);
    // The limit is for the longest side, after the turn: 300 × 200 becomes 150 × 100 or, turned
    // once, 100 × 150. A limit of 1600 leaves the size alone.
    EXPECT_EQ(AttachmentActions::editedImage(bytes, 0, std::nullopt, 150)->size(), QSize(150, 100));
    EXPECT_EQ(AttachmentActions::editedImage(bytes, 1, std::nullopt, 150)->size(), QSize(100, 150));
    EXPECT_EQ(AttachmentActions::editedImage(bytes, 0, std::nullopt, 1600)->size(), QSize(300, 200));
}

TEST(AttachmentPictures, theOrientationTagIsAppliedBeforeTheTurn)
{
    // Stored 300 × 200 with the red block top left, tagged to be shown
    // turned a quarter clockwise: upright it is 200 × 300, block top right.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    // Written as an orientation tag; the stored pixels are not turned.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(markedImage(300, 200)));

    const std::optional<QImage> upright = AttachmentActions::editedImage(bytes, 0, std::nullopt, 1000);
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(upright->size(), QSize(200, 300));
    EXPECT_EQ(redCorners(*upright), "0100");
    // One turn of the upright picture takes the block from the top right to the bottom right. Had
    // the tag been ignored, it would have gone to the top right.
    const std::optional<QImage> turned = AttachmentActions::editedImage(bytes, 1, std::nullopt, 1000);
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(redCorners(*turned), "0010");
}

TEST(AttachmentPictures, onlyDecodableImagesGivePictures)
{
    // The last two begin like a JPEG and a PNG but hold no picture, so a known start is not
    // enough. The caller gets no value instead of an empty image, also when a turn and a crop are
    // asked for.
    const QList<QByteArray> none{
        pdf(1),
        QByteArray("plain text"),
        QByteArray(),
        QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, '\x11'),
        QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'),
    };
    for (const QByteArray& bytes : none)
        EXPECT_FALSE(AttachmentActions::editedImage(bytes, 1, QRectF(0, 0, 0.5, 0.5), 400).has_value());
}

TEST_F(AttachmentActionsTest, previewsUseTheAttachmentsTurnAndCrop)
{
    auto receipt = newReceipt();
    auto attached = AttachmentActions::attachData(png(300, 200), QStringLiteral("a.png"), *receipt);
    ASSERT_TRUE(attached.ok());
    const auto attachment = *attached;
    // Turned once, the picture is 200 × 300 with the block at the top right, and the crop below
    // takes its upper right quarter.
    attachment->setRotationQuarterTurns(1);
    AttachmentActions::setCrop(*attachment, QRectF(0.5, 0, 0.5, 0.5));

    // Passing false leaves out the crop but not the turn.
    const std::optional<QImage> whole = AttachmentActions::previewImage(*attachment, false, 1000);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), QSize(200, 300));
    EXPECT_EQ(redCorners(*whole), "0100");

    const std::optional<QImage> cropped = AttachmentActions::previewImage(*attachment, true, 1000);
    ASSERT_TRUE(cropped.has_value());
    // Half of 200 × 300 on both sides. The block is still in the top right corner, because that is
    // the quarter which was cut out.
    EXPECT_EQ(cropped->size(), QSize(100, 150));
    EXPECT_EQ(redCorners(*cropped), "0100");

    // A crop with a part missing is no crop.
    attachment->setCropHeight(std::nullopt);
    EXPECT_EQ(AttachmentActions::previewImage(*attachment, true, 1000)->size(), QSize(200, 300));

    // A blob without data and, below, an attachment without a blob both give no picture.
    attachment->blob()->setData(std::nullopt);
    EXPECT_FALSE(AttachmentActions::previewImage(*attachment, false, 400).has_value());
    attachment->setBlob(nullptr);
    EXPECT_FALSE(AttachmentActions::previewImage(*attachment, false, 400).has_value());
}

// --- Names ---

// The names the application keeps are judged by the reader of names, as the
// application installs it.
class AttachmentNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        qb::capture::OriginalNames::install(&qb::extraction::FileNameReading::isDescriptive);
    }
    void TearDown() override { qb::capture::OriginalNames::install({}); }
};

TEST_F(AttachmentNames, exportNamesFollowTheChoiceAndFallBack)
{
    // The currency stands last and has a default, so only the rows about other currencies need to
    // name one.
    struct Case {
        const char* name;
        // Kept only if the installed judge finds it descriptive: "IMG_1234.jpg" is not, and falls
        // back to the date name.
        std::optional<QString> original;
        // A missing or empty merchant is left out of the date name together with its space. For
        // merchant naming, a blank one or ".." falls back to the date name as well.
        std::optional<QString> merchant;
        // Read as a decimal and written with the currency's own number of fraction digits: 12.5 is
        // 12.50 in USD, 1200 stays whole in JPY and 1.2 is 1.200 in KWD.
        const char* total;
        FileNaming naming;
        QString expected;
        const char* currency = "USD";
    };
    const QString cornerCafe = QStringLiteral("Corner Cafe");
    // Characters that are unsuitable in file names become "-", while line breaks and marks that
    // change the text direction are dropped. An original name loses its extension, but in "Amazon
    // 12.50 paid" the part after the dot is not taken for one. The blank merchant gives five
    // spaces: its own three and one on each side.
    const QList<Case> cases{
        {"date merchant total", std::nullopt, cornerCafe, "12.5", FileNaming::dateMerchantTotal,
         QStringLiteral("2024-03-05 Corner Cafe 12.50")},
        {"no merchant", std::nullopt, std::nullopt, "12.50", FileNaming::dateMerchantTotal,
         QStringLiteral("2024-03-05 12.50")},
        {"empty merchant", std::nullopt, QString(), "7", FileNaming::dateMerchantTotal,
         QStringLiteral("2024-03-05 7.00")},
        {"negative total", std::nullopt, QStringLiteral("Shop"), "-3.20", FileNaming::dateMerchantTotal,
         QStringLiteral("2024-03-05 Shop -3.20")},
        {"yen have no fraction digits", std::nullopt, QStringLiteral("Kiosk"), "1200",
         FileNaming::dateMerchantTotal, QStringLiteral("2024-03-05 Kiosk 1200"), "JPY"},
        {"dinars have three", std::nullopt, QStringLiteral("Souk"), "1.2", FileNaming::dateMerchantTotal,
         QStringLiteral("2024-03-05 Souk 1.200"), "KWD"},
        {"unsafe merchant in the date name", std::nullopt, QStringLiteral("A/B"), "1",
         FileNaming::dateMerchantTotal, QStringLiteral("2024-03-05 A-B 1.00")},
        {"direction override in a merchant", std::nullopt, QStringLiteral("\u202Eevil\u2066 exe.txt"), "1",
         FileNaming::merchant, QStringLiteral("evil exe.txt")},
        {"merchant", QStringLiteral("Hardware.pdf"), cornerCafe, "1", FileNaming::merchant, cornerCafe},
        {"merchant with slash and colon", std::nullopt, QStringLiteral("AC/DC: Tour"), "1",
         FileNaming::merchant, QStringLiteral("AC-DC- Tour")},
        {"every replaced character", std::nullopt, QStringLiteral("a/b:c\\d?e%f*g|h\"i<j>k"), "1",
         FileNaming::merchant, QStringLiteral("a-b-c-d-e-f-g-h-i-j-k")},
        {"merchant trimmed, line breaks dropped", std::nullopt, QStringLiteral("\n  Caf\u00e9 Nord \r\n"),
         "1", FileNaming::merchant, QStringLiteral("Caf\u00e9 Nord")},
        // Blank is not empty: the date name keeps what it is given.
        {"blank merchant", std::nullopt, QStringLiteral("   "), "2", FileNaming::merchant,
         QStringLiteral("2024-03-05     2.00")},
        {"merchant that reads as a folder", std::nullopt, QStringLiteral(".."), "2", FileNaming::merchant,
         QStringLiteral("2024-03-05 .. 2.00")},
        {"no merchant for merchant naming", std::nullopt, std::nullopt, "2", FileNaming::merchant,
         QStringLiteral("2024-03-05 2.00")},
        {"descriptive original", QStringLiteral("Corner Cafe receipt.pdf"), QStringLiteral("Other"), "1",
         FileNaming::originalName, QStringLiteral("Corner Cafe receipt")},
        {"original made safe", QStringLiteral("Hardware: Store?.png"), std::nullopt, "1",
         FileNaming::originalName, QStringLiteral("Hardware- Store-")},
        {"original with a folder", QStringLiteral("../../etc/Amazon order.pdf"), std::nullopt, "1",
         FileNaming::originalName, QStringLiteral("..-..-etc-Amazon order")},
        {"original without extension", QStringLiteral("Amazon 12.50 paid"), std::nullopt, "1",
         FileNaming::originalName, QStringLiteral("Amazon 12.50 paid")},
        {"camera name", QStringLiteral("IMG_1234.jpg"), cornerCafe, "12.5", FileNaming::originalName,
         QStringLiteral("2024-03-05 Corner Cafe 12.50")},
        {"no original", std::nullopt, cornerCafe, "12.5", FileNaming::originalName,
         QStringLiteral("2024-03-05 Corner Cafe 12.50")},
    };
    const Date day = dayAt(2024, 3, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttachmentActions::exportFileName(c.original, c.merchant, day, dec(c.total),
                                                    QString::fromLatin1(c.currency), c.naming),
                  c.expected);
    }
}

TEST(AttachmentNamesWithoutJudge, anOriginalNameIsKeptOnlyOnceAJudgeIsInstalled)
{
    const Date day = dayAt(2024, 3, 5);
    // Asks anew on each call with the same input, so that only the installed judge can change the
    // answer.
    const auto name = [&] {
        return AttachmentActions::exportFileName(QStringLiteral("Corner Cafe receipt.pdf"),
                                                 QStringLiteral("Corner Cafe"), day, dec("12.5"),
                                                 QStringLiteral("USD"), FileNaming::originalName);
    };
    // Without a judge even a good original name is passed over for the date name.
    qb::capture::OriginalNames::install({});
    EXPECT_EQ(name(), QStringLiteral("2024-03-05 Corner Cafe 12.50"));
    // Any function from a file name to a yes or no will do; this one accepts the name and only the
    // extension is dropped.
    qb::capture::OriginalNames::install(
        [](const QString& fileName) { return fileName.startsWith(u"Corner"); });
    EXPECT_EQ(name(), QStringLiteral("Corner Cafe receipt"));
    qb::capture::OriginalNames::install({});
}

TEST_F(AttachmentNames, aVeryLongNameIsCutToWhatAFolderTakes)
{
    // Each é takes two bytes in UTF-8, so the name would be 600 bytes long. Linux file systems
    // commonly count bytes, with 255 as the limit, so counting characters would not be enough.
    const QString merchant = QString(300, u'\u00e9');
    const QString name = AttachmentActions::exportFileName(
        std::nullopt, merchant, dayAt(2024, 3, 5), dec("1"), QStringLiteral("USD"), FileNaming::merchant);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.startsWith(u'\u00e9'));
}

TEST_F(AttachmentActionsTest, suggestedNamesReadTheReceiptAndAttachment)
{
    // Without a receipt there is no date, total or merchant to name the file by, so a fixed word
    // is used.
    EXPECT_EQ(AttachmentActions::suggestedFileName(nullptr, nullptr, FileNaming::merchant),
              QStringLiteral("Receipt"));

    auto receipt = newReceipt();
    receipt->setMerchantName(QStringLiteral("Corner Cafe"));
    receipt->setPurchaseDate(dayAt(2024, 3, 5));
    auto attachment = storedAttachment(*receipt, QStringLiteral("Bakery Lunch.png"), 0);
    EXPECT_EQ(AttachmentActions::suggestedFileName(nullptr, nullptr, FileNaming::dateMerchantTotal),
              QStringLiteral("Receipt"));
    // An attachment alone is not enough, even when its original name is descriptive.
    EXPECT_EQ(AttachmentActions::suggestedFileName(attachment.get(), nullptr, FileNaming::originalName),
              QStringLiteral("Receipt"));
    EXPECT_EQ(
        AttachmentActions::suggestedFileName(attachment.get(), receipt.get(), FileNaming::dateMerchantTotal),
        QStringLiteral("2024-03-05 Corner Cafe 12.50"));
    EXPECT_EQ(AttachmentActions::suggestedFileName(attachment.get(), receipt.get(), FileNaming::originalName),
              QStringLiteral("Bakery Lunch"));
    // Without an attachment there is no original name, so the choice falls back to the date name.
    EXPECT_EQ(AttachmentActions::suggestedFileName(nullptr, receipt.get(), FileNaming::originalName),
              QStringLiteral("2024-03-05 Corner Cafe 12.50"));
    EXPECT_EQ(AttachmentActions::suggestedFileName(attachment.get(), receipt.get(), FileNaming::merchant),
              QStringLiteral("Corner Cafe"));

    // Without a purchase date the creation date counts.
    receipt->setPurchaseDate(std::nullopt);
    // Only reached because the purchase date was cleared; in the calls above the purchase date
    // went first.
    receipt->setCreatedAt(dayAt(2023, 12, 31));
    EXPECT_EQ(
        AttachmentActions::suggestedFileName(attachment.get(), receipt.get(), FileNaming::dateMerchantTotal),
        QStringLiteral("2023-12-31 Corner Cafe 12.50"));
}

TEST_F(AttachmentNames, theNamingChoiceIsReadFromTheSettings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qb::foundation::Defaults settings(folder.filePath(QStringLiteral("Settings.json")));
    const QString key = AttachmentActions::fileNamingKey.toString();
    EXPECT_EQ(key, QStringLiteral("outgoingFileNaming"));
    // The settings file is new and holds no choice yet, which gives the default.
    EXPECT_EQ(AttachmentActions::currentFileNaming(settings), FileNaming::dateMerchantTotal);

    // The stored text must match exactly: "Merchant" with a capital is as unknown as a number or
    // no value, and they give the default instead of an error.
    const QList<std::pair<QVariant, FileNaming>> cases{
        {QStringLiteral("merchant"), FileNaming::merchant},
        {QStringLiteral("originalName"), FileNaming::originalName},
        {QStringLiteral("dateMerchantTotal"), FileNaming::dateMerchantTotal},
        {QStringLiteral("Merchant"), FileNaming::dateMerchantTotal},
        {QStringLiteral("something else"), FileNaming::dateMerchantTotal},
        {QVariant(1), FileNaming::dateMerchantTotal},
        {QStringLiteral("date"), FileNaming::dateMerchantTotal},
        {QVariant(), FileNaming::dateMerchantTotal},
    };
    for (const auto& [stored, expected] : cases) {
        settings.setValue(key, stored);
        EXPECT_EQ(AttachmentActions::currentFileNaming(settings), expected)
            << stored.toString().toStdString();
    }
    // These texts are what the settings store. If one were changed, choices already saved under it
    // would no longer be recognised and would fall back to the default.
    QStringList raw;
    for (FileNaming naming : qb::foundation::allCases<FileNaming>())
        raw << qb::foundation::rawValue(naming);
    EXPECT_EQ(raw, (QStringList{QStringLiteral("dateMerchantTotal"), QStringLiteral("originalName"),
                                QStringLiteral("merchant")}));
}

// --- Temporary files ---

class AttachmentTemporaryFiles : public AttachmentActionsTest {
protected:
    void SetUp() override
    {
        AttachmentActionsTest::SetUp();
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(temporary_.isValid());
        // Set here and not earlier, as the members declared below have by now noted the values to
        // restore.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        qputenv("TMPDIR", QFile::encodeName(temporary_.path()));
    }

    // A failure is reported here and gives null, so callers check the pointer before they go on.
    std::shared_ptr<ReceiptAttachment> attached(Receipt& receipt, const QByteArray& bytes,
                                                const QString& name)
    {
        auto attachment = AttachmentActions::attachData(bytes, name, receipt);
        EXPECT_TRUE(attachment.ok());
        return attachment.ok() ? *attachment : nullptr;
    }

    // Only works out the path; the folder exists once something has made it.
    QString root() const { return QDir(runtime_.path()).filePath(QStringLiteral("QuillbinAttachments")); }

    static QString
    pathOf(const qb::foundation::Result<QString, AttachmentActions::TemporaryFileError>& result)
    {
        if (result.ok())
            return *result;
        // The error is either a file system error, which can describe itself, or the plain
        // statement that the attachment has no bytes to read.
        if (const auto* error = std::get_if<qb::core::FileSystemError>(&result.error()))
            ADD_FAILURE() << error->description().toStdString();
        else
            ADD_FAILURE() << "unreadable";
        return {};
    }

    // Built with the fixture, before SetUp changes the environment, and undone on destruction even
    // when SetUp or a test stops early.
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR"};
    ScopedEnvironment temporaryVariable_{"TMPDIR"};
    QTemporaryDir runtime_;
    QTemporaryDir temporary_;
};

TEST_F(AttachmentTemporaryFiles, askingTwiceLeavesOneFileNamedAsSuggested)
{
    auto receipt = newReceipt();
    receipt->setMerchantName(QStringLiteral("Corner Cafe"));
    receipt->setPurchaseDate(dayAt(2024, 3, 5));
    const QByteArray bytes = jpeg(50, 40);
    const auto attachment = attached(*receipt, bytes, QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(attachment);

    const QString first =
        pathOf(AttachmentActions::temporaryFile(*attachment, receipt.get(), FileNaming::dateMerchantTotal));
    // Each attachment has a folder of its own, named by its id, so two files with the same
    // suggested name cannot collide.
    const QString folder = QDir(root()).filePath(qb::foundation::uuid::toString(attachment->id()));
    // The extension follows the kind of the bytes, so the original ".JPG" becomes ".jpeg".
    EXPECT_EQ(first, QDir(folder).filePath(QStringLiteral("2024-03-05 Corner Cafe 12.50.jpeg")));

    // A new merchant gives a new name. The file under the old name must go, or the folder would
    // collect copies with each change.
    receipt->setMerchantName(QStringLiteral("Bakery"));
    const QString second =
        pathOf(AttachmentActions::temporaryFile(*attachment, receipt.get(), FileNaming::dateMerchantTotal));
    EXPECT_EQ(second, QDir(folder).filePath(QStringLiteral("2024-03-05 Bakery 12.50.jpeg")));
    // Hidden entries are listed too, so an unfinished file left beside the real one would be
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("2024-03-05 Bakery 12.50.jpeg")});

    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // Readable by the owner alone, the file as well as both folders above it.
    EXPECT_EQ(modeOf(second), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(root()), mode_t(0700));
}

TEST_F(AttachmentTemporaryFiles, theExtensionComesFromTheBytesAndNamesFromTheChoice)
{
    auto receipt = newReceipt();
    receipt->setMerchantName(QStringLiteral("Hardware: Store"));
    receipt->setPurchaseDate(dayAt(2024, 3, 5));
    // PDF bytes under a picture's name: the name is kept, but its extension gives way to ".pdf".
    const auto pdfAttachment = attached(*receipt, pdf(1), QStringLiteral("Quarterly invoice.JPG"));
    ASSERT_TRUE(pdfAttachment);
    EXPECT_EQ(QFileInfo(pathOf(AttachmentActions::temporaryFile(*pdfAttachment, receipt.get(),
                                                                FileNaming::originalName)))
                  .fileName(),
              QStringLiteral("Quarterly invoice.pdf"));
    EXPECT_EQ(QFileInfo(pathOf(AttachmentActions::temporaryFile(*pdfAttachment, receipt.get(),
                                                                FileNaming::merchant)))
                  .fileName(),
              QStringLiteral("Hardware- Store.pdf"));
    EXPECT_EQ(
        QFileInfo(pathOf(AttachmentActions::temporaryFile(*pdfAttachment, nullptr, FileNaming::merchant)))
            .fileName(),
        QStringLiteral("Receipt.pdf"));

    // Bytes changed after attaching are named by what they are now; empty
    // bytes are of no kind and still written.
    pdfAttachment->blob()->setData(QByteArray());
    const QString empty =
        pathOf(AttachmentActions::temporaryFile(*pdfAttachment, nullptr, FileNaming::merchant));
    EXPECT_EQ(QFileInfo(empty).fileName(), QStringLiteral("Receipt.dat"));
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    receipt->setMerchantName(QString(300, u'x'));
    const QString longName =
        pathOf(AttachmentActions::temporaryFile(*pdfAttachment, receipt.get(), FileNaming::merchant));
    // 300 letters are cut to 251, which with the four bytes of ".dat" makes exactly 255. The name
    // is shortened and not the extension, so other programs can still tell the kind.
    EXPECT_EQ(QFileInfo(longName).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral("x.dat")));
    EXPECT_TRUE(QFileInfo::exists(longName));
}

TEST_F(AttachmentTemporaryFiles, anAttachmentWithoutBytesIsUnreadable)
{
    auto receipt = newReceipt();
    const auto attachment = attached(*receipt, png(10, 10), QStringLiteral("a.png"));
    ASSERT_TRUE(attachment);
    // The attachment is there but its blob has lost its data. This gives an AddError and not a
    // file system error, as nothing went wrong on disk.
    attachment->blob()->setData(std::nullopt);
    auto noData = AttachmentActions::temporaryFile(*attachment, receipt.get(), FileNaming::dateMerchantTotal);
    ASSERT_FALSE(noData.ok());
    EXPECT_EQ(std::get<AddError>(noData.error()), AddError::unreadable);

    attachment->setBlob(nullptr);
    auto noBlob = AttachmentActions::temporaryFile(*attachment, receipt.get(), FileNaming::dateMerchantTotal);
    ASSERT_FALSE(noBlob.ok());
    EXPECT_EQ(std::get<AddError>(noBlob.error()), AddError::unreadable);
    // The bytes are checked before anything is made, so no empty folder is left behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(root()).filePath(qb::foundation::uuid::toString(attachment->id()))));
}

TEST_F(AttachmentTemporaryFiles, linksInTheWayAreRemovedNeverFollowed)
{
    auto receipt = newReceipt();
    const auto attachment = attached(*receipt, png(10, 10), QStringLiteral("a.png"));
    ASSERT_TRUE(attachment);
    // Stands for a folder outside the attachments. Clearing or writing through a link would show
    // here as a lost or changed file.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }

    // The attachment's folder is a link to another folder.
    ASSERT_TRUE(QDir().mkpath(root()));
    const QString folder = QDir(root()).filePath(qb::foundation::uuid::toString(attachment->id()));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    const QString path = pathOf(AttachmentActions::temporaryFile(*attachment, nullptr, FileNaming::merchant));
    // Removing what is in the way took the link itself, not the contents of the folder it pointed
    // to.
    EXPECT_TRUE(QFileInfo::exists(precious));
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    // The path is now inside a real folder at the place where the link was.
    EXPECT_EQ(QFileInfo(path).dir().path(), folder);

    // A link where the file goes: the folder is made anew, the link's target
    // untouched.
    ASSERT_TRUE(QFile::remove(path));
    // The link has the very name the next file will get, so opening that path for writing would
    // overwrite the target.
    ASSERT_TRUE(QFile::link(precious, path));
    pathOf(AttachmentActions::temporaryFile(*attachment, nullptr, FileNaming::merchant));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile kept(precious);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST_F(AttachmentTemporaryFiles, aRootThatIsNoFolderOfOursIsAnError)
{
    auto receipt = newReceipt();
    const auto attachment = attached(*receipt, png(10, 10), QStringLiteral("a.png"));
    ASSERT_TRUE(attachment);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());

    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "file");
        // Takes away the plain file of the first round; the first time there is nothing to remove.
        // The call removes only files and links, not a folder.
        QFile::remove(root());
        if (asLink) {
            ASSERT_TRUE(QFile::link(elsewhere.path(), root()));
        } else {
            QFile file(root());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Unlike a link at the attachment's own folder, a wrong root is not cleared away. The call
        // stops with an error that names the root.
        auto result = AttachmentActions::temporaryFile(*attachment, nullptr, FileNaming::merchant);
        ASSERT_FALSE(result.ok());
        ASSERT_TRUE(std::holds_alternative<qb::core::FileSystemError>(result.error()));
        EXPECT_EQ(std::get<qb::core::FileSystemError>(result.error()).path, root());
        // Nothing was written through the link.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    }
}

TEST_F(AttachmentTemporaryFiles, withoutAPrivateRuntimeFolderAFolderOfOurOwnIsMade)
{
    auto receipt = newReceipt();
    const auto attachment = attached(*receipt, png(10, 10), QStringLiteral("a.png"));
    ASSERT_TRUE(attachment);

    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "no runtime folder" : "runtime folder open to others");
        if (unset)
            qunsetenv("XDG_RUNTIME_DIR");
        else
            ASSERT_EQ(::chmod(QFile::encodeName(runtime_.path()).constData(), 0755), 0);

        // Without a usable runtime folder, the root is made in TMPDIR under a prefix with an
        // ending of its own, for the owner only.
        auto rootFolder = AttachmentActions::temporaryRootFolder();
        ASSERT_TRUE(rootFolder.ok());
        EXPECT_EQ(QFileInfo(*rootFolder).dir().path(), QDir::cleanPath(temporary_.path()));
        EXPECT_TRUE(QFileInfo(*rootFolder).fileName().startsWith(QStringLiteral("QuillbinAttachments-")));
        EXPECT_EQ(modeOf(*rootFolder), mode_t(0700));

        const QString path =
            pathOf(AttachmentActions::temporaryFile(*attachment, nullptr, FileNaming::merchant));
        EXPECT_TRUE(path.startsWith(*rootFolder + u'/'));
        // Made once per process.
        EXPECT_EQ(*AttachmentActions::temporaryRootFolder(), *rootFolder);
    }
    EXPECT_FALSE(QFileInfo::exists(root()));
}

// --- Removing temporary files ------------------------------------------------

// Makes `path` a folder of the given mode holding `files` (name, bytes).
void makeFolderWith(const QString& path, mode_t mode, const QStringList& files = {})
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    // mkdir takes away the bits of the process's umask, so the mode is set again. Otherwise 0755
    // could quietly become 0700 and a folder meant to be open to others would not be.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    for (const QString& name : files) {
        QFile file(path + u'/' + name);
        // NewOnly fails if the file exists, which reveals a name used twice. An ASSERT here leaves
        // this helper only; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        file.write("left over");
    }
}

// Holds a shared lock on a folder, as a running process holds its root.
class HeldFolder {
public:
    // A flock lock belongs to the opened file and not to the process, so a lock taken here stands
    // in for another process although the test runs in one.
    explicit HeldFolder(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << path.toStdString();
        // Shared, so several holders can exist side by side, while nobody can get an exclusive
        // lock until the last one lets go.
        EXPECT_EQ(::flock(fd_, LOCK_SH), 0);
    }
    // Closing the descriptor releases the lock.
    ~HeldFolder() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

private:
    int fd_;
};

QStringList entriesOf(const QString& folder)
{
    // Hidden and system entries are included, because pipes and partly written files matter in
    // these tests. Sorted by name, so that lists can be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class RemovingTemporaryFiles : public AttachmentTemporaryFiles {
protected:
    // Written in capitals, the form in which attachment folders are recognised; a lower-case id is
    // left alone in the test below.
    static QString attachmentFolder() { return QStringLiteral("6F9619FF-8B86-4D11-B42D-00C04FC964FF"); }
    QString temporary(const QString& name) const { return QDir(temporary_.path()).filePath(name); }
};

TEST_F(RemovingTemporaryFiles, takesWhatEndedProcessesLeftAndNothingElse)
{
    // Given what earlier runs left in the runtime folder's root, beside
    // things that are not theirs,
    makeFolderWith(root(), 0700);
    // Both the finished file and the hidden partial one are regular files, so this folder can go
    // entirely.
    makeFolderWith(root() + u'/' + attachmentFolder(), 0700,
                   {QStringLiteral("Receipt.pdf"), QStringLiteral(".1f.partial")});
    const QString lowerCase = QStringLiteral("6f9619ff-8b86-4d11-b42d-00c04fc964fe");
    makeFolderWith(root() + u'/' + lowerCase, 0700, {QStringLiteral("Receipt.pdf")});
    const QString withPipe = QStringLiteral("11111111-2222-4333-8444-555555555555");
    makeFolderWith(root() + u'/' + withPipe, 0700, {QStringLiteral("Receipt.pdf")});
    // A pipe is no regular file. It stays and keeps its folder in place, while the Receipt.pdf
    // beside it is removed.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(root() + u'/' + withPipe + QStringLiteral("/pipe")).constData(), 0600), 0);
    QTemporaryDir elsewhere(runtime_.filePath(QStringLiteral("elsewhere-XXXXXX")));
    ASSERT_TRUE(elsewhere.isValid());
    makeFolderWith(elsewhere.filePath(QStringLiteral("kept")), 0700, {QStringLiteral("precious.pdf")});
    const QString linked = QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    // The name is that of an attachment folder, but the entry is a link: it stays, and nothing
    // behind it is touched.
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("kept")), root() + u'/' + linked));
    QFile notes(root() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::NewOnly));
    notes.close();
    // and folders made with mkdtemp, of ended runs and not,
    makeFolderWith(temporary(QStringLiteral("QuillbinAttachments-a1B2c3")), 0700);
    makeFolderWith(temporary(QStringLiteral("QuillbinAttachments-a1B2c3/") + attachmentFolder()), 0700,
                   {QStringLiteral("Receipt.pdf")});
    // These four each miss one condition: open to others, an ending of seven characters instead of
    // six, another prefix, and a link in place of a folder.
    makeFolderWith(temporary(QStringLiteral("QuillbinAttachments-open00")), 0755);
    makeFolderWith(temporary(QStringLiteral("QuillbinAttachments-longer1")), 0700);
    makeFolderWith(temporary(QStringLiteral("Other-a1B2c3")), 0700);
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("kept")),
                            temporary(QStringLiteral("QuillbinAttachments-link00"))));
    if (::geteuid() == 0) {
        // Someone else's file in a folder of ours (only root can make one).
        makeFolderWith(temporary(QStringLiteral("QuillbinAttachments-other0")), 0700,
                       {QStringLiteral("theirs.pdf")});
        // Gives the file to another user, which needs root; that is why the same condition guards
        // the expectations below.
        ASSERT_EQ(
            ::chown(QFile::encodeName(temporary(QStringLiteral("QuillbinAttachments-other0/theirs.pdf")))
                        .constData(),
                    65534, 65534),
            0);
    }

    // when they are removed,
    AttachmentActions::removeTemporaryFiles();

    // then only the folders of attachments and their regular files went;
    // the runtime root stays, a folder made with mkdtemp goes.
    QStringList expected = {QStringLiteral("11111111-2222-4333-8444-555555555555"), linked, lowerCase,
                            QStringLiteral("notes.txt")};
    // Sorted because entriesOf lists by name.
    expected.sort();
    EXPECT_EQ(entriesOf(root()), expected);
    // Receipt.pdf is gone although its folder could not be removed.
    EXPECT_EQ(entriesOf(root() + u'/' + withPipe), QStringList{QStringLiteral("pipe")});
    EXPECT_EQ(entriesOf(root() + u'/' + lowerCase), QStringList{QStringLiteral("Receipt.pdf")});
    EXPECT_EQ(entriesOf(elsewhere.filePath(QStringLiteral("kept"))),
              QStringList{QStringLiteral("precious.pdf")});
    QStringList temporaryLeft = {QStringLiteral("Other-a1B2c3"), QStringLiteral("QuillbinAttachments-link00"),
                                 QStringLiteral("QuillbinAttachments-longer1"),
                                 QStringLiteral("QuillbinAttachments-open00")};
    // The folder holding someone else's file is expected only where it could be made.
    if (::geteuid() == 0)
        temporaryLeft << QStringLiteral("QuillbinAttachments-other0");
    temporaryLeft.sort();
    EXPECT_EQ(entriesOf(temporary_.path()), temporaryLeft);
    if (::geteuid() == 0) {
        EXPECT_EQ(entriesOf(temporary(QStringLiteral("QuillbinAttachments-other0"))),
                  QStringList{QStringLiteral("theirs.pdf")});
    }
}

TEST_F(RemovingTemporaryFiles, filesOfAProcessStillRunningStay)
{
    // Given the roots of another process that still runs, with its files,
    makeFolderWith(root(), 0700);
    // The names and modes are those that removal would take, so only the locks can explain why the
    // files stay.
    makeFolderWith(root() + u'/' + attachmentFolder(), 0700, {QStringLiteral("Receipt.pdf")});
    const QString made = temporary(QStringLiteral("QuillbinAttachments-x9Y8z7"));
    makeFolderWith(made, 0700);
    makeFolderWith(made + u'/' + attachmentFolder(), 0700, {QStringLiteral("Receipt.pdf")});
    {
        // Both kinds of root are held, and both locks end with this block.
        const HeldFolder runtimeRoot(root());
        const HeldFolder madeRoot(made);

        // when temporary files are removed, they stay;
        AttachmentActions::removeTemporaryFiles();
        EXPECT_EQ(entriesOf(root()), QStringList{attachmentFolder()});
        EXPECT_EQ(entriesOf(made), QStringList{attachmentFolder()});
    }

    // once it has ended, they go.
    AttachmentActions::removeTemporaryFiles();
    // The runtime root is emptied but stays, while the root made in TMPDIR is removed itself.
    EXPECT_TRUE(entriesOf(root()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(made));
}

TEST_F(RemovingTemporaryFiles, aRunningProcessKeepsItsFilesUntilItGivesThemUp)
{
    auto receipt = newReceipt();
    const auto attachment = attached(*receipt, png(10, 10), QStringLiteral("a.png"));
    ASSERT_TRUE(attachment);

    // Another process starting meanwhile leaves the file at `path` alone.
    const auto keptByAnotherLaunch = [](const QString& path) {
        // EXPECT_EXIT runs the block in a child process, and the exit code brings back the answer:
        // 0 if the file is still there. _Exit leaves the child without running exit handlers or
        // static destructors.
        EXPECT_EXIT(
            {
                AttachmentActions::removeTemporaryFiles();
                std::_Exit(QFileInfo::exists(path) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        // Looked at from this process too, after the child has ended.
        EXPECT_TRUE(QFileInfo::exists(path));
    };
    for (const bool runtimeFolder : {true, false}) {
        SCOPED_TRACE(runtimeFolder ? "runtime folder" : "folder made with mkdtemp");
        // Without this variable the root is made in TMPDIR, the second kind to check. The fixture
        // restores the variable.
        if (!runtimeFolder)
            qunsetenv("XDG_RUNTIME_DIR");
        const QString path =
            pathOf(AttachmentActions::temporaryFile(*attachment, nullptr, FileNaming::merchant));
        ASSERT_TRUE(QFileInfo::exists(path));

        // A file this process hands out stays while it runs,
        keptByAnotherLaunch(path);

        // and goes when this process gives it up, its folder made with
        // mkdtemp too.
        const QString rootFolder = QFileInfo(path).dir().path().section(u'/', 0, -2);
        // Called by the process that made the files, the same function gives up its own hold and
        // removes them, where the child's call had to leave them.
        AttachmentActions::removeTemporaryFiles();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).dir().path()));
        // True in the first round and false in the second: the runtime root stays, the one made
        // with mkdtemp goes.
        EXPECT_EQ(QFileInfo::exists(rootFolder), runtimeFolder);

        // A later temporary file is made and held anew.
        const QString again =
            pathOf(AttachmentActions::temporaryFile(*attachment, nullptr, FileNaming::merchant));
        // The hold was given up above. Were it not taken again with the new file, another launch
        // would now be free to remove it.
        keptByAnotherLaunch(again);
    }
}

} // namespace
