#pragma once

#include "QBCore/Model/CustomFieldKind.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace qb::core {

class CustomField;
class CustomFieldValue;
class DocumentType;
class Receipt;

// The person's own fields (CustomField) and the receipts' values of them
// (CustomFieldValue): listing and creating fields, reading and editing a
// receipt's value, renaming and reordering choices, where a field shows,
// finding and merging fields that repeat one another, copying a text field
// into merchant names, sorting by a field and rendering a value as text.
//
// Rules every operation keeps:
// - A value keeps all of its slots; each operation reads the slot of the
//   field's current kind (text and choice: `text`; number and money:
//   `number`; date: `date`; checkbox: `flag`), so changing a field's kind
//   and back shows what was entered before.
// - The values of a field on a receipt are the receipt's `customValues`
//   linked to a field with the field's `id`, newest `modifiedAt` first; the
//   receipt's value is the first of them. Editing leaves at most one.
// - Choices, value texts and merchant names are compared under Unicode
//   canonical equivalence and nothing else; no operation removes a choice.
//
// Nothing here saves: the caller saves the context and registers the undo
// step. Use on the thread of the context whose objects are passed.
namespace CustomFields {

// The counts shown before a field is copied into merchant names.
struct MerchantCopy {
    // Receipts whose newest value of the field has a non-empty trimmed text.
    qint64 withValue = 0;
    // Of those, receipts whose trimmed merchant name is non-empty and differs.
    qint64 different = 0;
    // Of those, receipts whose trimmed merchant name is empty or absent.
    qint64 emptyMerchant = 0;

