#pragma once

#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/PersistentModel.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

namespace qb::core {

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        text,
        merchantName,
        categoryID,
        bookID,
        isEnabled,
        sortOrder,
        createdAt,
        targetRaw,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new rule, not in any context: defaults first (so it looks in the
    // recognised text), then `text` and `merchantName`.
    static std::shared_ptr<ReadingRule> make(const QString& text, const std::optional<QString>& merchantName);

    QUuid id() const;
    void setId(const QUuid& value);
    QString text() const;
    void setText(const QString& value);
    std::optional<QString> merchantName() const;
    void setMerchantName(const std::optional<QString>& value);
    std::optional<QUuid> categoryID() const;
    void setCategoryID(const std::optional<QUuid>& value);
    std::optional<QUuid> bookID() const;
    void setBookID(const std::optional<QUuid>& value);
    bool isEnabled() const;
    void setIsEnabled(bool value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    QString targetRaw() const;
    void setTargetRaw(const QString& value);

    // Where a rule looks for its text. The raw values are stored: never change.
    enum class Target { text, fileName };

    // Typed accessor over `targetRaw`: exactly "fileName" reads as `fileName`,
    // every other text as `text` (and stays stored until written).
    Target target() const;
    void setTarget(Target target);

private:
    ReadingRule();                       // a new object: the base applies the defaults
    explicit ReadingRule(ForRecord tag); // an object for an existing record, made by the store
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
