#pragma once

#include "Platform/Foundation/Decimal.h"

#include <optional>

namespace qb::core {

// How far a book with a spending target has got: what its counting receipts
// add up to, in all and within the book's year. Computed by LibraryReader
// (bookProgress). A plain value, copyable on purpose; any thread.
struct BookProgress {
    foundation::Decimal spent;
    // Above zero in every value the reader makes.
    foundation::Decimal target;
    std::optional<qint64> year;
    // Present exactly when `year` is.
    std::optional<foundation::Decimal> spentInYear;

    // The share of the target used up: capped at 1, not floored (a negative
    // `spent` gives a negative share); 0 when the target is not above zero.
    double fraction() const;
    // What is left of the target; zero once it is used up.
    foundation::Decimal remaining() const;

    friend bool operator==(const BookProgress&, const BookProgress&) = default;
};

} // namespace qb::core
