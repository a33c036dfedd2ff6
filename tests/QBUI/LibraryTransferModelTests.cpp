/*
 * Exercises moving and copying receipts between two libraries, from the call on the source
 * window's actions to the rows and files on disk. The fixture opens a home and a work library in
 * temporary folders and hooks them into the library directory, so that a transfer or its undo can
 * find, or reopen, the other side. A transfer runs on a worker and answers on the GUI thread, so
 * the tests turn the event loop until it has ended before they look at results. Most checks read
 * the store file through the sqlite3 shell or compare whole snapshots, which shows what was really
 * saved and not just what the models hold.
 */
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Sheets/ProgressSheet.h"
#include "QBUI/WindowModel/LibraryDirectory.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Transfer/LibraryTransfer.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibrarySnapshot.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::Receipt;
using foundation::Date;
using foundation::Decimal;
using namespace std::chrono_literals;

// The id under which the directory hooks list the work library; the home library goes by "main".
const QString workID = QStringLiteral("5B0F3C1E-0A7D-4E55-9C3B-2F61D8A4E9B7");

// One library in a folder of its own, as the application opens it, with its
// window model (which may be closed and opened again).
struct Library {
    // The container is opened once and kept for the life of the struct, while the window model on
    // top of it can come and go.
    explicit Library(const QString& folder, foundation::Defaults& defaults)
        : folder(folder)
        , defaults(&defaults)
    {
        auto opened = core::LibraryStore::openContainer(folder, std::nullopt);
        EXPECT_TRUE(opened.ok());
        if (opened.ok())
            container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        openWindow();
    }

    // Builds the model and its actions afresh on the container that is already open, in place of
    // those that were there. The returned pointer is what the reopening hook hands to the
    // directory.
    LibraryModel* openWindow()
    {
        LibraryModel::Timing timing;
        // An hour is far beyond the longest wait here (20 seconds), so a save put off by this
        // delay does not fall inside a test and change a store between two snapshots.
        timing.saveDelay = 1h;
        // The actions hold a reference to the model, so they go before the model they were built
        // on is replaced.
        actions.reset();
        model = std::make_unique<LibraryModel>(container, false, QString(), *defaults, timing);
        actions = std::make_unique<ReceiptActions>(*model);
        return model.get();
    }
    // Closes the window side only. The container stays open, so the context, its undo steps,
    // count() and snapshot() can still be used afterwards; `model` and `actions` are null until
    // openWindow() is called again.
    void closeWindow()
    {
        actions.reset();
        model.reset();
    }

    objectstore::ModelContext& context() { return container->mainContext(); }
    // The undo manager belongs to the context and not to the window model, so its steps outlive
    // closeWindow().
    foundation::UndoManager& undo() { return *context().undoManager(); }
    // Reads the store by its path, past the context: changes that have not been saved do not show
    // in the answer.
    QString shell(const QString& sql) const { return testsupport::sqliteShell(container->path(), sql); }

    std::string snapshot() const { return testsupport::librarySnapshot(folder, container->path()); }

    // `where` goes into the SQL as it stands, so "1" counts all rows. Moved receipts stay in their
    // source's table with ZDELETEDAT set, which is why the tests filter on that column to tell
    // live receipts from deleted ones.
    qint64 count(const QString& where) const
    {
        return shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ") + where).toLongLong();
    }

    QString folder;
    foundation::Defaults* defaults;
    // Members are destroyed in reverse order, so the actions go first, then the model they refer
    // to, then this share of the container. Keep the three in this order.
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ReceiptActions> actions;
};

