/*
 * Keeps one in-memory object per held record and moves values between the store's tables and the
 * object's fields. An object starts as a bare key; its row, lazy attributes and lists are read on
 * first use, and changes not yet saved win over what the store holds. Those changes gather in the
 * dirty set, the pending links and the join changes until they are taken or cleared together. When
 * someone else writes, row versions in Z_OPT show which objects to read again, and the differences
 * go out through the change hub. Statements that read rows are released before change observers
 * run, because observers may read in turn.
 */
#include "ContextState.h"

#include "ModelContainer.h"

#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/UndoManager.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcObjectStore, "qb.objectstore")

namespace qb::objectstore {

namespace {

// Reads a stored column in the form of its attribute type. `Source` is a
// statement row or a RawColumn (whose column number is ignored).
// `texts` (when given) shares the strings of values seen before.
template <typename Source>
AttributeValue decodeValue(const Source& source, int column, const PropertyDescription& p,
                           const ExternalStorage& external, std::optional<StoreError>* failure,
                           RepeatedTexts* texts = nullptr)
{
    // Absent is the answer for a null column, for a damaged value and for a failed external read
    // alike. A caller that must tell the last case apart has to pass `failure`.
    if (source.isNull(column))
        return {};
    switch (p.type) {
    case AttributeType::uuid: {
        const std::string_view bytes = source.bytes(column);
        // Only exactly 16 bytes make a UUID. A value cut short, say to 15 bytes, reads as absent
        // instead of as some other identifier.
        if (bytes.size() != 16)
            return {};
        return QUuid::fromRfc4122(QByteArrayView(bytes.data(), 16));
    }
    case AttributeType::string:
        return texts ? texts->text(source.bytes(column)) : source.text(column);
    case AttributeType::boolean:
        // Any integer except 0 counts as true, so a stored 2 reads the same as a stored 1.
        return source.int64(column) != 0;
    case AttributeType::integer64:
        return source.int64(column);
    case AttributeType::double_:
        return source.real(column);
    case AttributeType::decimal: {
        // storedDecimal has already logged an unreadable value. Absent goes back here, and a
        // loader that passes the result through orDefault then fills in the default of a required
        // field.
        const std::optional<Decimal> value = storedDecimal(source.bytes(column), p);
        if (!value)
            return {};
        return *value;
    }
    case AttributeType::date:
        return Date(source.real(column));
    case AttributeType::binary: {
        QByteArray bytes = source.blob(column);
        // Without external storage the column bytes are the value. With it they are handed to the
        // external storage, which either yields the real value or describes the problem.
        if (!p.externalStorage)
            return bytes;
        QString problem;
        std::optional<QByteArray> value = external.decode(bytes, &problem);
        if (!value) {
            // The absent value returned below is not what the store holds. The loaders therefore
            // look at `failure` before they assign, so a file that cannot be read does not wipe
            // the field.
            if (failure)
                *failure = StoreError{StoreError::Kind::io, p.name, problem};
            return {};
        }
        return std::move(*value);
    }
    }
    return {};
}

// A required field that reads absent (a damaged row) takes its default.
AttributeValue orDefault(AttributeValue value, const PropertyDescription& p)
{
    // Only required fields are filled in. A required field with a null column gets its default,
    // while an optional one stays absent, since absent is a legal value for it.
    if (isAbsent(value) && !p.optional)
        return p.defaultValue.make();
    return value;
}

bool readsWithRow(const PropertyDescription& p)
{
    // Picks the fields fetched together with the row: to-one keys and plain attributes. Lazy
    // attributes wait for ensureAttributeLoaded, and to-many lists have no column in this row at
    // all.
    return p.kind == PropertyDescription::Kind::toOne || (p.isAttribute() && !p.loadsLazily);
}

} // namespace

std::optional<Decimal> storedDecimal(std::string_view utf8, const PropertyDescription& p)
{
    // Bytes above 0x7f are turned away before parsing, so fromString only ever sees ASCII text.
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x7f; });
    const std::optional<Decimal> value = ascii ? Decimal::fromString(utf8) : std::nullopt;
    // NaN is refused along with text that does not parse, so a caller holding a value can rely on
    // it being a number.
    if (!value || value->isNaN()) {
        qCWarning(lcObjectStore) << "A stored decimal is not readable and reads as absent:" << p.name;
        return std::nullopt;
    }
    return value;
}

// ---------------------------------------------------------------------------
// RawColumn

RawColumn RawColumn::read(const SqliteDatabase::Statement& row, int column)
{
    // Copies a column without decoding it, keeping its storage type next to the content. Text
    // stays as UTF-8 bytes, so bind can write the same column back without a conversion in
    // between.
    RawColumn raw;
    using T = SqliteDatabase::Statement::ValueType;
    switch (row.type(column)) {
    case T::null:
        break;
    case T::integer:
        raw.type = Type::integer;
        raw.integer = row.int64(column);
        break;
    case T::real:
        raw.type = Type::real;
        raw.real = row.real(column);
        break;
    case T::text:
        raw.type = Type::text;
        raw.bytes = row.blob(column);
        break;
    case T::blob:
        raw.type = Type::blob;
        raw.bytes = row.blob(column);
        break;
    }
    return raw;
}

void RawColumn::bind(SqliteDatabase::Statement& statement, int index) const
{
    // Writes the value with the storage type it was read with. Text and blob share the `bytes`
    // member, so only `type` decides which of the two reaches the statement.
    switch (type) {
    case Type::null:
        statement.bindNull(index);
        break;
    case Type::integer:
        statement.bindInt64(index, integer);
        break;
    case Type::real:
        statement.bindDouble(index, real);
        break;
    case Type::text:
        statement.bindTextUtf8(index, bytes);
        break;
    case Type::blob:
        statement.bindBlob(index, bytes);
        break;
    }
}

namespace {

// A RawColumn read through the statement row interface of decodeValue.
struct RawSource {
    // Held by reference: the RawColumn must outlive this wrapper. decodeColumn meets that by
    // creating the wrapper just for the one call.
    const RawColumn& raw;
    bool isNull(int) const { return raw.type == RawColumn::Type::null; }
    qint64 int64(int) const
    {
        // The stored number may be of the other kind than the attribute asks for. A real 3.9 read
        // as an integer is cut to 3.
        return raw.type == RawColumn::Type::real ? static_cast<qint64>(raw.real) : raw.integer;
    }
    double real(int) const
    {
        // The reverse case: an integer 3 kept for a floating-point attribute reads as 3.0 instead
        // of the unused `real` member.
        return raw.type == RawColumn::Type::integer ? static_cast<double>(raw.integer) : raw.real;
    }
    QString text(int) const
    {
        return foundation::text::fromUtf8(
            std::string_view(raw.bytes.constData(), std::size_t(raw.bytes.size())));
    }
    QByteArray blob(int) const { return raw.bytes; }
    std::string_view bytes(int) const { return {raw.bytes.constData(), std::size_t(raw.bytes.size())}; }
};

} // namespace

