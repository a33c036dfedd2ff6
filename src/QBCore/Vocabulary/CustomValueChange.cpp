#include "CustomValueChange.h"

#include "QBCore/Model/CustomFieldValue.h"

#include <optional>

namespace qb::core {

void CustomValueChange::apply(CustomFieldValue& value) const
{
    // Every slot goes first, so nothing entered under another kind of the
    // field survives the change.
    value.setText(std::nullopt);
    value.setNumber(std::nullopt);
    value.setDate(std::nullopt);
    value.setFlag(std::nullopt);
    switch (kind_) {
    case Kind::text:
        if (const QString& text = payload<QString>(); !text.isEmpty())
            value.setText(text);
        break;
    case Kind::number:
        value.setNumber(payload<foundation::Decimal>());
        break;
    case Kind::date:
        value.setDate(payload<foundation::Date>());
        break;
    case Kind::flag:
        if (payload<bool>())
            value.setFlag(true);
        break;
    case Kind::clear:
        break;
    }
}

} // namespace qb::core
