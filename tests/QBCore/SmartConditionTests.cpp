/*
 * Checks a smart-folder condition as a plain value: its stored JSON form, its equality and hash,
 * and the value kind and operators that its field leads to. Conditions are built in place or read
 * from JSON text, and the helpers at the top turn them into bytes and back. One helper builds a
 * condition with all operands set, which the tests of key order, round trip and inequality start
 * from, so a new operand has to be set there as well. The tests share only constant ids and can
 * run in any order.
 */
#include "QBCore/Queries/SmartCondition.h"

#include "Platform/Foundation/JsonCoding.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::Date;
using foundation::Decimal;
using foundation::fromRaw;
using foundation::JsonError;
using foundation::rawValue;
namespace json = foundation::json;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;
using Strings = std::vector<std::string>;

// Given in upper case, the form in which ids are written to JSON. Reading also takes lower case,
// which a test below relies on, but refuses an id in braces.
const QUuid kReference = QUuid::fromString(QStringLiteral("9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"));
const QUuid kCustom = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"));

// The tests compare this text byte for byte, so key order, number format and escaping all count.
std::string encoded(const SmartCondition& condition)
{
    return json::encode(condition).value().toStdString();
}

SmartCondition decodedOk(const QByteArray& bytes)
{
    const auto decoded = json::decode<SmartCondition>(bytes);
    EXPECT_TRUE(decoded.ok()) << bytes.toStdString() << ": " << decoded.error().description().toStdString();
    return decoded.ok() ? *decoded : SmartCondition(Field::text, Op::contains);
}

// Every operand set, each to a value no other field uses.
SmartCondition everyOperand()
{
    // The values are picked for what they do to the stored form: a slash and quotes that need
    // escaping, a decimal with a trailing zero, a date with a fraction, a negative date, a
    // negative day count and digits with leading zeros.
    SmartCondition condition(Field::custom, Op::inRange);
    condition.text = QStringLiteral("a/b \"quoted\"");
    condition.number = Decimal::fromString("12.50").value();
    condition.number2 = Decimal::fromString("-0.001").value();
    condition.date = Date(789000000.25);
    condition.date2 = Date(-86400);
    condition.days = -3;
    condition.reference = kReference;
    condition.customID = kCustom;
    condition.customKind = CustomFieldKind::money;
    condition.choice = QStringLiteral("Caf\u00e9");
    condition.digits = QStringList{QStringLiteral("1234"), QStringLiteral("0042")};
    return condition;
}

// Keeps the order of allCases, so comparing the result with a list checks the order of the cases
// as well as their spelling.
template <typename E>
Strings rawValuesOf()
{
    Strings raws;
    for (E value : allCases<E>())
        raws.push_back(rawValue(value).toStdString());
    return raws;
}

TEST(SmartCondition, casesAreListedWithTheirRawValuesInDeclarationOrder)
{
    // These strings are what the JSON holds under "field" and "op". Changing one makes stored
    // conditions unreadable, because an unknown raw value is refused.
    EXPECT_EQ(
        rawValuesOf<Field>(),
        (Strings{"text",     "merchant",     "notes",         "receiptNumber", "category",    "book",
                 "tag",      "documentType", "card",          "paidWith",      "returnState", "reimbursement",
                 "business", "needsReview",  "hasAttachment", "hasWarranty",   "total",       "tax",
                 "date",     "added",        "payBy",         "toPay",         "custom"}));
    EXPECT_EQ(rawValuesOf<Op>(),
              (Strings{"contains", "doesNotContain", "is", "isNot", "isEmpty", "isNotEmpty", "greaterThan",
                       "lessThan", "inRange", "before", "after", "inLast", "isTrue", "isFalse"}));
}

