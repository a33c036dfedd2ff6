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

} // namespace qb::core
