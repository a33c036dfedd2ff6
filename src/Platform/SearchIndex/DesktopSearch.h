#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusConnection;

namespace qb::searchindex {

// One result as the desktop's search shows it. A plain value.
struct DesktopSearchResult {
    QString identifier;
    QString title;
    QString description;
    // A themed icon name.
    QString iconName;
    // How well it matches, 0 to 1.
    double relevance = 0;

    friend bool operator==(const DesktopSearchResult&, const DesktopSearchResult&) = default;
};

// What the application answers the desktop's search with. Every call comes
// on the GUI thread; `done` is called exactly once, on the GUI thread, and
// may be called before the call returns.
class DesktopSearchSource {
public:
    using Results = std::function<void(std::vector<DesktopSearchResult>)>;

    virtual ~DesktopSearchSource() = default;

    // Results holding every one of `terms`, best first.
    virtual void search(const QStringList& terms, Results done) = 0;
    // The results with these identifiers, in their order; identifiers that
    // name nothing (any more) are left out.
    virtual void describe(const QStringList& identifiers, Results done) = 0;
    // The person chose a result.
    virtual void activate(const QString& identifier) = 0;
    // The person asked to see the search in the application itself.
    virtual void showSearch(const QStringList& terms) = 0;
};

// Serves a source to the desktop's search on a D-Bus connection, under the
// application's bus name: as a GNOME Shell search provider
// (org.gnome.Shell.SearchProvider2 at gnomeObjectPath) and as a KRunner
// D-Bus runner (org.kde.krunner1 at runnerObjectPath). The desktop finds
// them through the files of DesktopSearchFiles.
//
// Whoever can call on the bus (the person's own session) is a client: calls
// of the wrong shape get an error, terms beyond the limits below match
// nothing, and at most maxPendingRequests searches and descriptions wait for
// the source at once (later ones find nothing), so that no caller can queue
// work without end.
//
// GUI thread: made, registered and destroyed there; the source outlives it.
class DesktopSearchService : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxTerms = 32;
    static constexpr qsizetype maxTermLength = 256;
    static constexpr qsizetype maxQueryLength = 1024;
    static constexpr qsizetype maxIdentifiers = 100;
    static constexpr qsizetype maxIdentifierLength = 256;
    static constexpr qsizetype maxResults = 20;
    static constexpr int maxPendingRequests = 8;

    static QString busName();
    static QString gnomeObjectPath();
    static QString runnerObjectPath();
    static QString gnomeInterface() { return QStringLiteral("org.gnome.Shell.SearchProvider2"); }
    static QString runnerInterface() { return QStringLiteral("org.kde.krunner1"); }

    explicit DesktopSearchService(DesktopSearchSource& source, QObject* parent = nullptr);
    ~DesktopSearchService() override;

    // Exports both objects on `connection` and claims the bus name; false,
    // with errorString(), when the bus is not there or either is taken
    // (nothing then stays registered).
    bool registerOn(const QDBusConnection& connection);
    // Gives the name and the objects up; answers still owed are dropped.
    void unregister();
    bool isRegistered() const { return m_connection != nullptr; }
    QString errorString() const { return m_error; }

    // The terms a query or a term list stands for, or none when it is out of
    // bounds (too many terms, a term or the whole too long): white-space
    // separated words, empty ones dropped.
    static std::optional<QStringList> boundedTerms(const QStringList& terms);

private:
    class Endpoint;
    friend class Endpoint;

    using Answer = std::function<void(std::vector<DesktopSearchResult>)>;
    // Asks the source unless too many requests wait; `answer` is called once
    // (with at most maxResults results), unless the service unregistered
    // meanwhile.
    void search(const QStringList& terms, Answer answer);
    void describe(const QStringList& identifiers, Answer answer);
    // Counts the request while it waits; an answer from the source when too
    // many wait already is none at once.
    void track(const std::function<void(DesktopSearchSource::Results)>& request, Answer answer);

    DesktopSearchSource& m_source;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<Endpoint> m_gnome;
    std::unique_ptr<Endpoint> m_runner;
    // Shared with pending answers: a search answered after unregister() or
    // destruction sends nothing.
    std::shared_ptr<int> m_pending;
    QString m_error;
};

// The files through which desktops find the service: GNOME Shell's search
// provider key file and KRunner's D-Bus runner entry, for the desktop entry
// "tallyworth.desktop".
namespace DesktopSearchFiles {

// "<data folder>/gnome-shell/search-providers/<gnomeProviderFileName>": read
// from the system's data folders only ($XDG_DATA_DIRS), not the person's.
QString gnomeProviderFileName();
QByteArray gnomeProvider();
// "<data folder>/krunner/dbusplugins/<runnerFileName>": read from the
// person's data folder too.
QString runnerFileName();
QByteArray runner();

} // namespace DesktopSearchFiles

} // namespace qb::searchindex
