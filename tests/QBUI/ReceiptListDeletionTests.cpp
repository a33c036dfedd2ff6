/*
 * These tests delete receipts for good and compare what the model reports, what the dialogs show
 * and what the store holds. The fixture saves deleted receipts plus one live one, then shows
 * Recently Deleted. Deletion starts through actions(), goes on while the event loop runs and
 * reports back through the model's signals, so most checks wait on a signal count before reading
 * the store with SQL. The dialogs are checked as followers of the same model state and signals.
 */
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Sheets/DeleteForeverDialog.h"
#include "QBUI/Sheets/ProgressSheet.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Model/ReceiptAttachment.h"

#include "SheetFixture.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace qb::ui {
namespace {

using core::Receipt;
using Scope = core::ReceiptFilter::Scope;
using Progress = LibraryModel::WorkProgress;

// Receipts in Recently Deleted (and one live one), shown in Recently Deleted.
class ReceiptListDeletionTest : public testsupport::SheetFixture {
protected:
    // Returns the ids of the deleted receipts only; the live one goes to live_. That is why a
    // complete deletion leaves a count of 1, not 0.
    QSet<QUuid> deletedReceipts(int count, bool withFiles = false)
    {
        QSet<QUuid> ids;
        for (int i = 0; i < count; ++i) {
            auto made = receipt(QStringLiteral("gone %1").arg(i), true);
            if (withFiles) {
                EXPECT_TRUE(
                    capture::AttachmentActions::attachData(pngBytes(), QStringLiteral("scan.png"), *made)
                        .ok());
            }
            ids.insert(made->id());
        }
        live_ = receipt(QStringLiteral("live"));
        saveSetUp();
        model().setScope(Scope::recentlyDeleted());
        model().reload();
        return ids;
    }

    // The condition is pasted into the SQL as it stands, and the count comes back as text, so
    // callers compare it with strings such as "26".
    QString count(const char* condition)
    {
        return sql(
            QStringLiteral("SELECT count(*) FROM ZRECEIPT WHERE %1").arg(QString::fromLatin1(condition)));
    }

    // Every progress the model reported, none as (-1, -1).
    void recordProgress()
    {
        QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [this] {
            progress_.append(model().workProgress().value_or(Progress{-1, -1}));
        });
    }

    std::shared_ptr<Receipt> live_;
    QList<Progress> progress_;
};

TEST_F(ReceiptListDeletionTest, onlyReceiptsInRecentlyDeletedAreAskedAbout)
{
    const QSet<QUuid> gone = deletedReceipts(2);
    QSignalSpy asked(&model(), &LibraryModel::deletingForeverChanged);
    actions().confirmDeleteForever({live_->id()});
    EXPECT_EQ(asked.size(), 0) << "no question for live receipts";
    // The live id is dropped from a mixed request rather than spoiling it: three ids go in and the
    // question covers the two deleted ones.
    actions().confirmDeleteForever(gone + QSet<QUuid>{live_->id()});
    EXPECT_EQ(model().deletingForever(), gone);
}

TEST_F(ReceiptListDeletionTest, manyReceiptsGoInSavedBatchesWithProgressAndTheirFilesAreReported)
{
    // 26 is one more than a batch of 25, the smallest number that needs a second save. Hence the
    // steps 0, 25 and 26, followed by the (-1, -1) that marks the end.
    const QSet<QUuid> gone = deletedReceipts(26, true);
    recordProgress();
    QList<QUuid> purged;
    QObject::connect(&actions(), &ReceiptActions::attachmentsPurged, &actions(),
                     [&](const QList<QUuid>& ids) { purged.append(ids); });
    model().setSelection(gone);
    QSignalSpy reloaded(&model(), &LibraryModel::reloaded);

    actions().deleteForever(gone);

    // They leave the list and the selection at once, before anything is deleted.
    EXPECT_TRUE(model().rows().isEmpty());
    EXPECT_TRUE(model().selection().isEmpty());
    // No event loop has run since deleteForever, so the store still holds all 26 although the list
    // is already empty.
    EXPECT_EQ(count("ZDELETEDAT IS NOT NULL"), QStringLiteral("26"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress_.size() == 4; }, 5000));
    EXPECT_EQ(progress_, (QList<Progress>{{0, 26}, {25, 26}, {26, 26}, {-1, -1}}));
    EXPECT_GE(reloaded.size(), 1);
    EXPECT_EQ(count("1"), QStringLiteral("1"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM ZRECEIPTATTACHMENT")), QStringLiteral("0"));
    EXPECT_EQ(purged.size(), 26);
    // As a set the ids still number 26, so no file was reported twice.
    EXPECT_EQ(QSet<QUuid>(purged.begin(), purged.end()).size(), 26);
}

TEST_F(ReceiptListDeletionTest, oneBatchShowsNoProgress)
{
    // Exactly 25 fits in one batch. With no progress to wait for, the reload signal marks the end.
    const QSet<QUuid> gone = deletedReceipts(25);
    recordProgress();
    QSignalSpy reloaded(&model(), &LibraryModel::reloaded);
    actions().deleteForever(gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.size() >= 1; }, 5000));
    EXPECT_TRUE(progress_.isEmpty());
    EXPECT_EQ(count("1"), QStringLiteral("1"));
}

