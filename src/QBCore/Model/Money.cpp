#include "Money.h"

#include "Platform/Foundation/Currency.h"
#include "Platform/Foundation/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace qb::core::Money {

int fractionDigits(const QString& currencyCode)
{
    return foundation::currency::fractionDigits(currencyCode);
}

Decimal rounded(const Decimal& amount, const QString& currencyCode)
{
    return amount.rounded(fractionDigits(currencyCode));
}

Decimal roundedToScale(const Decimal& amount, int scale)
{
    return amount.rounded(scale);
}

QString plainText(const Decimal& amount, const QString& currencyCode)
{
    const int digits = fractionDigits(currencyCode);
    const int most = std::max(digits, 3);
    return amount.toFixedString(std::clamp(amount.scale(), digits, most));
}

std::optional<Decimal> parseAmount(QStringView text)
{
    // Commas and white space go first, wherever they stand.
    std::string candidate;
    bool started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (c == U',' || foundation::text::isWhiteSpace(c))
            continue;
        if (!started) {
            // Skip a currency symbol or code, or a plus sign, up to the first
            // number character, minus or point.
            if (!(foundation::text::isNumeric(c) || c == U'-' || c == U'.'))
                continue;
            started = true;
        }
        // Only ASCII digits, the point and the minus may follow; a digit of
        // another script, a letter or a closing parenthesis refuses the text.
        if (!((c >= U'0' && c <= U'9') || c == U'.' || c == U'-'))
            return std::nullopt;
        candidate.push_back(static_cast<char>(c));
    }
    if (candidate.empty())
        return std::nullopt;
    if (std::count(candidate.begin(), candidate.end(), '.') > 1)
        return std::nullopt;
    if (candidate.find('-', 1) != std::string::npos)
        return std::nullopt;
    // Decimal refuses a candidate without any digit ("-", ".", "-.").
    const std::optional<Decimal> value = Decimal::fromString(candidate);
    if (!value || value->isNaN())
        return std::nullopt;
    return value;
}

Decimal decimalFromDouble(double value, int scale)
{
    if (!std::isfinite(value))
        return Decimal();
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const std::optional<Decimal> decimal = Decimal::fromString(
        std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
    if (!decimal || decimal->isNaN())
        return Decimal();
    return decimal->rounded(scale);
}

} // namespace qb::core::Money