TEST(SmartCondition, rawValuesMatchExactlyOnly)
{
    // The lookup neither trims nor folds case, and does not take a longer word that begins with a
    // known one.
    for (const char* raw : {"Total", "TOTAL", " total", "total ", "", "totals", "receipt_number"})
        EXPECT_FALSE(fromRaw<Field>(QString::fromLatin1(raw)).has_value()) << raw;
    for (const char* raw : {"Is", "is ", " is", "IS", "in_range", "isnotempty", ""})
        EXPECT_FALSE(fromRaw<Op>(QString::fromLatin1(raw)).has_value()) << raw;
    EXPECT_EQ(fromRaw<Field>(u"receiptNumber"), Field::receiptNumber);
    EXPECT_EQ(fromRaw<Op>(u"isNotEmpty"), Op::isNotEmpty);
}

TEST(SmartCondition, aNewConditionHasNoOperands)
{
    const SmartCondition condition(Field::book, Op::isNot);
    EXPECT_EQ(condition.field, Field::book);
    EXPECT_EQ(condition.op, Op::isNot);
    // Asks whether an operand is present, not what it holds: a number of 0 or an empty text would
    // fail here too.
    EXPECT_FALSE(condition.text || condition.number || condition.number2 || condition.date ||
                 condition.date2 || condition.days || condition.reference || condition.customID ||
                 condition.customKind || condition.choice || condition.digits);
}

TEST(SmartCondition, valueKindFollowsTheFieldAndIgnoresTheCustomKindElsewhere)
{
    const std::vector<std::pair<Field, SmartValueKind>> table = {
        {Field::text, SmartValueKind::text},          {Field::merchant, SmartValueKind::text},
        {Field::notes, SmartValueKind::text},         {Field::receiptNumber, SmartValueKind::text},
        {Field::category, SmartValueKind::reference}, {Field::book, SmartValueKind::reference},
        {Field::tag, SmartValueKind::reference},      {Field::documentType, SmartValueKind::reference},
        {Field::card, SmartValueKind::reference},     {Field::paidWith, SmartValueKind::choice},
        {Field::returnState, SmartValueKind::choice}, {Field::reimbursement, SmartValueKind::choice},
        {Field::business, SmartValueKind::flag},      {Field::needsReview, SmartValueKind::flag},
        {Field::hasAttachment, SmartValueKind::flag}, {Field::hasWarranty, SmartValueKind::flag},
        {Field::total, SmartValueKind::amount},       {Field::tax, SmartValueKind::amount},
        {Field::date, SmartValueKind::date},          {Field::added, SmartValueKind::date},
        {Field::payBy, SmartValueKind::date},         {Field::toPay, SmartValueKind::flag},
    };
    // Ties the table to the enum: 22 rows plus custom make 23 fields. A new field stops the test
    // here until it gets a row.
    ASSERT_EQ(table.size() + 1, allCases<Field>().size()); // every field but custom
    for (const auto& [field, kind] : table) {
        SmartCondition condition(field, Op::is);
        EXPECT_EQ(condition.valueKind(), kind) << rawValue(field).toStdString();
        // A stored kind on a field other than custom changes nothing.
        for (CustomFieldKind stored : allCases<CustomFieldKind>()) {
            condition.customKind = stored;
            EXPECT_EQ(condition.valueKind(), kind) << rawValue(field).toStdString();
        }
    }
}

TEST(SmartCondition, aCustomConditionTakesItsValueKindFromTheRecordedKind)
{
    // Number and money share the amount kind. A condition without a recorded kind is read as text,
    // so it still has operators to offer.
    const std::vector<std::pair<std::optional<CustomFieldKind>, SmartValueKind>> table = {
        {CustomFieldKind::text, SmartValueKind::text},
        {CustomFieldKind::number, SmartValueKind::amount},
        {CustomFieldKind::money, SmartValueKind::amount},
        {CustomFieldKind::date, SmartValueKind::date},
        {CustomFieldKind::checkbox, SmartValueKind::flag},
        {CustomFieldKind::choice, SmartValueKind::choice},
        {std::nullopt, SmartValueKind::text},
    };
    for (const auto& [recorded, kind] : table) {
        SmartCondition condition(Field::custom, Op::is);
        condition.customKind = recorded;
        EXPECT_EQ(condition.valueKind(), kind) << (recorded ? rawValue(*recorded).toStdString() : "empty");
    }
}

