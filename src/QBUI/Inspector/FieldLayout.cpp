/*
 * Turns stored text into the entries, order, blocks and own names of the receipt editor's fields,
 * and back. entryFromKey() and InspectorField::key() convert between text and typed entries;
 * FieldLayout::inspectorFields() uses both to merge a stored order with defaultFields(), and
 * splitIntoBlocks() cuts such a list into blocks. The tables fieldKeys and fieldNames are indexed
 * by the numeric value of ReceiptField, so the enum and both tables must keep the same order and
 * length. Apart from these constants no state is shared: each function builds its result from its
 * arguments.
 */
#include "FieldLayout.h"

#include "Platform/Foundation/Uuid.h"

#include "QBUI/Shared/ColumnTitles.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <utility>

#include <array>

namespace qb::ui {

namespace {

// Indexed by ReceiptField: "tip" at index 4 belongs to the fifth enumerator. Stored layouts hold
// these texts, so after a change to one, inspectorFields() skips the old text as unknown and puts
// the field back beside its default neighbour.
constexpr std::array<QStringView, 19> fieldKeys{
    u"documentType", u"merchant", u"date",     u"total",         u"tip",     u"tax",           u"category",
    u"book",         u"business", u"paidWith", u"reimbursement", u"returns", u"receiptNumber", u"taxID",
    u"notes",        u"tags",     u"warranty", u"payBy",         u"image",
};

const QString customPrefix = QStringLiteral("custom.");
const QString dividerPrefix = QStringLiteral("divider.");
const QString namePrefix = QStringLiteral("name.");

// Tries the built-in keys first, then the two prefixes. It sets no length for the text after
// "custom.", unlike InspectorField::fromKey(); inspectorFields() makes up for that by comparing
// the key() of the parsed entry, not the stored text.
std::optional<InspectorField> entryFromKey(const QString& key)
{
    if (auto field = receiptFieldFromKey(key))
        return InspectorField::builtIn(*field);
    if (key.startsWith(customPrefix)) {
        const auto id = foundation::uuid::fromString(QStringView(key).mid(customPrefix.size()));
        if (!id)
            return std::nullopt;
        return InspectorField::custom(*id);
    }
    // "divider." with nothing after it names no entry; "divider.7" gives a divider with the id
    // "7".
    if (key.startsWith(dividerPrefix) && key.size() > dividerPrefix.size())
        return InspectorField::divider(key.mid(dividerPrefix.size()));
    return std::nullopt;
}

} // namespace

// Adds a length check to entryFromKey(): a custom key must be 7 + 36 = 43 characters long before
// its UUID is parsed at all.
std::optional<InspectorField> InspectorField::fromKey(const QString& key)
{
    // Only the canonical text form: 36 characters, no braces.
    if (key.startsWith(customPrefix) && key.size() != customPrefix.size() + 36)
        return std::nullopt;
    return entryFromKey(key);
}

// Each field's title in the settings and its inspector name, in declaration
// order.
constexpr std::array<std::pair<const char*, const char*>, 19> fieldNames{{
    {QT_TRANSLATE_NOOP("ReceiptField", "Type"), QT_TRANSLATE_NOOP("ReceiptField", "Type")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Merchant"), QT_TRANSLATE_NOOP("ReceiptField", "Merchant")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Date"), QT_TRANSLATE_NOOP("ReceiptField", "Date")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Total and currency"), QT_TRANSLATE_NOOP("ReceiptField", "Total")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Tip"), QT_TRANSLATE_NOOP("ReceiptField", "Tip")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Tax and tax rate"), QT_TRANSLATE_NOOP("ReceiptField", "Tax")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Category"), QT_TRANSLATE_NOOP("ReceiptField", "Category")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Book"), QT_TRANSLATE_NOOP("ReceiptField", "Book")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Business expense"),
     QT_TRANSLATE_NOOP("ReceiptField", "Business expense")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Paid with and card digits"),
     QT_TRANSLATE_NOOP("ReceiptField", "Paid with")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Reimbursement"), QT_TRANSLATE_NOOP("ReceiptField", "Reimbursement")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Return"), QT_TRANSLATE_NOOP("ReceiptField", "Return")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Receipt number"),
     QT_TRANSLATE_NOOP("ReceiptField", "Receipt number")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Tax ID"), QT_TRANSLATE_NOOP("ReceiptField", "Tax ID")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Notes"), QT_TRANSLATE_NOOP("ReceiptField", "Notes")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Tags"), QT_TRANSLATE_NOOP("ReceiptField", "Tags")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Warranty"), QT_TRANSLATE_NOOP("ReceiptField", "Warranty")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Pay by and paid"), QT_TRANSLATE_NOOP("ReceiptField", "To pay")},
    {QT_TRANSLATE_NOOP("ReceiptField", "Receipt image"), QT_TRANSLATE_NOOP("ReceiptField", "Receipt image")},
}};

