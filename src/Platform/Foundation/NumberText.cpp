/*
 * Writes numbers, percentages, currency amounts and lists as text for a locale through ICU, and
 * reads decimal numbers back. Formatters are opened per call from the locale's identifier and
 * closed by their unique_ptr. Decimals travel to and from ICU as digit text, while percentages and
 * currency amounts go through formatDouble(). Failure gives an empty string or nullopt, except
 * that integers and lists fall back to plain text.
 */
#include "NumberText.h"

#include <unicode/ulistformatter.h>
#include <unicode/unum.h>

#include <cmath>
#include <vector>

#include <memory>

namespace qb::foundation {

namespace {

using Format = std::unique_ptr<UNumberFormat, decltype(&unum_close)>;

// Leaves ICU's default rounding, half to even, in place, whereas formatOf() sets half up.
Format decimalFormat(const Locale& locale)
{
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    Format format(unum_open(UNUM_DECIMAL, nullptr, 0, localeID.constData(), nullptr, &status), &unum_close);
    // Callers test for a null Format. unique_ptr does not call its deleter on null, so unum_close
    // is not reached with one.
    if (U_FAILURE(status))
        return Format(nullptr, &unum_close);
    return format;
}

} // namespace

QString formatDecimalNumber(const Decimal& number, const Locale& locale)
{
    if (number.isNaN())
        return {};
    const Format format = decimalFormat(locale);
    if (!format)
        return {};
    // Handed over as text because a double would lose digits beyond about the 17th.
    const std::string digits = number.toStdString();
    UChar out[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        unum_formatDecimal(format.get(), digits.c_str(), static_cast<int32_t>(digits.size()), out,
                           static_cast<int32_t>(std::size(out)), nullptr, &status);
    // ICU returns the length the whole text needs, even when it does not fit. A text that fills
    // the buffer exactly lacks a terminator, which is only a warning, so the result is taken by
    // length.
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out), length);
}

std::optional<Decimal> parseDecimalNumberLeniently(QStringView text, const Locale& locale)
{
    const Format format = decimalFormat(locale);
    if (!format || text.isEmpty())
        return std::nullopt;
    unum_setAttribute(format.get(), UNUM_LENIENT_PARSE, 1);
    const QString whole = text.toString();
    char digits[128];
    int32_t position = 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unum_parseDecimal(format.get(), reinterpret_cast<const UChar*>(whole.utf16()),
                                             static_cast<int32_t>(whole.size()), &position, digits,
                                             static_cast<int32_t>(sizeof digits), &status);
    // position is where ICU stopped reading. For "12abc" that is 2, not 5, so the text is refused
    // rather than read as 12.
    if (U_FAILURE(status) || position != whole.size() || length >= static_cast<int32_t>(sizeof digits))
        return std::nullopt;
    // ICU returns the digits with a "." whatever the locale's separators: "1.234,5" in de_DE
    // arrives here as "1234.5".
    const auto number = Decimal::fromString(std::string_view(digits, static_cast<size_t>(length)));
    if (!number || number->isNaN())
        return std::nullopt;
    return number;
}

} // namespace qb::foundation

