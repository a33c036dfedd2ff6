#pragma once

#include "AmountFormat.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RegularExpression.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The rule-based reader: keyword tables in English, Greek, Spanish and
// French, regular expressions and plausibility rules that turn the text rows
// of one document into field values, each with the source `rules` and a
// fixed confidence. Pure functions apart from the process-wide pattern cache;
// any thread may call them, and nothing here throws.
namespace qb::extraction::ReceiptRules {

using foundation::Decimal;

// The entry: every field reader in order over `rows` (top to bottom), as
// bounded by boundedRows.
core::ExtractedReceipt read(const QStringList& rows, core::RegionProfile region,
                            foundation::Date referenceDate);

// The most rows, the longest row and the most text the reader looks at.
// No receipt comes near any of them; they keep a hostile or broken text
// from holding a reading up.
inline constexpr qsizetype maxRows = 2000;
inline constexpr qsizetype maxRowLength = 1000;
inline constexpr qsizetype maxCharacters = 100'000;
// `rows` within those bounds: of too many rows or too much text the first
// and the last rows, half of each budget to either (the merchant and date
// are at the top, the totals at the bottom), each row cut after
// maxRowLength UTF-16 units, never inside a surrogate pair.
QStringList boundedRows(const QStringList& rows);

// ---- Shared helpers ----

// Diacritics removed, full-width forms folded, upper-cased; the form every
// keyword table is written in.
QString normalized(QStringView row);
// Normalised rows with percentage expressions ("(IVA 21%)", "10% ON 25.00")
// replaced by one space, so rates never read as amounts.
QStringList amountRows(const QStringList& normalizedRows);

// Every amount in `text`, in order of position: exactly two decimals,
// optional minus sign and grouped thousands, not part of a date, a longer
// number or a percentage.
QList<Decimal> amounts(QStringView text, const AmountFormat& format);
std::optional<Decimal> parseAmount(QStringView matched, const AmountFormat& format);

// A half-open range [start, end) in UTF-16 code units.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};
// Whole-word occurrences of the keywords in `line` that overlap no excluded
// phrase and no earlier-listed keyword, sorted by start.
QList<TextRange> keywordRanges(const QStringList& keywords, QStringView line, const QStringList& excluded);
// One amount per accepted keyword occurrence over all rows: the first after
// it, else the last before it.
QList<Decimal> keywordAmounts(const QStringList& keywords, const QStringList& excluded,
                              const QStringList& rows, const AmountFormat& format);

// The amounts of one row, found once with where each stands; the keyword
// and tax-table steps ask it for the amounts on either side of a keyword
// instead of searching the row again for every keyword.
class LineAmounts {
public:
    LineAmounts(const QString& line, const AmountFormat& format);

    const QString& line() const { return line_; }
    // As amounts() of the line from `from` on, and of the line before `to`.
    QList<Decimal> after(qsizetype from) const;
    std::optional<Decimal> firstAfter(qsizetype from) const;
    qsizetype countAfter(qsizetype from) const;
    std::optional<Decimal> lastBefore(qsizetype to) const;

private:
    struct Found {
        qsizetype start = 0;
        qsizetype end = 0;
        Decimal value;
    };
    // Where the amounts of the whole line are those of the slice: at a
    // letter, which no amount contains and no amount's look-around sees.
    bool cutsCleanlyAfter(qsizetype from) const;
    bool cutsCleanlyBefore(qsizetype to) const;
    qsizetype firstIndexFrom(qsizetype from) const;

