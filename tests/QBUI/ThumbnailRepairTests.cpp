// The one-time repair of PDF thumbnails against a real library: which
// attachments qualify (a turned first page, an annotation), that nothing
// else changes, the batches and their saves, and the flag that makes it
// run once.

#include "QBUI/AttachmentDisplay/ThumbnailRepair.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "QBExtraction/Reading/ReaderRequests.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/Pdf/PdfDocument.h"

#include "InProcessFileParser.h"
#include "LibraryFixture.h"
#include "PdfWriter.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>

#include <atomic>

namespace qb::ui {
namespace {

using core::ReceiptAttachment;

// One page with a filled square, `entries` added to its dictionary and,
// when asked, a Square annotation.
QByteArray pdf(const QByteArray& entries, bool annotated = false)
{
    // The page names its parent and the page tree names its kid, so neither can be written first
    // with a known number. Reserving the catalog and tree numbers up front breaks the circle, and
    // set() fills both in once the page exists.
    testsupport::pdf::PdfWriter writer;
    const int catalog = writer.reserve();
    const int pages = writer.reserve();
    const int content = writer.add(testsupport::pdf::PdfWriter::stream("0 0 1 rg 20 20 100 100 re f"));
    QByteArray page = "<< /Type /Page /Parent " + QByteArray::number(pages) +
                      " 0 R /MediaBox [0 0 200 300] "
                      "/Contents " +
                      QByteArray::number(content) + " 0 R " + entries;
    // The annotation becomes an object of its own before the page is added, because the page text
    // has to carry its number in /Annots. The page dictionary is still open here and is closed
    // with ">>" when it is added.
    if (annotated) {
        const int annotation =
            writer.add("<< /Type /Annot /Subtype /Square /Rect [10 10 90 90] /C [1 0 0] >>");
        page += " /Annots [" + QByteArray::number(annotation) + " 0 R]";
    }
    const int pageObject = writer.add(page + " >>");
    writer.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    writer.set(pages, "<< /Type /Pages /Count 1 /Kids [" + QByteArray::number(pageObject) + " 0 R] >>");
    return writer.build(catalog);
}

// A small single-colour JPEG, standing for an attachment that is not a PDF.
QByteArray photo()
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// A probe that parses in this process, as a test may; counts its calls.
ThumbnailRepair::Probe countingProbe(std::atomic<int>& calls)
{
    // The counter is captured by reference, so it must outlive every copy of the probe. It is
    // atomic because the probe may be called from a pool thread while the test reads it on its
    // own.
    return [&calls](const QByteArray& bytes) -> std::optional<ThumbnailRepair::FirstPage> {
        ++calls;
        const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(bytes);
        // Bytes that do not open as a PDF and a PDF without pages both give an empty answer, and
        // such calls are still counted.
        if (!document || document->pageCount() < 1)
            return std::nullopt;
        return ThumbnailRepair::FirstPage{document->rotation(0), document->annotationCount(0)};
    };
}

// Not an image at all, so a thumbnail that was really drawn can never equal it. Comparing against
// these bytes is how the tests tell redrawn from untouched.
const QByteArray oldThumbnail = "old thumbnail";

class ThumbnailRepairTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The parser is installed for the whole process, not for this object, so TearDown takes it
        // off again by installing null.
        capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
    }
    void TearDown() override { capture::FileParser::install(nullptr); }

    // Saved attachments of one receipt, each with the old thumbnail.
    QList<QUuid> attach(const QList<QByteArray>& files)
    {
        objectstore::ModelContext& context = container_->mainContext();
        auto receipt = core::Receipt::make(foundation::Decimal(3), QStringLiteral("USD"));
        context.insert(receipt);
        QList<QUuid> ids;
        for (const QByteArray& file : files) {
            const auto attached =
                capture::AttachmentActions::attachData(file, QStringLiteral("file"), *receipt);
            EXPECT_TRUE(attached);
            (*attached)->setThumbnail(oldThumbnail);
            // The ids keep the order of the files, and the tests match them to their expectations
            // by position.
            ids.append((*attached)->id());
        }
        EXPECT_TRUE(context.save().ok());
        return ids;
    }

    std::optional<QByteArray> thumbnailOf(const QUuid& id)
    {
        // A fresh context reads what was saved to the container, not the objects the main context
        // still holds from attach().
        objectstore::ModelContext context(*container_);
        const auto found = context.fetch<ReceiptAttachment>(
            objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id)));
        // A failed fetch, an unknown id and an attachment without a thumbnail all come back empty.
        return found && !found->isEmpty() ? found->first()->thumbnail() : std::nullopt;
    }

    std::atomic<int> probes_{0};
};

