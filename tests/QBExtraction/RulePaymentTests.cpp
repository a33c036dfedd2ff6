// Card digits, payment method, the Greek tax identifier, the currency, and
// the currency a read "USD" is stored as.

#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/ReceiptRules.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"

namespace qb::extraction {
namespace {

using core::ExtractedReceipt;
using core::RegionProfile;
using Field = ExtractedReceipt::Field;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList rowsOf(std::initializer_list<const char*> rows)
{
    QStringList list;
    for (const char* row : rows) {
        list.append(q(row));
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

// "name=text@confidence" for each of `fields` that has a value.
QString fieldsText(const ExtractedReceipt& result,
                   std::initializer_list<std::pair<Field, const char*>> fields)
{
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

// ---------------------------------------------------------------------------
// Card digits and payment method

TEST(RulePaymentCardLastFour, readsMaskedNumbersAndBrandedDigits)
{
    struct Case {
        const char* text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"XXXX XXXX XXXX 1234", QStringLiteral("1234")},
        {"****1234", QStringLiteral("1234")},
        {"•• 1234", QStringLiteral("1234")},
        {"XX-XX-XX-XX-9876", QStringLiteral("9876")},
        {"Card: Visa ending in 5678", QStringLiteral("5678")},
        {"DEBIT  0042", QStringLiteral("0042")},
        {"ΚΑΡΤΑ 4321", QStringLiteral("4321")},
        // A masked group followed by five digits is no card number, nor is a
        // brand with five.
        {"XXXX 12345", std::nullopt},
        {"VISA 12345", std::nullopt},
        // One masking character is not a mask; a brand too far away is no label.
        {"X 1234", std::nullopt},
        {"VISA accepted at all our fine stores 1234", std::nullopt},
        {"TOTAL 1234", std::nullopt},
        // The masked form is tried first, wherever it stands.
        {"VISA 1111\nACCOUNT ****2222", QStringLiteral("2222")},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReceiptRules::cardLastFour(q(c.text)), c.expected) << c.text;
    }
}

TEST(RulePaymentReadPayment, cardDigitsOrCardWordsMeanCardElseCashWords)
{
    struct Case {
        std::initializer_list<const char*> rows;
        const char* expected;
    };
    const Case cases[] = {
        {{"CASH 20.00", "VISA XXXXXXXXXXXX1234"}, "cardLastFour=1234@0.8 paymentMethod=card@0.75"},
        {{"Paid by card"}, "paymentMethod=card@0.75"},
        {{"Pagado con tarjeta"}, "paymentMethod=card@0.75"},
        {{"Carte bancaire"}, "paymentMethod=card@0.75"},
        {{"CASH 20.00", "CHANGE 2.00", "CASH BACK 5.00"}, "paymentMethod=cash@0.7"},
        {{"ΜΕΤΡΗΤΑ 10,00"}, "paymentMethod=cash@0.7"},
        {{"Espèces 10,00"}, "paymentMethod=cash@0.7"},
        {{"Efectivo 10,00"}, "paymentMethod=cash@0.7"},
        // Excluded phrases and longer words are no payment words.
        {{"CASH REGISTER 3"}, ""},
        {{"CASH BACK 5.00"}, ""},
        {{"ΤΑΜΕΙΑΚΗ ΜΗΧΑΝΗ 12"}, ""},
        {{"DISCOVERY TOYS", "CASHIER ANN"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const QStringList rows = rowsOf(c.rows);
        ExtractedReceipt result;
        ReceiptRules::readPayment(result, rows, normalizedRows(rows));
        EXPECT_EQ(fieldsText(result, {{Field::cardLastFour, "cardLastFour"},
                                      {Field::paymentMethod, "paymentMethod"}}),
                  q(c.expected))
            << rows.join(u'|').toStdString();
    }
}

// ---------------------------------------------------------------------------
// Tax ID

TEST(RulePaymentReadTaxID, readsValidGreekTaxIDsPreferringLabelledOnes)
{
    // 094014201, 997645636 and 800123456 pass the AFM check; 094014202 does not.
    struct Case {
        std::initializer_list<const char*> rows;
        RegionProfile region;
        const char* expected;
    };
    const Case cases[] = {
        {{"ΑΦΜ: 094014201"}, RegionProfile::greece, "094014201@0.9"},
        {{"Αφμ 094014201 ΔΟΥ Α' ΑΘΗΝΩΝ"}, RegionProfile::greece, "094014201@0.9"},
        {{"VAT EL997645636"}, RegionProfile::greece, "997645636@0.9"},
        {{"TAX ID 997645636"}, RegionProfile::greece, "997645636@0.9"},
        // A labelled number overrides an earlier unlabelled one, and the last
        // labelled one wins.
        {{"ΤΗΛ 800123456", "Α.Φ.Μ. 094014201"}, RegionProfile::greece, "094014201@0.9"},
        {{"ΑΦΜ 094014201", "ΑΦΜ ΠΕΛΑΤΗ 997645636"}, RegionProfile::greece, "997645636@0.9"},
        // Unlabelled numbers: the first valid one, with less confidence.
        {{"REF 800123456", "REF 997645636"}, RegionProfile::greece, "800123456@0.6"},
        {{"ΑΦΜ 094014201", "REF 800123456"}, RegionProfile::greece, "094014201@0.9"},
        // A failed check digit, or nine digits inside a longer number: none.
        {{"ΑΦΜ 094014202"}, RegionProfile::greece, ""},
        {{"ΑΦΜ 0940142011"}, RegionProfile::greece, ""},
        // Only in Greece.
        {{"ΑΦΜ 094014201"}, RegionProfile::spain, ""},
        {{"ΑΦΜ 094014201"}, RegionProfile::generic, ""},
    };
    for (const Case& c : cases) {
        ExtractedReceipt result;
        ReceiptRules::readTaxID(result, normalizedRows(rowsOf(c.rows)), c.region);
        const auto value = result.valueForField(Field::taxID);
        const QString text =
            value ? QStringLiteral("%1@%2").arg(value->text).arg(value->confidence) : QString();
        EXPECT_EQ(text, q(c.expected)) << rowsOf(c.rows).join(u'|').toStdString();
    }
}

// ---------------------------------------------------------------------------
// Currency

TEST(RulePaymentCurrencyCodes, namesSymbolsAndCodesNextToAmountsOrLabels)
{
    struct Case {
        const char* row;
        AmountFormat format;
        std::initializer_list<const char*> expected;
    };
    const Case cases[] = {
        {"TOTAL €12,50", AmountFormat::comma(), {"EUR"}},
        {"TOTAL 12.50 USD", AmountFormat::point(), {"USD"}},
        {"12,50 EUR", AmountFormat::comma(), {"EUR"}},
        {"12,50 EUROS", AmountFormat::comma(), {}},
        {"12,50 eur", AmountFormat::comma(), {}},
        {"12,50 Eur", AmountFormat::comma(), {}},
        // A symbol found is blanked out before the later ones are sought.
        {"US$ 5.00", AmountFormat::point(), {"USD"}},
        {"C$ 4.00 A$ 3.00 $1.00", AmountFormat::point(), {"CAD", "AUD", "USD"}},
        {"£2.00 £3.00", AmountFormat::point(), {"GBP"}},
        // A symbol counts without an amount; a code needs an amount or a label.
        {"Prices in €", AmountFormat::comma(), {"EUR"}},
        {"WE ACCEPT EUR AND GBP", AmountFormat::comma(), {}},
        {"CURRENCY: EUR", AmountFormat::comma(), {"EUR"}},
        {"Νόμισμα: EUR", AmountFormat::comma(), {"EUR"}},
        // Three capitals that are no ISO code, or are part of a longer word.
        {"THE TOTAL 5.00", AmountFormat::point(), {}},
        {"XEUR 5.00", AmountFormat::point(), {}},
        // A code right beside an amount counts whatever the document's
        // decimal separator.
        {"Gesamtbetrag: 75,51 EUR", AmountFormat::point(), {"EUR"}},
        {"EUR 12,00", AmountFormat::point(), {"EUR"}},
        {"Total 12.00EUR", AmountFormat::comma(), {"EUR"}},
        {"ALL 3 ITEMS", AmountFormat::point(), {}},
        {"GBP 12", AmountFormat::comma(), {}},
        // CHF is both a symbol and a code: named twice.
        {"CHF 5.00", AmountFormat::point(), {"CHF", "CHF"}},
        {"", AmountFormat::point(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReceiptRules::currencyCodes(q(c.row), c.format), rowsOf(c.expected)) << c.row;
    }
}

TEST(RulePaymentReadCurrency, prefersTotalRowsThenTheMostFrequentCode)
{
    using Reading = ReceiptRules::CurrencyReading;
    struct Case {
        std::initializer_list<const char*> rows;
        RegionProfile region;
        std::optional<Reading> expected;
    };
    const Case cases[] = {
        {{"COFFEE 3,00", "TOTAL €12,50"}, RegionProfile::greece, Reading{QStringLiteral("EUR"), 0.85}},
        // The last code of the total rows, however often others are named.
        {{"ITEM £5.00", "ITEM £3.00", "TOTAL 8.00 EUR", "AMOUNT DUE 8.00 USD"},
         RegionProfile::generic,
         Reading{QStringLiteral("USD"), 0.85}},
        {{"ITEM £5.00", "ITEM £3.00", "TOTAL 8.00 EUR"},
         RegionProfile::unitedStates,
         Reading{QStringLiteral("EUR"), 0.85}},
        {{"ITEM 5.00 EUR", "ITEM 3.00 GBP", "ITEM 2.00 GBP"},
         RegionProfile::generic,
         Reading{QStringLiteral("GBP"), 0.7}},
        // An excluded total phrase is no total row.
        {{"TOTAL SAVINGS $2.00", "ITEM €5.00", "ITEM €3.00"},
         RegionProfile::generic,
         Reading{QStringLiteral("EUR"), 0.7}},
        // A bare "$" outside the United States may be another dollar.
        {{"COFFEE $3.50"}, RegionProfile::generic, Reading{QStringLiteral("USD"), 0.5}},
        {{"TOTAL $3.50"}, RegionProfile::spain, Reading{QStringLiteral("USD"), 0.5}},
        {{"COFFEE $3.50"}, RegionProfile::unitedStates, Reading{QStringLiteral("USD"), 0.7}},
        {{"TOTAL $3.50"}, RegionProfile::unitedStates, Reading{QStringLiteral("USD"), 0.85}},
        {{"COFFEE $3.50", "All prices in usd"}, RegionProfile::generic, Reading{QStringLiteral("USD"), 0.7}},
        {{"TOTAL US$ 3.50"}, RegionProfile::greece, Reading{QStringLiteral("USD"), 0.85}},
        // A code beside an amount in the other decimal form.
        {{"Rechnungsdatum 31.01.2026", "Gesamtbetrag: 75,51 EUR"},
         RegionProfile::unitedStates,
         Reading{QStringLiteral("EUR"), 0.7}},
        {{"TOTAL EUR 12,00", "ITEM 12,00"},
         RegionProfile::unitedStates,
         Reading{QStringLiteral("EUR"), 0.85}},
        // No symbol and no code: no currency.
        {{"COFFEE 3.50", "TOTAL 3.50"}, RegionProfile::generic, std::nullopt},
        {{}, RegionProfile::generic, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReceiptRules::readCurrency(rowsOf(c.rows), c.region), c.expected)
            << rowsOf(c.rows).join(u'|').toStdString();
    }
}

TEST(ReceiptExtractorCurrencyCode, aReadDollarIsTheLibrarysOwnDollarUnlessTheTextSaysUSD)
{
    struct Case {
        const char* read;
        const char* base;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"USD", "CAD", "TOTAL $12.00", "CAD"},
        {"USD", "CAD", "", "CAD"},
        {"USD", "CAD", "TOTAL 12.00 USD", "USD"},
        {"USD", "AUD", "total us$12.00", "USD"},
        {"USD", "MXN", "TOTAL $12.00", "MXN"},
        // A base currency written with another sign, or the US dollar itself.
        {"USD", "EUR", "TOTAL $12.00", "USD"},
        {"USD", "USD", "TOTAL $12.00", "USD"},
        // Only a read "USD" is ever changed.
        {"EUR", "CAD", "TOTAL €12.00", "EUR"},
        {"CAD", "AUD", "", "CAD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReceiptExtractor::currencyCode(q(c.read), q(c.base), q(c.text)), q(c.expected))
            << c.read << " " << c.base << " " << c.text;
    }
}

} // namespace
} // namespace qb::extraction
