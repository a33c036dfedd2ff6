// The attachment window against a real library: paging within a receipt and
// across the list's receipts (loading the list's next page), zoom limits,
// the subtitle, and every stored change (turns, crop, adding, removing) read
// back from the store in a context of its own; exporting the original; the
// crop editor's geometry and drags; PDF pages turned by the stored turns.

#include "QBUI/AttachmentDisplay/AttachmentViewer.h"
#include "QBUI/AttachmentDisplay/CropEditor.h"
#include "QBUI/AttachmentDisplay/PDFAttachmentView.h"
#include "QBUI/Help/HelpShortcut.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "FakeOpener.h"
#include "InProcessFileParser.h"
#include "LibraryFixture.h"
#include "PdfWriter.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <map>
#include <set>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReceiptAttachment;
namespace Actions = capture::AttachmentActions;
using Control = AttachmentViewer::Control;
using Display = AttachmentViewer::Display;

// Encodes a one-colour picture in memory. The tests recognise a picture by its pixel size, which
// JPEG keeps exactly, so sizes with unequal sides also show whether a quarter turn was applied.
QByteArray jpeg(QSize size, QColor colour = Qt::darkCyan)
{
    // A new QImage holds undefined pixels until it is filled.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array is the finished file once the writer
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

using testsupport::pdf::pagesPdf;

// Runs the viewer on a model whose main context records undo steps in `undo_`. Tests change things
// through the viewer or the main context, then read the result back through `stored` or
// `storedCount`, which use a separate context and so see what was saved rather than what is merely
// in memory.
class AttachmentViewerTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Stays installed for the whole test and is taken out again, by installing null, at the
        // end of TearDown.
        capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
        model_ = makeModel();
        // The context gets the address of a fixture member, so TearDown detaches it before the
        // model goes.
        model_->mainContext().setUndoManager(&undo_);
    }
    // Takes things down in order of dependence: the window first because it holds a raw pointer to
    // the model, then the undo manager's link, then the model, then the background work, and the
    // parser last.
    void TearDown() override
    {
        viewer_.reset();
        if (model_)
            model_->mainContext().setUndoManager(nullptr);
        // Tests may end with the model already gone, hence the check above; resetting an empty
        // pointer here does nothing.
        model_.reset();
        // Pictures still being drawn read the store: they finish before its
        // folder goes.
        testsupport::finishBackgroundWork();
        // Comes after the wait, so work that is still finishing does so with the parser in place.
        capture::FileParser::install(nullptr);
    }

    // A receipt dated `daysAgo` days back with the given files, saved.
    std::shared_ptr<Receipt> receipt(const QString& merchant, const QList<QByteArray>& files, int daysAgo = 0)
    {
        // Everything goes through the model's own context, so the viewer sees the same objects the
        // test holds and can observe later changes to them.
        auto& context = model_->mainContext();
        auto made = Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
        context.insert(made);
        made->setMerchantName(merchant);
        // A day is 86400 seconds, so `daysAgo` of 2 dates the receipt 172800 seconds back.
        // Different values give receipts a definite order in the list.
        made->setPurchaseDate(foundation::Date::now().addingSeconds(-86400.0 * daysAgo));
        // Files are attached in the order given, and tests rely on `orderedAttachments` returning
        // them in that order. All share the name "scan", so they are told apart by ID.
        for (const QByteArray& file : files)
            EXPECT_TRUE(Actions::attachData(file, QStringLiteral("scan"), *made).ok());
        // Without the save, `stored` and `storedCount` would not find the receipt, since they read
        // through another context.
        EXPECT_TRUE(context.save().ok());
        return made;
    }

    // Opens the window; what was done to the library before is no undo
    // step of it.
    AttachmentViewer& open(const QUuid& id)
    {
        // Making receipts may have recorded steps in `undo_`. With those cleared, a later
        // `canUndo()` of false proves that the viewer's own changes recorded none.
        undo_.removeAllActions();
        // The new window is built before the assignment destroys an earlier one, so after a second
        // call any reference returned by the first is dangling.
        viewer_ = std::make_unique<AttachmentViewer>(id, container_, model_.get());
        viewer_->resize(760, 900);
        viewer_->show();
        return *viewer_;
    }

    // Waits for the display to settle on something other than loading.
    bool settled(Display expected)
    {
        // Runs the event loop while waiting, which lets background results arrive. Returns at once
        // if the display is already the expected one, and false after ten seconds.
        return QTest::qWaitFor([&] { return viewer_->display() == expected; }, 10000);
    }

    // The attachment as saved, read in a fresh context.
    std::shared_ptr<ReceiptAttachment> stored(const QUuid& id)
    {
        // A new context has no memory of unsaved edits. It is kept in `fresh_` so that it outlives
        // this call along with the object returned; the next call to `stored` or `storedCount`
        // replaces it, so use a result before asking again.
        fresh_ = std::make_unique<objectstore::ModelContext>(*container_);
        const auto found = fresh_->fetch<ReceiptAttachment>(
            objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id)));
        // Null covers both a failed fetch and an attachment that is not in the store.
        return found && !found->isEmpty() ? found->first() : nullptr;
    }

    // Counts the files of a receipt as saved. A failed fetch or a missing receipt gives -1, which
    // keeps it distinct from 0, a receipt that is there but has no files.
    qsizetype storedCount(const QUuid& receiptID)
    {
        fresh_ = std::make_unique<objectstore::ModelContext>(*container_);
        const auto found = fresh_->fetch<Receipt>(
            objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(receiptID)));
        return found && !found->isEmpty() ? Actions::orderedAttachments(*found->first()).size() : -1;
    }

    // Declared before the model, so it is destroyed after it: members go in reverse order.
    foundation::UndoManager undo_;
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<AttachmentViewer> viewer_;
    // The context behind the latest `stored` or `storedCount` result.
    std::unique_ptr<objectstore::ModelContext> fresh_;
};