    friend bool operator==(const MerchantCopy&, const MerchantCopy&) = default;
};

// A receipt's sort key for one field: a text, a number, a date or a ticked
// flag, in that order of alternatives. Only sortKey() makes one.
using Key = std::variant<QString, foundation::Decimal, foundation::Date, bool>;

// Changes a value object in place (CustomValueChange::apply, or the
// inspector's edit of one slot).
using Edit = std::function<void(CustomFieldValue&)>;

// Every field, by ascending `sortOrder`, then ascending `createdAt`. A failed
// fetch is returned as is.
objectstore::StoreResult<QList<std::shared_ptr<CustomField>>> allFields(objectstore::ModelContext& context);

// A new field of `name` and `kind` placed after every other (`sortOrder` one
// above the largest, 0 for the first field), inserted into `context`. A
// failed fetch of the existing fields is returned before anything is
// inserted.
objectstore::StoreResult<std::shared_ptr<CustomField>> create(const QString& name, CustomFieldKind kind,
                                                              objectstore::ModelContext& context);

// The receipt's values of the field, newest `modifiedAt` first (ties in
// stored order), and the first of them (nullptr for none).
QList<std::shared_ptr<CustomFieldValue>> valuesOf(const CustomField& field, const Receipt& receipt);
std::shared_ptr<CustomFieldValue> valueOf(const CustomField& field, const Receipt& receipt);

// Applies `edit` to the receipt's value of the field (a new value, inserted
// and linked, when it has none), stamps its `modifiedAt` with the current
// time, deletes every other value of the field on the receipt, and deletes
// the edited value too when it is left empty (CustomFieldValue::isEmpty).
// Afterwards the receipt holds at most one value of the field.
void editValue(const std::shared_ptr<CustomField>& field, const std::shared_ptr<Receipt>& receipt,
               objectstore::ModelContext& context, const Edit& edit);

// Renames the first choice equal to `oldChoice` to `newText` trimmed of white
// space, and every value of the field (on any receipt) whose text equals
// `oldChoice` exactly, stamping its `modifiedAt`; with a context, the stored
// filters naming the choice are rewritten too (renameChoiceInFilters). The
// number of values changed, 0 included; nothing, changing nothing, when the
// trimmed text is empty, equals `oldChoice`, is a choice already, or
// `oldChoice` is not a choice.
std::optional<int> renameChoice(CustomField& field, const QString& oldChoice, const QString& newText,
                                objectstore::ModelContext* context);

// Rewrites the stored filter of every folder and saved search whose rules
// (at any depth of any-of groups) hold a condition on the custom field
// `fieldID` naming `oldChoice`, so that it names `newChoice`. Other filters
// keep their bytes untouched: absent ones, ones that do not decode, ones of
// a newer format version than this release writes, ones that would not
// encode, and ones that do not mention the choice. A failed fetch counts as
// no folders (or saved searches).
void renameChoiceInFilters(const QUuid& fieldID, const QString& oldChoice, const QString& newChoice,
                           objectstore::ModelContext& context);

// Swaps the first choice equal to `choice` with the one `offset` places away
// (-1 up, +1 down). Nothing happens when the choice is missing or the other
// place lies outside the list.
void moveChoice(CustomField& field, const QString& choice, qint64 offset);

// Whether the field is meant for receipts of `type` (one of its
// `documentTypes` has the type's id) or, for nullptr, for receipts without a
// type (`showsWithoutType`). A field shows on a receipt when it is also not
// archived.
bool appliesTo(const CustomField& field, const std::shared_ptr<DocumentType>& type);
// Makes appliesTo(field, type) equal `shows`.
void setDocumentTypes(CustomField& field, bool shows, const std::shared_ptr<DocumentType>& type);

// The key under which fields repeat one another: the name trimmed, folded
// for case, diacritics and width without a locale, trimmed again, then "|"
// and the kind's raw value ("Vendor " of kind text gives "vendor|text").
QString identityKey(const QString& name, CustomFieldKind kind);

// The fields whose identity key an earlier field already has, the fields
// being ordered by `sortOrder`, `createdAt` and then the upper-case text of
// `id`; in that order. Its length is the number of fields
// mergeDuplicates() removes.
QList<std::shared_ptr<CustomField>> duplicates(const QList<std::shared_ptr<CustomField>>& fields);

// Merges every field into the first field (in the order of duplicates())
// with the same identity key, and deletes it. The kept field keeps its id,
// name, kind, order and creation date; gains the duplicate's values on the
// receipts where its own value is missing or empty (the duplicate's other
// values are deleted), its document types and its choices that it lacks,
// and its source id when it has none; shows without a type when either did;
// stays archived only when both were. The number of fields merged away. A
// failed fetch is returned before anything changed.
objectstore::StoreResult<int> mergeDuplicates(objectstore::ModelContext& context);

// For a text or choice field (none for other kinds): each receipt judged by
// its newest value of the field, paired with that value's text trimmed,
// where that text is not empty; newest values first.
QList<std::pair<std::shared_ptr<Receipt>, QString>> merchantCopyCandidates(const CustomField& field);

// The counts of merchantCopyCandidates(field) against the receipts' trimmed
// merchant names.
MerchantCopy merchantCopyPreview(const CustomField& field);

// Gives each candidate's receipt the candidate's text as merchant name and
// links it to the merchant of that name (LibraryActions::findOrCreateMerchant,
// which may insert one); receipts whose trimmed merchant name equals the text
// are skipped, and with `onlyWhereEmpty` also those whose trimmed merchant
// name is not empty. A failure to link leaves the receipt with the new name
// and no merchant. The number of receipts changed.
int copyToMerchant(const CustomField& field, bool onlyWhereEmpty, objectstore::ModelContext& context);

// The receipt's key for the field by its kind: a number for number and money,
// a date for date, `true` only for a ticked checkbox, a non-empty text (not
// trimmed) for text and choice; nothing when the slot is empty or the receipt
// has no value.
std::optional<Key> sortKey(const Receipt& receipt, const CustomField& field);

// `receipts` ordered by their keys (numbers by value, dates in time order,
// texts by the localized standard comparison, ticked checkboxes all alike),
// ascending or descending. Receipts without a key come last in both
// directions; equal keys and missing keys keep the given order.
QList<std::shared_ptr<Receipt>> sortReceiptsByValue(const QList<std::shared_ptr<Receipt>>& receipts,
                                                    const CustomField& field, bool ascending);
// The receipts of `keys` (primary keys, in a given order) in the order
// sortReceiptsByValue() gives them for the field with the id `fieldID`,
// worked out from the stored values without making an object of any
// receipt. Unsaved changes of the context count. Without such a field the
// keys keep their order; a failed read is returned as is. Runs on the
// context's thread.
objectstore::StoreResult<QList<qint64>> orderKeysByValue(objectstore::ModelContext& context,
                                                         const QList<qint64>& keys, const QUuid& fieldID,
                                                         bool ascending);

// A value as plain text for export, by the field's kind: a number's plain
// decimal text (no grouping, "." before fractions, the same in every locale,
// no currency), a date's day as "yyyy-MM-dd" in `calendar`, "yes" or "no" for
// a checkbox, the text as stored for text and choice. Nothing for no value
// or an empty slot.
std::optional<QString> plainText(const std::shared_ptr<CustomFieldValue>& value, CustomFieldKind kind,
                                 const foundation::Calendar& calendar);

} // namespace CustomFields

} // namespace qb::core