QString fieldTitle(ReceiptField field)
{
    // The table holds untranslated source texts, so the lookup happens at each call. The context
    // "ReceiptField" must match the one in QT_TRANSLATE_NOOP, or the translation is not found.
    return QCoreApplication::translate("ReceiptField", fieldNames[static_cast<size_t>(field)].first);
}

QString inspectorName(ReceiptField field)
{
    return QCoreApplication::translate("ReceiptField", fieldNames[static_cast<size_t>(field)].second);
}

QList<ReceiptField> allReceiptFields()
{
    QList<ReceiptField> fields;
    // Casting indices to fields works because the enumerators count up from 0 without gaps. An
    // enumerator without an entry in fieldKeys would be left out here, and fieldKey() would read
    // past the end for it.
    for (int i = 0; i < int(fieldKeys.size()); ++i)
        fields.append(static_cast<ReceiptField>(i));
    return fields;
}

QString fieldKey(ReceiptField field)
{
    return fieldKeys[static_cast<size_t>(field)].toString();
}

// The position of the match is the enum value. The comparison is exact and case-sensitive, so
// "Tip" finds nothing.
std::optional<ReceiptField> receiptFieldFromKey(const QString& key)
{
    for (size_t index = 0; index < fieldKeys.size(); ++index) {
        if (fieldKeys[index] == key)
            return static_cast<ReceiptField>(index);
    }
    return std::nullopt;
}

std::optional<ReceiptField> InspectorField::field() const
{
    if (const auto* field = std::get_if<ReceiptField>(&value))
        return *field;
    return std::nullopt;
}

std::optional<QUuid> InspectorField::customID() const
{
    if (const auto* id = std::get_if<QUuid>(&value))
        return *id;
    return std::nullopt;
}

QString InspectorField::key() const
{
    if (const auto* field = std::get_if<ReceiptField>(&value))
        return fieldKey(*field);
    if (const auto* id = std::get_if<QUuid>(&value))
        return customPrefix + foundation::uuid::toString(*id);
    // With the two other alternatives ruled out above, the value holds a Divider and std::get
    // finds it.
    return dividerPrefix + std::get<Divider>(value).id;
}