// Opens the last loaded row's file, so going on needs a row the list does not have yet.
TEST_F(AttachmentViewerTest, nextOnTheLastLoadedRowLoadsTheListsNextPageAndShowsTheFollowingReceipt)
{
    // Given more receipts than the list loads at once, each with a file
    const QByteArray small = jpeg(QSize(24, 32));
    // The receipts are built here rather than with `receipt()` so that one save covers all 205
    // instead of one save each.
    auto& context = model_->mainContext();
    for (int i = 0; i < 205; ++i) {
        auto made = Receipt::make(foundation::Decimal(i + 1), QStringLiteral("USD"));
        context.insert(made);
        // One day apart, so no two receipts share a date and the list's order is settled.
        made->setPurchaseDate(foundation::Date::now().addingSeconds(-86400.0 * i));
        ASSERT_TRUE(Actions::attachData(small, QStringLiteral("scan"), *made).ok());
    }
    ASSERT_TRUE(context.save().ok());
    model_->reload();
    // Waits on the count of matches, not on the rows, because the rows hold just the part loaded
    // so far.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->matchingCount() == 205; }, 5000));
    const qsizetype loaded = model_->rows().size();
    // If the list loaded everything at once there would be no next page, and the rest would prove
    // nothing.
    ASSERT_LT(loaded, 205);
    const auto last = model_->rows().last();
    auto& viewer = open(Actions::orderedAttachments(*last).first()->id());

    // Then Next is offered though no loaded row follows
    EXPECT_EQ(viewer.neighbour(1, false), nullptr);
    // The button has to go by the number of matches or the like, not by the loaded rows, or the
    // user would be stuck at the end of a page.
    EXPECT_TRUE(viewer.action(Control::next)->isEnabled());

    // When it is pressed
    viewer.action(Control::next)->trigger();

    // Then the next page of rows is loaded and the following receipt's file
    // is shown, with that receipt the only one selected
    ASSERT_GT(model_->rows().size(), loaded);
    // Rows loaded before fill indexes 0 to `loaded` - 1, so index `loaded` is the first row of the
    // new page. There is no wait after the trigger: the page must be loaded by the time it
    // returns.
    const auto following = model_->rows()[loaded];
    EXPECT_EQ(viewer.currentID(), Actions::orderedAttachments(*following).first()->id());
    // The selection moves along with the window instead of growing.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{following->id()});
}

// Walks from the first receipt's second file to the third receipt and back, ending on the first
// receipt's first file, so both ends of the list and both directions across the empty receipt are
// covered.
TEST_F(AttachmentViewerTest, pagingCrossesReceiptsSkippingThoseWithoutFiles)
{
    // Given three receipts in list order: two files, none, one file
    const auto first = receipt(QStringLiteral("Newest"), {jpeg(QSize(30, 40)), jpeg(QSize(40, 30))}, 1);
    receipt(QStringLiteral("Empty"), {}, 2);
    const auto third = receipt(QStringLiteral("Oldest"), {jpeg(QSize(30, 40))}, 3);
    model_->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->rows().size() == 3; }, 5000));
    // Confirms that the newest comes first; the steps below depend on it.
    ASSERT_EQ(model_->rows().first()->id(), first->id());
    const auto firstFiles = Actions::orderedAttachments(*first);
    // Starts on the second file, so that the very first Next has to leave the receipt.
    auto& viewer = open(firstFiles[1]->id());

    // Next from the last page of the first receipt skips the empty one
    viewer.showNext();
    EXPECT_EQ(viewer.currentID(), Actions::orderedAttachments(*third).first()->id());
    // The oldest receipt has one file and nothing follows it, so Next is off.
    EXPECT_FALSE(viewer.action(Control::next)->isEnabled());
    // Previous from there lands on the last page of the first receipt
    viewer.showPrevious();
    // Going back enters a receipt at its end, not at its first file.
    EXPECT_EQ(viewer.currentID(), firstFiles[1]->id());
    viewer.showPrevious();
    EXPECT_EQ(viewer.currentID(), firstFiles[0]->id());
    EXPECT_FALSE(viewer.action(Control::previous)->isEnabled());
    // After crossing to another receipt and back, the selection is again the receipt on show.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{first->id()});
}

