#include "ModelContext.h"

#include "ContextState.h"
#include "ModelContainer.h"
#include "PredicateEngine.h"

#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcObjectStore, "qb.objectstore")

namespace qb::objectstore {

namespace {

AttributeValue readColumn(const SqliteDatabase::Statement& row, int column, const PropertyDescription& p,
                          const ExternalStorage& external)
{
    if (row.isNull(column))
        return {};
    switch (p.type) {
    case AttributeType::uuid: {
        const QByteArray bytes = row.blob(column);
        if (bytes.size() != 16)
            return {};
        return QUuid::fromRfc4122(bytes);
    }
    case AttributeType::string:
        return row.text(column);
    case AttributeType::boolean:
        return row.int64(column) != 0;
    case AttributeType::integer64:
        return row.int64(column);
    case AttributeType::double_:
        return row.real(column);
    case AttributeType::decimal: {
        const QString text = row.text(column);
        const std::optional<Decimal> value = Decimal::fromString(text);
        if (!value || value->isNaN()) {
            qCWarning(lcObjectStore) << "A stored decimal is not readable and reads as absent:" << p.name;
            return {};
        }
        return *value;
    }
    case AttributeType::date:
        return Date(row.real(column));
    case AttributeType::binary: {
        const QByteArray bytes = row.blob(column);
        if (!p.externalStorage)
            return bytes;
        QString problem;
        std::optional<QByteArray> value = external.decode(bytes, &problem);
        if (!value) {
            qCWarning(lcObjectStore).noquote() << "Data stored outside the row is missing for" << p.name
                                               << "and reads as absent:" << problem;
            return {};
        }
        return *value;
    }
    }
    return {};
}

// A required field that reads absent (a damaged row) takes its default.
AttributeValue orDefault(AttributeValue value, const PropertyDescription& p)
{
    if (isAbsent(value) && !p.optional)
        return p.defaultValue.make();
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// ContextState

ContextState::ContextState(ModelContainer& owner, ModelContext& facadeIn,
                           std::unique_ptr<SqliteDatabase> database)
    : container(owner)
    , facade(facadeIn)
    , db(std::move(database))
    , layout(owner.schema(), owner.entityNumbers())
{}

ContextState::~ContextState()
{
    // Objects that outlive the context keep their loaded values; drop the
    // strong links among unsaved ones so they can be freed.
    for (const auto& object : dirty) {
        for (auto& slot : object->relations_) {
            slot.one.strong.reset();
            if (slot.many) {
                for (auto& link : *slot.many)
                    link.strong.reset();
            }
        }
    }
}

const EntityDescription& ContextState::entityNamed(const QString& name) const
{
    const EntityDescription* entity = container.schema().entity(name);
    Q_ASSERT(entity);
    return *entity;
}

std::shared_ptr<PersistentModel> ContextState::registered(const EntityDescription& entity, qint64 key) const
{
    const auto it = registry_.find(Key{&entity, key});
    return it == registry_.end() ? nullptr : it->second.lock();
}

void ContextState::registerObject(const Object& object)
{
    registry_[Key{object->entity_, object->key_}] = object;
    // Drop entries of objects nobody holds any more, now and then.
    if (registry_.size() >= sweepAt_) {
        std::erase_if(registry_, [](const auto& entry) { return entry.second.expired(); });
        sweepAt_ = std::max<std::size_t>(1024, registry_.size() * 2);
    }
}

void ContextState::forget(const PersistentModel& object)
{
    const auto it = registry_.find(Key{object.entity_, object.key_});
    if (it != registry_.end() && (it->second.expired() || it->second.lock().get() == &object))
        registry_.erase(it);
}

ContextState::Object ContextState::objectFor(const EntityDescription& entity, qint64 key)
{
    if (auto object = registered(entity, key))
        return object;
    if (key <= 0)
        return nullptr;
    Object object = entity.makeForRecord();
    object->context_ = weak_from_this();
    object->key_ = key;
    registerObject(object);
    return object;
}

void ContextState::markDirty(PersistentModel& object)
{
    dirty.insert(object.shared_from_this());
    scheduleAutosave();
}

void ContextState::ensureRowLoaded(PersistentModel& object)
{
    const EntityDescription& entity = *object.entity_;
    if (object.key_ <= 0 || brokenConnection) {
        std::fill(object.loaded_.begin(), object.loaded_.end(), true);
        return;
    }
    QStringList columns;
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (object.loaded_[static_cast<std::size_t>(i)] || p.kind == PropertyDescription::Kind::toMany ||
            (p.isAttribute() && p.loadsLazily))
            continue;
        columns << entity.column(i);
        properties.push_back(i);
    }
    if (properties.empty())
        return;
    auto statement = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                    .arg(columns.join(QStringLiteral(", ")), entity.tableName()));
    if (!statement) {
        qCWarning(lcObjectStore).noquote() << statement.error().description();
        return;
    }
    statement->bindInt64(1, object.key_);
    const bool found = statement->step();
    if (!found)
        qCWarning(lcObjectStore).noquote() << "No stored record for" << object.persistentModelID().toString();
    for (std::size_t c = 0; c < properties.size(); ++c) {
        const int i = properties[c];
        const PropertyDescription& p = entity.property(i);
        if (p.isAttribute()) {
            object.values_[static_cast<std::size_t>(i)] =
                orDefault(found ? readColumn(*statement, static_cast<int>(c), p, container.externalStorage())
                                : AttributeValue(),
                          p);
        } else {
            const qint64 target =
                found && !statement->isNull(static_cast<int>(c)) ? statement->int64(static_cast<int>(c)) : 0;
            object.slot(i).one = PersistentModel::Link{target, nullptr};
        }
        object.loaded_[static_cast<std::size_t>(i)] = true;
    }
}

void ContextState::ensureAttributeLoaded(PersistentModel& object, int property)
{
    const PropertyDescription& p = object.entity_->property(property);
    if (!p.loadsLazily || object.key_ <= 0 || brokenConnection) {
        ensureRowLoaded(object);
        object.loaded_[static_cast<std::size_t>(property)] = true;
        return;
    }
    auto statement = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                    .arg(object.entity_->column(property), object.entity_->tableName()));
    AttributeValue value;
    if (statement) {
        statement->bindInt64(1, object.key_);
        if (statement->step())
            value = readColumn(*statement, 0, p, container.externalStorage());
    } else {
        qCWarning(lcObjectStore).noquote() << statement.error().description();
    }
    object.values_[static_cast<std::size_t>(property)] = orDefault(std::move(value), p);
    object.loaded_[static_cast<std::size_t>(property)] = true;
}