// Two libraries with a "Travel" category each, empty undo stacks and directory hooks that the
// tests can steer through `reopens_`. The home library is the usual source and the work library
// the usual target.
class LibraryTransferModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before any widget is made, and the event loop turned by
        // settle() belongs to it.
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        home_ = std::make_unique<Library>(dir_.filePath(QStringLiteral("Home")), *defaults_);
        work_ = std::make_unique<Library>(dir_.filePath(QStringLiteral("Work")), *defaults_);
        // The first hook lists the windows and is asked anew each time, so a closed library
        // appears with a null model. The second is asked to open a library whose window is closed.
        LibraryDirectory::setHooks(LibraryDirectory::openWindows(
            [this] {
                return QList<LibraryDirectory::OpenWindow>{
                    {QStringLiteral("main"), QStringLiteral("Home"), home_->model.get()},
                    {workID, QStringLiteral("Work"), work_->model.get()}};
            },
            [this](const QString& id) -> LibraryModel* {
                // Counted before the refusal below, so refused attempts count as well: one refused
                // and one granted reopening make 2.
                ++reopenings_;
                if (!reopens_)
                    return nullptr;
                return id == workID ? work_->openWindow() : home_->openWindow();
            }));
        // Home comes first, so travel_.first() is the home library's category. Both libraries have
        // a "Travel", so a transferred receipt finds its category in the target and none has to be
        // made there.
        for (Library* library : {home_.get(), work_.get()}) {
            auto travel = core::ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("tag"),
                                                      QStringLiteral("#8E8E93"));
            library->context().insert(travel);
            ASSERT_TRUE(library->context().save().ok());
            travel_.append(travel);
            // Pending events are handled before the stack is emptied, so that a step registered
            // late by the save is dropped too and canUndo() starts out false.
            settle();
            library->undo().removeAllActions();
        }
    }

    // The hooks capture `this`, so they must be gone before the fixture is destroyed.
    void TearDown() override { LibraryDirectory::resetHooks(); }

    // A receipt of the home library, in Travel, with files: `bytes` sizes
    // of its attachments (above 32 KiB they are kept outside the row), the
    // first with a kept original in "Originals" when `keptOriginal`.
    std::shared_ptr<Receipt> homeReceipt(const QString& merchant, QList<int> bytes = {},
                                         bool keptOriginal = false)
    {
        // The amount follows the number of attachments: none gives 10 EUR, two give 12 EUR.
        auto receipt =
            Receipt::make(Decimal(static_cast<long long>(10 + bytes.size())), QStringLiteral("EUR"));
        receipt->setMerchantName(merchant);
        receipt->setPurchaseDate(Date::fromUnixSeconds(1'700'000'000));
        receipt->setCategory(travel_.first());
        home_->context().insert(receipt);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            auto attachment = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"),
                                                            merchant + QStringLiteral(".jpg"));
            // The sort order is the index in `bytes`, so the files keep the order in which the
            // sizes were given.
            attachment->setSortOrder(i);
            home_->context().insert(attachment);
            // Each attachment is filled with a letter of its own, 'a' for the first, 'b' for the
            // second, so files of one receipt differ in content as well as in size.
            auto blob = core::AttachmentBlob::make(QByteArray(bytes[i], static_cast<char>('a' + i)));
            home_->context().insert(blob);
            attachment->setBlob(blob);
            attachment->setReceipt(receipt);
            if (keptOriginal && i == 0) {
                QDir().mkpath(home_->folder + QStringLiteral("/Originals"));
                // A kept original is tied to its attachment only by its file name, the
                // attachment's id. Its 5,000 bytes of 'o' differ from the blob's content.
                QFile original(home_->folder + QStringLiteral("/Originals/") +
                               foundation::uuid::toString(attachment->id()));
                EXPECT_TRUE(original.open(QIODevice::WriteOnly));
                original.write(QByteArray(5000, 'o'));
            }
        }
        EXPECT_TRUE(home_->context().save().ok());
        // What the fixture made is no step the person could undo.
        settle();
        home_->undo().removeAllActions();
        return receipt;
    }

    // The ids come in the order Rail, Hotel, Taxi, as a braced list is evaluated from left to
    // right. Together they have three attachments, of which the 40,000 and 50,000 byte ones lie
    // above 32 KiB (32,768) and the 2,000 byte one below, and a single kept original, Rail's. The
    // counts expected in the tests come from these numbers.
    QList<QUuid> threeReceipts()
    {
        return {homeReceipt(QStringLiteral("Rail"), {40'000}, true)->id(),
                homeReceipt(QStringLiteral("Hotel"), {2'000, 50'000})->id(),
                homeReceipt(QStringLiteral("Taxi"))->id()};
    }

    // Takes several passes, because handling one event may post another. It does not wait for a
    // worker; settleTransfers() does that.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Waits until no window's transfer (or redo of one) runs any more.
    void settleTransfers()
    {
        // qWaitFor keeps the event loop turning, which a sleep would not, so results that the
        // worker sends to the GUI thread can arrive while this waits.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                for (Library* library : {home_.get(), work_.get()}) {
                    // A library whose window is closed has no actions and counts as idle.
                    if (library->actions && library->actions->isTransferring())
                        return false;
                }
                return true;
            },
            20000))
            << "the transfers ended";
        settle();
    }

    // A transfer by `from`, run to its end on its worker: its report.
    std::optional<core::LibraryTransfer::Report> transfer(ReceiptActions& from, const QList<QUuid>& ids,
                                                          LibraryModel& to, bool move,
                                                          ReceiptActions* undoActions = nullptr)
    {
        // The outer optional is filled once the callback has run, the inner one holds the report
        // or nothing when the transfer was refused or failed. The callback shares ownership, so it
        // may still run after a wait that timed out has returned.
        auto answer = std::make_shared<std::optional<std::optional<core::LibraryTransfer::Report>>>();
        from.transferReceipts(ids, to, move, undoActions, std::nullopt,
                              [answer](const auto& report) { *answer = report; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 20000)) << "the transfer ended";
        settleTransfers();
        // A refusal and a timeout both come back empty; the timeout has already failed the
        // expectation above. Without `undoActions` the undo step lands with the source library.
        return answer->value_or(std::nullopt);
    }

    // Turns the folder at `path` (made when missing) into a plain file, so
    // that nothing can be written inside it.
    static void blockFolder(const QString& path)
    {
        // Whatever the folder held is deleted. A plain file in its place stops writes whatever
        // rights the user running the tests has; a test lifts the block by removing that file.
        QDir(path).removeRecursively();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Declared first and so destroyed last: the folder is removed only after both libraries have
    // let go of their stores.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::unique_ptr<Library> home_;
    std::unique_ptr<Library> work_;
    // The home library's category, then the work library's, in the order SetUp() made them.
    QList<std::shared_ptr<core::ReceiptCategory>> travel_;
    bool reopens_ = true;
    int reopenings_ = 0;
};

