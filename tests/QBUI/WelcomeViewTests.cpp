/*
 * Builds the welcome screen in both of its modes, with a library to bring over and without one,
 * and checks its texts, icon, action and layout. Each test makes its own view, after SetUp() has
 * provided the application and the symbol theme that the widgets need. Text checks read the labels
 * and buttons of a view that was never shown. Checks of layout and keys show it first and let
 * events run, since sizes and focus are settled only then.
 */
#include "QBUI/Onboarding/WelcomeView.h"
#include "QBUI/Shared/RoundedPanel.h"
#include "QBUI/Shared/Symbols.h"

#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qb::ui::WelcomeView;

class WelcomeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, as Qt allows no widget before the application object exists.
        qb::testsupport::widgetApplication();
        qb::ui::Symbols::installTheme();
    }
};

// Belongs to the upgrade panel, so it must be missing when no library is brought over.
const QString panelTitle = QStringLiteral("Next: your Quillbin 2 library comes along");

// One mode of the screen with the texts that differ in it.
struct UpgradeCase {
    bool upgrading;
    QString subtitle;
    QString button;
};

TEST_F(WelcomeViewTest, TextsFollowWhetherALibraryIsBroughtOver)
{
    const UpgradeCase cases[] = {
        {true, QStringLiteral("Quillbin is now Tallyworth, rebuilt for today’s computers."),
         QStringLiteral("Bring Over My Library")},
        {false, QStringLiteral("Your receipts, invoices and bills in one place on this computer."),
         QStringLiteral("Get Started")},
    };
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(c.upgrading);
        WelcomeView view(c.upgrading, [] {});
        const QStringList labels = qb::testsupport::visibleLabelTexts(view);
        EXPECT_TRUE(labels.contains(QStringLiteral("Welcome to Tallyworth")));
        EXPECT_TRUE(labels.contains(c.subtitle));
        // Compared with the mode itself, so the one line demands the title when upgrading and its
        // absence otherwise.
        EXPECT_EQ(labels.contains(panelTitle), c.upgrading);
        EXPECT_EQ(view.findChildren<qb::ui::RoundedPanel*>().size(), c.upgrading ? 1 : 0);
        // Compares the whole list, so a second visible button would fail here too.
        EXPECT_EQ(qb::testsupport::visibleButtonTexts(view), QStringList{c.button});
        EXPECT_TRUE(qb::testsupport::labelsNotPlain(view).isEmpty());
    }
}

// The header's picture: the label drawn at 96 by 96 points.
const QLabel* iconLabel(const WelcomeView& view)
{
    // Text labels have a null pixmap and are passed over. The callers never show the view, so the
    // icon's label must have its 96 by 96 size from construction. The label belongs to the view
    // and goes with it; without a match the result is null.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull() && label->size() == QSize(96, 96))
            return label;
    }
    return nullptr;
}

TEST_F(WelcomeViewTest, ShowsTheApplicationsOwnScalableIcon)
{
    // An SVG window icon lists no sizes and has no theme name, and is the
    // application's icon all the same.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
               R"(<rect width="16" height="16" fill="#ff0000"/></svg>)");
    // Closed before the icon is made, so that the whole picture is on disk when it is read.
    file.close();
    // The window icon belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(path));
    {
        WelcomeView view(false, [] {});
        const QLabel* icon = iconLabel(view);
        ASSERT_TRUE(icon);
        const QImage picture = icon->pixmap().toImage();
        // The middle is worked out from the picture's own size, which can be more than 96 pixels
        // on a scaled screen. The drawing is red all over, so a red middle means it was used.
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::red));
    }
    // Without one, the theme's stand-in still fills the place.
    QApplication::setWindowIcon(QIcon());
    {
        WelcomeView view(false, [] {});
        EXPECT_TRUE(iconLabel(view));
    }
    QApplication::setWindowIcon(before);
}

