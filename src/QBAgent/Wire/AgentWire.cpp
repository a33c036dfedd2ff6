/*
 * Turns tool calls and their answers into JSON bytes and back for both ends of the agent socket. A
 * request goes through encodeRequest and comes back through decodeRequest; a reply goes through
 * encodeReply and decodeReply, with file data carried as base64 text that strictBase64 checks on
 * the way in. The functions share no state, so calls need no order. The readers treat an optional
 * member of the wrong type as absent, while a request without a text "tool" is refused whole.
 */
#include "AgentWire.h"

#include "Platform/Foundation/Json.h"

namespace qb::agent::AgentWire {

using foundation::JsonValue;

namespace {

// Agent messages are bounded by the socket's frame; nesting by the reader's
// default.
foundation::json::ReadLimits limits()
{
    foundation::json::ReadLimits limits;
    // Comes to 67108864 bytes, the same as AgentSocket::maxFrame. The two constants are separate
    // and must change together: a smaller value here would refuse payloads that the socket lets
    // through.
    limits.maxBytes = 64 * 1024 * 1024;
    return limits;
}

// A number or text that JSON cannot carry makes the whole write fail; the
// JSON layer holds only writable values, so what can fail is a result that
// is no object.
bool isWritable(const JsonValue& value)
{
    return value.type() == JsonValue::Type::object;
}

} // namespace

QByteArray encodeRequest(const QString& tool, const JsonValue& arguments)
{
    if (!isWritable(arguments))
        return {};
    return foundation::json::write(JsonValue::Object{
        {QStringLiteral("v"), version}, {QStringLiteral("tool"), tool}, {QStringLiteral("args"), arguments}});
}

std::optional<Request> decodeRequest(const QByteArray& bytes)
{
    auto document = foundation::json::parse(bytes, limits());
    if (!document || document->type() != JsonValue::Type::object)
        return std::nullopt;
    const JsonValue* tool = document->find(u"tool");
    if (!tool || tool->type() != JsonValue::Type::string)
        return std::nullopt;
    // The arguments start as the empty object from Request's initializer, so a handler gets an
    // object even when "args" is absent or of another type.
    Request request{tool->toString()};
    if (const JsonValue* args = document->find(u"args"); args && args->type() == JsonValue::Type::object)
        request.arguments = *args;
    return request;
}

QByteArray unwritableReply()
{
    return QByteArrayLiteral("{\"error\":\"Tallyworth couldn't write its answer.\"}");
}

QByteArray encodeReply(const AgentReply& reply)
{
    JsonValue::Object object{{QStringLiteral("v"), version}};
    if (reply.result) {
        // This return leaves out the error, the attachment and the build flag too, even when they
        // are set.
        if (!isWritable(*reply.result))
            return unwritableReply();
        object.emplace_back(QStringLiteral("result"), *reply.result);
    }
    if (reply.error)
        object.emplace_back(QStringLiteral("error"), *reply.error);
    // Written only when set; decodeReply starts from false, so a missing member reads back the
    // same.
    if (reply.isFromAnotherBuild)
        object.emplace_back(QStringLiteral("another_build"), true);
    // Base64 makes 4 characters of every 3 bytes, so data of 48 MiB already fills the 64 MiB a
    // frame may hold, before the other members are counted.
    if (reply.attachment) {
        object.emplace_back(QStringLiteral("attachment"),
                            JsonValue::Object{{QStringLiteral("name"), reply.attachment->name},
                                              {QStringLiteral("mimeType"), reply.attachment->mimeType},
                                              {QStringLiteral("base64"),
                                               QString::fromLatin1(reply.attachment->data.toBase64())}});
    }
    return foundation::json::write(JsonValue(std::move(object)));
}

std::optional<QByteArray> strictBase64(const QString& text)
{
    const qsizetype n = text.size();
    // Empty text passes, as 0 % 4 is 0, and gives empty bytes rather than none, so an attachment
    // without data survives the round trip.
    if (n % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (c == u'=') {
            // Padding may only end the text: "QQ==" gets through and gives the one byte "A", while
            // "QQ=A" is refused at its last character because padding is already 1.
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    // "A===" has a valid length and passes the loop with padding 3, but its single character
    // carries 6 bits, too few for a byte.
    if (padding > 2)
        return std::nullopt;
    // The loop has left only ASCII characters, so toLatin1 loses nothing here. Run before the
    // loop, it could replace foreign characters instead of having them refused.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

AgentReply decodeReply(const QByteArray& bytes)
{
    auto document = foundation::json::parse(bytes, limits());
    if (!document || document->type() != JsonValue::Type::object)
        return AgentReply::withError(QStringLiteral("Tallyworth sent an answer that couldn't be read."));
    AgentReply reply;
    if (const JsonValue* attachment = document->find(u"attachment");
        attachment && attachment->type() == JsonValue::Type::object) {
        const JsonValue* base64 = attachment->find(u"base64");
        if (base64 && base64->type() == JsonValue::Type::string) {
            // Data that fails the check leaves only the attachment unset; result, error and flag
            // are still read below.
            if (std::optional<QByteArray> data = strictBase64(base64->toString())) {
                const JsonValue* name = attachment->find(u"name");
                const JsonValue* type = attachment->find(u"mimeType");
                // Name and type fall back separately, so sound data is kept even when either label
                // is missing or is not text.
                reply.attachment = AgentReply::Attachment{name && name->type() == JsonValue::Type::string
                                                              ? name->toString()
                                                              : QStringLiteral("file"),
                                                          type && type->type() == JsonValue::Type::string
                                                              ? type->toString()
                                                              : QStringLiteral("application/octet-stream"),
                                                          std::move(*data)};
            }
        }
    }
    if (const JsonValue* result = document->find(u"result");
        result && result->type() == JsonValue::Type::object)
        reply.result = *result;
    // Read whether or not a result was found: both may be set, and the caller must look at the
    // error first.
    if (const JsonValue* error = document->find(u"error"); error && error->type() == JsonValue::Type::string)
        reply.error = error->toString();
    if (const JsonValue* flag = document->find(u"another_build");
        flag && flag->type() == JsonValue::Type::boolean)
        reply.isFromAnotherBuild = flag->toBool();
    return reply;
}

} // namespace qb::agent::AgentWire