// Runs the same checks on a move and on its redo, each followed by an undo. The undo must bring
// back equal snapshots, which cover files too, so copied attachments and originals have to
// disappear from the target along with the rows.
TEST_F(LibraryTransferModelTest, undoingAMoveRestoresBothStoresExactlyAndRedoMovesAgain)
{
    const QList<QUuid> ids = threeReceipts();
    LibraryModel& home = *home_->model;
    LibraryModel& work = *work_->model;
    home.reload();
    // Rail and Taxi are selected and Hotel is not, though all three move; the selection must be
    // empty afterwards.
    home.setSelection({ids[0], ids[2]});
    settle();
    const std::string homeBefore = home_->snapshot();
    const std::string workBefore = work_->snapshot();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the move" : "the move redone");
        if (round == 0) {
            const auto report = transfer(*home_->actions, ids, work, true);
            ASSERT_TRUE(report);
            EXPECT_EQ(report->copied.size(), 3);
            EXPECT_TRUE(report->madeCategories.isEmpty());
            EXPECT_EQ(home_->undo().undoActionName(), QStringLiteral("Move 3 Receipts to “Work”"));
        } else {
            ASSERT_TRUE(home_->undo().canRedo());
            // The redo starts a transfer and returns, so the name is checked before the event loop
            // turns and the results only after settleTransfers().
            home_->undo().redo();
            EXPECT_EQ(home_->undo().undoActionName(), QStringLiteral("Move 3 Receipts to “Work”"))
                << "the step is back at once, while its transfer runs";
        }
        settleTransfers();
        EXPECT_EQ(home_->count(QStringLiteral("ZDELETEDAT IS NOT NULL")), 3);
        EXPECT_EQ(work_->count(QStringLiteral("ZDELETEDAT IS NULL")), 3);
        // The names are sorted in an inner query, since group_concat joins rows in the order it
        // receives them. The category is looked up in the target's own table, so this also shows
        // that the copies point at the work library's "Travel".
        EXPECT_EQ(
            work_->shell(QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM (SELECT ZMERCHANTNAME "
                                        "FROM ZRECEIPT WHERE ZCATEGORY = (SELECT Z_PK FROM ZRECEIPTCATEGORY "
                                        "WHERE ZNAME = 'Travel') ORDER BY ZMERCHANTNAME)")),
            QStringLiteral("Hotel,Rail,Taxi"));
        // One file for Rail, two for Hotel and none for Taxi.
        EXPECT_EQ(work_->shell(QStringLiteral("SELECT COUNT(*) FROM ZATTACHMENTBLOB")), QStringLiteral("3"));
        EXPECT_EQ(QDir(work_->folder + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA"))
                      .entryList(QDir::Files)
                      .size(),
                  2)
            << "the two large files are kept outside the rows";
        EXPECT_EQ(QDir(work_->folder + QStringLiteral("/Originals")).entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(home.selection().isEmpty());
        EXPECT_EQ(work.selection().size(), 3);
        EXPECT_EQ(home_->undo().undoActionName(), QStringLiteral("Move 3 Receipts to “Work”"));

        home_->undo().undo();
        settle();
        // The second round begins with a redo, so it relies on this undo having left the step on
        // the redo stack.
        EXPECT_EQ(home_->snapshot(), homeBefore);
        EXPECT_EQ(work_->snapshot(), workBefore);
        EXPECT_EQ(home_->undo().redoActionName(), QStringLiteral("Move 3 Receipts to “Work”"));
    }
}

TEST_F(LibraryTransferModelTest, aCopyLeavesTheSourceAndItsSelectionAsTheyWere)
{
    const QList<QUuid> ids = threeReceipts();
    LibraryModel& home = *home_->model;
    home.reload();
    home.setSelection({ids[1]});
    const std::string homeBefore = home_->snapshot();

    // Taxi is given before Hotel, against the order in which they were made, so the first copied
    // id shows whether the report follows the order of the request.
    const auto report = transfer(*home_->actions, {ids[2], ids[1]}, *work_->model, false);
    ASSERT_TRUE(report);
    settle();
    EXPECT_EQ(home_->snapshot(), homeBefore);
    // Hotel was copied while selected; only a move takes receipts out of the source's selection.
    EXPECT_EQ(home.selection(), QSet<QUuid>{ids[1]});
    EXPECT_EQ(work_->count(QStringLiteral("1")), 2);
    EXPECT_EQ(home_->undo().undoActionName(), QStringLiteral("Copy 2 Receipts to “Work”"));
    EXPECT_EQ(work_->model->scrollRequest(), report->copied.first()) << "the copy of the first id given";
    // The store keeps the id as 16 raw bytes, so it is compared with an SQL blob literal: X'
    // followed by 32 hex digits and a closing quote.
    EXPECT_EQ(work_->shell(QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT WHERE ZID = %1")
                               .arg(QString::fromLatin1(report->copied.first().toRfc4122().toHex())
                                        .prepend(QStringLiteral("X'"))
                                        .append(QLatin1Char('\'')))),
              QStringLiteral("Taxi"));

    home_->undo().undo();
    settle();
    // The condition "1" also counts deleted rows, so the undone copies must be gone from the table
    // and not merely marked as deleted.
    EXPECT_EQ(work_->count(QStringLiteral("1")), 0);
    EXPECT_EQ(home_->snapshot(), homeBefore);
}

// Each case blocks another folder of the target, so the move fails at another point. Both times
// the source must stay untouched, no undo step may appear and exactly one problem must be
// reported.
TEST_F(LibraryTransferModelTest, aMoveWhoseTargetCannotTakeEveryFileLeavesTheOriginalsInPlace)
{
    struct Case {
        const char* what;
        QString blocked; // a folder of the target that cannot be written
        QString problem; // the alert's informative text, up to the store's words
    };
    const Case cases[] = {
        {"the target's save fails", QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA"),
         QStringLiteral(
             "The library they were to go into couldn’t be saved. The receipts are still here. (")},
        {"a kept original cannot be copied", QStringLiteral("/Originals"),
         QStringLiteral("Not all of their files could be copied. The receipts are still here.")},
    };
    const QList<QUuid> ids = threeReceipts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string homeBefore = home_->snapshot();
        // Rows are counted instead of comparing snapshots, because the file that blocks the folder
        // would itself be listed in a snapshot of the target.
        const QString workRowsBefore = work_->shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT"));
        blockFolder(work_->folder + c.blocked);
        QSignalSpy problems(home_->actions.get(), &ReceiptActions::transferProblem);

        EXPECT_FALSE(transfer(*home_->actions, ids, *work_->model, true));
        EXPECT_EQ(home_->snapshot(), homeBefore);
        EXPECT_EQ(work_->shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), workRowsBefore);
        EXPECT_FALSE(home_->undo().canUndo());
        // Nothing is left for a later save to write: the failure is told here.
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems.first().at(0).toString(), QStringLiteral("The receipts couldn’t be moved."));
        // Only the beginning is compared: in the first case the store's own words follow the
        // opening bracket.
        EXPECT_TRUE(problems.first().at(1).toString().startsWith(c.problem))
            << problems.first().at(1).toString().toStdString();
        EXPECT_FALSE(work_->context().hasChanges());
        // In the other case "Originals" is itself the blocking file, so there is no folder to
        // list.
        if (c.blocked != QStringLiteral("/Originals")) {
            EXPECT_TRUE(QDir(work_->folder + QStringLiteral("/Originals")).entryList(QDir::Files).isEmpty())
                << "no copied original is left behind";
        }
        // The block is lifted so that the next case fails only because of its own folder.
        QFile::remove(work_->folder + c.blocked);
    }
}

