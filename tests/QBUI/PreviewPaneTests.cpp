// The preview pane below the list against a real library: its height rules
// and the stored height, what it shows for no, one and several selected
// receipts, the attachment control, pictures rendered off the GUI thread
// for their load key only, a PDF's pages fitted and turned, and opening the
// file.

#include "QBUI/AttachmentDisplay/AttachmentPreviewContent.h"
#include "QBUI/AttachmentDisplay/ListWithPreview.h"
#include "QBUI/AttachmentDisplay/PDFAttachmentView.h"
#include "QBUI/AttachmentDisplay/ReceiptPreviewPane.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "AttachmentDisplayFixture.h"
#include "PdfWriter.h"

#include <QAccessible>
#include <QBuffer>
#include <QImageWriter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using testsupport::pdf::pagesPdf;

// Parses as the application does but draws no PDF page.
class NoPagesParser final : public capture::FileParser {
public:
    std::optional<QImage> picture(const QByteArray& bytes, Content content, int maxPixelSize) override
    {
        // The picture, the page count and the summary are forwarded unchanged, so a PDF still
        // counts its pages and only drawing one of them fails.
        return m_parser.picture(bytes, content, maxPixelSize);
    }
    std::optional<QImage> pagePicture(const QByteArray&, Content, int, int) override { return std::nullopt; }
    int pageCount(const QByteArray& bytes, Content content) override
    {
        return m_parser.pageCount(bytes, content);
    }
    Summary summary(const QByteArray& bytes, Content content, int maxPixelSize, int jpegQuality) override
    {
        return m_parser.summary(bytes, content, maxPixelSize, jpegQuality);
    }

private:
    testsupport::InProcessFileParser m_parser;
};

// Page 1 of `view` fitted whole with 24 points free across and down.
void expectFirstPageFitted(const PDFAttachmentView& view, QSizeF page, const char* what)
{
    // Works in the viewport's size, so the check holds at whatever size the view has. With 524 by
    // 424 points of viewport, 500 by 400 are free, and a 200 by 400 page keeps its shape and comes
    // out 200 by 400.
    const QSize space = view.viewport()->size() - QSize(24, 24);
    const QSizeF fitted = page.scaled(QSizeF(space), Qt::KeepAspectRatio);
    const QRect shown = view.pageRect(0);
    // A page rectangle has whole coordinates while the fitted size need not, hence the tolerance
    // of 1 here and for the centre. Only the size and the horizontal centring are checked, not the
    // top edge.
    EXPECT_NEAR(shown.width(), fitted.width(), 1.0) << what;
    EXPECT_NEAR(shown.height(), fitted.height(), 1.0) << what;
    EXPECT_NEAR(shown.center().x(), view.viewport()->width() / 2.0, 1.0) << what;
}

TEST(ListWithPreviewHeights, followTheAreaWithoutChangingTheStoredHeight)
{
    using L = ListWithPreview;
    // The expected heights follow from two bounds: the pane leaves 160 points of the area and is
    // never under 140. An area of 450 allows 450 - 160 = 290. An area of 250 would allow only 90,
    // so the lower bound wins and gives 140. In the 900 area it is the stored 100 that is raised
    // to 140.
    struct Case {
        double area;
        double stored;
        double shown;
    } shown[] = {{600, 380, 380}, {450, 380, 290}, {250, 380, 140}, {900, 100, 140}, {2000, 380, 380}};
    for (const Case& test : shown)
        EXPECT_EQ(L::shownHeight(test.area, test.stored), test.shown) << test.area;
    // Dragging up 100 points from 380; far down; far up.
    EXPECT_EQ(L::draggedHeight(380, -100, 800), 480);
    // A positive distance is a drag down and shrinks the pane: 380 - 1000 is negative and becomes
    // 140. The opposite drag gives 1380, cut to 800 - 160 = 640.
    EXPECT_EQ(L::draggedHeight(380, 1000, 800), 140);
    EXPECT_EQ(L::draggedHeight(380, -1000, 800), 640);
    // A step is 40 points and ends at the same bounds: 380 + 40 = 420, 150 - 40 = 110 becomes 140,
    // and 630 + 40 = 670 becomes 640.
    EXPECT_EQ(L::steppedHeight(380, true, 800), 420);
    EXPECT_EQ(L::steppedHeight(150, false, 800), 140);
    EXPECT_EQ(L::steppedHeight(630, true, 800), 640);
}

