#include "Platform/LanguageModel/LoopbackLanguageModel.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

#include "FakeModelServer.h"

#include <QByteArrayList>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using qb::foundation::JsonValue;
using qb::languagemodel::AnswerSchema;
using qb::languagemodel::LanguageModel;
using qb::languagemodel::LanguageModelError;
using qb::languagemodel::LoopbackLanguageModel;
using qb::testsupport::FakeModelServer;
using Kind = LanguageModelError::Kind;

namespace {

const AnswerSchema& schema()
{
    static const AnswerSchema answerSchema{
        QStringLiteral("GeneratedReceipt"),
        *qb::foundation::json::parse(
            R"({"type":"object","properties":{"merchant":{"type":["string","null"]}},)"
            R"("required":["merchant"],"additionalProperties":false})"),
    };
    return answerSchema;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::unavailable:
        return "unavailable";
    case Kind::cancelled:
        return "cancelled";
    case Kind::transport:
        return "transport";
    case Kind::badAnswer:
        return "badAnswer";
    }
    return "?";
}

// "answer {json}" or "error <kind>".
std::string describe(const qb::foundation::Result<JsonValue, LanguageModelError>& result)
{
    if (result)
        return "answer " + qb::foundation::json::write(result.value()).toStdString();
    return std::string("error ") + kindName(result.error().kind);
}

std::string respond(const LanguageModel& model, const QString& prompt = QStringLiteral("Receipt text:\nCAFE"))
{
    const std::atomic_bool cancel = false;
    return describe(model.respond(QStringLiteral("Read it."), prompt, schema(), cancel));
}

QByteArray chatAnswer(const char* content)
{
    return FakeModelServer::chatAnswer(QString::fromUtf8(content));
}

// The warnings of the model-reading category while it lives.
class WarningCapture {
public:
    WarningCapture()
    {
        std::lock_guard lock(mutex());
        messages().clear();
        previous_ = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(previous_); }

    QStringList warnings() const
    {
        std::lock_guard lock(mutex());
        return messages();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtWarningMsg || qstrcmp(context.category, "com.marrowfen.Quillbin.ModelReading") != 0)
            return;
        std::lock_guard lock(mutex());
        messages().append(message);
    }
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static QStringList& messages()
    {
        static QStringList instance;
        return instance;
    }

    QtMessageHandler previous_;
};

