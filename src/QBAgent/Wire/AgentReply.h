#pragma once

#include "Platform/Foundation/JsonValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qb::agent {

// The answer to one tool call, as both ends of the agent socket hold it: the
// command's result object, the sentence saying what went wrong, a file that
// goes with the answer, and whether the application refused the caller as
// another build of the program. A reply may carry a result and an error;
// the error is then the outcome. A plain value.
struct AgentReply {
    struct Attachment {
        QString name;
        QString mimeType;
        QByteArray data;

        friend bool operator==(const Attachment&, const Attachment&) = default;
    };

    // Requires: `result`, when given, is a JSON object.
    std::optional<foundation::JsonValue> result;
    std::optional<QString> error;
    std::optional<Attachment> attachment;
    bool isFromAnotherBuild = false;

    static AgentReply withResult(foundation::JsonValue result)
    {
        AgentReply reply;
        reply.result = std::move(result);
        return reply;
    }
    static AgentReply withError(QString error)
    {
        AgentReply reply;
        reply.error = std::move(error);
        return reply;
    }
    // What the socket answers a caller of another build.
    static AgentReply anotherBuild()
    {
        AgentReply reply = withError(QStringLiteral(
            "Tallyworth was updated while this agent was connected. Restart the agent, or its MCP server."));
        reply.isFromAnotherBuild = true;
        return reply;
    }

    friend bool operator==(const AgentReply&, const AgentReply&) = default;
};

} // namespace qb::agent
