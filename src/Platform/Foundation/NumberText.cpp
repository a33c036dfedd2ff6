#include "NumberText.h"

#include <unicode/unum.h>

#include <memory>

namespace qb::foundation {

namespace {

using Format = std::unique_ptr<UNumberFormat, decltype(&unum_close)>;

Format decimalFormat(const Locale& locale)
{
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    Format format(unum_open(UNUM_DECIMAL, nullptr, 0, localeID.constData(), nullptr, &status), &unum_close);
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
    const std::string digits = number.toStdString();
    UChar out[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        unum_formatDecimal(format.get(), digits.c_str(), static_cast<int32_t>(digits.size()), out,
                           static_cast<int32_t>(std::size(out)), nullptr, &status);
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
    if (U_FAILURE(status) || position != whole.size() || length >= static_cast<int32_t>(sizeof digits))
        return std::nullopt;
    const auto number = Decimal::fromString(std::string_view(digits, static_cast<size_t>(length)));
    if (!number || number->isNaN())
        return std::nullopt;
    return number;
}

} // namespace qb::foundation
