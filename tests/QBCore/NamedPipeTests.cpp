// What a library package, a backup or a restore request holds is read only
// when it is a regular file: a named pipe in its place is turned away at
// once (opening one to read waits for a writer, for ever when none comes),
// and a symbolic link is never followed out of the package.

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryCopy.h"
#include "QBCore/Storage/LibraryFileInfo.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Storage/PendingRestore.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "WithinTime.h"

#include <functional>
#include <string>

#include <sys/stat.h>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using LibraryFile::CopyContents;
using testsupport::succeeded;
using testsupport::withinTime;

std::string outcome(const StorageStatus& status, const std::string& success)
{
    if (status.ok())
        return success;
    if (const auto* store = status.error().store())
        return "store: " + store->message.toStdString();
    return status.error().description().toStdString();
}

template <typename T>
std::string outcome(const StorageResult<T>& result, const std::string& success)
{
    return outcome(result.ok() ? StorageStatus(std::monostate{}) : StorageStatus(result.error()), success);
}

std::string describe(const std::optional<LibraryBackup::PendingRestore>& request)
{
    return request ? "request for " + request->backupPath.toStdString() : "none";
}

// One operation on an item of a package, and what it gives when the item is
// a regular file and when it is a pipe or a link.
struct Case {
    const char* what;
    const char* item; // inside the package
    std::function<std::string(const QString& package)> run;
    std::string whenRegular;
    std::string whenNotRegular;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

const Case cases[] = {
    {"checkLibraryInfo", "Info.plist",
     [](const QString& package) {
         const auto info = LibraryFile::checkLibrary(package);
         return info.ok() ? "library " + info->name.toStdString() : std::string("not a library");
     },
     "library Household", "not a library"},
    {"checkLibraryStore", "Library.store",
     [](const QString& package) {
         const auto info = LibraryFile::checkLibrary(package);
         return info.ok() ? "library " + info->name.toStdString() : std::string("not a library");
     },
     "library Household", "not a library"},
    {"pendingRestoreOfLibraryFile", "RESTORE_PENDING.json",
     [](const QString& package) { return describe(LibraryBackup::pendingRestoreOfLibraryFile(package)); },
     "request for /backups/Monday.qbbackup", "none"},
    // The main library's request lies beside its folder.
    {"pendingRestoreOfMainLibrary", "RESTORE_PENDING.json",
     [](const QString& package) {
         return describe(LibraryBackup::pendingRestore(package + QStringLiteral("/Library")));
     },
     "request for /backups/Monday.qbbackup", "none"},
    {"receiptCount", "Library.store",
     [](const QString& package) { return std::to_string(LibraryFile::receiptCount(package)); }, "1", "0"},
    {"verify", "Library.store",
     [](const QString& package) {
         const auto counts = LibraryBackup::verify(package);
         return outcome(counts, counts.ok() ? "receipts " + std::to_string(counts->receiptCount) : "");
     },
     "receipts 1", "sqlite: cannot open"},
    {"openContainer", "Library.store",
     [](const QString& package) {
         return outcome(LibraryStore::openContainer(package, std::nullopt), "opened");
     },
     "opened", "store: The store is not a regular file."},
    {"saveCopy", "Library.store",
     [](const QString& package) {
         const QString target = QFileInfo(package).path() + QStringLiteral("/Copy.tallyworth");
         const auto copy = LibraryFile::saveCopy(package, target, QStringLiteral("Copy"),
                                                 CopyContents::everything(), QStringLiteral("3.1 (412)"));
         return outcome(copy, "copied") + (QFileInfo::exists(target) ? ", target kept" : "");
     },
     "copied, target kept", "sqlite: cannot open"},
    {"createBackup", "Library.store",
     [](const QString& package) {
         const QString backups = QFileInfo(package).path() + QStringLiteral("/Backups");
         return outcome(
             LibraryBackup::createBackup(package, backups, LibraryBackup::Kind::manual, Date(7.6e8)),
             "backed up");
     },
     "backed up", "sqlite: cannot open"},
};

// A library file with one receipt and a restore request, closed.
class NamedPipes : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        {
            auto container = LibraryStore::openContainer(package(), std::nullopt);
            ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
            objectstore::ModelContext context(**container);
            context.insert(Receipt::make(Decimal(5), QStringLiteral("EUR")));
            ASSERT_TRUE(succeeded(context.save()));
        }
        LibraryFileInfo info;
        info.libraryID = foundation::uuid::make();
        info.name = QStringLiteral("Household");
        info.createdAt = Date(7.6e8);
        ASSERT_TRUE(info.write(package()).ok());
        QFile request(package() + QStringLiteral("/RESTORE_PENDING.json"));
        ASSERT_TRUE(request.open(QIODevice::WriteOnly));
        request.write(R"({"backupPath":"\/backups\/Monday.qbbackup","requestedByProcess":4242})");
    }

    QString package() const { return dir_.filePath(QStringLiteral("Household.tallyworth")); }
    QString item() const { return package() + u'/' + QLatin1String(GetParam().item); }

    // The operation's outcome, or a note that it did not return in time.
    std::string run() const
    {
        const auto result = withinTime([run = GetParam().run, package = package()] { return run(package); });
        return result ? *result : std::string("still waiting after 10 seconds");
    }

    QTemporaryDir dir_;
};

TEST_P(NamedPipes, regularItemIsRead)
{
    EXPECT_EQ(run(), GetParam().whenRegular);
}

TEST_P(NamedPipes, pipeInTheItemsPlaceIsTurnedAwayAtOnce)
{
    ASSERT_TRUE(QFile::remove(item()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(item()).constData(), 0600), 0);
    EXPECT_EQ(run(), GetParam().whenNotRegular);
}

TEST_P(NamedPipes, linkInTheItemsPlaceIsNotFollowed)
{
    // The item itself, moved out of the package, and a link to it in its place.
    const QString outside = dir_.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::rename(item(), outside));
    ASSERT_TRUE(QFile::link(outside, item()));
    EXPECT_EQ(run(), GetParam().whenNotRegular);
}

INSTANTIATE_TEST_SUITE_P(Cases, NamedPipes, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace qb::core
