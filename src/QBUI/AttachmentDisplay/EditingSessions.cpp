/*
 * Loads and saves the table of editing sessions as one JSON value in the settings. Reading and
 * writing are all or nothing: a single entry that cannot be encoded or decoded makes the whole
 * conversion fail, and load() and store() turn that failure into an empty table or a removed
 * value.
 */
#include "EditingSessions.h"

#include "Platform/Foundation/JsonCoding.h"

#include <cmath>

namespace qb::ui::EditingSessions {

namespace {

using foundation::JsonValue;

constexpr QStringView fileKey = u"file";
constexpr QStringView stampKey = u"stamp";
constexpr QStringView libraryKey = u"library";

} // namespace

Table load(const foundation::Defaults& defaults)
{
    const std::optional<QByteArray> bytes = defaults.bytes(settingsKey.toString());
    if (!bytes)
        return {};
    return decode(*bytes).value_or(Table());
}

void store(foundation::Defaults& defaults, const Table& table)
{
    const QByteArray bytes = encode(table);
    // Empty bytes are encode()'s sign of failure; a table without entries still encodes as a JSON
    // object and is stored.
    if (bytes.isEmpty())
        defaults.remove(settingsKey.toString());
    else
        defaults.setValue(settingsKey.toString(), bytes);
}

QByteArray encode(const Table& table)
{
    JsonValue::Object members;
    for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
        // JSON has no form for these; the table cannot be encoded.
        if (!std::isfinite(entry->stamp))
            return {};
        JsonValue::Object session;
        session.emplace_back(fileKey.toString(), JsonValue(entry->file));
        session.emplace_back(stampKey.toString(), JsonValue::fromDouble(entry->stamp));
        // The key is left out rather than written as null, matching the optional read in decode().
        if (entry->library)
            session.emplace_back(libraryKey.toString(), JsonValue(*entry->library));
        members.emplace_back(entry.key(), JsonValue(std::move(session)));
    }
    return foundation::json::write(JsonValue(std::move(members)));
}

std::optional<Table> decode(const QByteArray& bytes)
{
    foundation::json::ReadLimits limits;
    // Bounds the work spent on an oversized or deeply nested value; the table itself nests just
    // two objects.
    limits.maxBytes = 4 * 1024 * 1024;
    limits.maxDepth = 8;
    const auto document = foundation::json::parse(bytes, limits);
    if (!document || document->type() != JsonValue::Type::object)
        return std::nullopt;
    Table table;
    // An entry with a missing or mistyped required field throws, and the entries read before it
    // are dropped with the rest. File names are taken as they stand, so isPlainFileName() has to
    // be applied before a path is built from one.
    try {
        for (const auto& [key, value] : document->object()) {
            const foundation::JsonNode node(value, key);
            EditingSession session;
            session.file = node.decode<QString>(fileKey);
            session.stamp = node.decode<double>(stampKey);
            session.library = node.decodeIfPresent<QString>(libraryKey);
            table.insert(key, session);
        }
    } catch (const foundation::JsonError&) {
        return std::nullopt;
    }
    return table;
}

bool isPlainFileName(const QString& name)
{
    // Dots are refused only as the entire name: "..a" passes, while "../a" fails on its slash.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

} // namespace qb::ui::EditingSessions
