#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qb::foundation {

// A list of callbacks told of one kind of event, in the order they were
// connected. A callback may connect or disconnect others while it runs; the
// ones connected during an emission are first told of the next one.
//
// Not thread-safe: use it on the thread of the object that owns it.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(const Args&...)>;

    // Returns a token for disconnect().
    int connect(Slot slot)
    {
        slots_.push_back({++lastId_, std::make_shared<Slot>(std::move(slot))});
        return lastId_;
    }

    void disconnect(int token)
    {
        std::erase_if(slots_, [token](const Entry& entry) { return entry.id == token; });
    }

    void notify(const Args&... args) const
    {
        if (slots_.empty())
            return;
        // A copy, so that callbacks may change the list.
        const std::vector<Entry> current = slots_;
        for (const Entry& entry : current) {
            if (isConnected(entry.id))
                (*entry.slot)(args...);
        }
    }

    bool isEmpty() const { return slots_.empty(); }

private:
    struct Entry {
        int id;
        std::shared_ptr<Slot> slot;
    };
    bool isConnected(int id) const
    {
        for (const Entry& entry : slots_) {
            if (entry.id == id)
                return true;
        }
        return false;
    }

    std::vector<Entry> slots_;
    int lastId_ = 0;
};

} // namespace qb::foundation
