#pragma once

#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Queries/TokenDateRanges.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace qb::core {

// The kinds of value a smart-folder rule compares; they group the fields and
// decide which operators a rule row offers. Never stored.
enum class SmartValueKind { text, reference, choice, flag, amount, date };

// One rule of a smart folder: the receipt property tested (`field`), the
// comparison (`op`) and the operands that comparison needs. A smart folder
// keeps its rules as `condition` tokens of its stored ReceiptFilter.
//
// Every combination of field, operator and operands is a valid value, also
// one whose operands are missing or unused by its kind: those are kept,
// stored and compared like the others. A fresh condition has every operand
// empty; the editor and the callers set the ones they need.
//
// A plain value, copyable on purpose; any thread. Equality and hashing cover
// all thirteen fields in declaration order: decimals by value (12.50 equals
// 12.5), dates exactly, texts as Unicode text, lists element by element.
struct SmartCondition {
    // The receipt property tested. Raw values are stored: never change one.
    enum class Field {
        text,
        merchant,
        notes,
        receiptNumber,
        category,
        book,
        tag,
        documentType,
        card, // the paying card; `reference` is the PaymentCard's id
        paidWith,
        returnState,
        reimbursement,
        business,
        needsReview,
        hasAttachment,
        hasWarranty,
        total,
        tax,
        date,
        added,
        payBy,
        toPay,
        custom, // the custom field `customID`, of kind `customKind`
    };

    // The comparison. Raw values are stored: never change one.
    enum class Operator {
        contains,
        doesNotContain,
        is,
        isNot,
        isEmpty,
        isNotEmpty,
        greaterThan,
        lessThan,
        inRange,
        before,
        after,
        inLast,
        isTrue,
        isFalse,
    };

    SmartCondition(Field field, Operator op)
        : field(field)
        , op(op)
    {}

    Field field;
    Operator op;
    // Text rules: the text looked for.
    std::optional<QString> text;
    // Amount rules: the amount compared; the lower bound of `inRange`.
    std::optional<foundation::Decimal> number;
    // The upper bound of `inRange`; when empty `number` bounds both ends.
    std::optional<foundation::Decimal> number2;
    // Date rules: the day compared; the first day of `inRange`. Only its
    // calendar day counts when applied, the full instant is kept.
    std::optional<foundation::Date> date;
    // The last day of `inRange`; when empty the range is the day of `date`.
    std::optional<foundation::Date> date2;
    // `inLast`: the number of days.
    std::optional<qint64> days;
    // Reference rules: the id of the category, book, tag, document type or
    // payment card.
    std::optional<QUuid> reference;
    // `custom` rules: the CustomField tested and its kind when the rule was
    // made (empty when none was recorded).
    std::optional<QUuid> customID;
    std::optional<CustomFieldKind> customKind;
    // Choice rules: a raw value of PaymentMethod, ReturnState or
    // Reimbursement, or the text of a custom field's choice.
    std::optional<QString> choice;
    // `card` rules: the card's last-four strings, filled in only by
    // ReceiptFilter::resolvingCards, never by the editor.
    std::optional<QStringList> digits;

    // By the field; a `custom` rule by `customKind` (text when empty). Reads
    // nothing else.
    SmartValueKind valueKind() const;

    // The store predicate over Receipt of this one rule, run inside the
    // store's query like the filter's own tests. Days are counted in the
    // Gregorian equivalent of `calendar`; `now` is today for `inLast`. Never
    // fails: a rule whose operands are missing selects every receipt, and its
    // negative operator (doesNotContain, isNot, isNotEmpty, isFalse) none.
    // Only stored properties are read: `tax` compares the entered tax amount
    // and never works one out from the rate. The version without `now`
    // reads the clock once.
    objectstore::Predicate predicate(const foundation::Calendar& calendar, foundation::Date now) const;
    objectstore::Predicate predicate(const foundation::Calendar& calendar) const;

    // The instants a date rule selects, [start, end), in whole days of the
    // Gregorian equivalent of `calendar`: `is` the day of `date`, `inRange`
    // the days from `date` to `date2` (or the day of `date` alone), `before`
    // everything up to that day, `after` everything from the day after it,
    // `inLast` today and the `days` days before it with no upper limit (and
    // no lower one for a count reaching past the calendar's first day).
    // Nothing for any other operator, or when the operand it needs is
    // missing (`days` of 0 or less counts as missing).
    std::optional<DateInterval> dayRange(const foundation::Calendar& calendar, foundation::Date now) const;

