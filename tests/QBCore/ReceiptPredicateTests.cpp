// The receipts a filter selects: its scope, its search words (texts and
// amounts) and its tokens, with one answer from the store's SQL and from the
// in-memory evaluation of unsaved receipts.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ReceiptSelection.h"

#include <functional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::Expression;
using objectstore::Predicate;
using testsupport::at;
using testsupport::athens;
using testsupport::dec;
using testsupport::SelectionCase;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

// Checks which receipts a filter's predicate selects, and what form a search word's predicate
// takes. The fixture tests insert books, tags and the like, add named receipts, then hand
// expectSelections rows of a label, a predicate and the expected names. Predicates are built
// through filtered, which joins a scope, words and tokens, or through token, which tests one token
// with no scope around it. Relative dates are measured from the fixed kNow, so rows such as
// yesterday or overdue do not depend on the day the tests run. The last two tests use no receipts
// and call the amount and word functions directly.
const Date kNow = at("2026-03-15T12:00:00+02:00");

// With only a scope given, the empty text and token list add no test, so the row shows the scope's
// effect alone. The scope and tokens are taken by value and moved into the filter.
Predicate filtered(Scope scope, const QString& text = {}, QList<Token> tokens = {})
{
    return ReceiptPredicates::predicate(ReceiptFilter(std::move(scope), text, std::move(tokens)), athens(),
                                        kNow);
}

// Bypasses ReceiptFilter, so no scope is joined in and deleted receipts can match. Expected lists
// for this helper must therefore include deleted receipts that fit the token.
Predicate token(const Token& t)
{
    return ReceiptPredicates::tokenPredicate(t, athens(), kNow);
}

using ReceiptPredicateTest = testsupport::ReceiptSelectionTest;

// All receipts are added before any row runs, so each scope must pick its own out of the same
// mixed set. A receipt added here also belongs in the three long lists below, unless it is deleted
// or is what that list leaves out.
TEST_F(ReceiptPredicateTest, eachScopeSelectsItsAreaOfTheLiveReceipts)
{
    auto bookA = insert(Book::make(QStringLiteral("Home"), 2026));
    auto bookB = insert(Book::make(QStringLiteral("Work"), 2026));
    auto food = insert(
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#000000")));
    auto tagA = insert(ReceiptTag::make(QStringLiteral("trip")));
    auto tagB = insert(ReceiptTag::make(QStringLiteral("gift")));
    auto folder = insert(Folder::make(QStringLiteral("Taxes")));
    // A smart folder's stored rule is not what its scope tests.
    folder->setFilterData(ReceiptFilter().encoded().value());

    // The name given to add is what the expected lists show. Names are separated by spaces there,
    // so a name must not contain one, and they stand in byte order, which puts "Returned" before
    // "attached".
    add("plain");
    add("deleted")->setDeletedAt(at("2026-03-01T00:00:00+02:00"));
    add("review")->setReviewStateRaw(1);
    // The needsReview scope matches state 1 exactly: this receipt, with state 2, appears among the
    // live ones but not in that scope.
    add("review-odd")->setReviewStateRaw(2);
    add("pending")->setReimbursementRaw(QStringLiteral("pending"));
    // The notReimbursed scope expects only "pending". Neither this receipt nor those whose
    // reimbursement was left unset belong to it.
    add("reimbursed")->setReimbursementRaw(QStringLiteral("reimbursed"));
    auto attached = add("attached");
    auto attachment = insert(ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("a.jpg")));
    // The link is set from the attachment's side, and missingAttachment must still see it from the
    // receipt's side.
    attachment->setReceipt(attached);
    // The date is long before kNow, yet the warranties scope lists the receipt: it depends on a
    // warranty date being there, not on the warranty still running.
    add("warranty-expired")->setWarrantyUntil(at("2001-01-01T00:00:00Z"));
    // Only the first three states belong to the returns scope. "refunded" is left out as a state,
    // and "Returned" because the stored text is compared with its case.
    for (const char* state : {"deciding", "toReturn", "returned", "refunded", "Returned"}) {
        auto receipt = add(state);
        receipt->setReturnStateRaw(QString::fromLatin1(state));
    }
    add("booked")->setBook(bookA);
    add("booked-b")->setBook(bookB);
    // Shares bookA with "booked" but is deleted, so the book scope must leave it out while
    // recentlyDeleted lists it.
    auto deletedBooked = add("deleted-booked");
    deletedBooked->setBook(bookA);
    deletedBooked->setDeletedAt(at("2026-03-01T00:00:00+02:00"));
    add("categorized")->setCategory(food);
    // Carries both tags, so it must appear under each tag's scope, while "tagged-b" appears under
    // one. This shows that one matching tag is enough, whatever else the receipt carries.
    add("tagged-both")->setTags({tagA, tagB});
    add("tagged-b")->setTags({tagB});
    // Membership alone puts this receipt in the folder scope. The folder's stored rule is an empty
    // filter, which would select all live receipts if the scope evaluated it.
    add("filed")->setFolders({folder});

    const std::string everyLive =
        "Returned attached booked booked-b categorized deciding filed pending plain "
        "refunded reimbursed returned review review-odd tagged-b tagged-both toReturn "
        "warranty-expired";
    // The live list without "categorized", the one receipt given a category.
    const std::string uncategorized =
        "Returned attached booked booked-b deciding filed pending plain refunded "
        "reimbursed returned review review-odd tagged-b tagged-both toReturn "
        "warranty-expired";
    // The live list without "attached". The two lists each differ from everyLive by a single name,
    // so a new live receipt normally has to be added to all three.
    const std::string noAttachment =
        "Returned booked booked-b categorized deciding filed pending plain refunded "
        "reimbursed returned review review-odd tagged-b tagged-both toReturn "
        "warranty-expired";
    expectSelections({
        {"all", filtered(Scope::all()), everyLive},
        {"needsReview", filtered(Scope::needsReview()), "review"},
        {"notReimbursed", filtered(Scope::notReimbursed()), "pending"},
        {"missingAttachment", filtered(Scope::missingAttachment()), noAttachment},
        {"warranties", filtered(Scope::warranties()), "warranty-expired"},
        {"returns", filtered(Scope::returns()), "deciding returned toReturn"},
        {"recentlyDeleted", filtered(Scope::recentlyDeleted()), "deleted deleted-booked"},
        {"uncategorized", filtered(Scope::uncategorized()), uncategorized},
        {"book", filtered(Scope::book(bookA->id())), "booked"},
        {"category", filtered(Scope::category(food->id())), "categorized"},
        {"tag a", filtered(Scope::tag(tagA->id())), "tagged-both"},
        {"tag b", filtered(Scope::tag(tagB->id())), "tagged-b tagged-both"},
        {"folder", filtered(Scope::folder(folder->id())), "filed"},
        {"a book no receipt carries", filtered(Scope::book(QUuid::createUuid())), ""},
        {"a tag no receipt carries", filtered(Scope::tag(QUuid::createUuid())), ""},
    });
}

