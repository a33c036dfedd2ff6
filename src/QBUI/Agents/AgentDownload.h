#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qb::ui {

// Downloads one file an agent names by an http or https address, with the
// safeguards outside addresses need: at most largestFile bytes (stopped as
// soon as the announced length or the bytes received pass it, so no more
// is held), a time bound under the request's own, at most five redirects
// and only to http or https, and no address of this computer or its
// network (loopback, link-local, private, unspecified, multicast).
//
// A host name is looked up once, every address it gives is checked, and
// the connection goes to a checked address itself, with the name in the
// Host header and as the name a certificate must carry: a name that
// answers differently when asked again cannot lead the download anywhere
// else. The first address and every redirect's are treated so.
//
// GUI thread only; nothing waits: the outcome comes back to `done`.
class AgentDownload {
public:
    static constexpr qint64 largestFile = 104'857'600;
    static constexpr int mostRedirects = 5;
    static constexpr int timeLimitMilliseconds = 150'000;

    enum class Failure { none, failed, tooLarge };
    struct Outcome {
        Failure failure = Failure::none;
        QByteArray bytes;
        // The address the body came from, after redirects.
        QUrl finalAddress;
    };

    // Starts the download of `address`; `done` hears its outcome once, on
    // the GUI thread.
    static void fetch(const QUrl& address, std::function<void(Outcome)> done);

    // Whether an address may be downloaded from: a public one.
    static bool isAllowedAddress(const QHostAddress& address);

    // Tests serve their files from this computer: loopback addresses are
    // then allowed (the service follows the setting
    // "qb.agents.downloadsFromThisComputer", off when absent).
    static void setAllowsLoopback(bool allows);

    // Looks up the addresses of a host name and gives them to `found` once
    // (none when the lookup failed).
    using Resolver =
        std::function<void(const QString& host, std::function<void(const QList<QHostAddress>&)> found)>;
    // Tests answer the lookups themselves; an empty one is the system's.
    static void setResolver(Resolver resolver);
};

} // namespace qb::ui
