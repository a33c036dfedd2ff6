// The real executable as agents meet it: the command line of a second
// process talks to the running application over the agent socket, the
// permission decides what it hears, a killed application is reported and
// started again, and a real MCP client works through `tallyworth mcp`.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Json.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "TextLayerPdf.h"
#include "VirtualDisplay.h"
#include "WidgetApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace qb::app {
namespace {

using foundation::JsonValue;

// An upper limit for a child process to end, not a delay: waiting stops as soon as the process is
// done.
constexpr int kPatienceMs = 60'000;

using testsupport::waitUntil;

// JSON strings are compared as QString, and this keeps the expected side of those comparisons
// short.
QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// A virtual display and a home whose main library holds three receipts
// (one waiting for review, one in Recently Deleted) in one book, with the
// first-run questions answered.
class AgentProcessTest : public testing::Test {
protected:
    // Only prepares the ground; each test starts the application itself, with the arguments and
    // settings it needs. The display comes first because the environment is made from it, and a
    // fatal failure here keeps the test body from running.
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
            // The opened library lives only in this block, so it is closed again before the
            // application opens the same directory.
            auto opened = core::LibraryStore::openContainer(
                home_.filePath(QStringLiteral(".local/share/Quillbin3/Library")), std::nullopt);
            ASSERT_TRUE(opened.ok());
            objectstore::ModelContext& context = (*opened)->mainContext();
            auto book = core::Book::make(QStringLiteral("Travel"), 2026);
            context.insert(book);
            // Receipt 0 is confirmed, 1 waits for review, 2 is confirmed but deleted. The tests
            // rely on the counts that follow: two receipts, one of them to review, and one
            // recently deleted.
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
        // The starting permission is to read. A test that needs another one overrides it on the
        // command line or rewrites the setting before the start.
        settings.setValue(QStringLiteral("qb.agents.access"), QStringLiteral("read"));
        // The application is another process and sees only what is in the file, so the settings
        // must be written out before it starts.
        ASSERT_TRUE(settings.flush());
    }

