/*
 * Reads the input as a decimal, checks that its own text gives the same value back, then exercises
 * division, multiplication, subtraction and rounding.
 */
#include "Platform/Foundation/Decimal.h"

#include <cstdlib>

using qb::foundation::Decimal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Decimal> value = Decimal::fromString(text);
    if (!value || value->isNaN())
        return 0;
    // Canonical text reads back as the same value.
    const std::optional<Decimal> again = Decimal::fromString(std::string_view(value->toStdString()));
    if (!again || !(*again == *value))
        std::abort();
    // A third may not be exact, so the result is discarded, not compared.
    const Decimal three(3);
    (void)(*value / three * three - *value).rounded(2);
    return 0;
}
