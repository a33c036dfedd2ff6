/*
 * Works on the fields a person adds to receipts: creating them, editing their values, renaming
 * choices, merging repeated fields, copying texts into merchant names and ordering receipts by a
 * value. Fields are matched by id, choices by canonical text and repeated fields by identityKey().
 * A receipt may hold several values of one field, and the newest by modifiedAt counts: valueOf()
 * applies that rule to objects, orderKeysByValue() to columns read from the store. Both ways of
 * ordering compare with compareKeys() and put receipts without a key last. No function here asks
 * the context to save.
 */
#include "CustomFields.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SortOrders.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/SmartCondition.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/Uuid.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace qb::core::CustomFields {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace {

// Equality under Unicode canonical equivalence: "é" typed as one code point
// and as "e" with a combining accent are the same choice.
bool sameText(const QString& a, const QString& b)
{
    // Identical texts need no normalising. Letter case still counts: "Card" and "card" are
    // different choices.
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString>& a, const QString& b)
{
    // An absent text matches nothing, not even an empty choice.
    return a && sameText(*a, b);
}

qsizetype indexOfText(const QStringList& list, const QString& text)
{
    // The first match wins when the list repeats a text; -1 tells callers that it is missing.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (sameText(list.at(i), text))
            return i;
    }
    return -1;
}

QString trimmed(const QString& text)
{
    return foundation::text::trimmedWhiteSpace(text);
}

// Seconds of an instant for ordering, a stored NaN counting as the oldest,
// so that every sort below has a strict weak order.
double orderSeconds(Date date)
{
    const double seconds = date.timeIntervalSinceReferenceDate();
    return std::isnan(seconds) ? -std::numeric_limits<double>::infinity() : seconds;
}

void sortNewestFirst(QList<std::shared_ptr<CustomFieldValue>>& values)
{
    // The sort is stable, so values modified at the same instant keep the order in which the
    // relationship gave them.
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return orderSeconds(a->modifiedAt()) > orderSeconds(b->modifiedAt());
    });
}

// The order of fields in memory: list order, then the id's text for fields
// created at the same instant, so the same library always keeps the same
// field of a repeated key.
QList<std::shared_ptr<CustomField>> inMemoryOrder(QList<std::shared_ptr<CustomField>> fields)
{
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        if (a->sortOrder() != b->sortOrder())
            return a->sortOrder() < b->sortOrder();
        // Two stored NaN dates both become minus infinity here, compare equal and leave the
        // decision to the id below.
        const double aCreated = orderSeconds(a->createdAt());
        const double bCreated = orderSeconds(b->createdAt());
        if (aCreated != bCreated)
            return aCreated < bCreated;
        return foundation::uuid::toString(a->id()) < foundation::uuid::toString(b->id());
    });
    return fields;
}

ReceiptFilter::Token renamingChoice(const ReceiptFilter::Token& token, const QUuid& fieldID,
                                    const QString& oldChoice, const QString& newChoice)
{
    using Kind = ReceiptFilter::Token::Kind;
    // A group can hold further groups, so the recursion reaches a condition at any depth. The
    // group is rebuilt in any case; rewrittenFilter() compares the outcome with the original to
    // see whether something changed.
    if (token.kind() == Kind::anyOf) {
        QList<ReceiptFilter::Token> members;
        for (const ReceiptFilter::Token& member : token.payload<QList<ReceiptFilter::Token>>())
            members.append(renamingChoice(member, fieldID, oldChoice, newChoice));
        return ReceiptFilter::Token::anyOf(members);
    }
    if (token.kind() == Kind::condition) {
        const SmartCondition& rule = token.payload<SmartCondition>();
        // The field's id has to match as well as the text, because another field may offer a
        // choice with the same name.
        if (rule.field == SmartCondition::Field::custom && rule.customID == fieldID &&
            sameText(rule.choice, oldChoice)) {
            SmartCondition renamed = rule;
            renamed.choice = newChoice;
            return ReceiptFilter::Token::condition(renamed);
        }
    }
    return token;
}

