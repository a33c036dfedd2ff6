#include "ReceiptRules.h"

#include "Platform/Foundation/Text.h"

#include <QChar>
#include <QHash>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qb::extraction::ReceiptRules {

using core::ExtractedReceipt;
using foundation::RegularExpression;

namespace {

// Compiled patterns by their text; nullptr records a pattern that does not
// compile, so it is not tried again. Entries are never removed, so the
// expressions handed out stay valid for the life of the process.
class PatternCache {
public:
    const RegularExpression* expression(const QString& pattern)
    {
        const std::lock_guard lock(mutex_);
        auto found = patterns_.find(pattern);
        if (found == patterns_.end()) {
            auto compiled = std::make_unique<RegularExpression>(pattern);
            if (!compiled->isValid()) {
                compiled.reset();
            }
            found = patterns_.emplace(pattern, std::move(compiled)).first;
        }
        return found->second.get();
    }

private:
    std::mutex mutex_;
    std::unordered_map<QString, std::unique_ptr<RegularExpression>> patterns_; // guarded by mutex_
};

PatternCache& patternCache()
{
    // Never destroyed: reading threads may still be matching while the
    // process exits.
    static PatternCache* cache = new PatternCache;
    return *cache;
}

// `text` with every match of `pattern` replaced by one space.
QString replacedBySpace(const QString& pattern, const QString& text)
{
    const RegularExpression* expression = cachedExpression(pattern);
    if (!expression) {
        return text;
    }
    const QList<RegularExpression::Match> matches = expression->allMatches(text);
    if (matches.isEmpty()) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (const RegularExpression::Match& match : matches) {
        result += QStringView(text).sliced(from, match.range.start - from);
        result += QLatin1Char(' ');
        from = match.range.start + match.range.length;
    }
    result += QStringView(text).sliced(from);
    return result;
}

// Exactly two decimals after `separator`, optionally grouped thousands,
// not part of a date, a longer number or a percentage.
QString amountPattern(const QString& groupClass, const QString& separator)
{
    return QStringLiteral(R"((?<![\d/.,])(-?\d{1,3}(?:)") + groupClass + QStringLiteral(R"(\d{3})+)") +
           separator + QStringLiteral(R"(\d{2}|-?\d+)") + separator +
           QStringLiteral(R"(\d{2})(?![\d/])(?!\s?%))");
}

// The code point that ends just before `index`, or nothing at the start.
std::optional<char32_t> codePointBefore(QStringView line, qsizetype index)
{
    if (index <= 0) {
        return std::nullopt;
    }
    const QChar low = line[index - 1];
    if (low.isLowSurrogate() && index >= 2 && line[index - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(line[index - 2], low);
    }
    return low.unicode();
}

// The code point that starts at `index`, or nothing at the end.
std::optional<char32_t> codePointAt(QStringView line, qsizetype index)
{
    if (index >= line.size()) {
        return std::nullopt;
    }
    const QChar high = line[index];
    if (high.isHighSurrogate() && index + 1 < line.size() && line[index + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(high, line[index + 1]);
    }
    return high.unicode();
}

// The ends of the line count as a space.
bool isLetter(std::optional<char32_t> c)
{
    return c && QChar::isLetter(*c);
}

// Non-overlapping occurrences of `needle`, each search starting where the
// previous occurrence ended. An empty needle occurs nowhere.
QList<TextRange> occurrences(QStringView line, const QString& needle)
{
    QList<TextRange> found;
    if (needle.isEmpty()) {
        return found;
    }
    qsizetype from = 0;
    while (true) {
        const qsizetype start = line.indexOf(needle, from);
        if (start < 0) {
            break;
        }
        found.append({start, start + needle.size()});
        from = start + needle.size();
    }
    return found;
}

bool overlaps(const TextRange& a, const TextRange& b)
{
    return a.start < a.end && b.start < b.end && a.start < b.end && b.start < a.end;
}

} // namespace

ExtractedReceipt read(const QStringList& rows, core::RegionProfile region, foundation::Date referenceDate)
{
    ExtractedReceipt result;
    if (rows.isEmpty()) {
        return result;
    }
    const AmountFormat format = AmountFormat::detect(rows, region);
    QStringList normalizedRows;
    normalizedRows.reserve(rows.size());
    for (const QString& row : rows) {
        normalizedRows.append(normalized(row));
    }
    const QStringList cleanedRows = amountRows(normalizedRows);

    readAmounts(result, rows, cleanedRows, format);
    const std::optional<EmailHeader> header = emailHeader(rows);
    readDateField(result, rows, region, referenceDate, header);
    readPayment(result, rows, normalizedRows);
    readTaxID(result, normalizedRows, region);
    if (const std::optional<CurrencyReading> currency = readCurrency(rows, region)) {
        result.setValue(
            ExtractedReceipt::Value{currency->code, currency->confidence, ExtractedReceipt::Source::rules},
            ExtractedReceipt::Field::currency);
    }
    readMerchant(result, rows, referenceDate, header);
    checkConsistency(result);
    return result;
}

QString normalized(QStringView row)
{
    using foundation::text::FoldOption;
    return foundation::text::upperCased(
        foundation::text::fold(row, FoldOption::diacriticInsensitive | FoldOption::widthInsensitive));
}

QStringList amountRows(const QStringList& normalizedRows)
{
    // A rate in brackets, "(IVA 21%)", and a rate applied to an amount,
    // "10% ON 25.00" or "24% ΕΠΙ 10,00": neither holds an amount of the receipt.
    static const QString bracketedRate = QStringLiteral(R"(\([^()]*%[^()]*\))");
    static const QString appliedRate =
        QStringLiteral(R"(\d+(?:[.,]\d+)?\s?%\s*(?:ON|OF|ΕΠΙ)\s*[^\d\s]{0,4}\s?\d[\d.,]*)");
    QStringList cleaned;
    cleaned.reserve(normalizedRows.size());
    for (const QString& row : normalizedRows) {
        cleaned.append(replacedBySpace(appliedRate, replacedBySpace(bracketedRate, row)));
    }
    return cleaned;
}

QList<Decimal> amounts(QStringView text, const AmountFormat& format)
{
    const bool comma = format.decimalSeparator == QLatin1String(",");
    static const QString pointPattern = amountPattern(QStringLiteral("[,\\s]"), QStringLiteral("\\."));
    static const QString commaPattern = amountPattern(QStringLiteral("[.\\s]"), QStringLiteral(","));
    const QString& pattern = comma ? commaPattern : pointPattern;
    QList<Decimal> found;
    for (const QString& matched : regexMatches(pattern, text)) {
        if (const std::optional<Decimal> value = parseAmount(matched, format)) {
            found.append(*value);
        }
    }
    return found;
}

std::optional<Decimal> parseAmount(QStringView matched, const AmountFormat& format)
{
    const bool comma = format.decimalSeparator == QLatin1String(",");
    const QChar separator = comma ? QLatin1Char(',') : QLatin1Char('.');
    QString kept;
    kept.reserve(matched.size());
    for (qsizetype i = 0; i < matched.size(); ++i) {
        const std::optional<char32_t> c = codePointAt(matched, i);
        const qsizetype width = *c > 0xFFFF ? 2 : 1;
        if (foundation::text::isNumeric(*c) || *c == U'-' || *c == separator.unicode()) {
            kept += matched.sliced(i, width);
        }
        i += width - 1;
    }
    if (comma) {
        kept.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    // Plain POSIX notation: digits that are not ASCII, or a second point,
    // make the text no amount.
    const std::optional<Decimal> value = Decimal::fromString(QStringView(kept));
    if (!value || value->isNaN()) {
        return std::nullopt;
    }
    return value;
}

QList<TextRange> keywordRanges(const QStringList& keywords, QStringView line, const QStringList& excluded)
{
    QList<TextRange> excludedRanges;
    for (const QString& phrase : excluded) {
        excludedRanges.append(occurrences(line, phrase));
    }
    QList<TextRange> accepted;
    for (const QString& keyword : keywords) {
        for (const TextRange& range : occurrences(line, keyword)) {
            if (isLetter(codePointBefore(line, range.start)) || isLetter(codePointAt(line, range.end))) {
                continue;
            }
            const auto overlapsRange = [&](const TextRange& other) { return overlaps(range, other); };
            if (std::ranges::any_of(excludedRanges, overlapsRange) ||
                std::ranges::any_of(accepted, overlapsRange)) {
                continue;
            }
            accepted.append(range);
        }
    }
    std::ranges::stable_sort(accepted, {}, &TextRange::start);
    return accepted;
}

QList<Decimal> keywordAmounts(const QStringList& keywords, const QStringList& excluded,
                              const QStringList& rows, const AmountFormat& format)
{
    QList<Decimal> taken;
    for (const QString& row : rows) {
        const QStringView line(row);
        for (const TextRange& range : keywordRanges(keywords, line, excluded)) {
            const QList<Decimal> after = amounts(line.sliced(range.end), format);
            if (!after.isEmpty()) {
                taken.append(after.first());
                continue;
            }
            const QList<Decimal> before = amounts(line.first(range.start), format);
            if (!before.isEmpty()) {
                taken.append(before.last());
            }
        }
    }
    return taken;
}

const RegularExpression* cachedExpression(const QString& pattern)
{
    return patternCache().expression(pattern);
}

QStringList regexMatches(const QString& pattern, QStringView text)
{
    QStringList texts;
    // The cache's lock is held only while looking up or compiling; matching
    // runs outside it.
    const RegularExpression* expression = cachedExpression(pattern);
    if (!expression) {
        return texts;
    }
    for (const RegularExpression::Match& match : expression->allMatches(text)) {
        const RegularExpression::Range& range = match.groups.isEmpty() ? match.range : match.groups.first();
        // A group that took no part in the match has no text to give.
        if (range.start < 0 || range.length < 0 || range.start + range.length > text.size()) {
            continue;
        }
        texts.append(text.sliced(range.start, range.length).toString());
    }
    return texts;
}

} // namespace qb::extraction::ReceiptRules

namespace qb::extraction {

namespace {

qsizetype matchCount(const QString& pattern, QStringView text)
{
    const foundation::RegularExpression* expression = ReceiptRules::cachedExpression(pattern);
    return expression ? expression->allMatches(text).size() : 0;
}

} // namespace

AmountFormat AmountFormat::detect(const QStringList& rows, core::RegionProfile region)
{
    const QString joined = rows.join(QLatin1Char('\n'));
    const qsizetype commaDecimals = matchCount(QStringLiteral(R"(\d,\d{2}(?!\d))"), joined);
    const qsizetype pointDecimals = matchCount(QStringLiteral(R"(\d\.\d{2}(?!\d))"), joined);
    if (commaDecimals > pointDecimals) {
        return comma();
    }
    if (commaDecimals < pointDecimals) {
        return point();
    }
    return core::usesDecimalComma(region) ? comma() : point();
}

} // namespace qb::extraction
