#pragma once

#include "QBAgent/Catalog/AgentTool.h"

#include "Platform/Foundation/JsonValue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qb::agent {

// The command line of the agent tool: which first arguments name a command,
// and what a whole argument list asks for. A command's options are its
// tool's schema properties, converted by their "type". No input or output.
namespace AgentArguments {

// The outcome of parsing. A plain value.
struct Parsed {
    enum class Kind { help, call, failure, mcp };
    Kind kind = Kind::help;
    // help: the text to show; failure: the message, without the program's
    // prefix and without a line end.
    QString text;
    // call: the tool, its arguments (an object) and the "--file" value.
    AgentTool tool;
    foundation::JsonValue arguments = foundation::JsonValue::Object{};
    std::optional<QString> file;

    static Parsed of(Kind kind, QString text = {})
    {
        Parsed parsed;
        parsed.kind = kind;
        parsed.text = std::move(text);
        return parsed;
    }
    static Parsed help(QString text) { return of(Kind::help, std::move(text)); }
    static Parsed failure(QString text) { return of(Kind::failure, std::move(text)); }
};

// Every tool name with "_" and with "-", and "help" and "mcp".
const QSet<QString>& commandNames();
// `arguments` without the program's own path, the command first.
Parsed parse(const QStringList& arguments);
QString generalHelp();
// The options of `command` (either spelling), or a failure.
Parsed commandHelp(const QString& command);

} // namespace AgentArguments

} // namespace qb::agent