// ---------------------------------------------------------------------------
// ContextState: construction and the identity map

ContextState::ContextState(ModelContainer& owner, ModelContext& facadeIn,
                           std::unique_ptr<SqliteDatabase> database)
    : container(owner)
    , facade(facadeIn)
    , db(std::move(database))
    , layout(owner.schema(), owner.entityNumbers())
    , thread(QThread::currentThread())
    , host(std::make_unique<QObject>())
    , spill(owner.externalStorage().supportDirectory())
{
    // The database may be null. When there is one, these two numbers are the starting point
    // against which refreshIfStoreChanged later detects foreign commits.
    if (db) {
        dataVersion = db->dataVersion();
        recordsVersion = db->recordsVersion();
    }
    // Nothing may hold the windows for ever, whatever the store file holds.
    const QCoreApplication* application = QCoreApplication::instance();
    // The limit applies only to a context created on the application's own thread. On a worker
    // thread, or with no application object, saveTimeLimit keeps its initial value.
    if (application && application->thread() == thread)
        saveTimeLimit = ModelContext::kGuiThreadSaveLimit;
}

ContextState::~ContextState()
{
    // No notice may reach the host once it is gone.
    container.detach(this);
    // Unsaved objects someone else still holds keep their large values.
    if (!spill.empty()) {
        (void)takeDirty();
        // The dirty set and the join changes own references to objects. Dropping both first leaves
        // alive only what is held elsewhere, so unspill restores values for those objects alone.
        clearJoinChanges();
        unspill([](const PersistentModel&) { return true; });
    }
}

void ContextState::spillIfLarge(PersistentModel& object, int property)
{
    // Moves a large lazy value out of memory into the spill. The field then counts as not loaded
    // although it may be changed, and ensureAttributeLoaded brings the value back on the next
    // access.
    if (!spillsLargeValues)
        return;
    const PropertyDescription& p = object.entity_->property(property);
    const auto index = static_cast<std::size_t>(property);
    if (!p.isAttribute() || !p.loadsLazily || !object.loaded_[index] ||
        !ValueSpill::worthSpilling(object.stored(index)))
        return;
    // A value whose file is written already is kept anyway until its save
    // takes the file over; writing it out once more would cost for nothing.
    if (const auto* bytes = std::get_if<QByteArray>(&object.stored(index));
        bytes && p.externalStorage && container.externalStorage().isPrewritten(*bytes))
        return;
    // If the value could not be put away it simply stays in memory, still marked as loaded. It is
    // cleared below only after the spill has accepted it.
    if (!spill.put(object.shared_from_this(), property, object.stored(index)))
        return;
    object.stored(index) = AttributeValue();
    object.loaded_[index] = false;
}

void ContextState::unspill(const std::function<bool(const PersistentModel&)>& which)
{
    // Brings back the spilled values of living objects that `which` accepts. Values that cannot be
    // read are reported and their fields stay unloaded.
    spill.forEachAlive([&](const Object& object, int property, StoreResult<AttributeValue> value) {
        if (!which(*object))
            return;
        if (!value) {
            reportLoadFailure(value.error());
            return;
        }
        object->stored(property) = std::move(value).value();
        object->loaded_[static_cast<std::size_t>(property)] = true;
    });
    // Everything goes, including the values `which` refused. rollback relies on this to drop the
    // spilled changes of stored objects while new objects get theirs back.
    spill.clear();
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
    // The registry holds weak references, so an entry whose object has died gives null, the same
    // as a missing entry.
    return it == registry_.end() ? nullptr : it->second.lock();
}

void ContextState::registerObject(const Object& object)
{
    // Files the object under its current entity and key, replacing any entry there. The key must
    // be final at this point; changing it afterwards has to go through rekey, or lookups miss the
    // object.
    registry_[Key{object->entity_, object->key_}] = object;
    // Drop entries of objects nobody holds any more, now and then.
    if (registry_.size() >= sweepAt_) {
        std::erase_if(registry_, [](const auto& entry) { return entry.second.expired(); });
        // The next sweep waits until the registry has doubled, so its cost spreads over many
        // registrations. With 3000 entries left it comes at 6000; with 100 left it comes at 1024.
        sweepAt_ = std::max<std::size_t>(1024, registry_.size() * 2);
    }
}

void ContextState::forget(const PersistentModel& object)
{
    const auto it = registry_.find(Key{object.entity_, object.key_});
    // The entry is removed only if it is dead or belongs to this very object. Another living
    // object registered under the same key keeps its place.
    if (it != registry_.end() && (it->second.expired() || it->second.lock().get() == &object))
        registry_.erase(it);
}

void ContextState::rekey(PersistentModel& object, qint64 key)
{
    // The entry's node moves to its new key: no allocation per object, which
    // counts when a large import gets its keys.
    auto node = registry_.extract(Key{object.entity_, object.key_});
    // The old entry must be taken out before this line, because it is found by the old key. The
    // new key must not be registered yet: inserting a node whose key exists leaves the older entry
    // in place.
    object.key_ = key;
    // The object had no entry under its old key, so there is no node to move and it is registered
    // afresh under the new one.
    if (node.empty()) {
        registerObject(object.shared_from_this());
        return;
    }
    node.key() = Key{object.entity_, key};
    registry_.insert(std::move(node));
}

ContextState::Object ContextState::objectFor(const EntityDescription& entity, qint64 key)
{
    // The lookup comes before the test of the key, so an unsaved object is still found under its
    // temporary key. Only a key above 0 can stand for a stored row and lead to a new object.
    if (auto object = registered(entity, key))
        return object;
    if (key <= 0)
        return nullptr;
    // No row is read here, and the key is not checked against the store. The first use of a field
    // reads the row, and a missing row makes the object vanish then.
    Object object = entity.makeForRecord();
    object->context_ = weak_from_this();
    object->key_ = key;
    registerObject(object);
    return object;
}

void ContextState::markDirty(PersistentModel& object)
{
    // Autosave is requested even for an object that is dirty already, because an earlier attempt
    // may have failed or may not have found an event loop.
    if (!object.dirty_)
        addDirty(object.shared_from_this());
    scheduleAutosave();
}

