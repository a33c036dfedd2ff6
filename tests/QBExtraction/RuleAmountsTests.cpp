// Subtotal, tip, tax and total from keyword rows, tax tables and the
// largest-amount fallback, and the consistency check that raises amounts
// that add up.

#include "QBExtraction/Reading/ReceiptRules.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"

namespace qb::extraction {
namespace {

using core::ExtractedReceipt;
using core::RegionProfile;
using testsupport::dec;

QStringList rowsOf(std::initializer_list<const char*> rows)
{
    QStringList list;
    for (const char* row : rows) {
        list.append(QString::fromUtf8(row));
    }
    return list;
}

QStringList normalizedRows(const QStringList& rows)
{
    QStringList normalized;
    for (const QString& row : rows) {
        normalized.append(ReceiptRules::normalized(row));
    }
    return normalized;
}

// The amount fields of a result as "subtotal=10@0.8 tax=..." in field order.
QString amountFields(const ExtractedReceipt& result)
{
    using Field = ExtractedReceipt::Field;
    const std::pair<Field, const char*> fields[] = {
        {Field::subtotal, "subtotal"}, {Field::tip, "tip"}, {Field::tax, "tax"}, {Field::total, "total"}};
    QStringList parts;
    for (const auto& [field, name] : fields) {
        if (const auto value = result.valueForField(field)) {
            EXPECT_EQ(value->source, ExtractedReceipt::Source::rules) << name;
            parts.append(
                QStringLiteral("%1=%2@%3").arg(QLatin1String(name), value->text).arg(value->confidence));
        }
    }
    return parts.join(u' ');
}

// The amount step and the consistency step of the reader, alone.
QString readAmounts(std::initializer_list<const char*> raw, RegionProfile region)
{
    const QStringList rows = rowsOf(raw);
    ExtractedReceipt result;
    ReceiptRules::readAmounts(result, rows, ReceiptRules::amountRows(normalizedRows(rows)),
                              AmountFormat::detect(rows, region));
    ReceiptRules::checkConsistency(result);
    return amountFields(result);
}

std::optional<ReceiptRules::TaxTable> table(std::initializer_list<const char*> raw,
                                            const AmountFormat& format)
{
    return ReceiptRules::taxTable(ReceiptRules::amountRows(normalizedRows(rowsOf(raw))), format);
}

TEST(RuleAmounts, readsKeywordRowsAndRaisesAmountsThatAddUp)
{
    struct Case {
        std::initializer_list<const char*> rows;
        RegionProfile region;
        const char* expected;
    };
    const Case cases[] = {
        {{"SUBTOTAL 10.00", "TAX 0.80", "TOTAL 10.80"},
         RegionProfile::unitedStates,
         "subtotal=10@0.95 tax=0.8@0.95 total=10.8@0.95"},
        {{"Subtotal 40.00", "Sales Tax 3.20", "Tip 8.00", "Total 51.20"},
         RegionProfile::unitedStates,
         "subtotal=40@0.95 tip=8@0.95 tax=3.2@0.95 total=51.2@0.95"},
        // Parts that do not add up keep their own confidences.
        {{"SUBTOTAL 10.00", "TAX 1.00", "TOTAL 12.00"},
         RegionProfile::unitedStates,
         "subtotal=10@0.8 tax=1@0.75 total=12@0.85"},
        // Within two cents is close enough.
        {{"SUBTOTAL 10.00", "TAX 0.81", "TOTAL 10.79"},
         RegionProfile::unitedStates,
         "subtotal=10@0.95 tax=0.81@0.95 total=10.79@0.95"},
        {{"SUBTOTAL 10.00", "TAX 0.83", "TOTAL 10.80"},
         RegionProfile::unitedStates,
         "subtotal=10@0.8 tax=0.83@0.75 total=10.8@0.85"},
        // The last amount of each kind wins; a total of zero never does.
        {{"TOTAL 5.00", "TOTAL 7.00", "TOTAL 0.00"}, RegionProfile::unitedStates, "total=7@0.85"},
        {{"TOTAL 0.00", "BALANCE DUE 12.00"}, RegionProfile::unitedStates, "total=12@0.85"},
        // Amount paid is only the fallback for a missing total.
        {{"TOTAL 9.00", "AMOUNT PAID 20.00"}, RegionProfile::unitedStates, "total=9@0.85"},
        // A subtotal of zero is taken.
        {{"SUBTOTAL 0.00", "TOTAL 5.00"}, RegionProfile::unitedStates, "subtotal=0@0.8 total=5@0.85"},
        // Excluded phrases: no total, tip or tax from them.
        {{"ITEM 20.00", "TOTAL SAVINGS 5.00"}, RegionProfile::unitedStates, "total=20@0.4"},
        {{"SUGGESTED TIP 15% 3.00", "TOTAL 20.00"}, RegionProfile::unitedStates, "total=20@0.85"},
        {{"TAX ID 12.00", "TOTAL 20.00"}, RegionProfile::unitedStates, "total=20@0.85"},
        // No keyword at all: the largest amount, with little confidence.
        {{"COFFEE 3.50", "SANDWICH 12.00"}, RegionProfile::unitedStates, "total=12@0.4"},
        // The largest amount counts in the consistency check too.
        {{"SUBTOTAL 10.00", "TAX 0.80", "10.80"},
         RegionProfile::unitedStates,
         "subtotal=10@0.95 tax=0.8@0.95 total=10.8@0.95"},
        // A rate applied to an amount is no amount.
        {{"ΦΠΑ 24% ΕΠΙ 10,00 2,40", "ΣΥΝΟΛΟ 12,40"}, RegionProfile::greece, "tax=2.4@0.75 total=12.4@0.85"},
        {{"Σύνολο Φ.Π.Α. 2,40", "Σύνολο 12,40"}, RegionProfile::greece, "tax=2.4@0.75 total=12.4@0.85"},
        // French: TOTAL HT is the subtotal, TOTAL TTC the total.
        {{"TOTAL HT 10,00", "TVA 20% 2,00", "TOTAL TTC 12,00"},
         RegionProfile::generic,
         "subtotal=10@0.95 tax=2@0.95 total=12@0.95"},
        // Nothing readable: no fields.
        {{"THANK YOU", "COME AGAIN"}, RegionProfile::unitedStates, ""},
        {{}, RegionProfile::unitedStates, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAmounts(c.rows, c.region), QString::fromUtf8(c.expected))
            << rowsOf(c.rows).join(u'|').toStdString();
    }
}

TEST(RuleAmounts, plainlyWrongTotalsAreNotPicked)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> rows;
        const char* expected;
    };
    const Case cases[] = {
        // A number that is part of a date is never an amount, nor does it
        // make the document's decimals points.
        {"date beside a comma amount",
         {"Rechnungsdatum 31.01.2026", "Gesamtbetrag: 75,51 EUR"},
         "total=75.51@0.4"},
        {"two-digit year", {"DATE 12.01.26", "CASH 4.00"}, "total=4@0.4"},
        {"year first", {"2026.01.31", "CASH 4.00"}, "total=4@0.4"},
        // A count line is never the total, nor the largest amount.
        {"count after a total keyword", {"Total Items = 1.00", "TOTAL 4.50"}, "total=4.5@0.85"},
        {"count after the total", {"TOTAL 4.50", "Total Items = 1.00"}, "total=4.5@0.85"},
        {"quantity with the sum", {"TOTAL QTY: 2  9.00", "TOTAL: 8.50"}, "total=8.5@0.85"},
        {"count as the largest amount", {"HOSE 3.20", "TOTAL ITEM(S) : 8.00"}, "total=3.2@0.4"},
        // A total with the tax wins over one without, wherever it stands.
        {"inclusive before exclusive",
         {"TOTAL SALES (INCLUSIVE OF GST) : 23.32", "TOTAL SALES (EXCLUDING GST) : 22.00"},
         "total=23.32@0.85"},
        {"exclusive before inclusive",
         {"TOTAL SALES (EXCLUDING GST) : 22.00", "TOTAL SALES (INCLUSIVE OF GST) : 23.32"},
         "total=23.32@0.85"},
        // A tax summary's row of base and tax gives way to a single total.
        {"tax summary below the total",
         {"TOTAL : 18.00", "GST SUMMARY", "TOTAL : 16.98 1.02"},
         "total=18@0.85"},
        {"tax summary alone", {"TOTAL : 16.98 1.02"}, "total=16.98@0.85"},
        // What the tax included in the total comes to is no total.
        {"tax included in the total",
         {"TOTAL INCL. GST@6%  RM 42.90", "GST @6% INCLUDED IN TOTAL  RM 2.43"},
         "total=42.9@0.85"},
        {"total includes tax", {"TOTAL ROUNDED 8.50", "TOTAL INCLUDES 6% GST 0.48"}, "total=8.5@0.85"},
        // A total the other rows contradict is for the person to check.
        {"a larger total row", {"TOTAL 42.90", "TOTAL 2.43"}, "total=2.43@0.5"},
        {"below the subtotal", {"SUBTOTAL 10.00", "TOTAL 1.00"}, "subtotal=10@0.8 total=1@0.5"},
        {"a smaller total row before", {"TOTAL 5.00", "TOTAL 7.00"}, "total=7@0.85"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAmounts(c.rows, RegionProfile::unitedStates), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(RuleAmounts, numbersOfDatesAreNoAmounts)
{
    const struct {
        const char* text;
        AmountFormat format;
        std::initializer_list<const char*> expected;
    } cases[] = {
        {"31.01.2026 75.51", AmountFormat::point(), {"75.51"}},
        {"12.01.26", AmountFormat::point(), {}},
        {"2026.01.31", AmountFormat::point(), {}},
        {"31.01-2026", AmountFormat::point(), {}},
        {"31,01 2026", AmountFormat::comma(), {"31.01"}},
        {"1,234.56", AmountFormat::point(), {"1234.56"}},
        {"12.50.", AmountFormat::point(), {"12.50"}},
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const auto& amount : ReceiptRules::amounts(QString::fromUtf8(c.text), c.format))
            found.append(amount.toString());
        QStringList expected;
        for (const char* text : c.expected)
            expected.append(dec(text).toString());
        EXPECT_EQ(found, expected) << c.text;
    }
}

TEST(RuleAmounts, theTaxTableReplacesKeywordValues)
{
    struct Case {
        std::initializer_list<const char*> rows;
        const char* expected;
    };
    const Case cases[] = {
        // The keyword tax would be the base (the first amount after IVA).
        {{"IVA 21% 10,00 2,10", "TOTAL 12,10"}, "subtotal=10@0.95 tax=2.1@0.95 total=12.1@0.95"},
        // A total row with base, tax and sum; the keyword total would be the base.
        {{"BASE IMPONIBLE  IVA  TOTAL", "TOTAL 10,00 2,10 12,10"},
         "subtotal=10@0.95 tax=2.1@0.95 total=12.1@0.95"},
        {{"BASE IMPONIBLE  IVA", "TOTAL 10,00 2,10"}, "subtotal=10@0.95 tax=2.1@0.95 total=12.1@0.95"},
        // A bracketed rate is cleaned out before the amounts are read.
        {{"IVA (21% S/ 10,00) 2,10", "TOTAL 12,10"}, "tax=2.1@0.75 total=12.1@0.85"},
        // Base equal to tax: no pair, so the keyword values stand.
        {{"IVA", "10% 20,00 20,00", "TOTAL 20,00"}, "total=20@0.85"},
        // The tip is never touched by the table.
        {{"PROPINA 1,00", "IVA 10% 10,00 1,00", "TOTAL 12,00"},
         "subtotal=10@0.95 tip=1@0.95 tax=1@0.95 total=12@0.95"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAmounts(c.rows, RegionProfile::spain), QString::fromUtf8(c.expected))
            << rowsOf(c.rows).join(u'|').toStdString();
    }
}

TEST(RuleAmountsTaxTable, needsAMarker)
{
    EXPECT_EQ(table({"TOTAL 10,00 2,10 12,10"}, AmountFormat::comma()), std::nullopt);
    EXPECT_EQ(table({"21% 10,00 2,10"}, AmountFormat::comma()), std::nullopt);
    // A marker inside a longer word does not count.
    EXPECT_EQ(table({"IVAN 10,00 2,10", "TOTAL 10,00 2,10"}, AmountFormat::comma()), std::nullopt);
    // A marker with no total row and no rate row gives no table either.
    EXPECT_EQ(table({"IVA INCLUIDO", "TOTAL 12,10"}, AmountFormat::comma()), std::nullopt);
}

TEST(RuleAmountsTaxTable, readsMultiAmountTotalRows)
{
    using Table = ReceiptRules::TaxTable;
    // Base, tax and a sum that adds up.
    EXPECT_EQ(table({"IGIC", "TOTAL 10,00 0,70 10,70"}, AmountFormat::comma()),
              (Table{dec("10.70"), dec("10"), dec("0.7")}));
    // A third amount that does not add up is not the total: the sum is.
    EXPECT_EQ(table({"IGIC", "TOTAL 10,00 0,70 99,00"}, AmountFormat::comma()),
              (Table{dec("10.70"), dec("10"), dec("0.7")}));
    // A single total elsewhere wins over the row's own sum; its last non-zero one.
    EXPECT_EQ(
        table({"CUOTA", "TOTAL 10,00 0,70", "TOTAL A PAGAR 10,75", "TOTAL 0,00"}, AmountFormat::comma()),
        (Table{dec("10.75"), dec("10"), dec("0.7")}));
    // A total with nothing after it takes the last amount before it.
    EXPECT_EQ(table({"T.V.A", "TOTAL 10,00 2,00", "12,50 TOTAL"}, AmountFormat::comma()),
              (Table{dec("12.5"), dec("10"), dec("2")}));
    // The last multi-amount row is the one read.
    EXPECT_EQ(table({"IVA", "TOTAL 1,00 0,10", "TOTAL 20,00 4,20 24,20"}, AmountFormat::comma()),
              (Table{dec("24.2"), dec("20"), dec("4.2")}));
}

TEST(RuleAmountsTaxTable, sumsRateRows)
{
    using Table = ReceiptRules::TaxTable;
    // Two rates; the base is the larger of the first two amounts and the tax
    // the smallest of all, in whatever order they are printed.
    EXPECT_EQ(table({"IVA 21% 10,00 2,10 12,10", "IVA 10% 0,50 5,00", "TOTAL 17,60"}, AmountFormat::comma()),
              (Table{std::nullopt, dec("15"), dec("2.6")}));
    // Rows that begin with a rate count without a keyword.
    EXPECT_EQ(table({"TIPO  BASE  CUOTA", "21%  10,00  2,10", "10,5% 20,00 2,10"}, AmountFormat::comma()),
              (Table{std::nullopt, dec("30"), dec("4.2")}));
    // One amount or four are no rate row; equal base and tax neither.
    EXPECT_EQ(table({"IVA 2,10", "IVA 1,00 2,00 3,00 4,00", "IVA 5,00 5,00"}, AmountFormat::comma()),
              std::nullopt);
    // Amounts after the first tax keyword only.
    EXPECT_EQ(table({"99,00 TVA 20% 10,00 2,00"}, AmountFormat::comma()),
              (Table{std::nullopt, dec("10"), dec("2")}));
}

TEST(RuleAmounts, consistencyNeedsTotalAndSubtotal)
{
    using Field = ExtractedReceipt::Field;
    ExtractedReceipt result;
    result.setValue(ExtractedReceipt::Value{QStringLiteral("0.8"), 0.75}, Field::tax);
    result.setValue(ExtractedReceipt::Value{QStringLiteral("0.8"), 0.4}, Field::total);
    ReceiptRules::checkConsistency(result);
    EXPECT_EQ(amountFields(result), QStringLiteral("tax=0.8@0.75 total=0.8@0.4"));

    result.setValue(ExtractedReceipt::Value{QStringLiteral("0"), 0.8}, Field::subtotal);
    ReceiptRules::checkConsistency(result);
    EXPECT_EQ(amountFields(result), QStringLiteral("subtotal=0@0.95 tax=0.8@0.95 total=0.8@0.95"));
}

} // namespace
} // namespace qb::extraction
