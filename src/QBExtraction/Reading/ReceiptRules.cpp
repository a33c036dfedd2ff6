#include "ReceiptRules.h"

#include "Platform/Foundation/Text.h"

#include <QChar>
#include <QHash>

#include <algorithm>
#include <iterator>
#include <map>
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
// not part of a date ("31.01.2026", "31.01.26"), a longer number or a
// percentage.
QString amountPattern(const QString& groupClass, const QString& separator)
{
    return QStringLiteral(R"((?<![\d/.,])(-?\d{1,3}(?:)") + groupClass + QStringLiteral(R"(\d{3})+)") +
           separator + QStringLiteral(R"(\d{2}|-?\d+)") + separator +
           QStringLiteral(R"(\d{2})(?![\d/])(?![.\-]\d)(?!\s?%))");
}

// Calls `take` (start, end, value) for every amount of `text` in order.
template <typename Take>
void forEachAmount(QStringView text, const AmountFormat& format, Take take)
{
    const bool comma = format.decimalSeparator == QLatin1String(",");
    static const QString pointPattern = amountPattern(QStringLiteral("[,\\s]"), QStringLiteral("\\."));
    static const QString commaPattern = amountPattern(QStringLiteral("[.\\s]"), QStringLiteral(","));
    const RegularExpression* expression = cachedExpression(comma ? commaPattern : pointPattern);
    if (!expression) {
        return;
    }
    for (const RegularExpression::Match& match : expression->allMatches(text)) {
        const RegularExpression::Range& range = match.groups.isEmpty() ? match.range : match.groups.first();
        if (range.start < 0 || range.length < 0 || range.start + range.length > text.size()) {
            continue;
        }
        if (const std::optional<Decimal> value =
                parseAmount(text.sliced(range.start, range.length), format)) {
            take(range.start, range.start + range.length, *value);
        }
    }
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

// Ranges joined where they overlap or touch, sorted by start: a non-empty
// range overlaps one of `ranges` exactly when it overlaps one of these.
QList<TextRange> mergedSpans(QList<TextRange> ranges)
{
    std::ranges::sort(ranges, {}, &TextRange::start);
    QList<TextRange> spans;
    for (const TextRange& range : ranges) {
        if (range.start >= range.end) {
            continue;
        }
        if (!spans.isEmpty() && range.start <= spans.last().end) {
            spans.last().end = std::max(spans.last().end, range.end);
        } else {
            spans.append(range);
        }
    }
    return spans;
}

// Of disjoint ranges sorted by start only the last one starting before the
// end of `range` can overlap it.
bool overlapsSpan(const QList<TextRange>& spans, const TextRange& range)
{
    const auto it = std::partition_point(spans.cbegin(), spans.cend(),
                                         [&](const TextRange& span) { return span.start < range.end; });
    return it != spans.cbegin() && std::prev(it)->end > range.start && range.start < range.end;
}

bool overlapsAccepted(const std::map<qsizetype, qsizetype>& accepted, const TextRange& range)
{
    auto it = accepted.lower_bound(range.end);
    if (it == accepted.begin()) {
        return false;
    }
    --it;
    return it->second > range.start && range.start < range.end;
}

} // namespace

