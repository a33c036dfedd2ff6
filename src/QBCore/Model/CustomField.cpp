/*
 * Defines the accessors from the field list and keeps the kind as text, converted on each read and
 * write.
 */
#include "CustomField.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(CustomField, QB_CUSTOM_FIELD_FIELDS)

std::shared_ptr<CustomField> CustomField::make(const QString& name, CustomFieldKind kind)
{
    std::shared_ptr<CustomField> object(new CustomField());
    object->setName(name);
    object->setKind(kind);
    return object;
}

CustomFieldKind CustomField::kind() const
{
    // Matching is exact: "Money" with a capital names no case and so reads as `text`, while
    // "money" reads as `money`.
    return foundation::fromRaw<CustomFieldKind>(kindRaw()).value_or(CustomFieldKind::text);
}

void CustomField::setKind(CustomFieldKind kind)
{
    setKindRaw(foundation::rawValue(kind));
}

} // namespace qb::core
