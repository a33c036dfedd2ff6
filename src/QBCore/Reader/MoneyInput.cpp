#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Locale.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Queries/TextMatching.h"

#include <unicode/brkiter.h>
#include <unicode/currunit.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb::core::MoneyInput {

using foundation::Decimal;

namespace {

icu::Locale icuLocale(const foundation::Locale& locale)
{
    return icu::Locale(locale.identifier().toUtf8().constData());
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// One view per code point: only for when ICU cannot give a break iterator.
std::vector<QStringView> codePoints(QStringView text)
{
    std::vector<QStringView> result;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        result.push_back(text.sliced(i, length));
        i += length;
    }
    return result;
}

// What a person sees as characters: the text's extended grapheme clusters,
// as views into `text`.
std::vector<QStringView> characters(QStringView text)
{
    if (text.isEmpty()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const std::unique_ptr<UText, UTextCloser> utext(
        utext_openUChars(nullptr, text.utf16(), text.size(), &status));
    if (U_SUCCESS(status) && breaks) {
        breaks->setText(utext.get(), status);
    }
    if (U_FAILURE(status) || !breaks) {
        return codePoints(text);
    }
    std::vector<QStringView> result;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        result.push_back(text.sliced(start, end - start));
    }
    return result;
}

// The value of a character that is one numeric scalar whose whole-number
// value is 0 to 9: the digits of every script (ASCII, Arabic-Indic,
// full-width, ...) and the other characters Unicode gives such a value (a
// superscript two, a circled one); nothing for every other character.
std::optional<int> digitValue(QStringView character)
{
    char32_t scalar = 0;
    if (character.size() == 1 && !character[0].isSurrogate()) {
        scalar = character[0].unicode();
    } else if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        scalar = QChar::surrogateToUcs4(character[0], character[1]);
    } else {
        return std::nullopt;
    }
    const double value = u_getNumericValue(UChar32(scalar));
    if (value == U_NO_NUMERIC_VALUE || value < 0 || value > 9 || value != double(int(value))) {
        return std::nullopt;
    }
    return int(value);
}

bool isWhiteSpace(QStringView character)
{
    const QList<uint> scalars = character.toUcs4();
    return !scalars.isEmpty() && std::all_of(scalars.begin(), scalars.end(), [](uint scalar) {
        return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE);
    });
}

bool isMinusSign(QStringView character)
{
    return character == u"-" || character == u"\u2212" || character == u"\u2012" || character == u"\u2013";
}

struct Separators {
    QString decimal;
    QString grouping;
};

Separators separators(const icu::Locale& locale)
{
    Separators result;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        result.decimal = fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        result.grouping =
            fromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
    if (result.decimal.isEmpty()) {
        result.decimal = QStringLiteral(".");
    }
    if (result.grouping.isEmpty()) {
        result.grouping = QStringLiteral(",");
    }
    return result;
}

// True when the locale itself writes an n-digit whole number with separators
// after exactly these digit counts. The locale's grouping comes from
// formatting n ones with automatic grouping, so patterns like the Indian
// 2-2-3 and a minimum of five digits before grouping are honoured.
bool groupingMatches(int n, const std::vector<int>& positions, const icu::Locale& locale)
{
    if (n < 1) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::string ones(std::size_t(n), '1');
    const icu::UnicodeString formatted =
        icu::number::NumberFormatter::withLocale(locale).formatDecimal(ones, status).toString(status);
    if (U_FAILURE(status)) {
        return false;
    }
    const QString text = fromIcu(formatted);
    std::vector<int> found;
    int count = 0;
    for (const QStringView character : characters(text)) {
        if (digitValue(character)) {
            ++count;
        } else if (count > 0 && count < n) {
            found.push_back(count);
        }
    }
    return found == positions;
}

enum class MarkKind { decimal, grouping, space, otherPoint };

struct Mark {
    MarkKind kind;
    int position; // digits read before the mark
};

} // namespace