    void TearDown() override
    {
        // Killed rather than asked to quit, because a test may leave it stopped or busy. Processes
        // go first and the display last, as they are its clients.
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
    // Gives an empty text while the file cannot be opened, so a test can poll it until the
    // expected word appears.
    QString accessWord() const
    {
        QFile file(home_.filePath(QStringLiteral(".config/Quillbin3/.agent-access")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Returns when the process runs, which is before it listens. Callers therefore wait for a sign
    // of their own, such as the socket or the access word.
    void startApplication(const QStringList& arguments = {})
    {
        app_.setProcessEnvironment(env_);
        // Both streams go to one log. Appending keeps them from writing over each other and keeps
        // what an earlier start has logged.
        app_.setStandardOutputFile(home_.filePath(QStringLiteral("app.log")), QIODevice::Append);
        app_.setStandardErrorFile(home_.filePath(QStringLiteral("app.log")), QIODevice::Append);
        app_.start(QStringLiteral(QB_APP), arguments);
        ASSERT_TRUE(app_.waitForStarted());
    }

    // Processes of the executable started with "--hidden" in this home.
    QList<qint64> hiddenApplications() const
    {
        QList<qint64> pids;
        // The path of this test's home appears in the environment of processes started for it,
        // which tells them from applications of another test run on the same machine.
        const QByteArray marker = QFile::encodeName(home_.path());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            // /proc also holds directories that are not processes; those whose name is not a
            // number are passed over.
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            // A process may end between the listing and this line, or belong to another user.
            // Either way it cannot be read and is skipped.
            if (!command.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly))
                continue;
            // The arguments in cmdline are separated by zero bytes. A QByteArray carries these
            // along, so the search reaches past the first argument.
            if (command.readAll().contains("--hidden") && environment.readAll().contains(marker))
                pids.append(pid);
        }
        return pids;
    }

    struct Run {
        // Stays or becomes -1 when there was no normal exit, which cannot be mistaken for the
        // codes 0 and 1 the tests expect.
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs the executable to its end with the environment of the test's home, so it looks for the
    // same socket and library as the application. It blocks the test meanwhile, which is why a
    // command that has to hang is started by hand instead.
    Run command(const QStringList& arguments)
    {
        QProcess cli;
        cli.setProcessEnvironment(env_);
        cli.start(QStringLiteral(QB_APP), arguments);
        EXPECT_TRUE(cli.waitForFinished(kPatienceMs));
        return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1, cli.readAllStandardOutput(),
                cli.readAllStandardError()};
    }

    // The MCP client library of the SDK in `client`, installed by npm;
    // skips the test when npm cannot reach its registry.
    void installMcpClient(const QTemporaryDir& client)
    {
        const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        ASSERT_FALSE(npm.isEmpty() || node.isEmpty())
            << "node and npm are needed (Debian packages nodejs, npm)";
        {
            // The block closes the file, and so writes it out, before npm reads it.
            QFile package(client.filePath(QStringLiteral("package.json")));
            ASSERT_TRUE(package.open(QIODevice::WriteOnly));
            package.write(R"({"name":"mcp-check","version":"1.0.0","private":true,"type":"module"})");
        }
        // npm gets no environment of its own here, so it runs with that of the test process and
        // not with that of the fresh home.
        QProcess install;
        install.setWorkingDirectory(client.path());
        install.start(npm, {QStringLiteral("install"), QStringLiteral("--no-audit"),
                            QStringLiteral("--no-fund"), QStringLiteral("@modelcontextprotocol/sdk")});
        // Five minutes, because a download may take far longer than a command of the application.
        ASSERT_TRUE(install.waitForFinished(300'000));
        // Signs of an unreachable network skip the test, any other npm error fails it. Both ways
        // out leave only this helper, so the calling test has to look at HasFatalFailure and
        // IsSkipped and return by itself.
        if (install.exitCode() != 0) {
            const QByteArray why = install.readAllStandardError();
            if (why.contains("ENOTFOUND") || why.contains("EAI_AGAIN") || why.contains("ECONNREFUSED") ||
                why.contains("ETIMEDOUT") || why.contains("network"))
                GTEST_SKIP() << "npm cannot reach its registry: " << why.toStdString();
            FAIL() << "npm install failed: " << why.toStdString();
        }
    }
    // Runs the node script `script` of `client` against the executable.
    QByteArray runClientScript(const QTemporaryDir& client, const QByteArray& script)
    {
        // The script is put beside the installed packages, since node resolves its imports from
        // the directory the script is in.
        QFile file(client.filePath(QStringLiteral("check.mjs")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
        // Closed before node starts, so that the whole script is on disk when it is read.
        file.close();
        QProcess check;
        check.setProcessEnvironment(env_);
        check.setWorkingDirectory(client.path());
        // The path of the executable becomes `process.argv[2]` in the script, which starts it with
        // the argument `mcp`.
        check.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                    {QStringLiteral("check.mjs"), QStringLiteral(QB_APP)});
        EXPECT_TRUE(check.waitForFinished(kPatienceMs));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
        // The scripts print one JSON text and nothing else on standard output, so the result can
        // be parsed as it stands.
        return check.readAllStandardOutput();
    }

    // The agent socket lies below this directory, and the path of a Unix socket may be only about
    // a hundred bytes long, so the home needs a short name.
    QTemporaryDir home_{QDir::tempPath() + QStringLiteral("/qb-agents-XXXXXX")};
    testsupport::VirtualDisplay xvfb_;
    QProcess app_;
    QProcessEnvironment env_;
};

// A failed parse is recorded and a default value returned, because ASSERT cannot be used in a
// function with a result. `find` gives a pointer that is null for an absent key, so callers check
// what they follow.
JsonValue parsed(const QByteArray& bytes)
{
    auto value = foundation::json::parse(bytes);
    EXPECT_TRUE(value.ok()) << bytes.toStdString();
    return value.ok() ? *value : JsonValue();
}

TEST_F(AgentProcessTest, theCommandLineReadsTheRunningLibraryAndStartsItAgain)
{
    startApplication();
    // The socket file is the sign that the application can be talked to; `waitForStarted` says
    // only that the process exists.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath()); }));
    EXPECT_EQ(accessWord(), text("read"));

    // The socket answers from the application's start; the main library's
    // count comes once the library is open.
    Run list;
    // Ends on an error as well as on success, so a failing command is reported by the next line at
    // once instead of after the whole patience.
    ASSERT_TRUE(waitUntil([&] {
        list = command({QStringLiteral("list-libraries")});
        return list.status != 0 || list.out.contains("\"receipts\"");
    }));
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    // Compares bytes before parsing, because the layout for the terminal, with its indentation and
    // the spaces around colons, is part of what is checked.
    EXPECT_TRUE(list.out.startsWith("{\n  \"default\" : \"main\",\n  \"libraries\" : [\n"))
        << list.out.toStdString();
    const JsonValue libraries = parsed(list.out);
    ASSERT_TRUE(libraries.find(u"libraries")) << list.out.toStdString();
    ASSERT_EQ(libraries.find(u"libraries")->array().size(), 1u);
    // A reference into `libraries`, which has to stay alive and unchanged while it is used.
    const JsonValue& main = libraries.find(u"libraries")->array()[0];
    ASSERT_TRUE(main.find(u"receipts")) << list.out.toStdString();
    EXPECT_EQ(main.find(u"id")->toString(), text("main"));
    EXPECT_EQ(main.find(u"is_main")->toBool(), true);
    EXPECT_EQ(main.find(u"is_open")->toBool(), true);
    // Two of the three receipts: the one in Recently Deleted is left out.
    EXPECT_EQ(main.find(u"receipts")->numberText(), "2");
    EXPECT_EQ(libraries.find(u"schemaVersion")->numberText(), "1");
    EXPECT_EQ(libraries.find(u"library"), nullptr);

    const Run describe = command({QStringLiteral("describe-library")});
    ASSERT_EQ(describe.status, 0) << describe.err.toStdString();
    const JsonValue library = parsed(describe.out);
    EXPECT_EQ(library.find(u"access")->toString(), text("read"));
    // The counts overlap: the receipt to review is also one of the two, whereas the deleted one is
    // counted only on its own. The book further down likewise reports 2, although three receipts
    // were put in it.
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
    // Refusals end with status 1 and their words on standard error, so a script can tell them from
    // an answer.
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "tallyworth: Tallyworth lets agents read but not change the library. The person can "
                        "change that in Settings, Agents.\n");
    const Run other =
        command({QStringLiteral("find-receipts"), QStringLiteral("--library"), QStringLiteral("Nope")});
    EXPECT_EQ(other.status, 1);
    // Only the start is compared; which libraries are listed after it is left open.
    EXPECT_TRUE(other.err.startsWith("tallyworth: Tallyworth doesn't know a library “Nope”. It knows: "))
        << other.err.toStdString();

    // Killed while it holds a request: the command line says so.
    ASSERT_EQ(::kill(pid_t(app_.processId()), SIGSTOP), 0);
    // The stopped application still has its listening socket, so the kernel takes the connection
    // while nobody answers. This holds the command in the middle of a request for as long as the
    // test needs.
    QProcess waiting;
    waiting.setProcessEnvironment(env_);
    waiting.start(QStringLiteral(QB_APP), {QStringLiteral("describe-library")});
    ASSERT_TRUE(waiting.waitForStarted());
    // Connected (a socket among its descriptors) and asleep, waiting for the
    // answer.
    const auto waitsForAnswer = [&] {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(waiting.processId());
        bool connected = false;
        // QDir::System is needed because these links lead to sockets and pipes and not to plain
        // files. For a socket the link reads "socket:" and a number.
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            connected = connected || fd.symLinkTarget().contains(QLatin1String("socket:"));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(waiting.processId()));
        // In stat the state follows the program name in brackets, and "S" is a sleep that waits
        // for an event.
        return connected && stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") S ");
    };
    // Killing earlier could come before the connection. The command would then find nobody
    // listening and start a new application, which is the other case, tested below.
    ASSERT_TRUE(waitUntil(waitsForAnswer));
    // SIGKILL also ends a stopped process, so it need not be continued first.
    app_.kill();
    app_.waitForFinished();
    ASSERT_TRUE(waiting.waitForFinished(kPatienceMs));
    EXPECT_EQ(waiting.exitCode(), 1);
    EXPECT_EQ(waiting.readAllStandardError(),
              "tallyworth: Tallyworth stopped before it answered. It may have done "
              "some or all of this, so check before trying again.\n");
    // Standard output stays empty, so a caller that reads only the answer does not take half of
    // one for a whole.
    EXPECT_TRUE(waiting.readAllStandardOutput().isEmpty());

    // The next call finds nobody listening and starts the application.
    const Run again = command({QStringLiteral("describe-library")});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(parsed(again.out).find(u"counts")->find(u"receipts")->numberText(), "2");
    // Exactly one application was started. It runs on after the command has ended, and TearDown
    // finds and kills it in the same way.
    EXPECT_EQ(hiddenApplications().size(), 1);
}

TEST_F(AgentProcessTest, agentsTurnedOffHearTheOffMessage)
{
    // The override holds for this run, access file included.
    startApplication({QStringLiteral("--setting"), QStringLiteral("qb.agents.access=off")});
    // Waits for the access word and not for the socket, because with agents off no socket is to
    // appear. The settings file still says "read", so "off" can come only from the argument.
    ASSERT_TRUE(waitUntil([&] { return accessWord() == text("off"); }));
    const Run refused = command({QStringLiteral("describe-library")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tallyworth: AI agents are turned off. Turn them on in Tallyworth, Settings, Agents.\n");
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    // A refusal because of "off" must also not lead the command to start a hidden application of
    // its own.
    EXPECT_TRUE(hiddenApplications().isEmpty());
}

TEST_F(AgentProcessTest, helpAndVersionOptionsAnswerWithoutStartingTheApplicationAndBesideIt)
{
    // Three numbers and a build of twelve hexadecimal digits, whatever their values, so a new
    // release does not break the test.
    const QRegularExpression versionLine(
        QStringLiteral("^Tallyworth \\d+\\.\\d+\\.\\d+ \\(build [0-9a-f]{12}\\)\n$"));
    // The pass without the application has to come first, because the second one leaves it
    // running.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "not running");
        if (running) {
            startApplication();
            ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath()); }));
        }
        const Run help = command({QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("tallyworth: talk to the Tallyworth app.\n"))
            << help.out.toStdString();
        // The line breaks make sure that the command stands on a line of its own and is not just
        // mentioned in a sentence.
        EXPECT_TRUE(help.out.contains("\n  capture-receipt\n"));
        EXPECT_TRUE(help.err.isEmpty());
        const Run version = command({QStringLiteral("--version")});
        EXPECT_EQ(version.status, 0);
        EXPECT_TRUE(versionLine.match(QString::fromUtf8(version.out)).hasMatch())
            << version.out.toStdString();
        // Nothing was started for them.
        EXPECT_TRUE(hiddenApplications().isEmpty());
        // One comparison for both passes: no socket may have appeared in the first, and the
        // running application must have kept its own in the second.
        EXPECT_EQ(QFileInfo::exists(socketPath()), running);
    }
}

