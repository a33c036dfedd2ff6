/*
 * Runs DesktopSearchService on a session bus started for the test and calls it as a desktop would,
 * with gdbus and dbus-send, and also over a second QtDBus connection. A request is checked by the
 * service, passed to the FakeSource, and answered when the source calls its done callback. The
 * source records what it was asked, so the tests can tell a request that was refused from one that
 * merely found nothing. The service answers on the test's own thread, so waiting for a reply must
 * keep the event loop turning. The final test needs no bus and compares the installed files with
 * the generated text.
 */
#include "Platform/SearchIndex/DesktopSearch.h"

#include "CoreApplication.h"
#include "QtPrinting.h"
#include "SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qb::searchindex {
namespace {

using testsupport::SessionBus;

// A source that answers from a fixed list (a result matches when its title
// holds every term), or holds answers back when asked to, and records what
// it was asked.
class FakeSource final : public DesktopSearchSource {
public:
    // Searches answer in this order, and the tests compare the order of the replies too.
    std::vector<DesktopSearchResult> results;
    // Affects search only; describe answers at once in either case.
    bool holdsAnswers = false;
    // Callbacks of searches not yet answered. The caller on the bus keeps waiting until the test
    // calls its entry here.
    std::vector<Results> held;
    // One entry for each call that got through the service's checks, held back or not.
    std::vector<QStringList> searches;
    std::vector<QStringList> described;
    QStringList activated;
    std::vector<QStringList> shown;

    // The terms are recorded before the choice to hold, so held searches are counted as well.
    // Otherwise done is called before search returns. Every term has to be in the title, whatever
    // its case: "coffee" and "corner" together match Corner Coffee but not Coffee Beans Ltd. An
    // empty list of terms would match everything, since all_of is true for an empty range.
    void search(const QStringList& terms, Results done) override
    {
        searches.push_back(terms);
        if (holdsAnswers) {
            held.push_back(std::move(done));
            return;
        }
        std::vector<DesktopSearchResult> found;
        for (const auto& result : results) {
            if (std::all_of(terms.cbegin(), terms.cend(), [&](const QString& term) {
                    return result.title.contains(term, Qt::CaseInsensitive);
                }))
                found.push_back(result);
        }
        done(found);
    }
    // The answer follows the order of the identifiers, not that of results. An unknown identifier
    // adds nothing, and one given twice is answered twice.
    void describe(const QStringList& identifiers, Results done) override
    {
        described.push_back(identifiers);
        std::vector<DesktopSearchResult> found;
        for (const QString& identifier : identifiers) {
            for (const auto& result : results) {
                if (result.identifier == identifier)
                    found.push_back(result);
            }
        }
        done(found);
    }
    void activate(const QString& identifier) override { activated.append(identifier); }
    void showSearch(const QStringList& terms) override { shown.push_back(terms); }
};

// Sets up one bus with the service and a client on separate connections, so that calls travel over
// the bus even though both ends live in this process. A failed ASSERT in SetUp keeps the test body
// from running without a registered service.
class DesktopSearchServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::coreApplication();
        ASSERT_TRUE(bus_.isRunning()) << "dbus-run-session did not start a bus";
        // Two titles hold "coffee" and one does not. The third has the same relevance as the
        // first, so if it is missing from a reply, the reason is its title and not a low rank.
        source_.results = {
            {QStringLiteral("main/1"), QStringLiteral("Corner Coffee"),
             QStringLiteral("Mar 14, 2025 · €4.50"), QStringLiteral("text-x-generic"), 0.9},
            {QStringLiteral("main/2"), QStringLiteral("Coffee Beans Ltd"),
             QStringLiteral("Mar 2, 2025 · €12.00"), QStringLiteral("text-x-generic"), 0.6},
            {QStringLiteral("main/3"), QStringLiteral("Hardware Store"),
             QStringLiteral("Feb 1, 2025 · €80.00"), QStringLiteral("text-x-generic"), 0.9},
        };
        ASSERT_TRUE(service_.registerOn(bus_.connect(QStringLiteral("service"))))
            << service_.errorString().toStdString();
        client_ = bus_.connect(QStringLiteral("client"));
        ASSERT_TRUE(client_.isConnected());
    }

    // Arguments are written in the text form gdbus reads: ['coffee'] is an array holding one
    // string. While the tool waits for its reply, this thread's event loop has to turn, or the
    // service could not answer.
    SessionBus::Output gdbus(const QString& path, const QString& method, const QStringList& arguments)
    {
        QStringList all{QStringLiteral("call"),          QStringLiteral("--session"),
                        QStringLiteral("--dest"),        DesktopSearchService::busName(),
                        QStringLiteral("--object-path"), path,
                        QStringLiteral("--method"),      method};
        all.append(arguments);
        return bus_.run(QStringLiteral("gdbus"), all);
    }

    // gdbus takes the method with its interface in front, joined by a dot.
    SessionBus::Output gnome(const QString& method, const QStringList& arguments)
    {
        return gdbus(DesktopSearchService::gnomeObjectPath(),
                     DesktopSearchService::gnomeInterface() + u'.' + method, arguments);
    }

    // Calls from this process, waiting on the reply with the event loop
    // turning (the service answers on this thread).
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(DesktopSearchService::busName(), path, interface, method);
        message.setArguments(arguments);
        // A blocking call would stop the very thread the service answers on and end in a timeout.
        // The call gives up after 20 seconds and the spy after 25, so a service that stays silent
        // yields an error reply before the wait itself fails.
        QDBusPendingCallWatcher watcher(client_.asyncCall(message, 20000));
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isFinished()) {
            EXPECT_TRUE(finished.wait(25000));
        }
        // May be an error message as well as a reply, so callers check the type before they read
        // the arguments.
        return watcher.reply();
    }

    // The order of these members matters. The service is built with a reference to source_, so the
    // source has to come first; destruction runs the other way, and the service is gone before its
    // source and the bus.
    SessionBus bus_;
    FakeSource source_;
    DesktopSearchService service_{source_};
    // QDBusConnection has no default constructor, so an unconnected one stands here until SetUp
    // assigns the real one.
    QDBusConnection client_{QString()};
};

