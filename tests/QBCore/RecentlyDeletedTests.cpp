// Receipts move in and out of Recently Deleted by their deleted date, and
// only from there are they deleted for good: in batches, each saved on its
// own, with the files and values that belong to them, leaving nothing to
// undo behind.

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <algorithm>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreError;
using testsupport::dec;
using testsupport::succeeded;

const Date now(760000000.0);
constexpr double thirtyDays = 2592000.0;

class RecentlyDeletedTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // A receipt, in Recently Deleted since `deletedAt` when given, with
    // `files` attachments.
    std::shared_ptr<Receipt> receipt(ModelContext& context, std::optional<Date> deletedAt, int files = 0,
                                     const QByteArray& bytes = QByteArray("pdf"))
    {
        auto made = Receipt::make(dec("9.99"), QStringLiteral("EUR"));
        made->setDeletedAt(deletedAt);
        context.insert(made);
        for (int i = 0; i < files; ++i) {
            auto attachment =
                ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("%1.pdf").arg(i));
            context.insert(attachment);
            attachment->setBlob(AttachmentBlob::make(bytes));
            attachment->setReceipt(made);
        }
        return made;
    }

    qint64 receiptCount()
    {
        ModelContext reader(*container_);
        return reader.fetchCount(FetchDescriptor::of<Receipt>()).value();
    }

    bool exists(const QUuid& id)
    {
        ModelContext reader(*container_);
        return reader.fetchCount(FetchDescriptor::of<Receipt>(Receipt::idPredicate(id))).value() == 1;
    }

    QStringList dataFiles() const { return QDir(dataFolder()).entryList(QDir::Files); }
};

// Counts the saves of a context and the lists told to a willDelete callback.
struct Observer {
    explicit Observer(ModelContext& context)
        : context_(context)
        , token_(context.didSave.connect([this](const objectstore::SaveInfo&) { ++saves; }))
    {}
    ~Observer() { context_.didSave.disconnect(token_); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    RecentlyDeleted::WillDelete callback()
    {
        return [this](const QList<QUuid>& ids) { told.push_back(ids); };
    }
    int saves = 0;
    QList<QList<QUuid>> told;

private:
    ModelContext& context_;
    int token_;
};

QSet<QUuid> idsOf(const QList<std::shared_ptr<Receipt>>& receipts)
{
    QSet<QUuid> ids;
    for (const auto& receipt : receipts)
        ids.insert(receipt->id());
    return ids;
}

TEST_F(RecentlyDeletedTest, movingToRecentlyDeletedAndRestoringSetsAndClearsTheDate)
{
    ModelContext context(*container_);
    auto first = receipt(context, std::nullopt);
    auto second = receipt(context, std::nullopt);
    ASSERT_TRUE(succeeded(context.save()));

    RecentlyDeleted::moveToRecentlyDeleted({first, second}, now);
    ASSERT_TRUE(succeeded(context.save()));
    {
        ModelContext reader(*container_);
        auto deleted = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        ASSERT_EQ(deleted->size(), 2);
        for (const auto& r : *deleted)
            EXPECT_EQ(r->deletedAt(), now);
    }

    RecentlyDeleted::restore({first, second});
    ASSERT_TRUE(succeeded(context.save()));
    ModelContext reader(*container_);
    auto restored = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_EQ(restored->size(), 2);
    for (const auto& r : *restored)
        EXPECT_EQ(r->deletedAt(), std::nullopt);
    EXPECT_EQ(RecentlyDeleted::retentionDays, 30);
}

TEST_F(RecentlyDeletedTest, deletingForGoodTakesOnlyReceiptsInRecentlyDeleted)
{
    // Given two receipts in Recently Deleted (one without files) and a live one,
    ModelContext context(*container_);
    auto gone = receipt(context, now, 2);
    auto alsoGone = receipt(context, now);
    auto live = receipt(context, std::nullopt, 1);
    ASSERT_TRUE(succeeded(context.save()));
    QList<QUuid> goneFiles;
    for (const auto& attachment : gone->attachments())
        goneFiles << attachment->id();
    Observer observer(context);

    // when all three ids are deleted for good,
    const auto deleted =
        RecentlyDeleted::deletePermanently(idsOf({gone, alsoGone, live}), context, 25, observer.callback());

    // then the two go in one saved batch, the callback hears of the files of
    // the one that had any, and the live receipt stays with its file.
    ASSERT_TRUE(deleted.ok()) << deleted.error().description().toStdString();
    EXPECT_EQ(*deleted, 2);
    EXPECT_EQ(observer.saves, 1);
    EXPECT_EQ(observer.told, QList<QList<QUuid>>{goneFiles});
    EXPECT_FALSE(exists(gone->id()));
    EXPECT_FALSE(exists(alsoGone->id()));
    EXPECT_TRUE(exists(live->id()));
    ModelContext reader(*container_);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<ReceiptAttachment>()).value(), 1);
}

