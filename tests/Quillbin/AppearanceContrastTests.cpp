// The dark look keeps every control's edge and mark apart from what is
// behind it, by a contrast a person can see: three to one for the parts of
// a control, four and a half to one for text; a selected row's text reads
// on its fill in the light look too.

#include "Quillbin/Settings/Appearance.h"

#include "ContrastRatio.h"
#include "WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

using qb::testsupport::contrast;
using qb::testsupport::strongestContrast;

// Shows real widgets under a chosen look, grabs the window into an image and measures the contrast
// of small rectangles of it against the colour behind them. The fixtures apply the look before
// each test and go back to the system's afterwards; the first test needs only the application
// palette. Controls sit directly in the window's layout, so their geometry doubles as image
// coordinates, while nested parts are mapped to the window first. The selected-row check is one
// helper that the dark and light fixtures share.
QRect ring(const QWidget& control)
{
    return QRect(control.geometry().topLeft(), control.size());
}

// Widgets drawn in one look, the system's look given back afterwards.
class LookTest : public ::testing::Test {
protected:
    // There is no default constructor, so TEST_F cannot use this class directly: a derived fixture
    // has to name its look.
    explicit LookTest(Appearance::Mode mode)
        : mode_(mode)
    {}
    void SetUp() override
    {
        testsupport::widgetApplication();
        Appearance::apply(mode_);
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so a look does not leak
    // into the next test.
    void TearDown() override { Appearance::apply(Appearance::Mode::system); }

private:
    Appearance::Mode mode_;
};

class DarkContrastTest : public LookTest {
protected:
    DarkContrastTest()
        : LookTest(Appearance::Mode::dark)
    {}
};

TEST_F(DarkContrastTest, theTextRolesReadOnTheirBackgrounds)
{
    const QPalette palette = QApplication::palette();
    // Text appears twice because alternating rows put it on a second background. The one-argument
    // color() below reads the palette's current group, so disabled colours are not measured here.
    const struct {
        QPalette::ColorRole text;
        QPalette::ColorRole background;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window},    {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},   {QPalette::ButtonText, QPalette::Button},
        {QPalette::PlaceholderText, QPalette::Base}, {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (const auto& pair : pairs) {
        EXPECT_GE(contrast(palette.color(pair.text), palette.color(pair.background)), 4.5)
            << pair.text << " on " << pair.background;
    }
}

TEST_F(DarkContrastTest, fieldsCheckBoxesAndTheClearMarkStandOutFromTheWindow)
{
    // The window lives on the stack and its layout hands it ownership of the controls, which are
    // deleted with it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* business = new QCheckBox(QStringLiteral("Business expense"));
    auto* checked = new QCheckBox(QStringLiteral("Reimbursable"));
    checked->setChecked(true);
    auto* choice = new QComboBox;
    choice->addItems({QStringLiteral("Groceries"), QStringLiteral("Travel")});
    auto* count = new QSpinBox;
    auto* search = new QLineEdit;
    search->setClearButtonEnabled(true);
    // Without text the line edit keeps its clear button hidden, and the wait below would run out.
    search->setText(QStringLiteral("coffee"));
    // The casts give the braced list a single element type; with mixed pointer types it would not
    // compile.
    for (QWidget* control :
         {static_cast<QWidget*>(field), static_cast<QWidget*>(business), static_cast<QWidget*>(checked),
          static_cast<QWidget*>(choice), static_cast<QWidget*>(count), static_cast<QWidget*>(search)})
        layout->addWidget(control);
    window.resize(320, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The clear button is an internal child of the line edit with no accessor, so it is looked up
    // by type.
    auto* clear = search->findChild<QToolButton*>();
    ASSERT_TRUE(clear);
    // The mark fades in once the field holds text.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return clear->isVisible() && clear->property("opacity").toReal() >= 1.0; }));

    const QImage image = window.grab().toImage();
    const QColor background = window.palette().color(QPalette::Window);
    for (QWidget* control : {static_cast<QWidget*>(field), static_cast<QWidget*>(choice),
                             static_cast<QWidget*>(count), static_cast<QWidget*>(search)}) {
        const QRect outer = ring(*control);
        // The second rectangle is the control shrunk by two pixels on each side, which sets its
        // inside apart from the edge being judged.
        EXPECT_GE(strongestContrast(image, outer, background, outer.adjusted(2, 2, -2, -2)), 3.0)
            << control->metaObject()->className();
    }
    for (QCheckBox* box : {business, checked}) {
        // The style answers in the check box's own coordinates, using the rectangle that
        // initFrom() fills in; adding pos() turns that into window coordinates.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        EXPECT_GE(strongestContrast(image, indicator, background), 3.0) << box->text().toStdString();
    }
    const QRect mark(search->mapTo(&window, clear->pos()), clear->size());
    // The mark lies on the field's fill, so it is compared with Base and not with the window
    // colour.
    EXPECT_GE(strongestContrast(image, mark, search->palette().color(QPalette::Base)), 3.0);
}

// The box around a group of settings shows on the window.
TEST_F(DarkContrastTest, aGroupsBoxStandsOutFromTheWindow)
{
    for (const QString& title : {QStringLiteral("Backups"), QString()}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* group = new QGroupBox(title);
        auto* inside = new QVBoxLayout(group);
        inside->addWidget(new QLabel(QStringLiteral("Backups stay on this computer.")));
        layout->addWidget(group);
        window.resize(320, 140);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const QImage image = window.grab().toImage();
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = title;
        // initFrom() copies only general widget state; the title and sub-controls are set by hand
        // because the style places the label and frame from them.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect frame =
            group->style()
                ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group)
                .translated(group->pos());
        // Nothing runs through the title: the box begins below it.
        if (!title.isEmpty()) {
            const QRect label =
                group->style()
                    ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)
                    .translated(group->pos());
            // A strip three pixels high, level with the middle of the title. With the label ending
            // at 70 and the frame at 310 it covers 78 to 301, clear of both. Equal colours have a
            // ratio of 1, so a limit of 1.2 means nothing visible is drawn there.
            const QRect beside(label.right() + 8, label.center().y() - 1, frame.right() - label.right() - 16,
                               3);
            EXPECT_LT(strongestContrast(image, beside, window.palette().color(QPalette::Window)), 1.2)
                << qPrintable(title);
        }
        // Its left and right edges, away from the title.
        for (const int x : {frame.left(), frame.right() - 2}) {
            // Three columns wide, so the line may fall on any of them: for a frame ending at 308
            // the right strip covers 306 to 308.
            const QRect edge(x, frame.center().y() - 8, 3, 16);
            EXPECT_GE(strongestContrast(image, edge, window.palette().color(QPalette::Window)), 3.0)
                << qPrintable(title) << " at " << x;
        }
    }
}

// A selected row, active or not, keeps its text readable on the selection.
void expectTheSelectedRowsTextReadsOnTheSelection()
{
    // An ASSERT in here leaves only this helper, which must return void for that. Both passes
    // activate the window; "inactive" means that the focus is in the line edit instead of the
    // table.
    for (const bool active : {true, false}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* table = new QTableWidget(3, 2);
        auto* other = new QLineEdit;
        for (int row = 0; row < 3; ++row) {
            table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Corner Grocery")));
            table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("12.40")));
        }
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->selectRow(1);
        layout->addWidget(table);
        layout->addWidget(other);
        window.resize(360, 220);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        (active ? static_cast<QWidget*>(table) : static_cast<QWidget*>(other))->setFocus();
        // Lets pending activation and focus events arrive before the picture is taken.
        QCoreApplication::processEvents();

