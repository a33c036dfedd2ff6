/*
 * Answers desktop searches arriving over D-Bus by passing them to a DesktopSearchSource and
 * turning its results into the reply shapes of GNOME Shell and KRunner. registerOn() exports one
 * Endpoint per protocol, then claims the bus name. A query goes through Endpoint::handleMessage
 * and a signature check to search() or describe(), which bound the input before track() hands it
 * to the source. Replies leave from callbacks that may run after the handler has returned. Both
 * endpoints share one counter of waiting requests, and replacing it in unregister() silences
 * callbacks still outstanding.
 */
#include "DesktopSearch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

Q_LOGGING_CATEGORY(lcDesktopSearch, "qb.searchindex.desktop")

namespace qb::searchindex {

namespace {

// KRunner's action (id, text, icon name) and match (id, text, icon name,
// category relevance, relevance, properties).
struct RunnerAction {
    QString id;
    QString text;
    QString icon;
};

struct RunnerMatch {
    QString id;
    QString text;
    QString icon;
    int categoryRelevance = 0;
    double relevance = 0;
    QVariantMap properties;
};

} // namespace

} // namespace qb::searchindex

// The macro specialises a Qt template and has to stand at global scope, which is why the
// namespaces are closed here and reopened below.
Q_DECLARE_METATYPE(qb::searchindex::RunnerAction)
Q_DECLARE_METATYPE(qb::searchindex::RunnerMatch)

namespace qb::searchindex {

namespace {

// The order of the fields is the wire format: three strings in one structure give (sss), the
// element type that runnerIntrospection announces for Actions. The operators sit in the same
// unnamed namespace as the structs, so that Qt's templates find them by argument-dependent lookup.
QDBusArgument& operator<<(QDBusArgument& argument, const RunnerAction& action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.icon;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order in which the writing operator puts them; change both together.
// Registering the type with Qt D-Bus takes both directions, even though the service itself sends
// these values and does not receive them.
const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerAction& action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.icon;
    argument.endStructure();
    return argument;
}

// Yields (sssida{sv}): three strings, a 32-bit integer, a double and a string-to-variant map.
// Adding or reordering a field changes that signature, which has to stay equal to the one in
// runnerIntrospection for Match.
QDBusArgument& operator<<(QDBusArgument& argument, const RunnerMatch& match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.icon << match.categoryRelevance << match.relevance
             << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerMatch& match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.icon >> match.categoryRelevance >> match.relevance >>
        match.properties;
    argument.endStructure();
    return argument;
}

// Makes the structs and their lists known to Qt D-Bus, without which a QVariant holding them
// cannot be marshalled into a reply. The lists are registered as well as the elements because the
// replies carry lists. The once flag lets every service constructed call this.
void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<RunnerAction>();
        qDBusRegisterMetaType<QList<RunnerAction>>();
        qDBusRegisterMetaType<RunnerMatch>();
        qDBusRegisterMetaType<QList<RunnerMatch>>();
    });
}

// KRunner's "possible match": found by a word, not named exactly.
constexpr int possibleMatch = 30;

// The argument types here are a contract with handleGnome(), which compares each call's signature
// with the same strings: the two "as" inputs of GetSubsearchResultSet, for example, are its
// "asas". Change both places together.
const QString gnomeIntrospection =
    QStringLiteral("<interface name=\"org.gnome.Shell.SearchProvider2\">"
                   "<method name=\"GetInitialResultSet\">"
                   "<arg type=\"as\" name=\"terms\" direction=\"in\"/>"
                   "<arg type=\"as\" name=\"results\" direction=\"out\"/></method>"
                   "<method name=\"GetSubsearchResultSet\">"
                   "<arg type=\"as\" name=\"previous_results\" direction=\"in\"/>"
                   "<arg type=\"as\" name=\"terms\" direction=\"in\"/>"
                   "<arg type=\"as\" name=\"results\" direction=\"out\"/></method>"
                   "<method name=\"GetResultMetas\">"
                   "<arg type=\"as\" name=\"identifiers\" direction=\"in\"/>"
                   "<arg type=\"aa{sv}\" name=\"metas\" direction=\"out\"/></method>"
                   "<method name=\"ActivateResult\">"
                   "<arg type=\"s\" name=\"identifier\" direction=\"in\"/>"
                   "<arg type=\"as\" name=\"terms\" direction=\"in\"/>"
                   "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
                   "<method name=\"LaunchSearch\">"
                   "<arg type=\"as\" name=\"terms\" direction=\"in\"/>"
                   "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
                   "</interface>");

