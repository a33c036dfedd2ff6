/*
 * Holds one record in memory: its attribute values, to-one links and to-many lists, with flags per
 * property for what is loaded and what has changed. Reads report the access, load what is missing
 * through the context, then answer from memory. Writes through a context tell it before and after
 * the change, keep the first original value and mark the object dirty. The public relationship
 * setters work out the difference and update both ends with rawSetOne and rawListChange, which
 * each touch one end only. An object without a context works on its own memory until linking it to
 * an object that has one brings it in.
 */
#include "PersistentModel.h"

#include "ContextState.h"
#include "ModelContext.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_set>

namespace qb::objectstore {

namespace {

// Serials start at 1 and grow through the whole process. linkTo compares them to decide which of
// two linked unsaved objects holds the other.
qint64 nextSerial()
{
    static std::atomic<qint64> last{0};
    return ++last;
}

} // namespace

// Gives -1, then -2, and so on. Negative keys are what isTemporary tests for, and 0 stays free to
// mean no key at all.
qint64 PersistentModel::newTemporaryKey()
{
    static std::atomic<qint64> last{0};
    return --last;
}

// A new object has no stored row behind it, so applyDefaults marks every property as loaded and
// reads do not go to the context.
PersistentModel::PersistentModel(const EntityDescription& entity)
    : entity_(&entity)
    , key_(newTemporaryKey())
    , serial_(nextSerial())
{
    applyDefaults();
}

// Starts with key 0 and nothing loaded, so first reads go to the context. loaded_ and changed_
// have one entry per property and are indexed by property directly, while values_ and relations_
// have entries only for their own kind, so go through stored() and slot() to reach them.
PersistentModel::PersistentModel(const EntityDescription& entity, ForRecord)
    : entity_(&entity)
    , key_(0)
    , serial_(nextSerial())
    , values_(static_cast<std::size_t>(entity.attributeCount()))
    , loaded_(static_cast<std::size_t>(entity.propertyCount()), false)
    , relations_(static_cast<std::size_t>(entity.relationshipCount()))
    , changed_(static_cast<std::size_t>(entity.propertyCount()), false)
{}

PersistentModel::~PersistentModel() = default;

void PersistentModel::applyDefaults()
{
    const int count = entity_->propertyCount();
    values_.assign(static_cast<std::size_t>(entity_->attributeCount()), AttributeValue());
    loaded_.assign(static_cast<std::size_t>(count), true);
    changed_.assign(static_cast<std::size_t>(count), false);
    // Cleared first because resize alone would keep the slots already there, with their links.
    relations_.clear();
    relations_.resize(static_cast<std::size_t>(entity_->relationshipCount()));
    // To-many properties get an empty list here, not an unset one: an unset list means not loaded,
    // and relatedList would ask the context for it.
    for (int i = 0; i < count; ++i) {
        const PropertyDescription& p = entity_->property(i);
        if (p.isAttribute())
            stored(static_cast<std::size_t>(i)) = p.defaultValue.make();
        else if (p.kind == PropertyDescription::Kind::toMany)
            slot(i).setList({});
    }
}

namespace {

// Lists shorter than this are searched; longer ones keep an index.
constexpr std::size_t kIndexedListLength = 64;

} // namespace

void PersistentModel::RelationshipSlot::append(Link link)
{
    Q_ASSERT(many);
    if (index) {
        // The position is the size before the push, so the entry must be made first: with 70
        // links, the new one is entered at 70. A link with a live object is entered under its
        // pointer, any other under its key, the same split that remove uses to find it.
        const std::size_t position = many->size();
        if (const auto object = link.object())
            index->byObject[object.get()] = position;
        else
            index->byKey[link.key] = position;
    }
    many->push_back(std::move(link));
}

// Short lists are searched and keep their order. From 64 links on, the first removal builds an
// index, which is then used even if the list shrinks below 64. Removal by index fills the gap with
// the last link, so it changes the order. A target that is not in the list changes nothing.
void PersistentModel::RelationshipSlot::remove(const PersistentModel* target)
{
    Q_ASSERT(many);
    std::vector<Link>& list = *many;
    if (!index && list.size() < kIndexedListLength) {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Link& l) { return links(l, target); });
        if (it != list.end())
            list.erase(it);
        return;
    }
    if (!index) {
        index = std::make_unique<ListIndex>();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (const auto object = list[i].object())
                index->byObject.emplace(object.get(), i);
            else
                index->byKey.emplace(list[i].key, i);
        }
    }
    const auto entryOf = [&](const Link& link) -> std::size_t& {
        const auto object = link.object();
        return object ? index->byObject[object.get()] : index->byKey[link.key];
    };
    std::optional<std::size_t> position;
    if (const auto found = index->byObject.find(target); found != index->byObject.end()) {
        position = found->second;
        // The entry goes before the list is touched, as the position it held is about to belong to
        // another link.
        index->byObject.erase(found);
    } else if (target && target->key_ != 0) {
        // Links that hold only a key are found here. Key 0 is left out because it stands for no
        // link.
        if (const auto byKey = index->byKey.find(target->key_); byKey != index->byKey.end()) {
            position = byKey->second;
            index->byKey.erase(byKey);
        }
    }
    if (!position)
        return;
    // With 100 links and position 3, the link at 99 moves to 3 and its entry changes from 99 to 3
    // before the end is popped. If the target is itself the last link, nothing moves, and writing
    // its entry would bring back the one just erased.
    if (*position + 1 != list.size()) {
        list[*position] = std::move(list.back());
        entryOf(list[*position]) = *position;
    }
    list.pop_back();
}

