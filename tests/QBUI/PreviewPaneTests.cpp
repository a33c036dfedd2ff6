// The preview pane below the list against a real library: its height rules
// and the stored height, what it shows for no, one and several selected
// receipts, the attachment control, pictures rendered off the GUI thread
// for their load key only, and opening the file.

#include "QBUI/AttachmentDisplay/AttachmentPreviewContent.h"
#include "QBUI/AttachmentDisplay/ListWithPreview.h"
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
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

QByteArray onePagePdf()
{
    testsupport::pdf::PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page =
        pdf.add("<< /Type /Page /Parent " + QByteArray::number(pages) + " 0 R /MediaBox [0 0 612 792] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    return pdf.build(catalog);
}

TEST(ListWithPreviewHeights, followTheAreaWithoutChangingTheStoredHeight)
{
    using L = ListWithPreview;
    struct Case {
        double area;
        double stored;
        double shown;
    } shown[] = {{600, 380, 380}, {450, 380, 290}, {250, 380, 140}, {900, 100, 140}, {2000, 380, 380}};
    for (const Case& test : shown)
        EXPECT_EQ(L::shownHeight(test.area, test.stored), test.shown) << test.area;
    // Dragging up 100 points from 380; far down; far up.
    EXPECT_EQ(L::draggedHeight(380, -100, 800), 480);
    EXPECT_EQ(L::draggedHeight(380, 1000, 800), 140);
    EXPECT_EQ(L::draggedHeight(380, -1000, 800), 640);
    EXPECT_EQ(L::steppedHeight(380, true, 800), 420);
    EXPECT_EQ(L::steppedHeight(150, false, 800), 140);
    EXPECT_EQ(L::steppedHeight(630, true, 800), 640);
}

class PreviewPaneTest : public testsupport::AttachmentDisplayFixture {
protected:
    std::unique_ptr<ReceiptPreviewPane> pane()
    {
        settle();
        auto made = std::make_unique<ReceiptPreviewPane>(*model_);
        made->resize(500, 380);
        made->show();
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
    EXPECT_EQ(area.list()->height(), 800 - 380 - 7);

    // Dragged 100 points up.
    QWidget* divider = area.divider();
    const QPoint grip(50, 3);
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() - 100),
                     divider->mapToGlobal(QPointF(grip.x(), grip.y() - 100)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &move);
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), grip.y() - 100));
    EXPECT_EQ(defaults_->real(key).value_or(0), 480);
    EXPECT_EQ(area.pane()->height(), 480);

    // A smaller window shows a smaller pane; the stored height stays.
    area.resize(600, 450);
    EXPECT_EQ(area.pane()->height(), 290);
    EXPECT_EQ(defaults_->real(key).value_or(0), 480);
    area.resize(600, 800);
    EXPECT_EQ(area.pane()->height(), 480);

    // The arrow keys step by 40 points; another area reads the stored height.
    divider->setFocus();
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
    element->valueInterface()->setCurrentValue(100);
    EXPECT_EQ(defaults_->real(key).value_or(0), 140);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(defaults_->real(key).value_or(0), 180);
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(defaults_->real(key).value_or(0), 140);
    element->valueInterface()->setCurrentValue(440);
    ListWithPreview again(new QWidget, new QWidget, *defaults_);
    again.resize(600, 800);
    again.setShowsPane(true);
    EXPECT_EQ(again.pane()->height(), 440);
    again.setShowsPane(false);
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

    model_->setSelection({none->id(), one->id()});
    EXPECT_EQ(view->placeholderText(), QStringLiteral("2 receipts selected"));
    model_->setSelection({none->id()});
    EXPECT_EQ(view->placeholderText(), QStringLiteral("No attachment"));

    model_->setSelection({one->id()});
    EXPECT_EQ(view->content(), ReceiptPreviewPane::Content::attachment);
    EXPECT_EQ(view->segmentCount(), 0);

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
    model_->setSelection({one->id()});
    model_->setSelection({three->id()});
    EXPECT_EQ(view->shownAttachment(), ids(three)[0]) << "a new selection starts at the first file";
}

TEST_F(PreviewPaneTest, thePictureIsRenderedForItsLoadKeyAndTheThumbnailStandsInMeanwhile)
{
    const auto receipt = add(std::nullopt, {testsupport::solidPhoto(Qt::darkCyan, QSize(600, 800))});
    auto view = pane();
    model_->setSelection({receipt->id()});
    settle();
    AttachmentPreviewContent& content = view->preview();
    ASSERT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
    EXPECT_EQ(content.shownImage().size(), QSize(600, 800));

    // A quarter turn is another key: the old picture is not shown meanwhile.
    const auto attachment = capture::AttachmentActions::orderedAttachments(*receipt).first();
    const QString before = content.currentKey();
    attachment->setRotationQuarterTurns(1);
    ASSERT_TRUE(model_->mainContext().save().ok());
    QCoreApplication::processEvents();
    EXPECT_NE(content.currentKey(), before);
    EXPECT_NE(content.showing(), AttachmentPreviewContent::Showing::picture);
    settle();
    ASSERT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
    EXPECT_EQ(content.shownImage().size(), QSize(800, 600));

    // The revision of edits in Preview is part of the key.
    const QString turned = content.currentKey();
    view->setEditRevision(3);
    EXPECT_TRUE(content.currentKey().endsWith(QStringLiteral("-3")));
    EXPECT_NE(content.currentKey(), turned);
    settle();
    EXPECT_EQ(content.showing(), AttachmentPreviewContent::Showing::picture);
}

TEST_F(PreviewPaneTest, aPdfShowsItsFirstPageTurned)
{
    const auto receipt = add(std::nullopt, {onePagePdf()});
    capture::AttachmentActions::orderedAttachments(*receipt).first()->setRotationQuarterTurns(1);
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto view = pane();
    model_->setSelection({receipt->id()});
    settle();
    ASSERT_EQ(view->preview().showing(), AttachmentPreviewContent::Showing::pdfPage);
    const QSize page = view->preview().shownImage().size();
    EXPECT_GT(page.width(), page.height()) << "a portrait page turned a quarter";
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
    const QUuid id = view->shownAttachment();
    QTest::mouseDClick(&view->preview(), Qt::LeftButton, Qt::NoModifier, view->preview().rect().center());
    EXPECT_EQ(windows, QList<QUuid>{id});
    model_->defaults().setValue(core::AppSettings::opensFilesInPreviewKey.toString(), true);
    QTest::mouseDClick(&view->preview(), Qt::LeftButton, Qt::NoModifier, view->preview().rect().center());
    EXPECT_EQ(previews, QList<QUuid>{id});
    // The accessibility action opens the window whatever the setting says.
    QAccessibleInterface* file = QAccessible::queryAccessibleInterface(&view->preview());
    ASSERT_TRUE(file && file->actionInterface());
    file->actionInterface()->doAction(QStringLiteral("Open Attachment"));
    EXPECT_EQ(windows, (QList<QUuid>{id, id}));
}

} // namespace
} // namespace qb::ui
