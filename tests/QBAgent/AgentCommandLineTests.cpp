/*
 * Runs the agent command line inside the test process, with temporary files or pipes as its
 * standard streams, and checks its exit status, output and errors. Where an application is needed,
 * a listener on the socket path stands in for it: it records each request and gives one fixed
 * reply. Where one has to be started, a small shell script takes the place of the executable. A
 * typical test writes the access setting with allow(), starts listen(), calls run() and then looks
 * at received(). Settings and socket paths are steered by environment variables of the whole
 * process, so these tests can't share a process in parallel.
 */
#include "AgentTexts.h"

#include "QBAgent/Access/AgentAccess.h"
#include "QBAgent/Access/AgentPaths.h"
#include "QBAgent/CommandLine/AgentCommandLine.h"
#include "QBAgent/Socket/AgentSocket.h"
#include "QBAgent/Wire/AgentWire.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <mutex>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace qb::agent {
namespace {

using foundation::JsonValue;
using testing::q;
using testing::qs;

// One run of the front end with files for its standard streams, in a home
// of its own (settings and runtime folders under a temporary folder).
class AgentCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Both variables must be set before a path is asked for, or the test would use the
        // settings and socket of the person running it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
        // Opening a file doesn't create its folder, so the settings folder has to exist before
        // allow() writes there.
        QDir().mkpath(home.filePath(QStringLiteral("config/Quillbin3")));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        // The listener needs the socket's folder in place before it starts.
        ASSERT_TRUE(AgentPaths::ensureSocketFolder());
        // Nothing exists at this path until a test writes a script there, so starting the
        // application fails unless a test provides for it.
        io.executable = home.filePath(QStringLiteral("missing-app"));
        // Short limits for tests in which nobody answers: with a pause of 20 ms, 300 ms leave room
        // for 15 tries at most.
        io.launchRetries = std::chrono::milliseconds(300);
        io.retryPause = std::chrono::milliseconds(20);
    }
    void TearDown() override
    {
        // Stopped here because members are destroyed in reverse order: the requests and the mutex
        // would go before the listener, whose handler uses both.
        listener.reset();
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Writes the word exactly as given, replacing what was there. The file closes on return, so
    // the setting is complete before the next run reads it.
    void allow(const QByteArray& word)
    {
        QFile file(AgentAccessSetting::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(word);
    }
    // The application stand-in: answers every request with `reply` and
    // keeps what it was sent.
    void listen(AgentReply reply)
    {
        listener = std::make_unique<AgentSocket::Listener>(AgentPaths::socketPath());
        // The reply is captured by value because the parameter is gone once listen() returns,
        // while the handler goes on being called.
        ASSERT_TRUE(listener->start([this, reply](const QByteArray& request) {
            // The handler may run on another thread than the test. A request is kept before its
            // reply is made, so a run that has had its answer also finds its request in
            // received().
            const std::lock_guard lock(mutex);
            requests.push_back(request);
            return AgentWire::encodeReply(reply);
        }));
    }
    // The application stand-in to start: it only leaves a mark, whose path
    // this gives.
    QString markStarts()
    {
        const QString marker = home.filePath(QStringLiteral("started"));
        QFile script(io.executable);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
        script.close();
        // The script must be closed before it is started: its text has to be on disk, and Linux
        // refuses to run a file still open for writing. The owner's execute right is what makes it
        // startable.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return marker;
    }
    // The "library" each describe-library run in the home folder sent,
    // given `names` as its --library.
    QStringList sentLibraries(std::initializer_list<const char*> names)
    {
        // Requests from earlier runs are skipped, so the answer holds just those made below.
        const qsizetype before = qsizetype(received().size());
        const QString previous = QDir::currentPath();
        // Relative paths are resolved against the current folder, which belongs to the whole
        // process and is therefore put back after the runs.
        EXPECT_TRUE(QDir::setCurrent(home.path()));
        for (const char* name : names)
            EXPECT_EQ(run({"describe-library", "--library", name}).status, 0);
        QDir::setCurrent(previous);
        QStringList sent;
        const std::vector<QByteArray> requests = received();
        // Each run sends one request, so the answers stand in the order of the names given.
        for (size_t i = size_t(before); i < requests.size(); ++i)
            sent << AgentWire::decodeRequest(requests[i])->arguments.find(u"library")->toString();
        return sent;
    }
    // Hands out a copy made under the lock, so the caller can read it while the listener goes on
    // adding.
    std::vector<QByteArray> received()
    {
        const std::lock_guard lock(mutex);
        return requests;
    }

    struct Run {
        // None means the words weren't meant for the command line and the application should start
        // as usual, which differs from a status of 0.
        std::optional<int> status;
        QByteArray out;
        QByteArray err;
    };
    // With `output` given, the run writes there instead (and `out` stays empty).
    Run run(std::initializer_list<const char*> arguments, const QByteArray& input = {},
            std::FILE* output = nullptr)
    {
        // Temporary files vanish when closed. Unlike a pipe, they take any amount of output
        // without a reader at the other end.
        std::FILE* in = std::tmpfile();
        std::FILE* out = output ? output : std::tmpfile();
        std::FILE* err = std::tmpfile();
        std::fwrite(input.constData(), 1, size_t(input.size()), in);
        // Back to the start, or the run would read from behind the input and find it empty.
        std::rewind(in);
        // A copy, so that a test's own executable and retry limits apply while the streams are set
        // for this run alone.
        AgentCommandLine::Io streams = io;
        streams.in = in;
        streams.out = out;
        streams.err = err;
        Run result;
        result.status = AgentCommandLine::run(qs(arguments), q("1.0"), streams);
        // Flushes, then reads from the start in pieces until nothing is left, and closes the file.
        // The piece's length is passed on, so zero bytes in an attachment survive.
        const auto readBack = [](std::FILE* file) {
            std::fflush(file);
            std::rewind(file);
            QByteArray bytes;
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                bytes.append(buffer, qsizetype(n));
            std::fclose(file);
            return bytes;
        };
        // A stream handed in by the caller is left open, and closing it stays the caller's task.
        if (!output)
            result.out = readBack(out);
        result.err = readBack(err);
        std::fclose(in);
        return result;
    }

    // The socket lies below this folder and Linux allows a Unix socket path no more than 108
    // bytes, so the template has to stay short. As the first member it is destroyed last, after
    // everything that uses files in it.
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/qb-cli-XXXXXX")};
    AgentCommandLine::Io io;
    std::unique_ptr<AgentSocket::Listener> listener;
    // Guards the requests, which the listener's handler adds to while the test reads them.
    std::mutex mutex;
    std::vector<QByteArray> requests;
};

TEST_F(AgentCommandLineTest, LeavesEverythingButCommandsToTheApplication)
{
    EXPECT_EQ(run({}).status, std::nullopt);
    EXPECT_EQ(run({"--setting", "x=1"}).status, std::nullopt);
    // The first word decides: after a file to open, even help is no command.
    EXPECT_EQ(run({"/home/me/receipt.pdf", "help"}).status, std::nullopt);
    const Run help = run({"help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("tallyworth: talk to the Tallyworth app.\n"));
    EXPECT_TRUE(help.out.endsWith("2026.xlsx\n"));
    const Run misused = run({"find-receipts", "year"});
    // 2 stands for a command line that couldn't be understood, as opposed to 1 for a command that
    // was understood but failed.
    EXPECT_EQ(misused.status, 2);
    EXPECT_EQ(misused.err, "tallyworth: 'year' isn't an option. Options start with --.\n");
    EXPECT_TRUE(misused.out.isEmpty());
}

TEST_F(AgentCommandLineTest, RefusesWithoutAskingWhileAgentsAreOff)
{
    // The executable would leave this mark if it were started, so its absence at the end shows
    // that no refusal launched anything.
    const QString marker = markStarts();
    // The empty word stands for a missing setting file. The others show that the word has to match
    // to the byte: a line break, a capital or a leading space leaves agents off.
    for (const QByteArray& word :
         {QByteArray(), QByteArray("off"), QByteArray("read\n"), QByteArray("Read"), QByteArray(" change")}) {
        if (word.isEmpty())
            QFile::remove(AgentAccessSetting::filePath());
        else
            allow(word);
        const Run refused = run({"describe-library"});
        EXPECT_EQ(refused.status, 1) << word.toStdString();
        EXPECT_EQ(refused.err,
                  "tallyworth: AI agents are turned off. Turn them on in Tallyworth, Settings, Agents.\n");
        EXPECT_TRUE(refused.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(AgentCommandLineTest, PrintsTheResultAsSortedPrettyJson)
{
    allow("read");
    // The keys come unsorted and with a schemaVersion of 7, which the command line must replace
    // with its own 1.
    listen(AgentReply::withResult(*foundation::json::parse(
        R"({"zeta": {"b": [1, "x/y"], "a": {}}, "alpha": [], "schemaVersion": 7})")));
    const Run printed = run({"describe_library", "--library", "Shop"});
    EXPECT_EQ(printed.status, 0) << printed.err.toStdString();
    // Keys are sorted at every depth, empty lists and objects stay on one line, and the slash in
    // "x/y" isn't escaped.
    EXPECT_EQ(printed.out.toStdString(), "{\n"
                                         "  \"alpha\" : [],\n"
                                         "  \"schemaVersion\" : 1,\n"
                                         "  \"zeta\" : {\n"
                                         "    \"a\" : {},\n"
                                         "    \"b\" : [\n"
                                         "      1,\n"
                                         "      \"x/y\"\n"
                                         "    ]\n"
                                         "  }\n"
                                         "}\n");
    ASSERT_EQ(received().size(), 1u);
    const auto request = AgentWire::decodeRequest(received()[0]);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tool, q("describe_library"));
    // The request carries just the arguments that were typed; the schema version is added to the
    // output alone.
    EXPECT_EQ(foundation::json::write(request->arguments), QByteArray(R"({"library":"Shop"})"));
}

TEST_F(AgentCommandLineTest, PrintsAnEmptyResultAsItsVersionAlone)
{
    allow("change");
    // A reply left at its defaults still has to print a JSON object, so that a script reading the
    // output has something to parse.
    listen(AgentReply{});
    const Run printed = run({"undo"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, "{\n  \"schemaVersion\" : 1\n}\n");
}

TEST_F(AgentCommandLineTest, WritesAnAttachmentAsItIs)
{
    allow("read");
    AgentReply file;
    file.result = JsonValue::Object{};
    // The length is given because of the zero byte: 4 + 1 + 5 = 10. Without it the text would end
    // after %PDF.
    file.attachment = AgentReply::Attachment{q("r.pdf"), q("application/pdf"), QByteArray("%PDF\0bytes", 10)};
    listen(file);
    const Run printed = run({"get-attachment", "--attachment", "A"});
    EXPECT_EQ(printed.status, 0);
    // The bytes stand alone, with no JSON around them and no line break at the end, so redirecting
    // the output gives the same file.
    EXPECT_EQ(printed.out, QByteArray("%PDF\0bytes", 10));
}

TEST_F(AgentCommandLineTest, PrintsTheApplicationsErrors)
{
    // With reading allowed, undo is still sent: the command line checks whether agents are on at
    // all, and the refusal to change something comes from the application.
    allow("read");
    listen(AgentReply::withError(q("Tallyworth lets agents read but not change the library.")));
    const Run refused = run({"undo"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tallyworth: Tallyworth lets agents read but not change the library.\n");
    EXPECT_TRUE(refused.out.isEmpty());
}

TEST_F(AgentCommandLineTest, SendsFilesFromAPathOrStandardInput)
{
    allow("change");
    listen(AgentReply::withResult(JsonValue::Object{}));
    const QString path = home.filePath(QStringLiteral("scan.pdf"));
    QFile scan(path);
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    // Exactly the most that may be sent: 47 * 1024 * 1024 = 49283072 bytes. As base64 it travels
    // as 65710764 characters, which the socket has to carry as well.
    scan.write(QByteArray(49283072, 's'));
    scan.close();
    EXPECT_EQ(run({"capture-receipt", "--file", path.toUtf8().constData()}).status, 0);
    // The piped bytes replace the --data-base64 value given beside them, and "piped" becomes
    // cGlwZWQ=. Standard input has no file name, so no name is sent.
    EXPECT_EQ(run({"capture-receipt", "--file", "-", "--data-base64", "old"}, "piped").status, 0);
    // A name that was typed wins over the one taken from the path.
    EXPECT_EQ(run({"capture-receipt", "--name", "mine.pdf", "--file", path.toUtf8().constData()}).status, 0);
    ASSERT_EQ(received().size(), 3u);
    // Gives a copy, as the decoded request is gone when the lambda returns.
    const auto sent = [&](int i) { return AgentWire::decodeRequest(received()[size_t(i)])->arguments; };
    EXPECT_EQ(sent(0).find(u"name")->toString(), q("scan.pdf"));
    EXPECT_EQ(QByteArray::fromBase64(sent(0).find(u"data_base64")->toString().toLatin1()).size(), 49283072);
    EXPECT_EQ(sent(1).find(u"name"), nullptr);
    EXPECT_EQ(sent(1).find(u"data_base64")->toString(), q("cGlwZWQ="));
    EXPECT_EQ(sent(2).find(u"name")->toString(), q("mine.pdf"));

    ASSERT_TRUE(scan.open(QIODevice::Append));
    // One byte over the limit is enough to be refused, and that happens before anything is sent:
    // the count at the end is still 3.
    scan.write("1");
    scan.close();
    const Run large = run({"capture-receipt", "--file", path.toUtf8().constData()});
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.err.toStdString(),
              "tallyworth: '" + path.toStdString() + "' is too large to send: the most is 47 MB.\n");
    // No input was piped, and an empty file is treated like one that can't be read rather than
    // sent as an empty receipt.
    const Run empty = run({"capture-receipt", "--file", "-"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "tallyworth: Couldn't read '-'. Check that it exists and isn't empty, or pipe the file "
              "instead: --file - < -\n");
    EXPECT_EQ(received().size(), 3u);
}

TEST_F(AgentCommandLineTest, MakesRelativeLibraryPathsAbsolute)
{
    allow("read");
    listen(AgentReply::withResult(JsonValue::Object{}));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("sub/Shop.tallyworth"))));
    // The application needn't share the current folder, so a relative path that exists here is
    // sent in full. "Receipts 2025/26" has a slash too, but nothing lies there, so it stays a
    // name. The path with ~ isn't expanded either.
    EXPECT_EQ(sentLibraries({"sub/Shop.tallyworth", "~/Shop.tallyworth", "Receipts 2025/26", "Shop"}),
              (QStringList{QFileInfo(home.filePath(QStringLiteral("sub/Shop.tallyworth"))).absoluteFilePath(),
                           q("~/Shop.tallyworth"), q("Receipts 2025/26"), q("Shop")}));
}

TEST_F(AgentCommandLineTest, ALibraryNamedLikeAFileHereIsStillAName)
{
    allow("read");
    listen(AgentReply::withResult(JsonValue::Object{}));
    // A file called "main", a folder called "Medical": neither is a library.
    QFile file(home.filePath(QStringLiteral("main")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Medical"))));
    // The one entry that counts as a library without a slash: it ends in .tallyworth and is a
    // folder.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Home.tallyworth"))));
    // The right ending but a plain file, so its name is sent as it was typed.
    QFile notAPackage(home.filePath(QStringLiteral("Old.tallyworth")));
    ASSERT_TRUE(notAPackage.open(QIODevice::WriteOnly));
    notAPackage.close();
    // With a "/" it is a path, as the person wrote it.
    EXPECT_EQ(sentLibraries({"main", "Medical", "Home.tallyworth", " main ", "Old.tallyworth", "./main"}),
              (QStringList{q("main"), q("Medical"),
                           QFileInfo(home.filePath(QStringLiteral("Home.tallyworth"))).absoluteFilePath(),
                           q(" main "), q("Old.tallyworth"),
                           QFileInfo(home.filePath(QStringLiteral("main"))).absoluteFilePath()}));
}

TEST_F(AgentCommandLineTest, AnswersHelpAndVersionOptionsWithoutTheApplication)
{
    // Nothing listens and nothing may be started: the answer is the
    // program's own.
    const QString marker = markStarts();

    // No access setting was written, so these answers must come even while agents are off.
    const Run help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, run({"help"}).out);
    EXPECT_TRUE(help.out.startsWith("tallyworth: talk to the Tallyworth app.\n"));
    EXPECT_TRUE(help.err.isEmpty());
    const Run commandHelp = run({"--help", "find-receipts"});
    EXPECT_EQ(commandHelp.status, 0);
    // The option in front of a command works like the word help in the same place.
    EXPECT_EQ(commandHelp.out, run({"help", "find-receipts"}).out);

    const Run version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.err.isEmpty());
    // The build in the middle differs from one build to the next, so just the fixed ends are
    // compared.
    EXPECT_TRUE(version.out.startsWith("Tallyworth 1.0 (build ")) << version.out.toStdString();
    EXPECT_TRUE(version.out.endsWith(")\n")) << version.out.toStdString();
    EXPECT_TRUE(received().empty());
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(AgentCommandLineTest, SaysWhenTheApplicationCannotBeStartedOrDoesNotAnswer)
{
    allow("read");
    const Run missing = run({"list-libraries"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tallyworth: Couldn't open Tallyworth. Open it, then try again.\n");

    QFile script(io.executable);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Starts well but never opens the socket, so the command line keeps trying until its 300 ms
    // are over. That is a different failure from an executable that is missing, and gets a
    // different message.
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Run silent = run({"list-libraries"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.err,
              "tallyworth: Tallyworth didn't answer. Open it, and check that its library opens.\n");
}

// The file says agents may read, but the application it starts has them
// off: it writes so at its start, and the command line stops waiting.
TEST_F(AgentCommandLineTest, StopsWaitingWhenTheStartedApplicationHasAgentsOff)
{
    allow("read");
    // Longer than the 10 seconds allowed below, so a run that merely waited out its retries would
    // fail the test.
    io.launchRetries = std::chrono::seconds(20);
    QFile script(io.executable);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf off > '%1'\nexit 0\n")
                     .arg(AgentAccessSetting::filePath())
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    const Run off = run({"list-libraries"});
    EXPECT_LT(clock.elapsed(), 10'000);
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.err,
              "tallyworth: AI agents are turned off. Turn them on in Tallyworth, Settings, Agents.\n");
}

TEST_F(AgentCommandLineTest, RelaysThroughTheExecutableWhenRefusedAsAnotherBuild)
{
    allow("read");
    // The listener goes on refusing for the whole test, so a success further down can't have come
    // from it.
    listen(AgentReply::anotherBuild());
    // No executable to relay through: the refusal stands.
    const Run refused = run({"list-libraries"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tallyworth: Tallyworth was updated while this agent was connected. Restart the agent, or "
              "its MCP server.\n");
    // A relay that answers for the current build.
    QFile script(io.executable);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Insists on __forward as its first argument and otherwise ends with 9. It reads all its input
    // before it answers, so the side writing the request doesn't meet a closed pipe.
    script.write("#!/bin/sh\n[ \"$1\" = __forward ] || exit 9\ncat > /dev/null\nprintf "
                 "'{\"result\":{\"via\":\"relay\"}}'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Run relayed = run({"list-libraries"});
    EXPECT_EQ(relayed.status, 0) << relayed.err.toStdString();
    // The relayed result is printed like a direct one, sorted and with the schema version added.
    EXPECT_EQ(relayed.out, "{\n  \"schemaVersion\" : 1,\n  \"via\" : \"relay\"\n}\n");
}

TEST_F(AgentCommandLineTest, ForwardsOneRequestUnchanged)
{
    // Nothing listens yet. The mode reports that by its status alone and leaves both streams
    // empty, so its caller must look at the status.
    const Run unreachable = run({"__forward"}, "request");
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.out.isEmpty());
    EXPECT_TRUE(unreachable.err.isEmpty());
    listen(AgentReply::withError(q("E")));
    const Run forwarded = run({"__forward"}, "request");
    // The reply carries an error, but passing it on worked, and that is what the status tells.
    EXPECT_EQ(forwarded.status, 0);
    EXPECT_EQ(forwarded.out, AgentWire::encodeReply(AgentReply::withError(q("E"))));
    ASSERT_EQ(received().size(), 1u);
    // The word isn't a valid request. It still arrives byte for byte, because this mode neither
    // decodes nor checks what it passes on.
    EXPECT_EQ(received()[0], "request");
}

TEST_F(AgentCommandLineTest, ServesMcpLineByLineUntilInputEnds)
{
    allow("read");
    listen(AgentReply::withResult(*foundation::json::parse(R"({"n":1})")));
    // Four lines in, two answers out: the empty line is skipped and the notification has no id to
    // answer. A line may end in \r\n, and the last one is served although no line break follows
    // it.
    const Run served =
        run({"mcp"}, "{\"id\":1,\"method\":\"ping\"}\r\n\n"
                     "{\"method\":\"notifications/initialized\"}\n"
                     "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"describe_library\"}}");
    EXPECT_EQ(served.status, 0);
    // The tool's result appears twice, as structured content and as the same JSON in text form,
    // both with the schema version. Each answer takes one line, since line breaks separate the
    // messages.
    EXPECT_EQ(served.out.toStdString(),
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"structuredContent\":{\"n\":1,\"schemaVersion\":1},"
              "\"content\":[{\"type\":\"text\",\"text\":\"{\\\"n\\\":1,\\\"schemaVersion\\\":1}\"}]}}\n");
    // Input that ends at once is a normal end, not an error.
    EXPECT_EQ(run({"mcp"}).status, 0);
}

// Output that cannot be written (here a full disk) is a failure, said on
// standard error, whatever mode wrote it.
TEST_F(AgentCommandLineTest, FailsWhenItsOutputCannotBeWritten)
{
    allow("read");
    AgentReply file;
    file.result = JsonValue::Object{};
    // More than a stream's buffer usually holds, so this write fails on the way, while the short
    // outputs fail when they are flushed.
    file.attachment = AgentReply::Attachment{q("r.csv"), q("text/csv"), QByteArray(100000, 'x')};
    listen(file);
    // One run for each way of writing output: help text, attachment, JSON result, MCP answers and
    // a forwarded reply.
    const struct {
        std::initializer_list<const char*> arguments;
        QByteArray input;
    } runs[] = {
        {{"help"}, {}},
        {{"get-attachment", "--attachment", "A"}, {}},
        {{"describe_library"}, {}},
        {{"mcp"}, "{\"id\":1,\"method\":\"ping\"}\n"},
        {{"__forward"}, "request"},
    };
    for (const auto& each : runs) {
        SCOPED_TRACE(*each.arguments.begin());
        // This Linux device opens like a file but answers every write as if the disk were full.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const Run refused = run(each.arguments, each.input, full);
        std::fclose(full);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "tallyworth: Couldn't write the output: No space left on device.\n");
    }
}

TEST_F(AgentCommandLineTest, ASuccessWhoseOutputIsRefusedAtTheCloseIsAFailure)
{
    std::FILE* err = std::tmpfile();
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Kept back in the stream's buffer until the close.
    std::setvbuf(full, nullptr, _IOFBF, 4096);
    std::fputs("{}", full);
    // Turns a success into 1 once the close fails. It closes the stream it is given, so the test
    // doesn't do so again.
    EXPECT_EQ(AgentCommandLine::closeOutput(AgentCommandLine::succeeded, full, err), 1);
    std::FILE* fine = std::tmpfile();
    std::fputs("{}", fine);
    // The error stream is shared with the call before and must gain nothing here, so it ends up
    // holding a single message.
    EXPECT_EQ(AgentCommandLine::closeOutput(AgentCommandLine::succeeded, fine, err), 0);
    std::rewind(err);
    // Filled with zeros and read one byte short of its size, so the text is terminated whatever
    // was read.
    char buffer[200] = {};
    (void)std::fread(buffer, 1, sizeof buffer - 1, err);
    std::fclose(err);
    EXPECT_STREQ(buffer, "tallyworth: Couldn't write the output: No space left on device.\n");
}

// A line past the JSON reader's bound is answered as a parse error as soon
// as it is that long, before its end has come, and is never kept whole; the
// next line is served as usual.
TEST_F(AgentCommandLineTest, AnswersAnMcpLinePastTheBoundBeforeItEndsAndServesTheNext)
{
    int input[2];
    int output[2];
    // Pipes rather than files, because the test has to hold back the end of the line while the
    // command line is already reading.
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    std::FILE* in = ::fdopen(input[0], "r");
    std::FILE* out = ::fdopen(output[1], "w");
    std::FILE* err = std::tmpfile();
    // Reads a byte at a time, so nothing after the line break is taken from the pipe. The limit
    // applies to each byte's wait and turns a missing answer into a short result instead of a
    // hang.
    const auto readLine = [fd = output[0]](int waitMs) {
        QByteArray got;
        while (!got.endsWith('\n')) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) <= 0)
                break;
            char c = 0;
            if (::read(fd, &c, 1) != 1)
                break;
            got.append(c);
        }
        return got;
    };
    QByteArray early;
    // On a thread of its own: a pipe holds far less than this line, so writing it before run()
    // starts reading would block for good.
    std::thread feeder([&] {
        const QByteArray chunk(1 << 20, 'x');
        // Two bytes more than the reader accepts, still without a line break.
        qint64 left = foundation::json::ReadLimits{}.maxBytes + 2;
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, chunk.size());
            if (::write(input[1], chunk.constData(), size_t(n)) != n)
                break;
            left -= n;
        }
        // Read before the rest is sent. If the answer waited for the line's end, this would time
        // out and stay empty.
        early = readLine(30000);
        // First the tail of the long line, which mustn't bring a second error, then a request that
        // has to be served. Closing the pipe afterwards ends the input and lets run() return.
        const QByteArray rest = "xxxx\n{\"id\":1,\"method\":\"ping\"}\n";
        (void)::write(input[1], rest.constData(), size_t(rest.size()));
        ::close(input[1]);
    });
    AgentCommandLine::Io streams = io;
    streams.in = in;
    streams.out = out;
    streams.err = err;
    const std::optional<int> status = AgentCommandLine::run(qs({"mcp"}), q("1.0"), streams);
    // Joined before the early answer is looked at, as the thread writes it.
    feeder.join();
    // Flushes and closes the writing end, so the read below meets the end of the data instead of
    // waiting for more.
    std::fclose(out);
    const QByteArray later = readLine(5000);
    std::fclose(in);
    std::fclose(err);
    ::close(output[0]);
    EXPECT_EQ(status, 0);
    // The id is null because the line was never parsed, so its id isn't known. -32700 is the code
    // JSON-RPC reserves for parse errors.
    EXPECT_EQ(early.toStdString(),
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}\n");
    EXPECT_EQ(later.toStdString(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

} // namespace
} // namespace qb::agent
