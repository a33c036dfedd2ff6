/*
 * Checks how search tokens are worded, which tokens are suggested, and how the search field adds
 * and removes them. The library model holds the tokens and the search text; the field writes both
 * when the person types, picks or deletes, and shows changes made to the model directly.
 * Suggestions are worked out from the model's library and settings plus a date and a calendar.
 * Tests of the suggestion rows pass a fixed day in UTC, while tests of the field itself run on
 * today's date and so look rows up by token instead of assuming their place.
 */
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/Toolbar/SearchSuggestions.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/Toolbar/TokenTitles.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "ToolbarFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

namespace qb::ui {
namespace {

using namespace Qt::StringLiterals;

using core::ReceiptFilter;
using Token = ReceiptFilter::Token;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;

class SearchFieldTest : public testsupport::ToolbarTest {
protected:
    // A fixed zone keeps the month and year of a test date the same on every machine.
    const Calendar utc{QTimeZone::utc()};

    // Takes only dates that exist in the calendar, since the result is dereferenced unchecked.
    Date day(int year, int month, int dayOfMonth) const { return *utc.date(year, month, dayOfMonth); }

    QStringList titles(const QList<SearchSuggestions::Row>& rows) const
    {
        QStringList shown;
        for (const auto& row : rows)
            shown.append(row.title);
        return shown;
    }