class PreviewPaneTest : public testsupport::AttachmentDisplayFixture {
protected:
    // Makes a pane of fixed size on the fixture's model and waits until it is on screen. The pane
    // keeps to the test's scope, so it is destroyed before the fixture and its model. Set the
    // selection after this call: the tests rely on starting with none.
    std::unique_ptr<ReceiptPreviewPane> pane()
    {
        settle();
        auto made = std::make_unique<ReceiptPreviewPane>(*model_);
        made->resize(500, 380);
        made->show();
        // An ASSERT_ macro returns without a value and would not compile in a function that
        // returns a pointer, so a failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }
};

TEST_F(PreviewPaneTest, theDividerStoresTheDraggedHeightAndShrinkingDoesNot)
{
    const QString key = core::AppSettings::previewPaneHeightKey.toString();
    ListWithPreview area(new QWidget, new QWidget, *defaults_);
    area.resize(600, 800);
    area.setShowsPane(true);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_EQ(area.pane()->height(), 380);
    // The list gets what the pane and the 7 points of the divider leave: 413.
    EXPECT_EQ(area.list()->height(), 800 - 380 - 7);

    // Dragged 100 points up.
    QWidget* divider = area.divider();
    // Row 3 is the middle of the divider's 7 rows.
    const QPoint grip(50, 3);
    const std::optional<double> before = defaults_->real(key);
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, grip);
    // The event is built by hand so that it carries the held left button, which a drag needs. As
    // in any move, the button that caused it is none. Local and global positions name the same
    // point, 100 above the press, so either one gives the same distance.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() - 100),
                     divider->mapToGlobal(QPointF(grip.x(), grip.y() - 100)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &move);
    EXPECT_EQ(area.pane()->height(), 480);
    // Compared with the value read before the press, which may be no value at all, so the check
    // does not depend on a default having been written.
    EXPECT_EQ(defaults_->real(key), before) << "stored on release only";
    // The divider has moved up with the drag by now, so this local point lies higher on the screen
    // than the last move did. The height must still be 480: the release stores what the last move
    // gave and does not drag further.
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), grip.y() - 100));
    EXPECT_EQ(defaults_->real(key).value_or(0), 480);
    EXPECT_EQ(area.pane()->height(), 480);

    // A smaller window shows a smaller pane; the stored height stays.
    area.resize(600, 450);
    // 450 - 160 = 290. The stored 480 is only limited for display, which is why it returns when
    // the area is 800 high again.
    EXPECT_EQ(area.pane()->height(), 290);
    EXPECT_EQ(defaults_->real(key).value_or(0), 480);
    area.resize(600, 800);
    EXPECT_EQ(area.pane()->height(), 480);

    // The arrow keys step by 40 points; another area reads the stored height.
    divider->setFocus();
    // Down moves the divider down and so shrinks the pane: 480 - 40 = 440.
    QTest::keyClick(divider, Qt::Key_Down);
    EXPECT_EQ(defaults_->real(key).value_or(0), 440);
    EXPECT_EQ(divider->accessibleDescription(), QStringLiteral("440 points"));
    // To assistive technology: the height as its value, stepped by 40.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(divider);
    ASSERT_TRUE(element && element->valueInterface() && element->actionInterface());
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Preview divider"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("440 points"));
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(defaults_->real(key).value_or(0), 480);
    // A value set from outside is held to the same bounds, so 100 is stored as 140. The increase
    // then starts from 140 and gives 180, and of the two decreases after it the second has no
    // effect.
    element->valueInterface()->setCurrentValue(100);
    EXPECT_EQ(defaults_->real(key).value_or(0), 140);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(defaults_->real(key).value_or(0), 180);
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(defaults_->real(key).value_or(0), 140);
    // Leaves a height other than the 380 an area starts with, so the next area can only show 440
    // by reading the stored value.
    element->valueInterface()->setCurrentValue(440);
    ListWithPreview again(new QWidget, new QWidget, *defaults_);
    again.resize(600, 800);
    again.setShowsPane(true);
    // This area is never shown, so its heights must be right without a show event.
    EXPECT_EQ(again.pane()->height(), 440);
    again.setShowsPane(false);
    // Without the pane the divider takes no room either: the list has all 800 points.
    EXPECT_EQ(again.list()->height(), 800);
}

