// The inspector's attachment preview and strip against a real library:
// which picture shows for stored thumbnails of every sort (damaged, beyond
// the decoding limits), the full-size picture loaded off the GUI thread and
// its cache, dropping a load the person has moved away from, and the
// strip's opening, moving, removing and attaching, read back from the store.

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Inspector/Attachments/AttachmentPreview.h"
#include "QBUI/Inspector/Attachments/AttachmentStrip.h"
#include "QBUI/Inspector/Attachments/AttachmentThumbnail.h"
#include "QBUI/Shared/BackgroundWork.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "InProcessFileParser.h"
#include "LibraryFixture.h"
#include "TestFiles.h"
#include "WidgetApplication.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QtEndian>

#include <algorithm>
#include <new>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReceiptAttachment;
namespace Actions = capture::AttachmentActions;

// Encodes into memory, so no test picture touches the disk. A format Qt cannot write is reported
// under its name, and the test goes on with whatever bytes were written.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// The default JPEG is lossy, so colours read back from it may be a little off; compare them with
// near(), not for equality.
QByteArray picture(QColor colour, QSize size = QSize(300, 400), const char* format = "jpeg")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

// The CRC-32 that PNG chunks carry, worked out bit by bit with the low bit first. The register
// starts as all ones and is inverted at the end, so empty input gives 0.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x89 would otherwise widen to
        // 0xFFFFFF89 and flip the upper 24 bits of the register too.
        crc ^= static_cast<quint8>(byte);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims `side` by `side` pixels.
QByteArray pngClaiming(int side)
{
    // Starts from a real 8 by 8 PNG, so that everything but the claimed size and its checksum is a
    // well-formed file.
    QByteArray bytes = picture(Qt::gray, QSize(8, 8), "png");
    // Signature (8), length (4), "IHDR" (4), width and height (8).
    qToBigEndian<quint32>(side, bytes.data() + 16);
    // The width goes at byte 16 (8 + 4 + 4) and the height 4 bytes later, both big-endian as PNG
    // stores numbers.
    qToBigEndian<quint32>(side, bytes.data() + 20);
    // The checksum covers the chunk's type and its 13 data bytes: 17 bytes from offset 12, ending
    // at 29, where the checksum itself stands. It must be taken after both sizes are written; with
    // the old one a decoder could refuse the file for its checksum instead of its size.
    qToBigEndian<quint32>(crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

// Each channel may differ by at most 23, which leaves room for JPEG loss and scaling while the
// plain colours used here stay far apart: red and yellow differ by 255 in green. Alpha is not
// compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// The middle pixel lies away from edges that scaling may blend; a 300 by 400 image is read at
// (150, 200). The image must not be null, as then there is no pixel to read.
QColor centre(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Qt's image allocation limit for one test, put back afterwards.
class ScopedAllocationLimit {
public:
    // The limit belongs to the whole process, not to one reader, so the old value is read in the
    // initialiser, before the body overwrites it.
    explicit ScopedAllocationLimit(int megabytes)
        : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    // Running in the destructor, this also covers a test that returns early from a failed ASSERT.
    ~ScopedAllocationLimit() { QImageReader::setAllocationLimit(m_previous); }

private:
    int m_previous;
};

// Parses in this process, but holds every full-size picture until the test
// lets it go, so that the person can move on while it loads.
class GatedParser final : public capture::FileParser {
public:
    // Runs on the worker that loads the picture and blocks there until the test gives a permit. A
    // test must release the gate before it calls settle(), which waits for the workers and would
    // otherwise never return.
    std::optional<QImage> picture(const QByteArray& bytes, Content content, int maxPixelSize) override
    {
        // Signalled before blocking, so a test that takes this permit knows a load is under way
        // and has not finished.
        started.release();
        gate.acquire();
        return m_inner.picture(bytes, content, maxPixelSize);
    }
    // Page counts and summaries pass straight through: they neither wait at the gate nor use up a
    // permit meant for a picture.
    int pageCount(const QByteArray& bytes, Content content) override
    {
        return m_inner.pageCount(bytes, content);
    }
    Summary summary(const QByteArray& bytes, Content content, int maxPixelSize, int jpegQuality) override
    {
        return m_inner.summary(bytes, content, maxPixelSize, jpegQuality);
    }

    // Both semaphores start with no permits: this one gains one for each picture() call begun, and
    // the gate lets one call through for each permit released.
    QSemaphore started;
    QSemaphore gate;

private:
    testsupport::InProcessFileParser m_inner;
};

// Gives each test a library, a window model and a parser working in this process. The installed
// parser and the picture cache are shared by the whole process, so they are set before a test and
// taken back after it.
class AttachmentViewsTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
        // The cache outlives a single test, so it is emptied here; a test that expects a picture
        // to be loaded must not find one left behind.
        AttachmentPictures::imageCache().clear();
        model_ = makeModel();
    }

    void TearDown() override
    {
        // Background work may still be using the parser, so it is finished before the parser is
        // taken away. The cache is emptied last, after late answers that could have filled it
        // again.
        settle();
        capture::FileParser::install(nullptr);
        AttachmentPictures::imageCache().clear();
    }

    // Every background picture done and its answer taken on the GUI thread;
    // a thumbnail's answer may start a full-size load, hence the rounds.
    static void settle()
    {
        // Waiting comes before processing events in each round, because a worker's answer reaches
        // the GUI thread as an event once the work is done. Three rounds cover a thumbnail, the
        // full-size load it starts, and one step more; longer chains need another call.
        for (int round = 0; round < 3; ++round) {
            qb::ui::BackgroundWork::pool().waitForDone();
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // A saved receipt with a file per entry, each with its thumbnail made
    // as attaching makes it.
    std::shared_ptr<Receipt> receiptWith(const QList<QByteArray>& files)
    {
        auto receipt = Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
        model_->mainContext().insert(receipt);
        // An empty list leaves a saved receipt without attachments, which several tests use as
        // their empty case.
        for (const QByteArray& file : files)
            EXPECT_TRUE(Actions::attachData(file, QStringLiteral("scan"), *receipt));
        // Saved, so that storedOrder(), which reads through a context of its own, can find the
        // receipt.
        EXPECT_TRUE(model_->mainContext().save().ok());
        return receipt;
    }

    // A saved receipt with one file whose stored thumbnail is `thumbnail`.
    std::shared_ptr<Receipt> receiptWithThumbnail(const QByteArray& file,
                                                  const std::optional<QByteArray>& thumbnail)
    {
        auto receipt = Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
        model_->mainContext().insert(receipt);
        // The prepared file is filled in by hand instead of going through attachData, so the
        // stored thumbnail can be anything, damaged bytes included, and need not match the file.
        Actions::PreparedFile prepared;
        prepared.bytes = file;
        prepared.originalFilename = QStringLiteral("scan");
        prepared.kind = capture::detect(file);
        prepared.contentType = capture::contentType(prepared.kind);
        prepared.sha256 = QString(64, u'0');
        // No value and an empty byte array are different inputs here, and both have a case in
        // StoredThumbnailTest.
        prepared.thumbnail = thumbnail;
        Actions::attachPrepared(prepared, *receipt);
        EXPECT_TRUE(model_->mainContext().save().ok());
        return receipt;
    }

    // The stored order of the receipt's files, by their ids, read in a
    // context of its own.
    QList<QUuid> storedOrder(const QUuid& receiptID)
    {
        // A fresh context on the same container sees what was saved, not changes that live only in
        // the model's main context. That is what makes this a check of saving.
        objectstore::ModelContext context(*container_);
        const auto found = context.fetch<Receipt>(
            objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(receiptID)));
        // A failed fetch and an unknown receipt both come back as an empty list.
        if (!found || found->isEmpty())
            return {};
        QList<QUuid> ids;
        for (const auto& attachment : Actions::orderedAttachments(*found->first()))
            ids.append(attachment->id());
        return ids;
    }

    // Unlike storedOrder(), this reads the receipt object in hand, so it follows moves and
    // removals as they are made. Tests that compare with the old order take a copy first.
    static QList<QUuid> idsOf(const std::shared_ptr<Receipt>& receipt)
    {
        QList<QUuid> ids;
        for (const auto& attachment : Actions::orderedAttachments(*receipt))
            ids.append(attachment->id());
        return ids;
    }

    static QList<AttachmentThumbnail*> thumbnails(const AttachmentStrip& strip)
    {
        // findChildren gives the widgets in the order of the object tree, which need not be the
        // order shown, so they are sorted by their index in the strip.
        QList<AttachmentThumbnail*> shown = strip.findChildren<AttachmentThumbnail*>();
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->index() < b->index(); });
        return shown;
    }

    // Openers that note in `opened` what they were asked to do ("window",
    // "viewer" or "revert" and the id); the original is kept while
    // `keepsOriginal`.
    static AttachmentOpeners recordingOpeners(QStringList& opened, const bool& keepsOriginal)
    {
        // Both arguments are captured by reference, so a test can change `keepsOriginal` later and
        // the next menu sees it. They must outlive the view holding the openers; pass a variable,
        // since a literal would bind to a temporary that is gone when an opener runs.
        return {[&opened](const QUuid& at) { opened << QStringLiteral("window ") + at.toString(); },
                [&opened](const QUuid& at) { opened << QStringLiteral("viewer ") + at.toString(); },
                [&keepsOriginal](const QUuid&) { return keepsOriginal; },
                [&opened](const QUuid& at) { opened << QStringLiteral("revert ") + at.toString(); }};
    }

    // Matches the whole text, with the ellipsis where there is one, and returns the first hit. The
    // action belongs to the menu, so it must not be used once the menu is gone; null means the
    // menu does not offer the item.
    static QAction* item(QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    std::unique_ptr<LibraryModel> model_;
};

TEST_F(AttachmentViewsTest, withoutAttachmentsThePlaceholderAndOnlyTheAddButtonShow)
{
    AttachmentPreview preview(*model_);
    AttachmentStrip strip(*model_);
    // The same two views go through both empty cases in turn: no receipt at all, then a saved
    // receipt without files.
    for (const auto& receipt : {std::shared_ptr<Receipt>(), receiptWith({})}) {
        preview.setReceipt(receipt);
        strip.setReceipt(receipt);
        settle();
        EXPECT_EQ(preview.showing(), AttachmentPreview::Showing::placeholder);
        EXPECT_TRUE(thumbnails(strip).isEmpty());
        auto* add = strip.findChild<QToolButton*>();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->toolTip(), QStringLiteral("Add Attachment…"));
    }
}

