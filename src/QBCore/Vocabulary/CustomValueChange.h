#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QString>

#include <utility>
#include <variant>

namespace qb::core {

class CustomFieldValue;

// A new value for one custom field, as a bulk change sets it on every
// receipt: a text (text and choice fields), a number (number fields, and the
// amount of money fields), a date, a checkbox, or no value at all. There is
// no currency case: a change never touches a value's `currencyCode`.
//
// A plain value, copyable on purpose; compared by case and payload. Safe to
// use from any thread; apply() on the thread of the value's context.
class CustomValueChange {
public:
    enum class Kind {
        text,   // payload QString
        number, // payload foundation::Decimal
        date,   // payload foundation::Date
        flag,   // payload bool
        clear,  // no payload
    };

    static CustomValueChange text(const QString& text) { return CustomValueChange(Kind::text, text); }
    static CustomValueChange number(const foundation::Decimal& amount)
    {
        return CustomValueChange(Kind::number, amount);
    }
    static CustomValueChange date(foundation::Date date) { return CustomValueChange(Kind::date, date); }
    static CustomValueChange flag(bool ticked) { return CustomValueChange(Kind::flag, ticked); }
    static CustomValueChange clear() { return CustomValueChange(Kind::clear, std::monostate()); }

    Kind kind() const { return kind_; }
    // The payload, of the type listed with Kind.
    // Requires: T is the payload type of kind().
    template <typename T>
    const T& payload() const
    {
        Q_ASSERT(std::holds_alternative<T>(payload_));
        return std::get<T>(payload_);
    }

    // Empties the value's `text`, `number`, `date` and `flag`, then stores
    // the payload in its slot: a text only when it is not empty (it is not
    // trimmed), a flag only when it is ticked, so an unticked checkbox and an
    // empty text leave no value at all (CustomFieldValue::isEmpty).
    // `currencyCode` and `modifiedAt` are left alone; the caller stamps
    // `modifiedAt`.
    void apply(CustomFieldValue& value) const;

    friend bool operator==(const CustomValueChange&, const CustomValueChange&) = default;

private:
    using Payload = std::variant<std::monostate, QString, foundation::Decimal, foundation::Date, bool>;
    CustomValueChange(Kind kind, Payload payload)
        : kind_(kind)
        , payload_(std::move(payload))
    {}

    Kind kind_;
    Payload payload_;
};

} // namespace qb::core