void ContextState::addDirty(const Object& object)
{
    // `dirty` decides membership and dirtyByEntity repeats it grouped by entity. Appending only
    // after a real insertion keeps an object from being listed twice.
    if (dirty.insert(object).second)
        dirtyByEntity[object->entity_].push_back(object);
    object->dirty_ = true;
}

std::vector<ContextState::Object> ContextState::takeDirty()
{
    // Hands all unsaved objects to the caller and leaves the context without any. The returned
    // vector may hold the last references to them, so it has to be kept as long as they are
    // needed.
    std::vector<Object> objects(dirty.begin(), dirty.end());
    for (const Object& object : objects)
        object->dirty_ = false;
    dirty.clear();
    dirtyByEntity.clear();
    // Noted links matter only while their objects are dirty, so they end together with the dirty
    // set.
    pendingLinks_.clear();
    return objects;
}

void ContextState::noteLink(PersistentModel& object, int property, const PersistentModel& target)
{
    // Notes an unsaved to-one link under the list it belongs to on the other side, so that
    // listLinks can find the object without searching all dirty ones.
    const PropertyDescription& p = object.entity_->property(property);
    const int inverse = target.entity_->indexOf(p.inverse);
    // Only a to-many inverse has a list to complete. With a to-one inverse, or none, there is
    // nothing to note.
    if (inverse < 0 || target.entity_->property(inverse).kind != PropertyDescription::Kind::toMany)
        return;
    // Notes are not withdrawn when the link changes again. listLinks therefore checks each
    // candidate's present link before using it.
    pendingLinks_[End{&target, inverse}].push_back(object.shared_from_this());
}

void ContextState::recordJoinChange(const Object& owner, int property, const Object& target, bool added)
{
    // joinsOf_ stores positions in joinChanges, so entries may only be appended, and the three
    // containers have to be cleared together.
    const std::size_t position = joinChanges.size();
    joinChanges.push_back({owner, property, target, added});
    const PropertyDescription& p = owner->entity_->property(property);
    const int inverse = target->entity_->indexOf(p.inverse);
    // The latest state is kept for both directions, so either side can ask joinMembership. Adding
    // a link and then removing it leaves two entries in joinChanges but a single `false` here. The
    // keys are plain addresses, which stay valid because joinChanges holds both objects.
    joinState_[JoinKey{End{owner.get(), property}, target.get()}] = added;
    joinState_[JoinKey{End{target.get(), inverse}, owner.get()}] = added;
    joinsOf_[owner.get()].push_back(position);
    // An object linked to itself gets the position once, not twice.
    if (target != owner)
        joinsOf_[target.get()].push_back(position);
}

void ContextState::clearJoinChanges()
{
    joinChanges.clear();
    joinState_.clear();
    joinsOf_.clear();
}

// ---------------------------------------------------------------------------
// Loading

AttributeValue ContextState::readColumn(const SqliteDatabase::Statement& row, int column,
                                        const PropertyDescription& p,
                                        std::optional<StoreError>* failure) const
{
    return decodeValue(row, column, p, container.externalStorage(), failure);
}

AttributeValue ContextState::readColumn(const SqliteDatabase::Statement& row, int column,
                                        const PropertyDescription& p, RepeatedTexts& texts,
                                        std::optional<StoreError>* failure) const
{
    return decodeValue(row, column, p, container.externalStorage(), failure, &texts);
}

AttributeValue ContextState::decodeColumn(const RawColumn& raw, const PropertyDescription& p,
                                          std::optional<StoreError>* failure) const
{
    return decodeValue(RawSource{raw}, 0, p, container.externalStorage(), failure);
}

void ContextState::reportLoadFailure(const StoreError& error)
{
    qCWarning(lcObjectStore).noquote() << "Reading from the store failed:" << error.description();
    facade.didFailToLoad.notify(error);
}

std::optional<SqliteDatabase::Statement> ContextState::readRow(PersistentModel& object,
                                                               const QString& columns)
{
    bool gone = false;
    {
        // Reads one row by primary key and returns the statement standing on it. No value comes
        // back both when the read failed, which is reported, and when the row is gone, which makes
        // the object vanish. Callers just stop in either case.
        auto statement = db->cached(
            QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?").arg(columns, object.entity_->tableName()));
        if (!statement) {
            reportLoadFailure(statement.error());
            return std::nullopt;
        }
        statement->bindInt64(1, object.key_);
        if (statement->step())
            return std::move(statement).value();
        // A step without a row means either an error or a missing record. The error has to be
        // ruled out first, or a failed read would make a living object vanish.
        if (statement->error()) {
            reportLoadFailure(*statement->error());
            return std::nullopt;
        }
        gone = true;
    }
    // The statement is let go first: observers told of the vanishing may read.
    if (gone)
        vanish(object.shared_from_this());
    return std::nullopt;
}

void ContextState::ensureRowLoaded(PersistentModel& object)
{
    const EntityDescription& entity = *object.entity_;
    // These objects have no row to read: a temporary key, a lost connection, a new object or a
    // vanished one. What would have come from the row is settled here without a query.
    if (object.key_ <= 0 || brokenConnection || object.inserted_ || object.vanished_) {
        // A deleted record brought back by undo still has its old columns in the tombstone. Its
        // attributes are decoded from there, which does not lead back into this method.
        if (object.tombstone_ && object.inserted_) {
            for (int i = 0; i < entity.propertyCount(); ++i) {
                if (!object.loaded_[static_cast<std::size_t>(i)] && entity.property(i).isAttribute())
                    ensureAttributeLoaded(object, i);
            }
        }
        for (int i = 0; i < entity.propertyCount(); ++i) {
            // Relationships count as loaded with whatever they hold now, so later accesses do not
            // come here again.
            if (!entity.property(i).isAttribute())
                object.loaded_[static_cast<std::size_t>(i)] = true;
        }
        return;
    }
    // The version goes first, so the fields start at column 1. Only fields still missing are
    // selected, which keeps values that are already loaded or changed as they are.
    QStringList columns = {QStringLiteral("Z_OPT")};
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (object.loaded_[static_cast<std::size_t>(i)] || !readsWithRow(entity.property(i)))
            continue;
        columns << entity.column(i);
        properties.push_back(i);
    }
    // With every such field present there is no query at all, so the row version is not checked
    // either.
    if (properties.empty())
        return;
    bool stale = false;
    {
        auto statement = readRow(object, columns.join(QStringLiteral(", ")));
        if (!statement)
            return;
        const qint64 version = statement->int64(0);
        // A version of 0 means none was read yet and is never stale. If the object has 3 and the
        // row now says 4, filling the gaps would mix fields of two row versions, so nothing is
        // taken from this row.
        stale = object.version_ != 0 && version != object.version_;
        if (!stale) {
            object.version_ = version;
            fillFromRow(object, *statement, properties, 1);
        }
    }
    // version_ still holds the old number here, which matters: refreshRow stops early when the
    // versions are equal.
    if (stale)
        refreshObject(object.shared_from_this());
}

