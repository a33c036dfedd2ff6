/*
 * Tests the cell editor alone, without a receipt model, over a table of three rows and three
 * columns. begin() opens a field whose commit callback writes the text to log_; the advance
 * callback adds the cell and direction, and the editing callback adds "editing" and "ended". The
 * order of these entries is what the tests compare: a start, then a commit if the text changed,
 * then an advance if the key asks for one, then the end. The end arrives with queued events, so
 * settle() has to run before it can be expected.
 */
#include "QBUI/ReceiptEditing/ListCellEditor.h"

#include "QtPrinting.h"
#include "ReceiptTableDouble.h"
#include "WidgetApplication.h"

#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

// The table and editor below are members: the application must exist
// before they are made, whichever test runs first.
struct WithApplication {
    WithApplication() { testsupport::widgetApplication(); }
};

class ListCellEditorTest : public testing::Test, private WithApplication {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        table_.items.setRowCount(3);
        table_.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table_.window));
        editor_.setTable(table_.view);
        // The callback gets the cell being left, not the one to go to, and it opens no new edit,
        // so here an advance is followed by the end of editing.
        editor_.setAdvance([this](int row, int column, bool forward) {
            log_ << QStringLiteral("advance %1,%2 %3")
                        .arg(row)
                        .arg(column)
                        .arg(forward ? QLatin1String("forward") : QLatin1String("back"));
        });
        editor_.setOnEditingChanged([this](bool editing) {
            log_ << (editing ? QStringLiteral("editing") : QStringLiteral("ended"));
        });
    }

    ListCellEditor::Commit logCommit()
    {
        return [this](const QString& text) { log_ << QStringLiteral("commit ") + text; };
    }

    void begin(const QString& text, int row = 1, int column = 1, ListCellEditor::Completion completion = {})
    {
        editor_.beginEditing(text, row, column, Qt::AlignLeading, std::move(completion), logCommit());
    }

    // Several rounds, because handling one queued event can queue another.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    testsupport::ReceiptTableDouble table_{{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}};
    ListCellEditor editor_;
    QStringList log_;
};

TEST_F(ListCellEditorTest, escapeLeavesTheValueAndReportsTheEndOnceAfterTheEvent)
{
    begin(QStringLiteral("old"));
    QLineEdit* field = editor_.field();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("old")) << "the text starts selected";
    EXPECT_EQ(field->accessibleName(), QStringLiteral("B"));
    EXPECT_TRUE(table_.view->visualRect(table_.items.index(1, 1)).contains(field->geometry()));

    QTest::keyClicks(field, QStringLiteral("new"));
    QTest::keyClick(field, Qt::Key_Escape);
    // The field is gone as soon as the key returns, yet "ended" is still queued: a caller that
    // starts another edit straight away can do so before the end is reported.
    EXPECT_EQ(editor_.field(), nullptr);
    EXPECT_TRUE(table_.view->hasFocus()) << "the table takes the keyboard back";
    EXPECT_EQ(log_, QStringList{QStringLiteral("editing")}) << "no commit, and the end is reported later";
    settle();
    EXPECT_EQ(log_, (QStringList{QStringLiteral("editing"), QStringLiteral("ended")}));
}

TEST_F(ListCellEditorTest, returnAndTabCommitAChangedTextAndMoveOn)
{
    // An empty typed text sends just the closing key. Typing "old" over "old" commits nothing,
    // since what counts is whether the final text differs from the one the edit began with, not
    // whether keys were pressed. Shift-Tab is covered both as Key_Backtab and as Key_Tab with
    // Shift, and both go back.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString typed;
        QStringList expected;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, QString(), {QStringLiteral("advance 1,1 forward")}},
        {Qt::Key_Enter,
         Qt::KeypadModifier,
         QStringLiteral("x"),
         {QStringLiteral("commit x"), QStringLiteral("advance 1,1 forward")}},
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("old"), {QStringLiteral("advance 1,1 forward")}},
        {Qt::Key_Tab,
         Qt::NoModifier,
         QStringLiteral("y"),
         {QStringLiteral("commit y"), QStringLiteral("advance 1,1 forward")}},
        {Qt::Key_Backtab, Qt::ShiftModifier, QString(), {QStringLiteral("advance 1,1 back")}},
        {Qt::Key_Tab,
         Qt::ShiftModifier,
         QStringLiteral("z"),
         {QStringLiteral("commit z"), QStringLiteral("advance 1,1 back")}},
    };
    for (const auto& next : cases) {
        begin(QStringLiteral("old"));
        log_.clear();
        if (!next.typed.isEmpty())
            QTest::keyClicks(editor_.field(), next.typed);
        QTest::keyClick(editor_.field(), next.key, next.modifiers);
        settle();
        EXPECT_EQ(log_, next.expected + QStringList{QStringLiteral("ended")})
            << next.key << " " << next.typed.toStdString();
        EXPECT_FALSE(editor_.isEditing());
    }
}