// Has to agree with the signatures checked in handleRunner() and, for the two structure arrays,
// with the marshalling operators above.
const QString runnerIntrospection = QStringLiteral(
    "<interface name=\"org.kde.krunner1\">"
    "<method name=\"Actions\"><arg type=\"a(sss)\" name=\"matches\" direction=\"out\"/></method>"
    "<method name=\"Match\"><arg type=\"s\" name=\"query\" direction=\"in\"/>"
    "<arg type=\"a(sssida{sv})\" name=\"matches\" direction=\"out\"/></method>"
    "<method name=\"Run\"><arg type=\"s\" name=\"matchId\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"actionId\" direction=\"in\"/></method>"
    "<method name=\"Teardown\"/>"
    "<method name=\"Config\"><arg type=\"a{sv}\" name=\"config\" direction=\"out\"/></method>"
    "<method name=\"SetActivationToken\"><arg type=\"s\" name=\"token\" direction=\"in\"/></method>"
    "</interface>");

// The identifiers a request may name: at most maxIdentifiers, none too long.
QStringList boundedIdentifiers(const QStringList& identifiers)
{
    // Unsuitable identifiers are skipped one by one and do not use up the limit, unlike
    // boundedTerms(), which rejects the whole input. Given "a", an empty string and one of 300
    // characters, the result is just "a". Order and duplicates are kept.
    QStringList kept;
    for (const QString& identifier : identifiers) {
        if (kept.size() == DesktopSearchService::maxIdentifiers)
            break;
        if (!identifier.isEmpty() && identifier.size() <= DesktopSearchService::maxIdentifierLength)
            kept.append(identifier);
    }
    return kept;
}

// Builds the aa{sv} reply of GetResultMetas by hand, one map per result in the order given by the
// source.
QVariant metas(const std::vector<DesktopSearchResult>& results)
{
    QDBusArgument argument;
    // Naming the element type up front gives the array its full signature even when there are no
    // results, so an empty answer still has the announced type.
    argument.beginArray(QMetaType::fromType<QVariantMap>());
    for (const DesktopSearchResult& result : results) {
        QVariantMap meta;
        meta.insert(QStringLiteral("id"), result.identifier);
        meta.insert(QStringLiteral("name"), result.title);
        meta.insert(QStringLiteral("description"), result.description);
        // The key is left out altogether when there is no icon, rather than sent with an empty
        // name.
        if (!result.iconName.isEmpty())
            meta.insert(QStringLiteral("gicon"), result.iconName);
        argument << meta;
    }
    argument.endArray();
    return QVariant::fromValue(argument);
}

// Builds the a(sssida{sv}) reply of Match. The identifier put in here is what KRunner hands back
// to Run, which passes it on to the source.
QVariant matches(const std::vector<DesktopSearchResult>& results)
{
    QList<RunnerMatch> list;
    for (const DesktopSearchResult& result : results) {
        RunnerMatch match;
        match.id = result.identifier;
        match.text = result.title;
        match.icon = result.iconName;
        match.categoryRelevance = possibleMatch;
        // Keeps a source's value inside the 0 to 1 range of the protocol: 1.4 is sent as 1.0 and
        // -0.2 as 0.0.
        match.relevance = std::clamp(result.relevance, 0.0, 1.0);
        match.properties.insert(QStringLiteral("subtext"), result.description);
        list.append(std::move(match));
    }
    return QVariant::fromValue(list);
}

