#include "AgentCommandLine.h"

#include "AgentArguments.h"

#include "QBAgent/Access/AgentAccess.h"
#include "QBAgent/Access/AgentPaths.h"
#include "QBAgent/Mcp/MCPServer.h"
#include "QBAgent/Socket/AgentSocket.h"
#include "QBAgent/Wire/AgentWire.h"

#include "Platform/Desktop/ProgramFiles.h"
#include "Platform/Foundation/Json.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace qb::agent::AgentCommandLine {

using foundation::JsonValue;

namespace {

constexpr qint64 largestFile = 49283072; // 47 MiB
constexpr qsizetype largestRequest = 64 * 1024 * 1024;

QString stoppedMessage()
{
    return QStringLiteral("Tallyworth stopped before it answered. It may have done some or all of this, so "
                          "check before trying again.");
}

QString executableOf(const Io& io)
{
    return io.executable.isEmpty() ? executablePath() : io.executable;
}

// Everything a stream holds, up to `limit` bytes (and one more, so the
// caller sees that it is too much).
QByteArray readAll(std::FILE* stream, qint64 limit)
{
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() <= limit) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, stream);
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    return bytes;
}

// Whether every byte went into the stream and on to its file. On failure
// errno says why.
bool write(std::FILE* stream, const QByteArray& bytes)
{
    const auto size = static_cast<size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stream) != size) {
        const int error = errno;
        (void)std::fflush(stream);
        errno = error;
        return false;
    }
    return std::fflush(stream) == 0;
}

// Output that did not reach its file (a full disk, a closed pipe) was not
// given: that is said on standard error, and the command has failed.
int output(const QByteArray& bytes, const Io& io)
{
    if (write(io.out, bytes))
        return succeeded;
    const int error = errno;
    printUsageError(QStringLiteral("Couldn't write the output: %1.").arg(outputError(error)), io.err);
    return failed;
}

// One exchange on a socket that is connected already.
std::optional<QByteArray> exchangeOn(int fd, const QByteArray& request)
{
    std::optional<QByteArray> reply;
    if (AgentSocket::sendFrame(request, fd))
        reply = AgentSocket::receiveFrame(fd);
    ::close(fd);
    return reply;
}

// The application runs in another folder: a library named by a relative
// path that exists here means that one, made absolute. Only a value that
// holds a "/", or names a library package, is such a path; a name or an id
// ("main", "Medical") goes as it is even when a file of that name is here.
std::optional<QString> libraryPath(const QString& value)
{
    const QString name = value.trimmed();
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'~'))
        return std::nullopt;
    const QFileInfo place(name);
    const bool isPackage = place.isDir() && name.endsWith(QLatin1String(".tallyworth"), Qt::CaseInsensitive);
    if (!isPackage && !(name.contains(u'/') && place.exists()))
        return std::nullopt;
    return place.absoluteFilePath();
}

int commandMode(const AgentArguments::Parsed& call, const Io& io)
{
    JsonValue arguments = call.arguments;
    if (call.file) {
        const QString& path = *call.file;
        QByteArray content;
        if (path == QLatin1String("-")) {
            content = readAll(io.in, largestFile);
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                content = file.read(largestFile + 1);
        }
        if (content.isEmpty()) {
            printUsageError(
                QStringLiteral("Couldn't read '%1'. Check that it exists and isn't empty, or pipe the "
                               "file instead: --file - < %1")
                    .arg(path),
                io.err);
            return failed;
        }
        if (content.size() > largestFile) {
            printUsageError(QStringLiteral("'%1' is too large to send: the most is %2 MB.").arg(path).arg(47),
                            io.err);
            return failed;
        }
        arguments.insert(QStringLiteral("data_base64"), QString::fromLatin1(content.toBase64()));
        if (!arguments.find(u"name") && path != QLatin1String("-"))
            arguments.insert(QStringLiteral("name"), QFileInfo(path).fileName());
    }
    if (const JsonValue* library = arguments.find(u"library");
        library && library->type() == JsonValue::Type::string) {
        if (const std::optional<QString> path = libraryPath(library->toString()))
            arguments.insert(QStringLiteral("library"), *path);
    }

    const AgentReply reply = send(call.tool.name, arguments, io);
    if (reply.error) {
        printUsageError(*reply.error, io.err);
        return failed;
    }
    if (reply.attachment)
        return output(reply.attachment->data, io);
    return output(printedResult(reply.result.value_or(JsonValue(JsonValue::Object{}))), io);
}