// Crosses business with deleted to give four receipts, so each row shows whether the deletion test
// was applied. An empty filter behaves like the all scope and hides deleted receipts, while
// recentlyDeleted reverses the test and still joins it with the token.
TEST_F(ReceiptPredicateTest, deletedReceiptsTakePartOnlyInTheirOwnScope)
{
    add("live-business")->setIsBusiness(true);
    add("live-personal");
    auto deletedBusiness = add("deleted-business");
    deletedBusiness->setIsBusiness(true);
    deletedBusiness->setDeletedAt(at("2026-03-01T00:00:00+02:00"));
    add("deleted-personal")->setDeletedAt(at("2026-03-01T00:00:00+02:00"));

    expectSelections({
        {"empty filter", ReceiptPredicates::predicate(ReceiptFilter(), athens(), kNow),
         "live-business live-personal"},
        {"business in Recently Deleted", filtered(Scope::recentlyDeleted(), {}, {Token::business(true)}),
         "deleted-business"},
        {"the token alone reads no deletion", token(Token::business(true)), "deleted-business live-business"},
        {"white space adds no test", filtered(Scope::all(), QStringLiteral("  \t\n ")),
         "live-business live-personal"},
    });
}

// The confirmed-only test is joined to the scope and does not replace it. Needs review plus
// confirmed only therefore selects nothing, and Recently Deleted plus confirmed only keeps just
// the deleted receipt that has no review state set.
TEST_F(ReceiptPredicateTest, confirmedOnlyLeavesOutReceiptsWaitingForReview)
{
    add("confirmed");
    add("review")->setReviewStateRaw(1);
    // State 2 is not in the needsReview scope, yet confirmed-only leaves it out as well. The two
    // tests are not opposites: this receipt is missing from both selections.
    add("review-odd")->setReviewStateRaw(2);
    auto deletedReview = add("deleted-review");
    deletedReview->setReviewStateRaw(1);
    deletedReview->setDeletedAt(at("2026-03-01T00:00:00+02:00"));
    add("deleted-confirmed")->setDeletedAt(at("2026-03-01T00:00:00+02:00"));

    // Passing keep as true leaves receipts with a review state in, and false drops them. The text
    // and token list stay empty so that only the scope and this switch decide.
    const auto confirmed = [](Scope scope, bool keep) {
        return ReceiptPredicates::confirmedPredicate(ReceiptFilter(std::move(scope), {}, {}), keep, athens(),
                                                     kNow);
    };
    expectSelections({
        {"all, confirmed only", confirmed(Scope::all(), false), "confirmed"},
        {"all, keeping review", confirmed(Scope::all(), true), "confirmed review review-odd"},
        {"needsReview, confirmed only", confirmed(Scope::needsReview(), false), ""},
        {"needsReview, keeping review", confirmed(Scope::needsReview(), true), "review"},
        {"recentlyDeleted, confirmed only", confirmed(Scope::recentlyDeleted(), false), "deleted-confirmed"},
    });
}