// The stored filter with the choice renamed, or nothing to keep the bytes
// as they are.
std::optional<QByteArray> rewrittenFilter(const std::optional<QByteArray>& data, const QUuid& fieldID,
                                          const QString& oldChoice, const QString& newChoice)
{
    if (!data)
        return std::nullopt;
    auto decoded = ReceiptFilter::decoded(*data);
    // Bytes that do not decode are kept as they are, since there is nothing to rebuild the filter
    // from.
    if (!decoded)
        return std::nullopt;
    // A newer release's filter may hold what this one cannot write back;
    // its bytes stay untouched so that release can still read them.
    if (decoded->version > ReceiptFilter::newestVersion)
        return std::nullopt;
    ReceiptFilter filter = std::move(decoded).value();
    QList<ReceiptFilter::Token> tokens;
    tokens.reserve(filter.tokens.size());
    for (const ReceiptFilter::Token& token : std::as_const(filter.tokens))
        tokens.append(renamingChoice(token, fieldID, oldChoice, newChoice));
    // With no token changed the caller gets nothing and skips its setter, so folders and searches
    // that do not use the choice are not written.
    if (tokens == filter.tokens)
        return std::nullopt;
    filter.tokens = tokens;
    auto encoded = filter.stampedWithVersion().encoded();
    if (!encoded)
        return std::nullopt;
    return std::move(encoded).value();
}

int compareKeys(const Key& a, const Key& b)
{
    // Keys of different types count as equal, which gives a usable order only in a list of one
    // type. Both ways of ordering keep to this by taking all keys from one field, whose kind fixes
    // the type.
    if (a.index() != b.index())
        return 0;
    if (const auto* text = std::get_if<QString>(&a))
        return foundation::text::localizedStandardCompare(*text, std::get<QString>(b));
    if (const auto* number = std::get_if<foundation::Decimal>(&a))
        return foundation::Decimal::compareTotal(*number, std::get<foundation::Decimal>(b));
    if (const auto* date = std::get_if<Date>(&a)) {
        const double aSeconds = orderSeconds(*date);
        const double bSeconds = orderSeconds(std::get<Date>(b));
        return aSeconds < bSeconds ? -1 : (aSeconds > bSeconds ? 1 : 0);
    }
    return 0; // ticked checkboxes are all alike
}

} // namespace

StoreResult<QList<std::shared_ptr<CustomField>>> allFields(ModelContext& context)
{
    // Fields equal in both columns come in no fixed order; code that must pick the same field each
    // time passes the list through inMemoryOrder().
    return context.fetch<CustomField>(
        FetchDescriptor::of<CustomField>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                        SortDescriptor{QStringLiteral("createdAt"), true}}));
}

StoreResult<std::shared_ptr<CustomField>> create(const QString& name, CustomFieldKind kind,
                                                 ModelContext& context)
{
    // The object exists before the fetch but joins the context only after it, so a failed fetch
    // leaves the context unchanged, and the new field's own initial position is not among those
    // from which the next one is worked out.
    std::shared_ptr<CustomField> field = CustomField::make(name, kind);
    auto existing = allFields(context);
    if (!existing)
        return existing.error();
    field->setSortOrder(SortOrders::next(*existing));
    context.insert(field);
    return field;
}

QList<std::shared_ptr<CustomFieldValue>> valuesOf(const CustomField& field, const Receipt& receipt)
{
    QList<std::shared_ptr<CustomFieldValue>> values;
    const QUuid id = field.id();
    const QList<std::shared_ptr<CustomFieldValue>> all = receipt.customValues();
    for (const auto& value : all) {
        const std::shared_ptr<CustomField> owner = value->field();
        // A value whose field is gone has no owner and is passed over. Comparing ids instead of
        // pointers lets any object of the same field match.
        if (owner && owner->id() == id)
            values.append(value);
    }
    sortNewestFirst(values);
    return values;
}

std::shared_ptr<CustomFieldValue> valueOf(const CustomField& field, const Receipt& receipt)
{
    const QList<std::shared_ptr<CustomFieldValue>> values = valuesOf(field, receipt);
    // Older values are ignored here, not removed; editValue() clears them at the next edit.
    return values.isEmpty() ? nullptr : values.first();
}

