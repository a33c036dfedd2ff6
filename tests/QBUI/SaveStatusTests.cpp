#include "QBUI/WindowModel/SaveStatus.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AsNormalUser.h"
#include "LibraryFixture.h"
#include "QtPrinting.h"
#include "SqliteShell.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::ui {
namespace {

// Saves through a saver that fails for the contexts the test names.
class SaveStatusTest : public testsupport::LibraryFixture {
protected:
    // The second context works on the fixture's container, so it can be made only after the base
    // SetUp() has run.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        other_ = std::make_unique<objectstore::ModelContext>(*container_);
    }

    objectstore::ModelContext& a() { return container_->mainContext(); }
    objectstore::ModelContext& b() { return *other_; }

    // Gives the context something to save. Without a change, save() reports success even for a
    // context in failing_, so a test that expects a failure has to call this first. The running
    // number keeps the tag names apart.
    void change(objectstore::ModelContext& context)
    {
        context.insert(core::ReceiptTag::make(QStringLiteral("tag %1").arg(++made_)));
    }

    // The saver looks the context up by address at each call, so a test can turn failures on and
    // off between saves. The number in the text counts failures across both contexts: "disk full
    // 3" is the third failed attempt, whichever context made it. The function uses members
    // declared below it, so it must not run while the fixture is still being constructed.
    SaveStatus status_{[this](objectstore::ModelContext& context) -> objectstore::StoreStatus {
        if (failing_.contains(&context))
            return objectstore::StoreError{objectstore::StoreError::Kind::io, QString(),
                                           QStringLiteral("disk full %1").arg(++failures_)};
        return context.save();
    }};
    std::set<objectstore::ModelContext*> failing_;
    std::unique_ptr<objectstore::ModelContext> other_;
    int made_ = 0;
    int failures_ = 0;
};

TEST_F(SaveStatusTest, aContextWithoutChangesCountsAsSavedAndChangesNothingEvenWhenListed)
{
    failing_.insert(&a());
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    // Rolling back empties the context but leaves it listed. The next save finds nothing to write
    // and returns success without asking the saver, so the entry and the text "disk full 1" stay,
    // and the alert stays down.
    a().rollback();
    status_.setShowsAlert(false);
    EXPECT_TRUE(status_.save(a()).ok());
    EXPECT_TRUE(status_.isUnsaved(a()));
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 1"));
    EXPECT_FALSE(status_.showsAlert());
}

TEST_F(SaveStatusTest, onlyTheFirstFailureAfterACleanStateRaisesTheAlertAndTheLatestTextIsKept)
{
    // The signal comes for a change either way, so a count of 1 after three failures means that
    // the alert went up once and was neither lowered nor raised again.
    QSignalSpy raised(&status_, &SaveStatus::showsAlertChanged);
    failing_ = {&a(), &b()};
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    change(b());
    EXPECT_FALSE(status_.save(b()).ok());
    EXPECT_EQ(raised.size(), 1);
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 3"));

    // A first, then B: saving A leaves the failure while B is listed.
    failing_.clear();
    EXPECT_TRUE(status_.save(a()).ok());
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 3"));
    EXPECT_TRUE(status_.showsAlert()) << "a success does not take the alert down";
    EXPECT_TRUE(status_.save(b()).ok());
    EXPECT_TRUE(status_.failure().isEmpty());
    EXPECT_FALSE(status_.hasFailures());
}

TEST_F(SaveStatusTest, theAlertGoesWithTheLastUnsavedContext)
{
    failing_ = {&a(), &b()};
    change(a());
    change(b());
    status_.save(a());
    status_.save(b());
    ASSERT_TRUE(status_.showsAlert());
    // Forgetting drops a context from the list without saving it. The alert and the text go with
    // the last entry, not with the first one forgotten.
    status_.forget(b());
    EXPECT_TRUE(status_.showsAlert()) << "A is still unsaved";
    status_.forget(a());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_FALSE(status_.hasFailures());
    EXPECT_TRUE(status_.failure().isEmpty());
}

