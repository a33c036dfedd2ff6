// Subtotal, tip, tax and total: keyword rows, VAT-style tax tables and, as a
// last resort, the largest amount of the document.

#include "ReceiptRules.h"

#include <algorithm>
#include <cmath>

namespace qb::extraction::ReceiptRules {

using core::ExtractedReceipt;

namespace {

// Every table is in the normalised form. Order matters: where two keywords
// overlap, the one listed first is taken.

const QStringList& subtotalKeywords()
{
    // Built on the first call, in a way C++ makes thread-safe, and then shared. SUB TOTAL and
    // TOTAL HT are listed in totalExclusions as well, which keeps the TOTAL inside them from also
    // being read as a total.
    static const QStringList keywords{
        QStringLiteral("SUBTOTAL"),       QStringLiteral("SUB TOTAL"),   QStringLiteral("SUB-TOTAL"),
        QStringLiteral("ITEM SUBTOTAL"),  QStringLiteral("ΚΑΘΑΡΗ ΑΞΙΑ"), QStringLiteral("ΚΑΘΑΡΟ ΠΟΣΟ"),
        QStringLiteral("BASE IMPONIBLE"), QStringLiteral("BASE IMP"),    QStringLiteral("B. IMPONIBLE"),
        QStringLiteral("TOTAL HT"),       QStringLiteral("TOTAL H.T"),   QStringLiteral("MONTANT HT"),
        QStringLiteral("SOUS-TOTAL"),     QStringLiteral("SOUS TOTAL"),
    };
    return keywords;
}

const QStringList& tipKeywords()
{
    static const QStringList keywords{
        QStringLiteral("TIP"),     QStringLiteral("GRATUITY"),  QStringLiteral("ΦΙΛΟΔΩΡΗΜΑ"),
        QStringLiteral("PROPINA"), QStringLiteral("POURBOIRE"),
    };
    return keywords;
}

// A suggested tip is an offer and not a payment: in "SUGGESTED TIP 4.50" the keyword TIP overlaps
// the phrase, so the row gives no tip.
const QStringList& tipExclusions()
{
    static const QStringList phrases{
        QStringLiteral("SUGGESTED TIP"),
        QStringLiteral("TIP GUIDE"),
        QStringLiteral("TIP SUGGESTION"),
    };
    return phrases;
}

// Used twice: readAmounts takes the amount next to such a word as the tax, and rateRows takes the
// word as the sign of a rate row.
const QStringList& taxKeywords()
{
    static const QStringList keywords{
        QStringLiteral("SALES TAX"), QStringLiteral("TAX"),   QStringLiteral("VAT"),
        QStringLiteral("ΦΠΑ"),       QStringLiteral("Φ.Π.Α"), QStringLiteral("IVA"),
        QStringLiteral("I.V.A"),     QStringLiteral("IGIC"),  QStringLiteral("I.G.I.C"),
        QStringLiteral("CUOTA"),     QStringLiteral("TVA"),   QStringLiteral("T.V.A"),
    };
    return keywords;
}

const QStringList& taxExclusions()
{
    static const QStringList phrases{
        QStringLiteral("TAX ID"),        QStringLiteral("PRE-TAX"),       QStringLiteral("TAX INCLUDED"),
        QStringLiteral("TAX EXEMPT"),    QStringLiteral("EXCLUDING TAX"), QStringLiteral("EXCL. TAX"),
        QStringLiteral("EXCL TAX"),      QStringLiteral("BEFORE TAX"),    QStringLiteral("WITHOUT TAX"),
        QStringLiteral("NET OF TAX"),    QStringLiteral("EXCLUDING VAT"), QStringLiteral("EXCL. VAT"),
        QStringLiteral("EXCL VAT"),      QStringLiteral("INCL. VAT"),     QStringLiteral("INCLUDING VAT"),
        QStringLiteral("VAT NUMBER"),    QStringLiteral("VAT NO"),        QStringLiteral("VAT ID"),
        QStringLiteral("VAT REG"),       QStringLiteral("ΑΦΜ"),           QStringLiteral("ΧΩΡΙΣ ΦΠΑ"),
        QStringLiteral("IVA INCLUIDO"),  QStringLiteral("IVA INCL"),      QStringLiteral("IVA INC"),
        QStringLiteral("IGIC INCLUIDO"), QStringLiteral("IGIC INCL"),     QStringLiteral("SIN IVA"),
        QStringLiteral("EXENTO DE IVA"), QStringLiteral("TVA INCLUSE"),   QStringLiteral("TVA INCL"),
        QStringLiteral("TVA INTRA"),     QStringLiteral("NUMERO TVA"),    QStringLiteral("NUMERO DE TVA"),
        QStringLiteral("N° TVA"),        QStringLiteral("NO TVA"),
    };
    return phrases;
}

// Weaker labels, asked only when no total row gives a non-zero amount. They are read with
// totalExclusions, so IMPORTE does not count inside IMPORTE ENTREGADO.
const QStringList& amountPaidKeywords()
{
    static const QStringList keywords{
        QStringLiteral("AMOUNT PAID"), QStringLiteral("BALANCE DUE"), QStringLiteral("BALANCE"),
        QStringLiteral("IMPORTE"),     QStringLiteral("A PAGAR"),     QStringLiteral("A PAYER"),
    };
    return keywords;
}

// One of these anywhere in the document lets taxTable look for a table. TAX, VAT and ΦΠΑ are
// absent, so a document with only those words keeps its keyword amounts.
const QStringList& taxTableMarkers()
{
    static const QStringList markers{
        QStringLiteral("IVA"),     QStringLiteral("I.V.A"),          QStringLiteral("IGIC"),
        QStringLiteral("I.G.I.C"), QStringLiteral("BASE IMPONIBLE"), QStringLiteral("CUOTA"),
        QStringLiteral("TVA"),     QStringLiteral("T.V.A"),
    };
    return markers;
}

// Words that say a total row's amount leaves the tax out, or holds it.
const QStringList& exclusiveMarkers()
{
    // TOTAL EXCLUDING, TOTAL EXCL and TOTAL BEFORE TAX are total exclusions already; this table
    // serves rows where the marker stands apart from the word TOTAL.
    static const QStringList markers{
        QStringLiteral("EXCLUDING"), QStringLiteral("EXCLUSIVE"),  QStringLiteral("EXCL"),
        QStringLiteral("EX GST"),    QStringLiteral("EX VAT"),     QStringLiteral("EX TAX"),
        QStringLiteral("(EX)"),      QStringLiteral("BEFORE TAX"), QStringLiteral("WITHOUT TAX"),
        QStringLiteral("SIN IVA"),   QStringLiteral("HORS TAXE"),
    };
    return markers;
}

// These count only on a row without an exclusive marker. A single inclusive row is enough for
// keywordTotal to drop the exclusive ones.
const QStringList& inclusiveMarkers()
{
    static const QStringList markers{
        QStringLiteral("INCLUSIVE"), QStringLiteral("INCLUDING"), QStringLiteral("INCL"),
        QStringLiteral("INC GST"),   QStringLiteral("INC. GST"),  QStringLiteral("INC VAT"),
        QStringLiteral("INC. VAT"),  QStringLiteral("INC TAX"),   QStringLiteral("IVA INCLUIDO"),
    };
    return markers;
}

// Counts ("TOTAL QTY: 3", "Total Items = 1.00"): never an amount of the
// receipt, so the largest-amount fallback passes them by as well.
const QStringList& countLabels()
{
    // Also appended to totalExclusions, so a label added here stops being a total and is skipped
    // by the fallback in one step.
    static const QStringList labels{
        QStringLiteral("TOTAL QTY"),       QStringLiteral("TOTAL QUANTITY"),
        QStringLiteral("TOTAL ITEM"),      QStringLiteral("TOTAL PCS"),
        QStringLiteral("TOTAL PIECES"),    QStringLiteral("TOTAL UNITS"),
        QStringLiteral("TOTAL NO. OF"),    QStringLiteral("TOTAL NO OF"),
        QStringLiteral("TOTAL NUMBER OF"), QStringLiteral("TOTAL COUNT"),
        QStringLiteral("ITEM COUNT"),      QStringLiteral("NO. OF ITEMS"),
        QStringLiteral("NUMBER OF ITEMS"),
    };
    return labels;
}

// A plain substring test, not a whole-word one, so TOTAL ITEM also covers "TOTAL ITEMS: 3". It is
// case-sensitive, hence the need for a normalised line.
bool isCountLine(QStringView normalizedLine)
{
    return std::ranges::any_of(countLabels(),
                               [&](const QString& label) { return normalizedLine.contains(label); });
}

// Starting confidences, the same whether the amount came from a keyword row or from the tax table.
// checkConsistency may raise them afterwards.
constexpr double subtotalConfidence = 0.8;
constexpr double tipConfidence = 0.8;
constexpr double taxConfidence = 0.75;
constexpr double totalConfidence = 0.85;
// A total that is only the largest amount on the page is a guess.
constexpr double largestAmountConfidence = 0.4;
// A total that another total row contradicts (a larger amount), or below
// the subtotal: for the person to look at.
constexpr double contradictedTotalConfidence = 0.5;
constexpr double consistentConfidence = 0.95;

// Parts that add up to within two cents count as consistent.
const Decimal& tolerance()
{
    // Sign, digits and exponent: 2 × 10^-2 is 0.02, held exactly, so a difference of just two
    // cents still passes a <= test.
    static const Decimal value = Decimal::fromParts(false, 2, -2);
    return value;
}

Decimal magnitude(const Decimal& value)
{
    return value.isNegative() ? -value : value;
}

// The last mention wins. Zero is kept, unlike in lastNonZero, because a tax or tip of 0.00 is a
// valid reading.
std::optional<Decimal> lastOf(const QList<Decimal>& values)
{
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return values.last();
}

// Searches backwards: 12.00 followed by 0.00 gives 12.00. A negative amount counts as non-zero and
// can be returned; an empty or all-zero list gives nothing.
std::optional<Decimal> lastNonZero(const QList<Decimal>& values)
{
    for (auto it = values.crbegin(); it != values.crend(); ++it) {
        if (!it->isZero()) {
            return *it;
        }
    }
    return std::nullopt;
}

// The rate rows of a table: each contributes a (base, tax) pair.
std::optional<TaxTable> rateRows(const QList<LineAmounts>& lines)
{
    // Accepts a row without a tax word when it opens with a rate of one or two whole digits, as in
    // "21% 100.00 21.00". A row starting with "100%" does not match.
    static const QString leadingRate = QStringLiteral(R"(^\s*\d{1,2}(?:[.,]\d{1,2})?\s?%)");
    Decimal baseSum;
    Decimal taxSum;
    bool anyPair = false;
    for (const LineAmounts& amountsOfLine : lines) {
        const QStringView line(amountsOfLine.line());
        qsizetype from = 0;
        const QList<TextRange> taxRanges = keywordRanges(taxKeywords(), line, taxExclusions());
        if (!taxRanges.isEmpty()) {
            // Amounts count only after the first tax word. For a row accepted by its leading rate,
            // `from` stays 0 and the whole row counts.
            from = taxRanges.first().end;
        } else if (regexMatches(leadingRate, line).isEmpty()) {
            continue;
        }
        const qsizetype count = amountsOfLine.countAfter(from);
        // Two amounts are base and tax, three add their sum. A single amount is an ordinary tax
        // line, which the keyword step reads, and more than three fit no known layout.
        if (count != 2 && count != 3) {
            continue;
        }
        const QList<Decimal> rowAmounts = amountsOfLine.after(from);
        // Base and tax may come in either order: 100.00 21.00 121.00 and 21.00 100.00 121.00 both
        // give base 100.00 and tax 21.00. The sum has to stand third, since the base is sought
        // among the first two.
        const Decimal base = std::max(rowAmounts[0], rowAmounts[1]);
        const Decimal tax = *std::ranges::min_element(rowAmounts);
        // Equal values, such as 0.00 0.00, do not tell base from tax, so the row adds nothing and
        // does not count as a pair.
        if (base == tax) {
            continue;
        }
        // One row per rate, added up: 10.00 with 1.00 and 100.00 with 21.00 make a base of 110.00
        // and a tax of 22.00.
        baseSum += base;
        taxSum += tax;
        anyPair = true;
    }
    if (!anyPair) {
        return std::nullopt;
    }
    // The total stays empty, which makes readAmounts keep the one it has from the keywords.
    return TaxTable{std::nullopt, baseSum, taxSum};
}

QList<LineAmounts> lineAmounts(const QStringList& rows, const AmountFormat& format)
{
    QList<LineAmounts> lines;
    lines.reserve(rows.size());
    for (const QString& row : rows) {
        lines.append(LineAmounts(row, format));
    }
    return lines;
}

// An absent value leaves the field as it was instead of clearing it. The amount is stored as
// Decimal text, not as printed on the receipt.
void setAmount(ExtractedReceipt& result, ExtractedReceipt::Field field, const std::optional<Decimal>& value,
               double confidence)
{
    if (value) {
        result.setValue(
            ExtractedReceipt::Value{value->toString(), confidence, ExtractedReceipt::Source::rules}, field);
    }
}

// Reads back the text setAmount stored, so it needs no AmountFormat.
std::optional<Decimal> fieldAmount(const ExtractedReceipt& result, ExtractedReceipt::Field field)
{
    const std::optional<ExtractedReceipt::Value> value = result.valueForField(field);
    if (!value) {
        return std::nullopt;
    }
    return Decimal::fromString(QStringView(value->text));
}

// One amount of a total row, with what the row says of it.
struct TotalCandidate {
    Decimal amount;
    // The two flags are not both set: totalCandidates leaves this one false as soon as the row has
    // an exclusive marker. keywordTotal relies on that.
    bool inclusive = false;
    bool exclusive = false;
    // The row prints several amounts after the keyword: base and tax side
    // by side, as a tax summary does.
    bool ofSeveral = false;
};

// Gives one candidate for each accepted keyword that has an amount: the first after it or, as in
// "12.50 TOTAL", the last before it. Candidates keep the order of the rows, which keywordTotal
// needs to find the last one.
QList<TotalCandidate> totalCandidates(const QList<LineAmounts>& lines)
{
    QList<TotalCandidate> candidates;
    for (const LineAmounts& line : lines) {
        const QList<TextRange> ranges = keywordRanges(totalKeywords(), line.line(), totalExclusions());
        if (ranges.isEmpty()) {
            continue;
        }
        const bool exclusive = !keywordRanges(exclusiveMarkers(), line.line(), {}).isEmpty();
        const bool inclusive = !exclusive && !keywordRanges(inclusiveMarkers(), line.line(), {}).isEmpty();
        for (const TextRange& range : ranges) {
            std::optional<Decimal> amount = line.firstAfter(range.end);
            if (!amount) {
                amount = line.lastBefore(range.start);
            }
            if (amount) {
                // Only amounts after the keyword are counted, so one taken from before it is not
                // marked as one of several.
                candidates.append({*amount, inclusive, exclusive, line.countAfter(range.end) > 1});
            }
        }
    }
    return candidates;
}

// The total of the total rows: the last non-zero amount, where a total
// that holds the tax wins over one that leaves it out, and a single amount
// over a row of base and tax. `contradicted` tells whether another of the
// rows kept gives a larger amount.
std::optional<Decimal> keywordTotal(QList<TotalCandidate> candidates, bool& contradicted)
{
    // Exclusive rows go only if an inclusive one exists; alone, they are still better than no
    // total. With 10.00 exclusive and 10.60 inclusive only 10.60 is left, so the two do not
    // contradict each other.
    if (std::ranges::any_of(candidates, [](const TotalCandidate& c) { return c.inclusive; })) {
        candidates.removeIf([](const TotalCandidate& c) { return c.exclusive; });
    }
    // Neither filter can empty the list, because the candidate that triggers it is one it keeps.
    if (std::ranges::any_of(candidates, [](const TotalCandidate& c) { return !c.ofSeveral; })) {
        candidates.removeIf([](const TotalCandidate& c) { return c.ofSeveral; });
    }
    QList<Decimal> amounts;
    for (const TotalCandidate& candidate : candidates) {
        amounts.append(candidate.amount);
    }
    // Rows of 50.00 and then 45.00 give 45.00 with `contradicted` set. The comparison comes after
    // the filters, so dropped rows cannot lower the trust.
    const std::optional<Decimal> total = lastNonZero(amounts);
    contradicted =
        total && std::ranges::any_of(amounts, [&](const Decimal& amount) { return amount > *total; });
    return total;
}

} // namespace

// GRAND TOTAL stands before TOTAL and so is matched whole. In "TOTAL A PAGAR 9.00" TOTAL is taken,
// yet the result is the same, since the search for an amount runs on past the words in between.
const QStringList& totalKeywords()
{
    static const QStringList keywords{
        QStringLiteral("GRAND TOTAL"),   QStringLiteral("TOTAL"),         QStringLiteral("AMOUNT DUE"),
        QStringLiteral("ΣΥΝΟΛΙΚΟ ΠΟΣΟ"), QStringLiteral("ΣΥΝΟΛΟ"),        QStringLiteral("ΠΛΗΡΩΤΕΟ"),
        QStringLiteral("IMPORTE TOTAL"), QStringLiteral("TOTAL A PAGAR"), QStringLiteral("TOTAL TTC"),
        QStringLiteral("MONTANT TTC"),   QStringLiteral("NET A PAYER"),   QStringLiteral("TOTAL A PAYER"),
    };
    return keywords;
}

// Applies to the total rows, the tax table and the amount-paid fallback alike, so a phrase added
// here affects all three. It blocks the keyword it overlaps, not the row: another total keyword
// elsewhere in the row still counts.
const QStringList& totalExclusions()
{
    static const QStringList phrases =
        QStringList{
            QStringLiteral("CASH TENDERED"),
            QStringLiteral("TOTAL EXCLUDING"),
            QStringLiteral("TOTAL EXCL"),
            QStringLiteral("TOTAL BEFORE TAX"),
            QStringLiteral("TOTAL NET"),
            QStringLiteral("NET TOTAL"),
            QStringLiteral("SUB TOTAL"),
            QStringLiteral("SUB-TOTAL"),
            QStringLiteral("TOTAL TAX"),
            QStringLiteral("TAX TOTAL"),
            QStringLiteral("TOTAL SAVINGS"),
            QStringLiteral("TOTAL SAVED"),
            QStringLiteral("YOU SAVED"),
            QStringLiteral("TOTAL ITEMS"),
            QStringLiteral("ITEMS TOTAL"),
            QStringLiteral("ITEM TOTAL"),
            QStringLiteral("LINE TOTAL"),
            QStringLiteral("TOTAL FSA"),
            QStringLiteral("TOTAL HSA"),
            QStringLiteral("TOTAL RX"),
            QStringLiteral("TOTAL ELIGIBLE"),
            QStringLiteral("TOTAL DISCOUNT"),
            QStringLiteral("ΣΥΝΟΛΟ ΦΠΑ"),
            QStringLiteral("ΣΥΝΟΛΟ Φ.Π.Α"),
            QStringLiteral("ΚΑΘΑΡΟ ΣΥΝΟΛΟ"),
            QStringLiteral("ΣΥΝΟΛΟ ΤΕΜΑΧ"),
            QStringLiteral("ΣΥΝΟΛΟ ΕΚΠΤ"),
            QStringLiteral("TOTAL IVA"),
            QStringLiteral("TOTAL I.V.A"),
            QStringLiteral("TOTAL IGIC"),
            QStringLiteral("TOTAL BASE"),
            QStringLiteral("TOTAL SIN IVA"),
            QStringLiteral("TOTAL CUOTA"),
            QStringLiteral("TOTAL ARTICULOS"),
            QStringLiteral("TOTAL UNIDADES"),
            QStringLiteral("TOTAL DESCUENTO"),
            QStringLiteral("TOTAL AHORRO"),
            QStringLiteral("TOTAL ENTREGADO"),
            QStringLiteral("IMPORTE ENTREGADO"),
            QStringLiteral("TOTAL HT"),
            QStringLiteral("TOTAL H.T"),
            QStringLiteral("TOTAL TVA"),
            QStringLiteral("TOTAL T.V.A"),
            QStringLiteral("TOTAL REMISE"),
            // What the tax comes to: "GST @6% INCLUDED IN TOTAL RM 2.43".
            QStringLiteral("INCLUDED IN TOTAL"),
            QStringLiteral("INCLUDED IN THE TOTAL"),
            QStringLiteral("TOTAL INCLUDES"),
        } +
        countLabels();
    return phrases;
}

std::optional<TaxTable> taxTable(const QStringList& amountRows, const AmountFormat& format)
{
    return taxTable(lineAmounts(amountRows, format));
}

// Prefers a total row with several amounts and falls back to summing the rate rows. The marker may
// stand in any row, often a heading above the figures.
std::optional<TaxTable> taxTable(const QList<LineAmounts>& lines)
{
    const bool hasMarker = std::ranges::any_of(lines, [](const LineAmounts& line) {
        return !keywordRanges(taxTableMarkers(), line.line(), {}).isEmpty();
    });
    if (!hasMarker) {
        return std::nullopt;
    }

    QList<Decimal> singleTotals;
    // The last row of several amounts after a total, as its line and where
    // its amounts start; read out once at the end.
    const LineAmounts* lastMultiLine = nullptr;
    // The pointer refers into `lines`, which is neither changed nor copied here, so it stays valid
    // until the row is read below.
    qsizetype lastMultiFrom = 0;
    for (const LineAmounts& line : lines) {
        for (const TextRange& range : keywordRanges(totalKeywords(), line.line(), totalExclusions())) {
            const qsizetype count = line.countAfter(range.end);
            // One amount is a plain total, none after the keyword means looking before it, and two
            // or more mean a summary row, where a later one replaces an earlier one.
            if (count == 1) {
                singleTotals.append(*line.firstAfter(range.end));
            } else if (count == 0) {
                if (const std::optional<Decimal> before = line.lastBefore(range.start)) {
                    singleTotals.append(*before);
                }
            } else {
                lastMultiLine = &line;
                lastMultiFrom = range.end;
            }
        }
    }

    // Single totals alone make no table; they are dropped here, and the keyword total in
    // readAmounts covers them.
    if (!lastMultiLine) {
        return rateRows(lines);
    }
    // A total row that prints base, tax (and the sum) side by side.
    const QList<Decimal> row = lastMultiLine->after(lastMultiFrom);
    // At least two amounts are certain, as only a count above one sets the pointer. Here position
    // decides, base first and tax second, not size as in rateRows.
    TaxTable table{std::nullopt, row[0], row[1]};
    // A total printed on its own beats a computed one. Otherwise 100.00 21.00 121.00 gives its
    // third amount, because the first two add up to it.
    if (const std::optional<Decimal> single = lastNonZero(singleTotals)) {
        table.total = single;
    } else if (row.size() >= 3 && magnitude(row[0] + row[1] - row[2]) <= tolerance()) {
        table.total = row[2];
    } else {
        // Reached with two columns, or with three that do not add up: 100.00 21.00 gives 121.00.
        table.total = row[0] + row[1];
    }
    return table;
}

// Runs from the strongest evidence to the weakest for the total: tax table, total rows,
// amount-paid rows, largest amount. `rows` and `amountRows` must match index by index, because the
// last step judges a printed row by its normalised twin.
void readAmounts(ExtractedReceipt& result, const QStringList& rows, const QStringList& amountRows,
                 const AmountFormat& format)
{
    // Each row's amounts are found once; every keyword table and the tax
    // table read them from there.
    const QList<LineAmounts> lines = lineAmounts(amountRows, format);
    std::optional<Decimal> subtotal = lastOf(keywordAmounts(subtotalKeywords(), {}, lines));
    const std::optional<Decimal> tip = lastOf(keywordAmounts(tipKeywords(), tipExclusions(), lines));
    std::optional<Decimal> tax = lastOf(keywordAmounts(taxKeywords(), taxExclusions(), lines));
    // A total of zero is a voided or prepaid line, never the amount paid.
    bool contradicted = false;
    std::optional<Decimal> total = keywordTotal(totalCandidates(lines), contradicted);
    if (!total) {
        total = lastNonZero(keywordAmounts(amountPaidKeywords(), totalExclusions(), lines));
    }

    // Each part of the table replaces its keyword value only where present. This has to precede
    // the trust check, which compares the final subtotal and total.
    if (const std::optional<TaxTable> table = taxTable(lines)) {
        if (table->total) {
            total = table->total;
        }
        if (table->subtotal) {
            subtotal = table->subtotal;
        }
        if (table->tax) {
            tax = table->tax;
        }
    }

    double totalTrust = totalConfidence;
    // A subtotal of 20.00 with a total of 18.00 lowers the trust; a gap of up to two cents passes
    // as rounding.
    if (contradicted || (total && subtotal && *subtotal - *total > tolerance())) {
        totalTrust = contradictedTotalConfidence;
    }
    if (!total) {
        // The rows as printed; the first of equal largest amounts wins.
        std::optional<Decimal> largest;
        for (qsizetype index = 0; index < rows.size(); ++index) {
            // The bounds test lets a shorter `amountRows` through: rows beyond its end are
            // searched without the count check.
            if (index < amountRows.size() && isCountLine(amountRows.at(index))) {
                continue;
            }
            for (const Decimal& amount : amounts(rows.at(index), format)) {
                if (!largest || amount > *largest) {
                    largest = amount;
                }
            }
        }
        // Stays empty when the document has no amount at all, and setAmount then writes no total.
        total = largest;
        totalTrust = largestAmountConfidence;
    }

    setAmount(result, ExtractedReceipt::Field::subtotal, subtotal, subtotalConfidence);
    setAmount(result, ExtractedReceipt::Field::tip, tip, tipConfidence);
    setAmount(result, ExtractedReceipt::Field::tax, tax, taxConfidence);
    setAmount(result, ExtractedReceipt::Field::total, total, totalTrust);
}

// Works on the fields stored in `result`, so it has to run after readAmounts. Without both a total
// and a subtotal there is nothing to compare and the confidences stay.
void checkConsistency(ExtractedReceipt& result)
{
    using Field = ExtractedReceipt::Field;
    const std::optional<Decimal> total = fieldAmount(result, Field::total);
    const std::optional<Decimal> subtotal = fieldAmount(result, Field::subtotal);
    if (!total || !subtotal) {
        return;
    }
    // A missing tax or tip counts as zero: 20.00 + 1.60 + 3.00 - 24.60 is 0 and passes. Where the
    // subtotal already holds the tax, as in 10.60 + 0.60 - 10.60, the 0.60 left over changes
    // nothing.
    const Decimal difference = *subtotal + fieldAmount(result, Field::tax).value_or(Decimal()) +
                               fieldAmount(result, Field::tip).value_or(Decimal()) - *total;
    // Compared as a double: the tolerance is a judgement, not an amount.
    if (!(std::abs(difference.toDouble()) <= 0.02)) {
        return;
    }
    // Fields without a value are skipped, not created. Even a total guessed from the largest
    // amount is raised, since the sum now backs it; text and source stay as they were.
    for (const Field field : {Field::total, Field::subtotal, Field::tax, Field::tip}) {
        if (std::optional<ExtractedReceipt::Value> value = result.valueForField(field)) {
            value->confidence = consistentConfidence;
            result.setValue(value, field);
        }
    }
}

} // namespace qb::extraction::ReceiptRules