TEST(SmartCondition, eachValueKindOffersItsOperatorsInOrder)
{
    // The order counts, since the lists are compared element by element. They say what is offered,
    // not what a condition may hold: amounts and dates do not offer isNotEmpty, yet a condition
    // can carry it and be stored.
    const std::vector<std::pair<SmartValueKind, std::vector<Op>>> table = {
        {SmartValueKind::text,
         {Op::contains, Op::doesNotContain, Op::is, Op::isNot, Op::isEmpty, Op::isNotEmpty}},
        {SmartValueKind::reference, {Op::is, Op::isNot, Op::isEmpty, Op::isNotEmpty}},
        {SmartValueKind::choice, {Op::is, Op::isNot}},
        {SmartValueKind::flag, {Op::isTrue, Op::isFalse}},
        {SmartValueKind::amount,
         {Op::is, Op::isNot, Op::greaterThan, Op::lessThan, Op::inRange, Op::isEmpty}},
        {SmartValueKind::date, {Op::is, Op::before, Op::after, Op::inRange, Op::inLast, Op::isEmpty}},
    };
    for (const auto& [kind, expected] : table) {
        const auto offered = operators(kind);
        EXPECT_EQ(std::vector<Op>(offered.begin(), offered.end()), expected) << static_cast<int>(kind);
        // The same shared constant every time.
        EXPECT_EQ(operators(kind).data(), offered.data());
    }
}

TEST(SmartCondition, aFieldAndOperatorAloneEncodeToJustThoseTwoKeys)
{
    // Absent operands are left out and not written as null, so a condition without operands has
    // two keys.
    EXPECT_EQ(encoded(SmartCondition(Field::hasWarranty, Op::isTrue)),
              R"({"field":"hasWarranty","op":"isTrue"})");
    SmartCondition total(Field::total, Op::greaterThan);
    total.number = Decimal(100);
    EXPECT_EQ(encoded(total), R"({"field":"total","op":"greaterThan","number":100})");
    SmartCondition category(Field::category, Op::is);
    category.reference = kReference;
    EXPECT_EQ(encoded(category),
              R"({"field":"category","op":"is","reference":"9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"})");
}

TEST(SmartCondition, everyOperandIsWrittenInDeclarationOrder)
{
    EXPECT_EQ(encoded(everyOperand()),
              R"({"field":"custom","op":"inRange","text":"a\/b \"quoted\"","number":12.5,"number2":-0.001,)"
              R"("date":789000000.25,"date2":-86400,"days":-3,)"
              R"("reference":"9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32",)"
              R"("customID":"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9","customKind":"money",)"
              "\"choice\":\"Caf\xc3\xa9\",\"digits\":[\"1234\",\"0042\"]}");
}

TEST(SmartCondition, everyFieldAndOperatorSurvivesTheStoredForm)
{
    // Runs through all 23 times 14 pairs, 322 in total, including those that operators() does not
    // offer, such as a flag with inRange. Storing a condition does not check that its operator
    // fits.
    for (Field field : allCases<Field>()) {
        for (Op op : allCases<Op>()) {
            const SmartCondition condition(field, op);
            const SmartCondition back = decodedOk(json::encode(condition).value());
            EXPECT_EQ(back, condition) << encoded(condition);
        }
    }
    const SmartCondition full = everyOperand();
    EXPECT_EQ(decodedOk(json::encode(full).value()), full);
}