bool ContextState::joinMembership(const PersistentModel& owner, int property, const PersistentModel& target,
                                  bool stored) const
{
    const PropertyDescription& p = owner.entity_->property(property);
    bool member = stored;
    for (const JoinChange& change : joinChanges) {
        const PropertyDescription& cp = change.owner->entity_->property(change.property);
        const bool forward =
            change.owner.get() == &owner && change.property == property && change.target.get() == &target;
        const bool backward = change.owner.get() == &target && change.target.get() == &owner &&
                              cp.name == p.inverse && cp.destination == owner.entity_->name();
        if (forward || backward)
            member = change.added;
    }
    return member;
}

void ContextState::ensureListLoaded(PersistentModel& object, int property)
{
    const EntityDescription& entity = *object.entity_;
    const PropertyDescription& p = entity.property(property);
    const EntityDescription& destination = entityNamed(p.destination);
    const int inverse = destination.indexOf(p.inverse);
    std::vector<qint64> keys;
    if (object.key_ > 0 && !brokenConnection) {
        QString sql;
        if (layout.isManyToMany(p)) {
            bool owner = false;
            const StoreLayout::JoinTable join = layout.joinTable(entity, p, &owner);
            sql = owner ? QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                              .arg(join.destinationColumn, join.table, join.ownerColumn)
                        : QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                              .arg(join.ownerColumn, join.table, join.destinationColumn);
        } else {
            sql = QStringLiteral("SELECT Z_PK FROM %1 WHERE %2 = ?")
                      .arg(destination.tableName(), EntityDescription::columnName(p.inverse));
        }
        auto statement = db->cached(sql);
        if (statement) {
            statement->bindInt64(1, object.key_);
            while (statement->step())
                keys.push_back(statement->int64(0));
        } else {
            qCWarning(lcObjectStore).noquote() << statement.error().description();
        }
    }

    std::vector<PersistentModel::Link> links;
    // Held until the list is built, so no object is freed (and its address
    // reused) while it still counts as seen.
    std::vector<Object> seen;
    const auto add = [&](const Object& target) {
        if (!target || target->deleted_ || std::find(seen.begin(), seen.end(), target) != seen.end())
            return;
        seen.push_back(target);
        links.push_back(PersistentModel::linkTo(target));
    };
    if (layout.isManyToMany(p)) {
        for (const qint64 key : keys) {
            Object target = objectFor(destination, key);
            if (target && joinMembership(object, property, *target, true))
                add(target);
        }
        // Links this context added and has not saved yet.
        for (const JoinChange& change : joinChanges) {
            const bool forward = change.owner.get() == &object && change.property == property;
            const bool backward = change.target.get() == &object && change.owner->entity_ == &destination &&
                                  change.owner->entity_->property(change.property).name == p.inverse;
            const Object other = forward ? change.target : (backward ? change.owner : nullptr);
            if (other && joinMembership(object, property, *other, false))
                add(other);
        }
    } else {
        // The to-one side holds the link; an unsaved change of it wins over
        // the stored column.
        for (const qint64 key : keys) {
            Object target = objectFor(destination, key);
            if (!target)
                continue;
            if (target->loaded_[static_cast<std::size_t>(inverse)] &&
                !PersistentModel::links(target->slot(inverse).one, &object))
                continue;
            add(target);
        }
        for (const Object& candidate : dirty) {
            if (candidate->entity_ == &destination && candidate->loaded_[static_cast<std::size_t>(inverse)] &&
                PersistentModel::links(candidate->slot(inverse).one, &object))
                add(candidate);
        }
    }
    object.slot(property).many = std::move(links);
}

void ContextState::willChange(PersistentModel& object, int property)
{
    hub.willChange.notify(ChangeHub::Change{&object, property});
}

void ContextState::didChange(PersistentModel& object, int property)
{
    hub.didChange.notify(ChangeHub::Change{&object, property});
}