// One stored thumbnail and what should come of it. The same answer is expected of the preview and
// the strip.
struct ThumbnailCase {
    const char* name;
    // A function and not the bytes, so pictures are encoded in the test body and not while the
    // cases are being listed.
    std::function<std::optional<QByteArray>()> thumbnail;
    bool shows;
    // In megabytes. 0 leaves Qt's limit as it is and is never passed on, since to Qt a limit of 0
    // means no limit.
    int allocationLimitMB = 0;
};

class StoredThumbnailTest : public AttachmentViewsTest, public testing::WithParamInterface<ThumbnailCase> {};

// The stored thumbnail decides: a picture where it decodes, the placeholder
// (preview) or the symbol (strip) wherever it does not, and never a wait on
// the GUI thread.
TEST_P(StoredThumbnailTest, showsAPictureOnlyForBytesThatDecodeWithinTheLimits)
{
    const ThumbnailCase& scenario = GetParam();
    // Declared at the top of the test so that it still holds while settle() lets the workers
    // decode; an optional, because most cases leave the limit alone.
    std::optional<ScopedAllocationLimit> limit;
    if (scenario.allocationLimitMB > 0)
        limit.emplace(scenario.allocationLimitMB);
    // The file is no picture either, so that no full-size one replaces
    // what the thumbnail gives.
    const std::optional<QByteArray> thumbnail = scenario.thumbnail();
    auto receipt = receiptWithThumbnail(QByteArray("%PDF-1.4 cut short"), thumbnail);

    AttachmentPreview preview(*model_);
    AttachmentStrip strip(*model_);
    preview.setReceipt(receipt);
    strip.setReceipt(receipt);
    // Only bytes that need decoding leave the preview waiting, so the state in between is checked
    // just for those. No thumbnail and an empty one have nothing to wait for.
    if (thumbnail && !thumbnail->isEmpty()) {
        EXPECT_EQ(preview.showing(), AttachmentPreview::Showing::nothing) << "decoded off the GUI thread";
    }
    settle();

    EXPECT_EQ(preview.showing(),
              scenario.shows ? AttachmentPreview::Showing::picture : AttachmentPreview::Showing::placeholder);
    // Holds in every case, as the attached file itself cannot be drawn.
    EXPECT_FALSE(preview.showsFullPicture());
    // The strip keeps an entry for the file even when its thumbnail does not decode; only the
    // entry's picture is null then.
    ASSERT_EQ(thumbnails(strip).size(), 1);
    EXPECT_EQ(!thumbnails(strip).first()->picture().isNull(), scenario.shows);
    if (scenario.shows) {
        EXPECT_TRUE(near(centre(preview.picture()), Qt::red));
        // The longer side may be at most twice the frame's height, so the strip does not hold on
        // to a larger picture than it needs.
        EXPECT_LE(std::max(thumbnails(strip).first()->picture().width(),
                           thumbnails(strip).first()->picture().height()),
                  2 * AttachmentThumbnail::frameHeight);
    }
}

