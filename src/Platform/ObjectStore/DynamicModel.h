#pragma once

#include "PersistentModel.h"

namespace qb::objectstore {

// A model object whose fields are reached by name rather than through typed
// accessors: the objects of entity descriptions that have no class of their
// own (the entities of earlier schema versions, which only migrations and
// their tests read and write). Same rules as every PersistentModel.
class DynamicModel : public PersistentModel {
public:
    // A new object of `entity`, with its defaults.
    static std::shared_ptr<DynamicModel> make(const EntityDescription& entity);
    // An object for an existing record (the entity's factory).
    static std::shared_ptr<PersistentModel> makeForRecord(const EntityDescription& entity);

    // Requires: `field` names an attribute (or a relationship) of the entity.
    AttributeValue get(const QString& field) const;
    void set(const QString& field, AttributeValue value);
    std::shared_ptr<PersistentModel> one(const QString& field) const;
    void setOne(const QString& field, const std::shared_ptr<PersistentModel>& target);
    std::vector<std::shared_ptr<PersistentModel>> many(const QString& field) const;
    void setMany(const QString& field, const std::vector<std::shared_ptr<PersistentModel>>& targets);

private:
    explicit DynamicModel(const EntityDescription& entity);
    DynamicModel(const EntityDescription& entity, ForRecord tag);
    int index(const QString& field) const;
};

} // namespace qb::objectstore