void ContextState::registerUndo(std::function<void()> action)
{
    if (undo && undo->isUndoRegistrationEnabled())
        undo->registerUndo(std::move(action));
}

void ContextState::scheduleAutosave()
{
    if (!autosave || autosaveScheduled || !QCoreApplication::instance())
        return;
    autosaveScheduled = true;
    std::weak_ptr<ContextState> weak = weak_from_this();
    QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
        if (const auto state = weak.lock()) {
            state->autosaveScheduled = false;
            if (state->autosave && state->hasChanges()) {
                if (const auto error = state->save())
                    qCWarning(lcObjectStore).noquote()
                        << "Saving automatically failed:" << error->description();
            }
        }
    });
}

void ContextState::insert(const Object& object)
{
    if (!object)
        return;
    const auto current = object->context_.lock();
    if (current.get() == this) {
        if (object->deleted_)
            object->deleted_ = false;
        return;
    }
    Q_ASSERT_X(!current, "ModelContext::insert", "the object belongs to another context");
    if (current)
        return;
    object->context_ = weak_from_this();
    object->inserted_ = true;
    object->deleted_ = false;
    if (object->key_ >= 0)
        object->key_ = PersistentModel::newTemporaryKey(); // a record deleted and saved, coming back
    std::fill(object->loaded_.begin(), object->loaded_.end(), true);
    std::fill(object->changed_.begin(), object->changed_.end(), true);
    for (auto& slot : object->relations_) {
        if (!slot.many)
            slot.many.emplace();
    }
    registerObject(object);
    dirty.insert(object);
    registerUndoFor(object, [](ContextState& state, const Object& target) { state.remove(target); });
    // New objects linked to this one join too; many-to-many links made
    // before the insertion are recorded for the save.
    const EntityDescription& entity = *object->entity_;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toOne) {
            if (const auto& target = object->slot(i).one.strong; target && !target->context_.lock())
                insert(target);
        } else if (p.kind == PropertyDescription::Kind::toMany) {
            const std::vector<PersistentModel::Link> links = *object->slot(i).many;
            for (const auto& link : links) {
                Object target = link.strong;
                if (target && !target->context_.lock())
                    insert(target);
                if (layout.isManyToMany(p)) {
                    if (!target)
                        target = object->resolve(link, p);
                    if (target)
                        joinChanges.push_back({object, i, target, true});
                }
            }
        }
    }
    scheduleAutosave();
}

void ContextState::remove(const Object& object)
{
    if (!object || object->deleted_ || object->context_.lock().get() != this)
        return;
    const EntityDescription& entity = *object->entity_;
    // Cascades first: the deleted objects drop their links back to this one.
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (!p.isRelationship() || p.deleteRule != DeleteRule::cascade)
            continue;
        if (p.kind == PropertyDescription::Kind::toOne) {
            if (auto target = object->related(i))
                remove(target);
        } else {
            for (const auto& target : object->relatedList(i))
                remove(target);
        }
    }
    // Then every remaining link is cleared on both sides.
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toOne)
            object->setRelated(i, nullptr);
        else if (p.kind == PropertyDescription::Kind::toMany)
            object->setRelatedList(i, {});
    }
    object->deleted_ = true;
    dirty.insert(object);
    // Registered last so that undoing runs it first: the object is back
    // before its links are restored.
    registerUndoFor(object, [](ContextState& state, const Object& target) { state.restore(target); });
    scheduleAutosave();
}

void ContextState::restore(const Object& object)
{
    if (registered(*object->entity_, object->key_) == object) {
        object->deleted_ = false;
    } else {
        // The deletion was saved: the object comes back as a new record.
        object->context_.reset();
        object->key_ = PersistentModel::newTemporaryKey();
        object->deleted_ = false;
        insert(object);
        return; // insert() records how to undo it
    }
    registerUndoFor(object, [](ContextState& state, const Object& target) { state.remove(target); });
}

void ContextState::registerUndoFor(const Object& object,
                                   std::function<void(ContextState&, const Object&)> action)
{
    std::weak_ptr<ContextState> weakSelf = weak_from_this();
    std::weak_ptr<PersistentModel> weakObject = object;
    registerUndo([weakSelf, weakObject, action = std::move(action)] {
        const auto state = weakSelf.lock();
        const auto target = weakObject.lock();
        if (state && target)
            action(*state, target);
    });
}

void ContextState::rollback()
{
    for (const Object& object : std::vector<Object>(dirty.begin(), dirty.end())) {
        if (object->inserted_) {
            forget(*object);
            object->context_.reset();
            object->inserted_ = false;
            object->deleted_ = false;
            continue;
        }
        object->deleted_ = false;
        for (std::size_t i = 0; i < object->changed_.size(); ++i) {
            if (object->changed_[i]) {
                object->changed_[i] = false;
                object->loaded_[i] = false;
            }
        }
    }
    dirty.clear();
    joinChanges.clear();
    // Loaded lists may hold unsaved links; they load again when read.
    for (auto& [key, weak] : registry_) {
        if (const auto object = weak.lock()) {
            for (auto& slot : object->relations_) {
                if (slot.many)
                    slot.many.reset();
            }
        }
    }
    if (undo)
        undo->removeAllActions();
}

