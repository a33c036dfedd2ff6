/*
 * Checks what dragging receipts out of a library window and dropping them does, within one library
 * and between two. Each test builds a LibraryModel over a container on disk and ReceiptActions
 * over that model; dragItemProvider makes and records a drag, and dropReceipts or
 * receiptDragPayload takes it in. Both ends share the process-wide ReceiptDragSession, which SetUp
 * clears so that no test inherits another's drag. Most results are read from the store with SQL,
 * so a change counts only once it is saved. Transfers between libraries end on a worker, so they
 * have to be waited for on the source's actions.
 */
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragSession.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using foundation::Decimal;

class LibraryModelDropsTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        here_ = open(QStringLiteral("Here"));
        there_ = open(QStringLiteral("There"));
        // The drag source is process-wide and outlives a fixture, so a drag left by an earlier
        // test has to be cleared here.
        ReceiptDragSession::clearSource();
    }

    std::shared_ptr<objectstore::ModelContainer> open(const QString& name)
    {
        auto opened = core::LibraryStore::openContainer(dir_.filePath(name), std::nullopt);
        EXPECT_TRUE(opened.ok());
        return std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    std::unique_ptr<LibraryModel> model(const std::shared_ptr<objectstore::ModelContainer>& container,
                                        const QString& suffix)
    {
        return std::make_unique<LibraryModel>(container, false, suffix, *defaults_,
                                              LibraryModel::Timing{30ms, 30ms});
    }
    static std::unique_ptr<ReceiptActions> makeActions(LibraryModel& model)
    {
        return std::make_unique<ReceiptActions>(model);
    }

    // Inserts receipts with totals 10, 11, 12 and so on, then saves and settles, so the SQL counts
    // see them and no event from the insertion is left for the test's own steps.
    QList<std::shared_ptr<Receipt>> addReceipts(LibraryModel& library, int count)
    {
        QList<std::shared_ptr<Receipt>> made;
        for (int i = 0; i < count; ++i) {
            auto receipt = Receipt::make(Decimal(static_cast<long long>(10 + i)), QStringLiteral("EUR"));
            receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
            library.mainContext().insert(receipt);
            made.append(receipt);
        }
        EXPECT_TRUE(library.saveNow().ok());
        settle();
        return made;
    }

    static void settle()
    {
        // One pass can post events for the next, so three are run. This does not wait for timers
        // that are not yet due, such as the model's 30 ms delays.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Waits for the transfer the source's actions run on a worker.
    static void transferred(ReceiptActions& source)
    {
        // Waits up to 20 seconds for the flag to drop, then settles so that events posted at the
        // end of the transfer are handled before the store is read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !source.isTransferring(); }, 20000)) << "the transfer ended";
        settle();
    }

    static QSet<QUuid> idsOf(const QList<std::shared_ptr<Receipt>>& receipts)
    {
        QSet<QUuid> ids;
        for (const auto& receipt : receipts)
            ids.insert(receipt->id());
        return ids;
    }

    QString shell(const std::shared_ptr<objectstore::ModelContainer>& container, const QString& sql)
    {
        // Queries the database at the container's path rather than the objects in memory, so a
        // drop that changed receipts without saving them would not be counted.
        return testsupport::sqliteShell(container->path(), sql);
    }

    // Members are destroyed in reverse order, so the folder has to come first: it is removed only
    // after the containers and the settings inside it are gone.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::shared_ptr<objectstore::ModelContainer> here_;
    std::shared_ptr<objectstore::ModelContainer> there_;
};

TEST_F(LibraryModelDropsTest, aDragCarriesTheSelectionOnlyWhenItStartsOnASelectedRow)
{
    auto library = model(here_, QString());
    auto actions = makeActions(*library);
    const auto made = addReceipts(*library, 3);
    // Rows 0 and 1 are selected. A drag from row 2 must carry row 2 alone, while one from row 0
    // must carry both; the pair is compared as a set because its order does not matter here.
    library->setSelection({made[0]->id(), made[1]->id()});

    auto single = actions->dragItemProvider(made[2]);
    ASSERT_TRUE(single);
    EXPECT_EQ(parseReceiptDragText(single->text()), QList<QUuid>{made[2]->id()});
    auto both = actions->dragItemProvider(made[0]);
    const QList<QUuid> carried = parseReceiptDragText(both->text());
    EXPECT_EQ(QSet<QUuid>(carried.begin(), carried.end()), (QSet<QUuid>{made[0]->id(), made[1]->id()}));
    ASSERT_TRUE(library->draggedReceipts());
    EXPECT_EQ(ReceiptDragSession::source(), actions.get());
    EXPECT_FALSE(both->hasFormat(QStringLiteral("text/uri-list"))) << "no attachment, no file";
}

TEST_F(LibraryModelDropsTest, dropsOnTheSidebarItemsOfTheSameLibrary)
{
    auto library = model(here_, QString());
    auto actions = makeActions(*library);
    const auto made = addReceipts(*library, 3);
    auto category = core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                QStringLiteral("#FF8800"));
    library->mainContext().insert(category);
    auto smart = core::Folder::make(QStringLiteral("Smart"));
    // Filter data is what makes this folder a smart one. Its contents come from the filter, so the
    // drop on it below has to be refused.
    smart->setFilterData(
        ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("x"), {}).encoded().value());
    library->mainContext().insert(smart);
    ASSERT_TRUE(library->saveNow().ok());
    settle();
    // The extra comma at the end must not keep the two IDs before it from being read.
    const QString text = receiptDragText({made[0]->id(), made[1]->id()}) + u',';

    EXPECT_TRUE(
        actions->dropReceipts({text}, ReceiptFilter::Scope::category(category->id()), Qt::NoModifier));
    EXPECT_EQ(shell(here_, QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZCATEGORY IS NOT NULL")),
              QStringLiteral("2"));
    // Dropping on the uncategorized item clears the category again, so the count goes from 2 back
    // to 0.
    EXPECT_TRUE(actions->dropReceipts({text}, ReceiptFilter::Scope::uncategorized(), Qt::NoModifier));
    EXPECT_EQ(shell(here_, QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZCATEGORY IS NOT NULL")),
              QStringLiteral("0"));

    EXPECT_FALSE(actions->dropReceipts({text}, ReceiptFilter::Scope::folder(smart->id()), Qt::NoModifier));
    EXPECT_FALSE(actions->dropReceipts({text}, ReceiptFilter::Scope::needsReview(), Qt::NoModifier));
    // This text is put together by hand with QUuid::toString(), which adds braces, instead of by
    // receiptDragText, and the drop has to turn it down.
    EXPECT_FALSE(actions->dropReceipts({QStringLiteral("receipts:") + made[0]->id().toString()},
                                       ReceiptFilter::Scope::uncategorized(), Qt::NoModifier));

    // Recently Deleted: one named undo step, undone and redone exactly.
    settle();
    EXPECT_TRUE(actions->dropReceipts({text}, ReceiptFilter::Scope::recentlyDeleted(), Qt::NoModifier));
    settle();
    const QString deleted = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL");
    EXPECT_EQ(shell(here_, deleted), QStringLiteral("2"));
    foundation::UndoManager* undo = library->mainContext().undoManager();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete 2 Receipts"));
    // Undo and redo are each checked in the store, not just in memory: the count of deleted rows
    // goes from 2 to 0 and back to 2, so both directions have to be saved as well.
    undo->undo();
    settle();
    EXPECT_EQ(shell(here_, deleted), QStringLiteral("0"));
    undo->redo();
    settle();
    EXPECT_EQ(shell(here_, deleted), QStringLiteral("2"));
}

TEST_F(LibraryModelDropsTest, aBareDropUsesTheWindowsOwnRecentDragOnce)
{
    auto library = model(here_, QString());
    auto actions = makeActions(*library);
    const auto made = addReceipts(*library, 1);
    auto drag = actions->dragItemProvider(made[0]);
    // The start time is read before the drag is used up, and later moments are passed in as
    // offsets from it, so the time limit is tested without waiting.
    const Date started = library->draggedReceipts()->startedAt;
    QMimeData bare;
    const QList<const QMimeData*> items{&bare};

    // At 119 seconds the drag still counts, although the dropped item carries no data; at 120
    // seconds, further down, it does not.
    EXPECT_EQ(actions->receiptDragPayload({}, items, started.addingSeconds(119)),
              QStringList{receiptDragText({made[0]->id()})});
    // The first use consumes the record, so the same call with the same arguments then yields
    // nothing.
    EXPECT_FALSE(library->draggedReceipts());
    EXPECT_EQ(actions->receiptDragPayload({}, items, started.addingSeconds(119)), QStringList())
        << "the process-wide record names this window itself";

    // Too late, or items that carry something of their own: as read.
    actions->dragItemProvider(made[0]);
    EXPECT_EQ(actions->receiptDragPayload({}, items, Date::now().addingSeconds(120)), QStringList());
    QMimeData withText;
    withText.setText(QStringLiteral("hello"));
    // This drop is well within the time limit, but the item has text of its own, so the window's
    // recent drag must not be put in its place.
    EXPECT_EQ(actions->receiptDragPayload({}, {&withText}, Date::now()), QStringList());
}

TEST_F(LibraryModelDropsTest, receiptsDroppedFromAnotherLibrarysWindowAreMovedOrCopied)
{
    auto source = model(there_, QStringLiteral(".there"));
    auto sourceActions = makeActions(*source);
    auto target = model(here_, QString());
    auto targetActions = makeActions(*target);
    const auto made = addReceipts(*source, 3);
    const QString live = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL");

    // A move: the originals go to the source's Recently Deleted.
    source->setSelection({made[0]->id(), made[1]->id()});
    auto drag = sourceActions->dragItemProvider(made[0]);
    // A list of All Receipts takes the receipts in but files them nowhere.
    EXPECT_FALSE(targetActions->dropReceipts({drag->text()}, ReceiptFilter::Scope::all(), Qt::NoModifier));
    transferred(*sourceActions);
    EXPECT_EQ(shell(here_, live), QStringLiteral("2"));
    // Of the three receipts in the source, two were moved, which leaves 3 - 2 = 1 live there.
    EXPECT_EQ(shell(there_, live), QStringLiteral("1"));
    EXPECT_EQ(ReceiptDragSession::source(), nullptr);

    // With the copy modifier the original stays.
    source->setSelection({});
    auto copy = sourceActions->dragItemProvider(made[2]);
    // The copy adds one to the two already moved here, making 3, and the source keeps its last
    // live receipt.
    EXPECT_TRUE(targetActions->dropReceipts({copy->text()}, ReceiptFilter::Scope::recentlyDeleted(),
                                            ReceiptActions::copyModifier));
    transferred(*sourceActions);
    EXPECT_EQ(shell(here_, live), QStringLiteral("3")) << "a transfer onto Recently Deleted stays live";
    EXPECT_EQ(shell(there_, live), QStringLiteral("1"));

    // A drag that began 300 seconds ago or more no longer crosses libraries.
    ReceiptDragSession::record(sourceActions.get(), {made[2]->id()}, Date::now().addingSeconds(-300));
    EXPECT_TRUE(targetActions->dropReceipts({receiptDragText({made[2]->id()})},
                                            ReceiptFilter::Scope::uncategorized(), Qt::NoModifier));
    settle();
    // The drop reports true but brings nothing over. This count has no condition on deletion, so
    // even a receipt that arrived as deleted would raise it above 3.
    EXPECT_EQ(shell(here_, QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("3"));
}

} // namespace
} // namespace qb::ui