TEST_F(LibraryTransferModelTest, aRefusedMoveAndAnUndoThatCannotBeDoneEachShowTheirAlertInTheWindow)
{
    const QList<QUuid> ids = threeReceipts();
    {
        // The window refers to the home model and actions, so it lives in an inner scope that ends
        // before closeWindow() destroys them further down.
        LibraryWindow homeWindow(*home_->model, *home_->actions, nullptr);
        homeWindow.show();
        blockFolder(work_->folder + QStringLiteral("/Originals"));
        EXPECT_FALSE(transfer(*home_->actions, ids, *work_->model, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::openAlerts(homeWindow).size() == 1; }, 5000));
        QMessageBox* alert = testsupport::openAlerts(homeWindow).front();
        EXPECT_EQ(alert->text(), QStringLiteral("The receipts couldn’t be moved."));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Not all of their files could be copied. The receipts are still here."));
        // By default a message box guesses whether its text is markup. Plain text is required of
        // both labels, so that a library's name or a store's message is shown as written.
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);
        // This is the object name Qt gives to the label with the informative text; the label
        // exists only once such text has been set.
        EXPECT_EQ(alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
                  Qt::PlainText);
        alert->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::openAlerts(homeWindow).isEmpty());
        QFile::remove(work_->folder + QStringLiteral("/Originals"));
    }

    // Dropped on the work window, the step is that window's; its source closes.
    LibraryModel& work = *work_->model;
    LibraryWindow workWindow(work, *work_->actions, nullptr);
    workWindow.show();
    // With the work library's actions passed in, the undo step goes on the work library's stack,
    // so it is still at hand after the source window has closed.
    ASSERT_TRUE(transfer(*home_->actions, ids, work, true, work_->actions.get()));
    home_->closeWindow();
    // With the source closed and the hook refusing to open it, the undo cannot reach the receipts
    // it should bring back.
    reopens_ = false;
    work_->undo().undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::openAlerts(workWindow).size() == 1; }, 5000));
    QMessageBox* alert = testsupport::openAlerts(workWindow).front();
    EXPECT_EQ(alert->text(), QStringLiteral("The transfer couldn’t be undone."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("The library the receipts came from couldn’t be opened, so their copies stay. "
                             "Open both libraries, then choose Redo and Undo again."));
    alert->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
}

