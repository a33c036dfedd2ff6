/*
 * Feeds single JSON-RPC lines to an MCPServer and compares the written replies, often byte for
 * byte, so member order and spacing count. The fixture gives the server a handler that records a
 * tool call and returns whatever the test placed in `next`; a test therefore sets `next` first,
 * sends a line, then looks at the reply and at `calls`. The later suite needs no server object: it
 * passes AgentReply values to the static toolResult to check which content items an attachment
 * turns into.
 */
#include "AgentTexts.h"

#include "QBAgent/Mcp/MCPServer.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

#include <optional>

namespace qb::agent {
namespace {

using foundation::JsonValue;
using testing::q;

// Arguments are kept as written JSON, so a test compares plain bytes instead of walking a
// JsonValue.
struct Recorded {
    QString tool;
    QByteArray arguments;
};

class MCPServerTest : public ::testing::Test {
protected:
    // No value means the server stays silent, which is different from an answer that happens to be
    // empty.
    std::optional<std::string> reply(const char* line)
    {
        const auto answered = server.handle(QByteArray(line));
        if (!answered)
            return std::nullopt;
        return answered->toStdString();
    }
    // Only for lines that get an answer: both the reply and its parse are dereferenced without a
    // check.
    JsonValue replyValue(const char* line)
    {
        return *foundation::json::parse(*server.handle(QByteArray(line)));
    }

    // Read when the handler runs, so a test can change it between two calls. Until then a call
    // succeeds with an empty object.
    AgentReply next = AgentReply::withResult(JsonValue::Object{});
    std::vector<Recorded> calls;
    // The handler uses `calls` and `next`, so the server is declared after them: it is built last
    // and destroyed first. The version given here comes back in serverInfo.
    MCPServer server{q("1.2"), [this](const QString& tool, const JsonValue& arguments) {
                         calls.push_back({tool, foundation::json::write(arguments)});
                         return next;
                     }};
};

TEST_F(MCPServerTest, AnswersRequestsAndLeavesNotificationsAndBlankLines)
{
    EXPECT_EQ(reply(""), std::nullopt);
    EXPECT_EQ(reply("   \t"), std::nullopt);
    // Without an id there is nobody to answer. That holds for the next line too, although its
    // protocol version would be refused in a request.
    EXPECT_EQ(reply(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), std::nullopt);
    EXPECT_EQ(
        reply(R"({"method":"x","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"1999"}}})"),
        std::nullopt);
    // An array is well-formed JSON but no request object, and gets the same error as broken text.
    // The id is null because none could be read.
    EXPECT_EQ(reply("[]"), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    EXPECT_EQ(reply("{"), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    EXPECT_EQ(reply(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"),
              R"({"jsonrpc":"2.0","id":7,"result":{}})");
    // Neither the missing "jsonrpc" member nor params given as an array stops a ping.
    EXPECT_EQ(reply(R"({"id":"a","method":"ping","params":[1]})"),
              R"({"jsonrpc":"2.0","id":"a","result":{}})");
    // The id is echoed as it came, here even an object.
    EXPECT_EQ(
        reply(R"({"id":{"x":1},"method":"resources/list"})"),
        R"({"jsonrpc":"2.0","id":{"x":1},"error":{"code":-32601,"message":"Method not found: resources/list"}})");
    // A missing method counts as an empty name, hence nothing after the colon.
    EXPECT_EQ(reply(R"({"id":1})"),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: "}})");
}

TEST_F(MCPServerTest, RefusesUnsupportedProtocolVersionsInTheMetaData)
{
    // The version is judged before the method runs, so even a ping is refused. The error data
    // repeats the requested version beside the supported ones.
    EXPECT_EQ(
        reply(
            R"({"id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2024-01-01"}}})"),
        R"({"jsonrpc":"2.0","id":1,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"],"requested":"2024-01-01"}}})");
    EXPECT_EQ(
        reply(
            R"({"id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}}})"),
        R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST_F(MCPServerTest, AgreesOnAVersionAtInitialize)
{
    struct Case {
        // Raw JSON text, so a string brings its own quotes and a bare number can be tried as well.
        const char* asked;
        const char* agreed;
    };
    // 2024-11-05 is agreed here although the list in the version error lacks it. 2026-07-28 is in
    // that list, yet initialize answers 2025-11-25, as it does for the unknown "1.0" and for the
    // number 3.
    for (const Case& c : {Case{"\"2025-06-18\"", "2025-06-18"}, Case{"\"2025-03-26\"", "2025-03-26"},
                          Case{"\"2024-11-05\"", "2024-11-05"}, Case{"\"2026-07-28\"", "2025-11-25"},
                          Case{"\"1.0\"", "2025-11-25"}, Case{"3", "2025-11-25"}}) {
        const std::string line =
            std::string(R"({"id":1,"method":"initialize","params":{"protocolVersion":)") + c.asked + "}}";
        // Kept in a variable because `result` refers into it.
        const JsonValue answer = replyValue(line.c_str());
        const JsonValue& result = *answer.find(u"result");
        EXPECT_EQ(result.find(u"protocolVersion")->toString(), q(c.agreed)) << c.asked;
        EXPECT_EQ(foundation::json::write(*result.find(u"serverInfo")),
                  QByteArray(R"({"name":"tallyworth","version":"1.2"})"));
        EXPECT_EQ(foundation::json::write(*result.find(u"capabilities")),
                  QByteArray(R"({"tools":{"listChanged":false}})"));
        EXPECT_TRUE(result.find(u"instructions")
                        ->toString()
                        .startsWith(q("Quillbin is the person's receipt database.")));
    }
}