// Each searchable field gets a text of its own, so a row that finds one receipt also tells which
// field was read. The last receipt holds words only in places the search must ignore.
TEST_F(ReceiptPredicateTest, searchWordsIgnoreCaseAndDiacriticsAndTakeWildcardsLiterally)
{
    auto groceries = insert(
        ReceiptCategory::make(QStringLiteral("Épicerie"), QStringLiteral("tag"), QStringLiteral("#000000")));
    auto project = insert(CustomField::make(QStringLiteral("Project"), CustomFieldKind::text));
    auto amountField = insert(CustomField::make(QStringLiteral("Mileage"), CustomFieldKind::number));
    auto tag = insert(ReceiptTag::make(QStringLiteral("zebra")));
    auto book = insert(Book::make(QStringLiteral("zebra book"), std::nullopt));
    auto merchant = insert(Merchant::make(QStringLiteral("zebra merchant")));

    add("ecole")->setMerchantName(QStringLiteral("ECOLE Saint-Jean"));
    add("cafe")->setNotes(QStringLiteral("lunch at the café"));
    // In an SQL LIKE pattern a percent sign matches any run of characters and an underscore any
    // single one. Taken as wildcards, the one-character searches below would select far more than
    // the one receipt that holds the character.
    add("percent")->setNotes(QStringLiteral("50% off"));
    add("underscore")->setDocumentNumber(QStringLiteral("INV_7"));
    add("quotes")->setNotes(QStringLiteral("said \"thanks\" and 'bye'"));
    add("tax-id")->setMerchantTaxID(QStringLiteral("EL094019245"));
    // Covers a text of several lines: the word searched for stands after the line break, with an
    // umlaut and in another case.
    add("recognized")->setRecognizedText(QStringLiteral("Vielen Dank\nGRÜSSE aus Köln"));
    add("category")->setCategory(groceries);
    auto withText = add("custom-text");
    auto text = insert(CustomFieldValue::make());
    // A custom value reaches the search only through its receipt, so it needs both its field and
    // its receipt set before the rows run.
    text->setField(project);
    text->setText(QStringLiteral("Bridge renovation"));
    text->setReceipt(withText);
    auto withNumber = add("custom-number");
    auto number = insert(CustomFieldValue::make());
    number->setField(amountField);
    // The word "4321" also reads as an amount, from 4321 up to 4322. None of these receipts has
    // such a total, so the empty result shows that the custom number itself is not read.
    number->setNumber(dec("4321"));
    number->setReceipt(withNumber);
    // Fields no search reads.
    auto unsearched = add("unsearched");
    unsearched->setTags({tag});
    unsearched->setBook(book);
    unsearched->setMerchant(merchant);
    unsearched->setQrPayload(QStringLiteral("zebra qr"));
    unsearched->setCardLastFour(QStringLiteral("9876"));
    unsearched->setCurrencyCode(QStringLiteral("ZWL"));
    auto file = insert(ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("zebra.jpg")));
    file->setReceipt(unsearched);

    // Decodes as UTF-8 because several words hold accented letters, which a Latin-1 reading would
    // turn into other characters.
    const auto words = [](const char* text) { return filtered(Scope::all(), QString::fromUtf8(text)); };
    expectSelections({
        {"école finds ECOLE", words("école"), "ecole"},
        {"CAFE finds café", words("CAFE"), "cafe"},
        {"a percent sign is a character", words("%"), "percent"},
        {"an underscore is a character", words("_"), "underscore"},
        {"a double quote is a character", words("\""), "quotes"},
        {"a single quote is a character", words("'bye'"), "quotes"},
        {"tax id", words("0940"), "tax-id"},
        {"recognized text", words("köln"), "recognized"},
        {"category name without accent", words("epicerie"), "category"},
        {"custom text value", words("RENOVATION"), "custom-text"},
        {"custom number value is not text", words("4321"), ""},
        {"tags, book, merchant, QR payload, file name", words("zebra"), ""},
        {"card digits", words("9876"), ""},
        {"currency", words("ZWL"), ""},
        {"external reference", words("unsearched"), ""},
        {"every word must match", words("lunch café"), "cafe"},
        {"words may match different fields", words("ecole saint"), "ecole"},
        {"one word that no field holds", words("lunch zebra"), ""},
    });
}

