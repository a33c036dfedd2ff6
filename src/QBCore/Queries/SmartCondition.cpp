/*
 * Carries the value side of a smart-folder rule: which kind of value its field compares, which
 * operators that kind offers, when two rules are equal, and how a rule is written to and read from
 * JSON. A field leads to a kind through valueKind(), and the kind picks one of the constant
 * operator tables. Equality and hashing walk the same operands, and rules that compare equal have
 * to hash alike. Encoding and decoding mirror each other key by key, so a new operand must be
 * added to operator==, qHash, encode and decode together.
 */
#include "QBCore/Queries/SmartCondition.h"

#include "QBCore/Queries/ValueIdentity.h"

#include <QHashFunctions>

namespace qb::core {

namespace vi = valueidentity;
using foundation::Date;
using foundation::Decimal;

namespace {

using O = SmartCondition::Operator;

// The order matters in these tables, since the first entry is the one a new rule starts with:
// contains for text, is for references.
constexpr std::array textOperators{O::contains, O::doesNotContain, O::is,
                                   O::isNot,    O::isEmpty,        O::isNotEmpty};
constexpr std::array referenceOperators{O::is, O::isNot, O::isEmpty, O::isNotEmpty};
constexpr std::array choiceOperators{O::is, O::isNot};
constexpr std::array flagOperators{O::isTrue, O::isFalse};
// Amounts offer isEmpty but not isNotEmpty.
constexpr std::array amountOperators{O::is, O::isNot, O::greaterThan, O::lessThan, O::inRange, O::isEmpty};
// Dates offer neither isNot nor isNotEmpty, yet a stored rule carrying one stays valid:
// predicate() answers it by negating is or isEmpty.
constexpr std::array dateOperators{O::is, O::before, O::after, O::inRange, O::inLast, O::isEmpty};

// Custom fields have no kind of their own among the rules; each is folded into one of the built-in
// kinds and so gets that kind's operators.
SmartValueKind kindOfCustom(std::optional<CustomFieldKind> kind)
{
    // A rule that recorded no kind is treated as text, so it still has a usable operator list.
    if (!kind)
        return SmartValueKind::text;
    switch (*kind) {
    case CustomFieldKind::text:
        return SmartValueKind::text;
    // Numbers and money both compare as decimals, so they share one kind.
    case CustomFieldKind::number:
    case CustomFieldKind::money:
        return SmartValueKind::amount;
    case CustomFieldKind::date:
        return SmartValueKind::date;
    case CustomFieldKind::checkbox:
        return SmartValueKind::flag;
    case CustomFieldKind::choice:
        return SmartValueKind::choice;
    }
    // Reached only by a value outside the named cases; leaving out a default lets the compiler
    // warn when a new kind is not handled above.
    return SmartValueKind::text;
}

// Two empty optionals are equal, and an empty one never equals a present one: a missing number
// differs from 0. `same` runs only when both hold a value.
template <typename T, typename Same>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b, Same same)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || same(*a, *b);
}

// An empty optional and each present value hash differently from each other.
template <typename T, typename Hash>
std::size_t hashOptional(const std::optional<T>& value, std::size_t seed, Hash hash)
{
    // Presence is mixed in even for an empty operand, which keeps positions apart: "x" in `text`
    // mixes 1 and its hash first, while "x" in `choice` mixes 0 at the place of `text` and its 1
    // and hash later.
    seed = vi::combine(seed, value.has_value() ? 1 : 0);
    return value ? hash(*value, seed) : seed;
}

std::size_t hashDate(const Date& date, std::size_t seed)
{
    // 0 and -0 are equal dates: hash them alike.
    const double seconds = date.timeIntervalSinceReferenceDate();
    return vi::combine(seed, ::qHash(seconds == 0 ? 0.0 : seconds));
}

} // namespace

// Only a `custom` rule looks beyond the field, at customKind; the operator and the operands have
// no influence.
SmartValueKind SmartCondition::valueKind() const
{
    switch (field) {
    case Field::text:
    case Field::merchant:
    case Field::notes:
    case Field::receiptNumber:
        return SmartValueKind::text;
    case Field::category:
    case Field::book:
    case Field::tag:
    case Field::documentType:
    case Field::card:
        return SmartValueKind::reference;
    case Field::paidWith:
    case Field::returnState:
    case Field::reimbursement:
        return SmartValueKind::choice;
    case Field::business:
    case Field::needsReview:
    case Field::hasAttachment:
    case Field::hasWarranty:
    case Field::toPay:
        return SmartValueKind::flag;
    case Field::total:
    case Field::tax:
        return SmartValueKind::amount;
    case Field::date:
    case Field::added:
    case Field::payBy:
        return SmartValueKind::date;
    case Field::custom:
        return kindOfCustom(customKind);
    }
    return SmartValueKind::text;
}

// The span views constants that live as long as the program, so callers may keep it.
std::span<const SmartCondition::Operator> operators(SmartValueKind kind)
{
    switch (kind) {
    case SmartValueKind::text:
        return textOperators;
    case SmartValueKind::reference:
        return referenceOperators;
    case SmartValueKind::choice:
        return choiceOperators;
    case SmartValueKind::flag:
        return flagOperators;
    case SmartValueKind::amount:
        return amountOperators;
    case SmartValueKind::date:
        return dateOperators;
    }
    return textOperators;
}

