#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace qb::ui {

// What a person's edit changes on a receipt: one of its fields, or, for the
// last two, the merchant's defaults and several fields of many receipts.
enum class EditedField {
    // Typed.
    merchant,
    total,
    tip,
    tax,
    taxRate,
    notes,
    receiptNumber,
    taxID,
    cardLastFour,
    purchaseDate,
    payBy,
    paidAt,
    warrantyUntil,
    returnBy,
    returnedAt,
    refundedAt,
    customText,
    customNumber,
    customMoney,
    customDate,
    // Chosen.
    category,
    book,
    documentType,
    paymentMethod,
    tags,
    business,
    reimbursement,
    returnState,
    currency,
    refundOf,
    customChoice,
    customCheckbox,
    // Not one receipt's field.
    merchantDefaults,
    bulkChange,
};

// The one written rule of each field a person edits, whether the edit comes
// from a list cell, the inspector or the bulk editor: what a typed text
// becomes, what an empty one means, how the change is saved and undone.
// ReceiptEdits stores edits by these rules; the bulk editor reads what is
// typed into it by them.
//
//   field          typed text becomes                          empty     saved
//   merchant       the text as handed over (a list cell trims  no name   debounced; a finished name
//                  what it hands over; the inspector hands               fills the receipt from its
//                  over every keystroke)                                 merchant (autofill on) and
//                                                                        links a confirmed receipt
//   total          an amount in the edit's locale, rounded to  refused   debounced
//                  the receipt's currency
//   tip, tax       as total                                    none      debounced
//   taxRate        a number in the locale, 3 digits at most    none      debounced
//   notes, receiptNumber, taxID, cardLastFour
//                  the text as handed over                     none      debounced
//   customText     the text as handed over; only the empty     none      debounced
//                  text is none (spaces alone are a value)
//   purchaseDate   a day the locale writes, at the time of day refused   debounced
//                  of the date the field shows (the creation
//                  date while there is none; an empty cell
//                  shows none: the start of the day)
//   payBy … refundedAt, customDate
//                  a day, as purchaseDate                      none      debounced
//   customNumber   a number read leniently, not rounded        none      debounced
//   customMoney    as total                                    none      debounced
//   chosen fields  the choice; never refused                   -         debounced
//   merchantDefaults  the receipt's category and business flag          at once
//   bulkChange     applied whole or not at all                           at once
//
// A text is empty when nothing is left once white space and line breaks are
// trimmed from both ends; a none stored for an empty custom value deletes
// it. Text that cannot be read, and an empty text where empty is refused, is
// refused: the alert sound, nothing changes, the stored value shows again.
// A typed value equal to the stored one changes and saves nothing; a choice
// is always made, the same one included.
//
// Undo: no edit names its step. An edit is recorded into the main context's
// unnamed step of the event that made it; the bulk change is a step of its
// own, apart from what the event recorded before it. A field handed over a
// keystroke at a time (the inspector's merchant, tax ID and card digits)
// makes one step of each edit of the field, however many keystrokes it took
// (TypingUndo).
//
// In the bulk editor an empty text is Keep (nothing staged), an amount or
// number that cannot be read stages nothing, and what is read is staged to
// be applied (texts as typed; the bulk change trims the merchant's name).
//
// A plain value, copyable on purpose. Any thread.
struct FieldRule {
    // How the person gives the value.
    enum class Input { text, amount, rate, number, day, choice };
    // What an empty text means for one receipt.
    enum class Empty { clears, refused, notTyped };
    enum class Saving { debounced, atOnce };
    enum class Undo { eventStep, ownStep };

    // What a typed text reads as: nothing (empty), a value of the field's
    // input (a QString for text, a Decimal for amount, rate and number, the
    // start of a day for day), or nothing readable.
    struct Entry {
        enum class Kind { empty, value, unreadable };
        Kind kind = Kind::empty;
        std::variant<std::monostate, QString, foundation::Decimal, foundation::Date> value;

        template <typename T>
        const T& as() const
        {
            return std::get<T>(value);
        }
    };

    EditedField field;
    // The field's key, as tests and messages name it ("total").
    const char* key;
    Input input;
    Empty empty;
    Saving saving;
    Undo undo;

    static const FieldRule& of(EditedField field);
    // Every rule, in the order of EditedField.
    static const QList<FieldRule>& all();

    bool takesText() const { return input != Input::choice; }

    // Reads `text` for this field. Amounts are rounded to `currencyCode` (an
    // empty code, for receipts in several currencies, leaves them as read);
    // a day named by month and day alone falls in the year of `now`.
    // Requires: takesText().
    Entry read(const QString& text, const QString& currencyCode, const foundation::Locale& locale,
               foundation::Date now) const;

    // What a text field (Input::text) stores for `typed`: none when it is
    // empty, else the text as typed.
    std::optional<QString> storedText(const QString& typed) const;

    // `day` at the time of day `shown` has in the person's time zone; the
    // start of the day without one.
    static foundation::Date onDay(QDate day, const std::optional<foundation::Date>& shown);
    // The day `instant` falls on in the person's time zone.
    static QDate dayOf(foundation::Date instant);
};

} // namespace qb::ui