// The numbers behind the failing cases: 20 bytes of a PNG end just after the width, before the
// height; 60000 by 60000 is 3.6 billion pixels; 1200 × 1200 × 4 is 5.76 million bytes, over 2 MB,
// while 200 × 200 × 4 is 160,000 and fits. GoogleTest needs the names to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredThumbnailTest,
    testing::Values(ThumbnailCase{"jpeg", [] { return picture(Qt::red); }, true},
                    ThumbnailCase{"none", [] { return std::nullopt; }, false},
                    ThumbnailCase{"empty", [] { return QByteArray(); }, false},
                    ThumbnailCase{"notAnImage", [] { return QByteArray("this is not a picture at all"); },
                                  false},
                    ThumbnailCase{"pngCutInTheHeader",
                                  [] { return picture(Qt::red, QSize(8, 8), "png").left(20); }, false},
                    ThumbnailCase{"pngClaimingBillionsOfPixels", [] { return pngClaiming(60000); }, false},
                    // Decoded whole (TIFF cannot be decoded reduced): 1200 × 1200 × 4
                    // bytes is over a limit of 2 MB.
                    ThumbnailCase{"tiffOverTheAllocationLimit",
                                  [] { return picture(Qt::red, QSize(1200, 1200), "tiff"); }, false, 2},
                    ThumbnailCase{"tiffWithinTheAllocationLimit",
                                  [] { return picture(Qt::red, QSize(200, 200), "tiff"); }, true, 2}),
    [](const testing::TestParamInfo<ThumbnailCase>& info) { return std::string(info.param.name); });

TEST_F(AttachmentViewsTest, theFullSizePictureReplacesTheThumbnailAndComesBackFromTheCache)
{
    // The first file is larger than the preview loads and of another colour than the second, so
    // size and colour together tell which picture is shown and that it was reduced.
    auto receipt = receiptWith({picture(Qt::blue, QSize(2400, 1800)), picture(Qt::green)});
    const QUuid first = idsOf(receipt).first();
    AttachmentPreview preview(*model_);
    preview.setReceipt(receipt);
    settle();

    ASSERT_TRUE(preview.showsFullPicture());
    // The longer side is brought down to 1600 and the shape is kept: 2400 × 2/3 = 1600 and 1800 ×
    // 2/3 = 1200. The stored thumbnail could not pass for this.
    EXPECT_EQ(preview.picture().size(), QSize(1600, 1200));
    EXPECT_TRUE(near(centre(preview.picture()), Qt::blue));
    ASSERT_TRUE(AttachmentPictures::imageCache().contains(first));

    // Another view of the receipt shows the cached picture without waiting.
    AttachmentPreview again(*model_);
    // There is no settle() between this and the checks, so the picture must already be there when
    // setReceipt returns.
    again.setReceipt(receipt);
    EXPECT_TRUE(again.showsFullPicture());
    EXPECT_EQ(again.picture().size(), QSize(1600, 1200));
}

// Painting never scales a full-size picture: it is scaled on a worker once
// for the size shown, the thumbnail standing in meanwhile, and kept.
TEST_F(AttachmentViewsTest, theFullSizePictureIsScaledOffThePaintOnceForItsSize)
{
    auto receipt = receiptWith({picture(Qt::blue, QSize(2400, 1800))});
    AttachmentPreview preview(*model_);
    // The scaled copy is made for the size of the view, so the size is fixed before anything is
    // drawn.
    preview.resize(400, 300);
    preview.setReceipt(receipt);
    (void)preview.grab();
    // grab() paints at once, but no answer from a worker has been taken yet, so there is no
    // full-size picture to scale.
    EXPECT_EQ(preview.backgroundScaleCount(), 0) << "nothing to draw yet";
    settle();
    ASSERT_TRUE(preview.showsFullPicture());

    // The first paint that has the full-size picture asks for the scaled copy and returns without
    // it, so the count goes from 0 to 1 while the thumbnail is drawn.
    const QImage standIn = preview.grab().toImage();
    EXPECT_EQ(preview.backgroundScaleCount(), 1);
    EXPECT_TRUE(near(standIn.pixelColor(standIn.rect().center()), Qt::blue)) << "the thumbnail stands in";
    // Lets the scaled copy arrive. The two paints that follow must both use it, so the count stays
    // at 1.
    settle();
    const QImage sharp = preview.grab().toImage();
    EXPECT_TRUE(near(sharp.pixelColor(sharp.rect().center()), Qt::blue));
    (void)preview.grab();
    EXPECT_EQ(preview.backgroundScaleCount(), 1) << "the scaled picture is kept for its size";

    preview.resize(300, 200);
    (void)preview.grab();
    // The copy made for 400 by 300 does not serve 300 by 200, so the count reaches 2.
    EXPECT_EQ(preview.backgroundScaleCount(), 2) << "another size is scaled again";
}

// A picture of a thumbnail's size is not scaled while painting either: Qt
// scales in parts on its global pool, behind other views' pictures. It is
// drawn sampled until its scaled copy comes, which is then kept.
TEST_F(AttachmentViewsTest, aSmallPictureIsScaledOffThePaintToo)
{
    // At 400 by 300 this file is well below the 1600 limit, but still larger than the 300 by 240
    // view, so drawing it needs scaling.
    auto receipt = receiptWith({picture(Qt::blue, QSize(400, 300))});
    AttachmentPreview preview(*model_);
    preview.resize(300, 240);
    preview.setReceipt(receipt);
    settle();
    ASSERT_TRUE(preview.showsFullPicture());
    // Loading alone scales nothing; the request comes from the first paint, which is the grab
    // below.
    ASSERT_EQ(preview.backgroundScaleCount(), 0);

    const QImage sampled = preview.grab().toImage();
    EXPECT_EQ(preview.backgroundScaleCount(), 1) << "scaled on a worker";
    EXPECT_TRUE(near(sampled.pixelColor(sampled.rect().center()), Qt::blue)) << "drawn meanwhile";
    settle();
    const QImage sharp = preview.grab().toImage();
    EXPECT_TRUE(near(sharp.pixelColor(sharp.rect().center()), Qt::blue));
    EXPECT_EQ(preview.backgroundScaleCount(), 1) << "the scaled copy is kept";
}