void editValue(const std::shared_ptr<CustomField>& field, const std::shared_ptr<Receipt>& receipt,
               ModelContext& context, const Edit& edit)
{
    // The newest existing value is edited in place; a new one is made only for a receipt that has
    // none for this field.
    std::shared_ptr<CustomFieldValue> target = valueOf(*field, *receipt);
    if (!target) {
        target = CustomFieldValue::make();
        context.insert(target);
        target->setField(field);
        target->setReceipt(receipt);
    }
    // An empty function is allowed: an existing value then just gets a new time, and a new one
    // that is still empty is deleted at the end.
    if (edit)
        edit(*target);
    // Set after the edit, so a time that the edit itself wrote does not stand.
    target->setModifiedAt(Date::now());
    // Values that synchronisation, an import or a merge left beside it go,
    // so what the person just entered is the only value.
    const QList<std::shared_ptr<CustomFieldValue>> values = valuesOf(*field, *receipt);
    // The loop runs over a list of its own, so deleting values does not disturb it.
    for (const auto& value : values) {
        if (value != target)
            context.deleteObject(value);
    }
    // Clearing a field means deleting its value. The older values have to go as well, as above;
    // otherwise one of them would show up again as the receipt's value.
    if (target->isEmpty())
        context.deleteObject(target);
}

std::optional<int> renameChoice(CustomField& field, const QString& oldChoice, const QString& newText,
                                ModelContext* context)
{
    const QString renamed = trimmed(newText);
    QStringList choices = field.choices();
    // Refused are a blank text, the old text itself and a text that is already a choice. With
    // "Cash" and "Card", renaming "Card" to " Cash " is trimmed to "Cash", found at position 0 and
    // refused. Renaming "card" to "Card" passes, because letter case counts.
    if (renamed.isEmpty() || sameText(renamed, oldChoice) || indexOfText(choices, renamed) >= 0)
        return std::nullopt;
    const qsizetype index = indexOfText(choices, oldChoice);
    if (index < 0)
        return std::nullopt;
    // The new text takes the old one's place, so the order of the choices stays as the person
    // arranged it.
    choices[index] = renamed;
    field.setChoices(choices);

    // A result of 0 means that the choice was renamed but no value used it; a refused rename
    // returns nothing instead.
    int changed = 0;
    const Date now = Date::now();
    const QList<std::shared_ptr<CustomFieldValue>> values = field.values();
    for (const auto& value : values) {
        // The values hold the choice as text, not as a reference, so each one that carries the old
        // text has to be rewritten along with the list.
        if (sameText(value->text(), oldChoice)) {
            value->setText(renamed);
            value->setModifiedAt(now);
            ++changed;
        }
    }
    // Without a context the stored filters keep the old choice; a caller that passes none has to
    // call renameChoiceInFilters() itself if they matter.
    if (context)
        renameChoiceInFilters(field.id(), oldChoice, renamed, *context);
    return changed;
}

void renameChoiceInFilters(const QUuid& fieldID, const QString& oldChoice, const QString& newChoice,
                           ModelContext& context)
{
    // The two fetches are independent: when folders cannot be read, saved searches are still
    // rewritten, and no error is reported.
    if (auto folders = context.fetch<Folder>(FetchDescriptor::of<Folder>())) {
        for (const auto& folder : std::as_const(*folders)) {
            if (auto data = rewrittenFilter(folder->filterData(), fieldID, oldChoice, newChoice))
                folder->setFilterData(*data);
        }
    }
    if (auto searches = context.fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>())) {
        for (const auto& search : std::as_const(*searches)) {
            if (auto data = rewrittenFilter(search->queryData(), fieldID, oldChoice, newChoice))
                search->setQueryData(*data);
        }
    }
}

void moveChoice(CustomField& field, const QString& choice, qint64 offset)
{
    QStringList choices = field.choices();
    const qsizetype index = indexOfText(choices, choice);
    if (index < 0)
        return;
    // Bounds are checked before adding, so no offset can overflow.
    if (offset < -static_cast<qint64>(index) || offset >= static_cast<qint64>(choices.size() - index))
        return;
    // With four choices and the choice at position 1, offsets from -1 to 2 get this far; 2 leads
    // to position 3, the last one.
    const qsizetype other = index + static_cast<qsizetype>(offset);
    if (other == index)
        return;
    // The two entries change places and those between them stay put: moving "A" by 2 in "A", "B",
    // "C" gives "C", "B", "A".
    choices.swapItemsAt(index, other);
    field.setChoices(choices);
}

