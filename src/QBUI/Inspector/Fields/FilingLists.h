#pragma once

#include <QList>
#include <QVariant>

#include <memory>

// The values of the inspector's filing pop-ups, whose items are the lists
// of FilingVocabulary.
namespace qb::ui::FilingLists {

// The pop-ups' value for an object: its id.
template <typename Model>
QVariant valueOf(const Model& object)
{
    return QVariant::fromValue(object.id());
}

// The object of `list` whose value is `value`; none when there is none.
template <typename Model>
std::shared_ptr<Model> withValue(const QList<std::shared_ptr<Model>>& list, const QVariant& value)
{
    for (const auto& object : list) {
        if (valueOf(*object) == value)
            return object;
    }
    return nullptr;
}

} // namespace qb::ui::FilingLists
