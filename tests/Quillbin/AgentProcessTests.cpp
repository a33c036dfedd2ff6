// The real executable as agents meet it: the command line of a second
// process talks to the running application over the agent socket, the
// permission decides what it hears, a killed application is reported and
// started again, and a real MCP client works through `tallyworth mcp`.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Json.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "VirtualDisplay.h"
#include "WidgetApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace qb::app {
namespace {

using foundation::JsonValue;

constexpr int kPatienceMs = 60'000;

using testsupport::waitUntil;

QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// A virtual display and a home whose main library holds three receipts
// (one waiting for review, one in Recently Deleted) in one book, with the
// first-run questions answered.
class AgentProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(home_.isValid());
        QString why;
        const QString display = xvfb_.start(&why);
        ASSERT_FALSE(display.isEmpty()) << why.toStdString();
        env_ = testsupport::freshHome(home_, display);
        ASSERT_TRUE(QDir().mkpath(home_.filePath(QStringLiteral(".config/Quillbin3"))));

        {
            auto opened = core::LibraryStore::openContainer(
                home_.filePath(QStringLiteral(".local/share/Quillbin3/Library")), std::nullopt);
            ASSERT_TRUE(opened.ok());
            objectstore::ModelContext& context = (*opened)->mainContext();
            auto book = core::Book::make(QStringLiteral("Travel"), 2026);
            context.insert(book);
            for (int i = 0; i < 3; ++i) {
                auto receipt = core::Receipt::make(foundation::Decimal(10 + i), QStringLiteral("EUR"));
                receipt->setMerchantName(QStringLiteral("Northway %1").arg(i));
                receipt->setReviewState(i == 1 ? core::ReviewState::needsReview
                                               : core::ReviewState::confirmed);
                if (i == 2)
                    receipt->setDeletedAt(foundation::Date::now());
                context.insert(receipt);
                receipt->setBook(book);
            }
            ASSERT_TRUE(context.save().ok());
        }
        foundation::Defaults settings(settingsPath());
        settings.setValue(QStringLiteral("onboardingCompleted"), true);
        settings.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
        settings.setValue(QStringLiteral("qb.agents.access"), QStringLiteral("read"));
        ASSERT_TRUE(settings.flush());
    }

    void TearDown() override
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished();
        }
        // An application the command line started is no child of ours.
        for (const qint64 pid : hiddenApplications())
            ::kill(pid_t(pid), SIGKILL);
        xvfb_.stop();
    }

    QString settingsPath() const { return home_.filePath(QStringLiteral(".config/Quillbin3/Settings.json")); }
    QString socketPath() const { return home_.filePath(QStringLiteral("run/tallyworth/.agent.sock")); }
    QString accessWord() const
    {
        QFile file(home_.filePath(QStringLiteral(".config/Quillbin3/.agent-access")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void startApplication(const QStringList& arguments = {})
    {
        app_.setProcessEnvironment(env_);
        app_.setStandardOutputFile(home_.filePath(QStringLiteral("app.log")), QIODevice::Append);
        app_.setStandardErrorFile(home_.filePath(QStringLiteral("app.log")), QIODevice::Append);
        app_.start(QStringLiteral(QB_APP), arguments);
        ASSERT_TRUE(app_.waitForStarted());
    }

    // Processes of the executable started with "--hidden" in this home.
    QList<qint64> hiddenApplications() const
    {
        QList<qint64> pids;
        const QByteArray marker = QFile::encodeName(home_.path());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!command.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly))
                continue;
            if (command.readAll().contains("--hidden") && environment.readAll().contains(marker))
                pids.append(pid);
        }
        return pids;
    }

    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    Run command(const QStringList& arguments)
    {
        QProcess cli;
        cli.setProcessEnvironment(env_);
        cli.start(QStringLiteral(QB_APP), arguments);
        EXPECT_TRUE(cli.waitForFinished(kPatienceMs));
        return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1, cli.readAllStandardOutput(),
                cli.readAllStandardError()};
    }

    QTemporaryDir home_{QDir::tempPath() + QStringLiteral("/qb-agents-XXXXXX")};
    testsupport::VirtualDisplay xvfb_;
    QProcess app_;
    QProcessEnvironment env_;
};