    // The positive operators of a `custom` rule: the receipt has a value of
    // the custom field `customID` (a CustomFieldValue row linked to that
    // field, whatever it holds) that passes the test of `customKind`'s value
    // kind; isEmpty is the receipt having no such row. The field itself is
    // never looked up. Requires: field is custom.
    objectstore::Predicate customFieldPredicate(const foundation::Calendar& calendar,
                                                foundation::Date now) const;

    friend bool operator==(const SmartCondition& a, const SmartCondition& b);
};

std::size_t qHash(const SmartCondition& condition, std::size_t seed = 0);

// The operators a rule of `kind` offers, in the order shown; the first is the
// one a new rule of that kind starts with. Never empty; shared constants.
std::span<const SmartCondition::Operator> operators(SmartValueKind kind);

constexpr auto rawCases(SmartCondition::Field)
{
    using F = SmartCondition::Field;
    return std::array{
        foundation::RawCase{F::text, u"text"},
        foundation::RawCase{F::merchant, u"merchant"},
        foundation::RawCase{F::notes, u"notes"},
        foundation::RawCase{F::receiptNumber, u"receiptNumber"},
        foundation::RawCase{F::category, u"category"},
        foundation::RawCase{F::book, u"book"},
        foundation::RawCase{F::tag, u"tag"},
        foundation::RawCase{F::documentType, u"documentType"},
        foundation::RawCase{F::card, u"card"},
        foundation::RawCase{F::paidWith, u"paidWith"},
        foundation::RawCase{F::returnState, u"returnState"},
        foundation::RawCase{F::reimbursement, u"reimbursement"},
        foundation::RawCase{F::business, u"business"},
        foundation::RawCase{F::needsReview, u"needsReview"},
        foundation::RawCase{F::hasAttachment, u"hasAttachment"},
        foundation::RawCase{F::hasWarranty, u"hasWarranty"},
        foundation::RawCase{F::total, u"total"},
        foundation::RawCase{F::tax, u"tax"},
        foundation::RawCase{F::date, u"date"},
        foundation::RawCase{F::added, u"added"},
        foundation::RawCase{F::payBy, u"payBy"},
        foundation::RawCase{F::toPay, u"toPay"},
        foundation::RawCase{F::custom, u"custom"},
    };
}

constexpr auto rawCases(SmartCondition::Operator)
{
    using O = SmartCondition::Operator;
    return std::array{
        foundation::RawCase{O::contains, u"contains"},
        foundation::RawCase{O::doesNotContain, u"doesNotContain"},
        foundation::RawCase{O::is, u"is"},
        foundation::RawCase{O::isNot, u"isNot"},
        foundation::RawCase{O::isEmpty, u"isEmpty"},
        foundation::RawCase{O::isNotEmpty, u"isNotEmpty"},
        foundation::RawCase{O::greaterThan, u"greaterThan"},
        foundation::RawCase{O::lessThan, u"lessThan"},
        foundation::RawCase{O::inRange, u"inRange"},
        foundation::RawCase{O::before, u"before"},
        foundation::RawCase{O::after, u"after"},
        foundation::RawCase{O::inLast, u"inLast"},
        foundation::RawCase{O::isTrue, u"isTrue"},
        foundation::RawCase{O::isFalse, u"isFalse"},
    };
}

} // namespace qb::core

namespace qb::foundation {

// The stored form, one JSON object inside a stored filter:
//   {"field": "total", "op": "greaterThan", "number": 100}
// "field" and "op" (raw values) are always written; each operand under its
// own name, in declaration order, only when it holds a value (never null):
// "text", "choice" strings; "number", "number2" exact numbers; "date",
// "date2" seconds since 2001-01-01 00:00 UTC; "days" an integer;
// "reference", "customID" upper-case UUIDs; "customKind" a CustomFieldKind
// raw value; "digits" an array of strings.
// Reading: "field" and "op" are required and must name a case; a missing or
// null operand is empty; a value of the wrong type, an unknown "customKind"
// and a malformed UUID fail; other keys are ignored; key order is free.
template <>
struct JsonCoding<core::SmartCondition> {
    static JsonValue encode(const core::SmartCondition& condition);
    static core::SmartCondition decode(const JsonNode& node);
};

} // namespace qb::foundation
