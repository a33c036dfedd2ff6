#pragma once

#include <QHashFunctions>
#include <QStringList>
#include <QStringView>

#include <cstddef>

// Equality and hashing shared by the query value types (SmartCondition,
// ReceiptFilter). Texts inside these values compare as Unicode text, so
// canonically equivalent strings ("é" precomposed, or "e" and U+0301) are
// equal and hash alike; nothing else is normalised (no trimming, no case
// folding). Pure; any thread.
namespace qb::core::valueidentity {

// Mixes `value` into `seed`; order matters, so lists hash their order too.
constexpr std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

bool sameText(QStringView a, QStringView b);
std::size_t hashText(QStringView text, std::size_t seed);

// Element by element, in order.
bool sameTexts(const QStringList& a, const QStringList& b);
// The length, then each element.
std::size_t hashTexts(const QStringList& texts, std::size_t seed);

} // namespace qb::core::valueidentity