    QString line_;
    AmountFormat format_;
    QList<Found> found_; // in order of position, without overlaps
};
QList<Decimal> keywordAmounts(const QStringList& keywords, const QStringList& excluded,
                              const QList<LineAmounts>& lines);
// For each match of `pattern` in `text`: its first capture group, or the whole
// match without groups. Patterns compile once per process; one that does not
// compile matches nothing.
QStringList regexMatches(const QString& pattern, QStringView text);
// The process-wide compiled form of `pattern` (options none), for callers
// that need every group or the match ranges; nullptr when it does not
// compile. The expression lives as long as the process.
const foundation::RegularExpression* cachedExpression(const QString& pattern);

// ICU's ISO 4217 codes in common use, without the deprecated ones; read
// once per process.
const QSet<QString>& isoCurrencyCodes();

// ---- Amounts and totals ----

struct TaxTable {
    std::optional<Decimal> total;
    std::optional<Decimal> subtotal;
    std::optional<Decimal> tax;
    friend bool operator==(const TaxTable&, const TaxTable&) = default;
};
std::optional<TaxTable> taxTable(const QStringList& amountRows, const AmountFormat& format);
std::optional<TaxTable> taxTable(const QList<LineAmounts>& lines);
// Subtotal, tip, tax and total from keywords, the tax table and the
// largest-amount fallback, written into `result`.
void readAmounts(core::ExtractedReceipt& result, const QStringList& rows, const QStringList& amountRows,
                 const AmountFormat& format);
// Raises the amounts that add up within 0.02 to 0.95.
void checkConsistency(core::ExtractedReceipt& result);
// The total keywords and the phrases that are no total, in table order;
// shared with the currency reader's total rows.
const QStringList& totalKeywords();
const QStringList& totalExclusions();

// ---- Dates ----

struct DateReading {
    QString text; // "yyyy-MM-dd"
    double confidence = 0;
    bool ambiguous = false;
    friend bool operator==(const DateReading&, const DateReading&) = default;
};
std::optional<DateReading> readDate(const QStringList& rows, core::RegionProfile region,
                                    foundation::Date referenceDate);
std::optional<DateReading> keywordDate(const QStringList& rows, core::RegionProfile region,
                                       foundation::Date referenceDate);
std::optional<int> monthNumber(QStringView name);
bool isWeekdaySentLine(QStringView line);

// ---- Merchant and e-mail header ----

struct EmailHeader {
    std::optional<QString> senderName;
    std::optional<QString> dateText;
    friend bool operator==(const EmailHeader&, const EmailHeader&) = default;
};
std::optional<EmailHeader> emailHeader(const QStringList& rows);
// Rows [first, end) whose normalised form starts with `prefix`, without it.
QStringList headerValues(const QString& prefix, const QStringList& rows, qsizetype first, qsizetype end);
std::optional<QString> senderName(QStringView fromValue);

// The date step: keyword date, else the e-mail header's date, else the first
// plausible date; notes "date order ambiguous" when that is so.
void readDateField(core::ExtractedReceipt& result, const QStringList& rows, core::RegionProfile region,
                   foundation::Date referenceDate, const std::optional<EmailHeader>& header);

struct MerchantLine {
    QString text;
    int rowIndex = 0;
    friend bool operator==(const MerchantLine&, const MerchantLine&) = default;
};
// Rows holding a date are judged against `referenceDate`, the reading's own.
std::optional<MerchantLine> merchantLine(const QStringList& rows, foundation::Date referenceDate);
std::optional<QString> greetingMerchant(QStringView line);
bool looksLikeName(QStringView text);
bool isAddressOrPhoneLine(QStringView line);
bool isLabelOrProseLine(QStringView line);
std::optional<QString> companyNameLine(const QStringList& rows);
QString titleCasedName(QStringView name);
void readMerchant(core::ExtractedReceipt& result, const QStringList& rows, foundation::Date referenceDate,
                  const std::optional<EmailHeader>& header);

// ---- Payment method, card digits, tax ID and currency ----

std::optional<QString> cardLastFour(QStringView text);
void readPayment(core::ExtractedReceipt& result, const QStringList& rows, const QStringList& normalizedRows);
// Greece only: the issuer's AFM.
void readTaxID(core::ExtractedReceipt& result, const QStringList& normalizedRows, core::RegionProfile region);
QStringList currencyCodes(QStringView row, const AmountFormat& format);
struct CurrencyReading {
    QString code;
    double confidence = 0;
    friend bool operator==(const CurrencyReading&, const CurrencyReading&) = default;
};
std::optional<CurrencyReading> readCurrency(const QStringList& rows, core::RegionProfile region);

} // namespace qb::extraction::ReceiptRules