TEST_F(RecentlyDeletedTest, manyReceiptsAreDeletedInBatchesEachSavedOnItsOwn)
{
    ModelContext context(*container_);
    QList<std::shared_ptr<Receipt>> receipts;
    for (int i = 0; i < 450; ++i)
        receipts << receipt(context, now, 1);
    ASSERT_TRUE(succeeded(context.save()));
    Observer observer(context);

    const auto deleted =
        RecentlyDeleted::deletePermanently(idsOf(receipts), context, 200, observer.callback());

    ASSERT_TRUE(deleted.ok()) << deleted.error().description().toStdString();
    EXPECT_EQ(*deleted, 450);
    EXPECT_EQ(observer.saves, 3);
    QList<qsizetype> sizes;
    for (const auto& told : std::as_const(observer.told))
        sizes << told.size();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<qsizetype>{50, 200, 200}));
    EXPECT_EQ(receiptCount(), 0);
    ModelContext reader(*container_);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<ReceiptAttachment>()).value(), 0);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<AttachmentBlob>()).value(), 0);
}

TEST_F(RecentlyDeletedTest, aBatchThatFindsNothingIsSkippedWithoutCallbackOrSave)
{
    // Given one receipt that was put back after being chosen, one that is
    // gone already and one still in Recently Deleted, a batch each,
    ModelContext context(*container_);
    auto putBack = receipt(context, now, 1);
    auto deleted = receipt(context, now, 1);
    ASSERT_TRUE(succeeded(context.save()));
    const QSet<QUuid> ids = {putBack->id(), deleted->id(), QUuid::createUuid()};
    RecentlyDeleted::restore({putBack});
    ASSERT_TRUE(succeeded(context.save()));
    Observer observer(context);

    const auto count = RecentlyDeleted::deletePermanently(ids, context, 1, observer.callback());

    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 1);
    EXPECT_EQ(observer.told.size(), 1);
    EXPECT_EQ(observer.saves, 1);
    EXPECT_TRUE(exists(putBack->id()));
    EXPECT_FALSE(exists(deleted->id()));
}

TEST_F(RecentlyDeletedTest, aBatchSizeBelowOneDeletesNothing)
{
    ModelContext context(*container_);
    auto inBin = receipt(context, now, 1);
    ASSERT_TRUE(succeeded(context.save()));
    Observer observer(context);

    for (int batchSize : {0, -1}) {
        const auto count =
            RecentlyDeleted::deletePermanently({inBin->id()}, context, batchSize, observer.callback());
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(*count, 0) << batchSize;
    }
    EXPECT_TRUE(observer.told.isEmpty());
    EXPECT_EQ(observer.saves, 0);
    EXPECT_TRUE(exists(inBin->id()));
}

TEST_F(RecentlyDeletedTest, deletingForGoodLeavesNothingToUndoAndKeepsTheUndoManager)
{
    // Given a context recording undo, with an undoable move to Recently Deleted,
    ModelContext context(*container_);
    foundation::UndoManager undo;
    context.setUndoManager(&undo);
    undo.beginUndoGrouping();
    auto moved = receipt(context, std::nullopt);
    auto old = receipt(context, now.addingSeconds(-thirtyDays), 1);
    RecentlyDeleted::moveToRecentlyDeleted({moved}, now);
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context.save()));
    ASSERT_TRUE(undo.canUndo());

    // when another receipt is deleted for good,
    const auto count = RecentlyDeleted::deletePermanently({old->id()}, context, 25, {});

    // then nothing can be undone, the deletion left no step behind, and the
    // context still records into the same manager.
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 1);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(context.undoManager(), &undo);
    undo.beginUndoGrouping();
    moved->setNotes(QStringLiteral("after"));
    undo.endUndoGrouping();
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(exists(old->id()));
}

