/*
 * Pins down the JSON that requests and replies are turned into and read back from. Some tests feed
 * raw bytes to the decoders from tables of cases, others compare encoded text byte for byte or
 * send a value through both directions. The two decoders treat bad input differently: a request
 * without a usable tool name gives no value, while a reply decodes to an AgentReply even when
 * parts of it, or the whole text, can't be read.
 */
#include "AgentTexts.h"

#include "QBAgent/Wire/AgentWire.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

namespace qb::agent {
namespace {

using foundation::JsonValue;
using testing::q;

// Dereferences the parse result without a check, so the text passed in has to be valid JSON.
JsonValue parsed(const char* json)
{
    return *foundation::json::parse(QByteArray(json));
}

TEST(AgentWire, DecodesRequests)
{
    struct Case {
        const char* bytes;
        // No value means that decoding must fail; arguments is then not looked at.
        std::optional<const char*> tool;
        const char* arguments;
    };
    // Only a string under "tool" is required. The version number isn't checked, so 9 passes, and
    // "args" that is missing or is no object becomes an empty object instead of failing the
    // request.
    const Case cases[] = {
        {R"({"tool": "describe_library"})", "describe_library", "{}"},
        {R"({"v": 9, "tool": "x", "args": [1]})", "x", "{}"},
        {R"({"tool": "x", "args": "text"})", "x", "{}"},
        {R"({"tool": "find_receipts", "args": {"year": 2026, "business": true, "total_min": 1.5}})",
         "find_receipts", R"({"year":2026,"business":true,"total_min":1.5})"},
        {R"({"args": {}})", std::nullopt, ""},
        {R"({"tool": 5})", std::nullopt, ""},
        {"[1]", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"{\"tool\": \"x\"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto request = AgentWire::decodeRequest(QByteArray(c.bytes));
        ASSERT_EQ(request.has_value(), c.tool.has_value());
        if (!request)
            continue;
        EXPECT_EQ(request->tool, q(*c.tool));
        EXPECT_EQ(foundation::json::write(request->arguments), QByteArray(c.arguments));
    }
}

TEST(AgentWire, KeepsArgumentTypesApartOnTheWayThrough)
{
    const JsonValue arguments =
        parsed(R"({"a": true, "b": 1, "c": 1.25, "d": null, "e": "t/x", "f": [1, "2"]})");
    const QByteArray request = AgentWire::encodeRequest(q("find_receipts"), arguments);
    // Compared as exact text, so the order of the keys and the escaped slash in "t\/x" are part of
    // what is checked.
    EXPECT_EQ(
        request,
        QByteArray(
            R"({"v":1,"tool":"find_receipts","args":{"a":true,"b":1,"c":1.25,"d":null,"e":"t\/x","f":[1,"2"]}})"));
    const auto decoded = AgentWire::decodeRequest(request);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->arguments, arguments);
    // The types are checked on their own so that true can't come back as 1, or 1 as true.
    EXPECT_EQ(decoded->arguments.find(u"a")->type(), JsonValue::Type::boolean);
    EXPECT_EQ(decoded->arguments.find(u"b")->type(), JsonValue::Type::number);
    // Arguments that are no object cannot be sent.
    EXPECT_TRUE(AgentWire::encodeRequest(q("x"), JsonValue(5)).isEmpty());
}

TEST(AgentWire, EncodesRepliesWithOnlyWhatTheyHold)
{
    EXPECT_EQ(AgentWire::encodeReply(AgentReply::withError(q("E"))), QByteArray(R"({"v":1,"error":"E"})"));
    EXPECT_EQ(
        AgentWire::encodeReply(AgentReply::anotherBuild()),
        QByteArray(
            R"({"v":1,"error":"Tallyworth was updated while this agent was connected. Restart the agent, or its MCP server.","another_build":true})"));
    AgentReply full = AgentReply::withResult(parsed(R"({"n": 1})"));
    // The length is given because the first byte is zero and would end a C string. The bytes 00 ff
    // become "AP8=" in base64, with one padding character for the missing third byte.
    full.attachment = AgentReply::Attachment{q("a.pdf"), q("application/pdf"), QByteArray("\x00\xff", 2)};
    EXPECT_EQ(
        AgentWire::encodeReply(full),
        QByteArray(
            R"({"v":1,"result":{"n":1},"attachment":{"name":"a.pdf","mimeType":"application\/pdf","base64":"AP8="}})"));
    // A result that is no object has no place in the reply object.
    AgentReply wrong = AgentReply::withResult(JsonValue(3));
    EXPECT_EQ(AgentWire::encodeReply(wrong), AgentWire::unwritableReply());
    EXPECT_EQ(AgentWire::unwritableReply().size(), 49);
}

TEST(AgentWire, RoundTripsReplies)
{
    AgentReply reply =
        AgentReply::withResult(parsed(R"({"total": "12.50", "list": [1, 2], "path": "/a/b"})"));
    // Result, error and attachment don't exclude one another; a reply that holds them together
    // must keep them.
    reply.error = q("Both can come.");
    reply.attachment = AgentReply::Attachment{q("r.jpg"), q("image/jpeg"), QByteArray(1000, '\x7f')};
    EXPECT_EQ(AgentWire::decodeReply(AgentWire::encodeReply(reply)), reply);
    const AgentReply another = AgentReply::anotherBuild();
    EXPECT_EQ(AgentWire::decodeReply(AgentWire::encodeReply(another)), another);
    const AgentReply empty;
    // A reply that holds nothing comes back as empty, not as the error for unreadable answers.
    EXPECT_EQ(AgentWire::decodeReply(AgentWire::encodeReply(empty)), empty);
}

TEST(AgentWire, DecodesRepliesLeniently)
{
    const AgentReply unreadable =
        AgentReply::withError(q("Tallyworth sent an answer that couldn't be read."));
    struct Case {
        const char* bytes;
        AgentReply expected;
    };
    AgentReply fileOnly;
    fileOnly.attachment = AgentReply::Attachment{q("file"), q("application/octet-stream"), QByteArray("hi")};
    AgentReply versioned = AgentReply::withError(q("E"));
    // Text that is no JSON object gives the unreadable error. Inside an object, a field of the
    // wrong type is skipped on its own: result 5, error 3 and another_build "yes" leave an empty
    // reply. An attachment needs valid base64, but its name and type fall back to the defaults in
    // fileOnly.
    const Case cases[] = {
        {"", unreadable},
        {"[]", unreadable},
        {"not json", unreadable},
        {R"({"v": 7, "error": "E"})", versioned},
        {R"({"result": 5, "error": 3, "another_build": "yes"})", AgentReply{}},
        {R"({"attachment": {"base64": "aGk="}})", fileOnly},
        {R"({"attachment": {"base64": "aGk"}})", AgentReply{}},
        {R"({"attachment": {"base64": "aG k="}})", AgentReply{}},
        {R"({"attachment": {"name": 1, "mimeType": null, "base64": "aGk="}})", fileOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(AgentWire::decodeReply(QByteArray(c.bytes)), c.expected);
    }
    // A damaged attachment is dropped without taking the result with it.
    AgentReply damaged =
        AgentWire::decodeReply(QByteArray(R"({"result": {"a": 1}, "attachment": {"base64": "!!!!"}})"));
    EXPECT_FALSE(damaged.attachment);
    EXPECT_TRUE(damaged.result);
}

TEST(AgentWire, ReadsOnlyStrictBase64)
{
    struct Case {
        const char* text;
        std::optional<const char*> bytes;
    };
    // Empty text is a valid encoding of no bytes, not a failure. Missing padding, whitespace, data
    // after the padding and the URL-safe characters - and _ are refused. Four slashes are 24 one
    // bits, which make three ff bytes.
    const Case cases[] = {
        {"", ""},
        {"aGk=", "hi"},
        {"aGVsbG8=", "hello"},
        {"aGVsbA==", "hell"},
        {"aGk", std::nullopt},
        {"aG k=", std::nullopt},
        {"aGk=\n", std::nullopt},
        {"aGk=aGk=", std::nullopt},
        {"a===", std::nullopt},
        {"aGk_", std::nullopt},
        {"aGVsbA-=", std::nullopt},
        {"////", "\xff\xff\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = AgentWire::strictBase64(q(c.text));
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
        if (decoded)
            EXPECT_EQ(*decoded, QByteArray(*c.bytes));
    }
}

} // namespace
} // namespace qb::agent