JsonValue parsed(const QByteArray& bytes)
{
    auto value = foundation::json::parse(bytes);
    EXPECT_TRUE(value.ok()) << bytes.toStdString();
    return value.ok() ? *value : JsonValue();
}

TEST_F(AgentProcessTest, theCommandLineReadsTheRunningLibraryAndStartsItAgain)
{
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath()); }));
    EXPECT_EQ(accessWord(), text("read"));

    const Run list = command({QStringLiteral("list-libraries")});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.startsWith("{\n  \"default\" : \"main\",\n  \"libraries\" : [\n"))
        << list.out.toStdString();
    const JsonValue libraries = parsed(list.out);
    ASSERT_EQ(libraries.find(u"libraries")->array().size(), 1u);
    const JsonValue& main = libraries.find(u"libraries")->array()[0];
    EXPECT_EQ(main.find(u"id")->toString(), text("main"));
    EXPECT_EQ(main.find(u"is_main")->toBool(), true);
    EXPECT_EQ(main.find(u"is_open")->toBool(), true);
    EXPECT_EQ(main.find(u"receipts")->numberText(), "2");
    EXPECT_EQ(libraries.find(u"schemaVersion")->numberText(), "1");
    EXPECT_EQ(libraries.find(u"library"), nullptr);

    const Run describe = command({QStringLiteral("describe-library")});
    ASSERT_EQ(describe.status, 0) << describe.err.toStdString();
    const JsonValue library = parsed(describe.out);
    EXPECT_EQ(library.find(u"access")->toString(), text("read"));
    EXPECT_EQ(foundation::json::write(*library.find(u"counts")),
              QByteArray(R"({"needs_review":1,"receipts":2,"recently_deleted":1})"));
    const JsonValue& book = library.find(u"books")->array().at(0);
    EXPECT_EQ(book.find(u"name")->toString(), text("Travel"));
    EXPECT_EQ(book.find(u"receipts")->numberText(), "2");
    EXPECT_EQ(book.find(u"year")->numberText(), "2026");
    EXPECT_EQ(library.find(u"library")->find(u"id")->toString(), text("main"));
    EXPECT_EQ(library.find(u"field_help")->find(u"values")->object().size(), 27u);
    EXPECT_EQ(library.find(u"sync")->toString(), text("off"));

    // A changing command is refused under "read"; other commands wait for
    // their own issue.
    const Run undo = command({QStringLiteral("undo")});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "tallyworth: Tallyworth lets agents read but not change the library. The person can "
                        "change that in Settings, Agents.\n");
    const Run other =
        command({QStringLiteral("find-receipts"), QStringLiteral("--library"), QStringLiteral("Nope")});
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(other.err.startsWith("tallyworth: Tallyworth doesn't know a library “Nope”. It knows: "))
        << other.err.toStdString();

    // Killed while it holds a request: the command line says so.
    ASSERT_EQ(::kill(pid_t(app_.processId()), SIGSTOP), 0);
    QProcess waiting;
    waiting.setProcessEnvironment(env_);
    waiting.start(QStringLiteral(QB_APP), {QStringLiteral("describe-library")});
    ASSERT_TRUE(waiting.waitForStarted());
    // Connected (a socket among its descriptors) and asleep, waiting for the
    // answer.
    const auto waitsForAnswer = [&] {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(waiting.processId());
        bool connected = false;
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            connected = connected || fd.symLinkTarget().contains(QLatin1String("socket:"));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(waiting.processId()));
        return connected && stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") S ");
    };
    ASSERT_TRUE(waitUntil(waitsForAnswer));
    app_.kill();
    app_.waitForFinished();
    ASSERT_TRUE(waiting.waitForFinished(kPatienceMs));
    EXPECT_EQ(waiting.exitCode(), 1);
    EXPECT_EQ(waiting.readAllStandardError(),
              "tallyworth: Tallyworth stopped before it answered. It may have done "
              "some or all of this, so check before trying again.\n");
    EXPECT_TRUE(waiting.readAllStandardOutput().isEmpty());

    // The next call finds nobody listening and starts the application.
    const Run again = command({QStringLiteral("describe-library")});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(parsed(again.out).find(u"counts")->find(u"receipts")->numberText(), "2");
    EXPECT_EQ(hiddenApplications().size(), 1);
}

