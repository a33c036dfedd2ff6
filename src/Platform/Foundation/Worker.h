#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace qb::foundation {

// What a worker caught, as text, logged (qb.foundation.worker) under
// `where`; `what` is null for an exception that is no std::exception.
QString reportCaught(const char* where, const char* what) noexcept;

// Runs `work`, catching whatever it throws: an exception that leaves a
// thread's entry ends the whole process, so a worker's entry runs its work
// through this. Answers what was caught (also logged under `where`), or
// nothing when the work returned.
template <typename Work>
std::optional<QString> runCatching(const char* where, Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
        return std::nullopt;
    } catch (const std::exception& error) {
        return reportCaught(where, error.what());
    } catch (...) {
        return reportCaught(where, nullptr);
    }
}

// Gives the calling thread a smaller share of a busy processor than the
// GUI thread's, so that work it is woken for does not take the processor
// from the GUI thread on the spot. Linux ignores thread priorities of the
// usual scheduling class, but not a thread's own nice value.
void lowerCurrentThreadPriority() noexcept;

} // namespace qb::foundation