// An undo that cannot be done leaves the receipts as they are and the
// step within reach through Redo, without taking any other redo step away.
TEST_F(LibraryTransferModelTest, undoAfterTheSourceClosedReopensItOrRefusesAndKeepsTheStep)
{
    const QList<QUuid> ids = threeReceipts();
    LibraryModel& work = *work_->model;
    const std::string homeBefore = home_->snapshot();
    const std::string workBefore = work_->snapshot();
    // Dropped on the work window: the step is that window's.
    ASSERT_TRUE(transfer(*home_->actions, ids, work, true, work_->actions.get()));
    const std::string workMoved = work_->snapshot();
    home_->closeWindow();
    ASSERT_TRUE(work_->undo().canUndo());
    // A later step, undone: its redo waits above the transfer's undo.
    bool redoneLater = false;
    // Undoing "Later" runs this closure, and a step registered during an undo goes on the redo
    // stack. The stacks are then: undo holds the move, redo holds "Later".
    work_->undo().registerStep(QStringLiteral("Later"),
                               [&] { work_->undo().registerUndo([&] { redoneLater = true; }); });
    work_->undo().undo();
    ASSERT_EQ(work_->undo().redoActionName(), QStringLiteral("Later"));

    reopens_ = false;
    QSignalSpy problems(work_->actions.get(), &ReceiptActions::transferProblem);
    // The refused undo puts the move on the redo stack above "Later", which leaves the undo stack
    // empty.
    work_->undo().undo();
    settle();
    EXPECT_EQ(problems.size(), 1);
    EXPECT_EQ(reopenings_, 1);
    EXPECT_EQ(work_->count(QStringLiteral("ZDELETEDAT IS NULL")), 3) << "the copies stay";
    EXPECT_EQ(home_->count(QStringLiteral("ZDELETEDAT IS NOT NULL")), 3);
    EXPECT_FALSE(work_->undo().canUndo());
    ASSERT_EQ(work_->undo().redoActionName(), QStringLiteral("Move 3 Receipts to “Work”"))
        << "the step waits for another try";
    // Redone, it only offers its undo again: nothing is transferred twice.
    work_->undo().redo();
    settle();
    EXPECT_EQ(work_->snapshot(), workMoved);
    EXPECT_EQ(work_->undo().undoActionName(), QStringLiteral("Move 3 Receipts to “Work”"));
    EXPECT_EQ(work_->undo().redoActionName(), QStringLiteral("Later")) << "no other redo step is lost";

    reopens_ = true;
    // The same undo now succeeds, since the hook opens the home window again: the second attempt
    // at reopening.
    work_->undo().undo();
    settle();
    EXPECT_EQ(reopenings_, 2);
    ASSERT_TRUE(home_->model) << "the home library opened again";
    EXPECT_EQ(home_->snapshot(), homeBefore);
    EXPECT_EQ(work_->snapshot(), workBefore);
}

