/*
 * Checks the rules that find a merchant's name in the text rows of a receipt, from single helpers
 * up to the final choice between them. The suites first cover the pieces: e-mail headers and
 * senders, tests that sort rows into names, addresses and labels, greeting lines, company names
 * and title case. The last suite passes whole receipts through readMerchant, together with the
 * header that emailHeader found in the same rows, and compares the chosen name and its confidence.
 * Optional results are turned into strings such as "(none)", so one table column can express both
 * a value and its absence. Rules that depend on dates receive a fixed reference date.
 */
#include "QBExtraction/Reading/ReceiptRules.h"

#include "Platform/Foundation/Calendar.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <optional>
#include <sstream>
#include <vector>

namespace ReceiptRules = qb::extraction::ReceiptRules;
using qb::core::ExtractedReceipt;
using qb::foundation::Calendar;
using qb::foundation::Date;

namespace {

using qb::testsupport::readable;

// Pins "now" to one moment, so that cases with dates do not change their outcome with the day the
// tests run. MerchantLine's "06/14/2025" row, for instance, lies one day before it.
Date referenceDate()
{
    // The calendar returns an optional, dereferenced here without a check, so the year, month and
    // day must form a real date. The added 12 * 3600 is 43,200 seconds, half a day.
    return Calendar::current().date(2025, 6, 15)->addingSeconds(12 * 3600);
}

// Keeps the order and number of the literals, so a position in a case's list is also the row index
// that expectations such as "Blue Door Cafe @ 5" refer to. The literals must be UTF-8, since
// several hold Greek or accented letters.
QStringList rows(const std::vector<const char*>& utf8)
{
    QStringList result;
    for (const char* row : utf8)
        result.append(QString::fromUtf8(row));
    return result;
}

// A missing value becomes "(none)", while a value that is present but empty becomes an empty
// string, so the two cannot be confused in a comparison.
std::string text(const std::optional<QString>& value)
{
    return value ? value->toStdString() : std::string("(none)");
}

// Keeps "no header at all" apart from a header that lacks a field: the first gives "(no header)",
// while a header without a date gives "Bluebottle | (none)".
std::string describe(const std::optional<ReceiptRules::EmailHeader>& header)
{
    if (!header)
        return "(no header)";
    return text(header->senderName) + " | " + text(header->dateText);
}

// Shared by the PrintTo overloads of the cases that hold several rows. An empty list prints
// nothing.
void printRows(const std::vector<const char*>& list, std::ostream* out)
{
    for (const char* row : list)
        *out << readable(row) << ' ';
}

// ---- E-mail header ----

TEST(EmailHeader, takesTheSenderAndDateOfAPrintedMessage)
{
    // The address in angle brackets is dropped from the sender, and the date comes back as the
    // text of its row, not in a parsed or reformatted form.
    EXPECT_EQ(describe(ReceiptRules::emailHeader(
                  rows({"Subject: Your receipt from Acme Coffee", "From: Acme Coffee <orders@acmecoffee.com>",
                        "Date: Mon, 6 Jan 2025 10:30:00 +0000", "To: me@example.com", "Latte 4.50"}))),
              "Acme Coffee | Mon, 6 Jan 2025 10:30:00 +0000");
    // An address alone names the domain's own name.
    EXPECT_EQ(describe(ReceiptRules::emailHeader(
                  rows({"FROM: receipts@mail.bluebottle.com", "SUBJECT: Order 1234", "Total 4.50"}))),
              "Bluebottle | (none)");
    // A header whose sender is no name still carries its date.
    EXPECT_EQ(describe(ReceiptRules::emailHeader(rows({"Subject: x", "From: 1234", "Date: 2025-01-02"}))),
              "(none) | 2025-01-02");
}

// Both rows are required, and both must stand near the top. Each list here breaks one condition.
TEST(EmailHeader, needsBothASubjectAndASenderInTheFirstTenRows)
{
    // A sender without a subject.
    EXPECT_EQ(describe(ReceiptRules::emailHeader(rows({"From: Acme Coffee <a@acme.com>", "Total 4.50"}))),
              "(no header)");
    // The subject is row 0 and the nine fillers are rows 1 to 9, which puts the sender at index
    // 10, the eleventh row and just outside the range.
    EXPECT_EQ(describe(ReceiptRules::emailHeader(rows({"Subject: Receipt", "1", "2", "3", "4", "5", "6", "7",
                                                       "8", "9", "From: Acme <a@acme.com>"}))),
              "(no header)");
    // An empty list has to be accepted and gives no header.
    EXPECT_EQ(describe(ReceiptRules::emailHeader({})), "(no header)");
}

TEST(EmailHeader, findsTheShopBehindAForwardedMessage)
{
    // Two senders and two dates: the person who forwarded the message comes first, the shop's own
    // header follows in rows 4 and 5. Because the subject starts with "Fwd:", the later pair must
    // win.
    const QStringList forwarded = rows(
        {"Subject: Fwd: Your receipt", "From: Jane Doe <jane@example.com>", "Date: Tue, 7 Jan 2025 09:00",
         "---------- Forwarded message ---------", "From: Blue Bottle Coffee <receipts@bluebottle.com>",
         "Date: Mon, 6 Jan 2025 10:30", "Subject: Your receipt", "Latte 4.50"});
    EXPECT_EQ(describe(ReceiptRules::emailHeader(forwarded)), "Blue Bottle Coffee | Mon, 6 Jan 2025 10:30");

    // "FW:" marks a forward too; a later sender that is no name is passed over.
    EXPECT_EQ(describe(ReceiptRules::emailHeader(
                  rows({"Subject: FW: receipt", "From: Jane Doe <jane@example.com>", "From: <12@34.5>"}))),
              "Jane Doe | (none)");
    // Not a forward: the first sender and the first date.
    EXPECT_EQ(
        describe(ReceiptRules::emailHeader(rows({"Subject: Forwarding", "From: Jane Doe <jane@example.com>",
                                                 "Date: first", "From: Acme <a@acme.com>", "Date: second"}))),
        "Jane Doe | first");
}

// The prefix is passed in capitals, and rows match it whatever their case or accents, so "from:"
// and "FRÓM:" both count. The colon belongs to the prefix, which is why "Fromage 2" does not
// match.
TEST(HeaderValues, returnsTheRestOfEachRowThatStartsWithThePrefix)
{
    const QStringList list = rows({"From:   Acme  ", "Subject: x", "from:Other", "FRÓM: Third", "Fromage 2"});
    const QString prefix = QStringLiteral("FROM:");
    EXPECT_EQ(ReceiptRules::headerValues(prefix, list, 0, 5),
              (QStringList{QStringLiteral("Acme"), QStringLiteral("Other"), QStringLiteral("Third")}));
    // The two numbers are a first row and an end row that is itself excluded: 1 and 3 cover rows 1
    // and 2, so "FRÓM: Third" at index 3 is left out.
    EXPECT_EQ(ReceiptRules::headerValues(prefix, list, 1, 3), QStringList{QStringLiteral("Other")});
    // An end beyond the list is cut to its length; a start past the end, as in the next check,
    // gives an empty list.
    EXPECT_EQ(ReceiptRules::headerValues(prefix, list, 0, 100).size(), 3);
    EXPECT_TRUE(ReceiptRules::headerValues(prefix, list, 4, 2).isEmpty());
}

struct SenderCase {
    const char* value;
    const char* expected;
};

// GoogleTest finds this overload through the argument's type, so it must stay in the same
// namespace as the struct. Without it a failure would show the raw bytes of the case.
void PrintTo(const SenderCase& c, std::ostream* out)
{
    *out << readable(c.value);
}

class SenderName : public testing::TestWithParam<SenderCase> {};

TEST_P(SenderName, cleansTheDisplayName)
{
    EXPECT_EQ(text(ReceiptRules::senderName(QString::fromUtf8(GetParam().value))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SenderName,
    testing::Values(SenderCase{"Acme Coffee <orders@acmecoffee.com>", "Acme Coffee"},
                    SenderCase{"\"Acme Coffee\" <orders@acmecoffee.com>", "Acme Coffee"},
                    SenderCase{"Acme Support <support@acme.com>", "Acme"},
                    SenderCase{"Acme Coffee Team Notifications <x@acme.com>", "Acme Coffee"},
                    SenderCase{"Support <support@acme.com>", "Support"},
                    SenderCase{"orders@acmecoffee.com (Acme Coffee)", "Acme Coffee"},
                    SenderCase{"<receipts@mail.bluebottle.com>", "Bluebottle"},
                    SenderCase{"receipts@Mail.BLUE-BOTTLE.com", "Blue-bottle"},
                    SenderCase{"Καφέ Λήθη <info@lithi.gr>", "Καφέ Λήθη"},
                    SenderCase{"noreply@localhost", "(none)"}, // no domain to fall back on
                    SenderCase{"orders@x.io", "(none)"},       // too short for a name
                    SenderCase{"Order 12345.00 <a@acme.com>", "(none)"}, SenderCase{"", "(none)"}),
    qb::testsupport::paramNames([](const SenderCase& c) { return c.value; }));

// ---- Line tests ----

struct LineCase {
    // Used by the three suites of yes-or-no line tests that follow.
    const char* line;
    bool expected;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << readable(c.line);
}

class LooksLikeName : public testing::TestWithParam<LineCase> {};
TEST_P(LooksLikeName, judgesTheLetters)
{
    EXPECT_EQ(ReceiptRules::looksLikeName(QString::fromUtf8(GetParam().line)), GetParam().expected);
}
// The share of letters must be above one half, spaces included in the length: "Store 1234" has 5
// letters in 10 characters and fails, "Store 123" has 5 in 9 and passes. "Blue Door Cafe 12.50"
// has 12 in 20 and still fails, because it ends in a price. Seven words are accepted, eight are
// not.
INSTANTIATE_TEST_SUITE_P(
    Table, LooksLikeName,
    testing::Values(LineCase{"Joe's Diner", true}, LineCase{"ΦΟΥΡΝΟΣ", true}, LineCase{"AB", false},
                    LineCase{"AB-12-CD", false}, // letters not above half
                    LineCase{"Store 1234", false}, LineCase{"Store 123", true},
                    LineCase{"Blue Door Cafe 12.50", false}, LineCase{"Blue Door Cafe 12,50 ", false},
                    LineCase{"one two three four five six seven", true},
                    LineCase{"one two three four five six seven eight", false}, LineCase{"", false}),
    qb::testsupport::paramNames([](const LineCase& c) { return c.line; }));

class IsAddressOrPhoneLine : public testing::TestWithParam<LineCase> {};
TEST_P(IsAddressOrPhoneLine, recognisesStreetsCitiesPhonesAndMaskedCards)
{
    EXPECT_EQ(ReceiptRules::isAddressOrPhoneLine(QString::fromUtf8(GetParam().line)), GetParam().expected);
}
// The negative cases mark the limits. "Stanley" begins with "St" but is no street word, the state
// code must be in capitals, and ten digits without separators are not taken for a phone number.
INSTANTIATE_TEST_SUITE_P(
    Table, IsAddressOrPhoneLine,
    testing::Values(LineCase{"123 MAIN ST", true}, LineCase{"  4500 Sunset Blvd. Suite 2 ", true},
                    LineCase{"12 Ocean Drive", true}, LineCase{"Springfield, IL 62701", true},
                    LineCase{"Los Angeles, CA", true}, LineCase{"Austin TX 78701-1234", true},
                    LineCase{"Calle Mayor Madrid 28013", true}, LineCase{"555-123-4567", true},
                    LineCase{"Tel (555) 123-4567", true}, LineCase{"555.123.4567", true},
                    LineCase{"**** **** **** 1234", true}, LineCase{"Card xxxx1234", true},
                    LineCase{"Blue Door Cafe", false}, LineCase{"Joe's Diner", false},
                    LineCase{"Springfield, il 62701", false}, LineCase{"Order 5551234567", false},
                    LineCase{"123 Stanley Market", false}),
    qb::testsupport::paramNames([](const LineCase& c) { return c.line; }));

class IsLabelOrProseLine : public testing::TestWithParam<LineCase> {};
TEST_P(IsLabelOrProseLine, recognisesLabelsAndSentences)
{
    EXPECT_EQ(ReceiptRules::isLabelOrProseLine(QString::fromUtf8(GetParam().line)), GetParam().expected);
}
// A label is a short text before a colon and a space, so "Time:12:30" is none, and neither is a
// row whose colon comes after 39 characters. Prose is told by its lower-case words: "Café de la
// Paix" has two and may be a name, "Café de la paix" has three and may not.
INSTANTIATE_TEST_SUITE_P(Table, IsLabelOrProseLine,
                         testing::Values(LineCase{"Cashier: Ann", true}, LineCase{"Total: 12.00", true},
                                         LineCase{"Thank you for shopping with us", true},
                                         LineCase{"the best coffee", true}, LineCase{"Time:12:30", false},
                                         LineCase{"Blue Door Cafe", false},
                                         LineCase{"Café de la Paix", false},
                                         LineCase{"Café de la paix", true}, LineCase{"joe's", false},
                                         LineCase{"A VERY LONG LABEL THAT RUNS PAST THIRTY: X", false}),
                         qb::testsupport::paramNames([](const LineCase& c) { return c.line; }));

struct GreetingCase {
    const char* line;
    const char* expected;
};

void PrintTo(const GreetingCase& c, std::ostream* out)
{
    *out << readable(c.line);
}

class GreetingMerchant : public testing::TestWithParam<GreetingCase> {};
TEST_P(GreetingMerchant, takesTheNameAfterTheLastSeparator)
{
    EXPECT_EQ(text(ReceiptRules::greetingMerchant(QString::fromUtf8(GetParam().line))), GetParam().expected);
}
// In "Order from Acme - Blue Door Cafe" the dash comes after "from", so the text behind the dash
// is the name. "from" and "From" separate but "FROM" does not, which leaves the row in capitals
// without a name. Closing marks such as "!" and ":" are trimmed, and a separator with nothing
// behind it gives no name.
INSTANTIATE_TEST_SUITE_P(Table, GreetingMerchant,
                         testing::Values(GreetingCase{"Receipt from Joe's Diner", "Joe's Diner"},
                                         GreetingCase{"RECEIPT FROM JOE'S DINER", "(none)"},
                                         GreetingCase{"Your order \u2013 Blue Bottle!", "Blue Bottle"},
                                         GreetingCase{"Order from Acme - Blue Door Cafe", "Blue Door Cafe"},
                                         GreetingCase{"Welcome | Store 552", "(none)"},
                                         GreetingCase{"Thanks From Acme Coffee: ", "Acme Coffee"},
                                         GreetingCase{"Order confirmation", "(none)"},
                                         GreetingCase{"Invoice - ", "(none)"}),
                         qb::testsupport::paramNames([](const GreetingCase& c) { return c.line; }));

// ---- Merchant line ----

struct MerchantLineCase {
    std::vector<const char*> rows;
    // Rows are counted from zero.
    const char* expected; // "text @ row" or "(none)"
};

void PrintTo(const MerchantLineCase& c, std::ostream* out)
{
    printRows(c.rows, out);
}

// The index refers to the full list, so rows that were passed over still count.
std::string describe(const std::optional<ReceiptRules::MerchantLine>& line)
{
    if (!line)
        return "(none)";
    return line->text.toStdString() + " @ " + std::to_string(line->rowIndex);
}

class MerchantLine : public testing::TestWithParam<MerchantLineCase> {};
TEST_P(MerchantLine, takesTheFirstRowThatLooksLikeABusinessName)
{
    EXPECT_EQ(describe(ReceiptRules::merchantLine(rows(GetParam().rows), referenceDate())),
              GetParam().expected);
}
// In the third case the five rows before the name are an address, a label, a phone number, a
// sentence and a date. Each is passed over, and the name at index 5 is the last row still looked
// at. The returned text is cleaned: outer spaces go, and so does the stray single letter in "e
// Blue Door Cafe".
INSTANTIATE_TEST_SUITE_P(
    Table, MerchantLine,
    testing::Values(
        MerchantLineCase{{"Receipt from Joe's Diner", "Blue Door Cafe"}, "Joe's Diner @ 0"},
        // Begins with a title word but names nothing after a separator: skipped.
        MerchantLineCase{{"RECEIPT FROM JOE'S DINER", "123 MAIN ST"}, "(none)"},
        MerchantLineCase{{"123 MAIN ST", "Cashier: Ann", "555-123-4567", "Thank you for shopping with us",
                          "06/14/2025", "Blue Door Cafe"},
                         "Blue Door Cafe @ 5"},
        MerchantLineCase{{"Monday, January 6, 2025 at 10:30 AM", "shop@bluedoor.com", "e Blue Door Cafe"},
                         "Blue Door Cafe @ 2"},
        MerchantLineCase{{"Blue Door Cafe 12.50", "Jan 5, 2025", "  BLUE DOOR CAFE  "}, "BLUE DOOR CAFE @ 2"},
        // Only the first six rows are looked at.
        MerchantLineCase{{"1", "2", "3", "4", "5", "6", "Blue Door Cafe"}, "(none)"},
        MerchantLineCase{{}, "(none)"}),
    qb::testsupport::paramNames([](const MerchantLineCase& c) { return c.rows; }));

// GoogleTest registers the table above under "Table/MerchantLine", so this plain test can use the
// same suite name without clashing with that fixture class.
TEST(MerchantLine, judgesDatesAgainstTheReadingsReferenceDate)
{
    const QStringList list = rows({"Blue Door Cafe Jan 5 2024"});
    // Read in 2025 the row holds a date and is passed over ...
    EXPECT_EQ(describe(ReceiptRules::merchantLine(list, referenceDate())), "(none)");
    // ... read in 2045 its date is too old to be one, so the row is a name.
    const Date later = Calendar::current().date(2045, 1, 1).value();
    EXPECT_EQ(describe(ReceiptRules::merchantLine(list, later)), "Blue Door Cafe Jan 5 2024 @ 0");
}

// ---- Company names ----

struct CompanyCase {
    std::vector<const char*> rows;
    const char* expected;
};

void PrintTo(const CompanyCase& c, std::ostream* out)
{
    printRows(c.rows, out);
}

class CompanyNameLine : public testing::TestWithParam<CompanyCase> {};
TEST_P(CompanyNameLine, findsANameWithALegalFormOutsideTheCustomersBlock)
{
    EXPECT_EQ(text(ReceiptRules::companyNameLine(rows(GetParam().rows))), GetParam().expected);
}
// A run of two spaces splits a row into parts that are judged separately, which is how "Blue Door
// Coffee Co." is found between a number and a date. The legal form must end its part, so "Blue
// Door Inc. 2025" fails, and it needs a name in front of it. A customer label also bars the parts
// after it in its own row, but not those before it.
INSTANTIATE_TEST_SUITE_P(
    Table, CompanyNameLine,
    testing::Values(CompanyCase{{"Receipt", "Total 12.00", "ACME TRADING LLC"}, "ACME TRADING LLC"},
                    CompanyCase{{"Invoice 123  Blue Door Coffee Co.  2025-01-02"}, "Blue Door Coffee Co."},
                    CompanyCase{{"Mercadona, S.A."}, "Mercadona, S.A."},
                    CompanyCase{{"ΠΑΠΑΔΟΠΟΥΛΟΣ Α.Ε."}, "ΠΑΠΑΔΟΠΟΥΛΟΣ Α.Ε."},
                    CompanyCase{{"Blue Door Cafe", "acme trading ltd"}, "acme trading ltd"},
                    // The three rows after a customer label hold the buyer.
                    CompanyCase{{"BILL TO", "ACME TRADING LLC"}, "(none)"},
                    CompanyCase{{"Bill to:", "Jane Doe", "12 Elm St", "ACME TRADING LLC"}, "(none)"},
                    CompanyCase{{"BILL TO", "a", "b", "c", "ACME TRADING LLC"}, "ACME TRADING LLC"},
                    CompanyCase{{"Cliente: Juan  Talleres Pérez S.L."}, "(none)"},
                    CompanyCase{{"Talleres Pérez S.L.  Cliente: Juan"}, "Talleres Pérez S.L."},
                    CompanyCase{{"Incorporated"}, "(none)"}, CompanyCase{{"Blue Door Inc. 2025"}, "(none)"}),
    qb::testsupport::paramNames([](const CompanyCase& c) { return c.rows; }));

// ---- Title case ----

struct TitleCase {
    const char* name;
    const char* expected;
};

void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << readable(c.name);
}

class TitleCasedName : public testing::TestWithParam<TitleCase> {};
TEST_P(TitleCasedName, writesCapitalisedNamesAsNames)
{
    EXPECT_EQ(ReceiptRules::titleCasedName(QString::fromUtf8(GetParam().name)).toStdString(),
              GetParam().expected);
}
// Mixed-case names such as "McDonald's" come back unchanged, as do Greek ones. Short words like
// "CVS" and "PAN" keep their capitals because they may be initials, whereas known small words are
// rewritten: "DEL" becomes "del" inside a name, and "AND" becomes "And" at its start. Parts around
// a hyphen are capitalised separately, and double spaces survive.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleCasedName,
    testing::Values(
        TitleCase{"THE HOME DEPOT", "The Home Depot"}, TitleCase{"BANK OF AMERICA", "Bank of America"},
        TitleCase{"CVS PHARMACY", "CVS Pharmacy"}, TitleCase{"LA CASA DEL PANADERO", "La Casa del Panadero"},
        TitleCase{"COCA-COLA", "Coca-Cola"}, TitleCase{"LA CASA DEL PAN", "La Casa del PAN"},
        TitleCase{"McDonald's", "McDonald's"}, TitleCase{"AT&T WIRELESS", "AT&T Wireless"},
        TitleCase{"JOE'S DINER", "Joe's Diner"}, TitleCase{"AND SONS", "And Sons"},
        TitleCase{"(THE) CORNER STORE", "(The) Corner Store"}, TitleCase{"CAFÉ DE FLORE", "Café de Flore"},
        TitleCase{"THE  GOOD  EGGS", "The  Good  Eggs"},
        TitleCase{"ΦΟΥΡΝΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ", "ΦΟΥΡΝΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ"}, TitleCase{"ABC", "ABC"},
        TitleCase{"A B C D", "A B C D"}, TitleCase{"STORE #12 DOWNTOWN", "Store #12 Downtown"},
        TitleCase{"", ""}),
    qb::testsupport::paramNames([](const TitleCase& c) { return c.name; }));

// ---- Choosing the merchant ----

struct ChoiceCase {
    // Names the test and is what a failure prints, so it should say which rule the case is meant
    // to reach.
    const char* what;
    std::vector<const char*> rows;
    const char* expected; // "name confidence" or "(none)"
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.what;
}

class ReadMerchant : public testing::TestWithParam<ChoiceCase> {};

// Also checks that a merchant found here is marked as coming from the rules. The check is an
// EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value;
// after a mismatch the text is still built and compared.
std::string merchant(const ExtractedReceipt& result)
{
    const auto value = result.valueForField(ExtractedReceipt::Field::merchant);
    if (!value)
        return "(none)";
    EXPECT_EQ(value->source, ExtractedReceipt::Source::rules);
    std::ostringstream out;
    out << value->text.toStdString() << ' ' << value->confidence;
    return out.str();
}

TEST_P(ReadMerchant, takesTheFirstRuleThatNamesOne)
{
    const QStringList list = rows(GetParam().rows);
    ExtractedReceipt result;
    // The header is read from the same rows, so a case reaches the sender rule just by containing
    // a subject and a sender row.
    ReceiptRules::readMerchant(result, list, referenceDate(), ReceiptRules::emailHeader(list));
    EXPECT_EQ(merchant(result), GetParam().expected);
}

// The cases follow the order in which rules are tried, which is not the order of confidence: an
// early line wins with 0.5, although a chain found anywhere would score 0.65. The sender beats the
// "Walmart" row below it, and "WAL-MART" in row 3 beats "Blue Door Cafe" in row 0. The company
// stands at index 6, beyond the six rows that merchantLine looks at. Chains get their usual
// spelling and plain lines are title-cased, but "ACME TRADING LLC" stays as printed. In "lateLine"
// the lower-case "walmart" in the last row is not taken as the chain.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadMerchant,
    testing::Values(
        ChoiceCase{
            "sender",
            {"Subject: Your receipt", "From: Acme Coffee <orders@acmecoffee.com>", "Walmart", "Total 4.50"},
            "Acme Coffee 0.8"},
        ChoiceCase{
            "chainInHeader", {"Thank you for shopping at target", "Store 1234", "Total 4.50"}, "Target 0.75"},
        ChoiceCase{
            "chainRow", {"Blue Door Cafe", "Welcome", "Order 12", "WAL-MART", "Total 4.50"}, "Walmart 0.75"},
        ChoiceCase{
            "company",
            {"Order #123", "Cashier: Ann", "123 Main St", "Total 4.50", "Paid", "12.00", "ACME TRADING LLC"},
            "ACME TRADING LLC 0.7"},
        ChoiceCase{
            "earlyLine", {"BLUE DOOR CAFE", "123 MAIN ST", "Visit www.target.com"}, "Blue Door Cafe 0.5"},
        ChoiceCase{"chainAnywhere",
                   {"Order #123", "Cashier: Ann", "123 Main St", "Springfield, IL 62701", "555-123-4567",
                    "Items", "Latte 4.50", "Thanks for visiting Walmart"},
                   "Walmart 0.65"},
        ChoiceCase{"lateLine",
                   {"Order #123", "Cashier: Ann", "123 Main St", "Springfield, IL 62701", "555-123-4567",
                    "ITEMS LIST", "Latte 4.50", "thanks for visiting walmart"},
                   "Items List 0.5"},
        ChoiceCase{"nothing", {"Order #123", "Total: 4.50"}, "(none)"}, ChoiceCase{"empty", {}, "(none)"}),
    qb::testsupport::paramNames([](const ChoiceCase& c) { return c.what; }));

} // namespace