// The callback, which runs just before a batch is deleted, makes the store
// refuse deleting receipts from then on (a trigger added by another program).
TEST_F(RecentlyDeletedTest, aFailedSaveIsReportedAndStillEmptiesTheUndoManager)
{
    for (const bool purge : {false, true}) {
        SCOPED_TRACE(purge ? "purge" : "delete for good");
        ModelContext context(*container_);
        foundation::UndoManager undo;
        context.setUndoManager(&undo);
        undo.beginUndoGrouping();
        auto first = receipt(context, now.addingSeconds(-2 * thirtyDays), 1);
        auto second = receipt(context, now.addingSeconds(-2 * thirtyDays), 1);
        undo.endUndoGrouping();
        ASSERT_TRUE(succeeded(context.save()));
        int calls = 0;
        // Deleting for good goes one receipt at a time and fails on the
        // second; the purge takes both at once and fails on its only batch.
        const RecentlyDeleted::WillDelete refuseFromNowOn = [&](const QList<QUuid>&) {
            if (++calls == (purge ? 1 : 2))
                shell(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ZRECEIPT BEGIN SELECT "
                                     "RAISE(ABORT, 'refused'); END;"));
        };

        const auto result = purge ? RecentlyDeleted::purgeExpired(context, now, refuseFromNowOn)
                                  : RecentlyDeleted::deletePermanently({first->id(), second->id()}, context,
                                                                       1, refuseFromNowOn);

        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().description().contains(QStringLiteral("refused")))
            << result.error().description().toStdString();
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(context.undoManager(), &undo);
        // The batch deleted before the failure stays deleted.
        EXPECT_EQ(receiptCount(), purge ? 2 : 1);
        shell(QStringLiteral(
            "DROP TRIGGER refuse; DELETE FROM ZRECEIPTATTACHMENT; DELETE FROM ZATTACHMENTBLOB; "
            "DELETE FROM ZRECEIPT;"));
    }
}

TEST_F(RecentlyDeletedTest, purgingWithNothingExpiredTellsAnEmptyListAndSavesNothing)
{
    ModelContext context(*container_);
    foundation::UndoManager undo;
    context.setUndoManager(&undo);
    undo.beginUndoGrouping();
    receipt(context, now.addingSeconds(-thirtyDays), 1);
    receipt(context, std::nullopt, 1);
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context.save()));
    Observer observer(context);

    const auto count = RecentlyDeleted::purgeExpired(context, now, observer.callback());

    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 0);
    EXPECT_EQ(observer.told, QList<QList<QUuid>>{QList<QUuid>{}});
    EXPECT_EQ(observer.saves, 0);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(receiptCount(), 2);
}

TEST_F(RecentlyDeletedTest, purgingTakesReceiptsDeletedMoreThanThirtyDaysAgo)
{
    // Given receipts deleted one second more than 30 days ago, long ago,
    // exactly 30 days ago and just now, and a live one,
    ModelContext context(*container_);
    auto justExpired = receipt(context, now.addingSeconds(-thirtyDays - 1), 1);
    auto longAgo = receipt(context, now.addingSeconds(-10 * thirtyDays));
    auto exactly = receipt(context, now.addingSeconds(-thirtyDays), 1);
    auto recent = receipt(context, now.addingSeconds(-10), 1);
    auto live = receipt(context, std::nullopt, 1);
    ASSERT_TRUE(succeeded(context.save()));
    const QUuid expiredFile = justExpired->attachments().front()->id();
    Observer observer(context);

    const auto count = RecentlyDeleted::purgeExpired(context, now, observer.callback());

    // then the first two go in one saved batch, and the callback hears of the
    // one file among them.
    ASSERT_TRUE(count.ok()) << count.error().description().toStdString();
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(observer.saves, 1);
    EXPECT_EQ(observer.told, QList<QList<QUuid>>{QList<QUuid>{expiredFile}});
    EXPECT_FALSE(exists(justExpired->id()));
    EXPECT_FALSE(exists(longAgo->id()));
    EXPECT_TRUE(exists(exactly->id()));
    EXPECT_TRUE(exists(recent->id()));
    EXPECT_TRUE(exists(live->id()));
}

TEST_F(RecentlyDeletedTest, deletingForGoodRemovesTheFilesTheirBytesAndTheCustomValues)
{
    // Given, in a context that records undo, a receipt in Recently Deleted
    // whose file and thumbnail are kept outside the row, with a custom value,
    ModelContext context(*container_);
    foundation::UndoManager undo;
    context.setUndoManager(&undo);
    auto doomed = receipt(context, now, 1, QByteArray(64 * 1024, 'd'));
    doomed->attachments().front()->setThumbnail(QByteArray(40 * 1024, 't'));
    auto value = CustomFieldValue::make();
    value->setText(QStringLiteral("Kitchen"));
    context.insert(value);
    value->setReceipt(doomed);
    ASSERT_TRUE(succeeded(context.save()));
    ASSERT_EQ(dataFiles().size(), 2);

    // when it is deleted for good,
    const auto count = RecentlyDeleted::deletePermanently({doomed->id()}, context, 25, {});

    // then no row and no file of it is left, not even for undo.
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 1);
    ModelContext reader(*container_);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<Receipt>()).value(), 0);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<ReceiptAttachment>()).value(), 0);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<AttachmentBlob>()).value(), 0);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<CustomFieldValue>()).value(), 0);
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(u' ').toStdString();
}