// Turns a property index into a position among the relationships alone, so the property must be a
// relationship.
PersistentModel::RelationshipSlot& PersistentModel::slot(int property)
{
    return relations_[static_cast<std::size_t>(entity_->relationshipOrdinal(property))];
}

const PersistentModel::RelationshipSlot& PersistentModel::slot(int property) const
{
    return relations_[static_cast<std::size_t>(entity_->relationshipOrdinal(property))];
}

// Checks only in builds with asserts on, and only for an object that has a context; otherwise it
// does nothing.
void PersistentModel::checkThread() const
{
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    if (const auto context = context_.lock())
        context->checkThread();
#endif
}

// Null if the object has no context or the context is gone. The pointer does not keep the context
// alive, as the lock taken here ends on return.
ModelContext* PersistentModel::modelContext() const
{
    const auto context = context_.lock();
    return context ? &context->facade : nullptr;
}

// Built anew from the current key on each call, so a copy taken before the key changes on saving
// still holds the temporary one.
PersistentIdentifier PersistentModel::persistentModelID() const
{
    return {entity_->name(), key_};
}

// An inserted or deleted object counts as changed even if no field was written.
bool PersistentModel::hasChanges() const
{
    return inserted_ || deleted_ || std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

// Returns a reference to the stored value, which a later write changes in place, so copy it if the
// old value is still needed. The access is reported before loading, so it counts even when the
// load fails.
const AttributeValue& PersistentModel::value(FieldIndex field) const
{
    const int property = field.value;
    Q_ASSERT(entity_->property(property).isAttribute());
    checkThread();
    ChangeHub::access(this, property);
    if (!loaded_[static_cast<std::size_t>(property)]) {
        // A load that fails leaves the field unread (and reported); it reads
        // as absent until a later read succeeds.
        if (const auto context = context_.lock())
            context->ensureAttributeLoaded(const_cast<PersistentModel&>(*this), property);
    }
    return stored(static_cast<std::size_t>(property));
}

// Must run before the new value is written and before changed_ is set, since that flag means the
// original is already kept. Going from 5 to 7 to 9 keeps 5, because the second call finds the flag
// set. Unsaved objects have no stored state to keep. For a to-one relationship the original is the
// key of the linked object.
void PersistentModel::keepOriginal(int property)
{
    const auto index = static_cast<std::size_t>(property);
    if (unsaved() || changed_[index])
        return;
    if (!original_)
        original_ =
            std::make_unique<std::vector<AttributeValue>>(static_cast<std::size_t>(entity_->propertyCount()));
    if (entity_->property(property).isAttribute())
        (*original_)[index] = stored(index);
    else
        (*original_)[index] = AttributeValue(currentKey(slot(property).one));
}

// Without a context the value is simply stored, with no notice, flag or undo step. With one, the
// order is willChange, keep the original, write, mark dirty, register undo, didChange.
void PersistentModel::setValue(FieldIndex field, AttributeValue newValue)
{
    const int property = field.value;
    const PropertyDescription& p = entity_->property(property);
    Q_ASSERT(p.isAttribute());
    Q_ASSERT_X(fitsType(newValue, p.type), "PersistentModel::setValue",
               "the value does not fit the field's type");
    Q_ASSERT_X(p.optional || !isAbsent(newValue), "PersistentModel::setValue",
               "a required field cannot be absent");
    // Asserts are gone in ordinary release builds, so there a value of the wrong type, or an
    // absent one for a required field, is dropped and the old value stays.
    if (!fitsType(newValue, p.type) || (!p.optional && isAbsent(newValue)))
        return;
    const auto context = context_.lock();
    if (!context) {
        stored(static_cast<std::size_t>(property)) = std::move(newValue);
        if (tombstone_)
            tombstone_->columns[static_cast<std::size_t>(property)].reset();
        return;
    }
    checkThread();
    // A copy, because the write below replaces the stored value and the undo step needs the old
    // one. Reading through value() also loads the field first, so keepOriginal does not record a
    // field that was never read.
    const AttributeValue old = value(property);
    if (old == newValue) {
        // Observers hear of every write; an unchanged value is not a change
        // to save or to undo.
        context->willChange(*this, property);
        context->didChange(*this, property);
        return;
    }
    context->willChange(*this, property);
    keepOriginal(property);
    stored(static_cast<std::size_t>(property)) = std::move(newValue);
    loaded_[static_cast<std::size_t>(property)] = true;
    changed_[static_cast<std::size_t>(property)] = true;
    // A record brought back by undo now has its own value for the field.
    if (tombstone_)
        tombstone_->columns[static_cast<std::size_t>(property)].reset();
    context->markDirty(*this);
    if (context->recordsUndo()) {
        // The undo step shares ownership of the object, so it can still run after others let go of
        // it. It calls setValue again, so undoing also tells observers and marks the object dirty.
        std::shared_ptr<PersistentModel> self = shared_from_this();
        context->registerUndo([self, property, old] { self->setValue(property, old); });
    }
    context->didChange(*this, property);
    context->spillIfLarge(*this, property);
}

} // namespace qb::objectstore