TEST_F(MCPServerTest, ListsTheCatalogue)
{
    const JsonValue ordinary = replyValue(R"({"id":1,"method":"tools/list"})");
    const JsonValue& result = *ordinary.find(u"result");
    // Without a version in the metadata the result holds `tools` alone; the 2026-07-28 request
    // below gets further members.
    EXPECT_EQ(result.object().size(), 1u);
    const JsonValue::Array& tools = result.find(u"tools")->array();
    // Stops the test here on a wrong count, since tools[1] is indexed next. The order of the
    // catalogue is checked through that index.
    ASSERT_EQ(tools.size(), 15u);
    EXPECT_EQ(tools[1].find(u"name")->toString(), q("describe_library"));
    EXPECT_EQ(
        foundation::json::write(*tools[1].find(u"inputSchema")),
        QByteArray(
            R"({"type":"object","properties":{"library":{"type":"string","description":"Which library: its id, its name, or the path of its .tallyworth file, from list_libraries. The main library when left out."}}})"));
    EXPECT_EQ(
        foundation::json::write(*tools[1].find(u"annotations")),
        QByteArray(
            R"({"readOnlyHint":true,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})"));
    const JsonValue stateless = replyValue(
        R"({"id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})");
    const JsonValue& listed = *stateless.find(u"result");
    EXPECT_EQ(listed.find(u"resultType")->toString(), q("complete"));
    EXPECT_EQ(listed.find(u"ttlMs")->numberText(), "3600000");
    EXPECT_EQ(listed.find(u"cacheScope")->toString(), q("public"));
}

TEST_F(MCPServerTest, CallsToolsThroughTheApplication)
{
    // Version 9 goes in and 1 comes out: the application's own schemaVersion is replaced. The
    // object then appears twice, as structuredContent and as escaped JSON text.
    next = AgentReply::withResult(*foundation::json::parse(R"({"path":"/a/b","schemaVersion":9})"));
    EXPECT_EQ(
        reply(
            R"({"id":3,"method":"tools/call","params":{"name":"describe_library","arguments":{"library":"x"}}})"),
        R"({"jsonrpc":"2.0","id":3,"result":{"structuredContent":{"path":"/a/b","schemaVersion":1},"content":[{"type":"text","text":"{\"path\":\"/a/b\",\"schemaVersion\":1}"}]}})");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tool, q("describe_library"));
    EXPECT_EQ(calls[0].arguments, QByteArray(R"({"library":"x"})"));

    // An unknown name is refused by the server itself, so the handler is not called and the count
    // below stays at 1. A name that is no string is treated as empty.
    EXPECT_EQ(reply(R"({"id":4,"method":"tools/call","params":{"name":"find-receipts"}})"),
              R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Unknown tool: find-receipts"}})");
    EXPECT_EQ(reply(R"({"id":5,"method":"tools/call","params":{"name":5}})"),
              R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: "}})");
    EXPECT_EQ(calls.size(), 1u);

    // A refusal by the application is a normal result marked isError, not a JSON-RPC error.
    next = AgentReply::withError(q("AI agents are turned off."));
    EXPECT_EQ(
        reply(
            R"({"id":6,"method":"tools/call","params":{"name":"undo","arguments":[1],"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"),
        R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"AI agents are turned off."}],"isError":true,"resultType":"complete"}})");
    // The arguments were the array [1]; anything but an object should reach the handler as {}, as
    // this case shows.
    EXPECT_EQ(calls.back().arguments, QByteArray("{}"));
}

TEST_F(MCPServerTest, DescribesItselfForDiscovery)
{
    // The text is spliced in before the closing brace. Unlike tools/list, discovery gives
    // resultType and the cache members with or without a version.
    for (const char* meta :
         {"", R"(,"params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})"}) {
        const std::string line = std::string(R"({"id":9,"method":"server/discover")") + meta + "}";
        const JsonValue answer = replyValue(line.c_str());
        const JsonValue& result = *answer.find(u"result");
        EXPECT_EQ(result.find(u"resultType")->toString(), q("complete"));
        EXPECT_EQ(foundation::json::write(*result.find(u"supportedVersions")),
                  QByteArray(R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26"])"));
        EXPECT_EQ(foundation::json::write(*result.find(u"capabilities")), QByteArray(R"({"tools":{}})"));
        EXPECT_EQ(result.find(u"ttlMs")->numberText(), "3600000");
        EXPECT_EQ(result.find(u"cacheScope")->toString(), q("public"));
        // json::write escapes the slash in the key, while the server's own replies leave slashes
        // plain.
        EXPECT_EQ(
            foundation::json::write(*result.find(u"_meta")),
            QByteArray(R"({"io.modelcontextprotocol\/serverInfo":{"name":"tallyworth","version":"1.2"}})"));
        EXPECT_FALSE(result.find(u"instructions")->toString().isEmpty());
    }
}

