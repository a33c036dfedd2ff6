/*
 * Drags saved receipts out of a small library and checks what a receiving application gets: the
 * receipts' text, and the first attachment as a file when its type is known. Making the drag data
 * starts a background write of that file; urls() hands the file out, and writes it itself if no
 * worker has begun. When the attachment cannot be found in the store, urls() is empty and
 * fileError() says why. The fixture points the runtime and temporary folders at directories of its
 * own, so the tests can look at the files and their permissions.
 */
#include "QBUI/WindowModel/ReceiptDragMimeData.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "FakeOpener.h"
#include "LibraryFolder.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::ui {
namespace {

namespace AttachmentActions = capture::AttachmentActions;
using AttachmentActions::FileNaming;
using testsupport::succeeded;

// Uses lstat, so a symbolic link would be reported as itself and not as its target. The mask drops
// the file type and keeps the permission bits: 0100600 becomes 0600. A failed call is reported and
// gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Draws and encodes the same picture on each call, so a test can compare a written file with a
// fresh call instead of keeping the bytes.
QByteArray jpeg()
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

using testsupport::ScopedVariable;

class ReceiptDragMimeDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The variables below were set when the fixture was constructed, before this runs. A
        // failed ASSERT here keeps the test body from running.
        testsupport::widgetApplication();
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(temporary_.isValid());
    }

    // A saved receipt of Corner Cafe with the given attachments (content
    // type and original name), JPEG bytes each.
    std::shared_ptr<core::Receipt> savedReceipt(const QList<std::pair<QString, QString>>& attachments)
    {
        auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Corner Cafe"));
        library_.context().insert(receipt);
        for (const auto& [contentType, name] : attachments) {
            // All attachments hold JPEG bytes. The content type is replaced afterwards, so a test
            // can have a type that does not fit the data.
            auto attached = AttachmentActions::attachData(jpeg(), name, *receipt);
            EXPECT_TRUE(attached.ok());
            if (attached.ok())
                (*attached)->setContentType(contentType);
        }
        // The save matters: the drag data is given the container, and an attachment that was not
        // saved is not handed out.
        EXPECT_TRUE(succeeded(library_.context().save()));
        return receipt;
    }

    // The folder that holds the written files, with a folder inside it for each attachment, named
    // by the attachment's id.
    QString root() const { return QDir(runtime_.path()).filePath(QStringLiteral("QuillbinAttachments")); }

    // Declared before the variables that take their paths from them, because members are
    // initialised in this order.
    QTemporaryDir runtime_;
    QTemporaryDir temporary_;
    ScopedVariable runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
    ScopedVariable temporaryVariable_{"TMPDIR", temporary_.path()};
    // Comes last, so the library is opened with the variables set and is destroyed before the
    // folders are removed.
    testsupport::LibraryFolder library_;
};

TEST_F(ReceiptDragMimeDataTest, OffersTheReceiptsTextAsUtf8PlainText)
{
    const auto receipt = savedReceipt({});
    // An id with no receipt behind it. The text is made from the ids alone, so it takes part like
    // the other.
    const QUuid other = QUuid::createUuid();
    const auto data = ReceiptDragMimeData::make({receipt->id(), other}, *receipt, library_.container,
                                                FileNaming::dateMerchantTotal);

    const QString text = receiptDragText({receipt->id(), other});
    EXPECT_EQ(data->data(ReceiptDragMimeData::utf8TextType), text.toUtf8());
    EXPECT_EQ(data->text(), text);
    // Without an attachment no file type may be offered, or a receiver could choose the file and
    // get nothing.
    EXPECT_FALSE(data->hasUrls());
    EXPECT_FALSE(data->formats().contains(ReceiptDragMimeData::uriListType));
    EXPECT_EQ(data->attachmentID(), std::nullopt);
}