void ContextState::ensureAttributeLoaded(PersistentModel& object, int property)
{
    const PropertyDescription& p = object.entity_->property(property);
    const auto index = static_cast<std::size_t>(property);
    if (spill.holds(object, property)) {
        // An unsaved value kept out of memory: it comes back, and stays.
        auto value = spill.get(object, property);
        if (!value) {
            reportLoadFailure(value.error());
            return;
        }
        object.stored(index) = std::move(value).value();
        object.loaded_[index] = true;
        // The spill entry goes only after the value is back in the field. From now on the field is
        // the one place that holds it.
        spill.forget(object, property);
        return;
    }
    if (object.tombstone_ && object.inserted_) {
        // Brought back by undo, not saved yet: the deletion kept the column.
        const auto& column = object.tombstone_->columns[index];
        // A column the tombstone does not have leaves the field as it is. It is marked as loaded
        // all the same, since no other source remains.
        if (column) {
            std::optional<StoreError> failure;
            AttributeValue value = decodeColumn(*column, p, &failure);
            if (failure) {
                reportLoadFailure(*failure);
                return;
            }
            object.stored(index) = orDefault(std::move(value), p);
        }
        object.loaded_[index] = true;
        return;
    }
    // Either the field belongs to the row read or there is no row to read. In the second case the
    // field is marked as loaded, so each access does not repeat the attempt.
    if (!p.loadsLazily || object.key_ <= 0 || brokenConnection || object.inserted_ || object.vanished_) {
        ensureRowLoaded(object);
        if (object.key_ <= 0 || brokenConnection || object.inserted_ || object.vanished_)
            object.loaded_[index] = true;
        return;
    }
    bool stale = false;
    {
        // A lazy attribute is read alone, but with the row version beside it, to notice whether it
        // fits the fields read earlier.
        auto statement = readRow(object, QStringLiteral("Z_OPT, ") + object.entity_->column(property));
        if (!statement)
            return;
        std::optional<StoreError> failure;
        AttributeValue value = readColumn(*statement, 1, p, &failure);
        // The field stays unloaded after a failure, so the next access tries again.
        if (failure) {
            reportLoadFailure(*failure);
            return;
        }
        const qint64 version = statement->int64(0);
        stale = object.version_ != 0 && version != object.version_;
        // A known version is left alone even if the row has moved on. Taking over the new number
        // here would hide the change from refreshRow, and the other fields would stay old.
        if (object.version_ == 0)
            object.version_ = version;
        object.stored(index) = orDefault(std::move(value), p);
        object.loaded_[index] = true;
    }
    // The row changed since the rest was read: bring the rest up to date.
    if (stale)
        refreshObject(object.shared_from_this());
}

std::optional<StoredFile> ContextState::openStoredFile(PersistentModel& object, int property)
{
    const PropertyDescription& p = object.entity_->property(property);
    const auto index = static_cast<std::size_t>(property);
    // What this context holds unsaved is not in the store's files yet.
    if (!p.isAttribute() || !p.externalStorage || object.key_ <= 0 || brokenConnection || object.inserted_ ||
        object.vanished_ || object.deleted_ || object.changed_[index] || spill.holds(object, property))
        return std::nullopt;
    // A row that is gone, a failed read and a null column all mean there is no file to open.
    auto statement = readRow(object, object.entity_->column(property));
    if (!statement || statement->isNull(0))
        return std::nullopt;
    // A file that cannot be had is reported when the field itself is read.
    return container.externalStorage().open(statement->blob(0));
}

bool ContextState::joinMembership(const PersistentModel& owner, int property, const PersistentModel& target,
                                  bool stored) const
{
    // An unsaved change of the link decides, whatever the store says. `stored` is the answer only
    // when this context never touched the link.
    const auto found = joinState_.find(JoinKey{End{&owner, property}, &target});
    return found == joinState_.end() ? stored : found->second;
}

ContextState::ListColumns ContextState::listColumns(const EntityDescription& entity, int property)
{
    const PropertyDescription& p = entity.property(property);
    if (layout.isManyToMany(p)) {
        const StoreLayout::JoinTable& join = layout.cachedJoinTable(entity, property);
        // Which join column holds the list's owner depends on the side it is asked from. The same
        // table therefore serves both directions with the two columns swapped.
        return join.ownerSide ? ListColumns{join.table, join.destinationColumn, join.ownerColumn}
                              : ListColumns{join.table, join.ownerColumn, join.destinationColumn};
    }
    // For one-to-many the link sits in the destination's own table. The members are the primary
    // keys of the rows whose inverse column holds the owner's key.
    return ListColumns{entityNamed(p.destination).tableName(), QStringLiteral("Z_PK"),
                       EntityDescription::columnName(p.inverse)};
}

std::vector<PersistentModel::Link> ContextState::buildList(PersistentModel& object, int property)
{
    std::vector<qint64> keys;
    // Unsaved owners have no stored members, so the query is skipped. listLinks still runs with no
    // keys and finds the links made since the last save.
    if (object.key_ > 0 && !object.inserted_ && !brokenConnection) {
        const ListColumns list = listColumns(*object.entity_, property);
        auto statement = db->cached(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(list.target, list.table, list.owner));
        if (statement) {
            statement->bindInt64(1, object.key_);
            while (statement->step())
                keys.push_back(statement->int64(0));
            // After a failure the list is built from the keys read up to that point, plus the
            // unsaved links.
            if (statement->error())
                reportLoadFailure(*statement->error());
        } else {
            reportLoadFailure(statement.error());
        }
    }
    return listLinks(object, property, keys);
}

