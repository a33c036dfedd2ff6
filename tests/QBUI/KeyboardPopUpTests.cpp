/*
 * Drives a KeyboardPopUp with simulated keys and checks what it shows, which values it hands to
 * its callback and when its menu is rebuilt. The fixture fills the pop-up with a fixed list, logs
 * the chosen values as text and supplies the clock, so pauses between keys are made by moving a
 * variable instead of waiting. Keys sent to the closed pop-up select at once, while keys sent to
 * its open menu move the highlight until Return picks. The remaining tests cover indexes, width
 * and shortening, and the Tab order.
 */
#include "QBUI/Inspector/Fields/KeyboardPopUp.h"

#include "WidgetApplication.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using Item = KeyboardPopUp::Item;

class KeyboardPopUpTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        // From here on time moves only when a test advances now_, so the typing pauses are exact
        // and cost no real time.
        popUp_.setClock([this] { return now_; });
        configure(QStringLiteral("b"));
    }

    // An open menu would otherwise outlast its test, as it does when an assertion stops a test
    // early.
    void TearDown() override { popUp_.menu()->hide(); }

    // The tests refer to these by index: None 0, the separator 1, Books 2, Bus Fares 3, Éclairs 4,
    // Eggs 5. Two titles begin with "b" and two with "e" once accents are ignored, so a second
    // letter has to decide between them.
    static QList<Item> items()
    {
        return {Item{QStringLiteral("None"), std::nullopt, std::nullopt, QVariant()},
                Item::separator(),
                Item{QStringLiteral("Books"), QStringLiteral("book"), QColor(Qt::red), QStringLiteral("b")},
                Item{QStringLiteral("Bus Fares"), std::nullopt, std::nullopt, QStringLiteral("f")},
                Item{QStringLiteral("Éclairs"), std::nullopt, std::nullopt, QStringLiteral("e")},
                Item{QStringLiteral("Eggs"), std::nullopt, std::nullopt, QStringLiteral("g")}};
    }

    void configure(const QVariant& selection, const QList<Item>& list = items())
    {
        // The callback logs values as strings, so the empty QVariant of "None" is recorded as an
        // empty string, which differs from nothing being chosen.
        popUp_.update(list, selection, QStringLiteral("Category"),
                      [this](const QVariant& value) { chosen_.append(value.toString()); });
    }

    void type(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClicks(&popUp_, text, modifiers);
    }

    QString shown() const { return popUp_.text(); }

    // Made before the pop-up, which is a widget.
    QApplication& application_ = testsupport::widgetApplication();
    KeyboardPopUp popUp_;
    std::chrono::steady_clock::time_point now_{};
    QStringList chosen_;
};

