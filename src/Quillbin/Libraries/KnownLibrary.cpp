/*
 * Turns the list of known libraries into JSON bytes and back. Encoding writes the entries in list
 * order; decoding checks the value as a whole first and then takes it element by element, so that
 * one bad element costs no more than itself.
 */
#include "KnownLibrary.h"

#include "Platform/Foundation/JsonCoding.h"

namespace qb::app::KnownList {

namespace {

using foundation::JsonCoding;
using foundation::JsonNode;
using foundation::JsonValue;

// The list is small; a stored value far beyond any real list is refused
// before it is parsed.
constexpr foundation::json::ReadLimits limits{4 * 1024 * 1024, 16};

// Throws JsonError for a node that is no object; decode() catches it per element. The bookmark may
// be absent, matching encode(), which leaves the key out instead of writing an empty value.
KnownLibrary decodeEntry(const JsonNode& node)
{
    node.requireObject();
    KnownLibrary entry;
    entry.id = node.decode<QUuid>(u"id");
    entry.name = node.decode<QString>(u"name");
    entry.path = node.decode<QString>(u"path");
    entry.bookmark = node.decodeIfPresent<QByteArray>(u"bookmark");
    return entry;
}

} // namespace

QByteArray encode(const QList<KnownLibrary>& list)
{
    JsonValue::Array array;
    array.reserve(static_cast<std::size_t>(list.size()));
    for (const KnownLibrary& entry : list) {
        JsonValue::Object object{{QStringLiteral("id"), JsonCoding<QUuid>::encode(entry.id)},
                                 {QStringLiteral("name"), entry.name},
                                 {QStringLiteral("path"), entry.path}};
        if (entry.bookmark)
            object.emplace_back(QStringLiteral("bookmark"), JsonCoding<QByteArray>::encode(*entry.bookmark));
        array.emplace_back(std::move(object));
    }
    return foundation::json::write(JsonValue(std::move(array)));
}

// Parsing trouble and bad elements are told apart by skipped. Three elements of which the second
// is the number 7 give two entries, skipped 1 and damaged true; a value that is no array gives no
// entries, skipped 0 and damaged true. Order is kept and equal ids are not merged.
Decoded decode(const QByteArray& bytes)
{
    Decoded decoded;
    const auto document = foundation::json::parse(bytes, limits);
    if (!document || document->type() != JsonValue::Type::array) {
        decoded.damaged = true;
        return decoded;
    }
    const JsonNode root(*document);
    for (qsizetype i = 0; i < root.count(); ++i) {
        try {
            decoded.entries.append(decodeEntry(root.at(i)));
        } catch (const foundation::JsonError&) {
            ++decoded.skipped;
            decoded.damaged = true;
        }
    }
    return decoded;
}

} // namespace qb::app::KnownList
