/*
 * These tests run PaperlessSource against a package folder built in a temporary directory and look
 * at what copyStore leaves in a separate work folder. Each test starts from an empty directory,
 * writes whatever store it needs into the package, then calls copyStore and checks either the kind
 * of error or the path of the copied database. Nothing is shared between tests except the
 * fixture's helpers, so the order of steps matters only inside a test, where later checks build on
 * files left by earlier ones.
 */
#include "QBLegacyImport/Paperless/PaperlessSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "SqliteShell.h"

namespace qb::legacyimport {
namespace {

using Kind = PaperlessImportError::Kind;

class PaperlessSourceTest : public ::testing::Test {
protected:
    QString package() const { return dir_.filePath(QStringLiteral("Receipts 2020.paperless")); }
    QString destination() const { return dir_.filePath(QStringLiteral("work")); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        // The package folder is made on demand, so a test may call this first. A failed ASSERT
        // here returns from the helper alone and the calling test runs on.
        QDir().mkpath(package());
        QFile file(package() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir_;
};

TEST_F(PaperlessSourceTest, NamesAndMissingStores)
{
    // The package does not exist yet, so the name must come from the path alone, with the
    // extension cut off.
    EXPECT_EQ(PaperlessSource{package()}.name(), QStringLiteral("Receipts 2020"));
    QDir().mkpath(package());
    auto none = PaperlessSource{package()}.copyStore(destination());
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, Kind::notALibrary);
    EXPECT_FALSE(QDir(destination()).exists());

    // The encrypted image is recognised with no store beside it; an empty folder of that name is
    // enough.
    QDir().mkpath(package() + QStringLiteral("/ReceiptWalletEncryptedData.sparsebundle"));
    EXPECT_EQ(PaperlessSource{package()}.copyStore(destination()).error().kind, Kind::encrypted);
}

TEST_F(PaperlessSourceTest, TheCopyMustBeSQLite)
{
    // A damaged store is unreadable, not encrypted, unless the image is there.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("SQLite format"), QByteArray(64, 'x')}) {
        // The three stores are an empty file, the first 13 bytes of SQLite's 16-byte header, and
        // 64 bytes that are no header at all.
        write(QStringLiteral("DocumentWallet.documentwalletsql"), bytes);
        auto copy = PaperlessSource{package()}.copyStore(destination());
        ASSERT_FALSE(copy.ok());
        EXPECT_EQ(copy.error().kind, Kind::unreadable);
    }
    QDir().mkpath(package() + QStringLiteral("/ReceiptWalletEncryptedData.sparsebundle"));
    EXPECT_EQ(PaperlessSource{package()}.copyStore(destination()).error().kind, Kind::encrypted);

    // The bad file has to go first, or the shell would open it instead of creating a new database.
    // The encrypted image stays, so this also shows that a readable store wins over it.
    QFile::remove(package() + QStringLiteral("/DocumentWallet.documentwalletsql"));
    testsupport::sqliteShell(package() + QStringLiteral("/DocumentWallet.documentwalletsql"),
                             QStringLiteral("CREATE TABLE ZRECEIPT (Z_PK INTEGER PRIMARY KEY);"));
    write(QStringLiteral("DocumentWallet.documentwalletsql-wal"), QByteArray());
    // An earlier copy is replaced.
    QDir().mkpath(destination());
    QFile stale(destination() + QStringLiteral("/DocumentWallet.documentwalletsql"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    auto copy = PaperlessSource{package()}.copyStore(destination());
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(*copy, destination() + QStringLiteral("/DocumentWallet.documentwalletsql"));
    // The write-ahead file travels with the store even when empty, while a shared-memory file the
    // package lacks is not invented.
    EXPECT_TRUE(QFile::exists(destination() + QStringLiteral("/DocumentWallet.documentwalletsql-wal")));
    EXPECT_FALSE(QFile::exists(destination() + QStringLiteral("/DocumentWallet.documentwalletsql-shm")));
}

TEST_F(PaperlessSourceTest, AStoreThatIsALinkIsNotFollowed)
{
    const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere.sqlite"));
    testsupport::sqliteShell(elsewhere, QStringLiteral("CREATE TABLE ZRECEIPT (Z_PK INTEGER PRIMARY KEY);"));
    QDir().mkpath(package());
    // The link's target is a valid database, so a copy that followed it would succeed and the
    // error can only come from the link itself.
    ASSERT_TRUE(QFile::link(elsewhere, package() + QStringLiteral("/DocumentWallet.documentwalletsql")));
    auto copy = PaperlessSource{package()}.copyStore(destination());
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().kind, Kind::unreadable);
}

} // namespace
} // namespace qb::legacyimport