TEST_F(KeyboardPopUpTest, typedKeysWithinASecondSelectByTheirPrefix)
{
    const struct {
        const char* label;
        QStringList keys; // typed one after another
        // Added to the clock after every key, so it is the gap before the next one.
        std::chrono::milliseconds pause;
        QString shown;
        const char* chosen; // the values chosen, joined by commas
    } cases[] = {
        // "bu" together reaches Bus Fares; after a pause "u" alone matches nothing.
        {"together", {QStringLiteral("b"), QStringLiteral("u")}, 400ms, QStringLiteral("Bus Fares"), "f"},
        {"pause", {QStringLiteral("e"), QStringLiteral("g")}, 1001ms, QStringLiteral("Éclairs"), "e"},
        {"accents", {QStringLiteral("e"), QStringLiteral("c")}, 10ms, QStringLiteral("Éclairs"), "e"},
        {"case", {QStringLiteral("E"), QStringLiteral("G")}, 10ms, QStringLiteral("Eggs"), "e,g"},
        {"no match", {QStringLiteral("x"), QStringLiteral("b")}, 10ms, QStringLiteral("Books"), ""},
        // The selected item matched again calls nothing.
        {"same item", {QStringLiteral("b"), QStringLiteral("o")}, 10ms, QStringLiteral("Books"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Lets the prefix typed in the previous case lapse; otherwise its letters would lead this
        // case's first key.
        now_ += 10s;
        configure(QStringLiteral("b"));
        chosen_.clear();
        // Traced for "case": "E" matches Éclairs and logs "e", then "EG" matches Eggs and logs
        // "g", giving "e,g". In "no match" the "x" stays in the prefix, so "xb" finds nothing
        // although "b" alone would.
        for (const QString& key : c.keys) {
            type(key);
            now_ += c.pause;
        }
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(chosen_.join(u','), QString::fromLatin1(c.chosen));
    }
}

TEST_F(KeyboardPopUpTest, anUnmatchedPrefixIsKeptUntilAPause)
{
    type(QStringLiteral("q"));
    now_ += 900ms;
    type(QStringLiteral("e")); // "qe": still nothing
    EXPECT_EQ(shown(), QStringLiteral("Books"));
    // Counted from the last key, this is over a second, so the next "e" starts a new prefix and no
    // longer continues "qe".
    now_ += 1100ms;
    type(QStringLiteral("e"));
    EXPECT_EQ(shown(), QStringLiteral("Éclairs"));
    EXPECT_EQ(chosen_, QStringList{QStringLiteral("e")});
}

TEST_F(KeyboardPopUpTest, openingKeysOpenTheMenuAndModifiedKeysAreNotTyped)
{
    popUp_.show();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down, Qt::Key_Up}) {
        SCOPED_TRACE(int(key));
        QTest::keyClick(&popUp_, key);
        EXPECT_TRUE(popUp_.menu()->isVisible());
        // Closed again so that the next key has to open it by itself.
        popUp_.menu()->hide();
    }
    type(QStringLiteral("e"), Qt::ControlModifier);
    type(QStringLiteral("e"), Qt::AltModifier);
    EXPECT_EQ(shown(), QStringLiteral("Books"));
    EXPECT_TRUE(chosen_.isEmpty());
}

