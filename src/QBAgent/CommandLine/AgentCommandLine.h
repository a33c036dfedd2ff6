#pragma once

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace qb::agent {

// The executable as a command-line tool for agents and scripts: a command
// goes to the running application over the agent socket (the application is
// started when nothing answers) and its reply is printed; "mcp" runs the
// MCP server on standard input and output; "__forward" relays one request
// for a client of an older build. Single-threaded.
namespace AgentCommandLine {

// Where the front end reads and writes, and how it starts the application;
// the defaults are the process's own. Tests give their own.
struct Io {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // The executable to start (hidden) and to relay through; this process's
    // own when empty.
    QString executable;
    std::chrono::milliseconds launchRetries{std::chrono::seconds(30)};
    std::chrono::milliseconds retryPause{200};
};

// Exit statuses.
inline constexpr int succeeded = 0;
inline constexpr int failed = 1;
inline constexpr int misused = 2;

// Nothing when `arguments` (without the program's path) name no command:
// the application starts. Otherwise the status to exit with. "--help"
// answers as "help" does, and "--version" with versionText(), whether or
// not the application runs.
std::optional<int> run(const QStringList& arguments, const QString& version, const Io& io = {});
// One tool call to the application; every problem on the way is a reply
// with an error.
AgentReply send(const QString& tool, const foundation::JsonValue& arguments, const Io& io = {});
// The relay mode: standard input to the socket, the reply to standard output.
int forward(const Io& io = {});
// The request sent again through a fresh process of the executable as it is
// on disk now; none when that fails or is of another build too.
std::optional<AgentReply> runForwarder(const QByteArray& request, const Io& io = {});
// Starts the application detached, its output to the null device.
bool openAppHidden(const Io& io = {});
// The running executable, symbolic links resolved.
QString executablePath();
// "Tallyworth {version} (build {id})": the build the program at
// `executable` runs, by the first twelve hex digits of its build id.
QString versionText(const QString& version, const QString& executable);

// "tallyworth: " and the message, to standard error.
void printUsageError(const QString& message, std::FILE* err = stderr);
// The system's words for an errno value.
QString outputError(int error);
// Closes `out` once a command has run with `status`: a close that fails
// (what the stream kept back could not be written) turns a success into a
// failure, said on `err`. Every write of a command is checked as it is
// made; this is the last.
int closeOutput(int status, std::FILE* out = stdout, std::FILE* err = stderr);

// The JSON the command line prints: `result` with "schemaVersion": 1,
// pretty-printed with sorted keys and "/" unescaped, and a line end.
QByteArray printedResult(const foundation::JsonValue& result);

} // namespace AgentCommandLine

} // namespace qb::agent
