// Card digits, payment method, the Greek tax identifier and the currency.

#include "ReceiptRules.h"

#include "Platform/Foundation/Text.h"
#include "QBCore/Model/TaxIDValidator.h"

#include <QChar>
#include <QHash>
#include <QSet>

#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <utility>

namespace qb::extraction::ReceiptRules {

using core::ExtractedReceipt;

namespace {

// Which rule found a value settles its confidence. Within a kind, the rule with more evidence
// scores higher, as a labelled tax ID does at 0.9 against 0.6.
constexpr double cardDigitsConfidence = 0.8;
constexpr double cardConfidence = 0.75;
constexpr double cashConfidence = 0.7;
constexpr double labelledTaxIDConfidence = 0.9;
constexpr double unlabelledTaxIDConfidence = 0.6;
constexpr double totalRowCurrencyConfidence = 0.85;
constexpr double currencyConfidence = 0.7;
// A "$" alone outside the United States may be any of the dollars.
constexpr double bareDollarConfidence = 0.5;

// Sought in normalized rows only, so a new entry has to be spelt the way normalized() writes text;
// those here are capitals without accents.
const QStringList& cardKeywords()
{
    static const QStringList keywords{
        QStringLiteral("VISA"),
        QStringLiteral("MASTERCARD"),
        QStringLiteral("AMEX"),
        QStringLiteral("AMERICAN EXPRESS"),
        QStringLiteral("DISCOVER"),
        QStringLiteral("DEBIT"),
        QStringLiteral("CREDIT CARD"),
        QStringLiteral("CARD"),
        QStringLiteral("ΚΑΡΤΑ"),
        QStringLiteral("APPLE PAY"),
        QStringLiteral("TARJETA"),
        QStringLiteral("TARJ"),
        QStringLiteral("DEBITO"),
        QStringLiteral("CREDITO"),
        QStringLiteral("CARTE BANCAIRE"),
        QStringLiteral("CARTE"),
        QStringLiteral("CB"),
    };
    return keywords;
}

const QStringList& cashKeywords()
{
    static const QStringList keywords{
        QStringLiteral("CASH"),     QStringLiteral("ΜΕΤΡΗΤΑ"), QStringLiteral("EFECTIVO"),
        QStringLiteral("METALICO"), QStringLiteral("CONTADO"), QStringLiteral("ESPECES"),
        QStringLiteral("LIQUIDE"),
    };
    return keywords;
}

// Phrases in which "CASH" says nothing about how the customer paid. readPayment hands them to
// keywordRanges so that a row such as "CASH REGISTER 2" does not make the method cash.
const QStringList& cashExclusions()
{
    static const QStringList phrases{
        QStringLiteral("CASH REGISTER"),
        QStringLiteral("CASH BACK"),
        QStringLiteral("ΤΑΜΕΙΑΚΗ ΜΗΧΑΝΗ"),
    };
    return phrases;
}

const QStringList& taxIDLabels()
{
    static const QStringList labels{
        QStringLiteral("ΑΦΜ"),
        QStringLiteral("Α.Φ.Μ"),
        QStringLiteral("VAT"),
        QStringLiteral("TAX ID"),
    };
    return labels;
}

// Symbol and code. A symbol found is blanked out before the later ones are
// sought, so "US$" is never counted again as "$".
const QList<std::pair<QString, QString>>& currencySymbols()
{
    // The order is a rule: a symbol must come before each one it ends with. "US$" stands before
    // "S$", "CA$" before "A$", and "$" comes last; with "S$" first, "US$ 5" would be read as SGD.
    static const QList<std::pair<QString, QString>> symbols{
        {QStringLiteral("€"), QStringLiteral("EUR")},   {QStringLiteral("£"), QStringLiteral("GBP")},
        {QStringLiteral("¥"), QStringLiteral("JPY")},   {QStringLiteral("₹"), QStringLiteral("INR")},
        {QStringLiteral("CHF"), QStringLiteral("CHF")}, {QStringLiteral("US$"), QStringLiteral("USD")},
        {QStringLiteral("NZ$"), QStringLiteral("NZD")}, {QStringLiteral("HK$"), QStringLiteral("HKD")},
        {QStringLiteral("CA$"), QStringLiteral("CAD")}, {QStringLiteral("C$"), QStringLiteral("CAD")},
        {QStringLiteral("AU$"), QStringLiteral("AUD")}, {QStringLiteral("A$"), QStringLiteral("AUD")},
        {QStringLiteral("S$"), QStringLiteral("SGD")},  {QStringLiteral("$"), QStringLiteral("USD")},
    };
    return symbols;
}

const QStringList& currencyLabels()
{
    // One of these on a row lets currencyCodes accept a three-letter code without an amount beside
    // it, as in "CURRENCY: EUR".
    static const QStringList labels{
        QStringLiteral("CURRENCY"), QStringLiteral("AMOUNTS IN"), QStringLiteral("MONEDA"),
        QStringLiteral("DEVISE"),   QStringLiteral("ΝΟΜΙΣΜΑ"),
    };
    return labels;
}

// The runs of letters of `text`, in order.
QStringList letterRuns(QStringView text)
{
    QStringList runs;
    QString run;
    // Walks code points, not UTF-16 units, so a letter stored as a surrogate pair stays whole.
    // Digits, signs and blanks all end a run: "EUR12.00 Total" gives "EUR" and "Total".
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c)) {
            run += QString::fromUcs4(&c, 1);
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    // A run that reaches the end of the text has no later character to close it.
    if (!run.isEmpty()) {
        runs.append(run);
    }
    return runs;
}

// A plain, case-sensitive substring test with no regard to word boundaries, so callers pass text
// in the same form as the needles.
bool containsAny(QStringView text, const QStringList& needles)
{
    return std::ranges::any_of(needles, [text](const QString& needle) { return text.contains(needle); });
}

// One row with a hit is enough. `excluded` may be empty, as it is for the card keywords.
bool holdsKeyword(const QStringList& rows, const QStringList& keywords, const QStringList& excluded)
{
    return std::ranges::any_of(
        rows, [&](const QString& row) { return !keywordRanges(keywords, row, excluded).isEmpty(); });
}

// True when some row names the US dollar in so many words.
bool namesUSDollar(const QStringList& rows)
{
    return std::ranges::any_of(rows, [](const QString& row) {
        // Works on the raw rows, so upper-casing is what lets "usd" or "us$" count too.
        const QString upper = foundation::text::upperCased(row);
        return upper.contains(QLatin1String("USD")) || upper.contains(QLatin1String("US$"));
    });
}

} // namespace