TEST_F(PreviewPaneTest, showsOnePickedFileOrAPlaceholderForNoneOrSeveral)
{
    const auto none = add(std::nullopt, {});
    const auto three =
        add(std::nullopt, {testsupport::solidPhoto(Qt::red), testsupport::solidPhoto(Qt::green),
                           testsupport::solidPhoto(Qt::blue)});
    const auto one = add(std::nullopt, {testsupport::solidPhoto(Qt::yellow)});
    auto view = pane();
    EXPECT_EQ(view->content(), ReceiptPreviewPane::Content::noSelection);
    EXPECT_EQ(view->placeholderText(), QStringLiteral("Select a receipt to see its file here."));

    // With several receipts selected the count is shown, even though one of them has a file.
    model_->setSelection({none->id(), one->id()});
    EXPECT_EQ(view->placeholderText(), QStringLiteral("2 receipts selected"));
    model_->setSelection({none->id()});
    EXPECT_EQ(view->placeholderText(), QStringLiteral("No attachment"));

    model_->setSelection({one->id()});
    EXPECT_EQ(view->content(), ReceiptPreviewPane::Content::attachment);
    // A single file needs no choice, so the control has no segments at all rather than one.
    EXPECT_EQ(view->segmentCount(), 0);

    // The expected order is taken from orderedAttachments() and not from the order of the files
    // passed to add().
    const auto ids = [](const std::shared_ptr<core::Receipt>& receipt) {
        QList<QUuid> list;
        for (const auto& attachment : capture::AttachmentActions::orderedAttachments(*receipt))
            list << attachment->id();
        return list;
    };
    model_->setSelection({three->id()});
    EXPECT_EQ(view->segmentCount(), 3);
    EXPECT_EQ(view->shownAttachment(), ids(three)[0]);
    view->chooseSegment(1);
    EXPECT_EQ(view->shownAttachment(), ids(three)[1]);
    // Goes to another receipt and back. If the chosen segment were kept, the second file would
    // show again.
    model_->setSelection({one->id()});
    model_->setSelection({three->id()});
    EXPECT_EQ(view->shownAttachment(), ids(three)[0]) << "a new selection starts at the first file";
}

TEST_F(PreviewPaneTest, thePictureIsRenderedForItsLoadKeyAndTheThumbnailStandsInMeanwhile)
{
    const auto receipt = add(std::nullopt, {testsupport::solidPhoto(Qt::darkCyan, QSize(600, 800))});
    auto view = pane();
    model_->setSelection({receipt->id()});
    // The picture is rendered off the GUI thread, so it can be checked only after waiting for that
    // work.
    settle();
    AttachmentPreviewContent& content = view->preview();
    ASSERT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
    EXPECT_EQ(content.shownImage().size(), QSize(600, 800));

    // A quarter turn is another key: the old picture is not shown meanwhile.
    const auto attachment = capture::AttachmentActions::orderedAttachments(*receipt).first();
    const QString before = content.currentKey();
    attachment->setRotationQuarterTurns(1);
    ASSERT_TRUE(model_->mainContext().save().ok());
    // Delivers the change to the pane without waiting for the new picture, so the state in between
    // can be seen.
    QCoreApplication::processEvents();
    EXPECT_NE(content.currentKey(), before);
    EXPECT_NE(content.showing(), AttachmentPreviewContent::Showing::picture);
    settle();
    ASSERT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
    // A quarter turn swaps the sides, which shows that the new picture was rendered turned.
    EXPECT_EQ(content.shownImage().size(), QSize(800, 600));

    // The revision of edits in Preview is part of the key.
    const QString turned = content.currentKey();
    view->setEditRevision(3);
    EXPECT_TRUE(content.currentKey().endsWith(QStringLiteral("-3")));
    EXPECT_NE(content.currentKey(), turned);
    settle();
    EXPECT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
}