TEST(SmartCondition, readsKeysInAnyOrderIgnoresOthersAndTakesNullAsEmpty)
{
    // The unknown key holds an object, so the reader has to skip a nested value and not just a
    // plain one. Null stands for an absent operand only; a null field or op is refused, as a later
    // test shows.
    const SmartCondition read = decodedOk(
        R"({"digits":["9876"],"future":{"x":1},"op":"is","text":null,"number":null,"customKind":null,)"
        R"("reference":"9b2e61d4-3c7a-4f05-8e19-a6d0c4b75f32","field":"card"})");
    SmartCondition expected(Field::card, Op::is);
    expected.reference = kReference;
    expected.digits = QStringList{QStringLiteral("9876")};
    EXPECT_EQ(read, expected);

    // No kind recorded: a custom rule is a text rule and offers text operators.
    const SmartCondition custom = decodedOk(R"({"field":"custom","op":"contains"})");
    EXPECT_FALSE(custom.customKind.has_value());
    EXPECT_EQ(custom.valueKind(), SmartValueKind::text);
    EXPECT_EQ(operators(custom.valueKind()).front(), Op::contains);
}

TEST(SmartCondition, aTenthIsReadAsAnExactDecimalAndWrittenBackAsIs)
{
    // The number must equal the decimal made from the text "0.1", which a value carried over from
    // binary floating point might not. The exponent form 1e2 is accepted on reading but comes back
    // as 100.
    const SmartCondition read = decodedOk(R"({"field":"tax","op":"lessThan","number":0.1,"number2":1e2})");
    EXPECT_EQ(read.number, Decimal::fromString("0.1").value());
    EXPECT_EQ(read.number2, Decimal(100));
    EXPECT_EQ(encoded(read), R"({"field":"tax","op":"lessThan","number":0.1,"number2":100})");
}

TEST(SmartCondition, refusesObjectsItCannotUse)
{
    // A refused text and the kind of error it must give, which tells an absent key from a null, a
    // wrong JSON type or an unusable value.
    struct Case {
        const char* json;
        JsonError::Kind kind;
    };
    // A value of the wrong JSON type gives typeMismatch, like the number written as a string. A
    // value of the right type that cannot be used gives dataCorrupted: a fraction for days, an
    // unknown raw value, or an id that does not parse. Optional operands are held to this too, so
    // one bad operand refuses the whole condition.
    const Case table[] = {
        {R"(["field","op"])", JsonError::Kind::typeMismatch},
        {R"({"op":"is"})", JsonError::Kind::keyNotFound},
        {R"({"field":"total"})", JsonError::Kind::keyNotFound},
        {R"({"field":null,"op":"is"})", JsonError::Kind::valueNotFound},
        {R"({"field":"total","op":null})", JsonError::Kind::valueNotFound},
        {R"({"field":16,"op":"is"})", JsonError::Kind::typeMismatch},
        {R"({"field":"Total","op":"is"})", JsonError::Kind::dataCorrupted},
        {R"({"field":"total","op":"equals"})", JsonError::Kind::dataCorrupted},
        {R"({"field":"total","op":" is"})", JsonError::Kind::dataCorrupted},
        {R"({"field":"total","op":"is","number":"0.1"})", JsonError::Kind::typeMismatch},
        {R"({"field":"total","op":"is","text":5})", JsonError::Kind::typeMismatch},
        {R"({"field":"date","op":"inLast","days":1.5})", JsonError::Kind::dataCorrupted},
        {R"({"field":"date","op":"is","date":"2026-01-01"})", JsonError::Kind::typeMismatch},
        {R"({"field":"custom","op":"is","customKind":"Money"})", JsonError::Kind::dataCorrupted},
        {R"({"field":"book","op":"is","reference":"not-a-uuid"})", JsonError::Kind::dataCorrupted},
        {R"({"field":"custom","op":"is","customID":"{9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32}"})",
         JsonError::Kind::dataCorrupted},
        {R"({"field":"card","op":"is","digits":"1234"})", JsonError::Kind::typeMismatch},
        {R"({"field":"card","op":"is","digits":[1234]})", JsonError::Kind::typeMismatch},
    };
    for (const Case& c : table) {
        const auto decoded = json::decode<SmartCondition>(QByteArray(c.json));
        // Has to stop the test on a successful decode, because the next line reads the error.
        ASSERT_FALSE(decoded.ok()) << c.json;
        EXPECT_EQ(decoded.error().kind(), c.kind)
            << c.json << ": " << decoded.error().description().toStdString();
    }
}