TEST(LanguageModelTests, answersWithTheObjectInTheFirstChoicesContent)
{
    // Given a server that answers with a chat completion
    FakeModelServer server(
        FakeModelServer::answering(FakeModelServer::reply(200, chatAnswer(R"({"merchant":"Corner Cafe"})"))));
    ASSERT_TRUE(server.isListening());
    const LoopbackLanguageModel model(server.url(QStringLiteral("/v1/chat/completions?mode=1")),
                                      QStringLiteral("tiny"));
    ASSERT_TRUE(model.isAvailable());

    // When it is asked with a prompt larger than one socket buffer
    const QString prompt = QStringLiteral("Receipt text:\n") + QString(300000, u'x');
    EXPECT_EQ(respond(model, prompt), R"(answer {"merchant":"Corner Cafe"})");

    // Then one POST went to the URL's path, with the chat request as its body
    EXPECT_EQ(server.connections(), 1);
    const QByteArray request = server.lastRequest();
    EXPECT_TRUE(request.startsWith("POST /v1/chat/completions?mode=1 HTTP/1.1\r\n"))
        << request.left(80).data();
    EXPECT_TRUE(request.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"));
    EXPECT_TRUE(request.contains("\r\nContent-Type: application/json\r\n"));
    const auto body = qb::foundation::json::parse(server.lastBody());
    ASSERT_TRUE(body.ok());
    JsonValue expected(JsonValue::Object{
        {QStringLiteral("model"), JsonValue(QStringLiteral("tiny"))},
        {QStringLiteral("messages"),
         JsonValue(JsonValue::Array{
             JsonValue(JsonValue::Object{{QStringLiteral("role"), JsonValue(QStringLiteral("system"))},
                                         {QStringLiteral("content"), JsonValue(QStringLiteral("Read it."))}}),
             JsonValue(JsonValue::Object{{QStringLiteral("role"), JsonValue(QStringLiteral("user"))},
                                         {QStringLiteral("content"), JsonValue(prompt)}}),
         })},
        {QStringLiteral("response_format"),
         JsonValue(JsonValue::Object{
             {QStringLiteral("type"), JsonValue(QStringLiteral("json_schema"))},
             {QStringLiteral("json_schema"),
              JsonValue(
                  JsonValue::Object{{QStringLiteral("name"), JsonValue(QStringLiteral("GeneratedReceipt"))},
                                    {QStringLiteral("schema"), schema().schema},
                                    {QStringLiteral("strict"), JsonValue(true)}})},
         })},
        {QStringLiteral("stream"), JsonValue(false)},
    });
    EXPECT_EQ(qb::foundation::json::write(*body), qb::foundation::json::write(expected));
}

TEST(LanguageModelTests, readsEveryFramingOfTheReply)
{
    const QByteArray answer = chatAnswer(R"({"merchant":"Chunky"})");
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray firstHalf = answer.left(answer.size() / 2);
    const QByteArray secondHalf = answer.mid(answer.size() / 2);
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"content length", FakeModelServer::reply(200, answer)},
        {"ended by closing", head + "\r\n" + answer},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(firstHalf.size(), 16) +
                        ";ext=1\r\n" + firstHalf + "\r\n" + QByteArray::number(secondHalf.size(), 16) +
                        "\r\n" + secondHalf + "\r\n0\r\n\r\n"},
        {"chunked with a trailer", head + "Transfer-Encoding: chunked\r\n\r\n" +
                                       QByteArray::number(answer.size(), 16) + "\r\n" + answer +
                                       "\r\n0\r\nX-Trailer: 1\r\n\r\n"},
        {"after an interim reply", "HTTP/1.1 100 Continue\r\n\r\n" + FakeModelServer::reply(200, answer)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModelServer server(FakeModelServer::answering(c.reply));
        const LoopbackLanguageModel model(server.url(), QStringLiteral("local"));
        EXPECT_EQ(respond(model), R"(answer {"merchant":"Chunky"})");
    }
}