TEST_F(ListCellEditorTest, leavingTheFieldCommitsWithoutMovingOn)
{
    begin(QStringLiteral("old"));
    QTest::keyClicks(editor_.field(), QStringLiteral("abc"));
    // Losing the focus ends the edit like Return, with the commit but without an advance, and the
    // widget that took the focus keeps it instead of the table.
    table_.other->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(log_, (QStringList{QStringLiteral("editing"), QStringLiteral("commit abc"),
                                 QStringLiteral("ended")}));
    EXPECT_TRUE(table_.other->hasFocus());
}

TEST_F(ListCellEditorTest, startingAnotherEditCommitsTheFirstWithoutReportingAnEnd)
{
    begin(QStringLiteral("a"), 0, 0);
    QTest::keyClicks(editor_.field(), QStringLiteral("b"));
    // The first edit is still open. Its changed text is committed before the second begins, and
    // since an edit is under way when the queued events run, no "ended" appears between the two.
    begin(QStringLiteral("c"), 2, 2);
    settle();
    EXPECT_EQ(log_, (QStringList{QStringLiteral("editing"), QStringLiteral("commit b"),
                                 QStringLiteral("editing")}));
    ASSERT_TRUE(editor_.cell());
    EXPECT_EQ(*editor_.cell(), (ListCellEditor::Cell{2, 2}));
    EXPECT_EQ(editor_.original(), QStringLiteral("c"));
}