TEST(SmartCondition, conditionsDifferingInAnyOneFieldAreUnequal)
{
    const SmartCondition base = everyOperand();
    // Each entry changes one member of a full condition, to another value or to absent. The date
    // moves by a quarter of a second, and the digits are once reordered and once emptied, so
    // fractions, order and an empty list all count.
    const std::vector<std::function<void(SmartCondition&)>> changes = {
        [](SmartCondition& c) { c.field = Field::total; },
        [](SmartCondition& c) { c.op = Op::is; },
        [](SmartCondition& c) { c.text = QStringLiteral("a/b"); },
        [](SmartCondition& c) { c.text.reset(); },
        [](SmartCondition& c) { c.number = Decimal(12); },
        [](SmartCondition& c) { c.number2.reset(); },
        [](SmartCondition& c) { c.date = Date(789000000.5); },
        [](SmartCondition& c) { c.date2.reset(); },
        [](SmartCondition& c) { c.days = 3; },
        [](SmartCondition& c) { c.reference = kCustom; },
        [](SmartCondition& c) { c.customID.reset(); },
        [](SmartCondition& c) { c.customKind = CustomFieldKind::number; },
        [](SmartCondition& c) { c.choice = QStringLiteral("cafe"); },
        [](SmartCondition& c) {
            c.digits = QStringList{QStringLiteral("0042"), QStringLiteral("1234")};
        },
        [](SmartCondition& c) { c.digits = QStringList{}; },
    };
    // Inserting the results into a set also compares the changed conditions with each other,
    // through the hash and equality together.
    QSet<SmartCondition> distinct{base};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SmartCondition changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        distinct.insert(changed);
    }
    // The 15 changes and the base have to remain 16 separate entries.
    EXPECT_EQ(distinct.size(), static_cast<qsizetype>(changes.size() + 1));
}

TEST(SmartCondition, equalConditionsHashAlike)
{
    // Each pair of operands below is equal in value but not in representation: 12.50 and 12.5, two
    // spellings of é, and 0.0 and -0.0. A hash taken from the raw digits, code units or bits would
    // differ where equality holds, and a QSet could then keep both conditions.
    SmartCondition a(Field::total, Op::inRange);
    SmartCondition b(Field::total, Op::inRange);
    a.number = Decimal::fromString("12.50").value();
    b.number = Decimal::fromString("12.5").value();
    // Texts compare as Unicode text: a precomposed and a decomposed é are equal.
    a.choice = QStringLiteral("Caf\u00e9");
    b.choice = QStringLiteral("Cafe\u0301");
    a.date = Date(0.0);
    b.date = Date(-0.0);
    EXPECT_EQ(a, b);
    // Both sides use the same seed, since hashes are only comparable under one seed.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    EXPECT_EQ(everyOperand(), everyOperand());
    EXPECT_EQ(qHash(everyOperand(), 0), qHash(everyOperand(), 0));
}

TEST(SmartCondition, anUnusedOperandStillCountsAndIsStored)
{
    // An amount rule does not use a text, but a leftover one is still part of the value: it makes
    // the two conditions unequal and is written to the JSON, so reading back restores it.
    SmartCondition plain(Field::total, Op::greaterThan);
    plain.number = Decimal(5);
    SmartCondition leftover = plain;
    leftover.text = QStringLiteral("lunch");
    EXPECT_NE(plain, leftover);
    EXPECT_EQ(encoded(leftover), R"({"field":"total","op":"greaterThan","text":"lunch","number":5})");
    EXPECT_EQ(decodedOk(json::encode(leftover).value()), leftover);

    // A kind stored on a total rule is kept, and the rule stays an amount rule.
    const SmartCondition stored = decodedOk(R"({"field":"total","op":"is","customKind":"date"})");
    // The stored kind is kept as read, while valueKind() looks at it only for a custom field.
    EXPECT_EQ(stored.customKind, CustomFieldKind::date);
    EXPECT_EQ(stored.valueKind(), SmartValueKind::amount);
}

} // namespace
} // namespace qb::core