// A command starts in milliseconds only while `tallyworth` itself loads
// none of the application's libraries: those come with its module.
TEST(AgentCommandLineProgram, loadsNoWindowsReadersOrStore)
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    ASSERT_FALSE(readelf.isEmpty()) << "readelf (binutils) is missing";
    QProcess dump;
    // Lists the libraries the executable itself is linked to, without running it. What those
    // libraries load in turn is not in this list.
    dump.start(readelf, {QStringLiteral("--dynamic"), QStringLiteral(QB_APP)});
    ASSERT_TRUE(dump.waitForFinished(30000));
    const QString needed = QString::fromUtf8(dump.readAllStandardOutput());
    // Shows that readelf gave a usable list. With empty output each of the checks below would
    // pass.
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core.so"))) << needed.toStdString();
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6WebEngine", "libtesseract", "libpoppler",
                                "libsqlite3", "libheif", "libqpdf", "libZXing"})
        EXPECT_FALSE(needed.contains(QLatin1String(library))) << library;

    QProcess help;
    // Run without the fixture's home and display: help has to work from the bare executable.
    help.start(QStringLiteral(QB_APP), {QStringLiteral("help")});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("tallyworth: talk to the Tallyworth app."));
}

// The MCP client of the protocol's own SDK, installed with npm, against
// `tallyworth mcp` and the running application.
TEST_F(AgentProcessTest, aRealMcpClientListsAndCallsTools)
{
    QTemporaryDir client(QDir::tempPath() + QStringLiteral("/qb-mcp-client-XXXXXX"));
    installMcpClient(client);
    // The helper can only end itself, so its skip or failure is passed on here, before an
    // application is started for nothing.
    if (HasFatalFailure() || IsSkipped())
        return;
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath()); }));
    // The script lists the tools, makes one call that "read" allows and one that it forbids, and
    // prints everything as one object for the checks below.
    const JsonValue answer = parsed(runClientScript(client, R"(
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
)"));
    EXPECT_EQ(answer.find(u"server")->find(u"name")->toString(), text("tallyworth"));
    EXPECT_TRUE(
        answer.find(u"instructions")->toString().startsWith(text("Quillbin is the person's receipt")));
    const JsonValue::Array& tools = answer.find(u"tools")->array();
    // The checks on tools 2 and 14 go by position, so adding or reordering tools means changing
    // these numbers as well.
    ASSERT_EQ(tools.size(), 15u);
    EXPECT_EQ(tools[2].find(u"name")->toString(), text("find_receipts"));
    EXPECT_EQ(tools[2].find(u"inputSchema")->find(u"properties")->object().size(), 23u);
    EXPECT_EQ(tools[14].find(u"annotations")->find(u"destructiveHint")->toBool(), true);

    const JsonValue& called = *answer.find(u"called");
    // A successful call leaves `isError` out altogether, while the refused one below carries it as
    // true.
    EXPECT_EQ(called.find(u"isError"), nullptr);
    const JsonValue& structured = *called.find(u"structuredContent");
    EXPECT_EQ(structured.find(u"schemaVersion")->numberText(), "1");
    EXPECT_EQ(structured.find(u"counts")->find(u"receipts")->numberText(), "2");
    // Beside the structured answer there is also a text part, for clients that read only
    // `content`.
    EXPECT_EQ(called.find(u"content")->array()[0].find(u"type")->toString(), text("text"));
    const JsonValue& refused = *answer.find(u"refused");
    EXPECT_EQ(refused.find(u"isError")->toBool(), true);
    // The same sentence the command line prints for `undo`, here without its "tallyworth: " in
    // front and the line break at the end.
    EXPECT_EQ(refused.find(u"content")->array()[0].find(u"text")->toString(),
              text("Tallyworth lets agents read but not change the library. The person can change that in "
                   "Settings, Agents."));
}