// Zoom is a factor where 1.0 is the fitted size, held between 0.25 and 8.0.
TEST_F(AttachmentViewerTest, zoomStopsAtItsLimitsAndFitOrAnotherFileResetsIt)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(300, 400)), jpeg(QSize(300, 400))});
    const auto files = Actions::orderedAttachments(*made);
    auto& viewer = open(files[0]->id());
    ASSERT_TRUE(settled(Display::image));

    // Ten steps in must end exactly on the upper limit, so the last step is cut short or ignored
    // rather than overshooting it.
    for (int i = 0; i < 10; ++i)
        viewer.zoomIn();
    EXPECT_DOUBLE_EQ(viewer.zoom(), 8.0);
    viewer.fit();
    EXPECT_DOUBLE_EQ(viewer.zoom(), 1.0);
    // Counted from the 1.0 that `fit` has just restored, not from the upper limit.
    for (int i = 0; i < 7; ++i)
        viewer.zoomOut();
    EXPECT_DOUBLE_EQ(viewer.zoom(), 0.25);
    // The zoom is at 0.25 here, so reading 1.0 afterwards shows that it was reset by the change of
    // file.
    viewer.showNext();
    EXPECT_DOUBLE_EQ(viewer.zoom(), 1.0);
}

// The page count is added for the three-page PDF but not for the photo, whose subtitle ends after
// its position.
TEST_F(AttachmentViewerTest, titleAndSubtitleNameTheMerchantPositionAndPages)
{
    const auto made = receipt(QStringLiteral("Corner Cafe"), {jpeg(QSize(30, 40)), pagesPdf(3)});
    const auto files = Actions::orderedAttachments(*made);
    auto& viewer = open(files[0]->id());
    EXPECT_EQ(viewer.titleText(), QStringLiteral("Corner Cafe"));
    EXPECT_EQ(viewer.pageSubtitle(), QStringLiteral("Attachment 1 of 2"));
    viewer.showNext();
    EXPECT_EQ(viewer.pageSubtitle(), QStringLiteral("Attachment 2 of 2, 3 pages"));
    // Neither saved nor reopened: the title is worked out from the receipt as it is now, with
    // "Receipt" standing in for an absent merchant.
    made->setMerchantName(std::nullopt);
    EXPECT_EQ(viewer.titleText(), QStringLiteral("Receipt"));
}

// Turns are kept as a number of clockwise quarters from 0 to 3, written to the store within the
// call that makes them.
TEST_F(AttachmentViewerTest, turnsAreSavedAtOnceAndAreNoUndoStep)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(300, 400))});
    const QUuid id = Actions::orderedAttachments(*made).first()->id();
    auto& viewer = open(id);
    ASSERT_TRUE(settled(Display::image));
    EXPECT_EQ(viewer.picture().size(), QSize(300, 400));

    // One turn left from 0 wraps round to 3, the same as three turns right.
    viewer.action(Control::rotateLeft)->trigger();
    EXPECT_EQ(stored(id)->rotationQuarterTurns(), 3);
    EXPECT_FALSE(undo_.canUndo());
    // The picture is drawn again turned
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.picture().size() == QSize(400, 300); }, 10000));

    // Bytes changed elsewhere are drawn anew when asked
    Actions::orderedAttachments(*made).first()->blob()->setData(jpeg(QSize(200, 100)));
    // The new bytes are 200 by 100, and the stored three quarter turns still apply, so the redrawn
    // picture must be 100 by 200.
    ASSERT_TRUE(model_->mainContext().save().ok());
    viewer.redraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.picture().size() == QSize(100, 200); }, 10000));
    // The bytes were set through the main context, which may have recorded a step; clearing it
    // lets the last check speak for the turns alone.
    undo_.removeAllActions();

    // From 3 the turns go 0, 1, 2 and back to 3, so a count that did not wrap would show as 7.
    for (int i = 0; i < 4; ++i)
        viewer.rotate(1);
    EXPECT_EQ(stored(id)->rotationQuarterTurns(), 3);
    EXPECT_FALSE(undo_.canUndo());
}