TEST_F(PreviewPaneTest, thePictureIsSmoothedOnceForTheSizeItIsDrawnAt)
{
    // Fitted into 496 points high it is 350.8 wide: rounding and truncating differ.
    const auto receipt = add(std::nullopt, {testsupport::solidPhoto(Qt::darkCyan, QSize(1000, 1414))});
    AttachmentPreviewContent content(container_);
    // The margin is added above and below, leaving exactly 496 points for the picture. The width
    // of 1000 is far more than it needs, so the height alone decides the scale.
    content.resize(1000, 496 + 2 * AttachmentPreviewContent::pictureMargin);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    content.setAttachment(capture::AttachmentActions::orderedAttachments(*receipt).first(), 0);
    settle();
    settle();
    ASSERT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
    // The count must be final when it is read, since a scaling still to come would look like a
    // second one. Requiring more than 0 keeps the last check from passing merely because nothing
    // was ever scaled.
    const int smoothed = content.rescaleCount();
    EXPECT_GT(smoothed, 0);
    // If one place took 351 as the width and another 350, the kept picture would never match the
    // drawn size and each paint would scale it again.
    content.repaint();
    settle();
    EXPECT_EQ(content.rescaleCount(), smoothed) << "drawn again at the same size";
}

TEST_F(PreviewPaneTest, aPdfShowsEveryPageInAColumnWithPageOneFittedAndTurned)
{
    // One and three quarter turns both lay the 200 by 400 page on its side, so both expect 400 by
    // 200.
    struct Case {
        int turns;
        QSizeF page;
    } cases[] = {{0, QSizeF(200, 400)}, {1, QSizeF(400, 200)}, {3, QSizeF(400, 200)}};
    for (const Case& test : cases) {
        const auto receipt = add(std::nullopt, {pagesPdf(3)});
        // Turned and saved before the pane exists, so the first load already has the rotation.
        capture::AttachmentActions::orderedAttachments(*receipt).first()->setRotationQuarterTurns(test.turns);
        ASSERT_TRUE(model_->mainContext().save().ok());
        auto view = pane();
        model_->setSelection({receipt->id()});
        settle();
        AttachmentPreviewContent& content = view->preview();
        ASSERT_EQ(content.showing(), AttachmentPreviewContent::Showing::pdfPages) << test.turns;
        EXPECT_EQ(content.accessibleName(), QStringLiteral("Receipt PDF"));
        PDFAttachmentView* pdf = content.pdfView();
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->geometry(), content.rect());
        EXPECT_EQ(pdf->pageCount(), 3);
        EXPECT_EQ(pdf->page(0).height() > pdf->page(0).width(), test.turns % 2 == 0)
            << "turned pages come out turned";
        expectFirstPageFitted(*pdf, test.page, "fitted");

        // Scrolled to the end, every page is drawn below the one before.
        pdf->verticalScrollBar()->setValue(pdf->verticalScrollBar()->maximum());
        settle();
        for (int i = 0; i < 3; ++i) {
            // The first page is included although the view now stands at the end, so a drawn page
            // must be kept after scrolling past it.
            EXPECT_FALSE(pdf->page(i).isNull()) << i;
            EXPECT_EQ(pdf->pageRect(i).size(), pdf->pageRect(0).size()) << i;
            if (i > 0) {
                EXPECT_GT(pdf->pageRect(i).top(), pdf->pageRect(i - 1).bottom()) << i;
            }
        }
        // Without a range to scroll, moving to the end above would have done nothing.
        EXPECT_GT(pdf->verticalScrollBar()->maximum(), 0);
    }
}

