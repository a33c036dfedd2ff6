#include "QBUI/Shared/AfterDrawingTimer.h"

#include "DrawnWidget.h"
#include "WidgetApplication.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

class AfterDrawingTimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        QCoreApplication::sendPostedEvents();
    }
};

// What the window was asked to draw is drawn first, and a timer that fell
// due while it drew times out before this one.
TEST_F(AfterDrawingTimerTest, startsOnceTheWindowHasDrawnAndAfterTheTimersThatFellDueMeanwhile)
{
    DrawnWidget widget;
    QStringList order;
    QTimer dueWhileDrawing;
    dueWhileDrawing.setSingleShot(true);
    dueWhileDrawing.setInterval(0);
    QObject::connect(&dueWhileDrawing, &QTimer::timeout, [&] { order << QStringLiteral("due"); });
    widget.painted = [&] {
        order << QStringLiteral("drawn");
        if (!dueWhileDrawing.isActive() && !order.contains(QStringLiteral("due")))
            dueWhileDrawing.start();
    };
    AfterDrawingTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] { order << QStringLiteral("step"); });

    widget.update();
    step.startAfterDrawing();
    EXPECT_TRUE(step.isPending());
    EXPECT_FALSE(step.isActive()) << "it waits for the window before it starts";
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains(QStringLiteral("step")); }, 5000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("drawn"), QStringLiteral("due"), QStringLiteral("step")}));
    EXPECT_FALSE(step.isPending());
}

TEST_F(AfterDrawingTimerTest, aCancelledStartNeverComesAndAStartMeanwhileTimesOutOnce)
{
    AfterDrawingTimer step;
    int timeouts = 0;
    QObject::connect(&step, &QTimer::timeout, [&] { ++timeouts; });

    step.startAfterDrawing();
    step.cancel();
    EXPECT_FALSE(step.isPending());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(step.isPending()) << "the start posted is given up";
    EXPECT_EQ(timeouts, 0);

    // Started at once while a start waits: the waiting one is given up,
    // with the window's turn taken before the timeout, and as the event
    // loop has them.
    for (const bool timeoutFirst : {true, false}) {
        timeouts = 0;
        step.startAfterDrawing();
        step.startAfterDrawing();
        step.start();
        if (!timeoutFirst)
            QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts > 0; }, 5000));
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(step.isPending()) << "no second timeout to come";
        EXPECT_EQ(timeouts, 1);
    }
}

} // namespace
} // namespace qb::ui