// Another program makes the store refuse deletions once the first batch is
// saved: the second batch is taken back whole, the failure is reported, and
// every receipt not deleted stays in Recently Deleted.
TEST_F(ReceiptListDeletionTest, aBatchWhoseSaveFailsIsReportedAndNothingOfItIsDeleted)
{
    // Sixty receipts make batches of 25, 25 and 10. The second one fails, so the count reported is
    // 60 - 25 = 35: the failed batch and the ten after it.
    const QSet<QUuid> gone = deletedReceipts(60, true);
    // The trigger is created while the model announces {25, 60}, which is after the first batch is
    // saved and before the second is. Created any earlier, it would refuse the first batch too.
    QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [this] {
        if (model().workProgress() == Progress{25, 60})
            sql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, "
                               "'refused'); END;"));
    });
    recordProgress();
    QSignalSpy failed(&actions(), &ReceiptActions::permanentDeletionFailed);

    actions().deleteForever(gone);

    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, 5000));
    EXPECT_EQ(failed.first().at(0).toInt(), 35);
    EXPECT_TRUE(failed.first().at(1).toString().contains(QStringLiteral("refused")));
    EXPECT_EQ(progress_, (QList<Progress>{{0, 60}, {25, 60}, {-1, -1}}));
    EXPECT_EQ(count("ZDELETEDAT IS NOT NULL"), QStringLiteral("35"));
    EXPECT_EQ(count("ZDELETEDAT IS NULL"), QStringLiteral("1"));
    // Each kept receipt still has its file, and the list shows them again.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM ZRECEIPTATTACHMENT")), QStringLiteral("35"));
    EXPECT_EQ(model().rows().size(), 35);
    // Deletions left pending in the context would go out with the next save, so a failed batch
    // must leave no changes behind.
    EXPECT_FALSE(context().hasChanges());
    sql(QStringLiteral("DROP TRIGGER refuse"));
}

TEST_F(ReceiptListDeletionTest, theQuestionDeletesOnlyWithItsDestructiveButton)
{
    const QSet<QUuid> gone = deletedReceipts(2);
    QWidget window;
    DeleteForeverDialog dialog(actions(), &window);
    EXPECT_EQ(dialog.question(), nullptr);

    // The dialog is driven by the model alone: setting the ids raises the question, and dismissing
    // it must clear them again.
    model().setDeletingForever(gone);
    QMessageBox* question = dialog.question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Delete 2 receipts immediately?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("They and their files are removed for good. This can’t be undone."));
    QTest::keyClick(question, Qt::Key_Escape);
    settle();
    EXPECT_EQ(model().deletingForever(), std::nullopt);
    EXPECT_EQ(dialog.question(), nullptr);

    QSignalSpy reloaded(&model(), &LibraryModel::reloaded);
    model().setDeletingForever(gone);
    QPushButton* destroy = nullptr;
    // The button is found by its text, so a changed label leaves destroy null and stops the test
    // at the assertion below.
    for (QAbstractButton* button : dialog.question()->buttons()) {
        if (button->text() == QStringLiteral("Delete Immediately"))
            destroy = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(destroy, nullptr);
    destroy->click();
    EXPECT_EQ(model().deletingForever(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.size() >= 1; }, 5000));
    EXPECT_EQ(count("1"), QStringLiteral("1"));
}

TEST_F(ReceiptListDeletionTest, theProgressSheetFollowsTheDeletionAndCannotBeDismissed)
{
    const QSet<QUuid> gone = deletedReceipts(30);
    LibraryWindow window(model(), actions(), nullptr);
    QList<QString> texts;
    // Qt calls slots in the order they were connected, so this one runs after anything the window
    // connected to the signal while it was built.
    QObject::connect(&model(), &LibraryModel::workProgressChanged, &model(), [&] {
        if (ProgressSheet* sheet = window.progressSheet()) {
            texts.append(sheet->text());
            // Escape and closing leave it up.
            sheet->reject();
            sheet->close();
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->width(), ProgressSheet::sheetWidth);
        }
    });
    actions().deleteForever(gone);
    // Exactly three texts are wanted although progress changes four times: a text recorded at the
    // closing change would make this wait time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().workProgress() && texts.size() == 3; }, 5000));
    EXPECT_EQ(texts, (QList<QString>{QStringLiteral("Deleting 0 of 30 receipts…"),
                                     QStringLiteral("Deleting 25 of 30 receipts…"),
                                     QStringLiteral("Deleting 30 of 30 receipts…")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.progressSheet() == nullptr; }, 5000));
}

TEST_F(ReceiptListDeletionTest, aFailureIsShownInAnAlert)
{
    deletedReceipts(1);
    QWidget window;
    DeleteForeverDialog dialog(actions(), &window);
    // The signal is emitted by hand, so 35 comes from its argument and not from the single receipt
    // in the store. The "&" must reach the alert unchanged.
    Q_EMIT actions().permanentDeletionFailed(35, QStringLiteral("disk & full"));
    ASSERT_NE(dialog.failureAlert(), nullptr);
    EXPECT_EQ(
        dialog.failureAlert()->informativeText(),
        QStringLiteral("35 receipts could not be deleted and are still in Recently Deleted. (disk & full)"));
}

} // namespace
} // namespace qb::ui
