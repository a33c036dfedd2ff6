// A library's store and data files may come from anyone: the connections
// storage opens on a store reach no other database, and an attachment file
// of any length reads as nothing rather than ending the program.

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/StoreFileConnection.h"

#include "Platform/ObjectStore/ExternalStorage.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "StoreAssertions.h"
#include "StoreTest.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace qb::core {
namespace {

using foundation::Decimal;
using objectstore::ModelContext;
using testsupport::succeeded;

class StoreFileSafety : public testsupport::StoreTest<&SchemaV4::schema> {};

TEST_F(StoreFileSafety, storageConnectionsRefuseAttachingAnotherDatabase)
{
    const QString victim = dir_.filePath(QStringLiteral("victim.db"));
    // The victim file does not exist, so an attach could also fail simply because it cannot be
    // opened. The tests below therefore look for SQLite's "not authorized" text, which only a
    // refusal of the statement itself gives.
    const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS pwn").arg(victim);
    {
        StoreFileConnection connection;
        ASSERT_TRUE(connection.open(QFile::encodeName(storePath()), SQLITE_OPEN_READWRITE));
        const auto attached = LibraryBackup::queryTexts(connection.get(), attach);
        ASSERT_FALSE(attached.ok());
        EXPECT_TRUE(attached.error().description().contains(QStringLiteral("not authorized")))
            << attached.error().description().toStdString();
    }
    {
        // The read-only way of opening is a second entry point and has to refuse the statement
        // just as the one with explicit flags does.
        StoreFileConnection connection;
        ASSERT_TRUE(connection.openReadOnly(storePath()));
        const auto attached = LibraryBackup::queryTexts(connection.get(), attach);
        ASSERT_FALSE(attached.ok());
        EXPECT_TRUE(attached.error().description().contains(QStringLiteral("not authorized")))
            << attached.error().description().toStdString();
    }
    // A refused statement must also leave no trace: neither attempt may have created the file.
    EXPECT_FALSE(QFile::exists(victim));
}

TEST_F(StoreFileSafety, anAttachmentFileOfAHundredGigabytesReadsAsNothingAndIsTold)
{
    // Kept outside the block so that the blob can be looked up again from a new context, which has
    // to go to the disk instead of finding the bytes still in memory.
    objectstore::PersistentIdentifier id;
    {
        ModelContext context(*container_);
        auto receipt = Receipt::make(Decimal(5), QStringLiteral("EUR"));
        context.insert(receipt);
        auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("a.pdf"));
        // 40 KiB is enough for the bytes to go to a file of their own instead of staying in the
        // row; the count of one file below proves it.
        auto blob = AttachmentBlob::make(QByteArray(40 * 1024, 'a'));
        attachment->setBlob(blob);
        receipt->setAttachments({attachment});
        ASSERT_TRUE(succeeded(context.save()));
        id = blob->persistentModelID();
    }
    const QString folder = objectstore::ExternalStorage(storePath()).directory();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Sparse: it takes no room on the disk.
    const int fd = ::open(QFile::encodeName(folder + u'/' + files.front()).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Lengthens the file to 100,000,000,000 bytes, the number the failure's message must contain.
    // The LL suffix makes the product 64 bits wide, as it would overflow an int.
    ASSERT_EQ(::ftruncate(fd, 100LL * 1000 * 1000 * 1000), 0);
    ::close(fd);

    ModelContext context(*container_);
    QList<objectstore::StoreError> failures;
    // Connected before the blob is read, because the failure is told through this signal and not
    // by the return value of data().
    context.didFailToLoad.connect([&](const objectstore::StoreError& error) { failures << error; });
    const auto read = context.model<AttachmentBlob>(id);
    // The row is intact, so the object is still found; only its data reads as nothing.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data(), std::nullopt);
    // Exactly one failure is told for the one read, and its kind is io.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.front().kind, objectstore::StoreError::Kind::io);
    EXPECT_TRUE(failures.front().message.contains(QStringLiteral("100000000000")))
        << failures.front().message.toStdString();
}

} // namespace
} // namespace qb::core