std::vector<PersistentModel::Link> ContextState::listLinks(PersistentModel& object, int property,
                                                           const std::vector<qint64>& keys)
{
    const EntityDescription& entity = *object.entity_;
    const PropertyDescription& p = entity.property(property);
    const EntityDescription& destination = entityNamed(p.destination);
    const int inverse = destination.indexOf(p.inverse);
    std::vector<PersistentModel::Link> links;
    links.reserve(keys.size());
    // Held until the list is built, so no object is freed (and its address
    // reused) while it still counts as seen.
    std::vector<Object> held;
    std::unordered_set<const PersistentModel*> seen;
    // The one gate into the list. It drops missing and deleted targets and those already added,
    // which happens when a link is both stored and noted as unsaved, or noted twice.
    const auto add = [&](const Object& target) {
        if (!target || target->isDeleted() || !seen.insert(target.get()).second)
            return;
        held.push_back(target);
        links.push_back(object.linkTo(target));
    };
    if (layout.isManyToMany(p)) {
        // Stored members stay unless this context has removed the link. For stored keys 4 and 9
        // with an unsaved removal of 9, only 4 is added.
        for (const qint64 key : keys) {
            Object target = objectFor(destination, key);
            if (target && joinMembership(object, property, *target, true))
                add(target);
        }
        // Links this context added and has not saved yet.
        const auto mine = joinsOf_.find(&object);
        for (const std::size_t position :
             mine == joinsOf_.end() ? std::vector<std::size_t>() : mine->second) {
            const JoinChange& change = joinChanges[position];
            // A change may have been recorded from either end. Seen from the owner it must name
            // this property; seen from the target, the owner's property must be the inverse of
            // this one.
            const bool forward = change.owner.get() == &object && change.property == property;
            const bool backward = change.target.get() == &object && change.owner->entity_ == &destination &&
                                  change.owner->entity_->property(change.property).name == p.inverse;
            const Object other = forward ? change.target : (backward ? change.owner : nullptr);
            // joinMembership gives the latest state, so a link that was added and then removed
            // again is not listed, although its first change is still recorded.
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
            // A member whose link is loaded and now points elsewhere has left this list, even
            // though its row still names the owner. If the link is not loaded, there is no unsaved
            // change of it and the query result stands.
            if (target->loaded_[static_cast<std::size_t>(inverse)] &&
                !PersistentModel::links(target->slot(inverse).one, &object))
                continue;
            add(target);
        }
        // Unsaved objects linked to this one since the last save.
        if (const auto noted = pendingLinks_.find(End{&object, property}); noted != pendingLinks_.end()) {
            // A note only says that a link was made at some time. The candidate must still be
            // dirty and must still point at this object to count as a member.
            for (const Object& candidate : noted->second) {
                if (candidate->dirty_ && candidate->entity_ == &destination &&
                    candidate->loaded_[static_cast<std::size_t>(inverse)] &&
                    PersistentModel::links(candidate->slot(inverse).one, &object))
                    add(candidate);
            }
        }
    }
    return links;
}

void ContextState::ensureListLoaded(PersistentModel& object, int property)
{
    object.slot(property).setList(buildList(object, property));
}

void ContextState::loadLists(const std::vector<Object>& owners, int property)
{
    std::vector<Object> stored;
    // Reads one to-many property for many owners with few queries. Lists already loaded are left
    // alone, and unsaved owners are passed over because no row refers to them.
    for (const Object& owner : owners) {
        if (owner->key_ > 0 && !owner->inserted_ && !owner->slot(property).many)
            stored.push_back(owner);
    }
    if (stored.empty() || brokenConnection)
        return;
    // The columns are taken from the first owner, so all owners must be of the same entity.
    const ListColumns list = listColumns(*stored.front()->entity_, property);
    std::unordered_map<qint64, std::vector<qint64>> keysOf;
    constexpr std::size_t chunk = 500;
    for (std::size_t start = 0; start < stored.size(); start += chunk) {
        // 1200 owners take three queries, with 500, 500 and 200 keys. Full chunks share the same
        // SQL text, so the cached statement can serve them again.
        const std::size_t end = std::min(stored.size(), start + chunk);
        QStringList marks;
        for (std::size_t i = start; i < end; ++i)
            marks << QStringLiteral("?");
        auto statement = db->cached(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 IN (%4)")
                                        .arg(list.target, list.owner, list.table, marks.join(u", ")));
        // What cannot be read together is read list by list when used.
        if (!statement) {
            reportLoadFailure(statement.error());
            return;
        }
        for (std::size_t i = start; i < end; ++i)
            statement->bindInt64(static_cast<int>(i - start) + 1, stored[i]->key_);
        // Column 1 is the owner's key and column 0 the member's. Grouping by owner splits the
        // joint result back into single lists.
        while (statement->step())
            keysOf[statement->int64(1)].push_back(statement->int64(0));
        // No list has been set yet when this returns, so an error in a late chunk does not leave
        // some owners with partial lists.
        if (statement->error()) {
            reportLoadFailure(*statement->error());
            return;
        }
    }
    // An owner without rows still goes through listLinks: its list becomes loaded and picks up
    // unsaved members, where leaving it out would cost another query later.
    static const std::vector<qint64> none;
    for (const Object& owner : stored) {
        const auto found = keysOf.find(owner->key_);
        owner->slot(property).setList(
            listLinks(*owner, property, found == keysOf.end() ? none : found->second));
    }
}

// ---------------------------------------------------------------------------
// Writes, undo and autosave

void ContextState::willChange(PersistentModel& object, int property)
{
    hub.willChange.notify(ChangeHub::Change{&object, property});
}

void ContextState::didChange(PersistentModel& object, int property)
{
    hub.didChange.notify(ChangeHub::Change{&object, property});
}

bool ContextState::recordsUndo() const
{
    return undo && undo->isUndoRegistrationEnabled();
}

void ContextState::registerUndo(std::function<void()> action)
{
    if (recordsUndo())
        undo->registerUndo(std::move(action));
}

void ContextState::registerUndoFor(const Object& object,
                                   std::function<void(ContextState&, const Object&)> action)
{
    if (!recordsUndo())
        return;
    // The action holds the context weakly but the object strongly. An undo stack that outlives the
    // context does nothing, while a deleted object stays alive for its return.
    std::weak_ptr<ContextState> weakSelf = weak_from_this();
    registerUndo([weakSelf, object, action = std::move(action)] {
        if (const auto state = weakSelf.lock())
            action(*state, object);
    });
}

bool ContextState::runLater(std::function<void()> f)
{
    // A thread without an event loop never reaches the end of an event.
    if (!QAbstractEventDispatcher::instance(thread))
        return false;
    // The host is the timer's context object: the call runs on the host's thread and is dropped if
    // the host is destroyed first.
    QTimer::singleShot(0, host.get(), std::move(f));
    return true;
}