TEST_F(SaveStatusTest, afterNotNowLaterFailuresStayQuietUntilTheStatusWasCleanOnce)
{
    failing_.insert(&a());
    change(a());
    status_.save(a());
    // Lowers the alert but leaves the context listed. The status is therefore not clean, and the
    // next failure updates the text to "disk full 2" without raising the alert.
    status_.setShowsAlert(false); // "Not Now"
    change(a());
    status_.save(a());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 2"));

    failing_.clear();
    // This success empties the list, so the failure that follows counts as a first one again and
    // raises the alert.
    EXPECT_TRUE(status_.save(a()).ok());
    failing_.insert(&a());
    change(a());
    status_.save(a());
    EXPECT_TRUE(status_.showsAlert());
}

TEST_F(SaveStatusTest, aRetrySavesEveryListedContextAndRaisesTheAlertAgainForOneThatStillFails)
{
    // With nothing listed there is nothing to warn about, so a retry takes down an alert that was
    // raised by hand.
    status_.setShowsAlert(true);
    status_.retryUnsaved(); // nothing listed
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_TRUE(status_.failure().isEmpty());

    failing_ = {&a(), &b()};
    change(a());
    change(b());
    status_.save(a());
    status_.save(b());
    // A can be written now and B can't. The retry must not stop at one result: A leaves the list,
    // while B keeps the answer false and the alert up.
    failing_ = {&b()};
    EXPECT_FALSE(status_.allSavedAfterRetry());
    EXPECT_FALSE(status_.isUnsaved(a()));
    EXPECT_TRUE(status_.isUnsaved(b()));
    EXPECT_TRUE(status_.showsAlert());
    EXPECT_FALSE(a().hasChanges());

    failing_.clear();
    EXPECT_TRUE(status_.allSavedAfterRetry());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_FALSE(b().hasChanges());
}

// Work no context holds (files waiting for room) counts as unsaved as a
// context does: it raises the alert, keeps its text, is retried by Try
// Again and by quitting, and is clean once written or once its owner goes.
TEST_F(SaveStatusTest, heldWorkCountsAsUnsavedUntilItIsWrittenOrItsOwnerGoes)
{
    // A plain QObject will do as owner: it serves as the key of the held work, and its lifetime
    // limits how long the work is held.
    auto owner = std::make_unique<QObject>();
    bool fits = false;
    int tries = 0;
    // Plays work that tries to write itself: it either releases the owner or holds itself again
    // under a new text, so the first retry leaves "no room 1". It captures itself and the locals
    // by reference, so they must outlive any call the status makes.
    std::function<void()> retry = [&] {
        ++tries;
        if (fits)
            status_.releaseUnsaved(*owner);
        else
            status_.holdUnsaved(*owner, QStringLiteral("no room %1").arg(tries), retry);
    };
    status_.holdUnsaved(*owner, QStringLiteral("no room"), retry);
    EXPECT_TRUE(status_.hasFailures());
    EXPECT_TRUE(status_.showsAlert());
    EXPECT_EQ(status_.failure(), QStringLiteral("no room"));
    EXPECT_TRUE(status_.isRetrying());

    // A context saved meanwhile leaves the failure standing.
    change(a());
    EXPECT_TRUE(status_.save(a()).ok());
    EXPECT_EQ(status_.failure(), QStringLiteral("no room"));

    EXPECT_FALSE(status_.allSavedAfterRetry());
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(status_.showsAlert()) << "the retry's failure raises the alert again";
    EXPECT_EQ(status_.failure(), QStringLiteral("no room 1"));

    fits = true;
    EXPECT_TRUE(status_.allSavedAfterRetry());
    EXPECT_FALSE(status_.hasFailures());
    EXPECT_TRUE(status_.failure().isEmpty());
    EXPECT_FALSE(status_.isRetrying());

    // An owner that goes takes its work with it.
    fits = false;
    status_.holdUnsaved(*owner, QStringLiteral("no room"), retry);
    // fits is false again, so a retry that still ran would hold the work anew and use the owner
    // that is gone. A result of true shows that the entry went with its owner.
    owner.reset();
    EXPECT_TRUE(status_.allSavedAfterRetry());
    EXPECT_TRUE(status_.failure().isEmpty());
}

