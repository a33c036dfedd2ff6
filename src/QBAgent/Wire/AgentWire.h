#pragma once

#include "AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qb::agent {

// The request and reply objects that go over the agent socket, one JSON
// object each (UTF-8, compact):
//
//   request  {"v": 1, "tool": name, "args": {...}}
//   reply    {"v": 1, "result"?: {...}, "error"?: text, "another_build"?: true,
//             "attachment"?: {"name", "mimeType", "base64"}}
//
// Neither reader looks at "v". Nothing here fails: what cannot be written or
// read becomes empty bytes or an error reply, as each function says.
namespace AgentWire {

inline constexpr int version = 1;

struct Request {
    QString tool;
    foundation::JsonValue arguments = foundation::JsonValue::Object{};
};

// Empty bytes when the arguments are no JSON object.
QByteArray encodeRequest(const QString& tool, const foundation::JsonValue& arguments);
// None unless the bytes hold an object whose "tool" is text; "args" of any
// other type than object reads as no arguments.
std::optional<Request> decodeRequest(const QByteArray& bytes);

// The fixed answer when a reply cannot be written (49 bytes, without "v").
QByteArray unwritableReply();
QByteArray encodeReply(const AgentReply& reply);
// Bytes that are no JSON object give the "couldn't be read" error reply; a
// damaged attachment is dropped without a word.
AgentReply decodeReply(const QByteArray& bytes);

// Standard base64 with padding and nothing else (no white space, no
// line breaks); none for any other text.
std::optional<QByteArray> strictBase64(const QString& text);

} // namespace AgentWire

} // namespace qb::agent