TEST_F(AgentProcessTest, agentsTurnedOffHearTheOffMessage)
{
    // The override holds for this run, access file included.
    startApplication({QStringLiteral("--setting"), QStringLiteral("qb.agents.access=off")});
    ASSERT_TRUE(waitUntil([&] { return accessWord() == text("off"); }));
    const Run refused = command({QStringLiteral("describe-library")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tallyworth: AI agents are turned off. Turn them on in Tallyworth, Settings, Agents.\n");
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_TRUE(hiddenApplications().isEmpty());
}

// The MCP client of the protocol's own SDK, installed with npm, against
// `tallyworth mcp` and the running application.
TEST_F(AgentProcessTest, aRealMcpClientListsAndCallsTools)
{
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(npm.isEmpty() || node.isEmpty()) << "node and npm are needed (Debian packages nodejs, npm)";
    QTemporaryDir client(QDir::tempPath() + QStringLiteral("/qb-mcp-client-XXXXXX"));
    {
        QFile package(client.filePath(QStringLiteral("package.json")));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(R"({"name":"mcp-check","version":"1.0.0","private":true,"type":"module"})");
    }
    QProcess install;
    install.setWorkingDirectory(client.path());
    install.start(npm, {QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                        QStringLiteral("@modelcontextprotocol/sdk")});
    ASSERT_TRUE(install.waitForFinished(300'000));
    if (install.exitCode() != 0) {
        const QByteArray why = install.readAllStandardError();
        if (why.contains("ENOTFOUND") || why.contains("EAI_AGAIN") || why.contains("ECONNREFUSED") ||
            why.contains("ETIMEDOUT") || why.contains("network"))
            GTEST_SKIP() << "npm cannot reach its registry: " << why.toStdString();
        FAIL() << "npm install failed: " << why.toStdString();
    }
    {
        QFile script(client.filePath(QStringLiteral("check.mjs")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(R"(
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
const transport = new StdioClientTransport({ command: process.argv[2], args: ["mcp"], env: process.env });
const client = new Client({ name: "check", version: "1.0.0" });
await client.connect(transport);
const listed = await client.listTools();
const called = await client.callTool({ name: "describe_library", arguments: {} });
const refused = await client.callTool({ name: "undo", arguments: {} });
console.log(JSON.stringify({ server: client.getServerVersion(), instructions: client.getInstructions(),
                             tools: listed.tools, called, refused }));
await client.close();
)");
    }

    startApplication();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath()); }));
    QProcess check;
    check.setProcessEnvironment(env_);
    check.setWorkingDirectory(client.path());
    check.start(node, {QStringLiteral("check.mjs"), QStringLiteral(QB_APP)});
    ASSERT_TRUE(check.waitForFinished(kPatienceMs));
    ASSERT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    const JsonValue answer = parsed(check.readAllStandardOutput());
    EXPECT_EQ(answer.find(u"server")->find(u"name")->toString(), text("tallyworth"));
    EXPECT_TRUE(
        answer.find(u"instructions")->toString().startsWith(text("Quillbin is the person's receipt")));
    const JsonValue::Array& tools = answer.find(u"tools")->array();
    ASSERT_EQ(tools.size(), 15u);
    EXPECT_EQ(tools[2].find(u"name")->toString(), text("find_receipts"));
    EXPECT_EQ(tools[2].find(u"inputSchema")->find(u"properties")->object().size(), 23u);
    EXPECT_EQ(tools[14].find(u"annotations")->find(u"destructiveHint")->toBool(), true);

    const JsonValue& called = *answer.find(u"called");
    EXPECT_EQ(called.find(u"isError"), nullptr);
    const JsonValue& structured = *called.find(u"structuredContent");
    EXPECT_EQ(structured.find(u"schemaVersion")->numberText(), "1");
    EXPECT_EQ(structured.find(u"counts")->find(u"receipts")->numberText(), "2");
    EXPECT_EQ(called.find(u"content")->array()[0].find(u"type")->toString(), text("text"));
    const JsonValue& refused = *answer.find(u"refused");
    EXPECT_EQ(refused.find(u"isError")->toBool(), true);
    EXPECT_EQ(refused.find(u"content")->array()[0].find(u"text")->toString(),
              text("Tallyworth lets agents read but not change the library. The person can change that in "
                   "Settings, Agents."));
}

} // namespace
} // namespace qb::app