TEST_F(ListCellEditorTest, typedTextCompletesInlineWithTheSuggestionsTailSelected)
{
    int asked = 0;
    // The completion is asked once per typed character: "s" gives none, "st", "Sta" and "Star"
    // give Starbucks, and the Backspace does not ask. That makes the four counted at the end.
    begin(QString(), 1, 1, [&asked](const QString& typed) -> std::optional<QString> {
        ++asked;
        if (typed.size() < 2)
            return std::nullopt;
        return QStringLiteral("Starbucks");
    });
    QLineEdit* field = editor_.field();
    const auto shown = [field] {
        return field->text() + QStringLiteral(" [") + field->selectedText() + u']';
    };

    QTest::keyClicks(field, QStringLiteral("st"));
    EXPECT_EQ(shown(), QStringLiteral("Starbucks [arbucks]")) << "the typed part takes the suggestion's case";
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(shown(), QStringLiteral("Starbucks [rbucks]"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(shown(), QStringLiteral("Sta []")) << "deleting the tail suggests nothing new";
    QTest::keyClick(field, Qt::Key_R);
    EXPECT_EQ(shown(), QStringLiteral("Starbucks [bucks]"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(log_.value(1), QStringLiteral("commit Starbucks"));
    EXPECT_EQ(asked, 4);
}

TEST_F(ListCellEditorTest, suggestionsThatDoNotExtendTheTypedTextChangeNothing)
{
    // Four reasons to leave the text alone: the suggestion is no longer than what was typed, it
    // contains the text but does not begin with it, the text is blank, or the caret is not at the
    // end. In the last case "S-Bahn" would extend "s-", so the caret alone decides. Two typed
    // letters mean two questions; the blank text and the inner caret ask none.
    const struct {
        QString suggestion;
        QString typed;
        int caretMovesLeft;
        QString expected;
        int asked;
    } cases[] = {
        {QStringLiteral("ST"), QStringLiteral("st"), 0, QStringLiteral("st"), 2},
        {QStringLiteral("Bistro"), QStringLiteral("st"), 0, QStringLiteral("st"), 2},
        {QStringLiteral("Starbucks"), QStringLiteral("  "), 0, QStringLiteral("  "), 0},
        {QStringLiteral("S-Bahn"), QStringLiteral("s"), 1, QStringLiteral("s-"), 0},
    };
    for (const auto& next : cases) {
        int asked = 0;
        begin(QString(), 1, 1,
              [&asked, suggestion = next.suggestion](const QString& typed) -> std::optional<QString> {
                  ++asked;
                  if (typed.size() < 2)
                      return std::nullopt;
                  return suggestion;
              });
        QLineEdit* field = editor_.field();
        if (next.caretMovesLeft) {
            // A text typed before the caret's place, then one typed in front of it.
            field->setText(QStringLiteral("-"));
            field->setCursorPosition(0);
        }
        QTest::keyClicks(field, next.typed);
        EXPECT_EQ(field->text(), next.expected) << next.suggestion.toStdString();
        EXPECT_FALSE(field->hasSelectedText()) << next.suggestion.toStdString();
        EXPECT_EQ(asked, next.asked) << next.suggestion.toStdString();
        // The completion refers to this round's asked, so the edit is ended before that variable
        // goes out of scope.
        editor_.endEditing(false);
    }
}

TEST_F(ListCellEditorTest, menusRunTheChosenItemAndMoveOnOnlyWhenAdvancing)
{
    // An advance needs both a choice and advancing: the third case has advancing set but closes
    // the menu with Escape, and logs just the start and the end.
    const struct {
        bool advancing;
        bool choose;
        QStringList expected;
    } cases[] = {
        {true, true, {QStringLiteral("chose One"), QStringLiteral("advance 2,0 forward")}},
        {false, true, {QStringLiteral("chose One")}},
        {true, false, {}},
    };
    for (const auto& next : cases) {
        log_.clear();
        // The separator and the heading become actions too, which is why four are expected and the
        // checked choice is at index 3.
        const QList<ListMenuItem> items{ListMenuItem::choice(QStringLiteral("One & Two"), false,
                                                             [this] { log_ << QStringLiteral("chose One"); }),
                                        ListMenuItem::separator(),
                                        ListMenuItem::heading(QStringLiteral("Later")),
                                        ListMenuItem::choice(QStringLiteral("Three"), true, [this] {
                                            log_ << QStringLiteral("chose Three");
                                        })};
        editor_.showMenu(items, 2, 0, next.advancing);
        QMenu* menu = editor_.menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("One && Two")) << "a name's ampersand is no mnemonic";
        EXPECT_FALSE(actions[0]->isChecked());
        EXPECT_TRUE(actions[1]->isSeparator());
        EXPECT_TRUE(actions[3]->isChecked());
        if (next.choose) {
            menu->setActiveAction(actions[0]);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        settle();
        EXPECT_EQ(log_, QStringList{QStringLiteral("editing")} + next.expected +
                            QStringList{QStringLiteral("ended")});
        EXPECT_FALSE(editor_.menuOpen());
    }
}

TEST_F(ListCellEditorTest, theFieldFollowsItsCellWhenTheTableScrollsOrTheColumnResizes)
{
    table_.items.setRowCount(60);
    begin(QStringLiteral("x"), 30, 2);
    // Computed afresh at each call from the cell's current place, with one pixel taken off each
    // side. A stored rectangle would miss the scrolling.
    const auto cellFrame = [this] {
        return table_.view->visualRect(table_.items.index(30, 2)).adjusted(1, 1, -1, -1);
    };
    EXPECT_EQ(editor_.field()->geometry(), cellFrame());
    table_.view->scrollTo(table_.items.index(59, 0));
    // Widening column 1 shifts column 2 sideways, so the field has to follow in both directions.
    table_.view->setColumnWidth(1, 220);
    // Guards the comparison below: had the table not scrolled, the row's place would prove
    // nothing.
    EXPECT_NE(table_.view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(editor_.field()->geometry(), cellFrame());
}

TEST_F(ListCellEditorTest, nothingHappensForNoItemsOrCellsOutsideTheTable)
{
    // The three requests that follow are turned down for an empty list, a column of -1 and a row
    // of -1. None of them touches the open edit: no commit, no end and no second "editing" is
    // logged.
    begin(QStringLiteral("kept"));
    editor_.showMenu({}, 0, 0, true);
    editor_.showMenu({ListMenuItem::choice(QStringLiteral("x"), false, {})}, 0, -1, true);
    editor_.beginEditing(QStringLiteral("other"), -1, 0, Qt::AlignLeading, {}, logCommit());
    settle();
    EXPECT_TRUE(editor_.isEditing()) << "the edit goes on";
    EXPECT_EQ(editor_.original(), QStringLiteral("kept"));
    EXPECT_EQ(editor_.menu(), nullptr);
    EXPECT_EQ(log_, QStringList{QStringLiteral("editing")});

    ListCellEditor detached;
    detached.beginEditing(QStringLiteral("x"), 0, 0, Qt::AlignLeading, {}, logCommit());
    EXPECT_FALSE(detached.isEditing()) << "without a table nothing is edited";
}

} // namespace
} // namespace qb::ui
