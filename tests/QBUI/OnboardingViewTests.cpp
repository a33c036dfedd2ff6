/*
 * Checks the onboarding page: its texts, the reimbursement switch, the Continue button and the
 * width of the question panel. Each view is built with a starting answer and a callback, and
 * pressing Continue passes the switch's state at that moment to the callback. The tests collect
 * these answers in a list, so a missing or repeated call shows up as well as a wrong value.
 */
#include "QBUI/Onboarding/OnboardingView.h"
#include "QBUI/Shared/RoundedPanel.h"
#include "QBUI/Shared/Symbols.h"

#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using qb::ui::OnboardingView;

class OnboardingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication must exist before the first widget is constructed.
        qb::testsupport::widgetApplication();
        qb::ui::Symbols::installTheme();
    }
};

TEST_F(OnboardingViewTest, ShowsTheQuestionAndItsExplanation)
{
    OnboardingView view(false, [](bool) {});
    const QStringList labels = qb::testsupport::visibleLabelTexts(view);
    for (const QString& text :
         {QStringLiteral("One question before you start"),
          QStringLiteral("You can change this at any time in Settings."),
          QStringLiteral("Do you get paid back for some expenses?"),
          QStringLiteral(
              "For example expense reports for your employer, costs you bill to clients, or medical "
              "bills you pay yourself and claim from an HSA later. Tallyworth then lets you mark "
              "receipts as To Be Reimbursed and lists what you are still owed.")})
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();
    EXPECT_EQ(view.continueButton()->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(view.continueButton()->isDefault());
    // The switch has no label of its own; assistive tools read the question.
    EXPECT_TRUE(view.reimbursementSwitch()->text().isEmpty());
    EXPECT_EQ(view.reimbursementSwitch()->accessibleName(),
              QStringLiteral("Do you get paid back for some expenses?"));
    EXPECT_TRUE(qb::testsupport::labelsNotPlain(view).isEmpty());
}

// The expected answer is the starting state, flipped if the switch is toggled: true and toggled
// gives false.
struct AnswerCase {
    bool initial;
    bool toggle;
    bool answer;
};

TEST_F(OnboardingViewTest, ContinueHandsOverTheSwitchAsItIsThen)
{
    const AnswerCase cases[] = {
        {false, false, false},
        {true, false, true},
        {false, true, true},
        {true, true, false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << c.toggle);
        QList<bool> answers;
        OnboardingView view(c.initial, [&answers](bool answer) { answers.append(answer); });
        EXPECT_EQ(view.reimbursementSwitch()->isChecked(), c.initial);
        // Space toggles a check box; the key goes straight to the switch, so the view need not be
        // shown.
        if (c.toggle)
            QTest::keyClick(view.reimbursementSwitch(), Qt::Key_Space);
        QTest::mouseClick(view.continueButton(), Qt::LeftButton);
        EXPECT_EQ(answers, QList<bool>{c.answer});
    }
}

TEST_F(OnboardingViewTest, ReturnPressesContinueEvenWithTheSwitchFocused)
{
    QList<bool> answers;
    OnboardingView view(true, [&answers](bool answer) { answers.append(answer); });
    view.resize(1240, 780);
    view.show();
    // Keyboard focus needs an active window, and the point here is that the switch has the focus
    // when Return arrives.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.reimbursementSwitch()->setFocus();

    // The switch must let Return through to the default button. Had Return toggled it, the answer
    // would be false instead of the starting true.
    QTest::keyClick(view.reimbursementSwitch(), Qt::Key_Return);

    EXPECT_EQ(answers, QList<bool>{true});
}

TEST_F(OnboardingViewTest, QuestionPanelKeepsBetweenItsWidths)
{
    // The narrow window presses the panel towards its lower bound of 380 and the 2000 wide one
    // towards its upper bound of 520.
    for (const int windowWidth : {480, 1240, 2000}) {
        SCOPED_TRACE(windowWidth);
        OnboardingView view(false, [](bool) {});
        view.resize(windowWidth, 780);
        view.show();
        // Sizes are final only after the show and layout events have been handled.
        QApplication::processEvents();
        const auto* panel = view.findChild<qb::ui::RoundedPanel*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_GE(panel->width(), 380);
        EXPECT_LE(panel->width(), 520);
        // The explanation is never cut off: its label is as tall as its text needs.
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            // Only a wrapping label needs a height that depends on its width; heightForWidth() has
            // no useful answer for the others.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            }
        }
    }
}

} // namespace
