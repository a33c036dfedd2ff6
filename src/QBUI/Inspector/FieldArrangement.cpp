/*
 * Decides which fields the inspector shows, in what order and under which names. Order, hidden
 * keys and names come from the document type when there is one, otherwise from the texts kept for
 * receipts without a type. `fields` has FieldLayout build the list and keeps what `isShown`
 * admits; `blocks` splits that result.
 */
#include "FieldArrangement.h"

#include "QBUI/Shared/ColumnTitles.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Vocabulary/CustomFields.h"

namespace qb::ui {

QList<InspectorField> FieldArrangement::fields() const
{
    const QStringList order = documentType ? documentType->fieldOrder() : splitCommaList(orderWithoutType);
    QList<QUuid> customIDs;
    for (const auto& field : customFields)
        customIDs.append(field->id());
    QList<InspectorField> shown;
    for (const InspectorField& entry : FieldLayout::inspectorFields(order, customIDs)) {
        if (isShown(entry))
            shown.append(entry);
    }
    return shown;
}

QList<FieldBlock> FieldArrangement::blocks() const
{
    return FieldLayout::splitIntoBlocks(fields(), false);
}

std::shared_ptr<core::CustomField> FieldArrangement::customField(const QUuid& id) const
{
    // Archived fields are found too; a null result means the id is not in the list.
    for (const auto& field : customFields) {
        if (field->id() == id)
            return field;
    }
    return nullptr;
}

bool FieldArrangement::isShown(const InspectorField& entry) const
{
    // Dividers pass whatever happens to the fields around them.
    if (entry.isDivider())
        return true;
    if (const auto id = entry.customID()) {
        // An id without a field gives null here, which hides the entry.
        const auto field = customField(*id);
        return field && !field->isArchived() && core::CustomFields::appliesTo(*field, documentType);
    }
    const ReceiptField field = *entry.field();
    // Hidden keys win over every rule below, the Greek tax ID included.
    if (hiddenKeys().contains(fieldKey(field)))
        return false;
    switch (field) {
    case ReceiptField::documentType:
        return libraryHasDocumentTypes;
    case ReceiptField::reimbursement:
        return showsReimbursements;
    case ReceiptField::returns:
        return showsReturns;
    case ReceiptField::taxID:
        // Outside Greece the row needs a merchant tax ID; an unset and an empty one both hide it.
        return region == core::RegionProfile::greece || (merchantTaxID && !merchantTaxID->isEmpty());
    default:
        return true;
    }
}

QStringList FieldArrangement::hiddenKeys() const
{
    return documentType ? documentType->hiddenFields() : splitCommaList(hiddenWithoutType);
}

QHash<QString, QString> FieldArrangement::customNames() const
{
    return ColumnTitles::namesOf(documentType.get(), namesWithoutType.value_or(QString()));
}

QString FieldArrangement::fieldLabel(const QString& defaultText, ReceiptField field) const
{
    // Keys without a name of their own fall back to `defaultText`.
    return customNames().value(fieldKey(field), defaultText);
}

} // namespace qb::ui