int mcpMode(const QString& version, const Io& io)
{
    MCPServer server{version, [&io](const QString& tool, const JsonValue& arguments) {
                         return send(tool, arguments, io);
                     }};
    std::setvbuf(io.out, nullptr, _IOLBF, 0);
    // A line longer than the JSON reader takes (and its line end) is the
    // parse error it will be: answered once it is that long, and the rest
    // of it read past to the next line feed, never kept.
    const qsizetype largestLine = foundation::json::ReadLimits{}.maxBytes + 1;
    QByteArray line;
    bool skipping = false;
    for (;;) {
        const int c = getc_unlocked(io.in);
        if (c == EOF && line.isEmpty() && !skipping)
            break;
        if (c != EOF && c != '\n') {
            if (skipping)
                continue;
            line.append(static_cast<char>(c));
            if (line.size() <= largestLine)
                continue;
            line = QByteArray();
            skipping = true;
            if (output(MCPServer::failure(-32700, QStringLiteral("Parse error"), std::nullopt, nullptr) +
                           '\n',
                       io) != succeeded)
                return failed;
            continue;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (skipping) {
            skipping = false;
        } else if (const std::optional<QByteArray> reply = server.handle(line)) {
            if (output(*reply + '\n', io) != succeeded)
                return failed;
        }
        line.clear();
        if (c == EOF)
            break;
    }
    return succeeded;
}

bool agentsMayConnect()
{
    const std::optional<AgentAccess> access = AgentAccessSetting::readFile();
    return access == AgentAccess::read || access == AgentAccess::change;
}

AgentReply agentsOffReply()
{
    return AgentReply::withError(
        QStringLiteral("AI agents are turned off. Turn them on in Tallyworth, Settings, Agents."));
}

} // namespace

QString versionText(const QString& version, const QString& executable)
{
    // The build is the application library's, which holds the windows and
    // the store; the program's own where that cannot be read.
    const QString module = desktop::ProgramFiles::applicationModule(executable);
    QByteArray build =
        module.isEmpty() ? QByteArray() : desktop::ProgramFiles::buildID(QFile::encodeName(module));
    if (build.isEmpty())
        build = desktop::ProgramFiles::buildID(QFile::encodeName(executable));
    const QString buildText =
        build.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(build.toHex().left(12));
    return QStringLiteral("Tallyworth %1 (build %2)")
        .arg(version.isEmpty() ? QStringLiteral("?") : version, buildText);
}

