#pragma once

#include "QBCore/Queries/SmartCondition.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace qb::ui {

// What a rule's field picker selects: a built-in field (never `custom`) or
// the custom field with an id. A plain value; any thread.
struct RuleField {
    std::variant<core::SmartCondition::Field, QUuid> value;

    static RuleField builtIn(core::SmartCondition::Field field) { return {field}; }
    static RuleField custom(const QUuid& id) { return {id}; }
    // The picker's reading of a condition: its custom field (a fresh id,
    // which names nothing, when it has none), else its field.
    static RuleField of(const core::SmartCondition& condition)
    {
        if (condition.field == core::SmartCondition::Field::custom)
            return custom(condition.customID.value_or(QUuid::createUuid()));
        return builtIn(condition.field);
    }

    std::optional<QUuid> customID() const
    {
        if (const auto* id = std::get_if<QUuid>(&value))
            return *id;
        return std::nullopt;
    }
    // The text a picker entry carries.
    QString data() const
    {
        if (const auto id = customID())
            return QStringLiteral("custom.") + id->toString(QUuid::WithoutBraces).toUpper();
        return foundation::rawValue(std::get<core::SmartCondition::Field>(value));
    }

    friend bool operator==(const RuleField&, const RuleField&) = default;
};

} // namespace qb::ui
