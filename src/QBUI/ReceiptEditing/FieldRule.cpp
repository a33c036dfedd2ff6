/*
 * Holds a rule for each editable field and turns typed text into values by it. A table gives a
 * field its kind of input, the meaning of empty text, and how it is saved and undone; of() uses
 * the field's number as the index, so rows must follow the order of EditedField. read() returns an
 * empty entry, a value or an unreadable one and leaves the rule for empty text to its caller.
 * onDay() and dayOf() convert between days and instants in the current calendar's time zone.
 */
#include "FieldRule.h"

#include "QBUI/Shared/DayText.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NumberText.h"

#include <QDateTime>

namespace qb::ui {

namespace {

using Input = FieldRule::Input;
using Empty = FieldRule::Empty;
using Saving = FieldRule::Saving;
using Undo = FieldRule::Undo;
using Entry = FieldRule::Entry;

// Decimal places kept in a rate, so 8.875 keeps all its digits. A custom number is not rounded by
// read().
constexpr int rateDigits = 3;

// The table, in the order of EditedField (checked as it is first read).
QList<FieldRule> makeRules()
{
    using F = EditedField;
    // Shared by nearly all rows. The exceptions come last: merchantDefaults and bulkChange save at
    // once, and bulkChange is also an undo step of its own. Only total and purchaseDate refuse
    // empty text.
    const Saving later = Saving::debounced;
    const Undo event = Undo::eventStep;
    return {
        {F::merchant, "merchant", Input::text, Empty::clears, later, event},
        {F::total, "total", Input::amount, Empty::refused, later, event},
        {F::tip, "tip", Input::amount, Empty::clears, later, event},
        {F::tax, "tax", Input::amount, Empty::clears, later, event},
        {F::taxRate, "taxRate", Input::rate, Empty::clears, later, event},
        {F::notes, "notes", Input::text, Empty::clears, later, event},
        {F::receiptNumber, "receiptNumber", Input::text, Empty::clears, later, event},
        {F::taxID, "taxID", Input::text, Empty::clears, later, event},
        {F::cardLastFour, "cardLastFour", Input::text, Empty::clears, later, event},
        {F::purchaseDate, "purchaseDate", Input::day, Empty::refused, later, event},
        {F::payBy, "payBy", Input::day, Empty::clears, later, event},
        {F::paidAt, "paidAt", Input::day, Empty::clears, later, event},
        {F::warrantyUntil, "warrantyUntil", Input::day, Empty::clears, later, event},
        {F::returnBy, "returnBy", Input::day, Empty::clears, later, event},
        {F::returnedAt, "returnedAt", Input::day, Empty::clears, later, event},
        {F::refundedAt, "refundedAt", Input::day, Empty::clears, later, event},
        {F::customText, "customText", Input::text, Empty::clears, later, event},
        {F::customNumber, "customNumber", Input::number, Empty::clears, later, event},
        {F::customMoney, "customMoney", Input::amount, Empty::clears, later, event},
        {F::customDate, "customDate", Input::day, Empty::clears, later, event},
        {F::category, "category", Input::choice, Empty::notTyped, later, event},
        {F::book, "book", Input::choice, Empty::notTyped, later, event},
        {F::documentType, "documentType", Input::choice, Empty::notTyped, later, event},
        {F::paymentMethod, "paymentMethod", Input::choice, Empty::notTyped, later, event},
        {F::tags, "tags", Input::choice, Empty::notTyped, later, event},
        {F::business, "business", Input::choice, Empty::notTyped, later, event},
        {F::reimbursement, "reimbursement", Input::choice, Empty::notTyped, later, event},
        {F::returnState, "returnState", Input::choice, Empty::notTyped, later, event},
        {F::currency, "currency", Input::choice, Empty::notTyped, later, event},
        {F::refundOf, "refundOf", Input::choice, Empty::notTyped, later, event},
        {F::customChoice, "customChoice", Input::choice, Empty::notTyped, later, event},
        {F::customCheckbox, "customCheckbox", Input::choice, Empty::notTyped, later, event},
        {F::merchantDefaults, "merchantDefaults", Input::choice, Empty::notTyped, Saving::atOnce, event},
        {F::bulkChange, "bulkChange", Input::choice, Empty::notTyped, Saving::atOnce, Undo::ownStep},
    };
}

Entry valueEntry(std::variant<std::monostate, QString, foundation::Decimal, foundation::Date> value)
{
    return Entry{Entry::Kind::value, std::move(value)};
}

// Differs from the default Entry that read() returns for empty text, so a caller can tell text
// that did not parse from no text.
Entry unreadable()
{
    return Entry{Entry::Kind::unreadable, {}};
}

} // namespace

const QList<FieldRule>& FieldRule::all()
{
    static const QList<FieldRule> rules = [] {
        QList<FieldRule> made = makeRules();
        // Q_ASSERT does nothing in release builds, so a row out of place shows up in debug builds
        // only; of() would then return another field's rule.
        for (qsizetype index = 0; index < made.size(); ++index)
            Q_ASSERT(int(made[index].field) == index);
        return made;
    }();
    return rules;
}

const FieldRule& FieldRule::of(EditedField field)
{
    return all()[qsizetype(field)];
}

FieldRule::Entry FieldRule::read(const QString& text, const QString& currencyCode,
                                 const foundation::Locale& locale, foundation::Date now) const
{
    Q_ASSERT(takesText());
    const QString trimmed = text.trimmed();
    // Two spaces are a value in a custom text, while in notes they count as nothing typed.
    if (field == EditedField::customText)
        return text.isEmpty() ? Entry{} : valueEntry(text);
    if (trimmed.isEmpty())
        return {};
    switch (input) {
    case Input::text:
        // Kept as handed over: spaces typed around a name or a note stay.
        return valueEntry(*storedText(text));
    case Input::amount: {
        const auto amount = core::MoneyInput::parse(trimmed, locale);
        if (!amount)
            return unreadable();
        // Without a currency there is no precision to round to, so the amount stays as parsed.
        return valueEntry(currencyCode.isEmpty() ? *amount : core::Money::rounded(*amount, currencyCode));
    }
    case Input::rate: {
        const auto rate = foundation::parseDecimalNumberLeniently(trimmed, locale);
        return rate ? valueEntry(core::Money::roundedToScale(*rate, rateDigits)) : unreadable();
    }
    case Input::number: {
        const auto number = foundation::parseDecimalNumberLeniently(trimmed, locale);
        return number ? valueEntry(*number) : unreadable();
    }
    case Input::day: {
        const auto day = DayText::read(trimmed, locale, now);
        return day ? valueEntry(*day) : unreadable();
    }
    // A choice is picked, not typed, so text for one ends as unreadable.
    case Input::choice:
        break;
    }
    return unreadable();
}

// Must treat the same texts as empty as read() does, which dereferences the result without a test.
std::optional<QString> FieldRule::storedText(const QString& typed) const
{
    Q_ASSERT(input == Input::text);
    if (field == EditedField::customText)
        return typed.isEmpty() ? std::nullopt : std::optional(typed);
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    return typed;
}

// Joins the picked day to the time already shown: 3 March 14:30 moved to the 5th becomes 5 March
// 14:30. With nothing shown the time is midnight. The zone must be the one dayOf() uses, or the
// day could read back as its neighbour.
foundation::Date FieldRule::onDay(QDate day, const std::optional<foundation::Date>& shown)
{
    const QTimeZone zone = foundation::Calendar::current().timeZone();
    const QTime time =
        shown ? shown->clampedToDistantRange().toDateTime().toTimeZone(zone).time() : QTime(0, 0);
    return foundation::Date::fromDateTime(QDateTime(day, time, zone));
}

// The day depends on the zone: 23:30 UTC on 1 March is already 2 March one hour ahead. Clamping
// comes first, so an extreme instant is brought into range before it becomes a QDateTime.
QDate FieldRule::dayOf(foundation::Date instant)
{
    return instant.clampedToDistantRange()
        .toDateTime()
        .toTimeZone(foundation::Calendar::current().timeZone())
        .date();
}

} // namespace qb::ui
