#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// The fields of the receipt editor and how a stored layout orders them and
// cuts them into blocks. Pure functions over plain values; any thread.
namespace qb::ui {

// The built-in fields, in declaration order; a field's key is its name.
enum class ReceiptField {
    documentType,
    merchant,
    date,
    total,
    tip,
    tax,
    category,
    book,
    business,
    paidWith,
    reimbursement,
    returns,
    receiptNumber,
    taxID,
    notes,
    tags,
    warranty,
    payBy,
    image,
};

QString fieldKey(ReceiptField field);
// The name the settings give a field ("Total and currency"), and the label
// of its inspector row while the layout has no own name for it ("Total").
QString fieldTitle(ReceiptField field);
QString inspectorName(ReceiptField field);
// Every built-in field, in declaration order.
QList<ReceiptField> allReceiptFields();
std::optional<ReceiptField> receiptFieldFromKey(const QString& key);

// One entry of a layout: a built-in field, a custom field by id, or a
// divider by its text id.
struct InspectorField {
    struct Divider {
        QString id;
        friend bool operator==(const Divider&, const Divider&) = default;
    };
    std::variant<ReceiptField, QUuid, Divider> value;

    static InspectorField builtIn(ReceiptField field) { return {field}; }
    static InspectorField custom(const QUuid& id) { return {id}; }
    static InspectorField divider(const QString& id) { return {Divider{id}}; }

    bool isDivider() const { return std::holds_alternative<Divider>(value); }
    std::optional<ReceiptField> field() const;
    std::optional<QUuid> customID() const;
    // The field's key; "custom." and the UUID text; "divider." and the id.
    QString key() const;
    // The entry a stored key names: a field's key exactly, "custom." and a
    // 36-character UUID, or "divider." and a non-empty id; else nothing.
    static std::optional<InspectorField> fromKey(const QString& key);

    friend bool operator==(const InspectorField&, const InspectorField&) = default;
};

// A block of the editor: fields, or the image.
struct FieldBlock {
    bool isImage = false;
    QList<InspectorField> fields;
    friend bool operator==(const FieldBlock&, const FieldBlock&) = default;
};

namespace FieldLayout {

// The default layout for custom fields `customIDs` in this order.
QList<InspectorField> defaultFields(const QList<QUuid>& customIDs);
// The layout of a stored order: name entries set aside, keys of no known
// form and fields not in the default layout skipped, and every default field
// the order does not name inserted beside its nearest earlier neighbour.
QList<InspectorField> inspectorFields(const QStringList& storedOrder, const QList<QUuid>& customIDs);
// Cuts the entries into blocks at dividers (unless ignored) and around the
// image; no block is empty.
QList<FieldBlock> splitIntoBlocks(const QList<InspectorField>& fields, bool ignoresDividers);
// defaultFields() under the name the layout settings use.
inline QList<InspectorField> standardOrder(const QList<QUuid>& customIDs)
{
    return defaultFields(customIDs);
}

// Stored own-name entries: "name." + key + "=" + name, after the keys.
QHash<QString, QString> namesFromEntries(const QStringList& entries);
// `entries` without their own-name entries, then one per member of `names`
// in ascending key order.
QStringList replaceNameEntries(const QStringList& entries, const QHash<QString, QString>& names);
// `names` with `title`, trimmed, as the entry's own name; a blank title
// removes it.
QHash<QString, QString> setName(QHash<QString, QString> names, const InspectorField& entry,
                                const QString& title);
// The settings of the layout of receipts without a document type, each
// followed by the library's suffix.
inline const QString orderKey = QStringLiteral("fieldLayout.order");
inline const QString hiddenKey = QStringLiteral("fieldLayout.hidden");
inline const QString namesKey = QStringLiteral("fieldLayout.names");

} // namespace FieldLayout

// The members of a JSON object of texts, and the compact JSON of a map (the
// empty text for none).
QHash<QString, QString> decodeStringMap(const QString& text);
QString encodeStringMap(const QHash<QString, QString>& map);

// The non-empty pieces of `text` between commas, untrimmed.
QStringList splitCommaList(const std::optional<QString>& text);

} // namespace qb::ui