bool appliesTo(const CustomField& field, const std::shared_ptr<DocumentType>& type)
{
    // A receipt without a document type has nothing to look up in the list, so a flag of its own
    // on the field decides.
    if (!type)
        return field.showsWithoutType();
    const QUuid id = type->id();
    const QList<std::shared_ptr<DocumentType>> types = field.documentTypes();
    // An empty list gives false: a field linked to no type does not apply to receipts that have
    // one.
    return std::any_of(types.begin(), types.end(), [&](const auto& each) { return each->id() == id; });
}

void setDocumentTypes(CustomField& field, bool shows, const std::shared_ptr<DocumentType>& type)
{
    if (!type) {
        field.setShowsWithoutType(shows);
        return;
    }
    const QUuid id = type->id();
    QList<std::shared_ptr<DocumentType>> types = field.documentTypes();
    // Removing the type first serves both cases: hiding ends here, and showing appends it once,
    // even when it was already linked.
    types.removeIf([&](const auto& each) { return each->id() == id; });
    if (shows)
        types.append(type);
    field.setDocumentTypes(types);
}

QString identityKey(const QString& name, CustomFieldKind kind)
{
    // The kind is part of the key, so a text field and a number field both called "Project" are
    // not repeats of each other.
    return foldForMatching(trimmed(name)) + u'|' + foundation::rawValue(kind);
}

QList<std::shared_ptr<CustomField>> duplicates(const QList<std::shared_ptr<CustomField>>& fields)
{
    QList<std::shared_ptr<CustomField>> repeated;
    QSet<QString> keys;
    // The first field of a key in this order is the one to keep. mergeDuplicates() uses the same
    // order and key, so for the same fields this list names those it would delete.
    for (const auto& field : inMemoryOrder(fields)) {
        const QString key = identityKey(field->name(), field->kind());
        if (keys.contains(key))
            repeated.append(field);
        else
            keys.insert(key);
    }
    return repeated;
}

StoreResult<int> mergeDuplicates(ModelContext& context)
{
    auto fetched = allFields(context);
    if (!fetched)
        return fetched.error();
    QHash<QString, std::shared_ptr<CustomField>> keptByKey;
    // Counts the fields removed, not the groups: three fields with one key give 2.
    int merged = 0;
    // One pass is enough: the first field of a key is kept, and each later one is folded into it
    // and deleted before the next is looked at.
    for (const auto& field : inMemoryOrder(*fetched)) {
        const QString key = identityKey(field->name(), field->kind());
        const auto found = keptByKey.constFind(key);
        if (found == keptByKey.constEnd()) {
            keptByKey.insert(key, field);
            continue;
        }
        const std::shared_ptr<CustomField> kept = *found;

        // A value the kept field already has on a receipt wins, even when
        // older: it is the one the person has been seeing.
        const QList<std::shared_ptr<CustomFieldValue>> values = field->values();
        for (const auto& value : values) {
            const std::shared_ptr<Receipt> receipt = value->receipt();
            if (receipt) {
                const std::shared_ptr<CustomFieldValue> existing = valueOf(*kept, *receipt);
                // An empty value on the kept field does not block the move. A value moved over
                // from an earlier duplicate does, because valueOf() finds it under its new owner.
                if (existing && !existing->isEmpty()) {
                    context.deleteObject(value);
                    continue;
                }
            }
            value->setField(kept);
        }
        // Nothing is left for the cascade to delete with the duplicate.
        field->setValues({});

        // The kept field ends up with the document types of both, compared by id, so it still
        // applies wherever either of them did.
        QList<std::shared_ptr<DocumentType>> types = kept->documentTypes();
        bool typesChanged = false;
        const QList<std::shared_ptr<DocumentType>> extraTypes = field->documentTypes();
        for (const auto& type : extraTypes) {
            const QUuid id = type->id();
            if (std::none_of(types.begin(), types.end(),
                             [&](const auto& each) { return each->id() == id; })) {
                types.append(type);
                typesChanged = true;
            }
        }
        if (typesChanged)
            kept->setDocumentTypes(types);

        // The merged field shows without a type when either did, and stays archived only when both
        // were. Otherwise folding a field in use into a hidden one would hide its values.
        if (field->showsWithoutType() && !kept->showsWithoutType())
            kept->setShowsWithoutType(true);
        if (kept->isArchived() && !field->isArchived())
            kept->setIsArchived(false);

        // The kept field's choices stay in front in their order, and missing ones follow: "Cash",
        // "Card" joined with "Card", "Check" gives "Cash", "Card", "Check".
        QStringList choices = kept->choices();
        const qsizetype before = choices.size();
        const QStringList extraChoices = field->choices();
        for (const QString& choice : extraChoices) {
            if (indexOfText(choices, choice) < 0)
                choices.append(choice);
        }
        if (choices.size() != before)
            kept->setChoices(choices);

        // A source id the kept field already has is not replaced; the duplicate's is taken only to
        // fill a gap.
        if (!kept->sourceID() && field->sourceID())
            kept->setSourceID(field->sourceID());

        // Comes last, because the steps above still read the duplicate's types, choices and flags.
        context.deleteObject(field);
        ++merged;
    }
    return merged;
}

