#pragma once

#include "AttributeValue.h"
#include "PersistentIdentifier.h"
#include "Schema.h"

#include <QList>

#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qb::objectstore {

class ContextState;
class ModelContext;

namespace fields {
template <typename T>
struct Storage;
template <typename T>
struct Declared;
} // namespace fields

// A field's index in its entity's declaration order. Model classes name
// their fields with a scoped enumeration (`enum class Field`), which this
// takes as it is; a plain int works too.
struct FieldIndex {
    int value;
    constexpr FieldIndex(int index)
        : value(index)
    {}
    template <typename E>
    requires std::is_enum_v<E>
    constexpr FieldIndex(E field)
        : value(static_cast<int>(field))
    {}
};

// The base of every model class: an object bound to one record of its
// entity. It keeps no copy of its values outside its backing data (the
// record as loaded into its context, or a fresh record of its own while it
// belongs to no context).
//
// Model classes declare their stored fields as an EntityDescription and
// read and write them through the protected accessors below, by the field's
// index in declaration order. Every read registers an access with the
// context's change hub (for observers) and every write announces the field
// as changed; writes keep both sides of a relationship in step and, when
// the context has an undo manager, record how to undo them.
//
// Objects are shared (std::shared_ptr) and compared by identity: two objects
// are equal only when they are the same object, which within one context
// means the same record. Use an object only on the thread of its context;
// pass records to other contexts by persistentModelID().
class PersistentModel : public std::enable_shared_from_this<PersistentModel> {
public:
    virtual ~PersistentModel();
    PersistentModel(const PersistentModel&) = delete;
    PersistentModel& operator=(const PersistentModel&) = delete;

    const EntityDescription& entityDescription() const { return *entity_; }
    // The context the object belongs to; nullptr before it joins one (or
    // after that context is gone).
    ModelContext* modelContext() const;
    // The record's identifier; temporary until the object is first saved.
    PersistentIdentifier persistentModelID() const;
    // True once the object was deleted from its context (saved or not), or
    // its record was found deleted by another context or process. The
    // accessors of a deleted object give their fallbacks (absent values, no
    // links) unless it holds unsaved changes, which saving then reports as a
    // conflict.
    bool isDeleted() const { return deleted_ || vanished_; }
    // True while the object holds changes its context has not saved.
    bool hasChanges() const;

protected:
    // A new object: every stored field takes its default, in declaration
    // order, without telling any observer.
    explicit PersistentModel(const EntityDescription& entity);
    // An object for an existing record; the store fills it (used by the
    // entity's factory).
    struct ForRecord {};
    PersistentModel(const EntityDescription& entity, ForRecord);

    // Attributes. Requires: `property` is an attribute of this entity and
    // (for writes) the value fits its type.
    const AttributeValue& value(FieldIndex property) const;
    void setValue(FieldIndex property, AttributeValue value);

    template <typename T>
    T valueAs(FieldIndex property) const
    {
        const AttributeValue& stored = value(property);
        if (const T* typed = std::get_if<T>(&stored))
            return *typed;
        return T{};
    }
    template <typename T>
    std::optional<T> optionalValueAs(FieldIndex property) const
    {
        const AttributeValue& stored = value(property);
        if (const T* typed = std::get_if<T>(&stored))
            return *typed;
        return std::nullopt;
    }
    template <typename T>
    void setOptionalValue(FieldIndex property, const std::optional<T>& newValue)
    {
        setValue(property, newValue ? AttributeValue(*newValue) : AttributeValue());
    }

    // A field declared with ModelFields.h, read and written as its declared
    // type (std::optional<V> for an optional field).
    template <typename T>
    T fieldValue(FieldIndex property) const
    {
        using Declared = fields::Declared<T>;
        using Storage = fields::Storage<typename Declared::Value>;
        const AttributeValue& stored = value(property);
        if constexpr (Declared::optional) {
            if (!Storage::isStored(stored))
                return std::nullopt;
        }
        return Storage::fromStored(stored);
    }
    template <typename T>
    void setFieldValue(FieldIndex property, const T& newValue)
    {
        using Declared = fields::Declared<T>;
        using Storage = fields::Storage<typename Declared::Value>;
        if constexpr (Declared::optional)
            setValue(property, newValue ? Storage::toStored(*newValue) : AttributeValue());
        else
            setValue(property, Storage::toStored(newValue));
    }

    // To-one relationships: the related object or nullptr.
    std::shared_ptr<PersistentModel> related(FieldIndex property) const;
    void setRelated(FieldIndex property, const std::shared_ptr<PersistentModel>& target);
    template <typename T>
    std::shared_ptr<T> relatedAs(FieldIndex property) const
    {
        return std::static_pointer_cast<T>(related(property));
    }

    // To-many relationships: the related objects in no particular order,
    // without duplicates. Setting replaces the whole list.
    std::vector<std::shared_ptr<PersistentModel>> relatedList(FieldIndex property) const;
    void setRelatedList(FieldIndex property, const std::vector<std::shared_ptr<PersistentModel>>& targets);
    void addRelated(FieldIndex property, const std::shared_ptr<PersistentModel>& target);
    void removeRelated(FieldIndex property, const std::shared_ptr<PersistentModel>& target);
    template <typename T>
    QList<std::shared_ptr<T>> relatedListAs(FieldIndex property) const
    {
        QList<std::shared_ptr<T>> out;
        for (const auto& object : relatedList(property))
            out.push_back(std::static_pointer_cast<T>(object));
        return out;
    }
    template <typename T>
    void setRelatedListOf(FieldIndex property, const QList<std::shared_ptr<T>>& targets)
    {
        setRelatedList(property,
                       std::vector<std::shared_ptr<PersistentModel>>(targets.begin(), targets.end()));
    }

private:
    friend class ContextState;
    friend class ModelContext;
    friend class PredicateEngine;
    friend class SaveTransaction;

