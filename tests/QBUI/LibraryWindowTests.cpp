/*
 * Drives real library windows over a test store and checks what they show, ask for and take down
 * again. A test changes the LibraryModel, the CaptureCoordinator or the process-wide SaveStatus,
 * and the window answers with a screen, a sheet or an alert. Some answers come within the call and
 * are checked on the next line; others need a turn of the event loop, so the test waits with a
 * time limit. Closing a dialog sends control back the other way: the flag or request behind it
 * must be cleared. Where a test asks what a new window makes of existing state, that state is set
 * before the window is built.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Help/WhatsNewView.h"
#include "QBUI/InsightsView/InsightsView.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/RecurringBillsView/AddBillReceiptSheet.h"
#include "QBUI/RecurringBillsView/BillRow.h"
#include "QBUI/RecurringBillsView/RecurringBillsView.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"
#include "QBUI/WindowModel/ReviewPrompt.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/RecurringBills.h"

#include "Platform/Foundation/Calendar.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "TextLayerPdf.h"
#include "WidgetTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

// Holds what a window needs but builds no window, because several tests must first store a
// default, raise a flag or insert objects. Windows are local to the test body, so they are gone
// before the model, actions and coordinator they were given references to.
class LibraryWindowTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base goes first: makeModel() and makeActions() are inherited and work on what it has
        // set up. The actions and the coordinator are then built on the finished model.
        LibraryFixture::SetUp();
        model_ = makeModel();
        actions_ = makeActions(*model_);
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
    }

    static QList<QMessageBox*> openAlerts(QWidget& window) { return testsupport::openAlerts(window); }

    // Members are destroyed in reverse order, so the coordinator and the actions, both made from
    // *model_, go before the model. Moving model_ below them would turn that round.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    std::unique_ptr<CaptureCoordinator> capture_;
};

TEST_F(LibraryWindowTest, theDetailFollowsTheDestinationAndOnlyTheReceiptsHaveTheInspector)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.resize(1200, 800);
    window.show();
    // Raised after the window is shown, so the panel has to follow a change in the model and not
    // just the value read at construction.
    model_->setShowsInspector(true);
    EXPECT_EQ(window.detailContent(), window.receiptsArea());
    EXPECT_TRUE(window.inspectorPanel()->isVisible());

    // Receipts come last on purpose: the inspector has to come back after two screens without it,
    // and the window is left on the receipts for the checks after the loop.
    const struct {
        Destination destination;
        QWidget* shown;
    } cases[] = {{Destination::insights, window.insightsScreen()},
                 {Destination::recurringBills, window.recurringBillsScreen()},
                 {Destination::receipts, window.receiptsArea()}};
    for (const auto& next : cases) {
        model_->setDestination(next.destination);
        EXPECT_EQ(window.detailContent(), next.shown);
        EXPECT_EQ(window.inspectorPanel()->isVisible(), next.destination == Destination::receipts);
        EXPECT_TRUE(model_->showsInspector()) << "the other screens leave the flag alone";
    }

    model_->setShowsInspector(false);
    EXPECT_FALSE(window.inspectorPanel()->isVisible());
    // A trip to another screen and back with the flag down. Returning to the receipts must go by
    // the flag and not simply show the panel again.
    model_->setDestination(LibraryModel::Destination::insights);
    model_->setDestination(Destination::receipts);
    EXPECT_FALSE(window.inspectorPanel()->isVisible());
}

TEST_F(LibraryWindowTest, thePreviewPaneFollowsItsFlagWithItsRememberedHeight)
{
    // Stored before the window exists, so that 300 can only come from the remembered value being
    // read.
    defaults_->setValue(QStringLiteral("previewPaneHeight"), 300);
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    // Off and on again, so the height is checked after the pane has been hidden once. The check
    // below allows 8 pixels either way, 292 to 308, as a splitter shares out its space and need
    // not hit a height exactly.
    model_->setShowsPreviewPane(false);
    EXPECT_FALSE(window.previewPane()->isVisible());
    model_->setShowsPreviewPane(true);
    EXPECT_TRUE(window.previewPane()->isVisible());
    EXPECT_NEAR(window.previewPane()->height(), 300, 8);
    // A missing key counts as false here, so the check also fails if the flag was never written.
    EXPECT_TRUE(defaults_->boolean(QStringLiteral("showsPreviewPane")).value_or(false));
}

TEST_F(LibraryWindowTest, columnsKeepTheirWidthsWithinTheirLimits)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.resize(1400, 800);
    window.show();
    QCoreApplication::processEvents();
    // The sidebar must open at exactly its ideal width, while the inspector further down is only
    // held between its minimum and maximum. The event turn above lets the layout settle first;
    // widths read earlier could be provisional.
    EXPECT_EQ(window.sidebarColumn()->width(), LibraryWindow::sidebarWidths.ideal);
    EXPECT_EQ(window.sidebarColumn()->minimumWidth(), LibraryWindow::sidebarWidths.minimum);
    EXPECT_EQ(window.sidebarColumn()->maximumWidth(), LibraryWindow::sidebarWidths.maximum);
    EXPECT_EQ(window.inspectorPanel()->minimumWidth(), LibraryWindow::inspectorWidths.minimum);
    EXPECT_EQ(window.inspectorPanel()->maximumWidth(), LibraryWindow::inspectorWidths.maximum);
    EXPECT_GE(window.inspectorPanel()->width(), LibraryWindow::inspectorWidths.minimum);
    EXPECT_LE(window.inspectorPanel()->width(), LibraryWindow::inspectorWidths.maximum);

    // However wide the window grows, the sidebar stays within its limit.
    window.resize(2600, 800);
    QCoreApplication::processEvents();
    EXPECT_LE(window.sidebarColumn()->width(), LibraryWindow::sidebarWidths.maximum);
}

TEST_F(LibraryWindowTest, aWindowWithoutACoordinatorTakesNoFilesAndShowsNoImportAlert)
{
    // A null coordinator is a valid argument: the window then has nowhere to send files, so it
    // must refuse drops, and a direct call of showRejectedFiles() must return without raising an
    // alert.
    LibraryWindow window(*model_, *actions_, nullptr);
    window.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("a.pdf")))});
    EXPECT_FALSE(window.acceptDrops());
    window.showRejectedFiles();
    QCoreApplication::processEvents();
    EXPECT_TRUE(openAlerts(window).isEmpty());
    EXPECT_EQ(window.detailContent(), window.receiptsArea());
}

TEST_F(LibraryWindowTest, theImportAlertSaysForEachRefusedFileWhyItWasRefused)
{
    using Reason = capture::IntakeFile::Refusal::Reason;
    // Shared by the single-reason and the mixed case. Expected name lists are joined with QLocale,
    // not with a fixed comma, so the test holds under whatever default locale it runs.
    const QString onlyKinds = QStringLiteral("Only photos, PDFs and emails up to 100 MB can be imported: ");
    // Each case gives refusals and the exact message for them. In the last one huge.pdf and
    // big.png are too large and a.txt, between them, is of an unknown kind. Refusals are grouped
    // by reason, so the message has two lines: the one for size with both names, then the one for
    // kinds with a.txt.
    const struct {
        const char* name;
        QList<capture::IntakeFile::Refusal> refused;
        QString message;
    } cases[] = {
        {"of no kind taken: the one sentence for it",
         {{QStringLiteral("a.txt"), Reason::unknownKind, {}},
          {QStringLiteral("b.zip"), Reason::unknownKind, {}}},
         onlyKinds + QLocale().createSeparatedList({QStringLiteral("a.txt"), QStringLiteral("b.zip")})},
        {"too large",
         {{QStringLiteral("scan.pdf"), Reason::tooLarge, {}}},
         QStringLiteral("Larger than 100 MB: scan.pdf")},
        {"no regular file",
         {{QStringLiteral("pipe"), Reason::notRegularFile, {}}},
         QStringLiteral("Not a file (a folder, a pipe or a device): pipe")},
        {"unreadable, with the system's words",
         {{QStringLiteral("secret.pdf"), Reason::unreadable, QStringLiteral("Permission denied")}},
         QStringLiteral("Couldn’t be read: secret.pdf (Permission denied)")},
        {"no message after all",
         {{QStringLiteral("Email"), Reason::notAMessage, {}}},
         QStringLiteral("Not a readable email message: Email")},
        {"a message not rendered, with why",
         {{QStringLiteral("order.eml"), Reason::emailNotRendered,
           QStringLiteral("the page did not finish loading in time")}},
         QStringLiteral(
             "Email couldn’t be made into a PDF: order.eml (the page did not finish loading in time)")},
        {"a message given to attach",
         {{QStringLiteral("order.eml"), Reason::emailNotAttachable, {}}},
         QStringLiteral("Emails become receipts of their own and can’t be added to one: order.eml")},
        {"several reasons: a line each, in the order first met",
         {{QStringLiteral("huge.pdf"), Reason::tooLarge, {}},
          {QStringLiteral("a.txt"), Reason::unknownKind, {}},
          {QStringLiteral("big.png"), Reason::tooLarge, {}}},
         QStringLiteral("Larger than 100 MB: ") +
             QLocale().createSeparatedList({QStringLiteral("huge.pdf"), QStringLiteral("big.png")}) +
             QStringLiteral("\n") + onlyKinds + QStringLiteral("a.txt")},
    };
    // The message is built by a static function, so the wording is checked without a window or an
    // event loop.
    for (const auto& c : cases)
        EXPECT_EQ(LibraryWindow::rejectedFilesMessage(c.refused), c.message) << c.name;

    // The alert shows the message as plain text.
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();
    // A file name may contain markup. The text check alone would pass even if the box drew the
    // name in bold, since text() returns the raw string; the check of the format is what rules
    // that out.
    capture_->reportRefused({{QStringLiteral("<b>pipe</b>"), Reason::notRegularFile, {}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAlerts(window).size() == 1; }, 5000));
    EXPECT_EQ(openAlerts(window).front()->text(),
              QStringLiteral("Not a file (a folder, a pipe or a device): <b>pipe</b>"));
    EXPECT_EQ(openAlerts(window).front()->textFormat(), Qt::PlainText);
}

TEST_F(LibraryWindowTest, theImportAlertNamesTheRefusedFilesAsOneListAndOkForgetsThem)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();
    capture_->reportRefused(
        {{QStringLiteral("notes.txt"), capture::IntakeFile::Refusal::Reason::unknownKind, {}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAlerts(window).size() == 1; }, 5000));
    QMessageBox* alert = openAlerts(window).front();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Some files were not imported"));
    EXPECT_EQ(alert->text(),
              QStringLiteral("Only photos, PDFs and emails up to 100 MB can be imported: notes.txt"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // OK must clear the coordinator's list as well as close the box. With the names still there
    // the alert could be raised again, which is why both are checked after an event turn.
    alert->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture_->rejectedFiles().isEmpty());
    EXPECT_TRUE(openAlerts(window).isEmpty()) << "the alert does not come back by itself";
}

// Two windows with separate models share one SaveStatus. The test does not care which of them
// shows the alert, only that there is one in total and that the flag and the alert go up and down
// together, from whichever side the change comes.
TEST_F(LibraryWindowTest, aSaveFailureIsOneAlertForEveryWindowAndNotNowClosesIt)
{
    auto otherModel = makeModel();
    auto otherActions = makeActions(*otherModel);
    LibraryWindow first(*model_, *actions_, capture_.get());
    LibraryWindow second(*otherModel, *otherActions, nullptr);
    first.show();
    second.show();
    // Counts over both windows at each call, so a stale list is never compared.
    const auto alerts = [&] { return openAlerts(first) + openAlerts(second); };
    SaveStatus& status = SaveStatus::shared();
    // The status is the process's: start from a quiet one, whatever ran before.
    status.setShowsAlert(false);
    status.setShowsAlert(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().size() == 1; }, 5000));
    // The wait ends as soon as one alert is seen. This further turn gives the other window the
    // chance to raise a second one before the count is taken again.
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts().size(), 1) << "one alert, not one per window";
    QMessageBox* alert = alerts().front();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tallyworth couldn’t save your changes"));
    // Nothing failed for real here, so the parentheses stay empty.
    EXPECT_EQ(alert->text(),
              QStringLiteral("Your latest changes are kept in this window but not saved yet. Make "
                             "sure the disk has free space, then try again. ()"));
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Try Again"));

    alert->reject(); // "Not Now" or Escape
    QCoreApplication::processEvents();
    EXPECT_FALSE(status.showsAlert());
    EXPECT_TRUE(alerts().isEmpty());

    // "Try Again" retries: nothing is left unsaved, so the alert stays away.
    status.setShowsAlert(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().size() == 1; }, 5000));
    alerts().front()->defaultButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(status.showsAlert());
    EXPECT_FALSE(status.hasFailures());
    EXPECT_TRUE(alerts().isEmpty());

    // Taken down from elsewhere, the alert closes.
    status.setShowsAlert(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().size() == 1; }, 5000));
    // The opposite direction to the button cases: the flag drops first and the open box has to
    // follow, without anyone answering it.
    status.setShowsAlert(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts().isEmpty(); }, 5000));
}

// The window showing the save-failure alert goes (a library file's window
// closing): the alert moves to another library window, and with none left
// it is no longer asked for, so that a later failure shows again.
TEST_F(LibraryWindowTest, theSaveFailureAlertFollowsToAnotherWindowWhenItsWindowGoes)
{
    auto otherModel = makeModel();
    auto otherActions = makeActions(*otherModel);
    // Held by pointer, so that each window can be destroyed at a chosen moment while the test goes
    // on.
    auto first = std::make_unique<LibraryWindow>(*model_, *actions_, capture_.get());
    auto second = std::make_unique<LibraryWindow>(*otherModel, *otherActions, nullptr);
    first->show();
    second->show();
    // Makes the first window the active one, so the alert is expected there. The test needs to
    // know its place, because it then destroys exactly the window that shows it.
    QApplication::setActiveWindow(first.get());
    SaveStatus& status = SaveStatus::shared();
    status.setShowsAlert(false);
    status.setShowsAlert(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAlerts(*first).size() == 1; }, 5000));
    EXPECT_TRUE(openAlerts(*second).isEmpty());

    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAlerts(*second).size() == 1; }, 5000))
        << "the alert shows in the window that is left";
    EXPECT_TRUE(status.showsAlert());

    // The last window goes with it up: nothing asks for it any more, and
    // the next failure shows in the next window.
    second.reset();
    // Checked with no event turn after the reset: the flag has to be lowered while the last window
    // is being destroyed. Were it still up, the setShowsAlert(true) below would be no change, and
    // the next window might never hear of the failure.
    EXPECT_FALSE(status.showsAlert());
    LibraryWindow next(*model_, *actions_, capture_.get());
    next.show();
    status.setShowsAlert(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAlerts(next).size() == 1; }, 5000));
    // The status outlives this test, so the alert is answered and the flag seen to be down before
    // leaving.
    openAlerts(next).front()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(status.showsAlert());
}

// A drag of more receipts than a drop reads does not start and says why,
// rather than landing as nothing.
TEST_F(LibraryWindowTest, aDragOfTooManyReceiptsIsNotStartedAndSaysWhy)
{
    auto receipt = core::Receipt::make(foundation::Decimal(3), QStringLiteral("USD"));
    model_->mainContext().insert(receipt);
    ASSERT_TRUE(model_->mainContext().save().ok());
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();

    QSet<QUuid> selected{receipt->id()};
    // Nothing is selected yet, so this drag stands for the one receipt and is well under the
    // limit.
    EXPECT_TRUE(actions_->dragItemProvider(receipt)) << "a drag of one starts";
    // Runs until the set holds one more than the limit. The message below speaks of 100,000, so
    // that is 100,001 ids. The receipt's own id stays in the set, which makes the dragged row part
    // of the selection; the others are random and have no receipts behind them, since only the
    // number matters.
    while (selected.size() <= maximumReceiptDragIDs)
        selected.insert(QUuid::createUuid());
    model_->setSelection(selected);
    EXPECT_FALSE(actions_->dragItemProvider(receipt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAlerts(window).size() == 1; }, 5000));
    EXPECT_EQ(openAlerts(window).front()->text(), QStringLiteral("Too many receipts to drag"));
    EXPECT_EQ(openAlerts(window).front()->informativeText(),
              QStringLiteral("A drag takes at most 100,000 receipts. Select fewer, or file them with the "
                             "receipt menus."));
    openAlerts(window).front()->accept();
    QCoreApplication::processEvents();
}

// A book deleted meanwhile (by an agent): its menu's "Edit Book…" opens no
// "New Book", and "Delete Book…" no question about a book without a name.
TEST_F(LibraryWindowTest, theBookMenusDoNothingForABookDeletedMeanwhile)
{
    auto book = core::Book::make(QStringLiteral("Taxes 2025"), 2025);
    model_->mainContext().insert(book);
    ASSERT_TRUE(model_->mainContext().save().ok());
    const QUuid id = book->id();
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();
    // Looks for visible dialogs only, because a dialog that was closed can remain a child of the
    // window until it is deleted.
    const auto dialogs = [&] {
        QList<QDialog*> open;
        for (QDialog* dialog : window.findChildren<QDialog*>()) {
            if (dialog->isVisible())
                open << dialog;
        }
        return open;
    };
    // Still there: the editor opens on it.
    Q_EMIT window.sidebar()->editBookRequested(id);
    // The count is taken straight after the signal, so the editor has to open without blocking the
    // handler. A dialog run in its own loop would keep the emit from returning.
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_EQ(dialogs().front()->windowTitle(), QStringLiteral("Edit Book"));
    dialogs().front()->reject();
    QCoreApplication::processEvents();

    {
        // A second context on the same container plays the other writer. It deletes its own
        // fetched copy and saves, so the window's model has to learn of the loss from outside. The
        // braces end that context before the menus are tried.
        objectstore::ModelContext agent(*container_);
        auto gone = agent.fetch<core::Book>(
            objectstore::FetchDescriptor::of<core::Book>(core::Book::idPredicate(id)));
        ASSERT_TRUE(gone && gone->size() == 1);
        agent.deleteObject(gone->front());
        ASSERT_TRUE(agent.save().ok());
    }
    QCoreApplication::processEvents();
    // The id is now stale, as it would be from a menu opened before the deletion. Both requests
    // must look the book up again and give up quietly when it is not found.
    Q_EMIT window.sidebar()->editBookRequested(id);
    Q_EMIT window.sidebar()->deleteBookRequested(id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs().isEmpty()) << (dialogs().isEmpty()
                                             ? ""
                                             : dialogs().front()->windowTitle().toStdString());
    auto books = model_->mainContext().fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
    ASSERT_TRUE(books.ok());
    EXPECT_TRUE(books->isEmpty()) << "no book was made";
}

TEST_F(LibraryWindowTest, whatsNewShowsWhileAskedAndClosingItByAnyMeansMarksTheVersionSeen)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();
    // Searched afresh on each call, because each round gets a new sheet. The wait for it to be
    // gone at the end of a round therefore needs the object to be destroyed, not just hidden.
    const auto sheet = [&] { return window.findChild<WhatsNewView*>(); };
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Continue");
        // Cleared in each round. Otherwise the value written after Continue would still be there
        // and the Escape round would pass without writing anything.
        defaults_->remove(QStringLiteral("whatsNewSeenVersion"));
        model_->setShowsWhatsNew(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() && sheet()->isVisible(); }, 5000));
        EXPECT_EQ(sheet()->size(), QSize(580, 640));
        QStringList titles;
        for (const WhatsNewView::Item& item : WhatsNewView::items())
            titles.append(item.title);
        EXPECT_EQ(titles,
                  (QStringList{QStringLiteral("Quillbin is now Tallyworth"), QStringLiteral("Libraries"),
                               QStringLiteral("Moving from Mariner Paperless?"),
                               QStringLiteral("Folders and smart folders"),
                               QStringLiteral("Document types and custom fields"), QStringLiteral("Returns"),
                               QStringLiteral("Also new")}));
        // Every item is on the sheet, its detail wrapped, never cut.
        for (const WhatsNewView::Item& item : WhatsNewView::items()) {
            // The detail is found by its complete text, so a shortened or altered label counts as
            // missing. The iterator is checked before it is used.
            const auto labels = sheet()->findChildren<QLabel*>();
            const auto detail = std::find_if(labels.begin(), labels.end(), [&](const QLabel* label) {
                return label->text() == item.detail;
            });
            ASSERT_NE(detail, labels.end()) << item.title.toStdString();
            EXPECT_TRUE((*detail)->wordWrap());
        }
        if (byEscape)
            QTest::keyClick(sheet(), Qt::Key_Escape);
        else
            sheet()->findChild<QPushButton*>(QStringLiteral("continueButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet(); }, 5000));
        EXPECT_FALSE(model_->showsWhatsNew());
        EXPECT_EQ(defaults_->text(QStringLiteral("whatsNewSeenVersion")), QStringLiteral("3.3"));
    }
}

TEST_F(LibraryWindowTest, theWindowPrintsWhenItsListHasRows)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    // The checks go through the command interface, which is all a menu needs to know of the
    // window.
    LibraryWindowCommands& commands = window;
    EXPECT_EQ(commands.commandsModel(), model_.get());
    EXPECT_FALSE(commands.canPrint()) << "nothing to print";
    auto receipt = core::Receipt::make(foundation::Decimal(), QStringLiteral("EUR"));
    model_->mainContext().insert(receipt);
    ASSERT_TRUE(model_->saveNow().ok());
    // The save does not promise that the rows are there at once; the list may be refilled on a
    // later turn, so printing is checked only once a row has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model_->rows().empty(); }, 5000));
    EXPECT_TRUE(commands.canPrint());
    model_->setDestination(LibraryModel::Destination::insights);
    EXPECT_FALSE(commands.canPrint()) << "Insights prints nothing of the list";
}

TEST_F(LibraryWindowTest, aReviewIsAskedForOnceWhenTheModelSaysSoNotForAFlagAlreadyUp)
{
    // Up before the window exists. The window must react to the flag rising and not to its value,
    // or each new window would ask again.
    model_->setAsksForReview(true);
    int asked = 0;
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.setRequestReview([&] { ++asked; });
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0) << "a window opened while the flag is up does not ask";

    model_->setAsksForReview(false);
    EXPECT_EQ(asked, 0);
    // Down and then up gives a real change. The callback is expected within this call, so the
    // count is read without an event turn; the window then lowers the flag itself and records the
    // app version it asked for.
    model_->setAsksForReview(true);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(model_->asksForReview());
    EXPECT_EQ(defaults_->text(QStringLiteral("review.lastAskedVersion")), ReviewPrompt::currentAppVersion());
}

TEST_F(LibraryWindowTest, aCreateRequestOpensItsSheetAndClosingItClearsTheRequest)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.show();
    for (const CreateRequest request : {CreateRequest::book, CreateRequest::tag, CreateRequest::category,
                                        CreateRequest::folder, CreateRequest::smartFolder}) {
        // The sheet must exist as soon as the call returns, and it blocks only its own window.
        // After reject() one event turn is allowed for the request to be cleared and the sheet to
        // go; if either stayed, the next request in the loop would start from a false state.
        model_->requestCreate(request);
        ASSERT_NE(window.createSheet(), nullptr);
        EXPECT_TRUE(window.createSheet()->isVisible());
        EXPECT_EQ(window.createSheet()->windowModality(), Qt::WindowModal);
        window.createSheet()->reject();
        QCoreApplication::processEvents();
        EXPECT_EQ(model_->createRequest(), std::nullopt);
        EXPECT_EQ(window.createSheet(), nullptr);
    }
    // Cleared from elsewhere, the sheet closes.
    model_->requestCreate(CreateRequest::book);
    ASSERT_NE(window.createSheet(), nullptr);
    model_->setCreateRequest(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.createSheet(), nullptr);
}

// A screen switched away from inside one of its menus or dialogs (a
// transfer ending, a desktop-search hit, a capture batch ending, or the
// menu's own "Show Receipt") goes once they have returned.
// Many files handed over at once, read while they come in: the list's
// selection follows the hand-over to the last file's receipt, also while
// readings move the rows about, as long as the person chooses nothing.
TEST_F(LibraryWindowTest, theSelectionFollowsAManyFileImportToItsLastReceiptWhileTheyAreRead)
{
    using Field = core::ExtractedReceipt::Field;
    using Source = core::ExtractedReceipt::Source;
    capture_->setUsesAppleIntelligence(false);
    // Replaces the reader by a stub in two steps: the first takes the number out of the file's
    // bytes, the second turns that number into fields. The readings are thus known in advance and
    // need no real recognition.
    capture_->setMakeExtractor([](core::RegionProfile, bool) {
        return CaptureCoordinator::Reader(
            [](const QByteArray& bytes, bool,
               const std::atomic_bool*) -> foundation::Result<CaptureCoordinator::Reader::Text, QString> {
                // Takes the two characters after the mark, so "SCAN 07" gives "07". The files
                // below pad their numbers to two digits for this.
                const qsizetype at = bytes.indexOf("SCAN ");
                return CaptureCoordinator::Reader::Text{
                    {QString::fromLatin1(bytes.mid(at + 5, 2))}, Source::pdfText, {}};
            },
            [](const CaptureCoordinator::Reader::Text& text) -> CaptureCoordinator::Reader::Outcome {
                // Each its own date, so that each reading moves its row.
                const int number = text.rows.value(0).toInt();
                // Number 7 becomes Shop 7, 2018-08-08 and 7.50. Month and day repeat together only
                // after 84 numbers, the least common multiple of 12 and 28, so the 60 files all
                // get different dates.
                core::ExtractedReceipt read;
                read.fields[Field::merchant] = {QStringLiteral("Shop %1").arg(number), 0.8, Source::rules};
                read.fields[Field::date] = {QStringLiteral("2018-%1-%2")
                                                .arg(1 + number % 12, 2, 10, QChar(u'0'))
                                                .arg(1 + number % 28, 2, 10, QChar(u'0')),
                                            0.8, Source::rules};
                read.fields[Field::total] = {QStringLiteral("%1.50").arg(number), 0.8, Source::rules};
                return read;
            });
    });
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.resize(1200, 800);
    window.show();
    QStringList paths;
    for (int i = 0; i < 60; ++i) {
        QFile file(dir_.filePath(QStringLiteral("scan-%1.pdf").arg(i, 2, 10, QChar(u'0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file object ends with each pass and closes the file, so the content is fully written
        // before the import opens it.
        file.write(testsupport::textLayerPdf({1}, "SCAN " + QByteArray::number(i).rightJustified(2, '0')));
        paths << file.fileName();
    }
    // Set up before the import starts, so that no early reading is missed.
    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    std::optional<CaptureCoordinator::IntakeResult> taken;
    capture_->importFiles(paths, {}, false, std::nullopt,
                          [&](const CaptureCoordinator::IntakeResult& result) { taken = result; });
    // Three things must have happened, in no fixed order: the hand-over reported its result,
    // attaching ended, and 60 readings came in. The callback writes to a local variable, so the
    // test has to stay here until it has run.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return taken && !capture_->isAttaching() && read.size() >= 60; }, 60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(taken->created.size(), 60);
    // The wait accepts 60 or more; this check rules out a file being read twice.
    EXPECT_EQ(read.size(), 60);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{taken->created.back()});
}

TEST_F(LibraryWindowTest, aScreenLeftFromInsideItsMenuOrFileDialogIsLetGoAfterwards)
{
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    const int year = calendar.components(foundation::Date::now()).year;
    auto phone = core::Merchant::make(QStringLiteral("Phone"));
    phone->setRepeatMonths(1);
    // A monthly bill running since January of last year has a line for the current month whatever
    // day the test runs on.
    phone->setRepeatsFrom(*calendar.date(year - 1, 1, 1));
    phone->setDefaultAmount(foundation::Decimal(40));
    model_->mainContext().insert(phone);
    auto paid = core::Receipt::make(foundation::Decimal(40), QStringLiteral("USD"));
    paid->setMerchant(phone);
    paid->setMerchantName(phone->name());
    const foundation::Date month = core::RecurringBills::startOfMonth(foundation::Date::now(), calendar);
    // One hour into the current month, with the period key of that same month. Together with the
    // merchant this makes the receipt the payment of the current line, which gives the received
    // row the menu cases look for.
    paid->setPurchaseDate(month.addingSeconds(3600));
    paid->setBillPeriod(core::RecurringBills::periodKey(month, calendar));
    model_->mainContext().insert(paid);
    ASSERT_TRUE(model_->saveNow().ok());
    model_->reload();

    LibraryWindow window(*model_, *actions_, capture_.get());
    window.resize(1200, 800);
    window.show();
    // Deletions put off with deleteLater() are not delivered by processEvents() at the loop level
    // they were posted from, so they are sent by type. Several rounds are made because handling
    // one event can post the next.
    const auto turns = [] {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    // Looked up on each use: the rows belong to a screen that is destroyed at the end of each
    // case, so a kept pointer would dangle.
    const auto receivedRow = [&]() -> BillRow* {
        for (BillRow* row : window.recurringBillsView()->rows()) {
            if (row->line().status == core::RecurringBills::Status::received)
                return row;
        }
        return nullptr;
    };
    // The event is sent, not posted, so the row handles it within this call. If the menu runs its
    // own loop, the call returns only once the menu has closed. A failed assertion in this helper
    // leaves just the helper, not the test.
    const auto openMenu = [&] {
        BillRow* row = receivedRow();
        ASSERT_TRUE(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row, &event);
    };
    const auto chooseFile = [&] {
        BillRow* row = receivedRow();
        ASSERT_TRUE(row);
        window.recurringBillsView()->openAddSheet(row->line());
        AddBillReceiptSheet* sheet = window.recurringBillsView()->addSheet();
        ASSERT_TRUE(sheet);
        for (auto* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Choose File…"))
                button->click();
        }
    };
    const auto switchAway = [&](QWidget*) { model_->setDestination(Destination::receipts); };
    // Hides the menu before triggering the entry, the order in which a real choice happens. The
    // entry itself is then what leaves the screen, from inside the menu's own handling.
    const auto showReceipt = [&](QWidget* shown) {
        auto* menu = qobject_cast<QMenu*>(shown);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Show Receipt")) {
                menu->hide();
                action->trigger();
            }
        }
    };
    const struct {
        const char* name;
        Destination screen;
        std::function<void()> open;
        // What is up once open: the menu, the dialog or the popup list.
        std::function<QWidget*()> shown;
        std::function<void(QWidget*)> during;
    } cases[] = {
        {"a line's menu, switched from outside", Destination::recurringBills, openMenu,
         [] { return QApplication::activePopupWidget(); }, switchAway},
        {"a line's menu, its Show Receipt", Destination::recurringBills, openMenu,
         [] { return QApplication::activePopupWidget(); }, showReceipt},
        {"the add sheet's file dialog", Destination::recurringBills, chooseFile,
         [&]() -> QWidget* { return window.findChild<QFileDialog*>(); }, switchAway},
        {"the Insights book list", Destination::insights,
         [&] { window.insightsView()->findChild<QComboBox*>(QStringLiteral("bookPicker"))->showPopup(); },
         [] { return QApplication::activePopupWidget(); }, switchAway},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        model_->setDestination(test.screen);
        // A guarded pointer turns null when its widget is destroyed, so the checks at the end can
        // tell a deleted screen from one that is merely hidden.
        QPointer<QWidget> screen = test.screen == Destination::insights
                                       ? static_cast<QWidget*>(window.insightsView())
                                       : static_cast<QWidget*>(window.recurringBillsView());
        ASSERT_TRUE(screen);
        if (test.screen == Destination::insights)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window.insightsView()->isWaiting(); }, 5000));
        QPointer<QWidget> shown;
        bool wasShown = false;
        bool ran = false;
        // Queued before open() is called, since a menu or a file dialog may hold that call in a
        // loop of its own. The timer then fires inside that loop, which is the situation under
        // test. If open() returns at once, the wait below runs the timer instead.
        QTimer::singleShot(0, &window, [&] {
            shown = test.shown();
            // Noted before the screen is left, because the guarded pointer may be null afterwards
            // and could no longer show that something had been open.
            wasShown = shown;
            if (shown)
                test.during(shown);
            // Turns the loop while the menu or dialog may still have calls on the stack. A screen
            // deleted too early would be destroyed under them here. The second round of turns,
            // after open() has returned, is where it may finally go.
            turns();
            ran = true;
        });
        test.open();
        // The timer's function refers to variables of this pass, so the pass must not end normally
        // before it has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
        turns();
        EXPECT_TRUE(wasShown) << "it was open when the screen was left";
        EXPECT_FALSE(screen) << "the screen is let go";
        EXPECT_FALSE(shown) << "and what it had open with it";
        EXPECT_EQ(window.detailContent(), window.receiptsArea());
        // Nothing may stay open, or the next case would take the leftover popup for its own.
        EXPECT_FALSE(QApplication::activePopupWidget());
    }
}

} // namespace
} // namespace qb::ui