QList<std::pair<std::shared_ptr<Receipt>, QString>> merchantCopyCandidates(const CustomField& field)
{
    QList<std::pair<std::shared_ptr<Receipt>, QString>> candidates;
    const CustomFieldKind kind = field.kind();
    // The other kinds keep no text that could serve as a merchant name, so they give no
    // candidates.
    if (kind != CustomFieldKind::text && kind != CustomFieldKind::choice)
        return candidates;
    QList<std::shared_ptr<CustomFieldValue>> values = field.values();
    // With the newest first, the first value met for a receipt is its current one, and the rest
    // can be skipped by receipt id.
    sortNewestFirst(values);
    QSet<QUuid> seen;
    for (const auto& value : std::as_const(values)) {
        std::shared_ptr<Receipt> receipt = value->receipt();
        if (!receipt)
            continue;
        const QUuid id = receipt->id();
        if (seen.contains(id))
            continue;
        // Noted before the text is checked, so a receipt whose newest value is blank drops out and
        // does not fall back to an older text.
        seen.insert(id);
        const QString text = trimmed(value->text().value_or(QString()));
        if (text.isEmpty())
            continue;
        candidates.append({std::move(receipt), text});
    }
    return candidates;
}

MerchantCopy merchantCopyPreview(const CustomField& field)
{
    MerchantCopy counts;
    // The same candidates and comparisons as in copyToMerchant(), so the counts foretell its
    // result. Say five receipts have a value, two of them no merchant name and one the same name:
    // withValue is 5, emptyMerchant 2 and different 2. Copying then changes 2 receipts with
    // onlyWhereEmpty and 4 without.
    const auto candidates = merchantCopyCandidates(field);
    counts.withValue = candidates.size();
    for (const auto& [receipt, text] : candidates) {
        const QString merchantName = trimmed(receipt->merchantName().value_or(QString()));
        if (merchantName.isEmpty())
            ++counts.emptyMerchant;
        else if (!sameText(merchantName, text))
            ++counts.different;
    }
    return counts;
}

int copyToMerchant(const CustomField& field, bool onlyWhereEmpty, ModelContext& context)
{
    int changed = 0;
    const auto candidates = merchantCopyCandidates(field);
    for (const auto& [receipt, text] : candidates) {
        const QString merchantName = trimmed(receipt->merchantName().value_or(QString()));
        // A candidate's text is never blank, so a receipt without a merchant name cannot be
        // skipped here.
        if (sameText(merchantName, text))
            continue;
        if (onlyWhereEmpty && !merchantName.isEmpty())
            continue;
        receipt->setMerchantName(text);
        // The old link belongs to the previous name. It is cleared before the lookup, so that a
        // failed lookup cannot leave the new name tied to the old merchant.
        receipt->setMerchant(nullptr);
        // A failed lookup leaves the new name without a merchant; the
        // person can link one later, so it does not stop the others.
        (void)LibraryActions::findOrCreateMerchant(receipt, context);
        ++changed;
    }
    return changed;
}