// Tries the patterns in order over the whole text, so a masked number near the end beats a brand
// near the top. "**** **** **** 1234" gives "1234" by the first pattern, "Visa: 4821" gives "4821"
// by the second. Sixteen unbroken digits after "VISA" give nothing, because the four digits may
// not be followed by another. Each pattern has one capture group, the digits themselves.
std::optional<QString> cardLastFour(QStringView text)
{
    static const QStringList patterns{
        // A masked number: groups of masking characters, then the last four.
        // Each run of masking characters is taken whole, once, from its
        // start: splitting it or starting inside it finds no other match.
        QStringLiteral(R"((?<![X*•])(?:[X*•]{2,}+[\s-]?+){1,4}+(\d{4})(?!\d))"),
        // A card brand or kind, then four digits within twenty non-digits.
        QStringLiteral(
            R"((?i)\b(?:VISA|MASTERCARD|MC|AMEX|DISCOVER|DEBIT|CREDIT|ΚΑΡΤΑ|TARJETA)\b\D{0,20}?(\d{4})(?!\d))"),
    };
    for (const QString& pattern : patterns) {
        const QStringList found = regexMatches(pattern, text);
        if (!found.isEmpty()) {
            return found.first();
        }
    }
    return std::nullopt;
}

void readPayment(ExtractedReceipt& result, const QStringList& rows, const QStringList& normalizedRows)
{
    using Field = ExtractedReceipt::Field;
    // Joining the rows lets a match cross a line break: "VISA" on one row and "4821" on the next
    // still belong together, since a line feed counts as a non-digit.
    if (const std::optional<QString> digits = cardLastFour(rows.join(QLatin1Char('\n')))) {
        result.setValue(
            ExtractedReceipt::Value{*digits, cardDigitsConfidence, ExtractedReceipt::Source::rules},
            Field::cardLastFour);
    }
    // Card is tested before cash, and digits in `result` are proof enough without a keyword. A
    // receipt that shows both card digits and the word "CASH" is therefore read as card. When
    // neither test succeeds, the field stays as it was.
    if (result.valueForField(Field::cardLastFour) || holdsKeyword(normalizedRows, cardKeywords(), {})) {
        result.setValue(
            ExtractedReceipt::Value{QStringLiteral("card"), cardConfidence, ExtractedReceipt::Source::rules},
            Field::paymentMethod);
    } else if (holdsKeyword(normalizedRows, cashKeywords(), cashExclusions())) {
        result.setValue(
            ExtractedReceipt::Value{QStringLiteral("cash"), cashConfidence, ExtractedReceipt::Source::rules},
            Field::paymentMethod);
    }
}

