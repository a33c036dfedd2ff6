/*
 * Checks that a tall vertical scroll bar with ScrollBarStrips installed gives the same pixels as a
 * plain bar while the style paints on surfaces no taller than one strip. NotingStyle stands
 * between the bars and Fusion and notes the height of each surface, and drawn() renders a bar into
 * an image for the comparison. The second test covers the bars, and the moments in a bar's use,
 * for which drawing in strips has to be off.
 */
#include "QBUI/Shared/ScrollBarStrips.h"

#include "WidgetApplication.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace qb::ui {
namespace {

// Fusion, noting the height of every surface a scroll bar is drawn on.
class NotingStyle : public QProxyStyle {
public:
    NotingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar)
            surfaceHeights.push_back(painter->device()->height());
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // Mutable because drawComplexControl() is const. The test clears the list before each
    // rendering, so the heights in it belong to one bar.
    mutable std::vector<int> surfaceHeights;
};

QImage drawn(QScrollBar& bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    // A colour the bar is not expected to use: a pixel that one bar paints and the other leaves
    // out stays red in one image and fails the comparison.
    image.fill(Qt::red);
    bar.render(&image);
    return image;
}

class ScrollBarStripsTest : public testing::Test {
protected:
    void SetUp() override { testsupport::widgetApplication(); }
};

// The same pixels as the bar draws itself, whatever part is in view and
// whether it can be used, drawn on surfaces no taller than a strip.
TEST_F(ScrollBarStripsTest, aTallBarIsDrawnInStripsWithTheSamePixels)
{
    // Declared before the bars because setStyle() takes no ownership: the style has to outlive
    // them.
    NotingStyle style;
    struct Case {
        int height;
        int value;
        bool enabled;
    };
    for (const Case& c : {Case{644, 0, true}, Case{644, 500, true}, Case{644, 1000, true},
                          Case{300, 250, false}, Case{97, 10, true}}) {
        SCOPED_TRACE(testing::Message() << c.height << " tall at " << c.value);
        QScrollBar plain(Qt::Vertical);
        QScrollBar strips(Qt::Vertical);
        ScrollBarStrips::install(&strips);
        ScrollBarStrips::install(&strips); // once is enough
        for (QScrollBar* bar : {&plain, &strips}) {
            bar->setStyle(&style);
            bar->setRange(0, 1000);
            bar->setPageStep(600);
            bar->setValue(c.value);
            bar->setEnabled(c.enabled);
            bar->resize(14, c.height);
        }
        EXPECT_TRUE(ScrollBarStrips::drawsInStrips(strips));
        style.surfaceHeights.clear();
        const QImage expected = drawn(plain);
        // One surface of the full height proves that the noting works, so the strip count below
        // means something.
        ASSERT_EQ(style.surfaceHeights.size(), 1u);
        EXPECT_EQ(style.surfaceHeights.front(), c.height);
        style.surfaceHeights.clear();
        EXPECT_EQ(drawn(strips), expected);
        // The division rounds up: a bar one pixel taller than a strip gives (stripHeight + 1 +
        // stripHeight - 1) / stripHeight = 2.
        EXPECT_EQ(style.surfaceHeights.size(),
                  std::size_t((c.height + ScrollBarStrips::stripHeight - 1) / ScrollBarStrips::stripHeight));
        for (const int height : style.surfaceHeights)
            EXPECT_LE(height, ScrollBarStrips::stripHeight);
    }
}

// A short bar, a lying one and one being dragged are drawn as Qt draws them.
TEST_F(ScrollBarStripsTest, aShortLyingOrPressedBarIsDrawnAsQtDrawsIt)
{
    QScrollBar shortBar(Qt::Vertical);
    // The limit itself: a bar exactly one strip tall gains nothing from strips.
    shortBar.resize(14, ScrollBarStrips::stripHeight);
    QScrollBar lying(Qt::Horizontal);
    lying.resize(644, 14);
    QScrollBar pressed(Qt::Vertical);
    pressed.resize(14, 644);
    pressed.setSliderDown(true);
    QScrollBar withoutStrips(Qt::Vertical);
    withoutStrips.resize(14, 644);
    for (QScrollBar* bar : {&shortBar, &lying, &pressed}) {
        ScrollBarStrips::install(bar);
        EXPECT_FALSE(ScrollBarStrips::drawsInStrips(*bar));
    }
    EXPECT_FALSE(ScrollBarStrips::drawsInStrips(withoutStrips));
    pressed.setSliderDown(false);
    EXPECT_TRUE(ScrollBarStrips::drawsInStrips(pressed));

    // A page area pressed, until the button is let go.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 500), QPointF(7, 500), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Pressing the groove does not go through setSliderDown(), so the press has to be noticed from
    // the mouse events themselves.
    QCoreApplication::sendEvent(&pressed, &press);
    EXPECT_FALSE(ScrollBarStrips::drawsInStrips(pressed));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(7, 500), QPointF(7, 500), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pressed, &release);
    EXPECT_TRUE(ScrollBarStrips::drawsInStrips(pressed));
}

} // namespace
} // namespace qb::ui
