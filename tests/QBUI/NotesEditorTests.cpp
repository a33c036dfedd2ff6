/*
 * Drives a NotesEditor with simulated clicks and key presses and checks when its text reaches the
 * receipt. The fixture makes two receipts and saves them, editFirst() shows the first in an active
 * window between two other controls, and typeInto() adds text at the end. Typed text is held as a
 * draft, so the tests compare the draft, the receipt's notes in memory and the row read back by
 * SQL after saveNow(). The window has to be active first, because losing the focus is one of the
 * moments that commit.
 */
#include "QBUI/Inspector/Fields/NotesEditor.h"
#include "QBUI/Shared/EditorCommit.h"

#include "FieldTestWindow.h"
#include "SheetFixture.h"

#include <QGuiApplication>
#include <QTest>

#include <functional>

namespace qb::ui {
namespace {

using Window = testsupport::FieldTestWindow<NotesEditor>;

class NotesEditorTest : public testsupport::SheetFixture {
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        first_ = receipt(QStringLiteral("first"));
        second_ = receipt(QStringLiteral("second"));
        // Tests below expect no scheduled save and no pending changes, so the two new receipts
        // must not count as unsaved.
        saveSetUp();
    }

    // Clicks into the notes and types `text` at their end.
    static void typeInto(NotesEditor& editor, const QString& text)
    {
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        // A failed ASSERT returns from this helper alone; the calling test records the failure and
        // runs on.
        ASSERT_TRUE(editor.hasFocus());
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, text);
    }

    QString storedNotes(const std::shared_ptr<core::Receipt>& receipt)
    {
        // A missing note reads as '-', which keeps it apart from an empty string. The id is
        // compared as a blob literal, the hex of its 16 bytes.
        return sql(QStringLiteral("SELECT IFNULL(ZNOTES, '-') FROM ZRECEIPT WHERE ZID = X'%1'")
                       .arg(QString::fromLatin1(receipt->id().toRfc4122().toHex())));
    }

    // The editor on the first receipt, in an active window of its own.
    Window& editFirst()
    {
        // The new window is built before the assignment destroys the old one, so for a moment both
        // exist.
        window_ = std::make_unique<Window>(model());
        window_->field->setReceipt(first_);
        EXPECT_TRUE(window_->activate());
        return *window_;
    }

    std::shared_ptr<core::Receipt> first_;
    std::shared_ptr<core::Receipt> second_;
    // Declared last and so destroyed first, while both receipts are still held.
    std::unique_ptr<Window> window_;
};