std::optional<StoreError> ContextState::save()
{
    if (brokenConnection)
        return brokenConnection;
    if (!hasChanges())
        return std::nullopt;

    std::vector<Object> inserts;
    std::vector<Object> updates;
    std::vector<Object> deletes;
    std::vector<Object> dropped; // inserted and deleted again before any save
    for (const Object& object : dirty) {
        if (object->deleted_)
            (object->inserted_ ? dropped : deletes).push_back(object);
        else if (object->inserted_)
            inserts.push_back(object);
        else if (object->hasChanges())
            updates.push_back(object);
    }
    // A stable order: by entity, then key, so saves are reproducible.
    const auto byKey = [](const Object& a, const Object& b) {
        return a->entity_ != b->entity_ ? a->entity_->name() < b->entity_->name() : a->key_ > b->key_;
    };
    std::sort(inserts.begin(), inserts.end(), byKey);

    std::vector<QString> newFiles;
    std::vector<QString> obsoleteFiles;
    std::vector<std::pair<Object, qint64>> temporaryKeys;
    const ExternalStorage& external = container.externalStorage();

    if (auto error = db->execute(QStringLiteral("BEGIN IMMEDIATE")))
        return error;

    const auto fail = [&](StoreError error) -> std::optional<StoreError> {
        db->execute(QStringLiteral("ROLLBACK"));
        for (const QString& file : newFiles)
            external.remove(file);
        for (auto& [object, key] : temporaryKeys) {
            forget(*object);
            object->key_ = key;
            registerObject(object);
        }
        qCWarning(lcObjectStore).noquote() << "Saving failed; the changes are kept:" << error.description();
        return error;
    };
    const auto sqlError = [&](const std::optional<StoreError>& error) {
        return fail(error ? *error : db->lastError());
    };

    // Permanent keys for new records: one more than the highest ever given.
    {
        QHash<const EntityDescription*, qint64> next;
        for (const Object& object : inserts) {
            const EntityDescription* entity = object->entity_;
            if (!next.contains(entity)) {
                auto statement = db->cached(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_ENT = ?"));
                if (!statement)
                    return fail(statement.error());
                statement->bindInt64(1, layout.entityNumber(entity->name()));
                qint64 max = statement->step() ? statement->int64(0) : 0;
                // Never below what the table holds, whatever Z_MAX says.
                auto highest =
                    db->cached(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(entity->tableName()));
                if (!highest)
                    return fail(highest.error());
                if (highest->step())
                    max = std::max(max, highest->int64(0));
                next.insert(entity, max);
            }
            const qint64 key = ++next[entity];
            temporaryKeys.emplace_back(object, object->key_);
            forget(*object);
            object->key_ = key;
            registerObject(object);
        }
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            auto statement = db->cached(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_ENT = ?"));
            if (!statement)
                return fail(statement.error());
            statement->bindInt64(1, it.value());
            statement->bindInt64(2, layout.entityNumber(it.key()->name()));
            statement->step();
            if (statement->error())
                return fail(*statement->error());
        }
    }

    // Binds one field's value in its stored form; a large value of a field
    // stored outside the row is written to its file first.
    const auto bindField = [&](SqliteDatabase::Statement& statement, int index, const PersistentModel& object,
                               int property) -> std::optional<StoreError> {
        const PropertyDescription& p = object.entity_->property(property);
        if (p.kind == PropertyDescription::Kind::toOne) {
            const PersistentModel::Link& link = object.slot(property).one;
            const bool gone = link.strong && link.strong->deleted_;
            const qint64 key = gone ? 0 : PersistentModel::currentKey(link);
            if (key > 0)
                statement.bindInt64(index, key);
            else
                statement.bindNull(index);
            return std::nullopt;
        }
        const AttributeValue& value = object.values_[static_cast<std::size_t>(property)];
        if (p.externalStorage && std::holds_alternative<QByteArray>(value)) {
            auto encoded = external.encode(std::get<QByteArray>(value));
            if (!encoded)
                return encoded.error();
            if (!encoded->file.isEmpty())
                newFiles.push_back(encoded->file);
            statement.bindBlob(index, encoded->column);
            return std::nullopt;
        }
        PredicateEngine::bind(statement, index, value);
        return std::nullopt;
    };
    // Files the stored values of these fields refer to, before they change.
    const auto collectFiles = [&](const PersistentModel& object,
                                  const std::vector<int>& properties) -> std::optional<StoreError> {
        QStringList columns;
        for (int property : properties)
            columns << object.entity_->column(property);
        if (columns.isEmpty())
            return std::nullopt;
        auto statement =
            db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                           .arg(columns.join(QStringLiteral(", ")), object.entity_->tableName()));
        if (!statement)
            return statement.error();
        statement->bindInt64(1, object.key_);
        if (statement->step()) {
            for (int c = 0; c < columns.size(); ++c) {
                if (auto file = ExternalStorage::referencedFile(statement->blob(c)))
                    obsoleteFiles.push_back(*file);
            }
        }
        return statement->error();
    };
    const auto externalProperties = [](const EntityDescription& entity,
                                       const std::vector<bool>* onlyChanged) {
        std::vector<int> properties;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (entity.property(i).externalStorage &&
                (!onlyChanged || (*onlyChanged)[static_cast<std::size_t>(i)]))
                properties.push_back(i);
        }
        return properties;
    };

    // Deleted records, with their links in join tables.
    for (const Object& object : deletes) {
        const EntityDescription& entity = *object->entity_;
        if (auto error = collectFiles(*object, externalProperties(entity, nullptr)))
            return fail(*error);
        auto statement = db->cached(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(entity.tableName()));
        if (!statement)
            return fail(statement.error());
        statement->bindInt64(1, object->key_);
        statement->step();
        if (statement->error())
            return fail(*statement->error());
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (!layout.isManyToMany(entity.property(i)))
                continue;
            bool owner = false;
            const StoreLayout::JoinTable join = layout.joinTable(entity, entity.property(i), &owner);
            auto unlink = db->cached(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                         .arg(join.table, owner ? join.ownerColumn : join.destinationColumn));
            if (!unlink)
                return fail(unlink.error());
            unlink->bindInt64(1, object->key_);
            unlink->step();
            if (unlink->error())
                return fail(*unlink->error());
        }
    }

    // New records, every stored column at once; one statement per entity,
    // held for the whole loop rather than looked up by its text per row.
    struct InsertShape {
        SqliteDatabase::Statement statement;
        std::vector<int> properties;
    };
    std::unordered_map<const EntityDescription*, InsertShape> insertShapes;
    for (const Object& object : inserts) {
        const EntityDescription& entity = *object->entity_;
        auto found = insertShapes.find(&entity);
        if (found == insertShapes.end()) {
            std::vector<int> properties;
            QStringList columns = {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
            for (int i = 0; i < entity.propertyCount(); ++i) {
                if (entity.property(i).kind == PropertyDescription::Kind::toMany)
                    continue;
                columns << entity.column(i);
                properties.push_back(i);
            }
            QStringList marks;
            for (int c = 0; c < columns.size(); ++c)
                marks << QStringLiteral("?");
            auto statement = db->cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(entity.tableName(), columns.join(QStringLiteral(", ")),
                                                 marks.join(QStringLiteral(", "))));
            if (!statement)
                return fail(statement.error());
            found = insertShapes
                        .emplace(&entity, InsertShape{std::move(statement).value(), std::move(properties)})
                        .first;
        }
        SqliteDatabase::Statement* statement = &found->second.statement;
        const std::vector<int>& properties = found->second.properties;
        statement->reset();
        statement->bindInt64(1, object->key_);
        statement->bindInt64(2, layout.entityNumber(entity.name()));
        statement->bindInt64(3, 1);
        for (std::size_t c = 0; c < properties.size(); ++c) {
            if (auto error = bindField(*statement, static_cast<int>(c) + 4, *object, properties[c]))
                return fail(*error);
        }
        statement->step();
        if (statement->error())
            return fail(*statement->error());
    }

    // Changed records, only the changed columns.
    for (const Object& object : updates) {
        const EntityDescription& entity = *object->entity_;
        QStringList assignments;
        std::vector<int> properties;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (!object->changed_[static_cast<std::size_t>(i)] ||
                entity.property(i).kind == PropertyDescription::Kind::toMany)
                continue;
            assignments << entity.column(i) + QStringLiteral(" = ?");
            properties.push_back(i);
        }
        if (properties.empty())
            continue;
        if (auto error = collectFiles(*object, externalProperties(entity, &object->changed_)))
            return fail(*error);
        auto statement = db->cached(QStringLiteral("UPDATE %1 SET %2, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?")
                                        .arg(entity.tableName(), assignments.join(QStringLiteral(", "))));
        if (!statement)
            return fail(statement.error());
        for (std::size_t c = 0; c < properties.size(); ++c) {
            if (auto error = bindField(*statement, static_cast<int>(c) + 1, *object, properties[c]))
                return fail(*error);
        }
        statement->bindInt64(static_cast<int>(properties.size()) + 1, object->key_);
        statement->step();
        if (statement->error())
            return fail(*statement->error());
    }

    // Links between to-many pairs, in the order they were made.
    struct JoinStatements {
        SqliteDatabase::Statement insert;
        SqliteDatabase::Statement remove;
    };
    std::unordered_map<const StoreLayout::JoinTable*, JoinStatements> joinStatements;
    for (const JoinChange& change : joinChanges) {
        if (change.owner->deleted_ || change.target->deleted_)
            continue;
        const StoreLayout::JoinTable& join = layout.cachedJoinTable(*change.owner->entity_, change.property);
        const bool owner = join.ownerSide;
        const qint64 ownerKey = owner ? change.owner->key_ : change.target->key_;
        const qint64 destinationKey = owner ? change.target->key_ : change.owner->key_;
        auto found = joinStatements.find(&join);
        if (found == joinStatements.end()) {
            auto insert = db->cached(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?, ?)")
                                         .arg(join.table, join.ownerColumn, join.destinationColumn));
            if (!insert)
                return fail(insert.error());
            auto remove = db->cached(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?")
                                         .arg(join.table, join.ownerColumn, join.destinationColumn));
            if (!remove)
                return fail(remove.error());
            found = joinStatements
                        .emplace(&join, JoinStatements{std::move(insert).value(), std::move(remove).value()})
                        .first;
        }
        SqliteDatabase::Statement* statement = change.added ? &found->second.insert : &found->second.remove;
        statement->reset();
        statement->bindInt64(1, ownerKey);
        statement->bindInt64(2, destinationKey);
        statement->step();
        if (statement->error())
            return fail(*statement->error());
    }

    if (auto error = db->execute(QStringLiteral("COMMIT")))
        return sqlError(error);

    // Committed: files no row refers to any more can go.
    for (const QString& file : obsoleteFiles)
        external.remove(file);

    SaveInfo info;
    for (const Object& object : inserts)
        info.inserted.push_back(object->persistentModelID());
    for (const Object& object : updates)
        info.updated.push_back(object->persistentModelID());
    for (const Object& object : deletes)
        info.deleted.push_back(object->persistentModelID());

    for (const Object& object : dirty) {
        object->inserted_ = false;
        std::fill(object->changed_.begin(), object->changed_.end(), false);
        // Every target has its key now; links need not hold them.
        for (auto& slot : object->relations_) {
            slot.one.key = PersistentModel::currentKey(slot.one);
            slot.one.strong.reset();
            if (slot.many) {
                for (auto& link : *slot.many) {
                    link.key = PersistentModel::currentKey(link);
                    link.strong.reset();
                }
            }
        }
    }
    for (const Object& object : deletes) {
        forget(*object);
        object->context_.reset();
    }
    for (const Object& object : dropped) {
        forget(*object);
        object->context_.reset();
    }
    // Lists of clean objects may still hold temporary keys of new targets.
    if (!inserts.empty()) {
        QHash<qint64, qint64> renamed;
        for (const auto& [object, key] : temporaryKeys)
            renamed.insert(key, object->key_);
        for (auto& [k, weak] : registry_) {
            if (const auto object = weak.lock()) {
                for (auto& slot : object->relations_) {
                    slot.one.key = renamed.value(slot.one.key, slot.one.key);
                    if (slot.one.key > 0)
                        slot.one.strong.reset();
                    if (slot.many) {
                        for (auto& link : *slot.many) {
                            link.key = renamed.value(link.key, link.key);
                            if (link.key > 0)
                                link.strong.reset();
                        }
                    }
                }
            }
        }
    }
    dirty.clear();
    joinChanges.clear();
    facade.didSave.notify(info);
    return std::nullopt;
}