TEST_F(PreviewPaneTest, aPdfIsRefittedOnResizeAndMadeAgainOnlyForANewLoadKey)
{
    const auto receipt = add(QStringLiteral("Utility"), {pagesPdf(3)});
    auto view = pane();
    model_->setSelection({receipt->id()});
    settle();
    AttachmentPreviewContent& content = view->preview();
    // A QPointer turns null when its object is deleted. A plain pointer could not tell a kept view
    // from a new one made at the same address.
    const QPointer<PDFAttachmentView> first = content.pdfView();
    ASSERT_TRUE(first);
    const QSize before = first->pageRect(0).size();

    view->resize(700, 600);
    // Checked without waiting: the view is refitted within the resize itself.
    EXPECT_EQ(first->geometry(), content.rect());
    EXPECT_GT(first->pageRect(0).height(), before.height());
    expectFirstPageFitted(*first, QSizeF(200, 400), "after a resize");

    // Another change to the receipt leaves the load key, and the view, as
    // they are.
    receipt->setMerchantName(QStringLiteral("Water Utility"));
    ASSERT_TRUE(model_->mainContext().save().ok());
    settle();
    // Hands over the same attachment and revision once more, which must not rebuild the view
    // either.
    content.setAttachment(capture::AttachmentActions::orderedAttachments(*receipt).first(), 0);
    EXPECT_EQ(content.pdfView(), first.data());
    EXPECT_EQ(content.showing(), AttachmentPreviewContent::Showing::pdfPages);

    // A new revision is a new key: a new view, page 1 drawn again.
    view->setEditRevision(1);
    // Null as soon as the call returns, so the old view does not linger until the event loop runs.
    EXPECT_TRUE(first.isNull());
    settle();
    EXPECT_EQ(content.showing(), AttachmentPreviewContent::Showing::pdfPages);
    ASSERT_TRUE(content.pdfView());
    EXPECT_FALSE(content.pdfView()->page(0).isNull());
}

TEST_F(PreviewPaneTest, theThumbnailStandsInUntilAPdfPageIsDrawn)
{
    const auto receipt = add(std::nullopt, {pagesPdf(2)});
    // Installed after add(), so the receipt is stored with the usual parser and only the pane
    // meets the one that draws no page.
    capture::FileParser::install(std::make_shared<NoPagesParser>());
    auto view = pane();
    model_->setSelection({receipt->id()});
    settle();
    AttachmentPreviewContent& content = view->preview();
    EXPECT_EQ(content.showing(), AttachmentPreviewContent::Showing::thumbnail);
    // The page view exists, since the pages could be counted, but it stays hidden while it has
    // nothing to show.
    ASSERT_TRUE(content.pdfView());
    EXPECT_TRUE(content.pdfView()->isHidden());
    // The name follows what is on show, so it is not yet "Receipt PDF".
    EXPECT_EQ(content.accessibleName(), QStringLiteral("Receipt image"));
}

TEST_F(PreviewPaneTest, aDoubleClickOpensTheWindowOrPreviewAndOpenViewerAlwaysTheWindow)
{
    const auto receipt = add(std::nullopt, {testsupport::solidPhoto(Qt::red)});
    auto view = pane();
    QList<QUuid> windows;
    QList<QUuid> previews;
    view->setOpeners(
        {[&](const QUuid& id) { windows << id; }, [&](const QUuid& id) { previews << id; }, {}, {}});
    model_->setSelection({receipt->id()});
    // Neither the shown attachment nor the double click below waits for the picture to be
    // rendered.
    const QUuid id = view->shownAttachment();
    QTest::mouseDClick(&view->preview(), Qt::LeftButton, Qt::NoModifier, view->preview().rect().center());
    EXPECT_EQ(windows, QList<QUuid>{id});
    // Changed while the pane is open: the setting is read at the double click, not when the pane
    // is made.
    model_->defaults().setValue(core::AppSettings::opensFilesInPreviewKey.toString(), true);
    QTest::mouseDClick(&view->preview(), Qt::LeftButton, Qt::NoModifier, view->preview().rect().center());
    EXPECT_EQ(previews, QList<QUuid>{id});
    // The accessibility action opens the window whatever the setting says.
    QAccessibleInterface* file = QAccessible::queryAccessibleInterface(&view->preview());
    ASSERT_TRUE(file && file->actionInterface());
    file->actionInterface()->doAction(QStringLiteral("Open Attachment"));
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(windows, (QList<QUuid>{id, id}));

    // A double click on a page of a PDF reaches the pane too.
    const auto bill = add(std::nullopt, {pagesPdf(2)});
    model_->setSelection({bill->id()});
    settle();
    ASSERT_EQ(view->preview().showing(), AttachmentPreviewContent::Showing::pdfPages);
    PDFAttachmentView* pdf = view->preview().pdfView();
    // The click goes to the widget that holds the pages, not to the preview around it, so it has
    // to be passed on. The setting is still on, so the bill's file is added to the previews.
    QTest::mouseDClick(pdf->widget(), Qt::LeftButton, Qt::NoModifier, pdf->pageRect(0).center());
    EXPECT_EQ(previews, (QList<QUuid>{id, view->shownAttachment()}));
}

} // namespace
} // namespace qb::ui