TEST(MCPToolResult, MapsAttachmentsToTextImagesAndResources)
{
    const auto written = [](const AgentReply& reply) {
        return MCPServer::serialize(MCPServer::toolResult(reply)).toStdString();
    };
    AgentReply image;
    image.attachment = AgentReply::Attachment{q("r.jpg"), q("image/jpeg"), QByteArray("hi")};
    // "aGk=" is "hi" in base64. With no result there is no text item ahead of the picture.
    EXPECT_EQ(written(image), R"({"content":[{"type":"image","data":"aGk=","mimeType":"image/jpeg"}]})");

    AgentReply both = AgentReply::withResult(JsonValue::Object{});
    both.attachment = AgentReply::Attachment{q("a.pdf"), q("application/pdf"), QByteArray("hi")};
    // The result comes first, then the file. Beside an attachment the result is written as text
    // only, without structuredContent.
    EXPECT_EQ(
        written(both),
        R"({"content":[{"type":"text","text":"{\"schemaVersion\":1}"},{"type":"resource","resource":{"uri":"tallyworth:attachment/a.pdf","mimeType":"application/pdf","blob":"aGk="}}]})");

    AgentReply json;
    // 100,000 bytes is the longest text sent whole; the one byte appended below turns the answer
    // into an error.
    json.attachment = AgentReply::Attachment{q("r.json"), q("application/json"), QByteArray(100000, 'x')};
    EXPECT_EQ(MCPServer::toolResult(json).find(u"content")->array()[0].find(u"text")->toString().size(),
              100000);
    json.attachment->data.append('x');
    EXPECT_EQ(
        written(json),
        R"({"content":[{"type":"text","text":"r.json is 100 KB of text, too long to read in one answer. Narrow it with filters, or use the tallyworth command line and send it to a file."}],"isError":true})");

    // FF FE is not valid UTF-8, so the file goes out as a blob despite its text type.
    AgentReply binaryText;
    binaryText.attachment = AgentReply::Attachment{q("r.csv"), q("text/csv"), QByteArray("\xff\xfe", 2)};
    EXPECT_EQ(
        written(binaryText),
        R"({"content":[{"type":"resource","resource":{"uri":"tallyworth:attachment/r.csv","mimeType":"text/csv","blob":"//4="}}]})");
    EXPECT_EQ(written(AgentReply{}), R"({"content":[]})");
}

TEST(MCPToolResult, TextWithAByteOrderMarkIsTextAndBrokenUtf8IsABlob)
{
    // A CSV export starts with the mark spreadsheets look for.
    struct Case {
        QByteArray data;
        std::optional<QString> text; // none: sent as a blob
    };
    // The first literal is split after the mark because the D of "Date" would otherwise be read as
    // another hex digit. The last three hold a euro sign short of its third byte, a two-byte form
    // of "/", and an encoded surrogate; one such sequence makes the whole file a blob.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF"
                    "Date,Merchant\r\n2026-03-14,Caf\xC3\xA9\r\n"),
         QString::fromUtf8("Date,Merchant\r\n2026-03-14,Café\r\n")},
        {QByteArray("\xEF\xBB\xBF"), QString()},
        {QByteArray("plain,\xE2\x82\xAC"), QString::fromUtf8("plain,€")},
        {QByteArray("cut \xE2\x82"), std::nullopt},
        {QByteArray("overlong \xC0\xAF"), std::nullopt},
        {QByteArray("surrogate \xED\xA0\x80"), std::nullopt},
    };
    for (const Case& c : cases) {
        AgentReply reply;
        reply.attachment = AgentReply::Attachment{q("Receipts.csv"), q("text/csv"), c.data};
        // Copied out, because the result it sits in is a temporary that ends with this statement.
        const JsonValue item = MCPServer::toolResult(reply).find(u"content")->array().at(0);
        if (c.text) {
            EXPECT_EQ(item.find(u"type")->toString(), q("text")) << c.data.toStdString();
            EXPECT_EQ(item.find(u"text")->toString(), *c.text) << c.data.toStdString();
        } else {
            EXPECT_EQ(item.find(u"type")->toString(), q("resource")) << c.data.toStdString();
            EXPECT_EQ(item.find(u"resource")->find(u"blob")->toString(),
                      QString::fromLatin1(c.data.toBase64()));
        }
    }
}

} // namespace
} // namespace qb::agent