    // The second argument names the fields the type hides. The type is saved here, and the pointer
    // returned is the live object, so a test can change it and save again.
    std::shared_ptr<core::DocumentType> addType(const QString& name, const QStringList& hidden)
    {
        auto type = core::DocumentTypes::create(name, hidden, context());
        EXPECT_TRUE(type.ok());
        EXPECT_TRUE(context().save().ok());
        return *type;
    }
};

TEST_F(SearchFieldTest, TokenTitlesReadAsShown)
{
    // The ampersand must come through as a single character in the title, neither doubled nor
    // dropped.
    auto groceries = core::ReceiptCategory::make(QStringLiteral("Groceries & Co"), QStringLiteral("cart"),
                                                 QStringLiteral("#34C759"));
    context().insert(groceries);
    ASSERT_TRUE(context().save().ok());

    // Two rows fix the number format: the year 12025 stays without a separator, while the amount
    // 1234.5 becomes 1,234.5. The merchant name contains %1 to show that a name is not taken for a
    // placeholder. Fresh ids match no stored category or book, so those titles end in Deleted.
    const struct {
        Token token;
        QString title;
    } cases[] = {
        {Token::year(2025), QStringLiteral("2025")},
        {Token::year(12025), QStringLiteral("12025")},
        {Token::month(2025, 3), QStringLiteral("March 2025")},
        {Token::quarter(2025, 3), QStringLiteral("Quarter 3, 2025")},
        {Token::lastDays(1), QStringLiteral("Today")},
        {Token::lastDays(7), QStringLiteral("Last 7 Days")},
        {Token::lastDays(30), QStringLiteral("Last 30 Days")},
        {Token::lastDays(365), QStringLiteral("Last 12 Months")},
        {Token::yesterday(), QStringLiteral("Yesterday")},
        {Token::business(true), QStringLiteral("Business")},
        {Token::business(false), QStringLiteral("Personal")},
        {Token::paymentMethod(core::PaymentMethod::unknown), QStringLiteral("Not set")},
        {Token::paymentMethod(core::PaymentMethod::bankTransfer), QStringLiteral("Bank Transfer")},
        {Token::minimumTotal(*Decimal::fromString(u"1234.5")), QStringLiteral("At least 1,234.5")},
        {Token::maximumTotal(*Decimal::fromString(u"-20")), QStringLiteral("At most -20")},
        {Token::returnState(core::ReturnState::returned), QStringLiteral("Awaiting Refund")},
        {Token::merchant(QStringLiteral("Café %1")), QStringLiteral("Merchant contains “Café %1”")},
        {Token::category(groceries->id()), QStringLiteral("Category: Groceries & Co")},
        {Token::category(QUuid::createUuid()), QStringLiteral("Category: Deleted")},
        {Token::book(QUuid::createUuid()), QStringLiteral("Book: Deleted")},
        {Token::cardDigits({QStringLiteral("1234"), QStringLiteral("5678")}), QStringLiteral("•1234 •5678")},
        {Token::condition(core::SmartCondition(core::SmartCondition::Field::text,
                                               core::SmartCondition::Operator::doesNotContain)),
         QStringLiteral("Any text does not contain")},
        {Token::anyOf({Token::toPay(), Token::uncategorized()}), QStringLiteral("Any of 2 rules")},
        {Token::receipts({QUuid::createUuid()}), QStringLiteral("Possible Duplicates")},
        {Token::uncategorized(), QStringLiteral("Uncategorized")},
        {Token::returnOverdue(), QStringLiteral("Return Overdue")},
        {Token::toPay(), QStringLiteral("To Pay")},
        {Token::paymentOverdue(), QStringLiteral("Payment Overdue")},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, which would otherwise point to the same line for
        // each case.
        SCOPED_TRACE(c.title.toStdString());
        // The model is passed because a category token carries only an id; the name has to be
        // looked up in the library.
        EXPECT_EQ(TokenTitles::title(c.token, model.get()), c.title);
    }
    // Without a model every name reads u"Deleted"_s.
    EXPECT_EQ(TokenTitles::title(Token::category(groceries->id())), QStringLiteral("Category: Deleted"));
}

TEST_F(SearchFieldTest, StateTitlesAreNotTheirRawValues)
{
    using core::PaymentMethod;
    using core::Reimbursement;
    using core::ReturnState;
    const QList<std::pair<PaymentMethod, QString>> methods{
        {PaymentMethod::cash, QStringLiteral("Cash")},
        {PaymentMethod::card, QStringLiteral("Card")},
        {PaymentMethod::bankTransfer, QStringLiteral("Bank Transfer")},
        {PaymentMethod::other, QStringLiteral("Other")},
        {PaymentMethod::unknown, QStringLiteral("Not set")}};
    for (const auto& [method, title] : methods) {
        EXPECT_EQ(StateTitles::paymentMethod(method), title);
        // The same wording is demanded of the token title, so the two places cannot drift apart.
        EXPECT_EQ(TokenTitles::title(Token::paymentMethod(method)), title);
    }
    const QList<std::pair<ReturnState, QString>> returns{
        {ReturnState::none, QStringLiteral("Not Returning")},
        {ReturnState::deciding, QStringLiteral("Deciding")},
        {ReturnState::toReturn, QStringLiteral("To Return")},
        {ReturnState::returned, QStringLiteral("Awaiting Refund")},
        {ReturnState::refunded, QStringLiteral("Refunded")}};
    for (const auto& [state, title] : returns)
        EXPECT_EQ(StateTitles::returnState(state), title);
    const QList<std::pair<Reimbursement, QString>> reimbursements{
        {Reimbursement::none, QStringLiteral("Not Reimbursable")},
        {Reimbursement::pending, QStringLiteral("To Be Reimbursed")},
        {Reimbursement::reimbursed, QStringLiteral("Reimbursed")}};
    for (const auto& [state, title] : reimbursements)
        EXPECT_EQ(StateTitles::reimbursement(state), title);
}

TEST_F(SearchFieldTest, PlainLibrarySuggestsInOrderAndJanuaryReachesBackAYear)
{
    // On 15 January 2026 the previous month is December 2025, so stepping back one month must also
    // step back the year. The list fixes the order too: periods, business or personal, payment
    // methods, then open states. Neither cards nor return states appear, as this library has no
    // cards and the returns setting has not been switched on.
    const QList<Token> expected{Token::month(2026, 1),
                                Token::month(2025, 12),
                                Token::year(2026),
                                Token::year(2025),
                                Token::business(true),
                                Token::business(false),
                                Token::paymentMethod(core::PaymentMethod::card),
                                Token::paymentMethod(core::PaymentMethod::cash),
                                Token::uncategorized(),
                                Token::toPay(),
                                Token::paymentOverdue()};
    EXPECT_EQ(SearchSuggestions::suggestedTokens(*model, day(2026, 1, 15), utc), expected);
    // rows must offer the same tokens in the same order, this time compared by title.
    EXPECT_EQ(titles(SearchSuggestions::rows(*model, day(2026, 1, 15), utc)),
              QStringList({u"January 2026"_s, u"December 2025"_s, u"2026"_s, u"2025"_s, u"Business"_s,
                           u"Personal"_s, u"Card"_s, u"Cash"_s, u"Uncategorized"_s, u"To Pay"_s,
                           u"Payment Overdue"_s}));
}

TEST_F(SearchFieldTest, CardsReturnsPayByAndTypesFollowTheLibraryAndSettings)
{
    // A card without digits gets no row of its own, so only Visa shows up in the expected list.
    auto bare = core::PaymentCards::createCard(QStringLiteral("No Digits"), std::nullopt, context());
    auto visa = core::PaymentCards::createCard(QStringLiteral("Visa"), QStringLiteral("4242"), context());
    ASSERT_TRUE(bare.ok() && visa.ok());
    ASSERT_TRUE(context().save().ok());
    // Both types hide payBy, and so does the setting below; as long as nothing shows that field,
    // To Pay and Payment Overdue are left out.
    auto invoice = addType(QStringLiteral("Invoice"), {QStringLiteral("payBy")});
    auto memo = addType(QStringLiteral("Memo"), {QStringLiteral("tags"), QStringLiteral("payBy")});
    defaults->setValue(QStringLiteral("showsReturns"), true);
    // The empty entry between the two commas must not keep payBy from being read.
    defaults->setValue(QStringLiteral("fieldLayout.hidden"), QStringLiteral("tags,,payBy"));

    const Date now = day(2026, 6, 3);
    QStringList expected{u"June 2026"_s,       u"May 2026"_s,       u"2026"_s,          u"2025"_s,
                         u"Business"_s,        u"Personal"_s,       u"Card"_s,          u"Cash"_s,
                         u"Card: Visa"_s,      u"Uncategorized"_s,  u"Deciding"_s,      u"To Return"_s,
                         u"Awaiting Refund"_s, u"Return Overdue"_s, u"Type: Invoice"_s, u"Type: Memo"_s};
    EXPECT_EQ(titles(SearchSuggestions::rows(*model, now, utc)), expected);

    // One type showing the pay-by field brings both bill rows back.
    memo->setHiddenFields({QStringLiteral("tags")});
    ASSERT_TRUE(context().save().ok());
    const qsizetype types = expected.indexOf(u"Type: Invoice"_s);
    // Both inserts use the same index, so the second pushes the first down: To Pay ends up before
    // Payment Overdue, and both stand before the types.
    expected.insert(types, u"Payment Overdue"_s);
    expected.insert(types, u"To Pay"_s);
    EXPECT_EQ(titles(SearchSuggestions::rows(*model, now, utc)), expected);
}

TEST_F(SearchFieldTest, RowsLeaveOutTokensAlreadyInTheSearch)
{
    const Date now = day(2026, 6, 3);
    // Only the token in use disappears. Its opposite, Personal, is still offered, and clearing the
    // tokens brings Business back.
    model->setTokens({Token::business(true)});
    QStringList shown = titles(SearchSuggestions::rows(*model, now, utc));
    EXPECT_FALSE(shown.contains(u"Business"_s));
    EXPECT_TRUE(shown.contains(u"Personal"_s));
    model->setTokens({});
    EXPECT_TRUE(titles(SearchSuggestions::rows(*model, now, utc)).contains(u"Business"_s));
}

TEST_F(SearchFieldTest, KeyboardAloneTypesTakesAndRemovesTokens)
{
    TokenSearchField field(*model);
    field.show();
    QLineEdit* edit = field.lineEdit();
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Search merchant, notes, number"));

    QTest::keyClicks(edit, QStringLiteral("cof"));
    EXPECT_EQ(model->searchText(), QStringLiteral("cof"));
    ASSERT_TRUE(field.suggestionsVisible());
    // Copied before a row is taken, because the field offers a different list afterwards and the
    // checks below refer to this one.
    const QList<Token> offered = field.suggestedTokens();
    ASSERT_GE(offered.size(), 6);
    // Typing opens the list but selects nothing; -1 means no current row.
    EXPECT_EQ(field.suggestionList()->currentRow(), -1);

    // Down three times, Up once: the second row; Return takes it.
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Up);
    // From -1 the keys lead to rows 0, 1 and 2, then back to 1.
    EXPECT_EQ(field.suggestionList()->currentRow(), 1);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(model->tokens(), QList<Token>{offered.at(1)});
    EXPECT_FALSE(field.suggestionsVisible());
    EXPECT_EQ(field.tokenTitles(), QStringList{TokenTitles::title(offered.at(1), model.get())});
    // Taking a suggestion adds a token and leaves the typed text alone.
    EXPECT_EQ(model->searchText(), QStringLiteral("cof"));
    // The hint gives way as soon as the search holds a token.
    EXPECT_TRUE(edit->placeholderText().isEmpty());