TEST_F(DesktopSearchServiceTest, gnomeShellFindsDescribesAndActivatesThroughGdbus)
{
    const auto found = gnome(QStringLiteral("GetInitialResultSet"), {QStringLiteral("['coffee']")});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    // gdbus prints the reply as a tuple with a single member, hence the comma after the list.
    EXPECT_EQ(found.out.trimmed(), QStringLiteral("(['main/1', 'main/2'],)"));

    // Typing on narrows the search; the terms are searched again.
    const auto narrowed =
        gnome(QStringLiteral("GetSubsearchResultSet"),
              {QStringLiteral("['main/1', 'main/2']"), QStringLiteral("['coffee', 'corner']")});
    ASSERT_EQ(narrowed.exitCode, 0) << narrowed.err.toStdString();
    // Coffee Beans Ltd lacks "corner", so main/2 drops out although it was among the earlier
    // results passed in.
    EXPECT_EQ(narrowed.out.trimmed(), QStringLiteral("(['main/1'],)"));

    // gone/9 is unknown to the source. It must be left out of the answer, without an error and
    // without an empty entry in its place.
    const auto metas = gnome(QStringLiteral("GetResultMetas"), {QStringLiteral("['main/2', 'gone/9']")});
    ASSERT_EQ(metas.exitCode, 0) << metas.err.toStdString();
    // The whole printed text is compared, so the order of the keys counts as well; it is
    // alphabetical.
    EXPECT_EQ(metas.out.trimmed(),
              QStringLiteral("([{'description': <'Mar 2, 2025 · €12.00'>, 'gicon': <'text-x-generic'>, 'id': "
                             "<'main/2'>, 'name': <'Coffee Beans Ltd'>}],)"));

    const auto activated =
        gnome(QStringLiteral("ActivateResult"),
              {QStringLiteral("main/2"), QStringLiteral("['coffee']"), QStringLiteral("1234")});
    ASSERT_EQ(activated.exitCode, 0) << activated.err.toStdString();
    // Of the three arguments only the identifier reaches the source.
    EXPECT_EQ(source_.activated, QStringList{QStringLiteral("main/2")});

    const auto launched = gnome(QStringLiteral("LaunchSearch"),
                                {QStringLiteral("['coffee', 'beans']"), QStringLiteral("1234")});
    ASSERT_EQ(launched.exitCode, 0) << launched.err.toStdString();
    ASSERT_EQ(source_.shown.size(), 1u);
    // The terms arrive as separate words in the order given, not joined into one string.
    EXPECT_EQ(source_.shown[0], (QStringList{QStringLiteral("coffee"), QStringLiteral("beans")}));
}