TEST_F(NotesEditorTest, typingKeepsADraftUntilEachCommitMoment)
{
    struct Moment {
        const char* name;
        std::function<void(Window&)> act;
    };
    // The last action deletes the editor itself, so the code after act() must not touch
    // window.field.
    const std::vector<Moment> moments{
        {"focus leaves", [](Window& w) { w.after->setFocus(Qt::TabFocusReason); }},
        {"window closes", [](Window& w) { w.window.close(); }},
        {"application inactive",
         [](Window&) { Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }},
        {"commit posted", [](Window&) { EditorCommit::post(); }},
        {"another receipt shown", [this](Window& w) { w.field->setReceipt(second_); }},
        {"editor torn down", [](Window& w) { delete w.field; }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        // The round before left "first typed" here; without the reset the next round would end in
        // "first typed typed".
        first_->setNotes(QStringLiteral("first"));
        Window& window = editFirst();
        typeInto(*window.field, QStringLiteral(" typed"));
        EXPECT_EQ(first_->notes(), QStringLiteral("first")) << "typing alone writes nothing";
        moment.act(window);
        EXPECT_EQ(first_->notes(), QStringLiteral("first typed"));
        EXPECT_EQ(second_->notes(), QStringLiteral("second"));
        EXPECT_TRUE(model().hasScheduledSave());
        ASSERT_TRUE(model().saveNow().ok());
        EXPECT_EQ(storedNotes(first_), QStringLiteral("first typed"));
    }
}

TEST_F(NotesEditorTest, switchingReceiptsWritesTheDraftToTheOldReceiptAndShowsTheNewNotes)
{
    Window& window = editFirst();
    typeInto(*window.field, QStringLiteral("!"));
    // The draft has to go to the old receipt before the editor takes the new one, or "first!"
    // would land in the second receipt or be lost.
    window.field->setReceipt(second_);
    EXPECT_EQ(window.field->toPlainText(), QStringLiteral("second"));
    // Loading another receipt's text must not count as typing.
    EXPECT_FALSE(window.field->draft());
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(storedNotes(first_), QStringLiteral("first!"));
    EXPECT_EQ(storedNotes(second_), QStringLiteral("second"));
}

TEST_F(NotesEditorTest, aPendingDraftIsNotReplacedByChangesFromElsewhere)
{
    Window& window = editFirst();
    typeInto(*window.field, QStringLiteral(" mine"));
    // A bulk change or an undo of the same receipt's notes.
    first_->setNotes(QStringLiteral("theirs"));
    // A refresh leaves the text alone while a draft is pending; on commit the draft then wins over
    // "theirs".
    window.field->refresh();
    EXPECT_EQ(window.field->toPlainText(), QStringLiteral("first mine"));
    window.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(first_->notes(), QStringLiteral("first mine"));
    // Clean again: the editor follows the receipt.
    first_->setNotes(QStringLiteral("theirs"));
    window.field->refresh();
    EXPECT_EQ(window.field->toPlainText(), QStringLiteral("theirs"));
}

TEST_F(NotesEditorTest, committingTheBoundTextWritesNothing)
{
    Window& window = editFirst();
    typeInto(*window.field, QStringLiteral("x"));
    // The text is "first" again, yet the draft stays: it marks that something was typed. The
    // comparison with the bound text shows its effect at the commit.
    QTest::keyClick(window.field, Qt::Key_Backspace);
    ASSERT_TRUE(window.field->draft());
    window.after->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(window.field->draft());
    EXPECT_FALSE(model().hasScheduledSave());
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(NotesEditorTest, blankTypingIntoEmptyNotesIsStoredAsNoNotesAndStaysOnScreen)
{
    first_->setNotes(std::nullopt);
    Window& window = editFirst();
    typeInto(*window.field, QStringLiteral("  "));
    QTest::keyClick(window.field, Qt::Key_Return);
    window.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(first_->notes(), std::nullopt);
    // The receipt now has no notes, yet the refresh must not wipe the two spaces and the line
    // break from the screen.
    window.field->refresh();
    EXPECT_EQ(window.field->toPlainText(), QStringLiteral("  \n"));
}

TEST_F(NotesEditorTest, onlyAClickOrTabPutsTheFocusIntoTheNotes)
{
    Window& window = editFirst();
    window.field->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(window.field->hasFocus()) << "focus by code";
    window.field->setReceipt(second_);
    EXPECT_FALSE(window.field->hasFocus()) << "another receipt shown";

    window.before->setFocus(Qt::TabFocusReason);
    // The focus has to arrive by a real key press, since the editor turns down focus set with
    // OtherFocusReason.
    QTest::keyClick(window.before, Qt::Key_Tab);
    EXPECT_TRUE(window.field->hasFocus()) << "Tab from the control before";
    window.after->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(window.field->hasFocus()) << "Shift-Tab from the control after";

    window.after->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(window.field->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(window.field->hasFocus()) << "a click inside";
}

TEST_F(NotesEditorTest, tabMovesOnAndReturnBreaksTheLine)
{
    Window& window = editFirst();
    // Types nothing; the call gives the editor the focus and puts the cursor at the end, so that
    // Return makes "first\n" and not "\nfirst".
    typeInto(*window.field, QString());
    QTest::keyClick(window.field, Qt::Key_Return);
    EXPECT_EQ(window.field->toPlainText(), QStringLiteral("first\n"));
    QTest::keyClick(window.field, Qt::Key_Tab);
    EXPECT_TRUE(window.after->hasFocus());
    EXPECT_EQ(first_->notes(), QStringLiteral("first\n")) << "no tab character inserted";
    QTest::mouseClick(window.field->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(window.field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(window.before->hasFocus());
}

TEST_F(NotesEditorTest, anotherWindowClosingCommitsNothing)
{
    Window& window = editFirst();
    typeInto(*window.field, QStringLiteral("?"));
    // A separate top-level window: its closing must not be taken for that of the editor's own
    // window.
    QWidget other;
    other.show();
    other.close();
    EXPECT_EQ(first_->notes(), QStringLiteral("first"));
    EXPECT_EQ(window.field->draft(), QStringLiteral("first?"));
}

} // namespace
} // namespace qb::ui