// Takes one attachment through storing, keeping, dropping and resetting a crop. The order matters,
// as each part starts from the crop the previous one left in the store.
TEST_F(AttachmentViewerTest, cropDoneStoresTheRectangleResetClearsItAndATinyOneIsNotKept)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(400, 400))});
    const QUuid id = Actions::orderedAttachments(*made).first()->id();
    auto& viewer = open(id);
    ASSERT_TRUE(settled(Display::image));

    // Crop mode shows the editor and only Reset Crop and Done
    viewer.action(Control::crop)->trigger();
    // The crop editor is awaited like any other display, since entering crop mode need not show it
    // at once.
    ASSERT_TRUE(settled(Display::cropEditor));
    EXPECT_TRUE(viewer.action(Control::done)->isVisible());
    EXPECT_FALSE(viewer.action(Control::rotateLeft)->isVisible());
    EXPECT_FALSE(viewer.cropRect().has_value());
    // The rectangle is in fractions of the picture, not pixels: on 400 by 400 it starts at (100,
    // 200) and measures 200 by 100.
    viewer.setCropRect(QRectF(0.25, 0.5, 0.5, 0.25));
    viewer.action(Control::done)->trigger();

    auto saved = stored(id);
    // The four values are optional one by one, so their presence is asserted before they are
    // dereferenced.
    ASSERT_TRUE(saved->cropX() && saved->cropY() && saved->cropWidth() && saved->cropHeight());
    EXPECT_DOUBLE_EQ(*saved->cropX(), 0.25);
    EXPECT_DOUBLE_EQ(*saved->cropY(), 0.5);
    EXPECT_DOUBLE_EQ(*saved->cropWidth(), 0.5);
    EXPECT_DOUBLE_EQ(*saved->cropHeight(), 0.25);
    EXPECT_FALSE(viewer.isCropping());
    // Half of 400 wide and a quarter of 400 high, so the picture on show is cut to the crop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.picture().size() == QSize(200, 100); }, 10000));

    // Entering again starts from the stored crop; Done without a drag keeps it
    viewer.beginCrop();
    EXPECT_EQ(viewer.cropRect(), QRectF(0.25, 0.5, 0.5, 0.25));
    viewer.applyCrop();
    EXPECT_DOUBLE_EQ(*stored(id)->cropWidth(), 0.5);

    // A rectangle 1% wide is not stored
    viewer.beginCrop();
    // 0.01 of 400 pixels is 4 pixels wide. The height of 0.5 is ample, so one short side is enough
    // for the rectangle to be refused.
    viewer.setCropRect(QRectF(0.1, 0.1, 0.01, 0.5));
    viewer.applyCrop();
    // The crop stored earlier is gone as well: a tiny rectangle leaves the attachment with no crop
    // instead of falling back to the old one.
    EXPECT_FALSE(stored(id)->cropX().has_value());

    // Reset Crop clears a stored crop at once and leaves crop mode
    viewer.beginCrop();
    viewer.setCropRect(QRectF(0.1, 0.1, 0.5, 0.5));
    viewer.applyCrop();
    // The tiny rectangle had cleared the crop, so a new one is stored and checked here to give
    // Reset Crop something to clear.
    ASSERT_TRUE(stored(id)->cropX().has_value());
    viewer.beginCrop();
    viewer.action(Control::resetCrop)->trigger();
    EXPECT_FALSE(stored(id)->cropX().has_value());
    EXPECT_FALSE(viewer.isCropping());
    EXPECT_FALSE(undo_.canUndo());
}

// Turns and crops are stored without undo steps, so undoing and redoing the
// library's own steps around them goes past them and leaves them stored.
TEST_F(AttachmentViewerTest, undoAndRedoOfTheLibrarysStepsAroundATurnAndACropLeaveThemStored)
{
    // Unequal sides, so the final picture size shows the turn as well as the crop.
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(400, 200))});
    const QUuid id = Actions::orderedAttachments(*made).first()->id();
    auto& viewer = open(id);
    ASSERT_TRUE(settled(Display::image));
    made->setMerchantName(QStringLiteral("Corner Cafe"));
    ASSERT_TRUE(model_->saveNow().ok());
    // Ends the current undo group so the next change starts its own. Otherwise the merchant and
    // the notes could fall into one group and a single undo would take back both.
    undo_.closeAutomaticGroup();

    viewer.rotate(1);
    viewer.beginCrop();
    ASSERT_TRUE(settled(Display::cropEditor));
    viewer.setCropRect(QRectF(0.1, 0.2, 0.5, 0.4));
    viewer.applyCrop();
    undo_.closeAutomaticGroup();
    made->setNotes(QStringLiteral("Lunch"));
    ASSERT_TRUE(model_->saveNow().ok());
    undo_.closeAutomaticGroup();

    // Reads the store anew at each call. The fractions are compared within 1e-9 because they may
    // pass through arithmetic on the way to the store.
    const auto turnedAndCropped = [&] {
        const auto saved = stored(id);
        return saved && saved->rotationQuarterTurns() == 1 && saved->cropWidth() && saved->cropHeight() &&
               std::abs(*saved->cropWidth() - 0.5) < 1e-9 && std::abs(*saved->cropHeight() - 0.4) < 1e-9;
    };
    ASSERT_TRUE(turnedAndCropped());
    // Takes back the notes, the newest step; the turn and the crop lie between it and the
    // merchant's name.
    undo_.undo();
    EXPECT_EQ(made->notes(), std::nullopt);
    EXPECT_TRUE(turnedAndCropped());
    // Goes straight to the merchant's name, passing over the turn and the crop.
    undo_.undo();
    EXPECT_EQ(made->merchantName(), QStringLiteral("Cafe"));
    // Two steps were recorded in all, since `open` had cleared those from making the receipt.
    EXPECT_FALSE(undo_.canUndo());
    // Writes the undone state out, so an undo that had put back an old turn or crop in memory
    // would show up in the fresh read.
    ASSERT_TRUE(model_->saveNow().ok());
    EXPECT_TRUE(turnedAndCropped());
    undo_.redo();
    undo_.redo();
    EXPECT_EQ(made->merchantName(), QStringLiteral("Corner Cafe"));
    EXPECT_EQ(made->notes(), QStringLiteral("Lunch"));
    ASSERT_TRUE(model_->saveNow().ok());
    EXPECT_TRUE(turnedAndCropped());
    // The window shows the stored turn and crop: 200 by 400 turned, cut to
    // half its width and 40% of its height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.picture().size() == QSize(100, 160); }, 10000));
}