// Bytes the thumbnailer cannot draw (unknown, or an image beyond what may be
// decoded) leave the thumbnail in place, and nothing is cached.
TEST_F(AttachmentViewsTest, aFileThatCannotBeDrawnKeepsTheThumbnail)
{
    // Two ways to fail: bytes of no known kind, and a PNG of a few bytes whose header claims 3.6
    // billion pixels. Both have a good red thumbnail stored, which must survive the failed load.
    for (const QByteArray& file : {QByteArray("plain words, no file kind"), pngClaiming(60000)}) {
        auto receipt = receiptWithThumbnail(file, picture(Qt::red));
        AttachmentPreview preview(*model_);
        preview.setReceipt(receipt);
        settle();
        EXPECT_EQ(preview.showing(), AttachmentPreview::Showing::picture);
        EXPECT_FALSE(preview.showsFullPicture());
        EXPECT_TRUE(near(centre(preview.picture()), Qt::red));
        // A failed load must leave no entry behind, or another view would take it from the cache
        // as the full-size picture.
        EXPECT_FALSE(AttachmentPictures::imageCache().contains(idsOf(receipt).first()));
    }
}

TEST_F(AttachmentViewsTest, aLoadFinishingAfterTheReceiptChangedIsNeitherShownNorCached)
{
    // Both receipts are made before the gated parser goes in, so making them cannot be held up at
    // the gate.
    auto first = receiptWith({picture(Qt::blue, QSize(1000, 800))});
    auto second = receiptWithThumbnail(QByteArray("no file kind"), picture(Qt::green));
    auto gated = std::make_shared<GatedParser>();
    capture::FileParser::install(gated);

    // If the wait below fails, the test returns early with a worker still at the gate; this frees
    // it, so that settle() in TearDown can finish.
    const auto release = qScopeGuard([&] { gated->gate.release(100); });
    AttachmentPreview preview(*model_);
    preview.setReceipt(first);
    // The thumbnail is shown and the full-size picture is being drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated->started.tryAcquire(); }, 10000));
    QCoreApplication::processEvents();
    // The receipt changes while the first load is known to be inside the parser, which is the
    // order of events this test is about.
    preview.setReceipt(second);
    // Must come before settle(), which waits for the blocked worker. Ten permits are more than the
    // loads here need.
    gated->gate.release(10);
    settle();

    EXPECT_FALSE(AttachmentPictures::imageCache().contains(idsOf(first).first()));
    EXPECT_EQ(preview.showing(), AttachmentPreview::Showing::picture);
    // Green is the second receipt's thumbnail. Its file cannot be drawn, so a blue picture could
    // only come from the first receipt's late answer.
    EXPECT_TRUE(near(centre(preview.picture()), Qt::green));
}

TEST_F(AttachmentViewsTest, aNewEditRevisionReloadsTheChangedFile)
{
    auto receipt = receiptWith({picture(Qt::blue)});
    const std::shared_ptr<ReceiptAttachment> attachment = Actions::orderedAttachments(*receipt).first();
    AttachmentPreview preview(*model_);
    preview.setReceipt(receipt);
    settle();
    ASSERT_TRUE(preview.showsFullPicture());

    // What editing in the viewer does when an edit is applied.
    attachment->blob()->setData(picture(Qt::yellow));
    ASSERT_TRUE(model_->mainContext().save().ok());
    // With the cached picture gone, the blue still shown after refresh() comes from the preview's
    // own copy and not from the cache.
    AttachmentPictures::imageCache().remove(attachment->id());
    preview.refresh();
    settle();
    EXPECT_TRUE(near(centre(preview.picture()), Qt::blue)) << "the same revision keeps its picture";

    // A revision other than the one last loaded is what makes the preview read the file again;
    // refresh() with the old revision did not.
    preview.setEditRevision(1);
    settle();
    EXPECT_TRUE(preview.showsFullPicture());
    EXPECT_TRUE(near(centre(preview.picture()), Qt::yellow));
}

// A picture of four coloured quarters: red, green above; blue, yellow below.
QByteArray quarters()
{
    // Saved as PNG because it is lossless: the borders between the quarters stay sharp and the
    // colours exact.
    QImage image(QSize(400, 300), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 200, 150, Qt::red);
    painter.fillRect(200, 0, 200, 150, Qt::green);
    painter.fillRect(0, 150, 200, 150, Qt::blue);
    painter.fillRect(200, 150, 200, 150, Qt::yellow);
    // The painter must let go of the image before it is encoded.
    painter.end();
    return encoded(image, "png");
}

// The crop made in the attachment viewer is of the picture as turned; the
// preview shows just that part, turned, the thumbnail as the full-size
// picture, and follows a new crop at once.
TEST_F(AttachmentViewsTest, thePictureShowsOnlyTheCroppedPartOfTheTurnedPicture)
{
    // Turns are clockwise. One turn brings the bottom-left quarter (blue) to the top left, two
    // bring the bottom right (yellow), three the top right (green).
    const struct {
        int turns;
        // The turned picture's top-left quarter.
        QColor kept;
    } cases[] = {
        {0, Qt::red},
        {1, Qt::blue},
        {2, Qt::yellow},
        {3, Qt::green},
    };
    for (const auto& c : cases) {
        // A new receipt for each turn has a new attachment id, so no picture cached for the turn
        // before can be found.
        auto receipt = receiptWith({quarters()});
        const std::shared_ptr<ReceiptAttachment> attachment = Actions::orderedAttachments(*receipt).first();
        attachment->setRotationQuarterTurns(c.turns);
        ASSERT_TRUE(model_->mainContext().save().ok());
        // The full-size picture waits until the thumbnail has been looked at.
        auto gated = std::make_shared<GatedParser>();
        capture::FileParser::install(gated);
        const auto release = qScopeGuard([&] { gated->gate.release(100); });
        AttachmentPreview preview(*model_);
        preview.resize(320, 320);
        preview.show();
        preview.setReceipt(receipt);
        // The gate is still closed, so the picture that appears here can only be the thumbnail.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return preview.showing() == AttachmentPreview::Showing::picture; }, 10000))
            << c.turns;

        // Whole and cropped, from the thumbnail and from the full-size picture.
        for (const bool full : {false, true}) {
            // The crop is given in fractions of the turned picture, so this keeps its top-left
            // quarter whatever its size in pixels. That is why one rectangle suits both the
            // thumbnail and the full-size picture.
            Actions::setCrop(*attachment, QRectF(0, 0, 0.5, 0.5));
            ASSERT_TRUE(model_->mainContext().save().ok());
            // No settle() follows in the thumbnail pass: the new crop must apply to the picture
            // the preview already holds.
            preview.refresh();
            ASSERT_TRUE(preview.crop()) << c.turns;
            if (full) {
                // The gate opens only in the second pass, so the first is sure to test the
                // thumbnail, which the check in the other branch confirms.
                gated->gate.release(100);
                settle();
                ASSERT_TRUE(preview.showsFullPicture()) << c.turns;
            } else {
                ASSERT_FALSE(preview.showsFullPicture()) << c.turns;
            }
            const QImage drawn = preview.grab().toImage();
            const QPoint middle = drawn.rect().center();
            // The four outer points would fall in four different quarters if the whole picture
            // were drawn, so one colour at all five shows that just the crop fills the middle.
            for (const QPoint offset :
                 {QPoint(0, 0), QPoint(-60, -60), QPoint(60, -60), QPoint(-60, 60), QPoint(60, 60)}) {
                EXPECT_TRUE(near(drawn.pixelColor(middle + offset), c.kept))
                    << c.turns << (full ? " full" : " thumbnail") << " at " << offset.x() << "," << offset.y()
                    << ": " << qPrintable(drawn.pixelColor(middle + offset).name());
            }

            // Without the crop, the quarters meet in the middle again.
            Actions::setCrop(*attachment, std::nullopt);
            ASSERT_TRUE(model_->mainContext().save().ok());
            preview.refresh();
            EXPECT_FALSE(preview.crop());
            const QImage whole = preview.grab().toImage();
            // Opposite quarters are red and yellow, or blue and green, whatever the turn, so two
            // points across the middle must differ once the crop is gone.
            EXPECT_FALSE(
                near(whole.pixelColor(middle + QPoint(-60, -60)), whole.pixelColor(middle + QPoint(60, 60))))
                << c.turns;
        }
    }
}