        const QImage image = window.grab().toImage();
        // visualRect() is relative to the viewport, which headers and frame push inwards: a cell
        // at 0,30 in a viewport at 40,35 lies at 40,65 in the image.
        const QRect cell = table->visualRect(table->model()->index(1, 0))
                               .translated(table->viewport()->mapTo(&window, QPoint()));
        // The fill above the text.
        const QColor fill = image.pixelColor(cell.center().x(), cell.top() + 3);
        // Guards the next check: ordinary text on an unselected row could pass it too.
        EXPECT_NE(fill, table->palette().color(QPalette::Base)) << "the row shows as selected";
        // The fill comes from the drawn pixels, so the text is judged against what is really
        // shown; the one-pixel inset keeps the cell's border out.
        EXPECT_GE(strongestContrast(image, cell.adjusted(1, 1, -1, -1), fill), 4.5)
            << (active ? "active" : "inactive") << " on " << qPrintable(fill.name());
    }
}

TEST_F(DarkContrastTest, theSelectedRowsTextReadsOnTheSelection)
{
    expectTheSelectedRowsTextReadsOnTheSelection();
}

// The light look, with its blue highlight, reads as well.
class LightContrastTest : public LookTest {
protected:
    // Only picks the look; SetUp() applies it before the helper builds its widgets.
    LightContrastTest()
        : LookTest(Appearance::Mode::light)
    {}
};

TEST_F(LightContrastTest, theSelectedRowsTextReadsOnTheSelection)
{
    expectTheSelectedRowsTextReadsOnTheSelection();
}

} // namespace
} // namespace qb::app
