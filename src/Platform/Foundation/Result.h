#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace qb::foundation {

// Either a value or an error: the return type of operations that can fail in
// a way the caller is expected to handle. Copyable when T and E are.
//
// Requires: value() only when ok(), error() only when !ok().
template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value))
    {}
    Result(E error)
        : state_(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const&
    {
        assert(ok());
        return std::get<0>(state_);
    }
    T& value() &
    {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    const E& error() const
    {
        assert(!ok());
        return std::get<1>(state_);
    }

    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

private:
    std::variant<T, E> state_;
};

} // namespace qb::foundation