void ContextState::scheduleAutosave()
{
    // One pending save covers all changes made until it runs, so a burst of edits leads to a
    // single save.
    if (!autosave || autosaveScheduled)
        return;
    std::weak_ptr<ContextState> weak = weak_from_this();
    // If the thread has no event loop, runLater returns false. The flag then stays unset, and the
    // next change asks again.
    autosaveScheduled = runLater([weak] {
        if (const auto state = weak.lock()) {
            // Cleared before saving, so that a change made during the save can schedule the next
            // one.
            state->autosaveScheduled = false;
            // Both are asked again because autosave may have been switched off, or the changes
            // saved or rolled back, since the timer was set.
            if (state->autosave && state->hasChanges()) {
                if (const StoreStatus saved = state->save(); !saved.ok())
                    qCWarning(lcObjectStore).noquote()
                        << "Saving automatically failed:" << saved.error().description();
            }
        }
    });
}

// ---------------------------------------------------------------------------
// The object graph

void ContextState::insert(const Object& object)
{
    // Takes an object, and through its links the objects it refers to, into this context as
    // unsaved. Registering it also records an undo action that removes it again.
    if (!object)
        return;
    checkThread();
    const auto current = object->context_.lock();
    // Being here already ends the recursion for objects that link to each other in a circle. The
    // context is set further down before any link is followed.
    if (current.get() == this) {
        // Inserting an object whose deletion is still unsaved takes the deletion back. One that
        // vanished from the store is not revived this way.
        if (object->deleted_ && !object->vanished_) {
            object->deleted_ = false;
            object->deletionRecorded_ = false;
        }
        return;
    }
    Q_ASSERT_X(!current, "ModelContext::insert", "the object belongs to another context");
    if (current)
        return;
    const bool returning = object->tombstone_ != nullptr;
    object->context_ = weak_from_this();
    object->inserted_ = true;
    object->deleted_ = false;
    object->deletionRecorded_ = false;
    object->vanished_ = false;
    if (returning) {
        // A record whose deletion was saved comes back under its own key,
        // with every value its deletion kept (read on demand).
        const EntityDescription& entity = *object->entity_;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (!entity.property(i).isAttribute())
                object->loaded_[static_cast<std::size_t>(i)] = true;
        }
    } else {
        // Negative keys are temporary and may stay. Zero or a stored key is replaced before
        // registration, since a positive key could collide with a real record.
        if (object->key_ >= 0)
            object->key_ = PersistentModel::newTemporaryKey(); // left a context that is gone
        // A new object has no row behind it, so all its fields count as loaded and none leads to a
        // read.
        std::fill(object->loaded_.begin(), object->loaded_.end(), true);
    }
    // Version 0 means that no row was read. The earlier original values belonged to a row this
    // object no longer stands for, so they go too.
    object->version_ = 0;
    object->original_.reset();
    std::fill(object->changed_.begin(), object->changed_.end(), true);
    // Lists never set become empty ones. The loop over the relationships below dereferences them
    // without a further check.
    for (auto& slot : object->relations_) {
        if (!slot.many)
            slot.setList({});
    }
    registerObject(object);
    addDirty(object);
    if (!returning) {
        for (int i = 0; i < object->entity_->propertyCount(); ++i)
            spillIfLarge(*object, i);
    }
    registerUndoFor(object, [](ContextState& state, const Object& target) { state.remove(target); });
    // New objects linked to this one join too; many-to-many links made
    // before the insertion are recorded for the save.
    const EntityDescription& entity = *object->entity_;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toOne) {
            const auto target = object->slot(i).one.object();
            // Only targets without a living context are pulled in. One already here is just
            // linked.
            if (target && !target->context_.lock())
                insert(target);
            if (target)
                noteLink(*object, i, *target);
        } else if (p.kind == PropertyDescription::Kind::toMany) {
            // A copy is walked, so a list that changes while its targets are inserted does not
            // disturb the loop.
            const std::vector<PersistentModel::Link> links = *object->slot(i).many;
            for (const auto& link : links) {
                Object target = link.object();
                if (target && !target->context_.lock())
                    insert(target);
                if (layout.isManyToMany(p)) {
                    // A link may hold only a key. It is resolved to an object here, because a join
                    // change needs both objects.
                    if (!target)
                        target = object->resolve(link, p);
                    if (target)
                        recordJoinChange(object, i, target, true);
                }
            }
        }
    }
    scheduleAutosave();
}

void ContextState::remove(const Object& object)
{
    // An object already deleted or not in this context is passed over, so one reached by several
    // cascades is deleted and recorded once.
    if (!object || object->deleted_ || object->context_.lock().get() != this)
        return;
    checkThread();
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
    // Remembers whether undo was recording at the moment of the deletion, which decides if the
    // action registered below can bring the object back.
    object->deletionRecorded_ = recordsUndo();
    addDirty(object);
    // Registered last so that undoing runs it first: the object is back
    // before its links are restored.
    registerUndoFor(object, [](ContextState& state, const Object& target) { state.restore(target); });
    scheduleAutosave();
}

void ContextState::restore(const Object& object)
{
    // The deletion was saved and the object has left its context, so it has to be inserted again.
    // Otherwise it never left, and clearing the flags is enough.
    if (object->tombstone_ && !object->context_.lock()) {
        insert(object); // records how to undo it
        return;
    }
    if (object->context_.lock().get() != this)
        return;
    object->deleted_ = false;
    object->deletionRecorded_ = false;
    // Each direction registers its opposite: remove registers restore, and restore registers
    // remove. That is what lets undo and redo alternate.
    registerUndoFor(object, [](ContextState& state, const Object& target) { state.remove(target); });
}

void ContextState::rollback()
{
    checkThread();
    // New objects leave with their values; changed ones read the stored
    // values again.
    if (!spill.empty())
        unspill([](const PersistentModel& object) { return object.inserted_; });
    // The unsaved state is taken out before anything is read again, so the lists rebuilt below see
    // no pending links or join changes. The vector keeps the objects alive meanwhile.
    const std::vector<Object> changed = takeDirty();
    clearJoinChanges();
    std::vector<Object> stored;
    for (const Object& object : changed) {
        object->original_.reset();
        // A new object has no stored state to return to. It leaves the registry and the context
        // but keeps its values for whoever still holds it.
        if (object->inserted_) {
            forget(*object);
            object->context_.reset();
            object->inserted_ = false;
            // One brought back by undo is deleted again.
            object->deleted_ = object->tombstone_ != nullptr;
            std::fill(object->changed_.begin(), object->changed_.end(), false);
            continue;
        }
        object->deleted_ = false;
        object->deletionRecorded_ = false;
        stored.push_back(object);
    }
    // The stored values come back, each announced where it differs.
    for (const Object& object : stored) {
        // refreshRow keeps fields marked as changed, so the marks have to be cleared first or the
        // unsaved values would survive the rollback.
        std::fill(object->changed_.begin(), object->changed_.end(), false);
        object->version_ = 0; // compare every field
    }
    // Objects that vanished while they were dirty have no row left to read.
    std::erase_if(stored, [](const Object& object) { return object->vanished_; });
    refreshObjects(stored);
    // The recorded actions describe changes that no longer exist, so running them now would act on
    // a state that never was.
    if (undo)
        undo->removeAllActions();
}