namespace FieldLayout {

// Every built-in field must appear here once: inspectorFields() takes this list as the set of
// known fields, so one left out would also be dropped from stored orders that name it.
QList<InspectorField> defaultFields(const QList<QUuid>& customIDs)
{
    using F = ReceiptField;
    const auto fields = [](std::initializer_list<F> list) {
        QList<InspectorField> entries;
        for (F field : list)
            entries.append(InspectorField::builtIn(field));
        return entries;
    };
    QList<InspectorField> layout{InspectorField::builtIn(F::image),
                                 InspectorField::divider(QStringLiteral("0"))};
    layout += fields({F::documentType, F::merchant, F::date, F::total});
    // Divider "1" exists only together with custom fields, so no two dividers stand side by side.
    // The later ids stay "2" to "5" either way.
    if (!customIDs.isEmpty()) {
        layout.append(InspectorField::divider(QStringLiteral("1")));
        for (const QUuid& id : customIDs)
            layout.append(InspectorField::custom(id));
    }
    layout.append(InspectorField::divider(QStringLiteral("2")));
    layout += fields({F::tip, F::tax});
    layout.append(InspectorField::divider(QStringLiteral("3")));
    layout += fields({F::category, F::book, F::business});
    layout.append(InspectorField::divider(QStringLiteral("4")));
    layout += fields({F::paidWith, F::payBy, F::reimbursement, F::returns});
    layout.append(InspectorField::divider(QStringLiteral("5")));
    layout += fields({F::receiptNumber, F::taxID, F::notes, F::tags, F::warranty});
    return layout;
}

// Works in two passes: the first keeps the stored entries that are known, in their order, and the
// second inserts the missing default fields. With "merchant" and "tip" stored, image goes to the
// front, documentType after image, date and total after merchant, and tax and the rest after tip.
QList<InspectorField> inspectorFields(const QStringList& storedOrder, const QList<QUuid>& customIDs)
{
    const QList<InspectorField> defaults = defaultFields(customIDs);
    QStringList keys;
    for (const QString& text : storedOrder) {
        if (!text.startsWith(namePrefix))
            keys.append(text);
    }
    // An order holding only name entries counts as no order and gets the default dividers. An
    // order with other keys, even if none is known, goes on below and gets no divider it did not
    // store.
    if (keys.isEmpty())
        return defaults;

    QSet<QString> defaultKeys;
    for (const InspectorField& entry : defaults)
        defaultKeys.insert(entry.key());
    QList<InspectorField> list;
    QSet<QString> present;
    for (const QString& key : keys) {
        const auto entry = entryFromKey(key);
        // Dividers are kept whatever their id. A custom field whose id is not in `customIDs` is
        // skipped here, so a stored order may still name fields that are gone.
        if (!entry || (!entry->isDivider() && !defaultKeys.contains(entry->key())))
            continue;
        list.append(*entry);
        present.insert(entry->key());
    }

    // Each missing field goes right after its nearest earlier default
    // neighbour that is present, so stored orders never lose a field.
    std::optional<QString> previousPresent;
    for (const InspectorField& entry : defaults) {
        // Default dividers are not put back, so a divider the person removed stays removed.
        if (entry.isDivider())
            continue;
        const QString key = entry.key();
        if (!present.contains(key)) {
            // With no earlier default field there is nothing to stand after, so the entry goes to
            // the front.
            qsizetype at = 0;
            if (previousPresent) {
                const auto anchor = std::find_if(list.begin(), list.end(), [&](const InspectorField& listed) {
                    return listed.key() == *previousPresent;
                });
                // The anchor is always found: previousPresent names a field that was in the stored
                // part or was inserted in an earlier round.
                at = anchor - list.begin() + 1;
            }
            list.insert(at, entry);
            present.insert(key);
        }
        // Set for inserted fields too, so a run of missing fields keeps its default order: date
        // goes after merchant, then total after date.
        previousPresent = key;
    }
    return list;
}

// Collects fields in `open` and moves them to the result at each cut. Tip, a divider, image, notes
// gives the blocks tip, image, notes; with dividers ignored the result is the same, since the
// image cuts by itself.
QList<FieldBlock> splitIntoBlocks(const QList<InspectorField>& fields, bool ignoresDividers)
{
    QList<FieldBlock> blocks;
    FieldBlock open;
    // Does nothing while no field is collected, which is why leading, trailing and doubled
    // dividers leave no empty block. The exchange also resets `open` for the next block.
    const auto close = [&] {
        if (!open.fields.isEmpty())
            blocks.append(std::exchange(open, FieldBlock{}));
    };
    for (const InspectorField& entry : fields) {
        if (entry.isDivider()) {
            if (!ignoresDividers)
                close();
        } else if (entry.field() == ReceiptField::image) {
            // The fields before the image must be closed off first, or they would end up in a
            // block after it.
            close();
            blocks.append(FieldBlock{true, {}});
        } else {
            open.fields.append(entry);
        }
    }
    // The last block has no divider after it, so it is added here.
    close();
    return blocks;
}

QHash<QString, QString> namesFromEntries(const QStringList& entries)
{
    return ColumnTitles::namesFromEntries(entries);
}

// With "tip" and "name.tip=Old" as entries and "Extra" as the name for tip, the result is "tip",
// "name.tip=Extra". Names absent from `names` disappear from the entries.
QStringList replaceNameEntries(const QStringList& entries, const QHash<QString, QString>& names)
{
    QStringList result;
    for (const QString& text : entries) {
        if (!text.startsWith(namePrefix))
            result.append(text);
    }
    // QHash iterates in no fixed order; sorting makes equal names give equal entries.
    QStringList keys = names.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : std::as_const(keys))
        result.append(namePrefix + key + QLatin1Char('=') + names.value(key));
    return result;
}

// Works on its own copy of the map, so the caller must use the returned one.
QHash<QString, QString> setName(QHash<QString, QString> names, const InspectorField& entry,
                                const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        names.remove(entry.key());
    else
        names.insert(entry.key(), trimmed);
    return names;
}

} // namespace FieldLayout

QHash<QString, QString> decodeStringMap(const QString& text)
{
    return ColumnTitles::decodeStringMap(text);
}

// QJsonObject keeps its members sorted by key, so equal maps give the same text whatever order the
// hash iterates in.
QString encodeStringMap(const QHash<QString, QString>& map)
{
    // Without this an empty map would be written as "{}".
    if (map.isEmpty())
        return {};
    QJsonObject object;
    for (auto member = map.cbegin(); member != map.cend(); ++member)
        object.insert(member.key(), member.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A missing text gives an empty list, and ",tip,,tax" gives "tip" and "tax". Spaces stay part of a
// piece, so " tax" would not match the key "tax".
QStringList splitCommaList(const std::optional<QString>& text)
{
    if (!text)
        return {};
    return text->split(u',', Qt::SkipEmptyParts);
}

} // namespace qb::ui