// The target cannot be opened any more: the receipts come back where they
// came from all the same, and their copies stay out of reach.
TEST_F(LibraryTransferModelTest, undoWhileTheTargetCannotOpenBringsTheReceiptsBack)
{
    const QList<QUuid> ids = threeReceipts();
    const std::string homeBefore = home_->snapshot();
    ASSERT_TRUE(transfer(*home_->actions, ids, *work_->model, true));
    ASSERT_EQ(home_->count(QStringLiteral("ZDELETEDAT IS NOT NULL")), 3);
    // The undo step is the home library's here, so it can still be reached although the target is
    // closed.
    work_->closeWindow();
    reopens_ = false;
    QSignalSpy problems(home_->actions.get(), &ReceiptActions::transferProblem);
    home_->undo().undo();
    settle();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.front().at(0).toString(), QStringLiteral("The transfer was undone in part."));
    EXPECT_EQ(home_->snapshot(), homeBefore) << "the receipts are back";
    // Counted from the store file, which can be read without a window.
    EXPECT_EQ(work_->count(QStringLiteral("ZDELETEDAT IS NULL")), 3) << "their copies stay";
    EXPECT_FALSE(home_->undo().canRedo()) << "nothing is transferred a second time";
}

TEST_F(LibraryTransferModelTest, theTargetShowsTheLiveCopiesSelectedWhateverItShowedBefore)
{
    const QList<QUuid> ids = threeReceipts();
    const auto deleted = homeReceipt(QStringLiteral("Deleted Diner"));
    // Marking the receipt as deleted and saving registers changes with the undo manager, so the
    // stack is emptied again below; the transfer's step is then the only one.
    deleted->setDeletedAt(Date::now());
    ASSERT_TRUE(home_->context().save().ok());
    settle();
    home_->undo().removeAllActions();
    LibraryModel& work = *work_->model;
    // Another destination, a search without matches and a narrower scope would each keep the
    // copies out of view, so the transfer has to reset all three.
    work.setDestination(Destination::insights);
    work.setSearchText(QStringLiteral("nothing like it"));
    work.setScope(core::ReceiptFilter::Scope::needsReview());

    // The deleted receipt stands between the two live ones. It is skipped and the rest keep their
    // order, so the first copy is Hotel's.
    const auto report = transfer(*home_->actions, {ids[1], deleted->id(), ids[0]}, work, true);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->copied.size(), 2) << "a receipt in Recently Deleted is never transferred";
    EXPECT_EQ(home_->count(QStringLiteral("ZMERCHANTNAME = 'Deleted Diner' AND ZDELETEDAT IS NOT NULL")), 1);
    EXPECT_EQ(work.destination(), Destination::receipts);
    EXPECT_TRUE(work.searchText().isEmpty());
    EXPECT_EQ(work.scope(), core::ReceiptFilter::Scope::all());
    EXPECT_EQ(work.selection(), QSet<QUuid>(report->copied.begin(), report->copied.end()));
    EXPECT_EQ(work.scrollRequest(), report->copied.first());
    for (const QUuid& id : report->copied) {
        EXPECT_TRUE(std::any_of(work.rows().begin(), work.rows().end(),
                                [&](const auto& row) { return row->id() == id; }));
    }
    EXPECT_EQ(home_->undo().undoActionName(), QStringLiteral("Move 2 Receipts to “Work”"));
}