// An agent's session through the MCP client against the running window:
// finding and reading, two captures (base64, and a link served here), a
// change of category, its undo and redo.
TEST_F(AgentProcessTest, aRealMcpClientFilesAndUndoesReceipts)
{
    QTemporaryDir client(QDir::tempPath() + QStringLiteral("/qb-mcp-client-XXXXXX"));
    installMcpClient(client);
    if (HasFatalFailure() || IsSkipped())
        return;
    {
        // Written into the client's directory, where the script runs and reads it by its bare
        // name. The block closes the file before then.
        QFile scan(client.filePath(QStringLiteral("scan.pdf")));
        ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
        scan.write(testsupport::textLayerPdf({1}, "HARBOR LUNCH TOTAL 18.40"));
    }
    {
        // Opened a second time, to add to what SetUp stored. This works on the closed library and
        // has to be over before the application starts.
        auto opened = core::LibraryStore::openContainer(
            home_.filePath(QStringLiteral(".local/share/Quillbin3/Library")), std::nullopt);
        ASSERT_TRUE(opened.ok());
        objectstore::ModelContext& context = (*opened)->mainContext();
        // The category the script later sets by its name. No receipt has it at first, which is
        // what undo must bring back.
        context.insert(core::ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("airplane"),
                                                   QStringLiteral("#336699")));
        // The script searches for "harbor" in March 2026. Harbor Bar drops out by its month and
        // the Northway receipts by their merchant, which leaves Deli and Cafe.
        const struct {
            const char* merchant;
            int month;
            int day;
        } seeded[] = {{"Harbor Cafe", 3, 5}, {"Harbor Deli", 3, 20}, {"Harbor Bar", 2, 10}};
        for (const auto& s : seeded) {
            auto receipt = core::Receipt::make(foundation::Decimal(7), QStringLiteral("EUR"));
            receipt->setMerchantName(QString::fromUtf8(s.merchant));
            // Noon keeps each receipt well inside its day and month, even if the time is shifted
            // by a few hours.
            receipt->setPurchaseDate(
                foundation::Date::fromDateTime(QDateTime(QDate(2026, s.month, s.day), QTime(12, 0))));
            receipt->setRecognizedText(QString::fromUtf8(s.merchant).toUpper() +
                                       QStringLiteral(" THANK YOU"));
            receipt->setReviewState(core::ReviewState::confirmed);
            context.insert(receipt);
        }
        ASSERT_TRUE(context.save().ok());
    }
    {
        foundation::Defaults settings(settingsPath());
        // Replaces the "read" from SetUp, since capturing, updating and undoing change the
        // library.
        settings.setValue(QStringLiteral("qb.agents.access"), QStringLiteral("change"));
        settings.setValue(QStringLiteral("qb.agents.downloadsFromThisComputer"), true);
        ASSERT_TRUE(settings.flush());
    }
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketPath()); }));
    // The server asks for port 0, so the system picks a free one, and any path but the scan's gets
    // a 404. `ready` asks up to 100 times with 100 ms between, so for at least ten seconds, before
    // it gives null. Both captures are waited for before the update, so that the update is the
    // latest step when undo is called.
    const JsonValue answer = parsed(runClientScript(client, R"(
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import http from "node:http";
import fs from "node:fs";
const pdf = fs.readFileSync("scan.pdf");
const server = http.createServer((request, response) => {
  if (request.url === "/scans/Harbor%20lunch.pdf") {
    response.writeHead(200, { "Content-Type": "application/pdf" });
    response.end(pdf);
  } else {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/scans/Harbor%20lunch.pdf`;
const transport = new StdioClientTransport({ command: process.argv[2], args: ["mcp"], env: process.env });
const client = new Client({ name: "check", version: "1.0.0" });
await client.connect(transport);
const call = async (name, args) => {
  const reply = await client.callTool({ name, arguments: args });
  return reply.isError ? { error: reply.content[0].text } : reply.structuredContent;
};
// A capture's receipt enters the library once its file is ready.
const ready = async (id) => {
  for (let i = 0; i < 100; ++i) {
    const read = await call("get_receipts", { receipts: [id] });
    if (!read.error) return read.receipts[0];
    await new Promise((done) => setTimeout(done, 100));
  }
  return null;
};
const found = await call("find_receipts", { merchant: "harbor", month: "2026-03" });
const read = await call("get_receipts", { receipts: found.receipts.map((r) => r.id), include_text: true });
const sent = await call("capture_receipt", { data_base64: pdf.toString("base64"), name: "Harbor dinner.pdf" });
const fetched = await call("capture_receipt", { url });
const missing = await call("capture_receipt", { url: url.replace("lunch", "nothing") });
const target = fetched.created[0];
const captured = await ready(target);
const sentReceipt = await ready(sent.created[0]);
const changed = await call("update_receipts", { updates: [{ receipt: target, values: { category: "Travel" } }] });
const afterChange = await ready(target);
const undone = await call("undo", {});
const afterUndo = await ready(target);
const redone = await call("undo", { action: "redo" });
const afterRedo = await ready(target);
console.log(JSON.stringify({ found, read, sent, sentReceipt, captured, missing, changed, afterChange, undone,
                             afterUndo, redone, afterRedo }));
await client.close();
server.close();
)"));
    // Checked first because the lines below follow pointers from `find`, which would be null if
    // the script had printed nothing usable.
    ASSERT_EQ(answer.type(), JsonValue::Type::object);
    const JsonValue& found = *answer.find(u"found");
    EXPECT_EQ(found.find(u"total")->numberText(), "2");
    const JsonValue::Array& read = answer.find(u"read")->find(u"receipts")->array();
    ASSERT_EQ(read.size(), 2u);
    // The receipt of March 20 comes before that of March 5. Its text is the merchant in capitals
    // with the words added above, and it is there because the script asked for `include_text`.
    EXPECT_EQ(read[0].find(u"text")->toString(), text("HARBOR DELI THANK YOU"));
    EXPECT_EQ(read[1].find(u"merchant")->toString(), text("Harbor Cafe"));
    // The answer to a capture comes while the file is still being read, which is why the script
    // polls for the receipt.
    EXPECT_EQ(answer.find(u"sent")->find(u"being_read")->toBool(), true);
    EXPECT_EQ(answer.find(u"sentReceipt")->find(u"attachments")->array()[0].find(u"name")->toString(),
              text("Harbor dinner.pdf"));
    // The name comes from the last part of the link, with "%20" turned back into a space.
    EXPECT_EQ(answer.find(u"captured")->find(u"attachments")->array()[0].find(u"name")->toString(),
              text("Harbor lunch.pdf"));
    // The port differs from run to run, so only the words in front of it are compared.
    EXPECT_TRUE(answer.find(u"missing")
                    ->find(u"error")
                    ->toString()
                    .startsWith(text("Couldn't download http://127.0.0.1:")));
    EXPECT_EQ(answer.find(u"changed")->find(u"updated")->numberText(), "1");
    EXPECT_EQ(answer.find(u"afterChange")->find(u"category")->toString(), text("Travel"));
    // The step undone is the edit and not one of the captures before it, so the receipt itself is
    // still there to be read.
    EXPECT_EQ(answer.find(u"undone")->find(u"undone")->toString(), text("Edit Receipt"));
    // After the undo the key is gone altogether, not present with an empty text.
    EXPECT_FALSE(answer.find(u"afterUndo")->find(u"category"));
    EXPECT_EQ(answer.find(u"redone")->find(u"redone")->toString(), text("Edit Receipt"));
    EXPECT_EQ(answer.find(u"afterRedo")->find(u"category")->toString(), text("Travel"));
}

} // namespace
} // namespace qb::app