TEST_F(RecentlyDeletedTest, deleteAndSaveDeletesTheGivenReceiptsAndSaves)
{
    ModelContext context(*container_);
    auto first = receipt(context, std::nullopt, 1);
    auto second = receipt(context, now);
    auto kept = receipt(context, now);
    ASSERT_TRUE(succeeded(context.save()));

    ASSERT_TRUE(succeeded(RecentlyDeleted::deleteAndSave({first, second}, context)));

    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(exists(first->id()));
    EXPECT_FALSE(exists(second->id()));
    EXPECT_TRUE(exists(kept->id()));
}

// A failed save takes the deletions back: the next save, made for anything
// else, must not write them. The store refuses deleting receipts (a trigger
// added by another program) until the trigger is dropped.
TEST_F(RecentlyDeletedTest, aFailedDeleteAndSaveTakesBackItsDeletionsAndKeepsOtherChanges)
{
    for (const bool otherChangePending : {false, true}) {
        SCOPED_TRACE(otherChangePending ? "with another unsaved change" : "with nothing else unsaved");
        // Given a receipt in Recently Deleted with a file, a custom value and
        // a tag, and a live receipt,
        ModelContext context(*container_);
        foundation::UndoManager undo;
        context.setUndoManager(&undo);
        auto doomed = receipt(context, now, 1);
        auto value = CustomFieldValue::make();
        value->setText(QStringLiteral("Kitchen"));
        context.insert(value);
        value->setReceipt(doomed);
        auto tag = ReceiptTag::make(QStringLiteral("Home"));
        context.insert(tag);
        doomed->setTags({tag});
        auto live = receipt(context, std::nullopt);
        ASSERT_TRUE(succeeded(context.save()));
        undo.removeAllActions();
        if (otherChangePending) {
            undo.beginUndoGrouping();
            live->setNotes(QStringLiteral("typed before"));
            undo.endUndoGrouping();
        }
        shell(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE DELETE ON ZRECEIPT BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

        // when deleting it fails,
        const auto result = RecentlyDeleted::deleteAndSave({doomed}, context);

        // then it is back in the context with its file and value, the other
        // change is still pending and the person's undo steps are as they were,
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().description().contains(QStringLiteral("refused")));
        EXPECT_FALSE(doomed->isDeleted());
        ASSERT_EQ(doomed->attachments().size(), 1);
        EXPECT_EQ(doomed->customValues().size(), 1);
        EXPECT_EQ(value->receipt(), doomed);
        EXPECT_EQ(doomed->tags().size(), 1);
        EXPECT_EQ(tag->receipts().size(), 1);
        EXPECT_EQ(context.hasChanges(), otherChangePending);
        EXPECT_EQ(live->notes(),
                  otherChangePending ? std::optional(QStringLiteral("typed before")) : std::nullopt);
        EXPECT_EQ(undo.canUndo(), otherChangePending);
        EXPECT_EQ(context.undoManager(), &undo);

        // and the next save, once the store would allow deleting, writes the
        // other change and deletes nothing.
        shell(QStringLiteral("DROP TRIGGER refuse;"));
        live->setTotal(dec("12.50"));
        ASSERT_TRUE(succeeded(context.save()));
        EXPECT_TRUE(exists(doomed->id()));
        ModelContext reader(*container_);
        EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<ReceiptAttachment>()).value(), 1);
        EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<CustomFieldValue>()).value(), 1);
        auto stored = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(live->id())));
        ASSERT_TRUE(stored.ok());
        ASSERT_EQ(stored->size(), 1);
        EXPECT_EQ(stored->front()->total(), dec("12.50"));
        EXPECT_EQ(stored->front()->notes(),
                  otherChangePending ? std::optional(QStringLiteral("typed before")) : std::nullopt);
        auto kept = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(doomed->id())));
        ASSERT_TRUE(kept.ok());
        ASSERT_EQ(kept->size(), 1);
        EXPECT_EQ(kept->front()->attachments().size(), 1);
        EXPECT_EQ(kept->front()->customValues().size(), 1);
        EXPECT_EQ(kept->front()->tags().size(), 1);
        EXPECT_EQ(kept->front()->deletedAt(), now);

        ASSERT_TRUE(succeeded(RecentlyDeleted::deleteAndSave({doomed, live}, context)));
        context.deleteObject(tag);
        ASSERT_TRUE(succeeded(context.save()));
        EXPECT_EQ(receiptCount(), 0);
    }
}

} // namespace
} // namespace qb::core