// Offers four paths, of which two can be attached: a photo and a PDF, with a bitmap and a file
// that does not exist between them.
TEST_F(AttachmentViewerTest, addingSavesTheSupportedFilesInOrderAndSkipsTheOthers)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(30, 40))});
    const QUuid first = Actions::orderedAttachments(*made).first()->id();
    auto& viewer = open(first);
    const QString photo = dir_.filePath(QStringLiteral("photo.jpg"));
    const QString bitmap = dir_.filePath(QStringLiteral("picture.bmp"));
    const QString document = dir_.filePath(QStringLiteral("bill.pdf"));
    const QString missing = dir_.filePath(QStringLiteral("gone.png"));
    for (const auto& [path, bytes] :
         {std::pair{photo, jpeg(QSize(50, 60))}, std::pair{document, pagesPdf(2)}}) {
        // The file closes at the end of each round, which flushes it to disk before the viewer
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A perfectly valid picture, so it is skipped for its format and not for damage.
    QImage(10, 10, QImage::Format_RGB32).save(bitmap, "BMP");

    // Connected before the call, so the signal cannot slip by unseen.
    QSignalSpy added(&viewer, &AttachmentViewer::attachmentsAdded);
    viewer.addAttachments({photo, bitmap, missing, document});
    ASSERT_TRUE(added.wait(10000));
    // The signal carries the number of files attached, not the number of paths given.
    EXPECT_EQ(added.first().first().toInt(), 2);

    // Saved at once, after the file that was there, in the order chosen
    ASSERT_EQ(storedCount(made->id()), 3);
    // Read again from the store, so the names and order checked are those saved.
    fresh_ = std::make_unique<objectstore::ModelContext>(*container_);
    const auto found =
        fresh_->fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(made->id())));
    const auto files = Actions::orderedAttachments(*found->first());
    EXPECT_EQ(files[1]->originalFilename(), QStringLiteral("photo.jpg"));
    EXPECT_EQ(files[2]->originalFilename(), QStringLiteral("bill.pdf"));
    // The page count is stored with the attachment when it is added.
    EXPECT_EQ(files[2]->pageCount(), 2);
    // The viewer stays on what it showed; the count grows
    EXPECT_EQ(viewer.currentID(), first);
    EXPECT_EQ(viewer.pageSubtitle(), QStringLiteral("Attachment 1 of 3"));
}

// The first removal goes through the confirmation; the later two call `removeCurrent` directly,
// which does not ask.
TEST_F(AttachmentViewerTest, removingTheSecondOfThreeShowsTheFirstAndRemovingTheLastClosesTheWindow)
{
    const auto made =
        receipt(QStringLiteral("Cafe"), {jpeg(QSize(30, 40)), jpeg(QSize(40, 30)), jpeg(QSize(50, 50))});
    const auto files = Actions::orderedAttachments(*made);
    auto& viewer = open(files[1]->id());

    // The confirmation asks first
    viewer.action(Control::removeAttachment)->trigger();
    // The trigger returns while the question is still open, so the box can be fetched and answered
    // from here.
    QMessageBox* confirmation = viewer.removeConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Remove this attachment?"));
    // Found by its text, as the order of buttons in a message box varies with the platform.
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : confirmation->buttons())
        if (button->text() == QStringLiteral("Remove Attachment"))
            remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();

    EXPECT_EQ(storedCount(made->id()), 2);
    EXPECT_FALSE(stored(files[1]->id()));
    // The file before the removed one is shown, not the one after it.
    EXPECT_EQ(viewer.currentID(), files[0]->id());
    EXPECT_FALSE(undo_.canUndo());

    // Removes the first file, then the third, which is by then the last one left; with nothing
    // more to show, the window closes.
    viewer.removeCurrent();
    viewer.removeCurrent();
    EXPECT_EQ(storedCount(made->id()), 0);
    EXPECT_FALSE(viewer.isVisible());
}