TEST_F(AttachmentViewsTest, thumbnailsListTheFilesInPageOrderWithTheirNames)
{
    auto receipt = receiptWith({picture(Qt::red), picture(Qt::green), picture(Qt::blue)});
    AttachmentStrip strip(*model_);
    strip.setReceipt(receipt);
    settle();
    const QList<AttachmentThumbnail*> shown = thumbnails(strip);
    ASSERT_EQ(shown.size(), 3);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(shown[index]->attachmentID(), idsOf(receipt)[index]);
        // The spoken number counts from 1, while index() and the lists here count from 0.
        EXPECT_EQ(shown[index]->accessibleName(), QStringLiteral("Attachment %1 of 3").arg(index + 1));
        EXPECT_TRUE(near(centre(shown[index]->picture()), colours[index]));
    }
}

// The next receipt's attachments take the thumbnails already shown (one
// shown anew asks the window system where the pointer is); each then is
// that receipt's in all it says and does, and those left over go.
TEST_F(AttachmentViewsTest, theNextReceiptTakesTheThumbnailsShownAndAnswersForItsOwnFiles)
{
    // Two, three and then one file: the strip first has to add a thumbnail to those it reuses,
    // then drop two.
    auto first = receiptWith({picture(Qt::red), picture(Qt::green)});
    auto second = receiptWith({picture(Qt::blue), picture(Qt::yellow), picture(Qt::magenta)});
    auto third = receiptWith({picture(Qt::cyan)});
    QStringList opened;
    const bool keepsOriginal = false;
    AttachmentStrip strip(*model_);
    strip.setOpeners(recordingOpeners(opened, keepsOriginal));
    strip.resize(400, 70);
    strip.show();
    strip.setReceipt(first);
    settle();
    // QPointer turns null when its widget is deleted, so a thumbnail that was replaced shows up as
    // a failed comparison and not as a dangling pointer.
    QList<QPointer<AttachmentThumbnail>> before;
    for (AttachmentThumbnail* thumbnail : thumbnails(strip))
        before.append(thumbnail);
    ASSERT_EQ(before.size(), 2);

    strip.setReceipt(second);
    settle();
    const QList<AttachmentThumbnail*> shown = thumbnails(strip);
    ASSERT_EQ(shown.size(), 3);
    // Compares the widgets themselves: the first two must be the same objects, now showing the
    // second receipt.
    EXPECT_EQ(shown[0], before[0].data());
    EXPECT_EQ(shown[1], before[1].data());
    const QColor colours[] = {Qt::blue, Qt::yellow, Qt::magenta};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(shown[index]->attachmentID(), idsOf(second)[index]);
        EXPECT_EQ(shown[index]->accessibleName(), QStringLiteral("Attachment %1 of 3").arg(index + 1));
        EXPECT_TRUE(near(centre(shown[index]->picture()), colours[index])) << index;
    }
    // Clicks a reused thumbnail: an id left from the first receipt would show in what the opener
    // notes.
    QTest::mouseClick(shown[1], Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("window ") + idsOf(second)[1].toString()});
    // The kept one's menu moves this receipt's file.
    const QList<QUuid> ids = idsOf(second);
    // Sent by hand in place of a right click, at a point far off the screen. The menu opens
    // without blocking, so the test can go on to look it up as a child of the strip.
    Q_EMIT shown[0]->menuRequested(QPoint(-10000, -10000));
    auto* menu = strip.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    item(*menu, QStringLiteral("Move Right"))->trigger();
    menu->close();
    // `ids` was copied before the move, so it still has the old order: moving the first file right
    // swaps positions 0 and 1.
    EXPECT_EQ(storedOrder(second->id()), (QList<QUuid>{ids[1], ids[0], ids[2]}));

    strip.setReceipt(third);
    settle();
    ASSERT_EQ(thumbnails(strip).size(), 1);
    EXPECT_EQ(thumbnails(strip).first(), before[0].data());
    EXPECT_EQ(thumbnails(strip).first()->accessibleName(), QStringLiteral("Attachment 1 of 1"));
    EXPECT_TRUE(near(centre(thumbnails(strip).first()->picture()), Qt::cyan));
}

// One menu command on one file, counted from 0, in a receipt of `count` files.
struct MoveCase {
    const char* name;
    int count;
    int index;
    const char* item;
    // Lists old positions in their new order: {0, 2, 1} means that the file once third is now
    // second.
    QList<int> order; // empty: the item is unavailable
};

class MoveTest : public AttachmentViewsTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, movesOneFileAndSavesTheNewOrder)
{
    const MoveCase& scenario = GetParam();
    QList<QByteArray> files;
    for (int i = 0; i < scenario.count; ++i)
        files.append(picture(QColor::fromHsv(i * 90, 200, 200)));
    auto receipt = receiptWith(files);
    const QList<QUuid> before = idsOf(receipt);
    AttachmentStrip strip(*model_);
    strip.setReceipt(receipt);