bool ContextState::hasPendingFor(const EntityDescription& entity) const
{
    return std::any_of(dirty.begin(), dirty.end(),
                       [&](const Object& object) { return object->entity_ == &entity; });
}

void ContextState::fillFromRow(PersistentModel& object, const SqliteDatabase::Statement& row,
                               const std::vector<int>& properties, int firstColumn)
{
    for (std::size_t c = 0; c < properties.size(); ++c) {
        const int i = properties[c];
        // Unsaved changes win over the stored row.
        if (object.changed_[static_cast<std::size_t>(i)])
            continue;
        const PropertyDescription& p = object.entity_->property(i);
        const int column = firstColumn + static_cast<int>(c);
        if (p.isAttribute()) {
            object.values_[static_cast<std::size_t>(i)] =
                orDefault(readColumn(row, column, p, container.externalStorage()), p);
        } else {
            object.slot(i).one = PersistentModel::Link{row.isNull(column) ? 0 : row.int64(column), nullptr};
        }
        object.loaded_[static_cast<std::size_t>(i)] = true;
    }
}

StoreResult<SqliteDatabase::Statement> ContextState::prepareSelect(const QString& what,
                                                                   const FetchDescriptor& descriptor,
                                                                   const PredicateEngine::Sql& sql,
                                                                   bool ordered, bool paged)
{
    QString from = QStringLiteral(" FROM %1 t0").arg(descriptor.entity->tableName());
    if (!sql.where.isEmpty())
        from += QStringLiteral(" WHERE ") + sql.where;
    if (ordered)
        from += QStringLiteral(" ORDER BY ") + sql.orderBy;
    const bool limited = paged && (descriptor.fetchLimit || descriptor.fetchOffset > 0);
    if (limited) {
        from += QStringLiteral(" LIMIT %1 OFFSET %2")
                    .arg(descriptor.fetchLimit ? std::max(0, *descriptor.fetchLimit) : -1)
                    .arg(std::max(0, descriptor.fetchOffset));
    }
    // A count of a page counts the page's rows.
    const QString text = what.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM (SELECT 1%1)").arg(from)
                                        : QStringLiteral("SELECT ") + what + from;
    auto statement = db->prepare(text);
    if (!statement)
        return statement.error();
    for (std::size_t i = 0; i < sql.parameters.size(); ++i)
        PredicateEngine::bind(*statement, static_cast<int>(i) + 1, sql.parameters[i]);
    return statement;
}