void readTaxID(ExtractedReceipt& result, const QStringList& normalizedRows, core::RegionProfile region)
{
    if (region != core::RegionProfile::greece) {
        return;
    }
    // The look-arounds demand exactly nine digits in a row, so no part of a ten-digit number is
    // taken.
    static const QString nineDigits = QStringLiteral(R"((?<!\d)(\d{9})(?!\d))");
    for (const QString& row : normalizedRows) {
        // The label is judged for the row as a whole: every valid number on a labelled row counts
        // as labelled.
        const bool labelled = containsAny(row, taxIDLabels());
        for (const QString& number : regexMatches(nineDigits, row)) {
            if (!core::TaxIDValidator::isValidGreekAFM(number)) {
                continue;
            }
            // The last labelled number wins; an unlabelled one only fills a gap.
            if (!result.valueForField(ExtractedReceipt::Field::taxID) || labelled) {
                // With valid numbers A unlabelled, B labelled and C unlabelled, in that order, A
                // is set at 0.6, B replaces it at 0.9 and C is ignored. A value already in
                // `result` on entry counts as filled as well.
                result.setValue(
                    ExtractedReceipt::Value{number,
                                            labelled ? labelledTaxIDConfidence : unlabelledTaxIDConfidence,
                                            ExtractedReceipt::Source::rules},
                    ExtractedReceipt::Field::taxID);
            }
        }
    }
}

// Lists symbols first, in table order, then letter codes in row order. A symbol counts on any row;
// a letter code needs an amount or a label near it. The same currency can appear twice, as "€
// 12.00 EUR" may give EUR from the symbol and again from the code.
QStringList currencyCodes(QStringView row, const AmountFormat& format)
{
    QStringList codes;
    QString remaining = row.toString();
    for (const auto& [symbol, code] : currencySymbols()) {
        if (remaining.contains(symbol)) {
            codes.append(code);
            // Replaces every occurrence, so a symbol repeated on the row adds its code once.
            remaining.replace(symbol, QStringLiteral(" "));
        }
    }
    // Upper-casing must leave the run unchanged, which turns away "Eur", and the ISO list turns
    // away capitals such as "TAX". If that list could not be read it is empty, and only symbols
    // name a currency.
    const auto isCode = [](const QString& run) {
        return run.size() == 3 && run == foundation::text::upperCased(run) &&
               isoCurrencyCodes().contains(run);
    };
    // Three capitals count as a code only beside an amount or a label: in
    // prose, "ALL" is a word, not the Albanian lek.
    if (!amounts(row, format).isEmpty() || containsAny(normalized(row), currencyLabels())) {
        // Runs come from the row as written, not from its normalized form, so that isCode still
        // sees the original case.
        for (const QString& run : letterRuns(row)) {
            if (isCode(run)) {
                codes.append(run);
            }
        }
        // The adjacency patterns below are thus reached only by rows without a label on which
        // `format` finds no amount.
        return codes;
    }
    // A code written right beside a number names the currency of that
    // amount ("75,51 EUR", "EUR 12.00"), whichever decimal separator the
    // rest of the document uses.
    static const QString codeBefore =
        QStringLiteral(R"((?<!\p{L})(\p{Lu}{3})\s?(?=-?[\d.,]*\d[.,]\d{2}(?!\d)))");
    // At most one blank may separate number and code, and no letter may follow: "75,51 EUR" gives
    // EUR, "75,51 EURO" gives nothing.
    static const QString codeAfter = QStringLiteral(R"((?<=\d[.,]\d{2})\s?(\p{Lu}{3})(?!\p{L}))");
    for (const QString& pattern : {codeBefore, codeAfter}) {
        for (const QString& run : regexMatches(pattern, row)) {
            // Here a code already found is skipped, so "€12,00 EUR" and "EUR 12,00 EUR" each count
            // once.
            if (isCode(run) && !codes.contains(run)) {
                codes.append(run);
            }
        }
    }
    return codes;
}