    // Down reopens the list on its first row; the taken token is no longer
    // offered. Tab takes u"Business"_s.
    QTest::keyClick(edit, Qt::Key_Down);
    ASSERT_TRUE(field.suggestionsVisible());
    EXPECT_FALSE(field.suggestedTokens().contains(offered.at(1)));
    const int business = static_cast<int>(field.suggestedTokens().indexOf(Token::business(true)));
    // An index of -1 would mean Business is not offered, and 0 would leave the loop below with no
    // key to press.
    ASSERT_GE(business, 1);
    EXPECT_EQ(field.suggestionList()->currentRow(), 0);
    // The reopened list stands on row 0, so as many presses as the index lead exactly to Business.
    for (int i = 0; i < business; ++i)
        QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(field.suggestionList()->currentItem()->text(), QStringLiteral("Business"));
    QTest::keyClick(edit, Qt::Key_Tab);
    // A new token goes to the end, which is what makes it the first to be removed by Backspace
    // later.
    EXPECT_EQ(model->tokens(), (QList<Token>{offered.at(1), Token::business(true)}));
    EXPECT_EQ(field.tokenTitles().last(), QStringLiteral("Business"));

    // Escape closes the list and takes nothing.
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(field.suggestionsVisible());
    // Escape was pressed with a row selected, so an unchanged count shows that the selection was
    // not taken.
    EXPECT_EQ(model->tokens().size(), 2);