QString executablePath()
{
    // The link names the file this process was started from; when that was
    // replaced meanwhile (an update), the name now holds the new build.
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QLatin1String replaced(" (deleted)");
    if (path.endsWith(replaced))
        path.chop(replaced.size());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

void printUsageError(const QString& message, std::FILE* err)
{
    // Standard error is where failures go: one it refuses has nowhere else.
    (void)write(err, QByteArrayLiteral("tallyworth: ") + message.toUtf8() + '\n');
}

QString outputError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int closeOutput(int status, std::FILE* out, std::FILE* err)
{
    // Output kept back by the stream, or refused only as the file closes,
    // is output that was not written.
    const bool closed = std::fclose(out) == 0;
    const int error = errno;
    if (closed || status != succeeded)
        return status;
    printUsageError(QStringLiteral("Couldn't write the output: %1.").arg(outputError(error)), err);
    return failed;
}

QByteArray printedResult(const JsonValue& result)
{
    JsonValue printed = result.type() == JsonValue::Type::object ? result : JsonValue(JsonValue::Object{});
    printed.insert(QStringLiteral("schemaVersion"), 1);
    foundation::json::WriteOptions options;
    options.prettyPrinted = true;
    options.sortedKeys = true;
    options.escapesSlashes = false;
    return foundation::json::write(printed, options) + '\n';
}

std::optional<int> run(const QStringList& arguments, const QString& version, const Io& io)
{
    if (arguments.isEmpty())
        return std::nullopt;
    if (arguments.first() == QLatin1String("__forward"))
        return forward(io);
    // What every command line answers, without starting anything.
    if (arguments.first() == QLatin1String("--version")) {
        write(io.out, versionText(version, executableOf(io)).toUtf8() + '\n');
        return succeeded;
    }
    if (arguments.first() == QLatin1String("--help")) {
        QStringList asHelp = arguments;
        asHelp.first() = QStringLiteral("help");
        return run(asHelp, version, io);
    }
    if (!AgentArguments::commandNames().contains(arguments.first()))
        return std::nullopt;
    const AgentArguments::Parsed parsed = AgentArguments::parse(arguments);
    switch (parsed.kind) {
    case AgentArguments::Parsed::Kind::help:
        return output(parsed.text.toUtf8() + '\n', io);
    case AgentArguments::Parsed::Kind::failure:
        printUsageError(parsed.text, io.err);
        return misused;
    case AgentArguments::Parsed::Kind::mcp:
        return mcpMode(version, io);
    case AgentArguments::Parsed::Kind::call:
        return commandMode(parsed, io);
    }
    return misused;
}

AgentReply send(const QString& tool, const JsonValue& arguments, const Io& io)
{
    if (!agentsMayConnect())
        return agentsOffReply();
    const QByteArray request = AgentWire::encodeRequest(tool, arguments);
    if (request.size() > largestRequest)
        return AgentReply::withError(QStringLiteral("That's too much to send at once. Send less at a time."));

    const QString path = AgentPaths::socketPath();
    AgentSocket::Exchange exchange = AgentSocket::exchange(request, path);
    if (exchange.outcome == AgentSocket::Outcome::interrupted)
        return AgentReply::withError(stoppedMessage());
    if (exchange.outcome == AgentSocket::Outcome::unreachable) {
        if (!openAppHidden(io))
            return AgentReply::withError(
                QStringLiteral("Couldn't open Tallyworth. Open it, then try again."));
        const QDeadlineTimer deadline(io.launchRetries);
        int fd = -1;
        while (fd < 0) {
            if (deadline.hasExpired())
                return AgentReply::withError(
                    QStringLiteral("Tallyworth didn't answer. Open it, and check that its library opens."));
            QThread::msleep(static_cast<unsigned long>(io.retryPause.count()));
            // The application writes the file as it starts: one whose
            // setting is off will never listen, so there is no use waiting.
            if (!agentsMayConnect())
                return agentsOffReply();
            fd = AgentSocket::connectTo(path);
        }
        std::optional<QByteArray> reply = exchangeOn(fd, request);
        if (!reply)
            return AgentReply::withError(stoppedMessage());
        exchange.reply = std::move(*reply);
    }
    AgentReply reply = AgentWire::decodeReply(exchange.reply);
    if (reply.isFromAnotherBuild) {
        if (std::optional<AgentReply> relayed = runForwarder(request, io))
            return std::move(*relayed);
    }
    return reply;
}

int forward(const Io& io)
{
    const QByteArray request = readAll(io.in, AgentSocket::maxFrame);
    const AgentSocket::Exchange exchange = AgentSocket::exchange(request, AgentPaths::socketPath());
    if (exchange.outcome != AgentSocket::Outcome::replied)
        return failed;
    return output(exchange.reply, io);
}

std::optional<AgentReply> runForwarder(const QByteArray& request, const Io& io)
{
    const QString executable = executableOf(io);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return std::nullopt;
    QProcess child;
    child.setProgram(executable);
    child.setArguments({QStringLiteral("__forward")});
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start();
    if (!child.waitForStarted(15000))
        return std::nullopt;
    child.write(request);
    child.closeWriteChannel();
    // The application bounds its answer at 180 seconds; a little more here.
    if (!child.waitForFinished(200000)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    const QByteArray output = child.readAllStandardOutput();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || output.isEmpty())
        return std::nullopt;
    AgentReply reply = AgentWire::decodeReply(output);
    if (reply.isFromAnotherBuild)
        return std::nullopt;
    return reply;
}

bool openAppHidden(const Io& io)
{
    const QString executable = executableOf(io);
    if (executable.isEmpty())
        return false;
    QProcess process;
    process.setProgram(executable);
    process.setArguments({QStringLiteral("--hidden")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace qb::agent::AgentCommandLine
