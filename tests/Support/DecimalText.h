#pragma once

#include "Platform/Foundation/Decimal.h"

#include <gtest/gtest.h>

// Before any use of a Qt value in an assertion, so that it prints as text.
#include "QtPrinting.h"

namespace qb::testsupport {

// A decimal from its text, for writing expected values; a text that does not
// read fails the test and gives NaN.
inline foundation::Decimal dec(const char* text)
{
    const std::optional<foundation::Decimal> value = foundation::Decimal::fromString(std::string_view(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(foundation::Decimal::nan());
}

} // namespace qb::testsupport