// The call returns while the worker copies: the source window shows the
// progress, and the GUI thread never waits for a file or a save.
TEST_F(LibraryTransferModelTest, aTransferReturnsAtOnceAndItsProgressShowsInTheSourceWindow)
{
    QList<QUuid> ids;
    // Every third receipt gets a file kept outside its row: 10 of 40,000 bytes and 20 of 1,000
    // bytes.
    for (int i = 0; i < 30; ++i)
        ids.append(homeReceipt(QStringLiteral("Shop %1").arg(i), {i % 3 == 0 ? 40'000 : 1'000})->id());
    LibraryWindow homeWindow(*home_->model, *home_->actions, nullptr);
    QList<LibraryModel::WorkProgress> progress;
    QObject::connect(home_->model.get(), &LibraryModel::workProgressChanged, home_->model.get(), [&] {
        // An empty progress, meaning that no work is under way, is recorded as -1 of -1, so the
        // end of the work shows up in the list too.
        progress.append(home_->model->workProgress().value_or(LibraryModel::WorkProgress{-1, -1}));
    });
    std::optional<std::optional<core::LibraryTransfer::Report>> answer;
    const QThread* gui = QThread::currentThread();
    home_->actions->transferReceipts(
        ids, *work_->model, true, nullptr, std::nullopt, [&](const auto& report) {
            EXPECT_EQ(QThread::currentThread(), gui) << "the result is told on the GUI thread";
            answer = report;
        });

    // No events are handled between the call and these checks, so an answer already present here
    // would mean that the call had waited for the worker.
    EXPECT_TRUE(home_->actions->isTransferring()) << "the call did not wait for the worker";
    EXPECT_FALSE(answer);
    ASSERT_NE(homeWindow.progressSheet(), nullptr);
    EXPECT_EQ(homeWindow.progressSheet()->text(), QStringLiteral("Moving 0 of 30 receipts…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->copied.size(), 30);
    EXPECT_EQ(work_->count(QStringLiteral("ZDELETEDAT IS NULL")), 30);
    EXPECT_EQ(home_->count(QStringLiteral("ZDELETEDAT IS NOT NULL")), 30);
    EXPECT_EQ(progress.first(),
              (LibraryModel::WorkProgress{0, 30, LibraryModel::WorkProgress::Work::movingReceipts}));
    EXPECT_EQ(progress.last(), (LibraryModel::WorkProgress{-1, -1}));
    // The last entry is left out, as its -1 would look like a step back. With 0, 12, 30, -1 done,
    // the loop compares 12 with 0 and 30 with 12 and stops.
    for (qsizetype i = 1; i + 1 < progress.size(); ++i)
        EXPECT_GE(progress[i].done, progress[i - 1].done) << "the progress only grows";
    // The sheet may close a little after the answer arrives, so its end is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeWindow.progressSheet() == nullptr; }, 5000));
    EXPECT_EQ(home_->undo().undoActionName(), QStringLiteral("Move 30 Receipts to “Work”"));
}

// The worker's saves do not reload the windows while the moved receipts are
// still selected (each would be loaded again): the windows reload once the
// result is shown, and a hold on reloads made by another (a cell being
// edited) stays.
TEST_F(LibraryTransferModelTest, theWindowsReloadOnlyOnceTheMovedReceiptsHaveLeftTheSelection)
{
    const QList<QUuid> ids = threeReceipts();
    LibraryModel& home = *home_->model;
    LibraryModel& work = *work_->model;
    home.reload();
    home.setSelection(QSet<QUuid>(ids.begin(), ids.end()));
    // The fixture's address names the holder. The transfer must leave this hold alone when it ends
    // its own.
    work.holdReloads(this);
    int homeReloads = 0;
    // The check runs inside the signal, at the moment of each reload; looking at the selection
    // after the transfer would miss a reload that came too early.
    QObject::connect(&home, &LibraryModel::reloaded, &home, [&] {
        ++homeReloads;
        for (const QUuid& id : ids)
            EXPECT_FALSE(home.selection().contains(id)) << "reloaded while a moved receipt was selected";
    });
    bool answered = false;
    home_->actions->transferReceipts(ids, work, true, nullptr, std::nullopt,
                                     [&](const auto& report) { answered = report.has_value(); });
    // The source is held as soon as the call returns, before the worker's saves can trigger a
    // reload.
    EXPECT_TRUE(home.holdsReload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home_->actions->isTransferring(); }, 20000));

    ASSERT_TRUE(answered);
    EXPECT_EQ(home_->count(QStringLiteral("ZDELETEDAT IS NOT NULL")), 3);
    EXPECT_GE(homeReloads, 1);
    EXPECT_FALSE(home.holdsReload());
    EXPECT_TRUE(work.holdsReload()) << "the target's own hold is left as it was";
    for (const auto& row : home.rows())
        EXPECT_FALSE(ids.contains(row->id()));
    // The copies are selected in the target even though its reloads are still held.
    EXPECT_EQ(work.selection().size(), 3);
}