TEST_F(ReceiptDragMimeDataTest, WritesTheFirstAttachmentPrivatelyOffTheGuiThreadForTheAsk)
{
    // Given a receipt whose first attachment in page order is "Lunch.jpg"
    const auto receipt = savedReceipt({{QStringLiteral("public.jpeg"), QStringLiteral("Lunch.jpg")},
                                       {QStringLiteral("public.jpeg"), QStringLiteral("Second.jpg")}});
    const auto first = AttachmentActions::orderedAttachments(*receipt).first();
    const auto data =
        ReceiptDragMimeData::make({receipt->id()}, *receipt, library_.container, FileNaming::merchant);
    // The type is offered as soon as the data is made, whether or not the file has been written by
    // then.
    ASSERT_TRUE(data->hasFormat(ReceiptDragMimeData::uriListType));
    // The file is written while the drag goes on, before any receiver asks.
    const QString folder = QDir(root()).filePath(foundation::uuid::toString(first->id()));
    // Neither part of "Lunch.jpg" is kept: the name is the merchant's and the ending is .jpeg.
    const QString expected = QDir(folder).filePath(QStringLiteral("Corner Cafe.jpeg"));
    // Waits without calling urls(), so a file that appears here was written in the background and
    // not by an ask.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(expected); }, 10000));

    // When a receiver asks for the file
    const QList<QUrl> urls = data->urls();

    // Then it is the attachment's bytes, in a private folder, named by the
    // naming choice
    ASSERT_EQ(urls,
              QList<QUrl>{QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Corner Cafe.jpeg")))});
    QFile file(urls.first().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jpeg());
    // Readable and writable by the owner alone. The two folders are 0700, so other users cannot
    // reach the file through them either.
    EXPECT_EQ(modeOf(file.fileName()), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(root()), mode_t(0700));
    EXPECT_EQ(data->fileError(), std::nullopt);
    // The raw list a receiving application reads names the same file.
    EXPECT_EQ(data->data(ReceiptDragMimeData::uriListType), urls.first().toEncoded() + "\r\n");
}

TEST_F(ReceiptDragMimeDataTest, AnAttachmentGoneBeforeTheAskGivesNoFile)
{
    const auto receipt = savedReceipt({{QStringLiteral("public.jpeg"), QStringLiteral("Lunch.jpg")}});
    const auto data = ReceiptDragMimeData::make({receipt->id()}, *receipt, library_.container,
                                                FileNaming::dateMerchantTotal);
    // Removed after the drag data was made, so the type has been offered and the ask comes too
    // late.
    const auto attachment = AttachmentActions::orderedAttachments(*receipt).first();
    AttachmentActions::removeAttachment(attachment, *receipt, library_.context());
    ASSERT_TRUE(succeeded(library_.context().save()));

    // An empty list, not the address of a file that does not exist.
    EXPECT_EQ(data->urls(), QList<QUrl>());
    ASSERT_TRUE(data->fileError());
    EXPECT_TRUE(std::holds_alternative<ReceiptDragFile::FileGone>(*data->fileError()));
    // The id is still known although the attachment is gone. No folder may remain under it,
    // whichever came first, the removal or the background write.
    EXPECT_FALSE(QFileInfo::exists(QDir(root()).filePath(foundation::uuid::toString(*data->attachmentID()))));
}

// With every worker of the pool busy, an ask before the drag's write began
// writes the file itself, as a drag always did; the worker then leaves it.
TEST_F(ReceiptDragMimeDataTest, AnAskBeforeTheWriteBeganWritesTheFileItself)
{
    const auto receipt = savedReceipt({{QStringLiteral("public.jpeg"), QStringLiteral("Lunch.jpg")}});
    QThreadPool* pool = &qb::ui::BackgroundWork::pool();
    QSemaphore release;
    QSemaphore started;
    // One blocking task for each worker: with four workers, four tasks leave no thread for the
    // drag's own write.
    const int busy = pool->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    // Each task gives one permit when it begins, so getting all of them proves that the tasks are
    // running and not just queued.
    ASSERT_TRUE(started.tryAcquire(busy, 10000)) << "every worker is busy";
    const auto data = ReceiptDragMimeData::make({receipt->id()}, *receipt, library_.container,
                                                FileNaming::dateMerchantTotal);

    // No worker is free, so the file can only be written by this call, on the test's own thread.
    const QList<QUrl> urls = data->urls();

    ASSERT_EQ(urls.size(), 1);
    QFile file(urls.first().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jpeg());
    // One permit for each blocked task. The pool is then waited for because the tasks use the
    // semaphores by reference, and because the drag's write is still queued behind them.
    release.release(busy);
    pool->waitForDone();
    // Lets results that the worker posted to this thread arrive, so that the second ask would show
    // any change they made.
    QCoreApplication::processEvents();
    EXPECT_EQ(data->urls(), urls) << "the same file, handed out again";
    EXPECT_TRUE(QFileInfo::exists(urls.first().toLocalFile()));
}

TEST_F(ReceiptDragMimeDataTest, AnUnsavedAttachmentIsNotHandedOut)
{
    const auto receipt = savedReceipt({});
    // The receipt in memory has this attachment, but the store does not, since no save follows.
    ASSERT_TRUE(AttachmentActions::attachData(jpeg(), QStringLiteral("Lunch.jpg"), *receipt).ok());
    const auto data = ReceiptDragMimeData::make({receipt->id()}, *receipt, library_.container,
                                                FileNaming::dateMerchantTotal);
    EXPECT_EQ(data->urls(), QList<QUrl>());
    ASSERT_TRUE(data->fileError());
    EXPECT_TRUE(std::holds_alternative<ReceiptDragFile::FileGone>(*data->fileError()));
}

TEST_F(ReceiptDragMimeDataTest, AnAttachmentOfUnknownTypeIsNotOffered)
{
    const auto receipt = savedReceipt({{QStringLiteral("com.example.odd"), QStringLiteral("Lunch.odd")}});
    const auto data = ReceiptDragMimeData::make({receipt->id()}, *receipt, library_.container,
                                                FileNaming::dateMerchantTotal);
    // Differs from an attachment that is gone: here no file is offered in the first place, while
    // the text still is.
    EXPECT_FALSE(data->hasUrls());
    EXPECT_EQ(data->urls(), QList<QUrl>());
    EXPECT_EQ(data->text(), receiptDragText({receipt->id()}));
}

} // namespace
} // namespace qb::ui
