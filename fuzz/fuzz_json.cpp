#include "Platform/Foundation/Json.h"

#include <cstdlib>

namespace json = qb::foundation::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    // What was read writes out and reads back as the same document.
    const QByteArray written = json::write(*parsed);
    const auto again = json::parse(written);
    if (!again || !(*again == *parsed))
        std::abort();
    return 0;
}