ExtractedReceipt read(const QStringList& givenRows, core::RegionProfile region,
                      foundation::Date referenceDate)
{
    ExtractedReceipt result;
    if (givenRows.isEmpty()) {
        return result;
    }
    const QStringList rows = boundedRows(givenRows);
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

QStringList boundedRows(const QStringList& rows)
{
    const auto lengthOf = [](const QString& row) { return std::min(row.size(), maxRowLength); };
    // Rows from the top while the head's half of both budgets lasts, then
    // from the bottom while the tail's half lasts, the two never crossing.
    qsizetype headEnd = 0;
    qsizetype headCharacters = 0;
    while (headEnd < rows.size() && headEnd < maxRows / 2 &&
           headCharacters + lengthOf(rows.at(headEnd)) <= maxCharacters / 2) {
        headCharacters += lengthOf(rows.at(headEnd));
        ++headEnd;
    }
    qsizetype tailStart = rows.size();
    qsizetype tailCharacters = 0;
    while (tailStart > headEnd && rows.size() - tailStart < maxRows - maxRows / 2 &&
           tailCharacters + lengthOf(rows.at(tailStart - 1)) <= maxCharacters - maxCharacters / 2) {
        --tailStart;
        tailCharacters += lengthOf(rows.at(tailStart));
    }
    const bool allKept = tailStart == headEnd;
    if (allKept && std::ranges::all_of(rows, [](const QString& row) { return row.size() <= maxRowLength; })) {
        return rows;
    }
    QStringList bounded = allKept ? rows : rows.first(headEnd) + rows.sliced(tailStart);
    for (QString& row : bounded) {
        if (row.size() > maxRowLength) {
            const bool splitsPair = row.at(maxRowLength - 1).isHighSurrogate();
            row.truncate(splitsPair ? maxRowLength - 1 : maxRowLength);
        }
    }
    return bounded;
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
    // A rate starts where its digits start: tried inside a run of digits
    // it would fail or succeed just as at the run's start, only slower.
    static const QString appliedRate =
        QStringLiteral(R"((?<!\d)\d+(?:[.,]\d+)?\s?%\s*(?:ON|OF|ΕΠΙ)\s*[^\d\s]{0,4}\s?\d[\d.,]*)");
    QStringList cleaned;
    cleaned.reserve(normalizedRows.size());
    for (const QString& row : normalizedRows) {
        cleaned.append(replacedBySpace(appliedRate, replacedBySpace(bracketedRate, row)));
    }
    return cleaned;
}

QList<Decimal> amounts(QStringView text, const AmountFormat& format)
{
    QList<Decimal> found;
    forEachAmount(text, format, [&](qsizetype, qsizetype, const Decimal& value) { found.append(value); });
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
    // Whole-word occurrences of each keyword in table order; the excluded
    // phrases are looked for only on rows that have one.
    QList<QList<TextRange>> candidates;
    candidates.reserve(keywords.size());
    bool anyCandidate = false;
    for (const QString& keyword : keywords) {
        QList<TextRange> wholeWords;
        for (const TextRange& range : occurrences(line, keyword)) {
            if (!isLetter(codePointBefore(line, range.start)) && !isLetter(codePointAt(line, range.end))) {
                wholeWords.append(range);
            }
        }
        anyCandidate = anyCandidate || !wholeWords.isEmpty();
        candidates.append(std::move(wholeWords));
    }
    if (!anyCandidate) {
        return {};
    }
    // The excluded occurrences as disjoint spans, and the accepted ranges
    // (disjoint by construction) by start: each candidate then costs one
    // look-up, however often a keyword repeats on a long row.
    QList<TextRange> excludedRanges;
    for (const QString& phrase : excluded) {
        excludedRanges.append(occurrences(line, phrase));
    }
    const QList<TextRange> excludedSpans = mergedSpans(std::move(excludedRanges));
    std::map<qsizetype, qsizetype> accepted;
    for (const QList<TextRange>& wholeWords : candidates) {
        for (const TextRange& range : wholeWords) {
            if (overlapsSpan(excludedSpans, range) || overlapsAccepted(accepted, range)) {
                continue;
            }
            accepted.emplace(range.start, range.end);
        }
    }
    QList<TextRange> sorted;
    sorted.reserve(qsizetype(accepted.size()));
    for (const auto& [start, end] : accepted) {
        sorted.append({start, end});
    }
    return sorted;
}

QList<Decimal> keywordAmounts(const QStringList& keywords, const QStringList& excluded,
                              const QStringList& rows, const AmountFormat& format)
{
    QList<LineAmounts> lines;
    lines.reserve(rows.size());
    for (const QString& row : rows) {
        lines.append(LineAmounts(row, format));
    }
    return keywordAmounts(keywords, excluded, lines);
}

QList<Decimal> keywordAmounts(const QStringList& keywords, const QStringList& excluded,
                              const QList<LineAmounts>& lines)
{
    QList<Decimal> taken;
    for (const LineAmounts& amountsOfLine : lines) {
        for (const TextRange& range : keywordRanges(keywords, amountsOfLine.line(), excluded)) {
            if (const std::optional<Decimal> after = amountsOfLine.firstAfter(range.end)) {
                taken.append(*after);
            } else if (const std::optional<Decimal> before = amountsOfLine.lastBefore(range.start)) {
                taken.append(*before);
            }
        }
    }
    return taken;
}

LineAmounts::LineAmounts(const QString& line, const AmountFormat& format)
    : line_(line)
    , format_(format)
{
    forEachAmount(line_, format_, [this](qsizetype start, qsizetype end, const Decimal& value) {
        found_.append({start, end, value});
    });
}

bool LineAmounts::cutsCleanlyAfter(qsizetype from) const
{
    return from <= 0 || (from <= line_.size() && line_.at(from - 1).isLetter());
}

bool LineAmounts::cutsCleanlyBefore(qsizetype to) const
{
    return to >= line_.size() || (to >= 0 && line_.at(to).isLetter());
}

qsizetype LineAmounts::firstIndexFrom(qsizetype from) const
{
    const auto it = std::partition_point(found_.cbegin(), found_.cend(),
                                         [from](const Found& f) { return f.start < from; });
    return it - found_.cbegin();
}

QList<Decimal> LineAmounts::after(qsizetype from) const
{
    if (!cutsCleanlyAfter(from)) {
        return amounts(QStringView(line_).sliced(std::clamp<qsizetype>(from, 0, line_.size())), format_);
    }
    QList<Decimal> values;
    for (qsizetype i = firstIndexFrom(from); i < found_.size(); ++i) {
        values.append(found_.at(i).value);
    }
    return values;
}

std::optional<Decimal> LineAmounts::firstAfter(qsizetype from) const
{
    if (!cutsCleanlyAfter(from)) {
        const QList<Decimal> values = after(from);
        return values.isEmpty() ? std::nullopt : std::optional<Decimal>(values.first());
    }
    const qsizetype index = firstIndexFrom(from);
    return index < found_.size() ? std::optional<Decimal>(found_.at(index).value) : std::nullopt;
}

qsizetype LineAmounts::countAfter(qsizetype from) const
{
    if (!cutsCleanlyAfter(from)) {
        return after(from).size();
    }
    return found_.size() - firstIndexFrom(from);
}

std::optional<Decimal> LineAmounts::lastBefore(qsizetype to) const
{
    if (!cutsCleanlyBefore(to)) {
        const QList<Decimal> values =
            amounts(QStringView(line_).first(std::clamp<qsizetype>(to, 0, line_.size())), format_);
        return values.isEmpty() ? std::nullopt : std::optional<Decimal>(values.last());
    }
    // Amounts do not overlap, so their ends rise with their starts.
    const auto it =
        std::partition_point(found_.cbegin(), found_.cend(), [to](const Found& f) { return f.end <= to; });
    if (it == found_.cbegin()) {
        return std::nullopt;
    }
    return std::prev(it)->value;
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
    // The parts of a date ("31.01.2026", "2026.01.31") are no decimals.
    const qsizetype commaDecimals = matchCount(QStringLiteral(R"(\d,\d{2}(?!\d))"), joined);
    const qsizetype pointDecimals =
        matchCount(QStringLiteral(R"((?<!\d[./\-]\d?)\d\.\d{2}(?!\d)(?![./\-]\d))"), joined);
    if (commaDecimals > pointDecimals) {
        return comma();
    }
    if (commaDecimals < pointDecimals) {
        return point();
    }
    return core::usesDecimalComma(region) ? comma() : point();
}

} // namespace qb::extraction
