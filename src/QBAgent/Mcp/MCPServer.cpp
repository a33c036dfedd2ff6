/*
 * Answers Model Context Protocol messages, turning one line of JSON-RPC into at most one reply
 * line. handle() parses the line, takes out the id, method and params, settles which protocol
 * version the request speaks and then goes by the method's name; success() and failure() build the
 * reply and share serialize(). A tool call is looked up in the catalogue, handed to `call`, and
 * its reply shaped by toolResult(). Nothing is remembered from one line to the next, so a request
 * needs no earlier initialize, and the version that counts is the one named in its own `_meta`.
 */
#include "MCPServer.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"

#include <QStringDecoder>

#include <optional>

namespace qb::agent {

using foundation::JsonValue;

namespace {

// In bytes of the attachment, not characters; exactly 100000 still passes. Images and other binary
// attachments are not held to it.
constexpr qsizetype largestTextAttachment = 100000;

foundation::json::WriteOptions unescapedSlashes()
{
    foundation::json::WriteOptions options;
    options.escapesSlashes = false;
    return options;
}

JsonValue texts(const QStringList& values)
{
    JsonValue::Array array;
    for (const QString& value : values)
        array.emplace_back(value);
    return array;
}

// server/discover puts this under `_meta`, initialize under "serverInfo".
JsonValue serverInfo(const QString& version)
{
    return JsonValue::Object{{QStringLiteral("name"), u"tallyworth"}, {QStringLiteral("version"), version}};
}

// Decides two things in toolResult(): whether the size limit applies, and whether the bytes are
// tried as a text item before they are sent as a blob.
bool isText(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("text/")) || mimeType == QLatin1String("application/json");
}

// The text `data` holds when it is valid UTF-8. A byte-order mark at its
// start (spreadsheets want one in a CSV file) is no part of the text: the
// decoder drops it.
std::optional<QString> utf8Text(const QByteArray& data)
{
    // Stateless makes a character cut off at the end of `data` an error; otherwise the decoder
    // would keep its bytes and wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() gives a lazy value, and the conversion runs when it becomes a QString. hasError()
    // means something only after that, so the type must not become auto.
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString MCPServer::latestVersion()
{
    // Chosen by naming it in `_meta` on each request; initialize does not agree to it.
    return QStringLiteral("2026-07-28");
}

QStringList MCPServer::olderVersions()
{
    // The order matters: initialize falls back to the first entry.
    return {QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26")};
}

QStringList MCPServer::supportedVersions()
{
    return QStringList{latestVersion()} + olderVersions();
}

QStringList MCPServer::initializeVersions()
{
    // The extra version counts in initialize only. A request that names it in `_meta` is refused
    // as unsupported.
    return olderVersions() + QStringList{QStringLiteral("2024-11-05")};
}

QByteArray MCPServer::serialize(const JsonValue& object)
{
    return foundation::json::write(object, unescapedSlashes());
}

QByteArray MCPServer::success(const JsonValue& id, JsonValue result)
{
    // The id goes back as it came, number or string, because clients match replies to requests by
    // it.
    return serialize(JsonValue::Object{{QStringLiteral("jsonrpc"), u"2.0"},
                                       {QStringLiteral("id"), id},
                                       {QStringLiteral("result"), std::move(result)}});
}

// `data` is left out of the error altogether when there is none. `id` is null when the message
// could not be read far enough to have one.
QByteArray MCPServer::failure(int code, const QString& message, std::optional<JsonValue> data,
                              const JsonValue& id)
{
    JsonValue::Object error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    if (data)
        error.emplace_back(QStringLiteral("data"), std::move(*data));
    return serialize(JsonValue::Object{{QStringLiteral("jsonrpc"), u"2.0"},
                                       {QStringLiteral("id"), id},
                                       {QStringLiteral("error"), std::move(error)}});
}

// A tool that fails still gives a result here, marked "isError", so that the agent can read the
// reason; JSON-RPC errors are kept for requests that handle() cannot pass on.
JsonValue MCPServer::toolResult(const AgentReply& reply)
{
    const auto textItem = [](const QString& text) {
        return JsonValue::Object{{QStringLiteral("type"), u"text"}, {QStringLiteral("text"), text}};
    };
    if (reply.error) {
        return JsonValue::Object{{QStringLiteral("content"), JsonValue::Array{textItem(*reply.error)}},
                                 {QStringLiteral("isError"), true}};
    }
    // Comes before any conversion, and the whole reply gives way to the message, `result`
    // included. The size is in thousands of bytes, rounded down: 250900 bytes read as "250 KB".
    if (reply.attachment && isText(reply.attachment->mimeType) &&
        reply.attachment->data.size() > largestTextAttachment) {
        const QString text =
            reply.attachment->name + QStringLiteral(" is ") +
            QString::number(reply.attachment->data.size() / 1000) +
            QStringLiteral(" KB of text, too long to read in one answer. Narrow it with filters, or "
                           "use the tallyworth command line and send it to a file.");
        return JsonValue::Object{{QStringLiteral("content"), JsonValue::Array{textItem(text)}},
                                 {QStringLiteral("isError"), true}};
    }
    JsonValue result = JsonValue::Object{};
    JsonValue::Array content;
    if (reply.result) {
        JsonValue structured = *reply.result;
        structured.insert(QStringLiteral("schemaVersion"), 1);
        // The text has to be made before `structured` is moved from below.
        content.emplace_back(textItem(QString::fromUtf8(serialize(structured))));
        // With an attachment the JSON goes out as a text item only, ahead of the file in
        // `content`.
        if (!reply.attachment)
            result.insert(QStringLiteral("structuredContent"), std::move(structured));
    }
    if (reply.attachment) {
        const AgentReply::Attachment& file = *reply.attachment;
        const QString base64 = QString::fromLatin1(file.data.toBase64());
        if (file.mimeType.startsWith(QLatin1String("image/"))) {
            content.emplace_back(JsonValue::Object{{QStringLiteral("type"), u"image"},
                                                   {QStringLiteral("data"), base64},
                                                   {QStringLiteral("mimeType"), file.mimeType}});
        } else if (const std::optional<QString> text =
                       isText(file.mimeType) ? utf8Text(file.data) : std::nullopt) {
            content.emplace_back(textItem(*text));
        } else {
            // Reached by types that are neither image nor text, and by text that is not valid
            // UTF-8: a CSV file in Latin-1 with the bytes E9 2C fails in utf8Text(), so its bytes
            // travel unchanged as base64.
            content.emplace_back(
                JsonValue::Object{{QStringLiteral("type"), u"resource"},
                                  {QStringLiteral("resource"),
                                   JsonValue::Object{{QStringLiteral("uri"),
                                                      QStringLiteral("tallyworth:attachment/") + file.name},
                                                     {QStringLiteral("mimeType"), file.mimeType},
                                                     {QStringLiteral("blob"), base64}}}});
        }
    }
    // Set even when empty: a reply with neither result nor attachment still has a "content" array.
    result.insert(QStringLiteral("content"), std::move(content));
    return result;
}

std::optional<QByteArray> MCPServer::handle(const QByteArray& line) const
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    auto parsed = foundation::json::parse(trimmed);
    // Anything but an object ends here too, a JSON array of several requests included. No id has
    // been read yet, so the reply carries null.
    if (!parsed || parsed->type() != JsonValue::Type::object)
        return failure(-32700, QStringLiteral("Parse error"), std::nullopt, nullptr);
    const JsonValue& message = *parsed;
    // Without an id the message is a notification: it gets no reply, and its method is not run,
    // whatever it is. An id that is present but null still gets a reply.
    const JsonValue* idMember = message.find(u"id");
    if (!idMember)
        return std::nullopt;
    const JsonValue id = *idMember;
    // A method that is missing or not a string becomes empty, matches no branch and ends as
    // "Method not found".
    const JsonValue* methodMember = message.find(u"method");
    const QString method = methodMember && methodMember->type() == JsonValue::Type::string
                               ? methodMember->toString()
                               : QString();
    // Params that are missing or not an object count as an empty object, so the lookups below need
    // no checks of their own.
    const JsonValue* paramsMember = message.find(u"params");
    const JsonValue params = paramsMember && paramsMember->type() == JsonValue::Type::object
                                 ? *paramsMember
                                 : JsonValue(JsonValue::Object{});

    // True only when `_meta` names latestVersion(). It adds members to the tools/list and
    // tools/call results that requests in older versions do not get.
    bool stateless = false;
    if (const JsonValue* meta = params.find(u"_meta"); meta && meta->type() == JsonValue::Type::object) {
        const JsonValue* requested = meta->find(u"io.modelcontextprotocol/protocolVersion");
        if (requested && requested->type() == JsonValue::Type::string) {
            if (requested->toString() == latestVersion()) {
                stateless = true;
            } else if (!olderVersions().contains(requested->toString())) {
                // Comes before the method is looked at, so even a ping in an unknown version is
                // refused. The list in the error lets the client choose another and ask again.
                return failure(-32022, QStringLiteral("Unsupported protocol version"),
                               JsonValue::Object{{QStringLiteral("supported"), texts(supportedVersions())},
                                                 {QStringLiteral("requested"), *requested}},
                               id);
            }
        }
    }

    // Answered alike for every accepted version, with or without `_meta`. The 3600000 milliseconds
    // are one hour.
    if (method == QLatin1String("server/discover")) {
        return success(
            id, JsonValue::Object{{QStringLiteral("resultType"), u"complete"},
                                  {QStringLiteral("supportedVersions"), texts(supportedVersions())},
                                  {QStringLiteral("capabilities"),
                                   JsonValue::Object{{QStringLiteral("tools"), JsonValue::Object{}}}},
                                  {QStringLiteral("instructions"), AgentCatalog::instructions()},
                                  {QStringLiteral("ttlMs"), 3600000},
                                  {QStringLiteral("cacheScope"), u"public"},
                                  {QStringLiteral("_meta"),
                                   JsonValue::Object{{QStringLiteral("io.modelcontextprotocol/serverInfo"),
                                                      serverInfo(version)}}}});
    }
    if (method == QLatin1String("initialize")) {
        // A client asking for "2024-11-05" gets it back; one asking for "2026-07-28", for an
        // unknown version or for none gets "2025-11-25" and decides itself whether to go on.
        QString agreed = olderVersions().first();
        if (const JsonValue* asked = params.find(u"protocolVersion");
            asked && asked->type() == JsonValue::Type::string &&
            initializeVersions().contains(asked->toString()))
            agreed = asked->toString();
        return success(id,
                       JsonValue::Object{
                           {QStringLiteral("protocolVersion"), agreed},
                           {QStringLiteral("capabilities"),
                            JsonValue::Object{{QStringLiteral("tools"),
                                               JsonValue::Object{{QStringLiteral("listChanged"), false}}}}},
                           {QStringLiteral("serverInfo"), serverInfo(version)},
                           {QStringLiteral("instructions"), AgentCatalog::instructions()}});
    }
    if (method == QLatin1String("ping"))
        return success(id, JsonValue::Object{});
    if (method == QLatin1String("tools/list")) {
        JsonValue::Array tools;
        for (const AgentTool& tool : AgentCatalog::tools()) {
            tools.emplace_back(JsonValue::Object{{QStringLiteral("name"), tool.name},
                                                 {QStringLiteral("description"), tool.description},
                                                 {QStringLiteral("inputSchema"), tool.schema},
                                                 {QStringLiteral("annotations"), tool.annotations()}});
        }
        JsonValue result = JsonValue::Object{{QStringLiteral("tools"), std::move(tools)}};
        if (stateless) {
            result.insert(QStringLiteral("resultType"), u"complete");
            result.insert(QStringLiteral("ttlMs"), 3600000);
            result.insert(QStringLiteral("cacheScope"), u"public");
        }
        return success(id, std::move(result));
    }
    if (method == QLatin1String("tools/call")) {
        const JsonValue* nameMember = params.find(u"name");
        const QString name =
            nameMember && nameMember->type() == JsonValue::Type::string ? nameMember->toString() : QString();
        // Looked up before `call`, so a name outside the catalogue never reaches the application.
        const std::optional<AgentTool> tool = nameMember && nameMember->type() == JsonValue::Type::string
                                                  ? AgentCatalog::tool(name)
                                                  : std::nullopt;
        if (!tool)
            return failure(-32602, QStringLiteral("Unknown tool: ") + name, std::nullopt, id);
        const JsonValue* argumentsMember = params.find(u"arguments");
        const JsonValue arguments = argumentsMember && argumentsMember->type() == JsonValue::Type::object
                                        ? *argumentsMember
                                        : JsonValue(JsonValue::Object{});
        // An empty std::function would throw when called, so a server without `call` answers with
        // an error the agent can read.
        const AgentReply reply =
            call ? call(tool->name, arguments)
                 : AgentReply::withError(QStringLiteral("Tallyworth didn't answer. Open it, and "
                                                        "check that its library opens."));
        JsonValue result = toolResult(reply);
        if (stateless)
            result.insert(QStringLiteral("resultType"), u"complete");
        // success() even when the tool failed; the failure is told inside the result.
        return success(id, std::move(result));
    }
    return failure(-32601, QStringLiteral("Method not found: ") + method, std::nullopt, id);
}

} // namespace qb::agent