std::optional<Decimal> parse(QStringView text, const foundation::Locale& locale)
{
    const std::vector<QStringView> chars = characters(text);
    const auto isDigit = [](QStringView character) { return digitValue(character).has_value(); };
    const auto firstDigit = std::find_if(chars.begin(), chars.end(), isDigit);
    if (firstDigit == chars.end()) {
        return std::nullopt;
    }
    const auto lastDigit = std::find_if(chars.rbegin(), chars.rend(), isDigit);

    const icu::Locale icuLoc = icuLocale(locale);
    const Separators seps = separators(icuLoc);

    // A decimal separator right before the first digit belongs to the number
    // (".5"); anything else outside the digits is surround.
    std::size_t bodyStart = std::size_t(firstDigit - chars.begin());
    const std::size_t bodyEnd = chars.size() - std::size_t(lastDigit - chars.rbegin());
    if (bodyStart > 0 && chars[bodyStart - 1] == seps.decimal) {
        --bodyStart;
    }

    int minusSigns = 0;
    bool openParenthesis = false;
    bool closeParenthesis = false;
    const auto readSurround = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (isMinusSign(chars[i])) {
                ++minusSigns;
            } else if (chars[i] == u"(") {
                openParenthesis = true;
            } else if (chars[i] == u")") {
                closeParenthesis = true;
            }
        }
    };
    readSurround(0, bodyStart);
    readSurround(bodyEnd, chars.size());
    const bool parenthesised = openParenthesis && closeParenthesis;
    if (minusSigns >= 2 || (minusSigns == 1 && parenthesised)) {
        return std::nullopt;
    }
    const bool negative = minusSigns == 1 || parenthesised;

    const std::vector<QStringView> groupingChars = characters(seps.grouping);
    const bool groupsWithWhiteSpace = std::all_of(groupingChars.begin(), groupingChars.end(), isWhiteSpace);

    std::string digits;
    std::vector<Mark> marks;
    for (std::size_t i = bodyStart; i < bodyEnd; ++i) {
        const QStringView character = chars[i];
        const int position = int(digits.size());
        if (const std::optional<int> value = digitValue(character)) {
            digits.push_back(char('0' + *value));
        } else if (isWhiteSpace(character)) {
            if (groupsWithWhiteSpace) {
                marks.push_back({MarkKind::space, position});
            }
        } else if (!containsVisibleCharacter(character)) {
            continue;
        } else if (character == seps.decimal) {
            marks.push_back({MarkKind::decimal, position});
        } else if (character == seps.grouping) {
            marks.push_back({MarkKind::grouping, position});
        } else if (character == u"." || character == u",") {
            marks.push_back({MarkKind::otherPoint, position});
        } else {
            return std::nullopt;
        }
    }

    const int n = int(digits.size());
    std::vector<int> groups;
    std::vector<Mark> points;
    for (const Mark& mark : marks) {
        if (mark.kind == MarkKind::grouping || mark.kind == MarkKind::space) {
            groups.push_back(mark.position);
        } else {
            points.push_back(mark);
        }
    }

    int integerDigits = n;
    if (points.empty()) {
        if (marks.size() == 1 && marks.front().kind == MarkKind::grouping &&
            (n - marks.front().position == 1 || n - marks.front().position == 2)) {
            // "1,5" where "," groups: nobody groups one or two trailing
            // digits, so the separator was meant as the decimal point.
            integerDigits = marks.front().position;
        } else if (!marks.empty() && !groupingMatches(n, groups, icuLoc)) {
            return std::nullopt;
        }
    } else if (points.size() == 1) {
        const Mark& point = points.front();
        if (std::any_of(groups.begin(), groups.end(), [&](int g) { return g > point.position; })) {
            return std::nullopt;
        }
        if (point.kind == MarkKind::decimal) {
            if (!groups.empty() && !groupingMatches(point.position, groups, icuLoc)) {
                return std::nullopt;
            }
        } else if (!groups.empty() || n - point.position >= 3) {
            // A foreign point is a decimal point only for cents typed the
            // other way; "1.234" could as well be a thousand.
            return std::nullopt;
        }
        integerDigits = point.position;
    } else {
        return std::nullopt;
    }

    std::string plain = integerDigits == 0 ? std::string("0") : digits.substr(0, std::size_t(integerDigits));
    if (integerDigits < n) {
        plain += '.';
        plain += digits.substr(std::size_t(integerDigits));
    }
    // Beyond the decimal's range it reads as NaN, which is no amount either.
    const std::optional<Decimal> value = Decimal::fromString(std::string_view(plain));
    if (!value || value->isNaN()) {
        return std::nullopt;
    }
    // Negating zero keeps it unsigned.
    return negative ? -*value : *value;
}

QString format(const Decimal& amount, QStringView currencyCode, const foundation::Locale& locale)
{
    // ICU reads only the first three characters of a code, so anything but
    // three ASCII letters becomes the unknown currency "XXX" up front.
    char16_t code[4] = u"XXX";
    const bool valid =
        currencyCode.size() == 3 && std::all_of(currencyCode.begin(), currencyCode.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        });
    if (valid) {
        for (int i = 0; i < 3; ++i) {
            const char16_t c = currencyCode[i].unicode();
            code[i] = (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit unit(code, status);
    // The decimal's own text goes to ICU, so no binary float is involved.
    const std::string number = amount.toStdString();
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                                        .unit(unit)
                                        .formatDecimal(number, status)
                                        .toString(status);
    if (U_FAILURE(status)) {
        return QString::fromStdString(number);
    }
    return fromIcu(text);
}

QString formatForEditing(const Decimal& amount, const foundation::Locale& locale)
{
    constexpr int maximumFractionDigits = 4;
    // Rounded here, the one way amounts are rounded, so ICU has nothing left
    // to round.
    const std::string number = Money::roundedToScale(amount, maximumFractionDigits).toStdString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text =
        icu::number::NumberFormatter::withLocale(icuLocale(locale))
            .precision(icu::number::Precision::minMaxFraction(0, maximumFractionDigits))
            .roundingMode(UNUM_ROUND_HALFUP)
            .formatDecimal(number, status)
            .toString(status);
    if (U_FAILURE(status)) {
        return QString::fromStdString(number);
    }
    return fromIcu(text);
}

QString formatNumber(const Decimal& number, const foundation::Locale& locale)
{
    const std::string text = number.toStdString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                                             .precision(icu::number::Precision::minMaxFraction(0, 3))
                                             .roundingMode(UNUM_ROUND_HALFEVEN)
                                             .formatDecimal(text, status)
                                             .toString(status);
    if (U_FAILURE(status))
        return QString::fromStdString(text);
    return fromIcu(formatted);
}

} // namespace qb::core::MoneyInput
