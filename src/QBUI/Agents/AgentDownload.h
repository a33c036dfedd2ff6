#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace qb::ui {

// Downloads one file an agent names by an http or https address, with the
// safeguards outside addresses need: at most largestFile bytes (stopped as
// soon as the announced length or the bytes received pass it, so no more
// is held), a time bound under the request's own, at most five redirects
// and only to http or https, and no address of this computer or its
// network (loopback, link-local, private, unspecified, multicast), checked
// for the first address and every redirect. Waits on the GUI thread with
// events running, so other work goes on meanwhile.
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

    static Outcome fetch(const QUrl& address);

    // Whether a host (a name or an address text) may be downloaded from:
    // every address it resolves to is a public one.
    static bool isAllowedHost(const QString& host);

    // Tests serve their files from this computer: loopback addresses are
    // then allowed (the service follows the setting
    // "qb.agents.downloadsFromThisComputer", off when absent).
    static void setAllowsLoopback(bool allows);
};

} // namespace qb::ui
