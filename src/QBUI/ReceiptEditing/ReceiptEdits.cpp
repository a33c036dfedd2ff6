/*
 * Carries edits of a receipt into the model: typed text, picked days, custom choices and
 * checkboxes, and bulk changes. Typed text is read by the field's FieldRule into an entry; what
 * the rule cannot accept ends in refuse() with the receipt untouched. A value equal to the stored
 * one returns `unchanged` without a write or a save. Other values are set and go through
 * changed(), which saves at once or later as the rule says. The slot functions tie a field to its
 * getter and setter, so the commit code is written once per type of value.
 */
#include "ReceiptEdits.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"

#include <QApplication>

namespace qb::ui {

using core::Receipt;
using foundation::Date;
using foundation::Decimal;
using Entry = FieldRule::Entry;
using Input = FieldRule::Input;
using Outcome = ReceiptEdits::Outcome;

namespace {

// The getter and setter of one receipt field as member pointers, used as (receipt.*slot.get)().
// The value types used here are optionals, so passing nullopt to `set` clears the field.
template <typename Value>
struct Slot {
    Value (Receipt::*get)() const;
    void (Receipt::*set)(const Value&);
};

using TextSlot = Slot<std::optional<QString>>;
using AmountSlot = Slot<std::optional<Decimal>>;
using DaySlot = Slot<std::optional<Date>>;

// A new text field needs a case here besides its rule. Without one the assert stops a debug build,
// and a build without asserts goes on with the notes. amountSlot() and daySlot() work the same way
// with fallbacks of their own.
TextSlot textSlot(EditedField field)
{
    switch (field) {
    case EditedField::merchant:
        return {&Receipt::merchantName, &Receipt::setMerchantName};
    case EditedField::notes:
        return {&Receipt::notes, &Receipt::setNotes};
    case EditedField::receiptNumber:
        return {&Receipt::documentNumber, &Receipt::setDocumentNumber};
    case EditedField::taxID:
        return {&Receipt::merchantTaxID, &Receipt::setMerchantTaxID};
    case EditedField::cardLastFour:
        return {&Receipt::cardLastFour, &Receipt::setCardLastFour};
    default:
        break;
    }
    Q_ASSERT_X(false, "textSlot", "not a text field of the receipt");
    return {&Receipt::notes, &Receipt::setNotes};
}

// The optional amounts; the total, never absent, is apart.
AmountSlot amountSlot(EditedField field)
{
    switch (field) {
    case EditedField::tip:
        return {&Receipt::tipAmount, &Receipt::setTipAmount};
    case EditedField::tax:
        return {&Receipt::taxAmountEntered, &Receipt::setTaxAmountEntered};
    case EditedField::taxRate:
        return {&Receipt::taxRate, &Receipt::setTaxRate};
    default:
        break;
    }
    Q_ASSERT_X(false, "amountSlot", "not an optional amount of the receipt");
    return {&Receipt::tipAmount, &Receipt::setTipAmount};
}

DaySlot daySlot(EditedField field)
{
    switch (field) {
    case EditedField::purchaseDate:
        return {&Receipt::purchaseDate, &Receipt::setPurchaseDate};
    case EditedField::payBy:
        return {&Receipt::payBy, &Receipt::setPayBy};
    case EditedField::paidAt:
        return {&Receipt::paidAt, &Receipt::setPaidAt};
    case EditedField::warrantyUntil:
        return {&Receipt::warrantyUntil, &Receipt::setWarrantyUntil};
    case EditedField::returnBy:
        return {&Receipt::returnBy, &Receipt::setReturnBy};
    case EditedField::returnedAt:
        return {&Receipt::returnedAt, &Receipt::setReturnedAt};
    case EditedField::refundedAt:
        return {&Receipt::refundedAt, &Receipt::setRefundedAt};
    default:
        break;
    }
    Q_ASSERT_X(false, "daySlot", "not a date of the receipt");
    return {&Receipt::payBy, &Receipt::setPayBy};
}

// Amounts compare by value (7.5 and 7.50 are the same amount).
bool sameAmount(const std::optional<Decimal>& a, const std::optional<Decimal>& b)
{
    // Two absent amounts are equal, and an absent one differs from any present one, zero included.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return Decimal::compareTotal(*a, *b) == 0;
}

// Anything but a value becomes nullopt, which the setters take as clearing the field. An
// unreadable entry would clear it as well, so callers must turn that away before they come here.
template <typename T>
std::optional<T> valueOf(const Entry& entry)
{
    return entry.kind == Entry::Kind::value ? std::optional<T>(entry.as<T>()) : std::nullopt;
}

// A custom field's kind as the rules know it; none for a kind that takes no text.
std::optional<EditedField> customTextField(core::CustomFieldKind kind)
{
    switch (kind) {
    case core::CustomFieldKind::text:
        return EditedField::customText;
    case core::CustomFieldKind::number:
        return EditedField::customNumber;
    case core::CustomFieldKind::money:
        return EditedField::customMoney;
    case core::CustomFieldKind::date:
        return EditedField::customDate;
    case core::CustomFieldKind::checkbox:
    case core::CustomFieldKind::choice:
        break;
    }
    return std::nullopt;
}

} // namespace

// The beep is only the initial reaction; refuse() tests refuse_ before calling it, so an empty
// function refuses silently.
ReceiptEdits::ReceiptEdits(LibraryModel& model)
    : model_(&model)
    , refuse_([] { QApplication::beep(); })
{}

Outcome ReceiptEdits::refuse() const
{
    if (refuse_)
        refuse_();
    return Outcome::refused;
}

// The result of saveNow() is dropped here, so Outcome::changed says that the receipt was changed,
// not that the change has been stored.
void ReceiptEdits::save(EditedField field)
{
    if (FieldRule::of(field).saving == FieldRule::Saving::atOnce)
        (void)model_->saveNow();
    else
        model_->scheduleSave();
}

Outcome ReceiptEdits::changed(EditedField field)
{
    save(field);
    return Outcome::changed;
}

Outcome ReceiptEdits::commitText(EditedField field, Receipt& receipt, const QString& text,
                                 const foundation::Locale& locale)
{
    const FieldRule& rule = FieldRule::of(field);
    Q_ASSERT(rule.takesText());
    const Entry entry = rule.read(text, receipt.currencyCode(), locale, Date::now());
    // Refusal comes before any setter is called. An empty entry is refused only where the rule
    // says so; for other fields it goes on as nullopt and clears the value.
    if (entry.kind == Entry::Kind::unreadable ||
        (entry.kind == Entry::Kind::empty && rule.empty == FieldRule::Empty::refused))
        return refuse();
    switch (rule.input) {
    case Input::text: {
        const TextSlot slot = textSlot(field);
        const std::optional<QString> value = valueOf<QString>(entry);
        if ((receipt.*slot.get)() == value)
            return Outcome::unchanged;
        (receipt.*slot.set)(value);
        return changed(field);
    }
    case Input::amount:
    case Input::rate:
    case Input::number: {
        const std::optional<Decimal> value = valueOf<Decimal>(entry);
        if (field == EditedField::total) {
            // Never absent: an empty total was refused above.
            if (sameAmount(receipt.total(), value))
                return Outcome::unchanged;
            // The dereference depends on the total's rule refusing empty input. If that rule were
            // relaxed, sameAmount() would report a difference for an empty entry and this line
            // would read an absent value.
            receipt.setTotal(*value);
            return changed(field);
        }
        const AmountSlot slot = amountSlot(field);
        if (sameAmount((receipt.*slot.get)(), value))
            return Outcome::unchanged;
        (receipt.*slot.set)(value);
        return changed(field);
    }
    case Input::day: {
        const std::optional<Date> day = valueOf<Date>(entry);
        // Emptying the text clears the date, and clearing a date that is already absent counts as
        // no change.
        if (!day) {
            const DaySlot slot = daySlot(field);
            if (!(receipt.*slot.get)())
                return Outcome::unchanged;
            (receipt.*slot.set)(std::nullopt);
            return changed(field);
        }
        // Only the calendar day of what was typed is passed on; commitDay() builds the value to
        // store, so typed and picked days follow the same path.
        return commitDay(field, receipt, FieldRule::dayOf(*day));
    }
    case Input::choice:
        break;
    }
    return Outcome::unchanged;
}

// Stores a day from a picker or from commitText(). `shown`, when given, is the date that onDay()
// gets beside the new day, in place of one taken from the receipt.
Outcome ReceiptEdits::commitDay(EditedField field, Receipt& receipt, QDate day,
                                const std::optional<Date>& shown)
{
    Q_ASSERT(FieldRule::of(field).input == Input::day);
    if (!day.isValid())
        return refuse();
    const DaySlot slot = daySlot(field);
    const std::optional<Date> stored = (receipt.*slot.get)();
    std::optional<Date> timeOf = shown;
    // Without `shown`, a purchase date leans on the receipt's effective date, the other fields on
    // their own stored date, which may be absent.
    if (!timeOf)
        timeOf = field == EditedField::purchaseDate ? receipt.effectiveDate() : stored;
    const Date value = FieldRule::onDay(day, timeOf);
    // An absent stored date never equals a value, so the first date given to a field is always a
    // change.
    if (stored == value)
        return Outcome::unchanged;
    (receipt.*slot.set)(value);
    return changed(field);
}

Outcome ReceiptEdits::commitCustomText(const std::shared_ptr<core::CustomField>& field,
                                       const std::shared_ptr<Receipt>& receipt, const QString& text,
                                       const foundation::Locale& locale)
{
    // Checkbox and choice fields take no text and are refused here; they are edited through
    // toggleCustomCheckbox() and chooseCustomChoice().
    const std::optional<EditedField> edited = customTextField(field->kind());
    if (!edited)
        return refuse();
    const FieldRule& rule = FieldRule::of(*edited);
    // Money is rounded to the receipt's currency; the value's own code is left alone.
    const Entry entry = rule.read(text, receipt->currencyCode(), locale, Date::now());
    // Unlike commitText(), this does not ask the rule about empty input: an empty entry always
    // goes on to clear the value.
    if (entry.kind == Entry::Kind::unreadable)
        return refuse();
    // Null when the receipt has no value for the field, which the cases below treat like a value
    // with nothing in it. Committing an empty text then returns `unchanged`, and editValue() is
    // not called.
    const auto current = core::CustomFields::valueOf(*field, *receipt);
    // The switch only prepares the write. Each case that sets `edit` first returns if nothing
    // differs, so editValue() below runs for real changes only and never gets an empty function.
    std::function<void(core::CustomFieldValue&)> edit;
    switch (rule.input) {
    case Input::text: {
        const std::optional<QString> value = valueOf<QString>(entry);
        if ((current ? current->text() : std::nullopt) == value)
            return Outcome::unchanged;
        edit = [value](core::CustomFieldValue& stored) { stored.setText(value); };
        break;
    }
    case Input::amount:
    case Input::number: {
        const std::optional<Decimal> value = valueOf<Decimal>(entry);
        if (sameAmount(current ? current->number() : std::nullopt, value))
            return Outcome::unchanged;
        edit = [value](core::CustomFieldValue& stored) { stored.setNumber(value); };
        break;
    }
    case Input::day: {
        const std::optional<Date> stored = current ? current->date() : std::nullopt;
        const std::optional<Date> day = valueOf<Date>(entry);
        // The typed day is joined with the stored date by onDay(), as in commitDay(), and compared
        // only afterwards, so the comparison is between complete values. An empty text gives no
        // date.
        const std::optional<Date> value =
            day ? std::optional(FieldRule::onDay(FieldRule::dayOf(*day), stored)) : std::nullopt;
        if (stored == value)
            return Outcome::unchanged;
        edit = [value](core::CustomFieldValue& edited) { edited.setDate(value); };
        break;
    }
    // No edit is prepared for these inputs, so they have to leave before editValue() is reached.
    case Input::rate:
    case Input::choice:
        return Outcome::unchanged;
    }
    core::CustomFields::editValue(field, receipt, model_->mainContext(), edit);
    return changed(*edited);
}

// The choice is kept as the value's text, and nullopt clears it. There is no comparison with the
// current choice: picking the same one again writes and saves again.
void ReceiptEdits::chooseCustomChoice(const std::shared_ptr<core::CustomField>& field,
                                      const std::shared_ptr<Receipt>& receipt,
                                      const std::optional<QString>& text)
{
    core::CustomFields::editValue(field, receipt, model_->mainContext(),
                                  [text](core::CustomFieldValue& value) { value.setText(text); });
    save(EditedField::customChoice);
}

void ReceiptEdits::toggleCustomCheckbox(const std::shared_ptr<core::CustomField>& field,
                                        const std::shared_ptr<Receipt>& receipt)
{
    const auto value = core::CustomFields::valueOf(*field, *receipt);
    // A missing value, a value without a flag and a flag of false all count as not set. The toggle
    // therefore goes from any of them to true, and from true back to no flag; it never stores
    // false.
    const bool wasSet = value && value->flag() == true;
    core::CustomFields::editValue(field, receipt, model_->mainContext(),
                                  [wasSet](core::CustomFieldValue& edited) {
                                      edited.setFlag(wasSet ? std::nullopt : std::optional<bool>(true));
                                  });
    save(EditedField::customCheckbox);
}

// Applies one change to many receipts and returns the status of that save alone; the result of the
// earlier save of waiting edits is not part of it. An empty change returns a default status before
// anything is saved, so waiting edits stay with their scheduled save.
objectstore::StoreStatus ReceiptEdits::applyBulkChange(const core::BulkChange& change,
                                                       const QList<std::shared_ptr<Receipt>>& receipts)
{
    if (change.isEmpty())
        return {};
    // Edits waiting for the debounced save go first, through the shared save
    // status; the bulk change is then saved alone, so that a failure takes
    // back exactly it.
    (void)model_->saveNow();
    return core::LibraryActions::applyBulkChangeAndSave(change, receipts, model_->mainContext(), Date::now(),
                                                        foundation::Calendar::current());
}

} // namespace qb::ui