// GNOME Shell asks in two steps: this list answers the search, and GetResultMetas later fetches
// the texts for the identifiers in it.
QStringList identifiers(const std::vector<DesktopSearchResult>& results)
{
    QStringList list;
    for (const DesktopSearchResult& result : results)
        list.append(result.identifier);
    return list;
}

} // namespace

// One exported object: the GNOME provider or the KRunner runner.
class DesktopSearchService::Endpoint final : public QDBusVirtualObject {
public:
    enum class Kind { gnome, runner };

    // Keeps a plain reference to the service, which owns the endpoint and destroys it in
    // unregister(), so the reference stays valid for the endpoint's whole life.
    Endpoint(DesktopSearchService& service, Kind kind)
        : m_service(service)
        , m_kind(kind)
    {}

    QString introspect(const QString&) const override
    {
        return m_kind == Kind::gnome ? gnomeIntrospection : runnerIntrospection;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves a message to Qt's own handling; returning true says that it has
        // been dealt with here, including by an error reply.
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString interface = m_kind == Kind::gnome ? gnomeInterface() : runnerInterface();
        // Introspection and the other standard interfaces are Qt's.
        if (!message.interface().isEmpty() && message.interface() != interface)
            return false;
        // The handlers return false just for a member name they don't know. A wrong signature
        // counts as handled, because refuse() has already sent the error.
        if (m_kind == Kind::gnome ? handleGnome(message, connection) : handleRunner(message, connection))
            return true;
        // A method of ours that is not there; a call naming no interface may
        // still be one of the standard interfaces.
        if (message.interface().isEmpty())
            return false;
        connection.send(
            message.createErrorReply(QDBusError::UnknownMethod,
                                     QStringLiteral("%1 has no method %2").arg(interface, message.member())));
        return true;
    }

private:
    // Static, so that the callbacks of a search need no Endpoint: they carry their own copies of
    // the call and the connection and can answer long after handleMessage() has returned.
    static void reply(const QDBusMessage& call, const QDBusConnection& connection,
                      const QList<QVariant>& arguments = {})
    {
        // A caller may flag its call as expecting no reply; nothing is sent then.
        if (!call.isReplyRequired())
            return;
        QDBusMessage answer = call.createReply(arguments);
        connection.send(answer);
    }

