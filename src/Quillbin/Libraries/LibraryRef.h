#pragma once

#include "Platform/Foundation/JsonCoding.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace qb::app {

// Which library something belongs to: the main library, or a library file
// by its identifier. A plain value; equal when kind and id are equal (the
// main library's id is always null).
struct LibraryRef {
    enum class Kind { main, file };

    Kind kind = Kind::main;
    QUuid id;

    static LibraryRef main() { return {}; }
    static LibraryRef file(const QUuid& id) { return {Kind::file, id}; }

    bool isMain() const { return kind == Kind::main; }
    // The library file's id; none for the main library.
    std::optional<QUuid> fileID() const
    {
        return kind == Kind::file ? std::optional<QUuid>(id) : std::nullopt;
    }

    friend bool operator==(const LibraryRef&, const LibraryRef&) = default;
};

inline size_t qHash(const LibraryRef& ref, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(ref.kind), ref.id);
}

// How libraries are named towards agents and other services: "main", or the
// library file's UUID in upper-case text without braces.
namespace LibraryIdentifier {

inline constexpr QStringView main = u"main";

// The upper-case 8-4-4-4-12 text of `id`.
QString text(const QUuid& id);
QString of(const LibraryRef& ref);
// A UUID read from `text`: 8-4-4-4-12 hexadecimal digits in either case;
// none for anything else ("main" included).
std::optional<QUuid> uuid(QStringView text);
// A library's settings suffix: empty for the main library, "." + text(id)
// for a library file.
QString defaultsSuffix(const LibraryRef& ref);
QString defaultsSuffix(const QUuid& id);

} // namespace LibraryIdentifier

} // namespace qb::app

namespace qb::foundation {

// `main` is {"main":{}}; `file` is {"file":{"_0":"<UUID>"}}. Anything else
// fails to decode.
template <>
struct JsonCoding<app::LibraryRef> {
    static JsonValue encode(const app::LibraryRef& ref);
    static app::LibraryRef decode(const JsonNode& node);
};

} // namespace qb::foundation
