#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace qb::testsupport {

// Runs `call` on a thread of its own and answers its result, or none when it
// has not returned within `limit`: a call stuck on a pipe would otherwise
// hang the whole test run. A stuck thread is left behind, holding only what
// `call` holds by value.
template <typename Call>
auto withinTime(Call call, std::chrono::milliseconds limit = std::chrono::seconds(10))
    -> std::optional<decltype(call())>
{
    using Result = decltype(call());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    std::thread([promise, call = std::move(call)]() mutable { promise->set_value(call()); }).detach();
    if (future.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace qb::testsupport
