/*
 * Gives the backup tests a small library to work on and a coordinator wired to test doubles. SetUp
 * saves three receipts with a file each, then opens the sync log. make() builds a coordinator from
 * raw pointers to the fixture's defaults, clock and log, so a test has to let go of its
 * coordinator before the fixture goes. Time moves only when a test advances the clock, and
 * settle() waits for the work that follows.
 */
#pragma once

#include "QBUI/Services/BackupCoordinator.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Transfer/SyncLog.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "ManualClock.h"
#include "SqliteShell.h"

#include <QTest>
#include <QTimeZone>

#include <unistd.h>

namespace qb::testsupport {

using namespace std::chrono_literals;

// Bytes above the store's inline limit, so that each goes to a file of its
// own.
inline QByteArray fileBytes(int seed)
{
    // Byte i is (seed * 131 + i * 7) mod 256, so the seed sets where the pattern starts: seeds 0,
    // 1 and 2 begin with 0, 131 and 6. The three files therefore differ in content.
    QByteArray bytes(40 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((seed * 131 + i * 7) & 0xff);
    return bytes;
}

inline void addReceipt(objectstore::ModelContext& context, int seed)
{
    auto receipt = core::Receipt::make(foundation::Decimal(seed), QStringLiteral("USD"));
    receipt->setMerchantName(QStringLiteral("Shop %1").arg(seed));
    context.insert(receipt);
    auto attachment =
        core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("scan.pdf"));
    attachment->setBlob(core::AttachmentBlob::make(fileBytes(seed)));
    receipt->setAttachments({attachment});
}

// A library of three receipts with a file each, a backups folder beside it
// and a clock the test moves.
class BackupFixture : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        objectstore::ModelContext& context = container_->mainContext();
        for (int i = 0; i < 3; ++i)
            addReceipt(context, i);
        ASSERT_TRUE(context.save().ok());
        log_ = std::make_unique<core::SyncLog>(dir_.filePath(QStringLiteral("SyncLog.txt")), 100000, 50000);
    }

    QString backups() const { return dir_.filePath(QStringLiteral("Backups")); }

    ui::BackupCoordinator::Environment environment()
    {
        ui::BackupCoordinator::Environment env;
        env.defaults = defaults_.get();
        env.clock = &clock_;
        env.calendar = [] { return foundation::Calendar(QTimeZone::utc()); };
        env.syncLog = log_.get();
        env.processID = static_cast<qint32>(::getpid());
        return env;
    }

    std::unique_ptr<ui::BackupCoordinator> make(bool isLibraryFile = false)
    {
        auto coordinator = std::make_unique<ui::BackupCoordinator>(core::LibraryLocation{libraryFolder()},
                                                                   backups(), isLibraryFile, environment());
        // A restart is only counted, so the test process lives on and can check how often one was
        // asked for.
        coordinator->setRelaunch([this] { ++relaunched_; });
        return coordinator;
    }

    // Waits for the backup under way, if any, to end.
    static void settle(const ui::BackupCoordinator& coordinator)
    {
        // A timeout after 60 seconds marks the test as failed but returns only from settle(); the
        // caller carries on.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !coordinator.isWorking() && !coordinator.isRestoring(); }, 60000));
    }

    // Moves the clock on hour by hour, letting each backup finish.
    void hours(ui::BackupCoordinator& coordinator, int count)
    {
        // Each hour is settled before the next, so a backup that one step starts has ended before
        // the clock moves again.
        for (int i = 0; i < count; ++i) {
            clock_.advance(1h);
            settle(coordinator);
        }
    }

    static QString sql(const QString& backup, const char* query)
    {
        return testsupport::sqliteShell(backup + QStringLiteral("/Library.store"),
                                        QString::fromLatin1(query));
    }

    // 2025-03-03 09:00 UTC, a Monday.
    testsupport::ManualClock clock_{foundation::Date::fromUnixSeconds(1740992400)};
    std::unique_ptr<core::SyncLog> log_;
    int relaunched_ = 0;
};

} // namespace qb::testsupport