// Exports twice with one spy: first over an existing file, then onto a folder, which cannot become
// a file.
TEST_F(AttachmentViewerTest, exportWritesTheOriginalBytesAndAFailureIsToldAndLeavesTheTargetAlone)
{
    const QByteArray original = jpeg(QSize(64, 48));
    const auto made = receipt(QStringLiteral("Cafe"), {original});
    const QUuid id = Actions::orderedAttachments(*made).first()->id();
    auto& viewer = open(id);
    // The attachment was named "scan" without a suffix, so the suggested name gets its suffix from
    // the kind of file.
    EXPECT_TRUE(viewer.suggestedExportName().endsWith(QStringLiteral(".jpeg")));

    // A file already there is replaced by the original's bytes
    const QString target = dir_.filePath(QStringLiteral("out.jpeg"));
    {
        // The inner block closes this handle before the export replaces the file.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    QSignalSpy finished(&viewer, &AttachmentViewer::exportFinished);
    viewer.exportOriginalTo(target);
    ASSERT_TRUE(finished.wait(10000));
    // The signal carries the error text, empty on success. Taking the entry out leaves the spy
    // empty for the second export.
    EXPECT_TRUE(finished.takeFirst().first().toString().isEmpty());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Byte for byte equal, so the picture is not encoded a second time on its way out.
    EXPECT_EQ(written.readAll(), original);

    // A place that cannot be written: the failure is told, nothing is lost
    const QString folder = dir_.filePath(QStringLiteral("folder"));
    // The folder has something in it, so a careless removal of the target would be noticed below.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    viewer.exportOriginalTo(folder);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.takeFirst().first().toString().isEmpty());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    EXPECT_NE(viewer.findChild<QMessageBox*>(), nullptr);
}

TEST_F(AttachmentViewerTest, pdfPagesAreTurnedByTheStoredTurnsOnTopOfTheirOwnRotation)
{
    // Portrait pages that turn themselves a quarter, shown three quarters more
    const auto made = receipt(QStringLiteral("Utility"), {pagesPdf(2, 200, 400, 90)});
    const auto file = Actions::orderedAttachments(*made).first();
    file->setRotationQuarterTurns(3);
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto& viewer = open(file->id());
    ASSERT_TRUE(settled(Display::pdf));
    // One turn right and one back pass through the wrap, 3 to 0 and back to 3, so the stored value
    // ends where it began.
    viewer.rotate(1);
    viewer.rotate(-1);
    EXPECT_EQ(stored(file->id())->rotationQuarterTurns(), 3);
    ASSERT_TRUE(settled(Display::pdf));
    PDFAttachmentView* view = viewer.pdfView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pageCount(), 2);
    // Pages are drawn in the background and stay null until ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->page(0).isNull() && !view->page(1).isNull(); }, 10000));
    // Upright again: taller than wide, both pages
    EXPECT_LT(view->page(0).width(), view->page(0).height());
    EXPECT_LT(view->page(1).width(), view->page(1).height());
    // The pages are stacked downwards with the second wholly below the first.
    EXPECT_LT(view->pageRect(0).bottom(), view->pageRect(1).top());

    // A PDF offers paging, the turns and More only
    for (const Control c : {Control::zoomIn, Control::zoomOut, Control::fit, Control::crop})
        EXPECT_FALSE(viewer.action(c)->isVisible());
    for (const Control c : {Control::rotateLeft, Control::rotateRight, Control::more})
        EXPECT_TRUE(viewer.action(c)->isVisible());
}

TEST_F(AttachmentViewerTest, filesThatCannotBeShownAndAttachmentsThatAreGoneSaySo)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(30, 40))});
    const auto file = Actions::orderedAttachments(*made).first();
    // A real photo was attached first, so the record still describes a picture while its bytes can
    // no longer be decoded.
    file->blob()->setData(QByteArray("not a picture at all"));
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto& viewer = open(file->id());
    EXPECT_TRUE(settled(Display::cannotShow));
    EXPECT_TRUE(viewer.action(Control::rotateLeft)->isVisible());

    // Closes the first window; `viewer` must not be used from here on.
    viewer_.reset();
    auto& other = open(QUuid::createUuid());
    // Known as soon as the window opens, so nothing is waited for.
    EXPECT_EQ(other.display(), Display::notFound);
}

TEST(CropEditorTest, thePictureIsFittedAndCentredWithoutMargin)
{
    // The scale is the smaller of 1000/2000 and 1000/500, so 0.5: the picture becomes 1000 by 250,
    // with (1000 - 250) / 2 = 375 above it.
    EXPECT_EQ(CropEditor::pictureRect(QSizeF(1000, 1000), QSizeF(2000, 500)), QRectF(0, 375, 1000, 250));
    // Smaller pictures are enlarged: the scale is the smaller of 10 and 5, giving 500 by 500 with
    // 250 on either side.
    EXPECT_EQ(CropEditor::pictureRect(QSizeF(1000, 500), QSizeF(100, 100)), QRectF(250, 0, 500, 500));
}

