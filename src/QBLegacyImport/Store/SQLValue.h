#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace qb::legacyimport {

// One column value of a result row, by the storage class SQLite reported
// for it. A column the table lacks reads as null.
class SQLValue {
public:
    struct Null {
        friend bool operator==(Null, Null) { return true; }
    };
    using Storage = std::variant<Null, qint64, double, QString, QByteArray>;

    SQLValue() = default;
    SQLValue(qint64 value)
        : value_(value)
    {}
    SQLValue(int value)
        : value_(qint64{value})
    {}
    SQLValue(double value)
        : value_(value)
    {}
    SQLValue(QString value)
        : value_(std::move(value))
    {}
    SQLValue(QByteArray value)
        : value_(std::move(value))
    {}

    bool isNull() const { return std::holds_alternative<Null>(value_); }
    const Storage& storage() const { return value_; }

    // An integer: truncated toward zero from a real; from a text only a whole
    // decimal number with an optional sign, in range.
    std::optional<qint64> intValue() const;
    // A text: integers in decimal, reals as their shortest round-trip text
    // (whole numbers end in ".0"), texts unchanged.
    std::optional<QString> stringValue() const;
    // Seconds after 2001-01-01 00:00:00 UTC, the origin of the stores' dates.
    std::optional<foundation::Date> dateValue() const;
    // A decimal: integers exactly; reals through their shortest text, rounded
    // to four fraction digits; texts parsed with a point, not rounded.
    std::optional<foundation::Decimal> decimalValue() const;
    // As decimalValue(), but a real keeps every digit of its shortest text:
    // what both sides of a totals check read, so that they agree.
    std::optional<foundation::Decimal> exactDecimalValue() const;
    // The text exactly as stored, when it holds more than white space.
    std::optional<QString> nonBlankText() const;
    // True only for a value whose integer reading is exactly 1.
    bool flag() const;

    friend bool operator==(const SQLValue&, const SQLValue&) = default;

private:
    Storage value_;
};

// The shortest decimal text that reads back as the same double; whole
// numbers end in ".0" (3 gives "3.0").
QString shortestText(double value);
// The text trimmed of white space and line breaks; none when that is empty.
std::optional<QString> trimmedText(const QString& text);
// A text read as a decimal with a point as separator; none when it is not
// one number.
std::optional<foundation::Decimal> decimalFromText(const QString& text);

} // namespace qb::legacyimport
