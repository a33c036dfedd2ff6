/*
 * Defines the accessors from the field list, builds blank values and decides when one counts as
 * empty.
 */
#include "CustomFieldValue.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(CustomFieldValue, QB_CUSTOM_FIELD_VALUE_FIELDS)

std::shared_ptr<CustomFieldValue> CustomFieldValue::make()
{
    std::shared_ptr<CustomFieldValue> object(new CustomFieldValue());
    return object;
}

bool CustomFieldValue::isEmpty() const
{
    const std::optional<QString> storedText = text();
    if (storedText && !storedText->isEmpty())
        return false;
    // Number and date are tested for presence only, so an entered 0 is not empty.
    return !number() && !date() && !flag().value_or(false);
}

} // namespace qb::core
