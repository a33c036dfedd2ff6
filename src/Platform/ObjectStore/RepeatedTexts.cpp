/*
 * Decodes UTF-8 texts so that equal short values share one QString, searching the first few values
 * byte by byte and later ones by hash.
 */
#include "RepeatedTexts.h"

#include "Platform/Foundation/Text.h"

namespace qb::objectstore {

QString RepeatedTexts::text(std::string_view utf8)
{
    if (utf8.size() > kLongest)
        return foundation::text::fromUtf8(utf8);
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    if (kept_.size() <= kFewValues) {
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (QByteArrayView(kept_[i]) == bytes)
                return few_[i];
        }
    } else if (const auto found = made_.constFind(bytes); found != made_.constEnd()) {
        return *found;
    }
    QString decoded = foundation::text::fromUtf8(utf8);
    if (made_.size() < kMostValues) {
        kept_.emplace_back(bytes.toByteArray());
        // The key views the stored copy, not the caller's bytes, which may be gone before the next
        // lookup.
        made_.insert(QByteArrayView(kept_.back()), decoded);
        if (few_.size() < kFewValues)
            few_.push_back(decoded);
    }
    return decoded;
}

} // namespace qb::objectstore