TEST(LanguageModelTests, givesNoAnswerForAFailedOrMalformedReply)
{
    // A second server that a redirect points to; it must never be contacted.
    FakeModelServer elsewhere(FakeModelServer::answering(FakeModelServer::reply(200, chatAnswer("{}"))));
    const QByteArray redirect = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.url().toLatin1() +
                                "\r\nContent-Length: 0\r\n\r\n";
    const struct {
        const char* name;
        QByteArray reply;
        const char* expected;
    } cases[] = {
        {"closed without a reply", "", "error transport"},
        {"server error", FakeModelServer::reply(500, chatAnswer(R"({"merchant":"Late"})")),
         "error transport"},
        {"redirect", redirect, "error transport"},
        {"body cut short", FakeModelServer::reply(200, chatAnswer("{}")).chopped(3), "error transport"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "error badAnswer"},
        {"body not JSON", FakeModelServer::reply(200, "{\"choices\": [oops"), "error badAnswer"},
        {"no choices", FakeModelServer::reply(200, R"({"choices":[]})"), "error badAnswer"},
        {"content null",
         FakeModelServer::reply(200, R"({"choices":[{"message":{"content":null,"refusal":"no"}}]})"),
         "error badAnswer"},
        {"content not JSON", FakeModelServer::reply(200, chatAnswer("The merchant is Corner Cafe.")),
         "error badAnswer"},
        {"content a JSON array", FakeModelServer::reply(200, chatAnswer(R"(["Corner Cafe"])")),
         "error badAnswer"},
        {"answer over the size cap",
         FakeModelServer::reply(200,
                                FakeModelServer::chatAnswer(
                                    QStringLiteral("{\"merchant\":\"%1\"}").arg(QString(1100 * 1024, u'a')))),
         "error badAnswer"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
         "error badAnswer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModelServer server(FakeModelServer::answering(c.reply));
        const LoopbackLanguageModel model(server.url(), QStringLiteral("local"));
        EXPECT_EQ(respond(model), c.expected);
    }
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST(LanguageModelTests, givesNoAnswerWhenNothingListens)
{
    quint16 port = 0;
    {
        FakeModelServer gone(FakeModelServer::answering({}));
        port = gone.port();
    }
    const LoopbackLanguageModel model(QStringLiteral("http://127.0.0.1:%1/").arg(port),
                                      QStringLiteral("local"));
    ASSERT_TRUE(model.isAvailable());
    EXPECT_EQ(respond(model), "error transport");
}

TEST(LanguageModelTests, cancellingEndsAWaitingCallPromptly)
{
    // Given a server that holds its answer until the test is over
    FakeModelServer server([](FakeModelServer& self, int connection, const QByteArray&) {
        self.waitForRelease();
        FakeModelServer::send(connection, FakeModelServer::reply(200, chatAnswer(R"({"merchant":"Late"})")));
    });
    const LoopbackLanguageModel model(server.url(), QStringLiteral("local"));
    std::atomic_bool cancel = false;
    std::string outcome;
    std::thread caller([&] {
        outcome =
            describe(model.respond(QStringLiteral("Read it."), QStringLiteral("text"), schema(), cancel));
    });

    // When the request has arrived and the caller gives up
    server.waitForRequest();
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel = true;
    caller.join();
    const auto waited = std::chrono::steady_clock::now() - cancelledAt;

    // Then the call ends at once, without the late answer
    EXPECT_EQ(outcome, "error cancelled");
    EXPECT_LT(waited, std::chrono::milliseconds(250));
}

TEST(LanguageModelTests, refusesEveryAddressButThisMachinesLoopback)
{
    // A server on loopback that refused URLs must never reach, whatever port they name.
    FakeModelServer server(FakeModelServer::answering(FakeModelServer::reply(200, chatAnswer("{}"))));
    const QString port = QString::number(server.port());
    const struct {
        const char* name;
        QString url;
        QStringList resolved; // what the injected resolver gives for any host
    } cases[] = {
        {"private network address", QStringLiteral("http://192.168.1.10/"), {}},
        {"public host name", QStringLiteral("http://example.com/"), {QStringLiteral("127.0.0.1")}},
        {"file URL", QStringLiteral("file:///tmp/model"), {}},
        {"https", QStringLiteral("https://127.0.0.1:%1/").arg(port), {}},
        {"another scheme", QStringLiteral("ftp://127.0.0.1:%1/").arg(port), {}},
        {"any address", QStringLiteral("http://0.0.0.0:%1/").arg(port), {}},
        {"IPv4-mapped loopback", QStringLiteral("http://[::ffff:127.0.0.1]:%1/").arg(port), {}},
        {"host that only starts like loopback",
         QStringLiteral("http://127.0.0.1.example.com:%1/").arg(port),
         {QStringLiteral("127.0.0.1")}},
        {"other name resolving to loopback",
         QStringLiteral("http://vm:%1/").arg(port),
         {QStringLiteral("127.0.0.1")}},
        {"user information", QStringLiteral("http://user:secret@127.0.0.1:%1/").arg(port), {}},
        {"localhost resolving elsewhere",
         QStringLiteral("http://localhost:%1/").arg(port),
         {QStringLiteral("10.0.0.5")}},
        {"localhost resolving partly elsewhere",
         QStringLiteral("http://localhost:%1/").arg(port),
         {QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.5")}},
        {"localhost not resolving", QStringLiteral("http://localhost:%1/").arg(port), {}},
        {"no URL at all", QStringLiteral("127.0.0.1:%1").arg(port), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int lookups = 0;
        const LoopbackLanguageModel model(c.url, QStringLiteral("local"), [&](const QString&) {
            ++lookups;
            return c.resolved;
        });
        EXPECT_FALSE(model.isAvailable());
        EXPECT_EQ(respond(model), "error unavailable");
        // Only "localhost" is ever looked up.
        const bool isLocalhost = c.url.contains(u"localhost");
        EXPECT_EQ(lookups, isLocalhost ? 1 : 0);
        if (!isLocalhost) {
            EXPECT_FALSE(LanguageModel::forEndpoint(c.url, QStringLiteral("local"))->isAvailable());
        }
    }

    // The server then sees exactly one connection, its own test's: none came before.
    const LoopbackLanguageModel model(server.url(), QStringLiteral("local"));
    EXPECT_EQ(respond(model), "answer {}");
    EXPECT_EQ(server.connections(), 1);
}

TEST(LanguageModelTests, acceptsLoopbackAddressesAndLocalhost)
{
    FakeModelServer server(
        FakeModelServer::answering(FakeModelServer::reply(200, chatAnswer(R"({"merchant":"Here"})"))));
    const QString port = QString::number(server.port());
    const struct {
        const char* name;
        QString url;
        LoopbackLanguageModel::Resolver resolver;
        bool answers; // the server listens on 127.0.0.1 only
    } cases[] = {
        {"127.0.0.1", server.url(), LoopbackLanguageModel::systemResolver, true},
        {"elsewhere in 127/8", QStringLiteral("http://127.9.8.7:%1/").arg(port),
         LoopbackLanguageModel::systemResolver, false},
        {"::1", QStringLiteral("http://[::1]:%1/").arg(port), LoopbackLanguageModel::systemResolver, false},
        {"localhost by the system's resolver",
         QStringLiteral("http://localhost:%1/v1/chat/completions").arg(port),
         LoopbackLanguageModel::systemResolver, true},
        {"LOCALHOST, trying ::1 first", QStringLiteral("http://LOCALHOST:%1/").arg(port),
         [](const QString&) {
             return QStringList{QStringLiteral("::1"), QStringLiteral("127.0.0.1")};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopbackLanguageModel model(c.url, QStringLiteral("local"), c.resolver);
        EXPECT_TRUE(model.isAvailable());
        if (c.answers) {
            EXPECT_EQ(respond(model), R"(answer {"merchant":"Here"})");
        }
    }
}

TEST(LanguageModelTests, aRefusedAddressWarnsOnceWithoutRepeatingIt)
{
    const WarningCapture capture;
    const auto model = LanguageModel::forEndpoint(QStringLiteral("http://models.example.com/v1?key=hunter2"),
                                                  QStringLiteral("local"));
    EXPECT_FALSE(model->isAvailable());
    const QStringList warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_FALSE(warnings.first().contains(u"hunter2")) << warnings.first().toStdString();
    EXPECT_FALSE(warnings.first().contains(u"example")) << warnings.first().toStdString();

    // An unset address is simply no model, without a warning.
    EXPECT_FALSE(LanguageModel::forEndpoint(QString(), QStringLiteral("local"))->isAvailable());
    EXPECT_EQ(capture.warnings().size(), 1);
}

TEST(LanguageModelTests, theEnvironmentNamesTheServerAndTheModel)
{
    FakeModelServer server(
        FakeModelServer::answering(FakeModelServer::reply(200, chatAnswer(R"({"a":"b"})"))));
    ASSERT_EQ(::setenv("TALLYWORTH_MODEL_URL", server.url().toUtf8().constData(), 1), 0);
    ASSERT_EQ(::setenv("TALLYWORTH_MODEL_NAME", "receipts-small", 1), 0);
    const std::shared_ptr<LanguageModel> named = LanguageModel::fromEnvironment();
    ASSERT_TRUE(named->isAvailable());
    EXPECT_EQ(respond(*named), R"(answer {"a":"b"})");
    EXPECT_EQ(qb::foundation::json::parse(server.lastBody())->find(u"model")->toString(),
              QStringLiteral("receipts-small"));

    ::unsetenv("TALLYWORTH_MODEL_NAME");
    EXPECT_EQ(respond(*LanguageModel::fromEnvironment()), R"(answer {"a":"b"})");
    EXPECT_EQ(qb::foundation::json::parse(server.lastBody())->find(u"model")->toString(),
              QStringLiteral("local"));

    ASSERT_EQ(::setenv("TALLYWORTH_MODEL_URL", "http://192.168.1.10/", 1), 0);
    EXPECT_FALSE(LanguageModel::fromEnvironment()->isAvailable());
    ::unsetenv("TALLYWORTH_MODEL_URL");
    EXPECT_FALSE(LanguageModel::fromEnvironment()->isAvailable());

    // The system's model is decided once per process.
    EXPECT_EQ(LanguageModel::systemDefault(), LanguageModel::systemDefault());
}

TEST(LanguageModelTests, theUnavailableModelNeverAnswers)
{
    const qb::languagemodel::UnavailableLanguageModel model;
    EXPECT_FALSE(model.isAvailable());
    EXPECT_EQ(respond(model), "error unavailable");
}

} // namespace