    // The menu is built for this call and owned by the test; neither it nor the strip has to be
    // shown for its actions to work.
    std::unique_ptr<QMenu> menu = strip.attachmentMenu(scenario.index);
    ASSERT_NE(menu, nullptr);
    QAction* action = item(*menu, QString::fromUtf8(scenario.item));
    ASSERT_NE(action, nullptr);
    // At the ends of the list the item stays in the menu but is disabled, so it is found in every
    // case and only its state differs.
    EXPECT_EQ(action->isEnabled(), !scenario.order.isEmpty());
    if (scenario.order.isEmpty())
        return;
    action->trigger();

    QList<QUuid> expected;
    for (int position : scenario.order)
        expected.append(before[position]);
    EXPECT_EQ(storedOrder(receipt->id()), expected);
    // The move was saved whole, with nothing left pending in the main context.
    EXPECT_FALSE(model_->mainContext().hasChanges());
    QList<QUuid> listed;
    // Read without settle(): the strip takes on the new order as part of the command.
    for (AttachmentThumbnail* thumbnail : thumbnails(strip))
        listed.append(thumbnail->attachmentID());
    EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveTest,
                         testing::Values(MoveCase{"middleRight", 3, 1, "Move Right", {0, 2, 1}},
                                         MoveCase{"middleLeft", 3, 1, "Move Left", {1, 0, 2}},
                                         MoveCase{"lastLeft", 3, 2, "Move Left", {0, 2, 1}},
                                         MoveCase{"firstLeft", 3, 0, "Move Left", {}},
                                         MoveCase{"lastRight", 3, 2, "Move Right", {}},
                                         MoveCase{"onlyLeft", 1, 0, "Move Left", {}},
                                         MoveCase{"onlyRight", 1, 0, "Move Right", {}}),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AttachmentViewsTest, removingTheFirstFileSavesAtOnceAndTheNextBecomesThePicture)
{
    auto receipt = receiptWith({picture(Qt::red), picture(Qt::green), picture(Qt::blue)});
    const QList<QUuid> before = idsOf(receipt);
    AttachmentPreview preview(*model_);
    AttachmentStrip strip(*model_);
    // Here the preview learns of the removal only through this signal; without the connection it
    // would go on showing the red file.
    QObject::connect(&strip, &AttachmentStrip::attachmentsChanged, &preview, &AttachmentPreview::refresh);
    preview.setReceipt(receipt);
    strip.setReceipt(receipt);
    settle();
    ASSERT_TRUE(near(centre(preview.picture()), Qt::red));

    std::unique_ptr<QMenu> menu = strip.attachmentMenu(0);
    ASSERT_NE(menu, nullptr);
    item(*menu, QStringLiteral("Remove Attachment"))->trigger();
    settle();

    EXPECT_EQ(storedOrder(receipt->id()), (QList<QUuid>{before[1], before[2]}));
    objectstore::ModelContext context(*container_);
    // Looks for the attachment itself, as its absence from the receipt's list would not show that
    // its record was deleted. The ASSERT below keeps a failed fetch from passing as nothing found.
    const auto gone = context.fetch<ReceiptAttachment>(
        objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(before[0])));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isEmpty());
    // The order numbers close up after a removal: the file that had 1 now has 0.
    EXPECT_EQ(Actions::orderedAttachments(*receipt).first()->sortOrder(), 0);
    EXPECT_EQ(thumbnails(strip).size(), 2);
    EXPECT_TRUE(near(centre(preview.picture()), Qt::green));
}

TEST_F(AttachmentViewsTest, aClickFollowsTheSettingWhileTheMenuOpensWhereItSays)
{
    auto receipt = receiptWith({picture(Qt::red)});
    const QUuid id = idsOf(receipt).first();
    QStringList opened;
    bool keepsOriginal = false;
    AttachmentStrip strip(*model_);
    strip.setOpeners(recordingOpeners(opened, keepsOriginal));
    strip.setReceipt(receipt);
    strip.resize(300, 70);
    strip.show();

    const QString window = QStringLiteral("window ") + id.toString();
    const QString viewer = QStringLiteral("viewer ") + id.toString();
    for (const bool inViewer : {false, true}) {
        // Changed while the strip is already open, so the strip has to look the setting up when it
        // is clicked.
        defaults_->setValue(core::AppSettings::opensFilesInPreviewKey.toString(), inViewer);
        opened.clear();
        QTest::mouseClick(thumbnails(strip).first(), Qt::LeftButton);
        std::unique_ptr<QMenu> menu = strip.attachmentMenu(0);
        item(*menu, QStringLiteral("Open"))->trigger();
        item(*menu, QStringLiteral("Open in Another Program"))->trigger();
        // One entry from the click, which follows the setting, then two from the menu, which do
        // not: "Open" is the window and "Open in Another Program" the viewer in both rounds.
        EXPECT_EQ(opened, (QStringList{inViewer ? viewer : window, window, viewer})) << inViewer;
        EXPECT_EQ(item(*menu, QStringLiteral("Revert to Original…")), nullptr);
    }

    // The openers hold a reference to this variable, so a menu built from now on offers the revert
    // item.
    keepsOriginal = true;
    std::unique_ptr<QMenu> menu = strip.attachmentMenu(0);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Open"), QStringLiteral("Open in Another Program"),
                                  QStringLiteral("Revert to Original…"), QStringLiteral("Move Left"),
                                  QStringLiteral("Move Right"), QStringLiteral("-"),
                                  QStringLiteral("Remove Attachment")}));
    opened.clear();
    item(*menu, QStringLiteral("Revert to Original…"))->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("revert ") + id.toString()});
}