    // A link to another record. `key` is the target's primary key (negative
    // while it is unsaved). While the target is unsaved no store row can
    // bring it back, so the link also points at it: weakly in general, and
    // strongly (owning it) only when the target was made after the object
    // that links to it. Ownership thus always runs from older to newer
    // objects and can never form a cycle, while the common
    // `parent->add(Child::make())` keeps its new child alive.
    struct Link {
        qint64 key = 0;
        std::weak_ptr<PersistentModel> target;
        std::shared_ptr<PersistentModel> owned;
        std::shared_ptr<PersistentModel> object() const { return owned ? owned : target.lock(); }
    };
    // Where each member of a long list sits in it, so that removing one
    // costs no search: by target object for links that hold one, by key for
    // the others (as links() tells a member).
    struct ListIndex {
        std::unordered_map<const PersistentModel*, std::size_t> byObject;
        std::unordered_map<qint64, std::size_t> byKey;
    };
    // A relationship's state: for to-one, `one`; for to-many, `many` once
    // loaded (nothing until first read). `many` is replaced only through
    // setList(), which drops the index; the index is made when a long list
    // first loses a member.
    struct RelationshipSlot {
        Link one;
        std::optional<std::vector<Link>> many;
        std::unique_ptr<ListIndex> index;

        void setList(std::vector<Link> links)
        {
            many = std::move(links);
            index.reset();
        }
        // Appends a member the list does not hold yet.
        void append(Link link);
        // Removes the member that links to `target`, if any. Short lists
        // keep their order; long ones move their last member into the gap.
        void remove(const PersistentModel* target);
    };

    // The value an attribute holds in memory. Requires: `property` is an
    // attribute of the entity.
    AttributeValue& stored(std::size_t property)
    {
        return values_[static_cast<std::size_t>(entity_->attributeOrdinal(static_cast<int>(property)))];
    }
    const AttributeValue& stored(std::size_t property) const
    {
        return values_[static_cast<std::size_t>(entity_->attributeOrdinal(static_cast<int>(property)))];
    }
    AttributeValue& stored(int property) { return stored(static_cast<std::size_t>(property)); }
    const AttributeValue& stored(int property) const { return stored(static_cast<std::size_t>(property)); }

    // Temporary keys of unsaved objects: negative and unique in the process.
    static qint64 newTemporaryKey();
    void applyDefaults();
    RelationshipSlot& slot(int property);
    const RelationshipSlot& slot(int property) const;
    // Asserts (in debug builds) that the object is used on its context's thread.
    void checkThread() const;

    // Whether no row holds the object yet: new, or deleted and brought back.
    bool unsaved() const { return key_ < 0 || inserted_; }
    Link linkTo(const std::shared_ptr<PersistentModel>& target) const;
    // The key a link stands for now (an unsaved target gets one at save).
    static qint64 currentKey(const Link& link)
    {
        const auto object = link.object();
        return object ? object->key_ : link.key;
    }
    static bool links(const Link& link, const PersistentModel* target);
    std::shared_ptr<PersistentModel> resolve(const Link& link, const PropertyDescription& property) const;
    // Brings a new object into the context of the other, as linking does.
    void joinContextOf(const std::shared_ptr<PersistentModel>& target);
    bool sameContext(const std::shared_ptr<PersistentModel>& target) const;
    // Keeps the value a field had in the store before its first unsaved
    // change, which a save compares with the store's value to find
    // conflicting writes of other contexts.
    void keepOriginal(int property);
    // One side of a link changed as the other side's upkeep: announced and
    // marked, but not recorded for undo (undoing the other side restores it).
    void rawSetOne(int property, const std::shared_ptr<PersistentModel>& target);
    void rawListChange(int property, const std::shared_ptr<PersistentModel>& target, bool add);

    struct DeletedRecord;

    const EntityDescription* entity_;
    std::weak_ptr<ContextState> context_;
    qint64 key_;
    qint64 serial_;                           // creation order, for link ownership
    qint64 version_ = 0;                      // the row's Z_OPT as last read; 0 when not read
    std::vector<AttributeValue> values_;      // by attribute ordinal; read through stored()
    std::vector<bool> loaded_;                // attributes read from the row so far
    std::vector<RelationshipSlot> relations_; // by relationship order
    std::vector<bool> changed_;               // fields written since the last save
    // By property: the stored value (for a to-one link, the target's key) of
    // each changed field as this context last read it.
    std::unique_ptr<std::vector<AttributeValue>> original_;
    // What a saved deletion removed from the store, for bringing the record
    // back exactly (undo); set from the deleting commit until it returns.
    std::shared_ptr<DeletedRecord> tombstone_;
    bool inserted_ = false; // joined a context and not yet saved
    bool dirty_ = false;    // in its context's set of unsaved objects
    bool deleted_ = false;
    // Its deletion was recorded for undo: a save keeps what it removes
    // (tombstone_, files included), whatever the registration is by then.
    bool deletionRecorded_ = false;
    bool vanished_ = false; // another context or process deleted the record
};

} // namespace qb::objectstore
