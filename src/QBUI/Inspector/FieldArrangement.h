#pragma once

#include "FieldLayout.h"

#include "QBCore/Model/RegionProfile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::core {
class CustomField;
class DocumentType;
} // namespace qb::core

namespace qb::ui {

// Which fields the receipt editor shows for one receipt, in which order and
// blocks, and under which names: the person's layout (the receipt's document
// type's, or the library's for receipts without a type) with the editor's
// own rules on top. A plain value made afresh at every update from what the
// editor reads; GUI thread, since it reads model objects.
struct FieldArrangement {
    std::shared_ptr<core::DocumentType> documentType;
    std::optional<QString> merchantTaxID;
    // Every custom field of the library, archived ones included, by
    // sortOrder, then createdAt.
    QList<std::shared_ptr<core::CustomField>> customFields;
    bool libraryHasDocumentTypes = false;
    bool showsReimbursements = false;
    bool showsReturns = false;
    core::RegionProfile region = core::RegionProfile::unitedStates;
    // The library settings "fieldLayout.order", ".hidden" and ".names".
    std::optional<QString> orderWithoutType;
    std::optional<QString> hiddenWithoutType;
    std::optional<QString> namesWithoutType;

    // The shown entries in order, and those cut into blocks.
    QList<InspectorField> fields() const;
    QList<FieldBlock> blocks() const;
    bool isShown(const InspectorField& entry) const;
    QStringList hiddenKeys() const;
    // The person's names by field key.
    QHash<QString, QString> customNames() const;
    // The person's name for the field, else `defaultText` (already translated).
    QString fieldLabel(const QString& defaultText, ReceiptField field) const;
    std::shared_ptr<core::CustomField> customField(const QUuid& id) const;
};

} // namespace qb::ui