TEST_F(WelcomeViewTest, ListsTheFiveFeaturesInOrder)
{
    WelcomeView view(false, [] {});
    const QStringList labels = qb::testsupport::visibleLabelTexts(view);
    // Five pairs of a title and its explanation, ten texts in the order in which they are shown.
    const QStringList expected = {
        QStringLiteral("Reads your receipts"),
        QStringLiteral(
            "Drop a PDF or a photo: the merchant, date, total and tax are filled in for you, on this "
            "computer."),
        QStringLiteral("Needs Review"),
        QStringLiteral("New receipts wait there until you check them, so nothing is filed by mistake."),
        QStringLiteral("Recurring Bills"),
        QStringLiteral("See at a glance which monthly bills are still missing."),
        QStringLiteral("Insights and the tax summary"),
        QStringLiteral(
            "Spending by month and category, a Schedule C summary, and exports to Excel, CSV and PDF."),
        QStringLiteral("Private"),
        QStringLiteral("Your receipts stay on this computer and are never sent anywhere."),
    };
    // Finds where the list begins and compares the next ten labels as one run, so a missing, extra
    // or swapped text fails. The check stops the test if the first title isn't there.
    const qsizetype first = labels.indexOf(expected.first());
    ASSERT_GE(first, 0);
    EXPECT_EQ(labels.mid(first, expected.size()), expected);
}

TEST_F(WelcomeViewTest, EachPressAndEachReturnRunsTheActionOnce)
{
    for (const bool upgrading : {true, false}) {
        SCOPED_TRACE(upgrading);
        int runs = 0;
        // The count is never reset within a mode: it must read 1, 2 and 3, so a press that ran the
        // action twice would show at once.
        WelcomeView view(upgrading, [&runs] { ++runs; });
        view.resize(1240, 780);
        view.show();
        QApplication::setActiveWindow(&view);
        // Keys reach the default button through the window, which has to be active for that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

        QTest::mouseClick(view.continueButton(), Qt::LeftButton);
        EXPECT_EQ(runs, 1);
        // Sent to the view and not to the button, so it works only if the view passes Return on.
        // Key_Enter below is the one on the number pad.
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(runs, 2);
        QTest::keyClick(&view, Qt::Key_Enter);
        EXPECT_EQ(runs, 3);
        EXPECT_TRUE(view.continueButton()->isDefault());
    }
}

TEST_F(WelcomeViewTest, ListAndPanelStayNarrowInAWideWindow)
{
    WelcomeView view(true, [] {});
    view.resize(1800, 1200);
    view.show();
    // Lets the layout run, so the sizes read below are the final ones.
    QApplication::processEvents();
    const QList<qb::ui::RoundedPanel*> panels = view.findChildren<qb::ui::RoundedPanel*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels.first()->width(), 500);
    // Centred: as much room on its left as on its right.
    const QWidget* content = panels.first()->parentWidget();
    const int left = panels.first()->x();
    // QRect::right() is the last pixel inside, one less than x plus width, hence the extra 1. In a
    // content 1800 wide, a panel at 650 has its right edge at 1149, which leaves 650.
    const int right = content->width() - panels.first()->geometry().right() - 1;
    // An odd remainder can't be halved evenly, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(left - right), 1);
    for (const QWidget* row : view.findChildren<QWidget*>()) {
        // A feature's row is found by its accessible name, which is the same as its title.
        if (row->accessibleName() == QStringLiteral("Reads your receipts")) {
            EXPECT_LE(row->width(), 500);
            // The lower bound keeps the row from shrinking to its text; it should fill most of the
            // column.
            EXPECT_GE(row->width(), 400);
        }
    }
}

TEST_F(WelcomeViewTest, ScrollsInAWindowShorterThanItsContent)
{
    WelcomeView view(true, [] {});
    // Too low for the content, yet the width must be enough: text has to wrap, not push the page
    // sideways.
    view.resize(640, 360);
    view.show();
    QApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll bar's maximum is above 0 just when the content is larger than the window on that
    // axis.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

} // namespace
