#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

namespace qb::bench {

// Bytes that do not compress, as scans and photos do not.
inline QByteArray randomBytes(std::mt19937_64& rng, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < size; i += 8) {
        const std::uint64_t word = rng();
        std::memcpy(data + i, &word, static_cast<std::size_t>(std::min<qsizetype>(8, size - i)));
    }
    return bytes;
}

} // namespace qb::bench