TEST_F(DesktopSearchServiceTest, krunnerMatchesWithRelevanceAndRunsThroughDbusSend)
{
    // dbus-send prints each value with its type, so the checks below look for single typed values
    // instead of comparing the whole output.
    const auto matched = bus_.run(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
         QStringLiteral("--reply-timeout=20000"), QStringLiteral("--dest=") + DesktopSearchService::busName(),
         DesktopSearchService::runnerObjectPath(), QStringLiteral("org.kde.krunner1.Match"),
         QStringLiteral("string:  Coffee  ")});
    ASSERT_EQ(matched.exitCode, 0) << matched.err.toStdString();
    EXPECT_TRUE(matched.out.contains(QStringLiteral("string \"main/1\""))) << matched.out.toStdString();
    EXPECT_TRUE(matched.out.contains(QStringLiteral("string \"Corner Coffee\"")));
    EXPECT_TRUE(matched.out.contains(QStringLiteral("double 0.9")));
    EXPECT_TRUE(matched.out.contains(QStringLiteral("double 0.6")));
    EXPECT_TRUE(matched.out.contains(QStringLiteral("string \"subtext\"")));
    EXPECT_FALSE(matched.out.contains(QStringLiteral("Hardware")));
    // One Match call must lead to exactly one search, which also makes the index below valid.
    ASSERT_EQ(source_.searches.size(), 1u);
    EXPECT_EQ(source_.searches[0], QStringList{QStringLiteral("Coffee")}) << "the query is split into words";

    const QDBusMessage typed =
        call(DesktopSearchService::runnerObjectPath(), DesktopSearchService::runnerInterface(),
             QStringLiteral("Match"), {QStringLiteral("coffee")});
    ASSERT_EQ(typed.type(), QDBusMessage::ReplyMessage) << typed.errorMessage().toStdString();
    // An array of structures, each with three strings, a 32-bit integer, a double and a dictionary
    // from strings to variants. A caller that unpacks the reply by type depends on this exact
    // shape.
    EXPECT_EQ(typed.signature(), QStringLiteral("a(sssida{sv})"));

    const QDBusMessage actions = call(DesktopSearchService::runnerObjectPath(),
                                      DesktopSearchService::runnerInterface(), QStringLiteral("Actions"), {});
    ASSERT_EQ(actions.type(), QDBusMessage::ReplyMessage) << actions.errorMessage().toStdString();
    // An array carries its element type even when it is empty, so the signature has to be right
    // with or without actions to offer.
    EXPECT_EQ(actions.signature(), QStringLiteral("a(sss)"));

    const QDBusMessage run =
        call(DesktopSearchService::runnerObjectPath(), DesktopSearchService::runnerInterface(),
             QStringLiteral("Run"), {QStringLiteral("main/1"), QString()});
    ASSERT_EQ(run.type(), QDBusMessage::ReplyMessage) << run.errorMessage().toStdString();
    // An action that was never offered runs nothing.
    call(DesktopSearchService::runnerObjectPath(), DesktopSearchService::runnerInterface(),
         QStringLiteral("Run"), {QStringLiteral("main/3"), QStringLiteral("delete")});
    EXPECT_EQ(source_.activated, QStringList{QStringLiteral("main/1")});
}

