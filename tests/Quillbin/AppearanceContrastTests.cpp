// The dark look keeps every control's edge and mark apart from what is
// behind it, by a contrast a person can see: three to one for the parts of
// a control, four and a half to one for text.

#include "Quillbin/Settings/Appearance.h"

#include "ContrastRatio.h"
#include "WidgetApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

using qb::testsupport::contrast;
using qb::testsupport::strongestContrast;

QRect ring(const QWidget& control)
{
    return QRect(control.geometry().topLeft(), control.size());
}

class DarkContrastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        Appearance::apply(Appearance::Mode::dark);
    }
    void TearDown() override { Appearance::apply(Appearance::Mode::system); }
};

TEST_F(DarkContrastTest, theTextRolesReadOnTheirBackgrounds)
{
    const QPalette palette = QApplication::palette();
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
    search->setText(QStringLiteral("coffee"));
    for (QWidget* control :
         {static_cast<QWidget*>(field), static_cast<QWidget*>(business), static_cast<QWidget*>(checked),
          static_cast<QWidget*>(choice), static_cast<QWidget*>(count), static_cast<QWidget*>(search)})
        layout->addWidget(control);
    window.resize(320, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
        EXPECT_GE(strongestContrast(image, outer, background, outer.adjusted(2, 2, -2, -2)), 3.0)
            << control->metaObject()->className();
    }
    for (QCheckBox* box : {business, checked}) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        EXPECT_GE(strongestContrast(image, indicator, background), 3.0) << box->text().toStdString();
    }
    const QRect mark(search->mapTo(&window, clear->pos()), clear->size());
    EXPECT_GE(strongestContrast(image, mark, search->palette().color(QPalette::Base)), 3.0);
}

} // namespace
} // namespace qb::app