// While anything is unsaved it is saved again every retry interval without
// a word: a failure updates the text but raises no alert, and the first
// success that leaves nothing unsaved ends the retries.
TEST_F(SaveStatusTest, unsavedContextsAreSavedAgainQuietlyUntilTheyAreWritten)
{
    // A context that saves itself at the end of each event would be saved
    // by that, not by the retries.
    status_.setRetryInterval(std::chrono::milliseconds(5));
    failing_ = {&b()};
    change(b());
    EXPECT_FALSE(status_.save(b()).ok());
    EXPECT_TRUE(status_.isRetrying());
    status_.setShowsAlert(false); // "Not Now"
    // Attached after the first failure, so the two signals waited for come from the timed retries
    // and not from the save above.
    QSignalSpy failures(&status_, &SaveStatus::failureChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() >= 2; }, 5000));
    // How many retries have run by now depends on timing, so the text is compared with the live
    // counter instead of a fixed number.
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full %1").arg(failures_));
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_TRUE(b().hasChanges());

    failing_.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status_.hasFailures(); }, 5000));
    EXPECT_FALSE(b().hasChanges());
    EXPECT_TRUE(status_.failure().isEmpty());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_FALSE(status_.isRetrying());
}

// Once nothing is left unsaved, by a save of the person's, a quiet retry or
// held work written, the alert goes: it would say that changes are not
// saved.
TEST_F(SaveStatusTest, theAlertGoesOnceEverythingIsSaved)
{
    status_.setRetryInterval(std::chrono::milliseconds(5));
    failing_ = {&b()};
    change(b());
    EXPECT_FALSE(status_.save(b()).ok());
    ASSERT_TRUE(status_.showsAlert());
    failing_.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status_.hasFailures(); }, 5000));
    EXPECT_FALSE(status_.showsAlert()) << "saved by a quiet retry";

    auto owner = std::make_unique<QObject>();
    // The retry does nothing on purpose: with a 5 ms interval it may run at any time, and only
    // releaseUnsaved() should end the hold.
    status_.holdUnsaved(*owner, QStringLiteral("no room"), [] {});
    ASSERT_TRUE(status_.showsAlert());
    status_.releaseUnsaved(*owner);
    EXPECT_FALSE(status_.showsAlert()) << "held work written";

    failing_ = {&a()};
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    ASSERT_TRUE(status_.showsAlert());
    // No events are processed between here and the save, so a timed retry can't get in first and
    // the success belongs to this save.
    failing_.clear();
    EXPECT_TRUE(status_.save(a()).ok());
    EXPECT_FALSE(status_.showsAlert()) << "saved by the person's next save";
}

// Every folder of the library read-only, or writable again.
void setFoldersWritable(const QString& library, bool writable)
{
    // The folders are gathered before any mode changes. Files keep their own modes: a folder
    // without write permission refuses new files, while 0500 still lets the library be opened and
    // walked again. A failed ASSERT ends this function but not the test that called it.
    QStringList folders{library};
    QDirIterator found(library, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        folders.append(found.next());
    for (const QString& folder : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), writable ? 0700 : 0500), 0)
            << folder.toStdString();
}

class SaveFailureTest : public testsupport::LibraryFixture {
protected:
    // The order matters. The folders become writable first, so that the library can be cleaned up,
    // and the context is forgotten while container_ still exists, because the shared status
    // outlives the test and would otherwise keep a context that is gone.
    void TearDown() override
    {
        setFoldersWritable(libraryFolder(), true);
        SaveStatus::shared().forget(container_->mainContext());
        LibraryFixture::TearDown();
    }

    // A closed message box can remain a child of the window for a while, so only visible ones
    // count as alerts.
    QList<QMessageBox*> alerts(QWidget& window)
    {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            if (box->isVisible())
                shown.append(box);
        }
        return shown;
    }
};