// ---------------------------------------------------------------------------
// Agreement with other contexts and processes

void ContextState::refreshObject(const Object& object)
{
    // Lists are read again only if the row really was. An unchanged version or a failed read ends
    // it here.
    if (refreshRow(object))
        refreshLists(object);
}

void ContextState::refreshObjects(const std::vector<Object>& objects)
{
    // Every row first: a list is built from its members' links, which must
    // be the stored ones by then.
    std::vector<Object> refreshed;
    for (const Object& object : objects) {
        if (refreshRow(object))
            refreshed.push_back(object);
    }
    for (const Object& object : refreshed)
        refreshLists(object);
}

bool ContextState::refreshRow(const Object& object)
{
    // Reads the row again and takes over what differs. True means a newer row was applied; false
    // covers objects without a row, failed reads and an unchanged version.
    if (object->key_ <= 0 || object->inserted_ || object->vanished_ || brokenConnection)
        return false;
    const EntityDescription& entity = *object->entity_;
    QStringList columns = {QStringLiteral("Z_OPT")};
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        const auto index = static_cast<std::size_t>(i);
        if (p.kind == PropertyDescription::Kind::toMany)
            continue;
        // A lazy field nobody has read can wait. One that is changed but not loaded, such as a
        // spilled value, is still read for the conflict test below.
        if (p.isAttribute() && p.loadsLazily && !object->loaded_[index] && !object->changed_[index])
            continue;
        columns << entity.column(i);
        properties.push_back(i);
    }
    struct Update {
        int property;
        AttributeValue value;
        qint64 key;
    };
    // Differences are collected first and applied after the statement's block has ended, because
    // announcing them runs observers that may read from the store.
    std::vector<Update> updates;
    qint64 version = 0;
    // Whether another writer changed a field this context changes too.
    bool contested = false;
    {
        auto statement = readRow(*object, columns.join(QStringLiteral(", ")));
        if (!statement)
            return false;
        version = statement->int64(0);
        // A version of 0 never matches, so the row is compared in full. rollback sets it to 0 for
        // this reason.
        if (object->version_ != 0 && version == object->version_)
            return false; // nothing changed since it was read
        for (std::size_t c = 0; c < properties.size(); ++c) {
            const int i = properties[c];
            const int column = static_cast<int>(c) + 1;
            const PropertyDescription& p = entity.property(i);
            Update update{i, {}, 0};
            if (p.isAttribute()) {
                std::optional<StoreError> failure;
                AttributeValue value = readColumn(*statement, column, p, &failure);
                if (failure) {
                    reportLoadFailure(*failure);
                    continue;
                }
                update.value = orDefault(std::move(value), p);
            } else {
                // Key 0 stands for no target, which is how a null to-one column compares with an
                // empty link.
                update.key = statement->isNull(column) ? 0 : statement->int64(column);
            }
            if (object->changed_[static_cast<std::size_t>(i)]) {
                // The unsaved change stays. When the store's value moved on
                // from the one it replaced, the row version stays too, so
                // that saving finds the conflict.
                const AttributeValue original =
                    object->original_ ? (*object->original_)[static_cast<std::size_t>(i)] : AttributeValue();
                const AttributeValue now = p.isAttribute() ? update.value : AttributeValue(update.key);
                // Say a field was 5 and is changed here to 6. If the store now has 7, the field is
                // contested; if it still has 5, another field moved the version and the new number
                // can be taken over.
                contested = contested || now != original;
                continue;
            }
            updates.push_back(std::move(update));
        }
    }
    // Set before the announcements: an observer that loads a lazy field then finds matching
    // versions and does not start another refresh.
    if (!contested)
        object->version_ = version;
    for (Update& update : updates) {
        const auto index = static_cast<std::size_t>(update.property);
        const PropertyDescription& p = entity.property(update.property);
        if (p.isAttribute()) {
            if (!object->loaded_[index]) {
                object->stored(index) = std::move(update.value); // never seen: nothing to announce
                object->loaded_[index] = true;
            } else if (object->stored(index) != update.value) {
                willChange(*object, update.property);
                object->stored(index) = std::move(update.value);
                didChange(*object, update.property);
            }
        } else {
            PersistentModel::Link& link = object->slot(update.property).one;
            if (!object->loaded_[index]) {
                // The link gets only the key. The target object is not looked up until someone
                // needs it.
                link = PersistentModel::Link{update.key, {}, nullptr};
                object->loaded_[index] = true;
            } else if (PersistentModel::currentKey(link) != update.key) {
                willChange(*object, update.property);
                link = PersistentModel::Link{update.key, {}, nullptr};
                didChange(*object, update.property);
            }
        }
    }
    return true;
}

void ContextState::refreshLists(const Object& object)
{
    const EntityDescription& entity = *object->entity_;
    // Lists read so far are read again; a list that differs is announced.
    // Members compare by key when saved, by identity when not.
    const auto membersOf = [](const std::vector<PersistentModel::Link>& links) {
        std::vector<std::pair<qint64, const void*>> members;
        members.reserve(links.size());
        for (const auto& link : links) {
            // Yields (key, null) for a saved member and (0, address) for an unsaved one. A link
            // that is still a bare key thus equals one whose object is already loaded.
            const auto target = link.object();
            if (target && target->unsaved())
                members.emplace_back(0, target.get());
            else
                members.emplace_back(target ? target->key_ : link.key, nullptr);
        }
        // Sorting makes the comparison independent of order: keys 7, 3 and keys 3, 7 count as the
        // same list and cause no announcement.
        std::sort(members.begin(), members.end());
        return members;
    };
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (entity.property(i).kind != PropertyDescription::Kind::toMany || !object->slot(i).many)
            continue;
        // The new list is built before willChange, so observers of that notice still see the old
        // one. Lists that were never read are skipped above and load on demand.
        std::vector<PersistentModel::Link> fresh = buildList(*object, i);
        if (membersOf(fresh) == membersOf(*object->slot(i).many))
            continue;
        willChange(*object, i);
        object->slot(i).setList(std::move(fresh));
        didChange(*object, i);
    }
}