    // Known methods whose arguments are of another shape.
    static bool refuse(const QDBusMessage& call, const QDBusConnection& connection, const QString& expected)
    {
        // Names both shapes in the error text: Match called with a string list is told "Match
        // takes (s), not (as)".
        connection.send(call.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes (%2), not (%3)").arg(call.member(), expected, call.signature())));
        // True, so that a handler can return this result directly and handleMessage() doesn't add
        // an unknown-method error.
        return true;
    }

    bool handleGnome(const QDBusMessage& call, const QDBusConnection& connection)
    {
        const QString member = call.member();
        const QList<QVariant> arguments = call.arguments();
        // Captures by value because the source may answer later, when the references passed to
        // this method are gone.
        const auto answerIdentifiers = [call, connection](std::vector<DesktopSearchResult> results) {
            reply(call, connection, {identifiers(results)});
        };
        // In each branch the signature check comes before arguments.at(): it guarantees that the
        // indexed argument exists and has the type it is converted to.
        if (member == QLatin1String("GetInitialResultSet")) {
            if (call.signature() != QLatin1String("as"))
                return refuse(call, connection, QStringLiteral("as"));
            m_service.search(arguments.at(0).toStringList(), answerIdentifiers);
            return true;
        }
        if (member == QLatin1String("GetSubsearchResultSet")) {
            if (call.signature() != QLatin1String("asas"))
                return refuse(call, connection, QStringLiteral("asas"));
            // The narrower terms are searched afresh: receipts may have
            // changed since the earlier results.
            m_service.search(arguments.at(1).toStringList(), answerIdentifiers);
            return true;
        }
        if (member == QLatin1String("GetResultMetas")) {
            if (call.signature() != QLatin1String("as"))
                return refuse(call, connection, QStringLiteral("as"));
            // Identifiers from an earlier search may no longer name anything; the source leaves
            // those out, so the reply can hold fewer maps than were asked for.
            m_service.describe(arguments.at(0).toStringList(),
                               [call, connection](std::vector<DesktopSearchResult> results) {
                                   reply(call, connection, {metas(results)});
                               });
            return true;
        }
        if (member == QLatin1String("ActivateResult")) {
            if (call.signature() != QLatin1String("sasu"))
                return refuse(call, connection, QStringLiteral("sasu"));
            // The reply goes first, so the caller isn't kept waiting for whatever activation does
            // in the application. Activation bypasses track() and doesn't count as a pending
            // request.
            reply(call, connection);
            const QString identifier = arguments.at(0).toString();
            // An overlong identifier is ignored without an error, as the call has already been
            // answered.
            if (identifier.size() <= maxIdentifierLength)
                m_service.m_source.activate(identifier);
            return true;
        }
        if (member == QLatin1String("LaunchSearch")) {
            if (call.signature() != QLatin1String("asu"))
                return refuse(call, connection, QStringLiteral("asu"));
            reply(call, connection);
            // Goes through the same bounds as a search. Terms that are out of bounds, or that
            // contain nothing but white space, open nothing although the call was answered.
            if (const auto terms = boundedTerms(arguments.at(0).toStringList()); terms && !terms->isEmpty())
                m_service.m_source.showSearch(*terms);
            return true;
        }
        return false;
    }

    bool handleRunner(const QDBusMessage& call, const QDBusConnection& connection)
    {
        const QString member = call.member();
        const QList<QVariant> arguments = call.arguments();
        if (member == QLatin1String("Match")) {
            if (call.signature() != QLatin1String("s"))
                return refuse(call, connection, QStringLiteral("s"));
            // KRunner sends the whole query as one string. Wrapped in a list it takes the same
            // path as GNOME's terms, and boundedTerms() splits "coffee beans" into two words.
            m_service.search(QStringList{arguments.at(0).toString()},
                             [call, connection](std::vector<DesktopSearchResult> results) {
                                 reply(call, connection, {matches(results)});
                             });
            return true;
        }
        if (member == QLatin1String("Run")) {
            if (call.signature() != QLatin1String("ss"))
                return refuse(call, connection, QStringLiteral("ss"));
            reply(call, connection);
            const QString identifier = arguments.at(0).toString();
            // Only the default action is offered.
            if (arguments.at(1).toString().isEmpty() && identifier.size() <= maxIdentifierLength)
                m_service.m_source.activate(identifier);
            return true;
        }
        if (member == QLatin1String("Actions")) {
            if (!call.signature().isEmpty())
                return refuse(call, connection, QString());
            // An empty list of the registered type, not an empty reply: the caller still receives
            // an a(sss) value, with no elements.
            reply(call, connection, {QVariant::fromValue(QList<RunnerAction>())});
            return true;
        }
        if (member == QLatin1String("Config")) {
            if (!call.signature().isEmpty())
                return refuse(call, connection, QString());
            // An empty map still marshals as the announced a{sv}.
            reply(call, connection, {QVariantMap()});
            return true;
        }
        if (member == QLatin1String("Teardown")) {
            if (!call.signature().isEmpty())
                return refuse(call, connection, QString());
            // The endpoint keeps no state between matches, so there is nothing to release; the
            // call is just acknowledged.
            reply(call, connection);
            return true;
        }
        if (member == QLatin1String("SetActivationToken")) {
            if (call.signature() != QLatin1String("s"))
                return refuse(call, connection, QStringLiteral("s"));
            // The window is brought forward the way the application always
            // does; the token is not needed for that.
            reply(call, connection);
            return true;
        }
        return false;
    }

    DesktopSearchService& m_service;
    const Kind m_kind;
};

// Used both for claiming the name in registerOn() and in the generated files, so that the desktops
// look where the service really is. The object paths below work the same way.
QString DesktopSearchService::busName()
{
    return QStringLiteral("com.marrowfen.tallyworth");
}

QString DesktopSearchService::gnomeObjectPath()
{
    return QStringLiteral("/com/marrowfen/tallyworth/SearchProvider");
}

QString DesktopSearchService::runnerObjectPath()
{
    return QStringLiteral("/com/marrowfen/tallyworth/Runner");
}

// The counter exists from the start, so track() can dereference m_pending without a null check.
// The types are registered before any endpoint can send a reply.
DesktopSearchService::DesktopSearchService(DesktopSearchSource& source, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_pending(std::make_shared<int>(0))
{
    registerTypes();
}

// Has to run before the members go: the bus holds raw pointers to the endpoints, and late
// callbacks look at m_pending to learn whether the service is still there.
DesktopSearchService::~DesktopSearchService()
{
    unregister();
}

bool DesktopSearchService::registerOn(const QDBusConnection& connection)
{
    // Registering again starts afresh: an earlier registration is given up first, along with the
    // answers it still owed.
    unregister();
    m_error.clear();
    if (!connection.isConnected()) {
        m_error = connection.lastError().message();
        if (m_error.isEmpty())
            m_error = QStringLiteral("There is no D-Bus session bus.");
        return false;
    }
    // Kept in a local until everything has succeeded, because isRegistered() judges by
    // m_connection alone.
    auto bus = std::make_unique<QDBusConnection>(connection);
    m_gnome = std::make_unique<Endpoint>(*this, Endpoint::Kind::gnome);
    m_runner = std::make_unique<Endpoint>(*this, Endpoint::Kind::runner);
    // Objects are exported before the name is claimed, so a client that sees the name appear finds
    // them in place. The second export is not tried when the first fails.
    const bool exported = bus->registerVirtualObject(gnomeObjectPath(), m_gnome.get()) &&
                          bus->registerVirtualObject(runnerObjectPath(), m_runner.get());
    if (!exported || !bus->registerService(busName())) {
        m_error = exported ? QStringLiteral("The name %1 is taken on the session bus: %2")
                                 .arg(busName(), bus->lastError().message())
                           : QStringLiteral("The search objects could not be exported on the session bus.");
        // The paths are released before the endpoints are destroyed, since the bus would otherwise
        // keep pointers to deleted objects.
        bus->unregisterObject(gnomeObjectPath());
        bus->unregisterObject(runnerObjectPath());
        m_gnome.reset();
        m_runner.reset();
        return false;
    }
    m_connection = std::move(bus);
    return true;
}

// Can be called at any time, also when nothing is registered. The name goes first, then the paths,
// and the endpoints last, once the bus no longer refers to them.
void DesktopSearchService::unregister()
{
    if (m_connection) {
        m_connection->unregisterService(busName());
        m_connection->unregisterObject(gnomeObjectPath());
        m_connection->unregisterObject(runnerObjectPath());
        m_connection.reset();
    }
    m_gnome.reset();
    m_runner.reset();
    // Answers owed so far are dropped.
    m_pending = std::make_shared<int>(0);
}

std::optional<QStringList> DesktopSearchService::boundedTerms(const QStringList& terms)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList words;
    // Counts the characters of the terms as received, white space included, over the whole list:
    // "coffee  beans" and "may" make 13 + 3 = 16 and give three words. Two terms of 600 reach 1200
    // and fail at the second, before it is split.
    qsizetype length = 0;
    for (const QString& term : terms) {
        length += term.size();
        if (length > maxQueryLength)
            return std::nullopt;
        for (const QString& word : term.split(space, Qt::SkipEmptyParts)) {
            // The count is tested before appending, so exactly maxTerms words pass and one more
            // rejects the input. Nothing is shortened to fit.
            if (word.size() > maxTermLength || words.size() == maxTerms)
                return std::nullopt;
            words.append(word);
        }
    }
    return words;
}

void DesktopSearchService::track(const std::function<void(DesktopSearchSource::Results)>& request,
                                 Answer answer)
{
    // With the limit of 8, a ninth request is answered at once with no results and doesn't reach
    // the source. Searches and descriptions from both desktops draw on the same count.
    if (*m_pending >= maxPendingRequests) {
        answer({});
        return;
    }
    // Counted before the source is asked, because it may answer before request() returns, and the
    // callback's decrement has to find its increment. A slot is freed when the source answers, so
    // it must do so exactly once.
    ++*m_pending;
    request([pending = std::weak_ptr<int>(m_pending),
             answer = std::move(answer)](std::vector<DesktopSearchResult> results) {
        // The callback holds the counter weakly. Once unregister() has replaced m_pending the old
        // counter is gone, lock() yields null, and neither the new count nor the bus is touched.
        const std::shared_ptr<int> counted = pending.lock();
        if (!counted)
            return;
        --*counted;
        // Cuts from the end, which keeps the best matches of a search, as the source delivers them
        // best first. The same cap applies to descriptions.
        if (results.size() > static_cast<std::size_t>(maxResults))
            results.resize(static_cast<std::size_t>(maxResults));
        answer(std::move(results));
    });
}

void DesktopSearchService::search(const QStringList& terms, Answer answer)
{
    const std::optional<QStringList> bounded = boundedTerms(terms);
    // Out of bounds and no words at all end alike, in an immediate empty answer that takes no
    // slot.
    if (!bounded || bounded->isEmpty()) {
        answer({});
        return;
    }
    // Capturing this is sound because track() runs the request before it returns or not at all;
    // what outlives the call is the callback passed as done.
    track([this,
           words = *bounded](DesktopSearchSource::Results done) { m_source.search(words, std::move(done)); },
          std::move(answer));
}

void DesktopSearchService::describe(const QStringList& identifiers, Answer answer)
{
    const QStringList bounded = boundedIdentifiers(identifiers);
    // Nothing usable was named, so the source isn't asked.
    if (bounded.isEmpty()) {
        answer({});
        return;
    }
    track([this, bounded](DesktopSearchSource::Results done) { m_source.describe(bounded, std::move(done)); },
          std::move(answer));
}

namespace DesktopSearchFiles {

QString gnomeProviderFileName()
{
    return QStringLiteral("com.marrowfen.tallyworth.search-provider.ini");
}

// DesktopId ties the provider to the application's desktop entry, and Version=2 matches the
// SearchProvider2 interface that the endpoint serves.
QByteArray gnomeProvider()
{
    // Not started for a search: receipts come from the libraries the running
    // application has open.
    return QStringLiteral("[Shell Search Provider]\n"
                          "DesktopId=tallyworth.desktop\n"
                          "BusName=%1\n"
                          "ObjectPath=%2\n"
                          "Version=2\n"
                          "AutoStart=false\n")
        .arg(DesktopSearchService::busName(), DesktopSearchService::gnomeObjectPath())
        .toUtf8();
}

QString runnerFileName()
{
    return QStringLiteral("tallyworth.desktop");
}

// The service and path entries are filled from the functions registerOn() uses, so a change of
// name or path reaches this text by itself; an installed copy has to be written anew.
QByteArray runner()
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "Name=Tallyworth\n"
                          "Comment=Receipts in the open Tallyworth libraries\n"
                          "Icon=text-x-generic\n"
                          "X-KDE-ServiceTypes=Plasma/Runner\n"
                          "X-KDE-PluginInfo-Name=tallyworth\n"
                          "X-KDE-PluginInfo-EnabledByDefault=true\n"
                          "X-Plasma-API=DBus\n"
                          "X-Plasma-API-Minimum-Version=2.0\n"
                          "X-Plasma-DBusRunner-Service=%1\n"
                          "X-Plasma-DBusRunner-Path=%2\n")
        .arg(DesktopSearchService::busName(), DesktopSearchService::runnerObjectPath())
        .toUtf8();
}

} // namespace DesktopSearchFiles

} // namespace qb::searchindex