TEST_F(SaveFailureTest, aSaveIntoAReadOnlyLibraryShowsTheAlertKeepsTheChangesAndTryAgainSavesThemOnceWritable)
{
    if (testsupport::rerunAsNormalUser())
        return;
    auto model = makeModel();
    auto actions = makeActions(*model);
    LibraryWindow window(*model, *actions, nullptr);
    window.show();
    SaveStatus& status = SaveStatus::shared();
    status.setShowsAlert(false);

    // A receipt with a scan large enough to be kept in a file of its own,
    // which the read-only folder refuses.
    setFoldersWritable(libraryFolder(), false);
    auto receipt = core::Receipt::make(foundation::Decimal(42), QStringLiteral("EUR"));
    receipt->setMerchantName(QStringLiteral("Hardware Store"));
    auto attachment =
        core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("scan.pdf"));
    attachment->setBlob(core::AttachmentBlob::make(QByteArray(64 * 1024, 'x')));
    receipt->setAttachments({attachment});
    model->mainContext().insert(receipt);
    EXPECT_FALSE(model->saveNow().ok());

    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts(window).size() == 1; }, 5000));
    QMessageBox* alert = alerts(window).front();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tallyworth couldn’t save your changes"));
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("Your latest changes are kept in this window but not "
                                                        "saved yet. Make sure the disk has free space, then "
                                                        "try again. (")));
    EXPECT_TRUE(alert->text().endsWith(status.failure() + u')'));
    EXPECT_FALSE(status.failure().isEmpty());
    // The changes are kept, unsaved.
    EXPECT_TRUE(model->mainContext().hasChanges());
    setFoldersWritable(libraryFolder(), true);
    EXPECT_EQ(testsupport::sqliteShell(storePath(), QStringLiteral("SELECT count(*) FROM ZRECEIPT")),
              QStringLiteral("0"));

    // Writable again, "Try Again" saves them (a holder's changes on its own
    // turn).
    alert->defaultButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->mainContext().hasChanges(); }));
    EXPECT_FALSE(status.hasFailures());
    EXPECT_FALSE(status.showsAlert());
    EXPECT_TRUE(alerts(window).isEmpty());
    EXPECT_FALSE(model->mainContext().hasChanges());
    EXPECT_EQ(testsupport::sqliteShell(storePath(), QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT")),
              QStringLiteral("Hardware Store"));
}

// Another program puts a trigger that never ends into the open store: the
// window's save is stopped at its time limit instead of holding the window
// for ever, the alert tells why, and nothing of it is written.
TEST_F(SaveFailureTest, aSaveThatRunsOnIsStoppedAndShowsTheAlertAndTryAgainSavesOnceTheStoreIsMended)
{
    auto model = makeModel();
    auto actions = makeActions(*model);
    LibraryWindow window(*model, *actions, nullptr);
    window.show();
    SaveStatus& status = SaveStatus::shared();
    status.setShowsAlert(false);
    objectstore::ModelContext& context = model->mainContext();
    EXPECT_EQ(context.saveTimeLimit(), objectstore::ModelContext::kGuiThreadSaveLimit);
    context.setSaveTimeLimit(std::chrono::milliseconds(300));
    testsupport::sqliteShell(
        storePath(), QStringLiteral("CREATE TRIGGER spin AFTER INSERT ON ZRECEIPT BEGIN SELECT x FROM (WITH "
                                    "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x "
                                    "FROM c) WHERE x < 0; END;"));

    auto receipt = core::Receipt::make(foundation::Decimal(42), QStringLiteral("EUR"));
    receipt->setMerchantName(QStringLiteral("Hardware Store"));
    context.insert(receipt);
    EXPECT_FALSE(model->saveNow().ok());

    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts(window).size() == 1; }, 5000));
    QMessageBox* alert = alerts(window).front();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tallyworth couldn’t save your changes"));
    EXPECT_TRUE(alert->text().contains(QStringLiteral("was stopped"))) << alert->text().toStdString();
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(testsupport::sqliteShell(storePath(), QStringLiteral("SELECT count(*) FROM ZRECEIPT")),
              QStringLiteral("0"));

    testsupport::sqliteShell(storePath(), QStringLiteral("DROP TRIGGER spin"));
    alert->defaultButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.hasChanges(); }));
    EXPECT_FALSE(status.hasFailures());
    EXPECT_TRUE(alerts(window).isEmpty());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(testsupport::sqliteShell(storePath(), QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT")),
              QStringLiteral("Hardware Store"));
}

} // namespace
} // namespace qb::ui
