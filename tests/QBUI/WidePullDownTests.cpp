// The pull-down button of the card row: its width for what the layout
// offers, its menu rebuilt from the items, and choosing by position.

#include "QBUI/Shared/WidePullDown.h"

#include "WidgetApplication.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

#include <gtest/gtest.h>

#include <limits>

namespace qb::ui {
namespace {

class WidePullDownTest : public testing::Test {
protected:
    // The application object has to exist before the first button is made.
    void SetUp() override { testsupport::widgetApplication(); }

    // The menu's entries, "-" for a separator.
    static QStringList entries(const WidePullDown& button)
    {
        QStringList texts;
        for (const QAction* action : button.itemMenu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
};

TEST_F(WidePullDownTest, takesTheOfferedWidthElseTwoHundredTwentyAndNeverBelowEighty)
{
    constexpr qreal infinite = std::numeric_limits<qreal>::infinity();
    struct Case {
        std::optional<qreal> offered;
        QSize intrinsic;
        QSize expected;
    };
    // Without an offer, the width is the larger of 220 and the intrinsic width: 120 gives 220, 300
    // stays 300. An infinite offer counts as none. A finite one is taken as it is but not below
    // 80, so 50 gives 80. The height is the intrinsic one, or 22 when that is 0 or negative.
    const Case cases[] = {
        {std::nullopt, {120, 26}, {220, 26}}, {std::nullopt, {300, 26}, {300, 26}},
        {100.0, {120, 26}, {100, 26}},        {50.0, {120, 26}, {80, 26}},
        {infinite, {120, 26}, {220, 26}},     {500.0, {120, 26}, {500, 26}},
        {std::nullopt, {120, 0}, {220, 22}},  {100.0, {120, -1}, {100, 22}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidePullDown::fittedSize(c.offered, c.intrinsic), c.expected)
            << c.offered.value_or(-1) << " " << c.intrinsic.width() << "x" << c.intrinsic.height();

    WidePullDown button;
    button.setContent(QStringLiteral("Visa"), {});
    // The hint is the width without an offer and the minimum is the floor, so a layout can shrink
    // the button from 220 to 80.
    EXPECT_EQ(button.sizeHint().width(), 220);
    EXPECT_EQ(button.minimumSizeHint().width(), 80);
    // In a row it fills what it is given.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WidePullDown(&row));
    auto* inRow = row.findChild<WidePullDown*>();
    row.resize(360, 40);
    row.show();
    EXPECT_EQ(inRow->width(), 360);
    row.resize(100, 40);
    // Carries out the new layout at once instead of waiting for the event loop.
    layout->activate();
    EXPECT_EQ(inRow->width(), 100);
}

TEST_F(WidePullDownTest, itemsAreChosenByTheirPlaceWithSeparatorsCounted)
{
    WidePullDown button;
    QStringList ran;
    // An item with an empty title becomes a separator but keeps its place and its action.
    button.setContent(QStringLiteral("Tom & Jerry"),
                      {{QStringLiteral("A"), [&] { ran << QStringLiteral("A"); }},
                       {QString(), [&] { ran << QStringLiteral("separator"); }},
                       {QStringLiteral("B & C"), [&] { ran << QStringLiteral("B"); }}});
    // The title is shown as written and is no item of the menu.
    EXPECT_EQ(button.text(), QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(button.title(), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(entries(button),
              (QStringList{QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("B && C")}));
    button.itemMenu()->actions()[2]->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("B")});
    // Places count separators: "B & C" is at 2, not 1.
    button.choose(1);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("B"), QStringLiteral("separator")}))
        << "index 1 is the separator's";
    // Three items have places 0 to 2, so 3 and -1 lie just outside and must do nothing.
    button.choose(3);
    button.choose(-1);
    EXPECT_EQ(ran.size(), 2);

    // With no items the menu is empty and nothing runs.
    button.setContent(QStringLiteral("Cards"), {});
    EXPECT_EQ(entries(button), QStringList());
    button.choose(0);
    EXPECT_EQ(ran.size(), 2);
}

// The action replaces the menu's items while it is itself being run from one of them, so the
// button must not destroy it before it has returned.
TEST_F(WidePullDownTest, anItemMayReplaceTheItemsItCameFrom)
{
    WidePullDown button;
    int runs = 0;
    std::function<void()> again;
    // Captures itself by reference, so each new item gets a copy that can set the next one.
    again = [&] {
        ++runs;
        button.setContent(QStringLiteral("Again %1").arg(runs), {{QStringLiteral("Next"), again}});
    };
    button.setContent(QStringLiteral("First"), {{QStringLiteral("Next"), again}});
    button.itemMenu()->actions().first()->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(button.title(), QStringLiteral("Again 1"));
    // Carries out deletions put off with deleteLater(), which would otherwise wait for the event
    // loop. The menu is then checked without the replaced entries.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(button.itemMenu()->actions().size(), 1);
    // The new item has to work as the first one did, which shows that the replacement took full
    // effect.
    button.itemMenu()->actions().first()->trigger();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(button.title(), QStringLiteral("Again 2"));
}

} // namespace
} // namespace qb::ui
