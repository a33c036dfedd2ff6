/*
 * Drives ReceiptFolderSync against a stored library and real folders. Choosing a folder, saving
 * the library or calling updateNow() asks for a run; statusChanged reports its progress and
 * runFinished its end, both as the event loop turns. Marks on attachments go into the manifest
 * separately and wait for a run under way. A test therefore starts something, waits for the
 * signal, and only then looks at status, files or manifest.
 */
#include "QBUI/Services/FolderRow.h"
#include "QBUI/Services/ReceiptFolderSection.h"
#include "QBUI/Services/ReceiptFolderSync.h"

#include "QBExport/Folder/ReceiptFolderManifest.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qb::ui {
namespace {

using Kind = ReceiptFolderSync::Status::Kind;
using Status = ReceiptFolderSync::Status;

// Each test begins with an existing but unchosen folder in copies_ and a controller on which
// start() has not been called.
class ReceiptFolderSyncTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // Comes first because make() builds on the fixture's container and defaults.
        LibraryFixture::SetUp();
        copies_ = dir_.filePath(QStringLiteral("Copies"));
        QDir().mkpath(copies_);
        sync_ = make();
    }

    // An empty manifest path means the default one. The path, the delay scale and both dialogs are
    // overwritten here; other hooks set by the caller, such as reachable and writeMarks, are kept.
    std::unique_ptr<ReceiptFolderSync> make(QString manifest = {},
                                            ReceiptFolderSync::Environment environment = {})
    {
        environment.manifestPath =
            manifest.isEmpty() ? dir_.filePath(QStringLiteral("Support/ReceiptFolder.json")) : manifest;
        // Ten seconds become 100 ms.
        environment.delayScale = 0.01;
        // Read at the time of the call, so a test sets chosen_ just before chooseFolder(). No
        // window opens for either dialog.
        environment.chooseFolder = [this](QWidget*) { return chosen_; };
        environment.showFolderInUse = [this](QWidget*) { ++alerts_; };
        return std::make_unique<ReceiptFolderSync>(container_, *defaults_, environment);
    }

    // Returns the attachment rather than the receipt, because marks and the manifest go by
    // attachment id.
    std::shared_ptr<core::ReceiptAttachment> addReceipt(const char* merchant)
    {
        auto& context = container_->mainContext();
        auto receipt = core::Receipt::make(foundation::Decimal::fromString(QStringLiteral("4.50")).value(),
                                           QStringLiteral("USD"));
        receipt->setMerchantName(QString::fromUtf8(merchant));
        context.insert(receipt);
        auto attachment = core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), std::nullopt);
        // The merchant is part of the bytes, so receipts with different names have different
        // files.
        attachment->setBlob(core::AttachmentBlob::make(QByteArray("%PDF-") + merchant));
        receipt->setAttachments({attachment});
        // An ASSERT cannot be used in a function that returns a value. This save is what a started
        // controller answers with a run.
        EXPECT_TRUE(context.save().ok());
        return attachment;
    }

    // Waits for the run that is asked for or under way to end.
    void waitForRun(ReceiptFolderSync& sync)
    {
        // Counts only a run that ends after this point, so call it before the event loop gets a
        // chance to finish the run. A failed ASSERT leaves this helper, not the test that called
        // it.
        QSignalSpy finished(&sync, &ReceiptFolderSync::runFinished);
        ASSERT_TRUE(finished.wait(20'000));
    }

    // Waits for every mark asked for to be in the manifest.
    static void waitForMarks(ReceiptFolderSync& sync)
    {
        QSignalSpy written(&sync, &ReceiptFolderSync::marksWritten);
        // Asked again after each signal, since one write need not cover all marks. Returns at once
        // when nothing is outstanding.
        while (sync.isMarking())
            ASSERT_TRUE(written.wait(20'000));
    }

    QString manifestPath() const { return dir_.filePath(QStringLiteral("Support/ReceiptFolder.json")); }

    QString copies_;
    std::optional<QString> chosen_;
    int alerts_ = 0;
    std::unique_ptr<ReceiptFolderSync> sync_;
};

TEST_F(ReceiptFolderSyncTest, WithoutAFolderNothingRuns)
{
    sync_->start();
    sync_->updateNow();
    // Neither an explicit request nor, below, a save may leave a run pending while there is no
    // folder to fill.
    sync_->schedule(10);
    EXPECT_FALSE(sync_->hasPendingRun());
    addReceipt("Cafe");
    EXPECT_FALSE(sync_->hasPendingRun());
    EXPECT_EQ(sync_->status(), Status{});
    EXPECT_EQ(ReceiptFolderSync::statusText(sync_->status(), QLocale::c()), QString());
}

TEST_F(ReceiptFolderSyncTest, ChoosingAFolderFillsItAtOnce)
{
    // Both receipts are stored before the controller starts, so the files come from the choice of
    // the folder and not from a save.
    addReceipt("Cafe");
    addReceipt("Bakery");
    sync_->start();
    chosen_ = copies_;
    sync_->chooseFolder();
    EXPECT_EQ(defaults_->text(ReceiptFolderSync::settingKey), copies_);
    EXPECT_EQ(sync_->folder(), copies_);
    waitForRun(*sync_);
    EXPECT_EQ(sync_->status().kind, Kind::done);
    // Counts the two attachments; Receipts.csv, checked next, is not included.
    EXPECT_EQ(sync_->status().files, 2);
    EXPECT_TRUE(QFile::exists(copies_ + QStringLiteral("/Receipts.csv")));
    const QString text = ReceiptFolderSync::statusText(sync_->status(), QLocale(QStringLiteral("en_US")));
    // The time in between depends on the clock, so just the start and the end of AM or PM are
    // compared.
    EXPECT_TRUE(text.startsWith(u"2 files. Updated ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"M.")) << text.toStdString();
}

TEST_F(ReceiptFolderSyncTest, SavesAreDebouncedIntoOneRun)
{
    sync_->start();
    ASSERT_TRUE(sync_->useFolder(copies_));
    waitForRun(*sync_);
    // Taken after the run that filling the folder needs, so that the difference below belongs to
    // the ten saves.
    const int before = sync_->runsStarted();
    for (int i = 0; i < 10; ++i)
        addReceipt(QStringLiteral("Shop %1").arg(i).toUtf8().constData());
    // Lets notices of the saves that are still queued reach the controller before it is asked
    // about a pending run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sync_->hasPendingRun());
    waitForRun(*sync_);
    // Ten saves restart or join one delay: the count rises by 1 and not by 10, and that run writes
    // all ten files.
    EXPECT_EQ(sync_->runsStarted(), before + 1);
    EXPECT_FALSE(sync_->hasPendingRun());
    EXPECT_EQ(sync_->status().files, 10);
}

TEST_F(ReceiptFolderSyncTest, ARequestDuringARunLeadsToOneMoreRun)
{
    addReceipt("Cafe");
    ASSERT_TRUE(sync_->useFolder(copies_));
    // Set up before any waiting, so the end of the first run is counted even if it comes early.
    QSignalSpy finished(sync_.get(), &ReceiptFolderSync::runFinished);
    QSignalSpy status(sync_.get(), &ReceiptFolderSync::statusChanged);
    ASSERT_TRUE(status.wait(5'000));
    ASSERT_TRUE(sync_->isRunning());
    // Two requests while a run is under way merge into one, so two runs start in all, not three.
    sync_->updateNow();
    sync_->updateNow();
    while (finished.count() < 2)
        ASSERT_TRUE(finished.wait(20'000));
    EXPECT_EQ(sync_->runsStarted(), 2);
    EXPECT_FALSE(sync_->hasPendingRun());
}

TEST_F(ReceiptFolderSyncTest, AFolderInUseIsRefusedAndThePreviousChoiceStays)
{
    ASSERT_TRUE(sync_->useFolder(copies_));
    const QString inUse = dir_.filePath(QStringLiteral("Watched"));
    sync_->setOtherFolders([inUse] { return QStringList{inUse}; });
    // The three ways to overlap: the used folder itself, a folder inside it, and the folder that
    // contains it. Each raises one alert and leaves both the controller and the stored setting
    // alone.
    for (const QString& path : {inUse, inUse + QStringLiteral("/Inside"), dir_.path()}) {
        chosen_ = path;
        sync_->chooseFolder();
    }
    EXPECT_EQ(alerts_, 3);
    EXPECT_EQ(sync_->folder(), copies_);
    EXPECT_EQ(defaults_->text(ReceiptFolderSync::settingKey), copies_);
    // A sibling whose name begins the same is no overlap.
    chosen_ = dir_.filePath(QStringLiteral("Watched 2"));
    // Paths are compared by whole folder names: "Watched 2" starts with "Watched" but lies beside
    // it, so no fourth alert comes.
    sync_->chooseFolder();
    EXPECT_EQ(alerts_, 3);
    EXPECT_EQ(sync_->folder(), *chosen_);
}

TEST_F(ReceiptFolderSyncTest, AFolderThatIsGoneIsUnreachableAndAFailingWriterSaysSo)
{
    ASSERT_TRUE(sync_->useFolder(copies_));
    waitForRun(*sync_);
    // The choice is kept when the folder disappears, so the status changes and the path does not.
    QDir(copies_).removeRecursively();
    sync_->updateNow();
    waitForRun(*sync_);
    EXPECT_EQ(sync_->status().kind, Kind::unreachable);
    EXPECT_EQ(sync_->folder(), copies_) << "the row still shows the folder";
    EXPECT_EQ(ReceiptFolderSync::statusText(sync_->status(), QLocale::c()),
              QStringLiteral("The folder can't be reached. Connect its drive, or choose another folder."));

    // The folder is back, which leaves the manifest as the one reason for the next failure.
    QDir().mkpath(copies_);
    // The manifest cannot be saved: below a file.
    QFile blocker(dir_.filePath(QStringLiteral("blocker")));
    // A plain file where a directory is needed makes saving fail whatever the user's permissions
    // are.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // This second controller is never given a folder; it takes the choice that the first one
    // stored in the defaults.
    auto failing = make(dir_.filePath(QStringLiteral("blocker/ReceiptFolder.json")));
    failing->updateNow();
    waitForRun(*failing);
    EXPECT_EQ(failing->status().kind, Kind::failed);
    EXPECT_EQ(ReceiptFolderSync::statusText(failing->status(), QLocale::c()),
              QStringLiteral("Copies could not be updated"));
}

TEST_F(ReceiptFolderSyncTest, StatusTexts)
{
    const QLocale english(QStringLiteral("en_US"));
    const foundation::Date at = foundation::Date::fromDateTime(QDateTime::currentDateTime());
    // The expected texts use the same timeText() as the code under test, so they hold at any hour.
    const QString time = ReceiptFolderSync::timeText(at, english);
    // The 42 seconds are cut off, not rounded up: 15:07:42 gives 3:07 PM, or 15:07 where the
    // locale counts to 24.
    const foundation::Date afternoon =
        foundation::Date::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(15, 7, 42)));
    EXPECT_EQ(ReceiptFolderSync::timeText(afternoon, english), QStringLiteral("3:07 PM"));
    EXPECT_EQ(ReceiptFolderSync::timeText(afternoon, QLocale(QStringLiteral("de_DE"))),
              QStringLiteral("15:07"));
    EXPECT_EQ(ReceiptFolderSync::timeText(afternoon, QLocale::c()), QStringLiteral("15:07"));
    EXPECT_EQ(ReceiptFolderSync::statusText(Status{Kind::working, 0, 0, {}}, english),
              QStringLiteral("Updating…"));
    EXPECT_EQ(ReceiptFolderSync::statusText(Status{Kind::done, 12, 0, at}, english),
              QStringLiteral("12 files. Updated %1.").arg(time));
    // The second number is the files that failed, and its part of the sentence is left out at
    // zero. The count follows the language too: 1 gives "1 file" and 1234 gives "1,234 files".
    EXPECT_EQ(ReceiptFolderSync::statusText(Status{Kind::done, 12, 2, at}, english),
              QStringLiteral("12 files, 2 could not be written. Updated %1.").arg(time));
    EXPECT_EQ(ReceiptFolderSync::statusText(Status{Kind::done, 1, 0, at}, english),
              QStringLiteral("1 file. Updated %1.").arg(time));
    EXPECT_EQ(ReceiptFolderSync::statusText(Status{Kind::done, 1234, 1, at}, english),
              QStringLiteral("1,234 files, 1 could not be written. Updated %1.").arg(time));
}

TEST_F(ReceiptFolderSyncTest, MarksDuringARunReachTheManifestAfterIt)
{
    auto attachment = addReceipt("Cafe");
    ASSERT_TRUE(sync_->useFolder(copies_));
    waitForRun(*sync_);
    const QString manifest = dir_.filePath(QStringLiteral("Support/ReceiptFolder.json"));

    sync_->updateNow();
    // Made after the request but before events run, which is in time because the working status
    // arrives through the event loop.
    QSignalSpy status(sync_.get(), &ReceiptFolderSync::statusChanged);
    ASSERT_TRUE(status.wait(5'000));
    ASSERT_TRUE(sync_->isRunning());
    // A run changes the manifest itself, so marks made meanwhile have to be applied after it or
    // they could be lost.
    sync_->markPurged({attachment->id()});
    sync_->markEdited({attachment->id()});
    waitForRun(*sync_);
    waitForMarks(*sync_);
    // Loaded only when both waits are over; before that the marks may still be on their way to
    // disk.
    const auto read = exporting::ReceiptFolder::Manifest::load(manifest);
    EXPECT_TRUE(read.purged.contains(attachment->id()));
    EXPECT_TRUE(read.edited.contains(attachment->id()));
}

TEST_F(ReceiptFolderSyncTest, TheFolderAndTheManifestAreTouchedOffTheWindowsThreadInTheirOrder)
{
    auto attachment = addReceipt("Cafe");
    // A folder that answers only when let go, as a hung network drive does.
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    QList<QThread*> askedOn;
    QList<QThread*> writtenOn;
    ReceiptFolderSync::Environment environment;
    // Runs on a worker and notes its thread before it blocks. Waiting gives up the mutex, so the
    // test can look at askedOn and set letGo; the 20 seconds keep a failing test from hanging for
    // good.
    environment.reachable = [&](const QString& folder) {
        std::unique_lock lock(mutex);
        askedOn.append(QThread::currentThread());
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return letGo; });
        return QFileInfo(folder).isDir();
    };
    // Notes the thread, gives up the lock, then writes the marks for real, so the manifest can be
    // checked afterwards.
    environment.writeMarks = [&](const QList<QUuid>& edited, const QList<QUuid>& purged,
                                 const QString& path) {
        {
            std::lock_guard lock(mutex);
            writtenOn.append(QThread::currentThread());
        }
        exporting::ReceiptFolder::markEdited(edited, path);
        exporting::ReceiptFolder::markPurged(purged, path);
    };
    // Declared after the mutex, the flag and the lists that its hooks refer to, and so destroyed
    // before them.
    auto sync = make({}, environment);
    ASSERT_TRUE(sync->useFolder(copies_));
    // Keeps the event loop turning while it polls, which a plain wait on the condition would not
    // do.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return !askedOn.isEmpty();
        },
        20'000));
    // The folder has not answered, and the window's thread goes on: marks
    // wait for the run.
    EXPECT_TRUE(sync->isRunning());
    sync->markEdited({attachment->id()});
    EXPECT_TRUE(sync->isMarking());
    {
        std::lock_guard lock(mutex);
        // Changed under the lock, or the worker could test the flag just before and sleep through
        // the notice.
        letGo = true;
    }
    changed.notify_all();
    waitForRun(*sync);
    waitForMarks(*sync);
    EXPECT_EQ(sync->status().kind, Kind::done);
    EXPECT_TRUE(exporting::ReceiptFolder::Manifest::load(manifestPath()).edited.contains(attachment->id()));

    // A mark and then a run asked for at once: the run finds the mark and
    // writes the copy again, which takes the mark away.
    sync->markEdited({attachment->id()});
    // Must follow markEdited(): the mark has to reach the manifest first for this run to find it.
    sync->updateNow();
    waitForRun(*sync);
    waitForMarks(*sync);
    EXPECT_TRUE(exporting::ReceiptFolder::Manifest::load(manifestPath()).edited.isEmpty());

    std::lock_guard lock(mutex);
    // Two runs asked for the folder and two marks were written. letGo stays true, so the second
    // run did not block.
    ASSERT_EQ(askedOn.size(), 2);
    ASSERT_EQ(writtenOn.size(), 2);
    for (QThread* thread : askedOn + writtenOn)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
}

TEST_F(ReceiptFolderSyncTest, TheSectionFollowsTheController)
{
    ReceiptFolderSection section(*sync_, [](const QString&) {});
    section.show();
    EXPECT_TRUE(section.chooseButton()->isVisible());
    EXPECT_FALSE(section.updateNowButton()->isVisible());

    ASSERT_TRUE(sync_->useFolder(copies_));
    // Changes within useFolder(), before any event is processed, while the working status below
    // needs the event loop.
    EXPECT_FALSE(section.chooseButton()->isVisible());
    EXPECT_TRUE(section.updateNowButton()->isVisible());
    EXPECT_EQ(section.pathLabel()->text(), FolderRow::abbreviated(copies_));
    QSignalSpy status(sync_.get(), &ReceiptFolderSync::statusChanged);
    ASSERT_TRUE(status.wait(5'000));
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Updating…"));
    EXPECT_FALSE(section.updateNowButton()->isEnabled());
    waitForRun(*sync_);
    EXPECT_TRUE(section.updateNowButton()->isEnabled());
    // No receipt was added, so the run ends well with nothing to copy.
    EXPECT_TRUE(section.statusLabel()->text().startsWith(u"0 files. Updated "));

    section.stopButton()->click();
    EXPECT_TRUE(section.chooseButton()->isVisible());
    // Stopping removes the stored choice as well, so a controller made later would find no folder.
    EXPECT_FALSE(defaults_->contains(ReceiptFolderSync::settingKey));
    EXPECT_EQ(sync_->status().kind, Kind::off);
    EXPECT_EQ(FolderRow::abbreviated(QDir::homePath() + QStringLiteral("/Copies")),
              QStringLiteral("~/Copies"));
}

} // namespace
} // namespace qb::ui