// Rows with a total decide alone if they name a currency; otherwise all rows vote. The amount
// format is detected once from the whole document, so each row is read with the same separators.
std::optional<CurrencyReading> readCurrency(const QStringList& rows, core::RegionProfile region)
{
    const AmountFormat format = AmountFormat::detect(rows, region);

    QStringList totalCodes;
    for (const QString& row : rows) {
        if (!keywordRanges(totalKeywords(), normalized(row), totalExclusions()).isEmpty()) {
            totalCodes.append(currencyCodes(row, format));
        }
    }

    QString code;
    bool fromTotalRow = false;
    if (!totalCodes.isEmpty()) {
        // The last total row that names a currency wins: "TOTAL € 12.00" followed by "TOTAL USD
        // 13.10" gives USD.
        code = totalCodes.last();
        fromTotalRow = true;
    } else {
        // The most frequent code; of equally frequent ones, the first named.
        QStringList order;
        // A hash has no dependable order, so `order` remembers who came first and the counts are
        // only looked up.
        QHash<QString, int> counts;
        for (const QString& row : rows) {
            for (const QString& named : currencyCodes(row, format)) {
                if (!counts.contains(named)) {
                    order.append(named);
                }
                ++counts[named];
            }
        }
        int best = 0;
        for (const QString& named : order) {
            // Strictly greater keeps the earlier code on a tie: EUR and USD twice each, EUR named
            // first, gives EUR.
            if (counts.value(named) > best) {
                best = counts.value(named);
                code = named;
            }
        }
        if (code.isEmpty()) {
            return std::nullopt;
        }
    }

    double confidence = fromTotalRow ? totalRowCurrencyConfidence : currencyConfidence;
    // This lowers a total row's reading too: "TOTAL $ 9.50" in the Greek region drops from 0.85 to
    // 0.5, unless some row says "USD" or "US$".
    if (code == QLatin1String("USD") && region != core::RegionProfile::unitedStates && !namesUSDollar(rows)) {
        confidence = bareDollarConfidence;
    }
    return CurrencyReading{code, confidence};
}

const QSet<QString>& isoCurrencyCodes()
{
    // Filled on first use and kept for the life of the process. A failure is kept as well: the set
    // then stays empty and is not read again.
    static const QSet<QString> codes = [] {
        QSet<QString> read;
        UErrorCode status = U_ZERO_ERROR;
        // The flags leave out withdrawn currencies and special-purpose codes, which lowers the
        // chance that a word in capitals passes for a code.
        UEnumeration* all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
        if (U_FAILURE(status) || !all) {
            return read;
        }
        int32_t length = 0;
        // A null pointer marks the end of the enumeration. `length` counts UTF-16 units, which is
        // what QString expects.
        while (const UChar* code = uenum_unext(all, &length, &status)) {
            if (U_FAILURE(status)) {
                break;
            }
            // The cast relies on UChar and QChar both being 16 bits wide. QString copies the
            // characters, so they outlive the enumeration closed below.
            read.insert(QString(reinterpret_cast<const QChar*>(code), length));
        }
        uenum_close(all);
        return read;
    }();
    return codes;
}

} // namespace qb::extraction::ReceiptRules