    // Backspace edits the text until the start, then removes the last token.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // With the cursor behind "cof", Backspace shortens the text to "co" and both tokens stay.
    EXPECT_EQ(model->searchText(), QStringLiteral("co"));
    EXPECT_EQ(model->tokens().size(), 2);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // At the start there is no character left to delete, so Business, the last token, goes instead
    // and "co" is untouched.
    EXPECT_EQ(model->tokens(), QList<Token>{offered.at(1)});
    EXPECT_EQ(field.tokenTitles().size(), 1);
    EXPECT_EQ(model->searchText(), QStringLiteral("co"));
}

TEST_F(SearchFieldTest, DatePeriodsKeepOnlyTheLastAndTheFieldFollowsTheModel)
{
    TokenSearchField field(*model);
    field.show();
    QLineEdit* edit = field.lineEdit();
    // This month (the first row), then this year.
    QTest::keyClick(edit, Qt::Key_Down);
    // The first Down only opened the list on row 0, so Return takes the current month.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(model->tokens().size(), 1);
    EXPECT_EQ(model->tokens().first().kind(), Token::Kind::month);
    QTest::keyClick(edit, Qt::Key_Down);
    ASSERT_TRUE(field.suggestionsVisible());
    // The field is given no date, so the row is found through today's year; a fixed year would
    // stop matching when the calendar moves on.
    const int year = static_cast<int>(
        field.suggestedTokens().indexOf(Token::year(Calendar::current().components(Date::now()).year)));
    ASSERT_GE(year, 0);
    field.takeSuggestion(year);
    // Still one token: the year has replaced the month, because a search keeps a single date
    // period.
    ASSERT_EQ(model->tokens().size(), 1);
    EXPECT_EQ(model->tokens().first().kind(), Token::Kind::year);
    EXPECT_EQ(field.tokenTitles().size(), 1);

    // From here on the changes start in the model, and the field has to follow without any input.
    model->setSearchText(QStringLiteral("lunch"));
    EXPECT_EQ(edit->text(), QStringLiteral("lunch"));
    // A merchant and a period are of different kinds, so both stay, in the order given.
    model->setTokens({Token::merchant(QStringLiteral("A&B")), Token::lastDays(30)});
    EXPECT_EQ(field.tokenTitles(), QStringList({u"Merchant contains “A&B”"_s, u"Last 30 Days"_s}));
}

TEST_F(SearchFieldTest, ChipsShowTheCurrentNameAfterASave)
{
    auto category = core::ReceiptCategory::make(u"Food"_s, u"cart"_s, u"#34C759"_s);
    context().insert(category);
    ASSERT_TRUE(context().save().ok());
    TokenSearchField field(*model);
    // The token holds the category's id and not its name, so a later rename can reach the chip
    // without a change to the tokens.
    model->setTokens({Token::category(category->id())});
    EXPECT_EQ(field.tokenTitles(), QStringList{u"Category: Food"_s});

    // Set up before the save; a signal sent while saving would otherwise go unnoticed.
    QSignalSpy saved(model.get(), &LibraryModel::dataVersionChanged);
    category->setName(u"Groceries"_s);
    ASSERT_TRUE(context().save().ok());
    // The signal may already have arrived during the save. Calling wait alone would then hold out
    // for a second one and fail.
    ASSERT_TRUE(saved.count() == 1 || saved.wait());
    // A few rounds of the event loop let updates that were queued by the signal run before the
    // titles are read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(field.tokenTitles(), QStringList{u"Category: Groceries"_s});
}

TEST_F(SearchFieldTest, ClicksTakeASuggestionAndRemoveAChip)
{
    TokenSearchField field(*model);
    field.show();
    // Opens the list without any typing, so it is offered for an empty search as well.
    field.showSuggestions();
    ASSERT_TRUE(field.suggestionsVisible());
    QListWidget* list = field.suggestionList();
    // Kept as a copy, since the list no longer offers this token once it is taken.
    const Token first = field.suggestedTokens().first();
    // The click is sent to the viewport, which receives a list's mouse events and whose
    // coordinates visualItemRect uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(model->tokens(), QList<Token>{first});
    EXPECT_FALSE(field.suggestionsVisible());

    QList<QToolButton*> chips;
    // Only buttons placed directly in the field are looked at, and the chip is told from others by
    // its accessible name, which is the token's title.
    for (auto* button : field.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->accessibleName() == TokenTitles::title(first, model.get()))
            chips.append(button);
    }
    // Exactly one match is required, so a chip that was drawn twice or left behind would fail
    // here.
    ASSERT_EQ(chips.size(), 1);
    QTest::mouseClick(chips.first(), Qt::LeftButton);
    EXPECT_TRUE(model->tokens().isEmpty());
}

} // namespace
} // namespace qb::ui