std::optional<Key> sortKey(const Receipt& receipt, const CustomField& field)
{
    const std::shared_ptr<CustomFieldValue> value = valueOf(field, receipt);
    if (!value)
        return std::nullopt;
    switch (field.kind()) {
    case CustomFieldKind::number:
    case CustomFieldKind::money:
        if (const auto number = value->number())
            return Key(*number);
        return std::nullopt;
    case CustomFieldKind::date:
        if (const auto date = value->date())
            return Key(*date);
        return std::nullopt;
    case CustomFieldKind::checkbox:
        // An unticked box and one never set both give no key, so they come after the ticked ones
        // in either direction.
        if (value->flag().value_or(false))
            return Key(true);
        return std::nullopt;
    case CustomFieldKind::text:
    case CustomFieldKind::choice:
        // The text is not trimmed, so one made of spaces still gives a key; an empty one does not.
        if (const auto text = value->text(); text && !text->isEmpty())
            return Key(*text);
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Position `i` of a list and its key; ordered by key (those without one
// last in both directions), then by position.
struct Keyed {
    qsizetype position;
    std::optional<Key> key;
};

void sortByKey(std::vector<Keyed>& entries, bool ascending)
{
    std::stable_sort(entries.begin(), entries.end(), [ascending](const Keyed& a, const Keyed& b) {
        // Decided before the direction is looked at, which is what keeps receipts without a key
        // last in a descending order too.
        if (a.key.has_value() != b.key.has_value())
            return a.key.has_value();
        if (a.key && b.key) {
            const int order = compareKeys(*a.key, *b.key);
            // Only the order of the keys is reversed, not that of ties: keys 5, 7, 5 sorted
            // descending give positions 1, 0, 2.
            if (order != 0)
                return ascending ? order < 0 : order > 0;
        }
        return a.position < b.position;
    });
}

// Keys the same to the bit (texts by their characters, decimals in their
// canonical form, dates by their order's seconds), for finding each
// different key once; keys the order finds equal may still differ here.
struct SameKey {
    bool operator()(const Key& a, const Key& b) const
    {
        if (a.index() != b.index())
            return false;
        if (const auto* text = std::get_if<QString>(&a))
            return *text == std::get<QString>(b);
        if (const auto* number = std::get_if<foundation::Decimal>(&a))
            return foundation::Decimal::compareTotal(*number, std::get<foundation::Decimal>(b)) == 0;
        // Zero and negative zero seconds have different bits and so count as two keys here;
        // compareKeys() finds them equal, and ranking brings them together again.
        if (const auto* date = std::get_if<Date>(&a))
            return std::bit_cast<std::uint64_t>(orderSeconds(*date)) ==
                   std::bit_cast<std::uint64_t>(orderSeconds(std::get<Date>(b)));
        return std::get<bool>(a) == std::get<bool>(b);
    }
};

// Has to agree with SameKey: keys it calls equal must hash alike, or the map would list one key
// twice. Dates therefore use the same bits in both.
struct SameKeyHash {
    std::size_t operator()(const Key& key) const
    {
        if (const auto* text = std::get_if<QString>(&key))
            return qHash(*text);
        if (const auto* number = std::get_if<foundation::Decimal>(&key))
            return number->hash();
        if (const auto* date = std::get_if<Date>(&key))
            return std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(orderSeconds(*date)));
        return std::get<bool>(key) ? 1 : 0;
    }
};

template <typename T>
std::optional<T> stored(const objectstore::AttributeValue& value)
{
    // A cell that is null or of another type gives nothing, where std::get would throw.
    if (const T* held = std::get_if<T>(&value))
        return *held;
    return std::nullopt;
}

} // namespace

QList<std::shared_ptr<Receipt>> sortReceiptsByValue(const QList<std::shared_ptr<Receipt>>& receipts,
                                                    const CustomField& field, bool ascending)
{
    // Each key is worked out once, before sorting. sortKey() collects and sorts a receipt's
    // values, which would be repeated at every comparison if the comparator called it.
    std::vector<Keyed> entries;
    entries.reserve(static_cast<std::size_t>(receipts.size()));
    for (qsizetype i = 0; i < receipts.size(); ++i)
        entries.push_back({i, sortKey(*receipts.at(i), field)});
    sortByKey(entries, ascending);
    QList<std::shared_ptr<Receipt>> sorted;
    sorted.reserve(receipts.size());
    for (const Keyed& entry : entries)
        sorted.append(receipts.at(entry.position));
    return sorted;
}

StoreResult<QList<qint64>> orderKeysByValue(ModelContext& context, const QList<qint64>& keys,
                                            const QUuid& fieldID, bool ascending)
{
    auto fields = context.fetch<CustomField>(FetchDescriptor::of<CustomField>(identityPredicate(fieldID)));
    if (!fields)
        return fields.error();
    // An id that no field has is not an error: the keys come back in the order they had.
    if (fields->isEmpty())
        return keys;
    const CustomFieldKind kind = fields->first()->kind();
    const qint64 fieldKey = fields->first()->persistentModelID().primaryKey;
    using objectstore::Expression;
    const Expression root = Expression::root();
    // Only the column the field's kind keeps its value in.
    const QString valueColumn = [kind] {
        switch (kind) {
        case CustomFieldKind::number:
        case CustomFieldKind::money:
            return QStringLiteral("number");
        case CustomFieldKind::date:
            return QStringLiteral("date");
        case CustomFieldKind::checkbox:
            return QStringLiteral("flag");
        case CustomFieldKind::text:
        case CustomFieldKind::choice:
            break;
        }
        return QStringLiteral("text");
    }();
    // Reads the field's values on all receipts, not just on those in `keys`; the extra ones are
    // never looked up below.
    auto read = context.fetchFieldColumns(
        FetchDescriptor::of<CustomFieldValue>(Expression::both(
            Expression::compare(Expression::Comparison::equal,
                                root.member(QStringLiteral("field")).member(QStringLiteral("id")),
                                Expression::constant(fieldID)),
            Expression::notNil(root.member(QStringLiteral("receipt"))))),
        {QStringLiteral("field"), QStringLiteral("receipt"), QStringLiteral("modifiedAt"), valueColumn});
    if (!read)
        return read.error();
    const objectstore::FieldColumns& values = *read;
    // The positions follow the order in which the columns were requested above, so a change there
    // has to be made here too.
    const auto& fieldKeys = values.columns[0];
    const auto& receipts = values.columns[1];
    const auto& modifiedAts = values.columns[2];
    const auto& kept = values.columns[3];
    // Each receipt's value is its newest one (valueOf()); of values changed
    // at the same moment, the first made.
    struct Newest {
        double modified = 0;
        qint64 value = 0;
        std::size_t row = 0;
        // Marks an entry as filled. The hash creates a missing entry with modified 0, and without
        // this mark a value from before the reference date, whose seconds are negative, would lose
        // to that default.
        bool held = false;
    };
    QHash<qint64, Newest> newest;
    newest.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t r = 0; r < values.size(); ++r) {
        // The predicate selects by the field's id, this check by its primary key, so just the
        // values of the field fetched above are used.
        if (stored<qint64>(fieldKeys[r]) != fieldKey)
            continue;
        const auto receipt = stored<qint64>(receipts[r]);
        if (!receipt)
            continue;
        const double modified = orderSeconds(stored<Date>(modifiedAts[r]).value_or(Date()));
        const qint64 key = values.primaryKeys[r];
        Newest& held = newest[*receipt];
        // The tie is settled by primary key, whatever order the rows arrive in: of values 12 and
        // 15 modified at the same moment, 12 is held.
        if (!held.held || modified > held.modified || (modified == held.modified && key < held.value))
            held = {modified, key, r, true};
    }
    // Turns a stored cell into a key by the rules of sortKey(). The two have to change together,
    // or the same receipts would be ordered differently in memory and from the store.
    const auto keyOf = [&](std::size_t r) -> std::optional<Key> {
        const objectstore::AttributeValue& value = kept[r];
        switch (kind) {
        case CustomFieldKind::number:
        case CustomFieldKind::money:
            if (const auto* number = std::get_if<foundation::Decimal>(&value))
                return Key(*number);
            return std::nullopt;
        case CustomFieldKind::date:
            if (const auto* date = std::get_if<Date>(&value))
                return Key(*date);
            return std::nullopt;
        case CustomFieldKind::checkbox:
            if (const auto* flag = std::get_if<bool>(&value); flag && *flag)
                return Key(true);
            return std::nullopt;
        case CustomFieldKind::text:
        case CustomFieldKind::choice:
            if (const auto* text = std::get_if<QString>(&value); text && !text->isEmpty())
                return Key(*text);
            return std::nullopt;
        }
        return std::nullopt;
    };
    // The different keys, each ranked once: most receipts share their value
    // with others, and a comparison of two decimals or texts costs more than
    // one of two numbers. Keys the order finds equal share a rank.
    std::vector<Key> distinct;
    std::unordered_map<Key, std::uint32_t, SameKeyHash, SameKey> indexOfKey;
    // Each keyed position and the index of its key; the others in order.
    std::vector<std::pair<qsizetype, std::uint32_t>> keyed;
    std::vector<qsizetype> without;
    // For values 20, 10, none and 20, `distinct` becomes 20, 10, `keyed` holds (0, 0), (1, 1), (3,
    // 0) and `without` holds position 2.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto found = newest.constFind(keys.at(i));
        std::optional<Key> key = found == newest.cend() ? std::nullopt : keyOf(found->row);
        if (!key) {
            without.push_back(i);
            continue;
        }
        auto at = indexOfKey.find(*key);
        if (at == indexOfKey.end()) {
            // The size is taken before the push, so it is the index the key is about to get. The
            // map has to copy the key before it is moved into the list.
            at = indexOfKey.emplace(*key, static_cast<std::uint32_t>(distinct.size())).first;
            distinct.push_back(std::move(*key));
        }
        keyed.emplace_back(i, at->second);
    }
    std::vector<std::uint32_t> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), std::uint32_t{0});
    // Sorts indexes and leaves `distinct` in place, since the numbers in `keyed` point into it.
    // The sort need not be stable, as equal keys get the same rank anyway.
    std::sort(byKey.begin(), byKey.end(),
              [&](std::uint32_t a, std::uint32_t b) { return compareKeys(distinct[a], distinct[b]) < 0; });
    std::vector<std::uint32_t> rankOf(distinct.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        // In the example 10 gets rank 0 and 20 rank 1; the rank goes up only where two neighbours
        // really differ.
        if (i > 0 && compareKeys(distinct[byKey[i - 1]], distinct[byKey[i]]) != 0)
            ++rank;
        rankOf[byKey[i]] = rank;
    }
    // The rank in the direction asked for above the position, in one number.
    Q_ASSERT(keys.size() <= std::numeric_limits<std::uint32_t>::max());
    std::vector<std::uint64_t> order;
    order.reserve(keyed.size());
    for (const auto& [position, index] : keyed) {
        // After the loop `rank` is the highest rank given, so subtracting from it reverses the
        // ranks: descending, 20 becomes 0 and 10 becomes 1. Positions are not reversed, so ties
        // keep their order.
        const std::uint32_t ranked = ascending ? rankOf[index] : rank - rankOf[index];
        order.push_back((static_cast<std::uint64_t>(ranked) << 32) | static_cast<std::uint64_t>(position));
    }
    // No two numbers are equal, because each contains its own position. The example comes out as
    // positions 1, 0, 3 ascending and 0, 3, 1 descending.
    std::sort(order.begin(), order.end());
    QList<qint64> ordered;
    ordered.reserve(keys.size());
    // The low 32 bits hold the position; the rank above them has done its work.
    for (const std::uint64_t entry : order)
        ordered.append(keys.at(static_cast<qsizetype>(entry & 0xffffffffu)));
    // Keys without a value follow in their original order, in both directions.
    for (const qsizetype position : without)
        ordered.append(keys.at(position));
    return ordered;
}