void ContextState::vanish(const Object& object)
{
    // Marks an object whose row no longer exists. The flag is set before any announcement, so
    // observers that read fields cause no further query and no second round.
    if (object->vanished_)
        return;
    object->vanished_ = true;
    // With the entry gone, a later lookup of this key creates a fresh object instead of returning
    // this one.
    forget(*object);
    if (dirty.count(object))
        return; // its unsaved changes stay; saving them reports the conflict
    const EntityDescription& entity = *object->entity_;
    object->deleted_ = true;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        const PropertyDescription& p = entity.property(i);
        willChange(*object, i);
        if (p.isAttribute())
            object->stored(index) = AttributeValue();
        else if (p.kind == PropertyDescription::Kind::toOne)
            object->slot(i).one = {};
        else
            object->slot(i).setList({});
        // Marked as loaded and unchanged, the emptied field is neither read again nor treated as
        // an unsaved edit.
        object->loaded_[index] = true;
        object->changed_[index] = false;
        didChange(*object, i);
    }
}

void ContextState::mergeSave(const SaveInfo& info)
{
    checkThread();
    // Takes over a save made elsewhere. Only records with a living object here need work; the
    // others are read from the store when first used.
    for (const PersistentIdentifier& id : info.deleted) {
        if (const EntityDescription* entity = container.schema().entity(id.entityName)) {
            if (const Object object = registered(*entity, id.primaryKey))
                vanish(object);
        }
    }
    std::vector<Object> updated;
    for (const PersistentIdentifier& id : info.updated) {
        if (const EntityDescription* entity = container.schema().entity(id.entityName)) {
            if (Object object = registered(*entity, id.primaryKey))
                updated.push_back(std::move(object));
        }
    }
    // Refreshed after the deletions, so lists built now leave out the objects that have just
    // vanished.
    refreshObjects(updated);
}

void ContextState::refreshIfStoreChanged()
{
    if (brokenConnection)
        return;
    // Two tests, the cheap one first: with an unchanged data version there is nothing to look at.
    // The new number is kept even if no record turns out to have changed.
    const qint64 version = db->dataVersion();
    if (version == dataVersion)
        return;
    dataVersion = version;
    // The search index's commits change no record: holding a large list,
    // reading every version again after each of them would stall the window.
    const qint64 records = db->recordsVersion();
    // A negative number never counts as equal, so without a usable record version every foreign
    // commit leads to a full refresh.
    if (records >= 0 && records == recordsVersion)
        return;
    recordsVersion = records;
    refreshAll();
}

void ContextState::refreshAll()
{
    checkThread();
    std::unordered_map<const EntityDescription*, std::vector<Object>> held;
    // Collecting strong references first keeps the objects alive throughout and finishes the walk
    // over the registry before vanish removes entries from it.
    forEachRegistered([&](const Object& object) {
        if (object->key_ > 0 && !object->inserted_ && !object->vanished_)
            held[object->entity_].push_back(object);
    });
    // An object whose row was never read may still hold lists read so far.
    const auto hasLoadedList = [](const PersistentModel& object) {
        const EntityDescription& entity = *object.entity_;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (entity.property(i).kind == PropertyDescription::Kind::toMany && object.slot(i).many)
                return true;
        }
        return false;
    };
    std::vector<Object> gone;
    std::vector<Object> changed;
    for (auto& [entity, objects] : held) {
        // Many held rows close together (a list scrolled far): one pass over
        // their key range reads the versions several times faster than
        // looking each one up, and its cost stays bounded by what is held.
        constexpr std::size_t chunk = 500;
        qint64 lowest = std::numeric_limits<qint64>::max();
        qint64 highest = 0;
        for (const Object& object : objects) {
            lowest = std::min(lowest, object->key_);
            highest = std::max(highest, object->key_);
        }
        // 2000 objects with keys 1 to 8000 span 7999, which is below 4 * 2000, so one range query
        // is used. With keys 1 to 8001 the span is 8000 and they are looked up in chunks of 500.
        const bool byRange = objects.size() >= 4 * chunk && static_cast<quint64>(highest - lowest) <
                                                                4 * static_cast<quint64>(objects.size());
        // The range query covers all objects at once, so its loop runs a single time.
        const std::size_t step = byRange ? objects.size() : chunk;
        for (std::size_t start = 0; start < objects.size(); start += step) {
            const std::size_t end = std::min(objects.size(), start + step);
            StoreResult<SqliteDatabase::Statement> statement =
                [&]() -> StoreResult<SqliteDatabase::Statement> {
                if (!byRange)
                    return selectRows(*entity, QStringLiteral("Z_PK, Z_OPT"), objects, start, end);
                auto ranged =
                    db->cached(QStringLiteral("SELECT Z_PK, Z_OPT FROM %1 WHERE Z_PK BETWEEN ? AND ?")
                                   .arg(entity->tableName()));
                if (ranged) {
                    ranged->bindInt64(1, lowest);
                    ranged->bindInt64(2, highest);
                }
                return ranged;
            }();
            if (!statement) {
                // Nothing has been changed yet at this point. Leaving here means that rows that
                // could not be read are not taken for deleted ones.
                reportLoadFailure(statement.error());
                return;
            }
            std::unordered_map<qint64, qint64> versions;
            versions.reserve(end - start);
            // A range query may also return rows nobody holds. They stay in the map unused, since
            // only held keys are looked up.
            while (statement->step())
                versions.emplace(statement->int64(0), statement->int64(1));
            if (statement->error()) {
                reportLoadFailure(*statement->error());
                return;
            }
            for (std::size_t i = start; i < end; ++i) {
                const Object& object = objects[i];
                const auto found = versions.find(object->key_);
                if (found == versions.end())
                    gone.push_back(object);
                else if (object->version_ != 0 ? found->second != object->version_ : hasLoadedList(*object))
                    changed.push_back(object);
            }
        }
    }
    // Vanishing comes first, so that the lists rebuilt by refreshObjects no longer include those
    // objects. Both steps wait until all versions are read, as they run observers.
    for (const Object& object : gone)
        vanish(object);
    refreshObjects(changed);
}

} // namespace qb::objectstore
