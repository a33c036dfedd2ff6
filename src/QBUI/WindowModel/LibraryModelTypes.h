#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QtGlobal>

#include <array>
#include <chrono>

// The small value types that name what a library window shows and what it is
// about to create, and the delays of the window model's deferred work. Plain
// values, copyable on purpose; any thread.
namespace qb::ui {

// How the receipts of a window are laid out. The raw values are stored in
// the settings: never change one. A raw value outside the table reads as no
// value (foundation::fromRaw).
enum class ViewMode {
    list, // the receipt table
    grid, // the receipt grid
};

constexpr auto rawCases(ViewMode)
{
    using foundation::RawCase;
    return std::array{RawCase{ViewMode::list, u"list"}, RawCase{ViewMode::grid, u"grid"}};
}

inline size_t qHash(ViewMode value, size_t seed = 0)
{
    return ::qHash(static_cast<int>(value), seed);
}

// What the content area of a window shows. It has no raw value.
enum class Destination {
    receipts,       // the receipts of the current scope, as a list or a grid
    insights,       // the Insights screen
    recurringBills, // the Recurring Bills checklist
};

inline size_t qHash(Destination value, size_t seed = 0)
{
    return ::qHash(static_cast<int>(value), seed);
}

// A creation asked for from a menu that waits for the window to present its
// sheet; its identity is its raw value. A raw value outside the table reads
// as no request.
enum class CreateRequest {
    book,
    folder,
    smartFolder,
    category,
    tag,
};

constexpr auto rawCases(CreateRequest)
{
    using foundation::RawCase;
    return std::array{RawCase{CreateRequest::book, u"book"}, RawCase{CreateRequest::folder, u"folder"},
                      RawCase{CreateRequest::smartFolder, u"smartFolder"},
                      RawCase{CreateRequest::category, u"category"}, RawCase{CreateRequest::tag, u"tag"}};
}

inline size_t qHash(CreateRequest value, size_t seed = 0)
{
    return ::qHash(static_cast<int>(value), seed);
}

// Whether a library window has the sheet that makes this kind; the commands
// that ask for one it lacks stay disabled.
constexpr bool presentsCreateSheet(CreateRequest request)
{
    return request == CreateRequest::book || request == CreateRequest::tag ||
           request == CreateRequest::category || request == CreateRequest::folder ||
           request == CreateRequest::smartFolder;
}

// The waits of the window model's deferred work (see DeferredTask). The busy
// flag therefore shows only for a search still running 400 ms after the last
// change that scheduled it.
namespace DeferredDelays {
// Quiet after a change of the search text or tokens before the fetch starts.
inline constexpr std::chrono::milliseconds search{150};
// A running search's fetch before `isSearching` turns on.
inline constexpr std::chrono::milliseconds busyFlag{250};
// After the last edit before the main context is saved.
inline constexpr std::chrono::milliseconds save{500};
// After the last save before the missing bills are recounted.
inline constexpr std::chrono::milliseconds missingBills{500};
} // namespace DeferredDelays

} // namespace qb::ui