std::optional<QString> plainText(const std::shared_ptr<CustomFieldValue>& value, CustomFieldKind kind,
                                 const foundation::Calendar& calendar)
{
    if (!value)
        return std::nullopt;
    switch (kind) {
    case CustomFieldKind::number:
    case CustomFieldKind::money:
        if (const auto number = value->number())
            return number->toString();
        return std::nullopt;
    case CustomFieldKind::date:
        if (const auto date = value->date()) {
            // Clamping first keeps an extreme stored instant within days the calendar can split.
            // The day is the one the given calendar sees, written like "2024-03-07".
            const foundation::Calendar::Components day = calendar.components(date->clampedToDistantRange());
            return QString::asprintf("%04d-%02d-%02d", day.year, day.month, day.day);
        }
        return std::nullopt;
    case CustomFieldKind::checkbox:
        // Unlike in sortKey(), an unticked box counts: it gives "no", and just one never set gives
        // nothing.
        if (const auto flag = value->flag())
            return *flag ? QStringLiteral("yes") : QStringLiteral("no");
        return std::nullopt;
    case CustomFieldKind::text:
    case CustomFieldKind::choice:
        // Handed over as stored, neither trimmed nor checked for being empty.
        return value->text();
    }
    return std::nullopt;
}

} // namespace qb::core::CustomFields