TEST(CropEditorTest, dragsGiveRectanglesInsideThePictureWhateverTheirDirection)
{
    // The picture spans x from 100 to 500 and y from 0 to 200. In the first case x is held to 100
    // and 500, giving 0 and full width, while y from 50 to 150 gives 50/200 = 0.25 and a height of
    // 100/200 = 0.5.
    const QRectF shown(100, 0, 400, 200);
    struct Case {
        QPointF start;
        QPointF end;
        QRectF expected;
    };
    const Case cases[] = {
        {{0, 50}, {900, 150}, QRectF(0, 0.25, 1, 0.5)},        // left of it to beyond its right
        {{200, 50}, {400, 150}, QRectF(0.25, 0.25, 0.5, 0.5)}, // top left to bottom right
        {{400, 150}, {200, 50}, QRectF(0.25, 0.25, 0.5, 0.5)}, // bottom right to top left
        {{300, -40}, {300, 500}, QRectF(0.5, 0, 0, 1)},        // a line: zero wide
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropEditor::dragRect(c.start, c.end, shown), c.expected)
            << c.start.x() << "," << c.start.y();
}

TEST(CropEditorTest, aMovementShorterThanFourPointsLeavesTheRectangleAlone)
{
    // A widget cannot be built without an application object, and a plain TEST has no fixture to
    // provide one.
    testsupport::widgetApplication();
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    CropEditor editor(image, QRectF(0.1, 0.1, 0.5, 0.5));
    // 200 + 2 * 16 by 100 + 2 * 16, so the picture is shown at its own size and one pixel on
    // screen is one pixel of it.
    editor.resize(232, 132); // the picture fills the area inside the padding
    editor.show();
    const QRectF shown = editor.shownPictureRect();
    // The mouse positions below are worked out from this rectangle.
    ASSERT_EQ(shown, QRectF(16, 16, 200, 100));

    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(50, 50));
    // Moves 2 across and 1 down, about 2.2 points in length, so it counts as a click and not a
    // drag.
    QTest::mouseMove(&editor, QPoint(52, 51));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(52, 51));
    EXPECT_EQ(editor.crop(), QRectF(0.1, 0.1, 0.5, 0.5));

    // Attached after the short movement, so it counts signals of the real drag alone.
    QSignalSpy changed(&editor, &CropEditor::cropChanged);
    // From the picture's top left corner by 100 and 50 points: 100/200 and 50/100 give a rectangle
    // of half the width and half the height.
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(16, 16));
    QTest::mouseMove(&editor, QPoint(116, 66));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(116, 66));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(editor.crop(), QRectF(0, 0, 0.5, 0.5));
}

// The kept rectangle's edge stands out from the picture inside it on white
// paper as on a dark photo.
TEST(CropEditorTest, theRectanglesBorderShowsOnLightAndDarkPictures)
{
    testsupport::widgetApplication();
    // Mid grey is the awkward case, as neither a black nor a white line can differ from it by much
    // more than 127.
    for (const QColor paper : {QColor(Qt::white), QColor(Qt::black), QColor(128, 128, 128)}) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(paper);
        CropEditor editor(image, QRectF(0.25, 0.25, 0.5, 0.5));
        editor.resize(232, 132);
        ASSERT_EQ(editor.shownPictureRect(), QRectF(16, 16, 200, 100));
        const QImage drawn = editor.grab().toImage();
        // The rectangle is (66, 41) to (166, 91); look along its left edge
        // and its top edge, from the edge inwards.
        const int inside = qGray(drawn.pixel(116, 66));
        EXPECT_NEAR(inside, qGray(paper.rgb()), 2) << "the kept part is not darkened";
        int strongest = 0;
        int strongestTop = 0;
        for (int step = 0; step < 4; ++step) {
            // Keeps the greatest difference within four pixels of the edge, so the exact place of
            // the lines is left open. On white paper the white border adds nothing, so a darker
            // line has to be there too.
            strongest = std::max(strongest, std::abs(qGray(drawn.pixel(66 + step, 66)) - inside));
            strongestTop = std::max(strongestTop, std::abs(qGray(drawn.pixel(116, 41 + step)) - inside));
        }
        EXPECT_GE(strongest, 100) << qPrintable(paper.name());
        EXPECT_GE(strongestTop, 100) << qPrintable(paper.name());
        EXPECT_GE(qGray(drawn.pixel(66, 66)), 250) << "the white border stays";
    }
}

