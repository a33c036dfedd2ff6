#pragma once

#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/ModelFields.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

namespace qb::core {

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_READING_RULE_FIELDS(attribute, toOne, toMany)                                                     \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(text, setText, QString, QString())                                                             \
    attribute(merchantName, setMerchantName, std::optional<QString>, absent)                                 \
    attribute(categoryID, setCategoryID, std::optional<QUuid>, absent)                                       \
    attribute(bookID, setBookID, std::optional<QUuid>, absent)                                               \
    attribute(isEnabled, setIsEnabled, bool, true)                                                           \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(targetRaw, setTargetRaw, QString, QStringLiteral("text"))
// clang-format on

// One of the person's reading rules: when `text` is found in a new receipt's
// recognised text or file name (its target), the rule supplies a merchant
// name, a category and a book. The category and book are held by `id`, not by
// relationship, so they may name records that no longer exist. Rules are tried
// by ascending `sortOrder`, then earlier `createdAt`.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class ReadingRule : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(ReadingRule, QB_READING_RULE_FIELDS)

    // A new rule, not in any context: defaults first (so it looks in the
    // recognised text), then `text` and `merchantName`.
    static std::shared_ptr<ReadingRule> make(const QString& text, const std::optional<QString>& merchantName);

    // Where a rule looks for its text. The raw values are stored: never change.
    enum class Target { text, fileName };

    // Typed accessor over `targetRaw`: exactly "fileName" reads as `fileName`,
    // every other text as `text` (and stays stored until written).
    Target target() const;
    void setTarget(Target target);
};

constexpr auto rawCases(ReadingRule::Target)
{
    return std::array{foundation::RawCase{ReadingRule::Target::text, u"text"},
                      foundation::RawCase{ReadingRule::Target::fileName, u"fileName"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(ReadingRule::Target value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