// A typed amount covers the totals that begin with its digits: "12.5" runs from 12.5 up to but not
// including 12.6, so 12.59 matches while 12.49 and 12.6 do not. Refunds match by size, so -12.5 is
// found as well. For "12" the values 11.99, 13 and -13 lie just outside the span.
TEST_F(ReceiptPredicateTest, aWordThatReadsAsAnAmountAlsoFindsTotalsAndRefunds)
{
    for (const char* total : {"12", "12.40", "12.49", "12.5", "12.59", "12.6", "12.99", "13", "11.99",
                              "-12.5", "-12.99", "-13", "1.5", "1234.5", "1234.99", "1235"}) {
        // The total doubles as the name, so the expected lists read as amounts. This works only
        // because names are not searched: "-12" would otherwise find "-12.5" through its name.
        add(total, total);
    }
    // Holds the word "coffee" but neither a total in the span of 12 nor that text, so "coffee 12"
    // must leave it out: each word has to match.
    auto coffee = add("coffee-13", "13");
    coffee->setMerchantName(QStringLiteral("Coffee House"));
    auto coffeeDocument = add("coffee-13-doc", "13");
    coffeeDocument->setMerchantName(QStringLiteral("Coffee House"));
    // Lets the receipt match "12" by text although its total is 13. It also separates the two
    // readings: "€12," finds amounts but not this text, and "-12" finds this text but no amounts.
    coffeeDocument->setDocumentNumber(QStringLiteral("A-12"));
    add("coffee-12.40", "12.40")->setMerchantName(QStringLiteral("Coffee House"));

    const auto words = [](const char* text) { return filtered(Scope::all(), QString::fromUtf8(text)); };
    expectSelections({
        {"12.5", words("12.5"), "-12.5 12.5 12.59"},
        {"12.50", words("12.50"), "-12.5 12.5"},
        {"12", words("12"), "-12.5 -12.99 12 12.40 12.49 12.5 12.59 12.6 12.99 coffee-12.40 coffee-13-doc"},
        {"1,5 is one and a half", words("1,5"), "1.5"},
        {"1.234,50 is no amount", words("1.234,50"), ""},
        {"1,234 groups", words("1,234"), "1234.5 1234.99"},
        {"€12, is the amount alone", words("€12,"),
         "-12.5 -12.99 12 12.40 12.49 12.5 12.59 12.6 12.99 coffee-12.40"},
        {"-12 is text alone", words("-12"), "coffee-13-doc"},
        {"coffee 12", words("coffee 12"), "coffee-12.40 coffee-13-doc"},
    });
}