// The large picture opens the first file in page order as its thumbnail
// does: a double click and the assistive "Open Attachment" action follow
// the setting; its menu opens, opens in the viewer and reverts that file.
TEST_F(AttachmentViewsTest, thePicturesDoubleClickActionAndMenuOpenTheFirstFileInPageOrder)
{
    auto receipt = receiptWith({picture(Qt::red), picture(Qt::blue)});
    // The second file attached comes first in page order.
    const QList<QUuid> attached = idsOf(receipt);
    // Moves the file at position 1 to the front, so the order of attaching and the page order no
    // longer agree and the test can tell which one the preview follows.
    Actions::moveAttachments(*receipt, {1}, 0);
    ASSERT_TRUE(model_->mainContext().save().ok());
    const QUuid first = attached[1];
    ASSERT_EQ(idsOf(receipt).first(), first);

    QStringList opened;
    bool keepsOriginal = false;
    AttachmentPreview preview(*model_);
    preview.setOpeners(recordingOpeners(opened, keepsOriginal));
    preview.setReceipt(receipt);
    preview.resize(300, 260);
    preview.show();
    settle();

    const QString window = QStringLiteral("window ") + first.toString();
    const QString viewer = QStringLiteral("viewer ") + first.toString();
    // The same interface is used again at the end, when the preview has no file, so it is looked
    // up once for the widget.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&preview);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QStringLiteral("Open Attachment")));
    for (const bool inViewer : {false, true}) {
        SCOPED_TRACE(inViewer ? "in the viewer" : "in the attachment window");
        defaults_->setValue(core::AppSettings::opensFilesInPreviewKey.toString(), inViewer);
        opened.clear();
        // The middle of the 300 by 260 view, where the picture is drawn.
        QTest::mouseDClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(150, 130));
        accessible->actionInterface()->doAction(QStringLiteral("Open Attachment"));
        const QString expected = inViewer ? viewer : window;
        // Two equal entries, the first from the double click and the second from the assistive
        // action.
        EXPECT_EQ(opened, (QStringList{expected, expected}));

        // The menu's "Open" is always the attachment window.
        opened.clear();
        std::unique_ptr<QMenu> menu = preview.attachmentMenu();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Open"), QStringLiteral("Open in Another Program")}));
        item(*menu, QStringLiteral("Open"))->trigger();
        item(*menu, QStringLiteral("Open in Another Program"))->trigger();
        EXPECT_EQ(opened, (QStringList{window, viewer}));
    }

    keepsOriginal = true;
    opened.clear();
    std::unique_ptr<QMenu> menu = preview.attachmentMenu();
    QAction* revert = item(*menu, QStringLiteral("Revert to Original…"));
    ASSERT_NE(revert, nullptr);
    EXPECT_EQ(menu->actions().size(), 3);
    revert->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("revert ") + first.toString()});

    // Without a file nothing opens and the menu is empty.
    preview.setReceipt(receiptWith({}));
    settle();
    opened.clear();
    QTest::mouseDClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(150, 130));
    accessible->actionInterface()->doAction(QStringLiteral("Open Attachment"));
    // Without a file there is still a menu object, just with no actions in it, so callers need not
    // check for null.
    EXPECT_TRUE(preview.attachmentMenu()->isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

struct DropCase {
    const char* name;
    // One entry for each dropped file: true writes a JPEG, false writes text of no known kind.
    QList<bool> attachable;
};

class DropTest : public AttachmentViewsTest, public testing::WithParamInterface<DropCase> {};

// A drop of local files is taken at once; the files are read and checked
// off the GUI thread, those that can be attached are, and the coordinator
// names the rest.
TEST_P(DropTest, isTakenAndAttachesWhatItCanNamingTheRest)
{
    const DropCase& scenario = GetParam();
    CaptureCoordinator capture(*model_);
    auto receipt = receiptWith({});
    QList<QUrl> urls;
    QStringList refused;
    int expected = 0;
    for (int i = 0; i < scenario.attachable.size(); ++i) {
        // The names have no extension, so only the content can tell which files may be attached.
        const QString path = dir_.filePath(QStringLiteral("dropped-%1").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario.attachable[i] ? picture(Qt::red) : QByteArray("no kind of file"));
        // Closed before the drop, so that all the bytes are on disk when a worker reads them.
        file.close();
        urls.append(QUrl::fromLocalFile(path));
        expected += scenario.attachable[i] ? 1 : 0;
        if (!scenario.attachable[i])
            refused << QFileInfo(path).fileName();
    }
    AttachmentStrip strip(*model_);
    strip.setCapture(&capture);
    strip.setReceipt(receipt);
    QSignalSpy changed(&strip, &AttachmentStrip::attachmentsChanged);
    QMimeData data;
    data.setUrls(urls);

    // Events are sent straight to the strip, so no real drag by the window system is needed. The
    // enter event must come first, as it would in a real drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(strip.isDropTargeted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &drop);

    // Accepted in every case, even when no file can be attached, because the files are looked at
    // only afterwards.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(strip.isDropTargeted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isAttaching(); }, 20000));
    settle();
    EXPECT_EQ(storedOrder(receipt->id()).size(), expected);
    EXPECT_EQ(thumbnails(strip).size(), expected);
    // One signal for the whole drop and not one for each file; none when nothing was attached.
    EXPECT_EQ(changed.size(), expected > 0 ? 1 : 0);
    EXPECT_EQ(capture.rejectedFiles(), refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropTest,
    testing::Values(DropCase{"noneAttachable", {false}}, DropCase{"noneOfTwoAttachable", {false, false}},
                    DropCase{"oneOfTwoAttachable", {true, false}}, DropCase{"bothAttachable", {true, true}}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(AttachmentViewsTest, aPipeOrADeviceDroppedOnTheStripIsRefusedAtOnceAndTheWindowStaysResponsive)
{
    CaptureCoordinator capture(*model_);
    auto receipt = receiptWith({picture(Qt::red)});
    const QString pipe = dir_.filePath(QStringLiteral("pipe.jpg"));
    // Opening a pipe for reading blocks until someone writes to it, and /dev/zero never ends, so
    // either would hang a reader that did not look at the kind of file first.
    testsupport::makePipe(pipe);
    AttachmentStrip strip(*model_);
    strip.setCapture(&capture);
    strip.setReceipt(receipt);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(QStringLiteral("/dev/zero"))});

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &enter);
    QElapsedTimer clock;
    // Times only the delivery of the drop. The refusals come later through the event loop, which
    // is why they are waited for below.
    clock.start();
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_LT(clock.elapsed(), 1000) << "the drop returned without waiting on the pipe";
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.rejectedFiles().size() == 2; }, 5000))
        << capture.rejectedFiles().join(u',').toStdString();
    EXPECT_EQ(capture.rejectedFiles(), (QStringList{QStringLiteral("pipe.jpg"), QStringLiteral("zero")}));
    for (const auto& refusal : capture.refusals())
        EXPECT_EQ(refusal.reason, CaptureCoordinator::Refusal::Reason::notRegularFile)
            << refusal.name.toStdString();
    // The receipt keeps the one file it had.
    EXPECT_EQ(storedOrder(receipt->id()).size(), 1);
}

