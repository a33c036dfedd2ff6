#pragma once

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qb::agent {

// The Model Context Protocol server of `tallyworth mcp`: one JSON-RPC 2.0
// message per line in, one reply line per request out. It lists the tool
// catalogue and hands each tool call to `call`, which reaches the running
// application. It keeps nothing between lines. A plain value.
struct MCPServer {
    using Call = std::function<AgentReply(const QString& tool, const foundation::JsonValue& arguments)>;

    QString version;
    Call call;

    static QString latestVersion();
    // Newer first, after latestVersion().
    static QStringList olderVersions();
    // latestVersion() and olderVersions().
    static QStringList supportedVersions();
    // What initialize agrees to besides olderVersions(): published versions
    // that clients still ask for.
    static QStringList initializeVersions();

    // The reply line to write (without its line end), or none for a blank
    // line or a notification. Blocks while a tool call is answered.
    std::optional<QByteArray> handle(const QByteArray& line) const;

    static QByteArray success(const foundation::JsonValue& id, foundation::JsonValue result);
    static QByteArray failure(int code, const QString& message, std::optional<foundation::JsonValue> data,
                              const foundation::JsonValue& id);
    // Compact JSON, "/" unescaped.
    static QByteArray serialize(const foundation::JsonValue& object);
    static foundation::JsonValue toolResult(const AgentReply& reply);
};

} // namespace qb::agent
