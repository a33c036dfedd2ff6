// Counts and checks read a store file straight from the disk, while another
// program may be writing it: they see only what that program committed.

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryCopy.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "HeldWrite.h"
#include "LockWatch.h"
#include "SqliteShell.h"
#include "StoreAssertions.h"

#include <functional>
#include <future>
#include <string>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using testsupport::succeeded;

struct Reading {
    const char* what;
    std::function<std::string(const QString& library)> read;
    std::string committed;
};

void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << reading.what;
}

const Reading readings[] = {
    {"receiptCount",
     [](const QString& library) { return std::to_string(LibraryFile::receiptCount(library)); }, "2"},
    {"verify",
     [](const QString& library) {
         const auto counts = LibraryBackup::verify(library);
         return counts.ok() ? "receipts " + std::to_string(counts->receiptCount)
                            : counts.error().description().toStdString();
     },
     "receipts 3"},
};

class StoreReading : public testing::TestWithParam<Reading> {
protected:
    // A closed library of three receipts, one in Recently Deleted, in
    // rollback-journal mode (as a copy or a backup is).
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        {
            auto container = LibraryStore::openContainer(library(), std::nullopt);
            ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
            objectstore::ModelContext context(**container);
            for (int i = 0; i < 3; ++i) {
                auto receipt = Receipt::make(Decimal(5 + i), QStringLiteral("EUR"));
                context.insert(receipt);
                if (i == 2)
                    receipt->setDeletedAt(Date(7.6e8));
            }
            ASSERT_TRUE(succeeded(context.save()));
        }
        ASSERT_EQ(testsupport::sqliteShell(store(), QStringLiteral("PRAGMA journal_mode=DELETE")),
                  QStringLiteral("delete"));
    }

    QString library() const { return dir_.filePath(QStringLiteral("Library")); }
    QString store() const { return library() + QStringLiteral("/Library.store"); }

    QTemporaryDir dir_;
};

TEST_P(StoreReading, seesWhatIsCommittedWhileAnotherProgramWrites)
{
    const Reading& reading = GetParam();
    EXPECT_EQ(reading.read(library()), reading.committed);

    // Given another program half-way through deleting every receipt, its
    // pages already in the file,
    testsupport::LockWatch watch;
    testsupport::HeldWrite write(store(), "DELETE FROM ZRECEIPT");
    // when the store is read meanwhile, and the program gives up its change
    // once the reading waits for it (or has ended without waiting),
    std::future<std::string> read = std::async(std::launch::async, [&] {
        std::string result = reading.read(library());
        watch.notify();
        return result;
    });
    watch.wait();
    write.rollBack();
    // then the reading saw the store as committed, not the change.
    EXPECT_EQ(read.get(), reading.committed);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreReading, testing::ValuesIn(readings),
                         [](const testing::TestParamInfo<Reading>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace qb::core