// Operands the operator does not use count as well: an isEmpty rule that still holds an old text
// differs from one without it.
bool operator==(const SmartCondition& a, const SmartCondition& b)
{
    const auto equal = [](const auto& x, const auto& y) { return x == y; };
    // `text` and `choice` go through the text comparison of valueidentity rather than QString's
    // ==; qHash must use the matching hash for them.
    const auto text = [](const QString& x, const QString& y) { return vi::sameText(x, y); };
    return a.field == b.field && a.op == b.op && sameOptional(a.text, b.text, text) &&
           sameOptional(a.number, b.number, equal) && sameOptional(a.number2, b.number2, equal) &&
           sameOptional(a.date, b.date, equal) && sameOptional(a.date2, b.date2, equal) &&
           sameOptional(a.days, b.days, equal) && sameOptional(a.reference, b.reference, equal) &&
           sameOptional(a.customID, b.customID, equal) && sameOptional(a.customKind, b.customKind, equal) &&
           sameOptional(a.choice, b.choice, text) && sameOptional(a.digits, b.digits, vi::sameTexts);
}

// Each step passes its result on as the next seed, so the order of the operands is part of the
// hash. It may take in nothing that operator== ignores, or equal rules would land in different
// buckets.
std::size_t qHash(const SmartCondition& condition, std::size_t seed)
{
    const auto text = [](const QString& value, std::size_t s) { return vi::hashText(value, s); };
    const auto decimal = [](const Decimal& value, std::size_t s) { return vi::combine(s, value.hash()); };
    const auto integer = [](qint64 value, std::size_t s) { return vi::combine(s, ::qHash(value)); };
    const auto uuid = [](const QUuid& value, std::size_t s) { return vi::combine(s, ::qHash(value)); };
    const auto kind = [](CustomFieldKind value, std::size_t s) {
        return vi::combine(s, static_cast<std::size_t>(value));
    };

    seed = vi::combine(seed, static_cast<std::size_t>(condition.field));
    seed = vi::combine(seed, static_cast<std::size_t>(condition.op));
    seed = hashOptional(condition.text, seed, text);
    seed = hashOptional(condition.number, seed, decimal);
    seed = hashOptional(condition.number2, seed, decimal);
    seed = hashOptional(condition.date, seed, hashDate);
    seed = hashOptional(condition.date2, seed, hashDate);
    seed = hashOptional(condition.days, seed, integer);
    seed = hashOptional(condition.reference, seed, uuid);
    seed = hashOptional(condition.customID, seed, uuid);
    seed = hashOptional(condition.customKind, seed, kind);
    seed = hashOptional(condition.choice, seed, text);
    seed = hashOptional(condition.digits, seed, vi::hashTexts);
    return seed;
}

} // namespace qb::core

namespace qb::foundation {

using core::SmartCondition;

namespace {

// Leaves the key out for an empty operand instead of writing null; decodeIfPresent then reads it
// back as empty.
template <typename T>
void insertIfPresent(JsonValue& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, JsonCoding<T>::encode(*value));
}

} // namespace

JsonValue JsonCoding<SmartCondition>::encode(const SmartCondition& condition)
{
    JsonValue object{JsonValue::Object{}};
    // These two are written unconditionally because decode fails without them.
    object.insert(QStringLiteral("field"), JsonCoding<SmartCondition::Field>::encode(condition.field));
    object.insert(QStringLiteral("op"), JsonCoding<SmartCondition::Operator>::encode(condition.op));
    insertIfPresent(object, QStringLiteral("text"), condition.text);
    insertIfPresent(object, QStringLiteral("number"), condition.number);
    insertIfPresent(object, QStringLiteral("number2"), condition.number2);
    insertIfPresent(object, QStringLiteral("date"), condition.date);
    insertIfPresent(object, QStringLiteral("date2"), condition.date2);
    insertIfPresent(object, QStringLiteral("days"), condition.days);
    insertIfPresent(object, QStringLiteral("reference"), condition.reference);
    insertIfPresent(object, QStringLiteral("customID"), condition.customID);
    insertIfPresent(object, QStringLiteral("customKind"), condition.customKind);
    insertIfPresent(object, QStringLiteral("choice"), condition.choice);
    insertIfPresent(object, QStringLiteral("digits"), condition.digits);
    return object;
}

SmartCondition JsonCoding<SmartCondition>::decode(const JsonNode& node)
{
    // Rejects a node that is not an object before any key is looked up.
    node.requireObject();
    // The constructor needs both values, so a missing or unknown field or operator fails here,
    // before the optional operands are read.
    SmartCondition condition(node.decode<SmartCondition::Field>(u"field"),
                             node.decode<SmartCondition::Operator>(u"op"));
    condition.text = node.decodeIfPresent<QString>(u"text");
    condition.number = node.decodeIfPresent<Decimal>(u"number");
    condition.number2 = node.decodeIfPresent<Decimal>(u"number2");
    condition.date = node.decodeIfPresent<Date>(u"date");
    condition.date2 = node.decodeIfPresent<Date>(u"date2");
    condition.days = node.decodeIfPresent<long long>(u"days");
    condition.reference = node.decodeIfPresent<QUuid>(u"reference");
    condition.customID = node.decodeIfPresent<QUuid>(u"customID");
    condition.customKind = node.decodeIfPresent<core::CustomFieldKind>(u"customKind");
    condition.choice = node.decodeIfPresent<QString>(u"choice");
    condition.digits = node.decodeIfPresent<QStringList>(u"digits");
    return condition;
}

} // namespace qb::foundation