// A copy whose target cannot be saved leaves nothing for a later save: the
// target is as it was, the source too, and the window is told.
TEST_F(LibraryTransferModelTest, aCopyWhoseTargetCannotBeSavedTransfersNothing)
{
    const QList<QUuid> ids = threeReceipts();
    const std::string homeBefore = home_->snapshot();
    const std::string workBefore = work_->snapshot();
    blockFolder(work_->folder + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA"));
    QSignalSpy problems(home_->actions.get(), &ReceiptActions::transferProblem);

    EXPECT_FALSE(transfer(*home_->actions, ids, *work_->model, false));

    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.first().at(0).toString(), QStringLiteral("The receipts couldn’t be copied."));
    EXPECT_EQ(home_->snapshot(), homeBefore);
    // The blocking file has to go before the comparison, or the snapshot would list it as a
    // difference.
    QFile::remove(work_->folder + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA"));
    EXPECT_EQ(work_->snapshot(), workBefore);
    EXPECT_FALSE(work_->context().hasChanges());
    EXPECT_FALSE(home_->undo().canUndo());
    EXPECT_TRUE(QDir(work_->folder + QStringLiteral("/Originals")).entryList(QDir::Files).isEmpty())
        << "no copied original is left behind";
}

// Undone while its redo still runs, the redo is taken back once done; redone
// again, the move is made again.
TEST_F(LibraryTransferModelTest, anUndoWhileTheRedoRunsWaitsForItAndTakesItBack)
{
    const QList<QUuid> ids = threeReceipts();
    LibraryModel& work = *work_->model;
    const std::string homeBefore = home_->snapshot();
    const std::string workBefore = work_->snapshot();
    ASSERT_TRUE(transfer(*home_->actions, ids, work, true));
    home_->undo().undo();
    settleTransfers();
    ASSERT_EQ(home_->snapshot(), homeBefore);

    home_->undo().redo();
    // Makes sure the undo below really meets a redo that is still running.
    ASSERT_TRUE(home_->actions->isTransferring());
    // The snapshots are compared only after settleTransfers(), because the running redo must
    // finish before it can be taken back.
    home_->undo().undo();
    settleTransfers();
    EXPECT_EQ(home_->snapshot(), homeBefore);
    EXPECT_EQ(work_->snapshot(), workBefore);
    EXPECT_EQ(home_->undo().redoActionName(), QStringLiteral("Move 3 Receipts to “Work”"));

    home_->undo().redo();
    settleTransfers();
    EXPECT_EQ(home_->count(QStringLiteral("ZDELETEDAT IS NOT NULL")), 3);
    EXPECT_EQ(work_->count(QStringLiteral("ZDELETEDAT IS NULL")), 3);
}

TEST_F(LibraryTransferModelTest, aLibraryIsNeverItsOwnTargetAndTheDirectoryListsTheOthers)
{
    const QList<QUuid> ids = threeReceipts();
    // Source and target are the same model, so the transfer is refused with an empty report and
    // registers no step.
    EXPECT_FALSE(transfer(*home_->actions, ids, *home_->model, true));
    EXPECT_FALSE(home_->undo().canUndo());

    using Entry = LibraryDirectory::Entry;
    const QList<Entry> others = {Entry{workID, QStringLiteral("Work")}};
    // Each library is offered the others but not itself, under the ids and names given by the
    // hooks in SetUp().
    EXPECT_EQ(LibraryDirectory::otherLibraries(*home_->model), others);
    const QList<Entry> main = {Entry{QStringLiteral("main"), QStringLiteral("Home")}};
    EXPECT_EQ(LibraryDirectory::otherLibraries(*work_->model), main);
    EXPECT_EQ(LibraryDirectory::model(workID), work_->model.get());

    // Without hooks the directory knows no libraries: no entries, no id for a model that is still
    // open, and no model for an id.
    LibraryDirectory::resetHooks();
    EXPECT_TRUE(LibraryDirectory::entries().isEmpty());
    EXPECT_FALSE(LibraryDirectory::libraryID(*home_->model));
    EXPECT_EQ(LibraryDirectory::model(QStringLiteral("main")), nullptr);
}

} // namespace
} // namespace qb::ui