TEST_F(KeyboardPopUpTest, typingIntoTheOpenMenuHighlightsTheFirstMatchAndReturnPicksIt)
{
    popUp_.show();
    QTest::keyClick(&popUp_, Qt::Key_Down);
    QMenu* menu = popUp_.menu();
    ASSERT_TRUE(menu->isVisible());
    // Separators are actions too, so these indexes match those of items(): 3 is Bus Fares, 4
    // Éclairs and 5 Eggs.
    const QList<QAction*> actions = menu->actions();
    const struct {
        const char* label;
        QString keys;
        // A pause of 2s starts a new prefix; the 200ms step continues the one before, so "E" then
        // "g" searches for "Eg".
        std::chrono::milliseconds pause; // before these keys
        int highlighted;
    } steps[] = {
        {"first letters", QStringLiteral("bu"), 2s, 3},
        {"accents and case", QStringLiteral("E"), 2s, 4},
        {"the prefix goes on", QStringLiteral("g"), 200ms, 5},
        // Nothing begins with it: the highlight stays where it was.
        {"no match", QStringLiteral("z"), 2s, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        now_ += step.pause;
        QTest::keyClicks(menu, step.keys);
        EXPECT_EQ(menu->activeAction(), actions[step.highlighted]);
        EXPECT_TRUE(menu->isVisible());
    }
    // Highlighting chose nothing; Return picks the highlighted entry.
    EXPECT_TRUE(chosen_.isEmpty());
    now_ += 2s;
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(chosen_, QStringList{QStringLiteral("g")});
    EXPECT_EQ(shown(), QStringLiteral("Eggs"));
}

TEST_F(KeyboardPopUpTest, separatorsAndIndexesOutsideTheItemsChooseNothing)
{
    // Index 1 is the separator, and -1 and 6 lie just outside the valid range 0 to 5.
    popUp_.chosen(1);
    popUp_.chosen(-1);
    popUp_.chosen(6);
    EXPECT_TRUE(chosen_.isEmpty());
    popUp_.chosen(0); // "None": a present, empty value
    EXPECT_EQ(chosen_, QStringList{QString()});
    EXPECT_EQ(shown(), QStringLiteral("None"));
}

TEST_F(KeyboardPopUpTest, theMenuIsKeptWhileItemsLookTheSameAndNewValuesAreDelivered)
{
    const QList<QAction*> before = popUp_.menu()->actions();
    QList<Item> renamedValues = items();
    // Only the value changes, and nothing of it is visible, so the menu's actions have to survive
    // the update.
    renamedValues[2].value = QStringLiteral("b2");
    configure(QStringLiteral("b2"), renamedValues);
    EXPECT_EQ(popUp_.menu()->actions(), before);
    // The action dates from when the value was "b"; triggering it must deliver the value of the
    // latest update.
    before[2]->trigger();
    EXPECT_EQ(chosen_, QStringList{QStringLiteral("b2")});

    QList<Item> recoloured = renamedValues;
    recoloured[2].color = QColor(Qt::blue);
    configure(QStringLiteral("b2"), recoloured);
    EXPECT_NE(popUp_.menu()->actions().value(2), before[2]);
    // A signature entry joins title, icon name, colour and separator flag. The colour is written
    // with alpha first, so opaque blue is #ff0000ff.
    EXPECT_EQ(popUp_.signature().value(2), QStringLiteral("Books|book|#ff0000ff|false"));
    EXPECT_EQ(popUp_.signature().value(1), QStringLiteral("|||true"));
}

TEST_F(KeyboardPopUpTest, aSelectionMatchingNoItemLeavesTheShownItem)
{
    configure(QStringLiteral("gone"));
    EXPECT_EQ(shown(), QStringLiteral("Books"));
    // A value without an item is ignored, so index 2, set by SetUp, stays.
    EXPECT_EQ(popUp_.selectedIndex(), 2);
}

TEST_F(KeyboardPopUpTest, widthFollowsTheTitleAndNeverDropsBelowSixty)
{
    QList<Item> shortTitle = items();
    shortTitle[0].title = QStringLiteral("A");
    // The empty value selects the first item, now titled "A", whose text is far too narrow to
    // reach the minimum.
    configure(QVariant(), shortTitle);
    EXPECT_EQ(popUp_.sizeHint().width(), 60);
    QList<Item> longTitle = items();
    longTitle[3].title = QStringLiteral("A very long category name that wants room");
    configure(QStringLiteral("f"), longTitle);
    // The hint is the width of the shown title plus 34 pixels for everything around it.
    EXPECT_EQ(popUp_.sizeHint().width(),
              int(std::ceil(popUp_.fontMetrics().horizontalAdvance(longTitle[3].title))) + 34);
    // Narrower than that, the title is shortened and whole in the tool tip.
    popUp_.show();
    // Too narrow for the long title, so it ends in an ellipsis (U+2026); going back to the hinted
    // size must restore the text and clear the tool tip.
    popUp_.resize(120, popUp_.height());
    EXPECT_TRUE(shown().endsWith(QChar(0x2026)));
    EXPECT_EQ(popUp_.toolTip(), longTitle[3].title);
    popUp_.resize(popUp_.sizeHint());
    EXPECT_EQ(shown(), longTitle[3].title);
    EXPECT_TRUE(popUp_.toolTip().isEmpty());
}

TEST_F(KeyboardPopUpTest, takesFocusOnlyWhileEnabledAndShown)
{
    QWidget window;
    // Tab follows the order in which the children were made, so second comes right after first.
    // The window owns both.
    auto* first = new KeyboardPopUp(&window);
    auto* second = new KeyboardPopUp(&window);
    window.show();
    // Qt gives keyboard focus only to widgets of the active window.
    QApplication::setActiveWindow(&window);
    first->setFocus();
    EXPECT_TRUE(first->hasFocus());
    second->setEnabled(false);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_FALSE(second->hasFocus());
    second->setEnabled(true);
    // Puts both Tab presses at the same starting point, so the enabled state of second is the only
    // difference.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
}

} // namespace
} // namespace qb::ui
