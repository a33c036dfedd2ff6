/*
 * Turns an ordered list of column entries into bounded JSON bytes and back. Reading checks the
 * JSON shape first, entry by entry in readEntry(), and then the list as a whole in followsRules(),
 * which writing runs before it builds anything. Either direction gives a complete result or
 * nothing. Edits are not checked, so an entry that breaks the rules shows up only when
 * jsonEncoded() gives nothing.
 */
#include "ColumnCustomization.h"

#include "Platform/Foundation/Json.h"

#include <QSet>

#include <algorithm>
#include <string>

namespace qb::core {

namespace {

using foundation::JsonValue;

// These names are part of the stored form: after a change to one, arrangements already saved would
// no longer be read.
const QString columnsMember = QStringLiteral("columns");
const QString identifierMember = QStringLiteral("identifier");
const QString visibleMember = QStringLiteral("visible");
const QString widthMember = QStringLiteral("width");

bool validWidth(const std::optional<int>& width)
{
    // No width is valid. With a width, 1 and 100000 pass, 0 and 100001 do not.
    return !width || (*width >= 1 && *width <= ColumnCustomization::maxWidth);
}

// The rules shared by writing and reading, so that whatever is written reads
// back.
bool followsRules(const QList<ColumnCustomization::Entry>& entries)
{
    if (entries.size() > ColumnCustomization::maxEntries)
        return false;
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (const auto& entry : entries) {
        if (entry.identifier.isEmpty() || entry.identifier.size() > ColumnCustomization::maxIdentifierLength)
            return false;
        // A repeated identifier is refused because the lookups stop at the first match, so a
        // second entry would have no effect.
        if (seen.contains(entry.identifier) || !validWidth(entry.width))
            return false;
        seen.insert(entry.identifier);
    }
    return true;
}

std::optional<ColumnCustomization::Entry> readEntry(const JsonValue& value)
{
    if (value.type() != JsonValue::Type::object)
        return std::nullopt;
    const JsonValue* identifier = value.find(identifierMember);
    const JsonValue* visible = value.find(visibleMember);
    const JsonValue* width = value.find(widthMember);
    // The count is what refuses unknown members. An entry with "identifier", "visible" and
    // "colour" has three members but no width, so two are expected and it fails.
    if (value.object().size() != (width ? 3U : 2U))
        return std::nullopt;
    if (identifier == nullptr || identifier->type() != JsonValue::Type::string || visible == nullptr ||
        visible->type() != JsonValue::Type::boolean)
        return std::nullopt;
    ColumnCustomization::Entry entry{identifier->toString(), visible->toBool(), std::nullopt};
    if (width) {
        // Whole points only: digits alone, no sign, fraction or exponent.
        if (width->type() != JsonValue::Type::number)
            return std::nullopt;
        const std::string& text = width->numberText();
        // Six digits at most keep std::stoi() within int: 999999 still converts and is then
        // refused by validWidth(). Texts such as "240.0", "1e3" and "-5" fail the digit test.
        if (text.empty() || text.size() > 6 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        entry.width = std::stoi(text);
        if (!validWidth(entry.width))
            return std::nullopt;
    }
    return entry;
}

} // namespace

std::optional<bool> ColumnCustomization::visibility(QStringView identifier) const
{
    for (const auto& entry : entries_) {
        if (entry.identifier == identifier)
            return entry.visible;
    }
    return std::nullopt;
}

std::optional<int> ColumnCustomization::width(QStringView identifier) const
{
    for (const auto& entry : entries_) {
        if (entry.identifier == identifier)
            return entry.width;
    }
    return std::nullopt;
}

void ColumnCustomization::setVisibility(const QString& identifier, bool visible)
{
    for (auto& entry : entries_) {
        if (entry.identifier == identifier) {
            entry.visible = visible;
            return;
        }
    }
    // The new entry has no width. An empty or overlong identifier is accepted here but makes
    // jsonEncoded() give nothing.
    entries_.append(Entry{identifier, visible});
}

std::optional<QByteArray> ColumnCustomization::jsonEncoded() const
{
    if (!followsRules(entries_))
        return std::nullopt;
    JsonValue::Array columns;
    columns.reserve(static_cast<std::size_t>(entries_.size()));
    for (const auto& entry : entries_) {
        JsonValue::Object object{{identifierMember, JsonValue(entry.identifier)},
                                 {visibleMember, JsonValue(entry.visible)}};
        // The member is left out rather than written as null, since readEntry() accepts only a
        // number for it.
        if (entry.width)
            object.emplace_back(widthMember, JsonValue(*entry.width));
        columns.emplace_back(std::move(object));
    }
    QByteArray bytes =
        foundation::json::write(JsonValue(JsonValue::Object{{columnsMember, std::move(columns)}}));
    // Long identifiers with escapes could pass the byte bound; reading would
    // refuse them, so writing does too.
    if (bytes.size() > maxEncodedBytes)
        return std::nullopt;
    return bytes;
}

std::optional<ColumnCustomization> ColumnCustomization::fromJson(const QByteArray& bytes)
{
    // The depth of the stored form is 3; anything deeper is not ours.
    const auto parsed = foundation::json::parse(bytes, {.maxBytes = maxEncodedBytes, .maxDepth = 3});
    if (!parsed)
        return std::nullopt;
    const JsonValue& top = parsed.value();
    // With exactly one member allowed, finding "columns" below also proves that there is no other.
    if (top.type() != JsonValue::Type::object || top.object().size() != 1)
        return std::nullopt;
    const JsonValue* columns = top.find(columnsMember);
    if (columns == nullptr || columns->type() != JsonValue::Type::array ||
        columns->array().size() > static_cast<std::size_t>(maxEntries))
        return std::nullopt;

    QList<Entry> entries;
    entries.reserve(static_cast<qsizetype>(columns->array().size()));
    for (const auto& value : columns->array()) {
        auto entry = readEntry(value);
        // One bad entry refuses the whole arrangement, so a caller does not get a list with
        // columns silently dropped.
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    // readEntry() sees one entry at a time, so repeated identifiers and identifier lengths are
    // caught only here.
    if (!followsRules(entries))
        return std::nullopt;
    return ColumnCustomization(std::move(entries));
}

} // namespace qb::core