namespace qb::objectstore {

namespace {

// Finds the property at the other end of a relationship by its name in the destination entity, and
// hands back its index as well, since the raw setters need that.
const PropertyDescription& inverseOf(const EntityDescription& entity, const PropertyDescription& property,
                                     const EntityDescription& destination, int* index)
{
    Q_UNUSED(entity);
    *index = destination.indexOf(property.inverse);
    return destination.property(*index);
}

} // namespace

// A saved target is linked by key alone and looked up when read. An unsaved one is linked by
// pointer too, and is owned only if its serial is higher. If objects 5 and 9 link to each other, 5
// owns 9 but 9 does not own 5, so the pair does not keep itself alive. An object linked to itself
// is not owned by that link either.
PersistentModel::Link PersistentModel::linkTo(const std::shared_ptr<PersistentModel>& target) const
{
    if (!target)
        return {};
    if (!target->unsaved())
        return {target->key_, {}, nullptr};
    return {target->key_, target, target->serial_ > serial_ ? target : nullptr};
}

// A live object is compared by pointer, and the key decides only when there is none. A null target
// matches just the empty link.
bool PersistentModel::links(const Link& link, const PersistentModel* target)
{
    const auto object = link.object();
    if (!target)
        return !object && link.key == 0;
    return object ? object.get() == target : (link.key != 0 && link.key == target->key_);
}

// A live object wins over the key, so unsaved objects resolve without a lookup. With only a key,
// the result is null when there is no context to ask.
std::shared_ptr<PersistentModel> PersistentModel::resolve(const Link& link,
                                                          const PropertyDescription& property) const
{
    if (auto object = link.object())
        return object;
    if (link.key == 0)
        return nullptr;
    const auto context = context_.lock();
    if (!context)
        return nullptr;
    return context->objectFor(context->entityNamed(property.destination), link.key);
}

// If just one of the two has a context, the other is inserted into it. If neither has one, both
// stay without. Callers check sameContext first, so that objects of two contexts do not get this
// far.
void PersistentModel::joinContextOf(const std::shared_ptr<PersistentModel>& target)
{
    if (!target)
        return;
    const auto mine = context_.lock();
    const auto theirs = target->context_.lock();
    if (mine && !theirs)
        mine->insert(target);
    else if (!mine && theirs)
        theirs->insert(shared_from_this());
    Q_ASSERT_X(!mine || !theirs || mine == theirs, "PersistentModel",
               "objects of different contexts cannot be linked; look the object up by its identifier");
}

// An object without a context fits with any other, since it can still join, and a null target fits
// too.
bool PersistentModel::sameContext(const std::shared_ptr<PersistentModel>& target) const
{
    const auto mine = context_.lock();
    const auto theirs = target ? target->context_.lock() : nullptr;
    return !mine || !theirs || mine == theirs;
}

// Sets this end only; the caller must update the inverse, or the two ends disagree. It registers
// no undo step, as the public setter that started the change does that.
void PersistentModel::rawSetOne(int property, const std::shared_ptr<PersistentModel>& target)
{
    const auto context = context_.lock();
    // Loaded before keepOriginal, which would otherwise record an empty link as the original.
    if (context && !loaded_[static_cast<std::size_t>(property)])
        context->ensureRowLoaded(*this);
    if (context)
        context->willChange(*this, property);
    keepOriginal(property);
    slot(property).one = linkTo(target);
    loaded_[static_cast<std::size_t>(property)] = true;
    changed_[static_cast<std::size_t>(property)] = true;
    if (context) {
        context->markDirty(*this);
        if (target)
            context->noteLink(*this, property, *target);
        context->didChange(*this, property);
    }
}

// Adds or removes one link at this end only, leaving the inverse and the undo step to the caller.
// The property is marked as changed even when its list is not loaded.
void PersistentModel::rawListChange(int property, const std::shared_ptr<PersistentModel>& target, bool add)
{
    RelationshipSlot& list = slot(property);
    const auto context = context_.lock();
    if (list.many) {
        if (context)
            context->willChange(*this, property);
        // Callers add only what the other side did not link yet, and both
        // sides always agree, so no search for a duplicate is needed (it
        // would make bulk linking quadratic).
        if (add)
            list.append(linkTo(target));
        else
            list.remove(target.get());
    } else if (context) {
        // Not loaded: loading later merges in the unsaved change.
        context->willChange(*this, property);
    }
    changed_[static_cast<std::size_t>(property)] = true;
    if (context) {
        context->markDirty(*this);
        context->didChange(*this, property);
    }
}

std::shared_ptr<PersistentModel> PersistentModel::related(FieldIndex field) const
{
    const int property = field.value;
    Q_ASSERT(entity_->property(property).kind == PropertyDescription::Kind::toOne);
    checkThread();
    ChangeHub::access(this, property);
    // A to-one link comes in with its row, while relatedList loads each list by itself.
    if (!loaded_[static_cast<std::size_t>(property)]) {
        if (const auto context = context_.lock())
            context->ensureRowLoaded(const_cast<PersistentModel&>(*this));
    }
    return resolve(slot(property).one, entity_->property(property));
}

// Returns a new vector of owning pointers, so changing it does not touch the relationship. If the
// list could not be loaded, the result is empty.
std::vector<std::shared_ptr<PersistentModel>> PersistentModel::relatedList(FieldIndex field) const
{
    const int property = field.value;
    Q_ASSERT(entity_->property(property).kind == PropertyDescription::Kind::toMany);
    checkThread();
    ChangeHub::access(this, property);
    if (!slot(property).many) {
        if (const auto context = context_.lock())
            context->ensureListLoaded(const_cast<PersistentModel&>(*this), property);
    }
    std::vector<std::shared_ptr<PersistentModel>> out;
    if (const auto& list = slot(property).many) {
        out.reserve(list->size());
        for (const Link& link : *list) {
            // Links that do not resolve are skipped, so the result can be shorter than the stored
            // list.
            if (auto object = resolve(link, entity_->property(property)))
                out.push_back(std::move(object));
        }
    }
    return out;
}

// Unlinks the old partner, links the new one, then sets this end. In a one-to-one relationship
// with A linked to X and B to Y, setting A to Y clears X and B, then links Y and A to each other.
void PersistentModel::setRelated(FieldIndex field, const std::shared_ptr<PersistentModel>& target)
{
    const int property = field.value;
    const PropertyDescription& p = entity_->property(property);
    Q_ASSERT(p.kind == PropertyDescription::Kind::toOne);
    Q_ASSERT(!target || target->entity_->name() == p.destination);
    // A target from another context is ignored without a change.
    if (!sameContext(target))
        return;
    joinContextOf(target);
    const std::shared_ptr<PersistentModel> current = related(property);
    if (current == target)
        return;
    const auto self = shared_from_this();
    if (const auto context = context_.lock(); context && context->recordsUndo())
        context->registerUndo([self, property, current] { self->setRelated(property, current); });
    int inverseIndex = -1;
    // At least one of the two is set here, since two nulls were equal and returned above.
    const EntityDescription& destination =
        target ? *target->entity_ : (current ? *current->entity_ : *entity_);
    if (current || target) {
        const PropertyDescription& q = inverseOf(*entity_, p, destination, &inverseIndex);
        const bool inverseIsMany = q.kind == PropertyDescription::Kind::toMany;
        if (current) {
            if (inverseIsMany)
                current->rawListChange(inverseIndex, self, false);
            else
                current->rawSetOne(inverseIndex, nullptr);
        }
        if (target) {
            if (inverseIsMany) {
                target->rawListChange(inverseIndex, self, true);
            } else {
                // One-to-one: the target's former partner loses it.
                const auto former = target->related(inverseIndex);
                if (former && former != self)
                    former->rawSetOne(property, nullptr);
                target->rawSetOne(inverseIndex, self);
            }
        }
    }
    rawSetOne(property, target);
}

// Compares the old and new lists and updates the far end only for the difference. From A, B, C to
// B, C, D, only A and D are touched there. Null targets, objects of another context and repeats
// are left out, with the first of several repeats kept.
void PersistentModel::setRelatedList(FieldIndex field,
                                     const std::vector<std::shared_ptr<PersistentModel>>& targets)
{
    const int property = field.value;
    const PropertyDescription& p = entity_->property(property);
    Q_ASSERT(p.kind == PropertyDescription::Kind::toMany);
    std::vector<std::shared_ptr<PersistentModel>> wanted;
    std::unordered_set<const PersistentModel*> inWanted;
    for (const auto& target : targets) {
        Q_ASSERT(target && target->entity_->name() == p.destination);
        if (target && sameContext(target) && inWanted.insert(target.get()).second)
            wanted.push_back(target);
    }
    const std::vector<std::shared_ptr<PersistentModel>> current = relatedList(property);
    std::unordered_set<const PersistentModel*> inCurrent;
    for (const auto& object : current)
        inCurrent.insert(object.get());
    std::vector<std::shared_ptr<PersistentModel>> removed;
    std::vector<std::shared_ptr<PersistentModel>> added;
    for (const auto& object : current) {
        if (!inWanted.count(object.get()))
            removed.push_back(object);
    }
    for (const auto& object : wanted) {
        if (!inCurrent.count(object.get()))
            added.push_back(object);
    }
    // The comparison looks at members and not at order, so passing the same objects in a new order
    // changes nothing.
    if (removed.empty() && added.empty())
        return;

    const auto self = shared_from_this();
    // Joining can give this object its context, so it comes before the context is looked up below.
    for (const auto& object : added)
        joinContextOf(object);
    const auto context = context_.lock();
    if (context && context->recordsUndo())
        context->registerUndo([self, property, current] { self->setRelatedList(property, current); });
    // Without a context the entity comes from one of the objects. One is there, because having
    // both lists empty returned above.
    const EntityDescription& destination = context
                                               ? context->entityNamed(p.destination)
                                               : *(added.empty() ? removed.front() : added.front())->entity_;
    int inverseIndex = -1;
    const PropertyDescription& q = inverseOf(*entity_, p, destination, &inverseIndex);
    const bool manyToMany = q.kind == PropertyDescription::Kind::toMany;
    for (const auto& object : removed) {
        if (manyToMany) {
            object->rawListChange(inverseIndex, self, false);
            // In a many-to-many relationship neither end is a to-one link, so each pair added or
            // removed is reported to the context separately.
            if (context)
                context->recordJoinChange(self, property, object, false);
        } else {
            object->rawSetOne(inverseIndex, nullptr);
        }
    }
    for (const auto& object : added) {
        if (manyToMany) {
            object->rawListChange(inverseIndex, self, true);
            if (context)
                context->recordJoinChange(self, property, object, true);
        } else {
            // The object leaves the list it was in before.
            const auto former = object->related(inverseIndex);
            // Only the former owner's list is changed here; the object's own link is replaced just
            // below, so it does not need clearing first.
            if (former && former != self)
                former->rawListChange(property, object, false);
            object->rawSetOne(inverseIndex, self);
        }
    }
    if (context)
        context->willChange(*this, property);
    // Rebuilt in full from the wanted objects, so the list takes the caller's order once any
    // member has changed.
    std::vector<Link> links;
    links.reserve(wanted.size());
    for (const auto& object : wanted)
        links.push_back(linkTo(object));
    slot(property).setList(std::move(links));
    changed_[static_cast<std::size_t>(property)] = true;
    if (context) {
        context->markDirty(*this);
        context->didChange(*this, property);
    }
}

// Passes the whole list to setRelatedList, which takes care of the far end and undo. Each call
// walks the full list, so adding many objects is cheaper with one setRelatedList call. A target
// already in the list changes nothing.
void PersistentModel::addRelated(FieldIndex field, const std::shared_ptr<PersistentModel>& target)
{
    const int property = field.value;
    auto list = relatedList(property);
    if (std::find(list.begin(), list.end(), target) != list.end())
        return;
    list.push_back(target);
    setRelatedList(property, list);
}

// Works through setRelatedList too, so the removed object's own end is updated as well. A target
// that is not in the list is ignored.
void PersistentModel::removeRelated(FieldIndex field, const std::shared_ptr<PersistentModel>& target)
{
    const int property = field.value;
    auto list = relatedList(property);
    const auto it = std::find(list.begin(), list.end(), target);
    if (it == list.end())
        return;
    list.erase(it);
    setRelatedList(property, list);
}

} // namespace qb::objectstore