TEST_F(AttachmentViewsTest, withoutACoordinatorTheStripTakesNoFiles)
{
    AttachmentStrip strip(*model_);
    strip.setReceipt(receiptWith({}));
    EXPECT_FALSE(strip.acceptDrops());
    EXPECT_FALSE(strip.findChild<QToolButton*>()->isEnabled());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("any.pdf")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts out as not accepted, so the check below fails only if its delivery changed
    // that.
    enter.ignore();
    QCoreApplication::sendEvent(&strip, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(strip.isDropTargeted());
}

TEST_F(AttachmentViewsTest, aDragThatLeavesTakesTheBorderAway)
{
    CaptureCoordinator capture(*model_);
    AttachmentStrip strip(*model_);
    strip.setCapture(&capture);
    strip.setReceipt(receiptWith({}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("any.pdf")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&strip, &enter);
    // Without the mark being set first, the check after the leave event would prove nothing.
    ASSERT_TRUE(strip.isDropTargeted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&strip, &leave);
    EXPECT_FALSE(strip.isDropTargeted());
}

TEST_F(AttachmentViewsTest, theAddButtonsPanelAttachesTheChosenFiles)
{
    auto receipt = receiptWith({picture(Qt::red)});
    const QString path = dir_.filePath(QStringLiteral("second.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(picture(Qt::green));
    file.close();

    CaptureCoordinator capture(*model_);
    QWidget window;
    // Owned by the window, which deletes it; the file panel is also found among the window's
    // children.
    auto* strip = new AttachmentStrip(*model_, &window);
    strip->setCapture(&capture);
    strip->setReceipt(receipt);
    window.show();
    strip->findChild<QToolButton*>()->click();
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // The person picks the file and presses Open: the panel's own accept,
    // so the signal the strip listens to is the one Qt's panel really sends.
    panel->setDirectory(dir_.path());
    // The file is chosen by name alone, so the folder must have been set before.
    panel->selectFile(QStringLiteral("second.jpg"));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "accept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isAttaching(); }, 20000));
    settle();

    EXPECT_EQ(storedOrder(receipt->id()).size(), 2);
    ASSERT_EQ(thumbnails(*strip).size(), 2);
    // A newly attached file goes to the end of the page order.
    EXPECT_TRUE(near(centre(thumbnails(*strip).last()->picture()), Qt::green));
}

TEST_F(AttachmentViewsTest, theAddPanelStartsAtHomeThenInTheFolderFilesWereLastChosenFrom)
{
    // The variable belongs to the whole process: the test points it at a folder of its own and
    // sets the old value again in its last line.
    const QByteArray savedHome = qgetenv("HOME");
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QString scans = home + QStringLiteral("/Scans");
    ASSERT_TRUE(QDir().mkpath(scans));
    qputenv("HOME", QFile::encodeName(home));
    {
        // The inner block closes the file, so its bytes are written before the panel comes to it.
        QFile file(scans + QStringLiteral("/second.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(picture(Qt::green));
    }
    CaptureCoordinator capture(*model_);
    QWidget window;
    auto* strip = new AttachmentStrip(*model_, &window);
    strip->setCapture(&capture);
    strip->setReceipt(receiptWith({picture(Qt::red)}));
    window.show();
    // Returns the first file panel found under the window, so an earlier one has to be gone before
    // this is called again; the wait further down sees to that.
    const auto openPanel = [&]() -> QFileDialog* {
        strip->findChild<QToolButton*>()->click();
        return window.findChild<QFileDialog*>();
    };
    QFileDialog* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // Both paths are cleaned first, so that a trailing or doubled slash does not count as a
    // difference.
    EXPECT_EQ(QDir::cleanPath(panel->directory().absolutePath()), QDir::cleanPath(home));
    panel->setDirectory(scans);
    panel->selectFile(QStringLiteral("second.jpg"));
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "accept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isAttaching(); }, 20000));
    settle();
    // The panel closes itself away; the next one is a new panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QFileDialog*>(); }));
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(QDir::cleanPath(panel->directory().absolutePath()), QDir::cleanPath(scans));
    panel->reject();
    qputenv("HOME", savedHome);
}

// Records the thread on which it is destroyed.
struct ThreadWitness {
    // The pointer is written to on destruction, so the variable behind it must outlive the
    // witness. The tests hold witnesses by shared pointer, so each is made and destroyed just
    // once.
    explicit ThreadWitness(QThread** where)
        : where(where)
    {}
    ~ThreadWitness() { *where = QThread::currentThread(); }
    QThread** where;
};

TEST(AttachmentPicturesTest, workAndItsResultAreLetGoOnTheGuiThreadEvenWhenTheWorkHeldTheLastReference)
{
    // These tests have no fixture, so they make the application themselves; answers from workers
    // need its event loop.
    testsupport::widgetApplication();
    QThread* workGone = nullptr;
    QThread* resultGone = nullptr;
    QObject receiver;
    bool answered = false;
    {
        // The work holds the only reference, as a drawing holds a store's
        // container after its window went.
        auto held = std::make_shared<ThreadWitness>(&workGone);
        // The first function runs on a worker and the second gets its result on the GUI thread.
        // Moving `held` into the work leaves the block with no reference of its own, so letting go
        // of the work destroys the witness.
        BackgroundWork::runInBackground(
            &receiver, QThread::NormalPriority,
            [held = std::move(held), &resultGone] { return std::make_shared<ThreadWitness>(&resultGone); },
            [&answered](std::shared_ptr<ThreadWitness>) { answered = true; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    // The answer may come before everything has been let go, so the pools and the remaining events
    // are finished before the two threads are read.
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The test runs on the GUI thread, so its own thread is the one to compare with. A null here
    // would mean the work was never let go.
    EXPECT_EQ(workGone, QThread::currentThread());
    EXPECT_EQ(resultGone, QThread::currentThread());
}

TEST(AttachmentPicturesTest, workThatThrowsGivesNoAnswerAndTheProcessGoesOn)
{
    testsupport::widgetApplication();
    QObject receiver;
    QThread* workGone = nullptr;
    int answers = 0;
    {
        auto held = std::make_shared<ThreadWitness>(&workGone);
        // The work names its return type because its body only throws; without that it would be
        // deduced as void, which does not fit an answer taking an int.
        BackgroundWork::runInBackground(
            &receiver, QThread::NormalPriority, [held = std::move(held)]() -> int { throw std::bad_alloc(); },
            [&answers](int) { ++answers; });
    }
    // The work is let go on the GUI thread, answer or none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workGone != nullptr; }, 30000));
    EXPECT_EQ(workGone, QThread::currentThread());
    // Checked once the work has been let go, so the throw is already behind it.
    EXPECT_EQ(answers, 0);

    // The pool goes on working.
    bool answered = false;
    // A second job on the same receiver shows that the throw left the pool usable; comparing with
    // 7 also checks that the result itself arrives.
    BackgroundWork::runInBackground(
        &receiver, QThread::NormalPriority, [] { return 7; },
        [&answered](int value) { answered = value == 7; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
}

} // namespace
} // namespace qb::ui
