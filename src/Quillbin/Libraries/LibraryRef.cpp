/*
 * Turns library references into text and JSON and back. The plain text form names a library in one
 * word, and the settings suffix is built from it, so settings keep their keys only as long as that
 * text stays the same. The JSON form wraps the case name in an object, and decoding takes just
 * what encoding writes.
 */
#include "LibraryRef.h"

#include "Platform/Foundation/Uuid.h"

namespace qb::app::LibraryIdentifier {

QString text(const QUuid& id)
{
    return foundation::uuid::toString(id);
}

QString of(const LibraryRef& ref)
{
    return ref.isMain() ? main.toString() : text(ref.id);
}

std::optional<QUuid> uuid(QStringView text)
{
    return foundation::uuid::fromString(text);
}

QString defaultsSuffix(const LibraryRef& ref)
{
    return ref.isMain() ? QString() : defaultsSuffix(ref.id);
}

QString defaultsSuffix(const QUuid& id)
{
    return u'.' + text(id);
}

} // namespace qb::app::LibraryIdentifier

namespace qb::foundation {

JsonValue JsonCoding<app::LibraryRef>::encode(const app::LibraryRef& ref)
{
    if (ref.isMain())
        return JsonValue::Object{{QStringLiteral("main"), JsonValue::Object{}}};
    return JsonValue::Object{{QStringLiteral("file"),
                              JsonValue::Object{{QStringLiteral("_0"), JsonCoding<QUuid>::encode(ref.id)}}}};
}

app::LibraryRef JsonCoding<app::LibraryRef>::decode(const JsonNode& node)
{
    node.requireObject();
    const auto& members = node.value().object();
    // Both cases are one-member objects. An empty object has to fail here, before front() is
    // called on it.
    if (members.size() != 1)
        node.fail(JsonError::Kind::dataCorrupted, QStringLiteral("expected one case"));
    if (members.front().first == u"main") {
        node[u"main"].requireObject();
        return app::LibraryRef::main();
    }
    if (members.front().first == u"file")
        return app::LibraryRef::file(node[u"file"].decode<QUuid>(u"_0"));
    node.fail(JsonError::Kind::dataCorrupted, QStringLiteral("unknown case"));
}

} // namespace qb::foundation