StoreResult<std::vector<ContextState::Object>> ContextState::fetch(const FetchDescriptor& descriptor)
{
    if (brokenConnection)
        return *brokenConnection;
    if (!descriptor.entity)
        return StoreError{StoreError::Kind::invalidRequest, QString(),
                          QStringLiteral("The fetch names no entity.")};
    const EntityDescription& entity = *descriptor.entity;
    auto sql = PredicateEngine::compile(layout, descriptor);
    if (!sql)
        return sql.error();
    const bool merge = descriptor.includePendingChanges && hasPendingFor(entity);

    QStringList columns = {QStringLiteral("t0.Z_PK")};
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toMany)
            continue;
        if (p.isAttribute()) {
            if (p.loadsLazily)
                continue;
            if (descriptor.propertiesToFetch && !descriptor.propertiesToFetch->contains(p.name))
                continue;
        }
        columns << QStringLiteral("t0.") + entity.column(i);
        properties.push_back(i);
    }
    // A page: find its keys first, reading only what the test and the order
    // need, then read the page's rows; sorting whole rows of a large table
    // to keep a few costs far more.
    if (!merge && descriptor.fetchLimit) {
        auto ids = fetchIdentifiers(descriptor);
        if (!ids)
            return ids.error();
        std::vector<Object> page;
        page.reserve(ids->size());
        for (const PersistentIdentifier& id : *ids)
            page.push_back(objectFor(entity, id.primaryKey));
        loadRows(entity, page, properties);
        prefetch(page, descriptor.relationshipKeyPathsForPrefetching);
        return page;
    }

    // With unsaved changes to merge, paging waits until they are in.
    auto statement = prepareSelect(columns.join(QStringLiteral(", ")), descriptor, *sql, true, !merge);
    if (!statement)
        return statement.error();

    std::vector<Object> result;
    while (statement->step()) {
        Object object = objectFor(entity, statement->int64(0));
        fillFromRow(*object, *statement, properties, 1);
        if (merge && dirty.count(object))
            continue; // judged below, on its unsaved state
        result.push_back(std::move(object));
    }
    if (statement->error())
        return *statement->error();

    if (merge) {
        for (const Object& object : dirty) {
            if (object->entity_ != &entity || object->deleted_)
                continue;
            if (!descriptor.predicate || PredicateEngine::evaluate(*descriptor.predicate, object))
                result.push_back(object);
        }
        std::stable_sort(result.begin(), result.end(), [&](const Object& a, const Object& b) {
            return PredicateEngine::lessThan(descriptor.sortBy, a, b);
        });
        const auto offset = std::min<std::size_t>(
            result.size(), static_cast<std::size_t>(std::max(0, descriptor.fetchOffset)));
        result.erase(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(offset));
        if (descriptor.fetchLimit &&
            result.size() > static_cast<std::size_t>(std::max(0, *descriptor.fetchLimit)))
            result.resize(static_cast<std::size_t>(std::max(0, *descriptor.fetchLimit)));
    }
    prefetch(result, descriptor.relationshipKeyPathsForPrefetching);
    return result;
}