namespace qb::foundation {

namespace {

QString fromUChars(const UChar* chars, int32_t length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(chars), length);
}

Format formatOf(UNumberFormatStyle style, const Locale& locale)
{
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    Format format(unum_open(style, nullptr, 0, localeID.constData(), nullptr, &status), &unum_close);
    if (U_FAILURE(status))
        return Format(nullptr, &unum_close);
    // Halves round away from zero: 0.125 as a percentage without fraction digits gives 13%, where
    // ICU's default would give 12%.
    unum_setAttribute(format.get(), UNUM_ROUNDING_MODE, UNUM_ROUND_HALFUP);
    return format;
}

QString formatDouble(const Format& format, double value)
{
    // Accepts a null format, so a failed open ends as empty text here too.
    if (!format)
        return {};
    UChar out[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        unum_formatDouble(format.get(), value, out, static_cast<int32_t>(std::size(out)), nullptr, &status);
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return {};
    return fromUChars(out, length);
}

} // namespace

QString formatInteger(qint64 number, const Locale& locale)
{
    const Format format = formatOf(UNUM_DECIMAL, locale);
    // An integer has a readable form without any locale, so failure gives plain digits rather than
    // nothing.
    if (!format)
        return QString::number(number);
    UChar out[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        unum_formatInt64(format.get(), number, out, static_cast<int32_t>(std::size(out)), nullptr, &status);
    if (U_FAILURE(status))
        return QString::number(number);
    return fromUChars(out, length);
}

QString formatPercent(double share, int minimumFractionDigits, int maximumFractionDigits, bool alwaysSign,
                      const Locale& locale)
{
    if (std::isnan(share))
        return {};
    // The percent style multiplies by 100 itself, so callers pass 0.25 for 25%.
    const Format format = formatOf(UNUM_PERCENT, locale);
    if (!format)
        return {};
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, minimumFractionDigits);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, maximumFractionDigits);
    QString text = formatDouble(format, share);
    // Zero counts as not negative and gets a plus as well. Negative shares already carry the
    // locale's minus.
    if (alwaysSign && !(share < 0) && !text.isEmpty()) {
        // ICU's sign-always display needs the newer formatter; the locale's
        // plus sign goes where its minus would.
        UChar minus[8];
        UChar plus[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t minusLength = unum_getSymbol(format.get(), UNUM_MINUS_SIGN_SYMBOL, minus, 8, &status);
        const int32_t plusLength = unum_getSymbol(format.get(), UNUM_PLUS_SIGN_SYMBOL, plus, 8, &status);
        // Formats -100% only to see on which side this locale puts the minus. In en_US that is
        // "-100%", so 0.25 becomes "+25%".
        const QString negative = formatDouble(format, -1.0);
        const QString minusText = fromUChars(minus, minusLength);
        const QString plusText = U_SUCCESS(status) ? fromUChars(plus, plusLength) : QStringLiteral("+");
        // Where the locale puts its minus: in front, or after the number.
        if (negative.endsWith(minusText) && !negative.startsWith(minusText))
            text += plusText;
        else
            text.prepend(plusText);
    }
    return text;
}

QString formatWholeCurrency(double amount, QStringView currencyCode, const Locale& locale)
{
    // Infinities are refused along with NaN here, while formatPercent() refuses only NaN.
    if (std::isnan(amount) || std::isinf(amount))
        return {};
    const Format format = formatOf(UNUM_CURRENCY, locale);
    if (!format)
        return {};
    const QString code = currencyCode.toString();
    UErrorCode status = U_ZERO_ERROR;
    unum_setTextAttribute(format.get(), UNUM_CURRENCY_CODE, reinterpret_cast<const UChar*>(code.utf16()),
                          static_cast<int32_t>(code.size()), &status);
    // A currency brings its own usual fraction digits, two for USD, so the limits are set to zero
    // after the code. 1234.5 in USD for en_US gives "$1,235".
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 0);
    return formatDouble(format, amount);
}

QString formatAndList(const QStringList& items, const Locale& locale)
{
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UListFormatter, decltype(&ulistfmt_close)> list(
        ulistfmt_openForType(localeID.constData(), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, &status),
        &ulistfmt_close);
    // Without a list formatter the items are still shown, joined by commas but without the
    // locale's word for "and".
    if (U_FAILURE(status) || !list)
        return items.join(QStringLiteral(", "));
    // The pointers borrow the text of the strings in items, which must stay unchanged until
    // ulistfmt_format() has run. Both vectors keep the order of items, so each length belongs to
    // the pointer at the same index.
    std::vector<const UChar*> strings;
    std::vector<int32_t> lengths;
    for (const QString& item : items) {
        strings.push_back(reinterpret_cast<const UChar*>(item.utf16()));
        lengths.push_back(static_cast<int32_t>(item.size()));
    }
    UChar out[1024];
    const int32_t length =
        ulistfmt_format(list.get(), strings.data(), lengths.data(), static_cast<int32_t>(items.size()), out,
                        static_cast<int32_t>(std::size(out)), &status);
    // A list too long for the buffer is joined plainly instead of being cut off.
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return items.join(QStringLiteral(", "));
    return fromUChars(out, length);
}

} // namespace qb::foundation
