/*
 * Defines the accessors from the field list and builds new document types.
 */
#include "DocumentType.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(DocumentType, QB_DOCUMENT_TYPE_FIELDS)

std::shared_ptr<DocumentType> DocumentType::make(const QString& name, const QString& symbolName)
{
    std::shared_ptr<DocumentType> object(new DocumentType());
    object->setName(name);
    // Replaces the default "doc.text" whatever is passed, so an empty `symbolName` leaves the type
    // with an empty symbol.
    object->setSymbolName(symbolName);
    return object;
}

} // namespace qb::core