// Tokens run without a scope, so the deleted receipt counts in each row it fits. Values that give
// no usable limit, such as quarter 5, 0 days or an empty group, select everything, whereas an
// empty list of receipts or card digits selects nothing.
TEST_F(ReceiptPredicateTest, eachTokenSelectsWhatItNames)
{
    auto bookA = insert(Book::make(QStringLiteral("Home"), 2026));
    auto bookB = insert(Book::make(QStringLiteral("Work"), 2026));
    auto food = insert(
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#000000")));
    auto tag = insert(ReceiptTag::make(QStringLiteral("trip")));
    auto bill = insert(DocumentType::make(QStringLiteral("Bill"), QStringLiteral("bolt")));

    // The totals 9.99, 10 and 10.01 surround the limit of 10, so the minimum and maximum rows show
    // that both ends include it. A total is compared with its sign: -5 passes the maximum and
    // fails the minimum.
    add("plain", "9.99");
    auto business = add("business", "10");
    business->setIsBusiness(true);
    business->setPaymentMethodRaw(QStringLiteral("card"));
    business->setCardLastFour(QStringLiteral("1234"));
    auto cash = add("cash", "10.01");
    cash->setPaymentMethodRaw(QStringLiteral("cash"));
    cash->setCardLastFour(QString());
    auto super = add("supermarket", "-5");
    super->setMerchantName(QStringLiteral("Supermarket"));
    super->setCategory(food);
    super->setCardLastFour(QStringLiteral("5678"));
    auto market = add("market", "100");
    // The merchant token looks for contained text without regard to case, so "mark" finds this
    // name and "Supermarket" alike.
    market->setMerchantName(QStringLiteral("MARKET"));
    market->setBook(bookA);
    market->setReturnStateRaw(QStringLiteral("toReturn"));
    // Five days before kNow, which together with the toReturn state makes the return overdue.
    market->setReturnBy(at("2026-03-10T00:00:00+02:00"));
    auto tagged = add("tagged", "0");
    tagged->setBook(bookB);
    tagged->setTags({tag});
    tagged->setDocumentType(bill);
    // Already past at kNow, so this receipt is both to pay and overdue. The April date on
    // "due-later" has not come yet, so that one is only to pay.
    tagged->setPayBy(at("2026-03-01T00:00:00+02:00"));
    // November 2025 lies in the fourth quarter, so one date serves the year, month and quarter
    // rows.
    tagged->setPurchaseDate(at("2025-11-20T10:00:00+02:00"));
    auto dueLater = add("due-later", "1");
    dueLater->setPayBy(at("2026-04-01T00:00:00+03:00"));
    // The day before kNow, so it fits both yesterday and the last 2 days, and no other receipt
    // here does.
    dueLater->setPurchaseDate(at("2026-03-14T09:00:00+02:00"));
    auto deleted = add("deleted", "10");
    deleted->setDeletedAt(at("2026-03-01T00:00:00+02:00"));
    deleted->setIsBusiness(true);

    const QUuid marketID = market->id();
    const QUuid cashID = cash->id();
    // The limit is assigned after construction. Of the totals above only 100 exceeds 50, so the
    // condition finds "market" alone.
    SmartCondition overFifty(SmartCondition::Field::total, SmartCondition::Operator::greaterThan);
    overFifty.number = dec("50");
    // Includes "deleted", since a token that restricts nothing does not bring back the deletion
    // test. An empty group nested beside a tag gives this list too: one alternative that accepts
    // everything makes the whole group accept everything.
    const std::string every = "business cash deleted due-later market plain supermarket tagged";
    expectSelections({
        // Dates are the receipts' purchase dates, or their creation in 2020.
        {"year", token(Token::year(2025)), "tagged"},
        {"month", token(Token::month(2025, 11)), "tagged"},
        {"quarter", token(Token::quarter(2025, 4)), "tagged"},
        {"quarter out of range restricts nothing", token(Token::quarter(2025, 5)), every},
        {"last 2 days", token(Token::lastDays(2)), "due-later"},
        {"last 0 days restricts nothing", token(Token::lastDays(0)), every},
        {"yesterday", token(Token::yesterday()), "due-later"},
        {"business", token(Token::business(true)), "business deleted"},
        {"personal", token(Token::business(false)), "cash due-later market plain supermarket tagged"},
        {"paid by card", token(Token::paymentMethod(PaymentMethod::card)), "business"},
        {"paid in cash", token(Token::paymentMethod(PaymentMethod::cash)), "cash"},
        {"minimum 10 includes 10", token(Token::minimumTotal(dec("10"))), "business cash deleted market"},
        {"maximum 10 includes 10", token(Token::maximumTotal(dec("10.00"))),
         "business deleted due-later plain supermarket tagged"},
        {"uncategorized", token(Token::uncategorized()),
         "business cash deleted due-later market plain tagged"},
        {"return state", token(Token::returnState(ReturnState::toReturn)), "market"},
        {"return overdue", token(Token::returnOverdue()), "market"},
        {"to pay", token(Token::toPay()), "due-later tagged"},
        {"payment overdue", token(Token::paymentOverdue()), "tagged"},
        {"merchant contains", token(Token::merchant(QStringLiteral("mark"))), "market supermarket"},
        {"merchant with no text", token(Token::merchant(QString())), ""},
        {"category", token(Token::category(food->id())), "supermarket"},
        {"book", token(Token::book(bookA->id())), "market"},
        {"tag", token(Token::tag(tag->id())), "tagged"},
        {"document type", token(Token::documentType(bill->id())), "tagged"},
        {"an unresolved card selects nothing", token(Token::card(QUuid::createUuid())), ""},
        {"card digits", token(Token::cardDigits({QStringLiteral("1234"), QStringLiteral("5678")})),
         "business supermarket"},
        {"no card digits", token(Token::cardDigits({})), ""},
        {"an empty string matches exactly", token(Token::cardDigits({QString()})), "cash"},
        {"condition", token(Token::condition(overFifty)), "market"},
        {"an empty group restricts nothing", token(Token::anyOf({})), every},
        {"either book", token(Token::anyOf({Token::book(bookA->id()), Token::book(bookB->id())})),
         "market tagged"},
        {"nested groups",
         token(Token::anyOf({Token::cardDigits({QStringLiteral("5678")}),
                             Token::anyOf({Token::tag(tag->id()), Token::book(bookA->id())})})),
         "market supermarket tagged"},
        {"an empty group inside a group restricts nothing",
         token(Token::anyOf({Token::tag(tag->id()), Token::anyOf({Token::anyOf({})})})), every},
        {"receipts", token(Token::receipts({marketID, cashID})), "cash market"},
        {"no receipts", token(Token::receipts({})), ""},
    });
}

// Receipts b, c and d each miss one part of the first row: b is not business, c has no "coffee",
// and d is in no book. Only the first meets the scope, both words and the token, with 12.40 inside
// the span of 12.
TEST_F(ReceiptPredicateTest, aFilterJoinsScopeWordsAndTokens)
{
    auto book = insert(Book::make(QStringLiteral("Home"), 2026));
    auto a = add("coffee-business-home", "12.40");
    a->setMerchantName(QStringLiteral("Coffee House"));
    a->setIsBusiness(true);
    a->setBook(book);
    // Passes the second row through the personal half of the group. The tea receipt meets the
    // merchant half but lacks the word "house", so a group widens only its own part and does not
    // excuse the other tests.
    auto b = add("coffee-personal-home", "12.40");
    b->setMerchantName(QStringLiteral("Coffee House"));
    b->setBook(book);
    auto c = add("tea-business-home", "12.40");
    c->setMerchantName(QStringLiteral("Tea Room"));
    c->setIsBusiness(true);
    c->setBook(book);
    auto d = add("coffee-business-elsewhere", "12.40");
    d->setMerchantName(QStringLiteral("Coffee House"));
    d->setIsBusiness(true);

    expectSelections({
        {"scope, two words, a token",
         filtered(Scope::book(book->id()), QStringLiteral("coffee 12"), {Token::business(true)}),
         "coffee-business-home"},
        {"a group of tokens",
         filtered(Scope::book(book->id()), QStringLiteral("house"),
                  {Token::anyOf({Token::business(false), Token::merchant(QStringLiteral("tea"))})}),
         "coffee-personal-home"},
    });
}

// One typed word and the span it should give, written as the two decimals print. Trailing zeros
// are gone there, so "12.50" expects "12.5 12.51".
struct AmountCase {
    const char* word;
    const char* expected; // "low high", or "none"
};

TEST(ReceiptPredicates, amountRangeReadsAWordAsASpanOfTotals)
{
    // A digit string too long to yield an amount must give no range. The table keeps a pointer
    // into this string, so it has to be declared first and outlive the table.
    const std::string nines(300, '9');
    const AmountCase cases[] = {
        {"12", "12 13"},         {"12.5", "12.5 12.6"},  {"12.50", "12.5 12.51"},
        {"12.", "12 13"},        {"12,", "12 13"},       {"12,5", "12.5 12.6"},
        {"12,50", "12.5 12.51"}, {"1,234", "1234 1235"}, {"1,234.5", "1234.5 1234.6"},
        {"1,2,3", "12.3 12.4"},  {"€12,", "12 13"},      {"12$", "12 13"},
        {"+12", "12 13"},        {"$+£¥12€", "12 13"},   {"0", "0 1"},
        {"0.05", "0.05 0.06"},   {"1.234,50", "none"},   {"12.345", "none"},
        {"-12", "none"},         {",5", "none"},         {"12a", "none"},
        {"₹12", "none"},         {"1$2", "none"},        {"", "none"},
        {"$", "none"},           {"١٢", "none"},         {"1 2", "none"},
        {nines.c_str(), "none"},
    };
    for (const AmountCase& c : cases) {
        const std::optional<ReceiptPredicates::AmountRange> range =
            ReceiptPredicates::amountRange(QString::fromUtf8(c.word));
        const std::string text = range ? (range->low.toString() + u' ' + range->high.toString()).toStdString()
                                       : std::string("none");
        EXPECT_EQ(text, c.expected) << c.word;
        // Ties the two functions together: a word with a range gives exactly one amount predicate,
        // and a word without one gives none, so it is searched as text alone.
        EXPECT_EQ(ReceiptPredicates::amountPredicates(QString::fromUtf8(c.word)).size(), range ? 1u : 0u)
            << c.word;
    }
}

// The parts of an "or", in order.
void flatten(const Expression& e, std::vector<Expression>& parts)
{
    // Only "or" nodes are opened, the left side before the right, which keeps the parts in written
    // order. An "or" buried inside another kind of node stays within that part.
    if (e.kind() == Expression::Kind::logicalOr) {
        flatten(e.node()->operands[0], parts);
        flatten(e.node()->operands[1], parts);
    } else {
        parts.push_back(e);
    }
}

// Fixes the form of the tree as well as its results, so adding, removing or reordering a searched
// field means changing the counts, indexes and names here. "coffee" gives five own fields, the
// category and the custom values, seven in all; "12.5" adds two for the amount.
TEST(ReceiptPredicates, aWordIsAnOrOfShapesTheSearchIndexNarrows)
{
    // Containment of the word as a constant in the receipt's own fields, and
    // tests through its relationships; an amount adds one more part.
    // The amount test is an "or" of its own (positive totals, refunds), so it
    // flattens into two parts.
    for (const auto& [word, parts] : {std::pair{"coffee", 7u}, std::pair{"12.5", 9u}}) {
        std::vector<Expression> found;
        flatten(ReceiptPredicates::wordPredicate(QString::fromLatin1(word)), found);
        // Has to stop the test on failure, because the checks below index into the parts by
        // position.
        ASSERT_EQ(found.size(), parts) << word;
        QStringList fields;
        for (std::size_t i = 0; i < 5; ++i) {
            const Expression::Node& n = *found[i].node();
            // Each of the first five parts must be a plain containment with the field on the left
            // and the word on the right. Wrapping either side in another expression would fail
            // here even if it selected the same receipts.
            ASSERT_EQ(n.kind, Expression::Kind::standardContains);
            const Expression::Node& haystack = *n.operands[0].node();
            ASSERT_EQ(haystack.kind, Expression::Kind::member);
            EXPECT_EQ(haystack.operands[0].node()->kind, Expression::Kind::variable);
            // The field must be read straight from variable 0, the receipt under test, and not
            // through a relationship.
            EXPECT_EQ(haystack.operands[0].node()->variable, 0);
            fields << haystack.name;
            ASSERT_EQ(n.operands[1].node()->kind, Expression::Kind::constant);
            EXPECT_EQ(std::get<QString>(n.operands[1].node()->value), QString::fromLatin1(word));
        }
        // Comparing the joined names checks both which fields are searched and their order.
        EXPECT_EQ(fields.join(u' ').toStdString(),
                  "merchantName notes documentNumber merchantTaxID recognizedText");
        EXPECT_EQ(found[5].kind(), Expression::Kind::ifPresent);
        // A receipt without a category must count as no match for this part, leaving the other
        // parts to decide.
        EXPECT_FALSE(found[5].node()->whenAbsent);
        EXPECT_EQ(found[5].node()->operands[0].node()->name.toStdString(), "category");
        EXPECT_EQ(found[6].kind(), Expression::Kind::anyElement);
        EXPECT_EQ(found[6].node()->operands[0].node()->name.toStdString(), "customValues");
        // Does nothing for "coffee", which ends at seven parts. For "12.5" it visits parts 7 and
        // 8, each an "and", since a span has a lower and an upper end.
        for (std::size_t i = 7; i < found.size(); ++i)
            EXPECT_EQ(found[i].kind(), Expression::Kind::logicalAnd) << word;
    }
}

} // namespace
} // namespace qb::core
