/*
 * Name-based access to a model object: each accessor turns the field name into a position through
 * index() and hands that to the matching PersistentModel call, so no field state is kept here.
 */
#include "DynamicModel.h"

namespace qb::objectstore {

DynamicModel::DynamicModel(const EntityDescription& entity)
    : PersistentModel(entity)
{}

DynamicModel::DynamicModel(const EntityDescription& entity, ForRecord tag)
    : PersistentModel(entity, tag)
{}

std::shared_ptr<DynamicModel> DynamicModel::make(const EntityDescription& entity)
{
    // Plain new, because std::make_shared could not reach the private constructor.
    return std::shared_ptr<DynamicModel>(new DynamicModel(entity));
}

std::shared_ptr<PersistentModel> DynamicModel::makeForRecord(const EntityDescription& entity)
{
    // The tag picks the constructor for an existing record instead of the one make() uses.
    return std::shared_ptr<PersistentModel>(new DynamicModel(entity, ForRecord{}));
}

int DynamicModel::index(const QString& field) const
{
    const int i = entityDescription().indexOf(field);
    // Checked only in builds with Qt assertions on; elsewhere a negative position would be passed
    // on, so callers must give a known name.
    Q_ASSERT_X(i >= 0, "DynamicModel", "the entity has no such field");
    return i;
}

AttributeValue DynamicModel::get(const QString& field) const
{
    return value(index(field));
}

void DynamicModel::set(const QString& field, AttributeValue newValue)
{
    setValue(index(field), std::move(newValue));
}

std::shared_ptr<PersistentModel> DynamicModel::one(const QString& field) const
{
    // index() does not tell attributes from relationships, so the caller must pick the accessor
    // that suits the field.
    return related(index(field));
}

void DynamicModel::setOne(const QString& field, const std::shared_ptr<PersistentModel>& target)
{
    setRelated(index(field), target);
}

std::vector<std::shared_ptr<PersistentModel>> DynamicModel::many(const QString& field) const
{
    return relatedList(index(field));
}

void DynamicModel::setMany(const QString& field, const std::vector<std::shared_ptr<PersistentModel>>& targets)
{
    setRelatedList(index(field), targets);
}

} // namespace qb::objectstore