StoreResult<qint64> ContextState::fetchCount(const FetchDescriptor& descriptor)
{
    if (brokenConnection)
        return *brokenConnection;
    if (!descriptor.entity)
        return StoreError{StoreError::Kind::invalidRequest, QString(),
                          QStringLiteral("The fetch names no entity.")};
    if (descriptor.includePendingChanges && hasPendingFor(*descriptor.entity)) {
        auto objects = fetch(descriptor);
        if (!objects)
            return objects.error();
        return static_cast<qint64>(objects->size());
    }
    FetchDescriptor unsorted = descriptor;
    unsorted.sortBy.clear();
    auto sql = PredicateEngine::compile(layout, unsorted);
    if (!sql)
        return sql.error();
    auto statement = prepareSelect(QString(), descriptor, *sql, false, true);
    if (!statement)
        return statement.error();
    if (!statement->step())
        return statement->error() ? *statement->error() : db->lastError();
    return statement->int64(0);
}

StoreResult<std::vector<PersistentIdentifier>>
ContextState::fetchIdentifiers(const FetchDescriptor& descriptor)
{
    if (brokenConnection)
        return *brokenConnection;
    if (!descriptor.entity)
        return StoreError{StoreError::Kind::invalidRequest, QString(),
                          QStringLiteral("The fetch names no entity.")};
    std::vector<PersistentIdentifier> ids;
    if (descriptor.includePendingChanges && hasPendingFor(*descriptor.entity)) {
        auto objects = fetch(descriptor);
        if (!objects)
            return objects.error();
        for (const Object& object : *objects)
            ids.push_back(object->persistentModelID());
        return ids;
    }
    auto sql = PredicateEngine::compile(layout, descriptor);
    if (!sql)
        return sql.error();
    auto statement = prepareSelect(QStringLiteral("t0.Z_PK"), descriptor, *sql, true, true);
    if (!statement)
        return statement.error();
    while (statement->step())
        ids.push_back({descriptor.entity->name(), statement->int64(0)});
    if (statement->error())
        return *statement->error();
    return ids;
}

bool ContextState::awaitsRow(const PersistentModel& object)
{
    if (object.key_ <= 0)
        return false;
    const EntityDescription& entity = *object.entity_;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toMany || (p.isAttribute() && p.loadsLazily))
            continue;
        if (!object.loaded_[static_cast<std::size_t>(i)])
            return true;
    }
    return false;
}