TEST_F(AttachmentViewerTest, escapeAndTheCloseKeysCloseTheWindow)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(30, 40))});
    const QUuid id = Actions::orderedAttachments(*made).first()->id();
    const struct {
        const char* name;
        QKeyCombination key;
    } cases[] = {
        {"Escape", QKeyCombination(Qt::Key_Escape)},
        {"Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
    };
    // Each key closes the window, so every round opens a new one.
    for (const auto& c : cases) {
        AttachmentViewer& viewer = open(id);
        QApplication::setActiveWindow(&viewer);
        // Qt delivers shortcuts to the active window, so the key is sent after activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer)) << c.name;
        QTest::keyClick(&viewer, c.key.key(), c.key.keyboardModifiers());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.isVisible(); }, 5000)) << c.name;
    }
}

TEST_F(AttachmentViewerTest, quickLookWithoutAProgramToOpenTheFileSaysSo)
{
    const auto made = receipt(QStringLiteral("Cafe"), {jpeg(QSize(30, 40))});
    auto& viewer = open(Actions::orderedAttachments(*made).first()->id());
    ASSERT_TRUE(settled(Display::image));
    for (const auto& c : testsupport::openerFailures) {
        // Lives for one round, so each failure is met with its own opener.
        testsupport::FakeOpener opener(c.installed, c.exitCode);
        viewer.action(Control::quickLook)->trigger();
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Sets `alert` as it looks, so the pointer is ready for the checks once the wait
                // succeeds. The alert must also be visible, not merely created.
                return (alert = viewer.findChild<QMessageBox*>(QStringLiteral("openFailureAlert"))) &&
                       alert->isVisible();
            },
            5000))
            << c.name;
        EXPECT_EQ(alert->text(), QStringLiteral("The file could not be opened")) << c.name;
        EXPECT_TRUE(alert->informativeText().contains(QString::fromUtf8(c.says))) << c.name;
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral(".jpeg")) ||
                    alert->informativeText().contains(QStringLiteral(".jpg")))
            << "the file is named: " << alert->informativeText().toStdString();
        alert->close();
        // Waits until the old alert is no longer a child of the viewer; otherwise the next round
        // could find it and check the wrong one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !viewer.findChild<QMessageBox*>(QStringLiteral("openFailureAlert")); }, 5000));
    }
}

} // namespace
} // namespace qb::ui

namespace qb::ui {
namespace {

// Compares the help and the viewer both ways: the listed bindings must match the actions'
// shortcuts, and each shortcut on an action in the window must appear among the listed keys.
TEST_F(AttachmentViewerTest, theHelpsShortcutsPageListsEveryKeyOfTheViewer)
{
    AttachmentViewer& viewer = open(receipt(QStringLiteral("Shop"), {jpeg(QSize(24, 32))})->id());
    using C = AttachmentViewer::Control;
    const std::map<KeyBinding, QAction*> actions{
        {KeyBinding::viewerPrevious, viewer.action(C::previous)},
        {KeyBinding::viewerNext, viewer.action(C::next)},
        {KeyBinding::viewerApplyCrop, viewer.action(C::done)},
        {KeyBinding::viewerZoomOut, viewer.action(C::zoomOut)},
        {KeyBinding::viewerFit, viewer.action(C::fit)},
        {KeyBinding::viewerZoomIn, viewer.action(C::zoomIn)},
        {KeyBinding::viewerRotateLeft, viewer.action(C::rotateLeft)},
        {KeyBinding::viewerRotateRight, viewer.action(C::rotateRight)},
        {KeyBinding::viewerCrop, viewer.action(C::crop)},
        {KeyBinding::viewerQuickLook, viewer.action(C::quickLook)},
        {KeyBinding::viewerClose, viewer.findChild<QAction*>(QStringLiteral("closeViewer"))},
    };
    QStringList listedKeys;
    std::set<KeyBinding> listed;
    for (const HelpShortcut& row : HelpShortcut::all()) {
        // One row can hold several keys, as in "A / B", which become two entries.
        listedKeys += row.keys.split(QStringLiteral(" / "));
        for (KeyBinding binding : row.bindings) {
            const auto found = actions.find(binding);
            // Bindings that belong to other parts of the program are passed over.
            if (found == actions.end())
                continue;
            listed.insert(binding);
            // A lookup by object name gives null if it finds nothing, so this is checked before
            // the action is used.
            ASSERT_TRUE(found->second);
            EXPECT_FALSE(found->second->shortcuts().isEmpty());
            EXPECT_EQ(found->second->shortcuts(), KeyBindings::of(binding)) << row.action.toStdString();
        }
    }
    // `listed` is a set, so a binding in two rows counts once; equal sizes mean that no binding in
    // the map is missing from the help.
    EXPECT_EQ(listed.size(), actions.size());
    // Searches children at any depth, so an action added to the viewer later with a key the help
    // does not list fails here. Actions without a shortcut pass.
    for (const QAction* action : viewer.findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts())
            EXPECT_TRUE(listedKeys.contains(key.toString(QKeySequence::NativeText)))
                << action->text().toStdString() << " " << key.toString().toStdString();
    }
}

} // namespace
} // namespace qb::ui
