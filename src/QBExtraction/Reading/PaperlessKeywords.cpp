/*
 * Turns the keywords entry of a PDF into receipt fields. The bytes go to a reader process, which
 * hands back one text; that text is cut into "key=value" pieces, gathered into a table by key, and
 * the known keys are converted one by one. A date or amount that cannot be read costs only its own
 * field. Parsing can also be called directly with keyword texts, without any PDF.
 */
#include "PaperlessKeywords.h"

#include "FileNameReading.h"
#include "ReaderFiles.h"
#include "ReaderPool.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

#include <QHash>

namespace qb::extraction::PaperlessKeywords {

namespace {

using core::ExtractedReceipt;
using foundation::Decimal;
using foundation::RegularExpression;

// A comma that a further "key=" follows; a comma inside a value ("paid with
// cash, thanks") does not split it.
const RegularExpression& pairSeparator()
{
    // The lookahead leaves the next key unconsumed, so it opens the following piece. In
    // "amount=1,234.56, date=2024/03/07" only the second comma splits, as digits follow the first.
    static const RegularExpression pattern(QStringLiteral(",\\s*(?=[A-Za-z]+=)"));
    return pattern;
}

const RegularExpression& wholeNumberPattern()
{
    // Commas are accepted only in groups of three: "1,200" and "1200" fit as a whole, "12,00" and
    // an empty text do not.
    static const RegularExpression pattern(QStringLiteral("\\d{1,3}(,\\d{3})*|\\d+"));
    return pattern;
}

QString trimmedOfSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.sliced(start, end - start).toString();
}

bool isMinus(QChar c)
{
    return c == u'-' || c == QChar(0x2212);
}

// The pieces of one keyword text between the separators, empty ones left out.
QStringList pairTexts(const QString& keyword)
{
    QStringList result;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        if (end > start)
            result.append(keyword.sliced(start, end - start));
    };
    for (const RegularExpression::Match& match : pairSeparator().allMatches(keyword)) {
        take(match.range.start);
        start = match.range.start + match.range.length;
    }
    take(keyword.size());
    return result;
}

// Key (lower-cased) to value, the first occurrence of a key winning.
QHash<QString, QString> pairs(const QStringList& keywords)
{
    QHash<QString, QString> result;
    for (const QString& keyword : keywords) {
        for (const QString& piece : pairTexts(FileNameReading::withoutControlCharacters(keyword))) {
            // Splits at the first "=", so a value may contain further ones. A piece without any,
            // such as loose words before the first pair, is dropped.
            const qsizetype equals = piece.indexOf(u'=');
            if (equals < 0)
                continue;
            const QString key = trimmedOfSpacesAndTabs(QStringView(piece).first(equals)).toLower();
            const QString value = foundation::text::trimmedWhiteSpace(QStringView(piece).sliced(equals + 1));
            // An empty value does not claim its key: "vendor=, vendor=Shop" gives "Shop".
            if (!key.isEmpty() && !value.isEmpty() && !result.contains(key))
                result.insert(key, value);
        }
    }
    return result;
}

ExtractedReceipt::Value detailValue(QString text)
{
    return ExtractedReceipt::Value{std::move(text), confidence, ExtractedReceipt::Source::documentDetails};
}

} // namespace

Details details(const QByteArray& pdfBytes, core::RegionProfile region, foundation::Date referenceDate,
                const foundation::Calendar& calendar, std::chrono::milliseconds timeout)
{
    if (pdfBytes.isEmpty())
        return {};
    // The document is opened in a reader process: the entry comes back as
    // one text.
    const std::optional<QString> keywords =
        ReaderFiles::documentKeywords(ReaderPool::shared(), pdfBytes, timeout);
    if (!keywords)
        return {};
    return parse(QStringList{*keywords}, region, referenceDate, calendar);
}

Details parse(const QStringList& keywords, core::RegionProfile region, foundation::Date referenceDate,
              const foundation::Calendar& calendar)
{
    const QHash<QString, QString> values = pairs(keywords);
    const QString vendorKey = QStringLiteral("vendor");
    const QString amountKey = QStringLiteral("amount");
    const QString dateKey = QStringLiteral("date");
    const QString taxKey = QStringLiteral("tax");
    // A tax, category or notes entry alone is not enough to treat the keywords as receipt details.
    if (!values.contains(vendorKey) && !values.contains(amountKey) && !values.contains(dateKey))
        return {};

    Details result;
    using Field = ExtractedReceipt::Field;
    if (const auto vendor = values.constFind(vendorKey); vendor != values.cend())
        result.fields[Field::merchant] = detailValue(*vendor);
    if (const auto date = values.constFind(dateKey); date != values.cend()) {
        const bool dayFirst = region != core::RegionProfile::unitedStates;
        QString text = *date;
        // Slashes become hyphens before the shared date reader sees the text, so "2024/03/07" is
        // passed as "2024-03-07".
        text.replace(u'/', u'-');
        if (auto dateText = FileNameReading::dateText(text, dayFirst, referenceDate, calendar))
            result.fields[Field::date] = detailValue(std::move(*dateText));
    }
    if (const auto total = values.constFind(amountKey); total != values.cend()) {
        if (const auto value = amount(*total))
            result.fields[Field::total] = detailValue(value->toString());
    }
    if (const auto tax = values.constFind(taxKey); tax != values.cend()) {
        // Unlike the total, which is kept even when zero, a zero tax leaves the field out.
        if (const auto value = amount(*tax); value && !value->isZero())
            result.fields[Field::tax] = detailValue(value->toString());
    }
    if (const auto category = values.constFind(QStringLiteral("category")); category != values.cend())
        result.category = *category;
    if (const auto notes = values.constFind(QStringLiteral("notes")); notes != values.cend())
        result.notes = *notes;
    return result;
}

// Tries the shared amount reader first and handles whole numbers only when that gives nothing. A
// result of nothing means the text is no amount, which callers must keep apart from zero.
std::optional<Decimal> amount(QStringView text)
{
    QString compact = text.toString();
    compact.remove(u' ');
    if (auto value = FileNameReading::amount(compact))
        return value;

    // A whole number; a minus among the signs before it makes it negative.
    static const QString signs = QStringLiteral("-\u2212$\u20AC\u00A3");
    qsizetype start = 0;
    qsizetype end = compact.size();
    bool negative = false;
    // Any mix of signs is skipped. "$-1,200" reaching this point loses both signs, sets
    // `negative`, and leaves "1,200", which ends as -1200.
    while (start < end && signs.contains(compact.at(start))) {
        negative = negative || isMinus(compact.at(start));
        ++start;
    }
    // Stops at `start`, so a text of signs alone becomes empty and fails the pattern below.
    while (end > start && signs.contains(compact.at(end - 1)))
        --end;
    QString number = compact.sliced(start, end - start);
    if (!wholeNumberPattern().matchesWhole(number))
        return std::nullopt;
    number.remove(u',');

    // Digits beyond what a decimal holds would be rounded away; such a
    // number is not the amount written. Leading and trailing zeros fit.
    qsizetype first = 0;
    // Counts only the digits between the outer zeros: "1200000" counts as two, and "0" as none, so
    // both pass the limit.
    while (first < number.size() && number.at(first) == u'0')
        ++first;
    qsizetype last = number.size();
    while (last > first && number.at(last - 1) == u'0')
        --last;
    if (last - first > Decimal::maxDigits)
        return std::nullopt;

    const std::optional<Decimal> value = Decimal::fromString(number);
    if (!value || value->isNaN())
        return std::nullopt;
    return negative ? -*value : *value;
}

} // namespace qb::extraction::PaperlessKeywords