void ContextState::prefetch(const std::vector<Object>& objects, const QStringList& relationships)
{
    if (objects.empty() || relationships.isEmpty())
        return;
    const EntityDescription& entity = *objects.front()->entity_;
    for (const QString& name : relationships) {
        const int property = entity.indexOf(name);
        if (property < 0 || !entity.property(property).isRelationship())
            continue;
        const PropertyDescription& p = entity.property(property);
        const EntityDescription& destination = entityNamed(p.destination);
        if (p.kind == PropertyDescription::Kind::toOne) {
            // Load the rows of the targets not loaded yet, many at a time.
            std::vector<Object> targets;
            for (const Object& object : objects) {
                if (auto target = object->related(property); target && awaitsRow(*target))
                    targets.push_back(target);
            }
            loadRows(destination, targets);
        } else {
            // Reading each list loads it; the lists share the targets' rows.
            std::vector<Object> targets;
            for (const Object& object : objects) {
                for (auto& target : object->relatedList(property)) {
                    if (awaitsRow(*target))
                        targets.push_back(target);
                }
            }
            loadRows(destination, targets);
        }
    }
}

void ContextState::loadRows(const EntityDescription& entity, const std::vector<Object>& objects)
{
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toMany || (p.isAttribute() && p.loadsLazily))
            continue;
        properties.push_back(i);
    }
    loadRows(entity, objects, properties);
}

void ContextState::loadRows(const EntityDescription& entity, const std::vector<Object>& objects,
                            const std::vector<int>& properties)
{
    QStringList columns = {QStringLiteral("Z_PK")};
    for (int i : properties)
        columns << entity.column(i);
    constexpr std::size_t chunk = 500;
    for (std::size_t start = 0; start < objects.size(); start += chunk) {
        const std::size_t end = std::min(objects.size(), start + chunk);
        QStringList marks;
        for (std::size_t i = start; i < end; ++i)
            marks << QStringLiteral("?");
        auto statement = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK IN (%3)")
                                        .arg(columns.join(QStringLiteral(", ")), entity.tableName(),
                                             marks.join(QStringLiteral(", "))));
        if (!statement)
            return;
        for (std::size_t i = start; i < end; ++i)
            statement->bindInt64(static_cast<int>(i - start) + 1, objects[i]->key_);
        while (statement->step()) {
            if (Object object = registered(entity, statement->int64(0)))
                fillFromRow(*object, *statement, properties, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// ModelContext

ModelContext::ModelContext(ModelContainer& container)
{
    auto db = container.connect();
    if (db) {
        state_ = std::make_shared<ContextState>(container, *this, std::move(db).value());
    } else {
        state_ = std::make_shared<ContextState>(container, *this, nullptr);
        state_->brokenConnection = db.error();
    }
}

ModelContext::~ModelContext() = default;

ModelContainer& ModelContext::container() const
{
    return state_->container;
}

void ModelContext::insert(const std::shared_ptr<PersistentModel>& object)
{
    state_->insert(object);
}

void ModelContext::deleteObject(const std::shared_ptr<PersistentModel>& object)
{
    state_->remove(object);
}

std::optional<StoreError> ModelContext::save()
{
    return state_->save();
}

void ModelContext::rollback()
{
    state_->rollback();
}

bool ModelContext::hasChanges() const
{
    return state_->hasChanges();
}

bool ModelContext::autosaveEnabled() const
{
    return state_->autosave;
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    state_->autosave = enabled;
    if (enabled && state_->hasChanges())
        state_->scheduleAutosave();
}

foundation::UndoManager* ModelContext::undoManager() const
{
    return state_->undo;
}

void ModelContext::setUndoManager(foundation::UndoManager* manager)
{
    state_->undo = manager;
}

StoreResult<std::vector<std::shared_ptr<PersistentModel>>>
ModelContext::fetch(const FetchDescriptor& descriptor)
{
    return state_->fetch(descriptor);
}

StoreResult<qint64> ModelContext::fetchCount(const FetchDescriptor& descriptor)
{
    return state_->fetchCount(descriptor);
}

StoreResult<std::vector<PersistentIdentifier>>
ModelContext::fetchIdentifiers(const FetchDescriptor& descriptor)
{
    return state_->fetchIdentifiers(descriptor);
}

std::shared_ptr<PersistentModel> ModelContext::model(const PersistentIdentifier& id)
{
    const EntityDescription* entity = state_->container.schema().entity(id.entityName);
    if (!entity || !id.isValid())
        return nullptr;
    if (auto object = state_->registered(*entity, id.primaryKey))
        return object->deleted_ ? nullptr : object;
    if (id.isTemporary() || state_->brokenConnection)
        return nullptr;
    // Only a record that exists gets an object.
    auto statement =
        state_->db->prepare(QStringLiteral("SELECT 1 FROM %1 WHERE Z_PK = ?").arg(entity->tableName()));
    if (!statement)
        return nullptr;
    statement->bindInt64(1, id.primaryKey);
    if (!statement->step())
        return nullptr;
    return state_->objectFor(*entity, id.primaryKey);
}

std::shared_ptr<PersistentModel> ModelContext::registeredModel(const PersistentIdentifier& id) const
{
    const EntityDescription* entity = state_->container.schema().entity(id.entityName);
    return entity ? state_->registered(*entity, id.primaryKey) : nullptr;
}

ChangeHub& ModelContext::changes()
{
    return state_->hub;
}

} // namespace qb::objectstore
