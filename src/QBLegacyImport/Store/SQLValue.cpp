/*
 * Reads one SQLite cell as the type a caller asks for, giving none where the stored kind has no
 * such reading. The typed readings test the variant's alternatives in turn, so nulls and blobs
 * fall through to none. Reals reach decimals through their shortest text, so a stored 0.1 becomes
 * the decimal 0.1 and not its long binary expansion.
 */
#include "SQLValue.h"

#include "QBCore/Model/Money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qb::legacyimport {

QString shortestText(double value)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 1e+22 stays as it is, since its exponent already marks a real; infinities and NaN get no
    // suffix either.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> trimmedText(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<foundation::Decimal> decimalFromText(const QString& text)
{
    auto value = foundation::Decimal::fromString(QStringView(text));
    if (!value || value->isNaN())
        return std::nullopt;
    return value;
}

std::optional<qint64> SQLValue::intValue() const
{
    if (const auto* integer = std::get_if<qint64>(&value_))
        return *integer;
    if (const auto* real = std::get_if<double>(&value_)) {
        // -2.7 gives -2. The upper bound is exclusive because 2^63 is a double but one past the
        // largest qint64, and casting it would be undefined.
        const double truncated = std::trunc(*real);
        // Outside the 64-bit range (and NaN) there is no integer.
        if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<qint64>(truncated);
    }
    if (const auto* text = std::get_if<QString>(&value_)) {
        QStringView body(*text);
        const bool negative = body.startsWith(u'-');
        if (negative || body.startsWith(u'+'))
            body = body.mid(1);
        if (body.isEmpty())
            return std::nullopt;
        // Checked by hand because toLongLong would skip surrounding white space; " 12" and "1.0"
        // give none.
        for (QChar c : body) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        // The minus goes back on before converting: the digits of -9223372036854775808 alone would
        // overflow.
        const qint64 number =
            (negative ? QStringLiteral("-") + body.toString() : body.toString()).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

std::optional<QString> SQLValue::stringValue() const
{
    if (const auto* integer = std::get_if<qint64>(&value_))
        return QString::number(*integer);
    if (const auto* real = std::get_if<double>(&value_))
        return shortestText(*real);
    if (const auto* text = std::get_if<QString>(&value_))
        return *text;
    return std::nullopt;
}

std::optional<foundation::Date> SQLValue::dateValue() const
{
    if (const auto* integer = std::get_if<qint64>(&value_))
        return foundation::Date(static_cast<double>(*integer));
    if (const auto* real = std::get_if<double>(&value_)) {
        if (!std::isfinite(*real))
            return std::nullopt;
        return foundation::Date(*real);
    }
    return std::nullopt;
}

std::optional<foundation::Decimal> SQLValue::exactDecimalValue() const
{
    if (const auto* integer = std::get_if<qint64>(&value_))
        return foundation::Decimal(static_cast<long long>(*integer));
    if (const auto* real = std::get_if<double>(&value_)) {
        if (!std::isfinite(*real))
            return std::nullopt;
        return decimalFromText(shortestText(*real));
    }
    if (const auto* text = std::get_if<QString>(&value_))
        return decimalFromText(*text);
    return std::nullopt;
}

std::optional<foundation::Decimal> SQLValue::decimalValue() const
{
    auto value = exactDecimalValue();
    // Only reals are rounded: 0.30000000000000004 becomes 0.3, while a text keeps its digits.
    if (value && std::holds_alternative<double>(value_))
        return core::Money::roundedToScale(*value, 4);
    return value;
}

std::optional<QString> SQLValue::nonBlankText() const
{
    auto text = stringValue();
    // Trimming serves the test only; " a " comes back with its spaces.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

bool SQLValue::flag() const
{
    // None never equals 1, so null is false; a real 1.9 truncates to 1 and is true.
    return intValue() == 1;
}

} // namespace qb::legacyimport