TEST_F(DesktopSearchServiceTest, callsOfTheWrongShapeGetAnErrorAndAskNothing)
{
    // One call and the name of the D-Bus error it must be answered with.
    struct Case {
        QString path;
        QString interface;
        QString method;
        QList<QVariant> arguments;
        QString error;
    };
    const QString gnomePath = DesktopSearchService::gnomeObjectPath();
    const QString runnerPath = DesktopSearchService::runnerObjectPath();
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
    // The cases differ in what is wrong: a plain string where a list belongs, no argument at all,
    // a number for a list, too few arguments, a method that does not exist, a list where a string
    // belongs, and a known method called on the other object.
    const Case cases[] = {
        {gnomePath,
         DesktopSearchService::gnomeInterface(),
         QStringLiteral("GetInitialResultSet"),
         {QStringLiteral("coffee")},
         invalidArgs},
        {gnomePath,
         DesktopSearchService::gnomeInterface(),
         QStringLiteral("GetInitialResultSet"),
         {},
         invalidArgs},
        {gnomePath,
         DesktopSearchService::gnomeInterface(),
         QStringLiteral("GetResultMetas"),
         {42},
         invalidArgs},
        {gnomePath,
         DesktopSearchService::gnomeInterface(),
         QStringLiteral("ActivateResult"),
         {QStringLiteral("main/1")},
         invalidArgs},
        {gnomePath,
         DesktopSearchService::gnomeInterface(),
         QStringLiteral("DeleteEverything"),
         {},
         unknownMethod},
        {runnerPath,
         DesktopSearchService::runnerInterface(),
         QStringLiteral("Match"),
         {QStringList{QStringLiteral("coffee")}},
         invalidArgs},
        {runnerPath,
         DesktopSearchService::runnerInterface(),
         QStringLiteral("Run"),
         {QStringLiteral("main/1")},
         invalidArgs},
        // Each object answers its own interface only.
        {runnerPath,
         DesktopSearchService::gnomeInterface(),
         QStringLiteral("GetInitialResultSet"),
         {QStringList{QStringLiteral("coffee")}},
         QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface")},
    };
    for (const Case& c : cases) {
        const QDBusMessage reply = call(c.path, c.interface, c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method.toStdString();
        // Compared as standard strings so that gtest prints a mismatch as readable text.
        EXPECT_EQ(reply.errorName().toStdString(), c.error.toStdString()) << c.method.toStdString();
    }
    // An error reply alone would not show that the service stopped in time; the source must not
    // have been asked either.
    EXPECT_TRUE(source_.searches.empty());
    EXPECT_TRUE(source_.described.empty());
    EXPECT_TRUE(source_.activated.isEmpty());

    // Introspection tells the desktop's tools the shapes.
    const QDBusMessage introspected = call(gnomePath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                           QStringLiteral("Introspect"), {});
    ASSERT_EQ(introspected.type(), QDBusMessage::ReplyMessage);
    // Result metas are a list of dictionaries, hence aa{sv}. Tools such as gdbus read these types
    // to convert the arguments they are given as text.
    EXPECT_TRUE(introspected.arguments().value(0).toString().contains(
        QStringLiteral("<arg type=\"aa{sv}\" name=\"metas\" direction=\"out\"/>")));
}

TEST_F(DesktopSearchServiceTest, termsOutOfBoundsFindNothingWithoutAskingTheSource)
{
    const QString longTerm(DesktopSearchService::maxTermLength + 1, u'x');
    QStringList manyTerms;
    // Counting up to and including maxTerms makes one term more than is allowed.
    for (int i = 0; i <= DesktopSearchService::maxTerms; ++i)
        manyTerms.append(QStringLiteral("w%1").arg(i));
    // In turn: a term one character too long; one term too many; the same words packed into a
    // single string, which must not slip past the limit; a query too long only through its leading
    // blanks, so length counts before trimming; no terms; and nothing but blanks.
    const QList<QStringList> refused = {
        {longTerm},
        manyTerms,
        {manyTerms.join(u' ')},
        {QString(DesktopSearchService::maxQueryLength + 1, u' ') + QStringLiteral("coffee")},
        {},
        {QStringLiteral("   "), QString()},
    };
    for (const QStringList& terms : refused) {
        const QDBusMessage reply =
            call(DesktopSearchService::gnomeObjectPath(), DesktopSearchService::gnomeInterface(),
                 QStringLiteral("GetInitialResultSet"), {terms});
        // A refused search is a normal reply with an empty list, not an error as for arguments of
        // the wrong type.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList()) << terms.size();
    }
    EXPECT_TRUE(source_.searches.empty());

    // Within bounds: quotes, wildcards and SQL are words like any other.
    const QStringList hostile = {QStringLiteral("'%_\"*"), QStringLiteral("');DROP/**/TABLE/**/ZRECEIPT;--"),
                                 QString(DesktopSearchService::maxTermLength, u'y')};
    call(DesktopSearchService::gnomeObjectPath(), DesktopSearchService::gnomeInterface(),
         QStringLiteral("GetInitialResultSet"), {hostile});
    ASSERT_EQ(source_.searches.size(), 1u);
    // The last term has exactly maxTermLength characters and passes, so the limit itself is still
    // allowed. None of the terms holds a blank, so splitting into words leaves them whole, and
    // they must arrive unchanged.
    EXPECT_EQ(source_.searches[0], hostile);

    // Descriptions are asked for at most maxIdentifiers identifiers, none
    // longer than allowed.
    QStringList identifiers{QString(DesktopSearchService::maxIdentifierLength + 1, u'z')};
    // Together with the overlong one in front, the list is 51 longer than allowed.
    for (int i = 0; i < DesktopSearchService::maxIdentifiers + 50; ++i)
        identifiers.append(QStringLiteral("main/%1").arg(i));
    call(DesktopSearchService::gnomeObjectPath(), DesktopSearchService::gnomeInterface(),
         QStringLiteral("GetResultMetas"), {identifiers});
    ASSERT_EQ(source_.described.size(), 1u);
    // Skipping the first entry and still getting the full maxIdentifiers shows that the overlong
    // identifier is dropped before the rest are counted. Cutting the list first would leave one
    // fewer.
    EXPECT_EQ(source_.described[0], identifiers.mid(1, DesktopSearchService::maxIdentifiers));
}

TEST_F(DesktopSearchServiceTest, requestsBeyondThoseWaitingFindNothingAtOnce)
{
    // From here on searches reach the source but get no answer, so each one keeps its place among
    // the pending requests.
    source_.holdsAnswers = true;
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> waiting;
    // Only sends the calls. The service handles them once the event loop turns, which happens
    // inside call() below. Messages from one connection keep their order, so these fill the places
    // before the extra one arrives.
    for (int i = 0; i < DesktopSearchService::maxPendingRequests; ++i) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            DesktopSearchService::busName(), DesktopSearchService::gnomeObjectPath(),
            DesktopSearchService::gnomeInterface(), QStringLiteral("GetInitialResultSet"));
        message.setArguments({QStringList{QStringLiteral("coffee")}});
        waiting.push_back(std::make_unique<QDBusPendingCallWatcher>(client_.asyncCall(message, 20000)));
    }
    // One more, past the limit, is answered while the others still wait.
    const QDBusMessage extra =
        call(DesktopSearchService::gnomeObjectPath(), DesktopSearchService::gnomeInterface(),
             QStringLiteral("GetInitialResultSet"), {QStringList{QStringLiteral("coffee")}});
    ASSERT_EQ(extra.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(extra.arguments().value(0).toStringList(), QStringList());
    // Exactly as many as the limit: the extra request was answered by the service itself and never
    // reached the source.
    EXPECT_EQ(source_.held.size(), static_cast<std::size_t>(DesktopSearchService::maxPendingRequests));
    for (const auto& watcher : waiting)
        EXPECT_FALSE(watcher->isFinished());

    // Answers, once given, reach their callers, and room is made again.
    for (auto& done : source_.held)
        done({source_.results[0]});
    for (const auto& watcher : waiting) {
        QSignalSpy finished(watcher.get(), &QDBusPendingCallWatcher::finished);
        if (!watcher->isFinished()) {
            ASSERT_TRUE(finished.wait(25000));
        }
        // The reply holds only what was passed to done, although a search for "coffee" would have
        // matched main/2 as well.
        EXPECT_EQ(watcher->reply().arguments().value(0).toStringList(),
                  QStringList{QStringLiteral("main/1")});
    }
    // The callbacks have been used and are dropped, and the source answers at once again. The
    // search below gets its usual two results only if the answered requests have given up their
    // places.
    source_.held.clear();
    source_.holdsAnswers = false;
    const QDBusMessage again =
        call(DesktopSearchService::gnomeObjectPath(), DesktopSearchService::gnomeInterface(),
             QStringLiteral("GetInitialResultSet"), {QStringList{QStringLiteral("coffee")}});
    EXPECT_EQ(again.arguments().value(0).toStringList(),
              (QStringList{QStringLiteral("main/1"), QStringLiteral("main/2")}));
}

TEST_F(DesktopSearchServiceTest, theNameIsClaimedOnceAndGivenUp)
{
    FakeSource other;
    DesktopSearchService second(other);
    // A bus name has one owner at a time. The fixture's service already holds it on another
    // connection, so this claim must fail and not take the name over.
    EXPECT_FALSE(second.registerOn(bus_.connect(QStringLiteral("second"))));
    EXPECT_TRUE(second.errorString().contains(DesktopSearchService::busName()))
        << second.errorString().toStdString();
    EXPECT_FALSE(second.isRegistered());

    service_.unregister();
    EXPECT_FALSE(service_.isRegistered());
    // The same object that was refused above now succeeds, so a failed attempt must not leave it
    // unusable.
    EXPECT_TRUE(second.registerOn(bus_.connect(QStringLiteral("third"))))
        << second.errorString().toStdString();

    DesktopSearchService unconnected(other);
    // No connection was ever made under this name, so the object is not connected; registerOn has
    // to return false and leave a message.
    EXPECT_FALSE(unconnected.registerOn(QDBusConnection(QStringLiteral("no such connection"))));
    EXPECT_FALSE(unconnected.errorString().isEmpty());
}

// The files installed with a system-wide copy are the ones the service's
// names are written into.
TEST(DesktopSearchFilesTest, installedFilesNameTheService)
{
    const auto read = [](const QString& relative) {
        QFile file(QStringLiteral(QB_SOURCE_DIR "/src/Quillbin/share/") + relative);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        return file.readAll();
    };
    // The comparison is byte for byte, so a change to the generated text has to be made in the
    // installed file too.
    EXPECT_EQ(
        read(QStringLiteral("gnome-shell/search-providers/") + DesktopSearchFiles::gnomeProviderFileName()),
        DesktopSearchFiles::gnomeProvider());
    EXPECT_EQ(read(QStringLiteral("krunner/dbusplugins/") + DesktopSearchFiles::runnerFileName()),
              DesktopSearchFiles::runner());
    const QString provider = QString::fromUtf8(DesktopSearchFiles::gnomeProvider());
    // Comparing the files with each other would still pass if both held an outdated name. These
    // lines tie the text to the names the service registers under; each must match a whole line,
    // not just a part of one.
    for (const QString& line : {QStringLiteral("DesktopId=tallyworth.desktop"),
                                QStringLiteral("BusName=") + DesktopSearchService::busName(),
                                QStringLiteral("ObjectPath=") + DesktopSearchService::gnomeObjectPath(),
                                QStringLiteral("Version=2")})
        EXPECT_TRUE(provider.split(u'\n').contains(line)) << line.toStdString();
    const QString runner = QString::fromUtf8(DesktopSearchFiles::runner());
    for (const QString& line :
         {QStringLiteral("X-Plasma-API=DBus"),
          QStringLiteral("X-Plasma-DBusRunner-Service=") + DesktopSearchService::busName(),
          QStringLiteral("X-Plasma-DBusRunner-Path=") + DesktopSearchService::runnerObjectPath()})
        EXPECT_TRUE(runner.split(u'\n').contains(line)) << line.toStdString();
}

} // namespace
} // namespace qb::searchindex
