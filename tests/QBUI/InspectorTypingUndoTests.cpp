// Typing in an inspector field stores every keystroke, yet one edit of the
// field is one undo step: undo takes back the whole text typed, not its
// last character.

#include "QBUI/Inspector/Fields/MerchantField.h"
#include "QBUI/Inspector/Fields/PaidWithField.h"
#include "QBUI/Inspector/Fields/TaxIDField.h"

#include "QBCore/Model/Receipt.h"

#include "FieldTestWindow.h"
#include "SheetFixture.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace qb::ui {
namespace {

// One field of the table: made in a window for a receipt, its text field,
// and the stored text it edits.
struct TypedField {
    // Goes to SCOPED_TRACE, so that a failure in the shared loop says which row it belongs to.
    const char* name;
    // Builds the window and hands the text field out through the last parameter. That pointer is
    // not owned: it is good only while the returned window is kept.
    std::function<std::shared_ptr<QWidget>(LibraryModel&, std::shared_ptr<core::Receipt>, QLineEdit*&)> make;
    // Reads the receipt itself and not the widget, so a text that is merely shown and never stored
    // fails the test.
    std::function<std::optional<QString>(const core::Receipt&)> stored;
};

// `lineOf` picks the text field, because the field classes reach theirs by different names:
// lineEdit(), textField() and digitsField().
template <typename Field, typename Line>
std::shared_ptr<QWidget> inWindow(LibraryModel& model, std::shared_ptr<core::Receipt> receipt,
                                  QLineEdit*& line, Line lineOf)
{
    auto window = std::make_shared<testsupport::FieldTestWindow<Field>>(model);
    window->field->setReceipt(std::move(receipt));
    line = lineOf(*window->field);
    // The window lives as long as the pointer handed back.
    return std::shared_ptr<QWidget>(window, &window->window);
}

class InspectorTypingUndoTest : public testsupport::SheetFixture {
protected:
    // Types `keys` one event each, as a person does, then leaves the field.
    static void typeAndLeave(QWidget& window, QLineEdit& line, const QString& keys)
    {
        // The window must be shown and active before the field can hold the keyboard focus, and an
        // edit here is bounded by gaining and losing that focus.
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        line.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(line.hasFocus());
        // Focus by Tab selects the whole text of a line edit. End drops that selection and puts
        // the cursor last, so the keys are added to "Corner" and do not replace it.
        QTest::keyClick(&line, Qt::Key_End);
        for (const QChar key : keys) {
            // toLatin1() gives 0 for a character outside Latin-1, so `keys` must stay within it.
            QTest::keyClick(&line, key.toLatin1());
            settle();
        }
        // Tab ends the edit by moving the focus on. The check below needs the window to have
        // another place for the focus to go.
        QTest::keyClick(&line, Qt::Key_Tab);
        settle();
        ASSERT_FALSE(line.hasFocus());
    }
};

TEST_F(InspectorTypingUndoTest, oneEditOfATypedFieldIsOneUndoStep)
{
    const TypedField fields[] = {
        {"merchant",
         [](LibraryModel& model, std::shared_ptr<core::Receipt> receipt, QLineEdit*& line) {
             return inWindow<MerchantField>(model, std::move(receipt), line,
                                            [](MerchantField& field) { return field.lineEdit(); });
         },
         [](const core::Receipt& receipt) { return receipt.merchantName(); }},
        {"tax ID",
         [](LibraryModel& model, std::shared_ptr<core::Receipt> receipt, QLineEdit*& line) {
             return inWindow<TaxIDField>(model, std::move(receipt), line,
                                         [](TaxIDField& field) { return field.textField(); });
         },
         [](const core::Receipt& receipt) { return receipt.merchantTaxID(); }},
        {"card digits",
         [](LibraryModel& model, std::shared_ptr<core::Receipt> receipt, QLineEdit*& line) {
             return inWindow<PaidWithField>(model, std::move(receipt), line,
                                            [](PaidWithField& field) { return field.digitsField(); });
         },
         [](const core::Receipt& receipt) { return receipt.cardLastFour(); }},
    };
    for (const TypedField& field : fields) {
        SCOPED_TRACE(field.name);
        // A new receipt for each row, with the same text in the three fields under test, so that
        // one set of expectations serves the whole table.
        auto shown = receipt(QStringLiteral("shown"));
        shown->setMerchantName(QStringLiteral("Corner"));
        shown->setMerchantTaxID(QStringLiteral("Corner"));
        shown->setPaymentMethod(core::PaymentMethod::card);
        shown->setCardLastFour(QStringLiteral("Corner"));
        // The values set above must not remain as undo steps: further down, a single undo has to
        // leave canUndo() false.
        saveSetUp();
        QLineEdit* line = nullptr;
        const auto window = field.make(model(), shown, line);
        ASSERT_EQ(line->text(), QStringLiteral("Corner"));

        // Five keys turn "Corner" into "Corner Read". Were each key a step of its own, one undo
        // would leave "Corner Rea".
        typeAndLeave(*window, *line, QStringLiteral(" Read"));
        ASSERT_EQ(field.stored(*shown), std::optional(QStringLiteral("Corner Read")));
        ASSERT_TRUE(undo().canUndo());
        undo().undo();
        settle();
        EXPECT_EQ(field.stored(*shown), std::optional(QStringLiteral("Corner")))
            << "the whole edit is undone";
        EXPECT_FALSE(undo().canUndo()) << "in one step";
        // Besides checking redo, this puts the first step back, so the second edit has a step
        // beneath it.
        undo().redo();
        settle();
        EXPECT_EQ(field.stored(*shown), std::optional(QStringLiteral("Corner Read")));

        // Coming back to the field is another edit, another step.
        typeAndLeave(*window, *line, QStringLiteral("!!"));
        ASSERT_EQ(field.stored(*shown), std::optional(QStringLiteral("Corner Read!!")));
        // The first undo takes back "!!" alone and the second " Read". Had the two visits been
        // merged, the first would already give "Corner".
        undo().undo();
        settle();
        EXPECT_EQ(field.stored(*shown), std::optional(QStringLiteral("Corner Read")));
        undo().undo();
        settle();
        EXPECT_EQ(field.stored(*shown), std::optional(QStringLiteral("Corner")));
    }
}

} // namespace
} // namespace qb::ui