TEST_F(ThumbnailRepairTest, redrawsOnlyTurnedOrAnnotatedFirstPages)
{
    // A rotation of 360 leaves the page upright, so it counts as unturned even though the entry is
    // there. Of the five files only the first and third qualify, which gives the count of 2.
    const QList<QUuid> ids = attach({pdf("/Rotate 90"), pdf(""), pdf("", true), pdf("/Rotate 360"), photo()});

    const auto count =
        ThumbnailRepair::redraw(*container_, ThumbnailRepair::batchSize, countingProbe(probes_));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 2);
    struct Expectation {
        const char* name;
        bool redrawn;
    };
    // Same order as the files passed to attach() above, since the loop pairs them by index.
    const QList<Expectation> expected{
        {"turned", true}, {"plain", false}, {"annotated", true}, {"wholeTurn", false}, {"photo", false}};
    for (int index = 0; index < ids.size(); ++index) {
        const std::optional<QByteArray> thumbnail = thumbnailOf(ids[index]);
        ASSERT_TRUE(thumbnail) << expected[index].name;
        EXPECT_EQ(*thumbnail != oldThumbnail, expected[index].redrawn) << expected[index].name;
        if (expected[index].redrawn) {
            // Being different is not enough: the new bytes must also be recognised as a JPEG.
            EXPECT_EQ(capture::detect(*thumbnail), capture::FileKind::jpeg) << expected[index].name;
        }
    }
    // Images are never looked at.
    EXPECT_EQ(probes_.load(), 4);
}

TEST_F(ThumbnailRepairTest, worksInBatchesSavingOnlyThoseThatChanged)
{
    // Batches of 25: the first all turned, the second all plain, the last
    // ten turned.
    QList<QByteArray> files;
    // Indexes 0 to 24 and 50 to 59 are turned, 25 + 10 = 35 files. The 25 plain ones between them
    // fill the second batch exactly, so that batch has nothing to save and two saves remain.
    for (int index = 0; index < 60; ++index)
        files.append(index < 25 || index >= 50 ? pdf("/Rotate 270") : pdf(""));
    attach(files);
    int saves = 0;
    // Connected only after attach(), whose own save would otherwise be counted too.
    const QMetaObject::Connection counting = QObject::connect(
        container_->changes(), &objectstore::ContainerChanges::didSave, [&saves] { ++saves; });

    const auto count =
        ThumbnailRepair::redraw(*container_, ThumbnailRepair::batchSize, countingProbe(probes_));
    // The lambda writes to a local variable, so it must be off before the test returns; a later
    // save would write to a dead one.
    QObject::disconnect(counting);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 35);
    EXPECT_EQ(saves, 2);
    // Plain files are probed as well, since only the probe can tell that they need no redraw.
    EXPECT_EQ(probes_.load(), 60);
}

TEST_F(ThumbnailRepairTest, runsOnceAndSetsTheFlag)
{
    const QList<QUuid> ids = attach({pdf("/Rotate 90")});
    std::optional<int> finished;
    ThumbnailRepair::runIfNeeded(container_, *defaults_, countingProbe(probes_),
                                 [&finished](int count) { finished = count; });
    // The result may need several hops between the pools and this thread's event loop, so each
    // round drains the pools and then delivers what they posted. The limit of 100 rounds makes a
    // lost callback fail the check below instead of hanging the test.
    for (int round = 0; !finished && round < 100; ++round) {
        qb::ui::BackgroundWork::pool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(defaults_->boolean(ThumbnailRepair::doneKey.toString()), true);
    EXPECT_NE(thumbnailOf(ids[0]), oldThumbnail);

    // With the flag set nothing is read again.
    probes_ = 0;
    // Emptied so that a second callback would show up in the last check.
    finished.reset();
    ThumbnailRepair::runIfNeeded(container_, *defaults_, countingProbe(probes_),
                                 [&finished](int count) { finished = count; });
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(probes_.load(), 0);
    EXPECT_FALSE(finished.has_value());
}

TEST_F(ThumbnailRepairTest, aFailedRunLeavesTheFlagUnset)
{
    // A negative count means the run failed and leaves the key absent, not false. Zero is a
    // success that found nothing to redraw, so it does set the flag.
    ThumbnailRepair::markDone(-1, *defaults_);
    EXPECT_FALSE(defaults_->boolean(ThumbnailRepair::doneKey.toString()).has_value());
    ThumbnailRepair::markDone(0, *defaults_);
    EXPECT_EQ(defaults_->boolean(ThumbnailRepair::doneKey.toString()), true);
}

// What the application's probe asks a reader process, answered here by the
// reader's own handler.
TEST_F(ThumbnailRepairTest, readerAnswersFirstPageMarks)
{
    namespace Requests = extraction::ReaderRequests;
    // Encodes the request, handles it and decodes the reply in one go, without starting a process.
    const auto marks = [](const QByteArray& bytes) {
        return Requests::decodeFirstPageMarks(Requests::handle(Requests::firstPageMarks(bytes)));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        // The rotation and the annotation count, or empty when the bytes are no PDF.
        std::optional<std::pair<int, int>> expected;
    };
    const QList<Case> cases{
        {"turned", pdf("/Rotate 90"), std::pair(90, 0)},
        {"annotated", pdf("", true), std::pair(0, 1)},
        {"plain", pdf(""), std::pair(0, 0)},
        {"noPdf", photo(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto answer = marks(c.bytes);
        // The answer is an optional inside an optional. The outer one says the reply could be
        // decoded, which holds even for the photo; the inner one says whether there was a first
        // page to describe.
        ASSERT_TRUE(answer.has_value()) << c.name;
        ASSERT_EQ(answer->has_value(), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ((*answer)->rotation, c.expected->first) << c.name;
            EXPECT_EQ((*answer)->annotationCount, c.expected->second) << c.name;
        }
    }
    // An unreadable reply empties the outer optional, which keeps it distinct from a valid "no
    // PDF" answer.
    EXPECT_FALSE(Requests::decodeFirstPageMarks(QByteArray("garbage")).has_value());
}

} // namespace
} // namespace qb::ui
