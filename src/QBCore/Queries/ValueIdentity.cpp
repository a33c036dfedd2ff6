/*
 * Keeps equality and hashing on the same composed form, and builds the list versions on the text
 * versions, so lists that compare equal also hash alike.
 */
#include "QBCore/Queries/ValueIdentity.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::core::valueidentity {

namespace unicode = qb::foundation::text;

namespace {

// Folding with no option only composes (NFC), with a fast path for ASCII.
QString composed(QStringView text)
{
    return unicode::fold(text, {});
}

} // namespace

bool sameText(QStringView a, QStringView b)
{
    // Identical texts are settled without composing either one.
    return a == b || composed(a) == composed(b);
}

std::size_t hashText(QStringView text, std::size_t seed)
{
    return combine(seed, qHash(composed(text)));
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    // The sizes must be compared first, because std::equal would read past the end of a shorter
    // `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const QString& x, const QString& y) { return sameText(x, y); });
}

std::size_t hashTexts(const QStringList& texts, std::size_t seed)
{
    seed = combine(seed, static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        seed = hashText(text, seed);
    return seed;
}

} // namespace qb::core::valueidentity
