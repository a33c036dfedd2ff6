#pragma once

// Internal to the object store: large unsaved values of fields that load
// lazily, kept in a file rather than in memory until their context saves
// them. A bulk import of receipts would otherwise hold every receipt's
// recognised text in memory at once, about 4 KB a receipt as UTF-16.
//
// The file has no name (O_TMPFILE in the store's support folder, or a name
// removed at once where the file system lacks it), so nothing is left behind,
// not even after a crash; it is mode 0600, as the store's own files. A value
// that cannot be written stays in memory; one that cannot be read back is an
// I/O error for whoever reads it.
//
// Not thread-safe: one per context, used on the context's thread.

#include "AttributeValue.h"
#include "StoreError.h"

#include <QString>

#include <memory>
#include <unordered_map>

namespace qb::objectstore {

class PersistentModel;

class ValueSpill {
public:
    // Values that take at least this many bytes of memory are worth a write.
    static constexpr qsizetype kThreshold = 1024;

    explicit ValueSpill(QString folder);
    ~ValueSpill();
    ValueSpill(const ValueSpill&) = delete;
    ValueSpill& operator=(const ValueSpill&) = delete;

    static bool worthSpilling(const AttributeValue& value);

    // Keeps `value` for the field in the file; false (keeping nothing) when
    // it could not be written.
    bool put(const std::shared_ptr<PersistentModel>& object, int property, const AttributeValue& value);
    bool holds(const PersistentModel& object, int property) const;
    // The value kept for the field. Requires: holds(object, property).
    StoreResult<AttributeValue> get(const PersistentModel& object, int property) const;
    void forget(const PersistentModel& object, int property);

    // Every field kept whose object still lives, with its value.
    template <typename F>
    void forEachAlive(F&& f) const
    {
        for (const auto& [key, slot] : slots_) {
            if (const auto object = slot.object.lock())
                f(object, key.property, get(*object, key.property));
        }
    }
    // Forgets every value and gives the file's space back.
    void clear();
    bool empty() const { return slots_.empty(); }

private:
    struct Key {
        const PersistentModel* object;
        int property;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            return std::hash<const void*>()(k.object) ^
                   (std::hash<int>()(k.property) * 0x9e3779b97f4a7c15ULL);
        }
    };
    enum class Form { text, bytes };
    struct Slot {
        std::weak_ptr<PersistentModel> object; // to tell a live object from a freed one at that address
        qint64 offset;
        qint64 length;
        Form form;
    };
    bool openFile();

    const QString folder_;
    int fd_ = -1;
    bool unavailable_ = false; // the file could not be made: values stay in memory
    qint64 end_ = 0;
    std::unordered_map<Key, Slot, KeyHash> slots_;
};

} // namespace qb::objectstore
