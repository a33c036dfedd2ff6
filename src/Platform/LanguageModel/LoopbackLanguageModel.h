#pragma once

#include "LanguageModel.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>

namespace qb::languagemodel {

Q_DECLARE_LOGGING_CATEGORY(lcModelReading)

// A language model server that the person runs on this machine, spoken to
// as an OpenAI-compatible chat-completions endpoint: one POST of the
// instructions, the prompt and the answer's JSON schema (strict), whose
// answer's first choice holds the JSON object as its message content.
//
// Only this machine's loopback interface is ever contacted. The URL must be
// "http://" with a host that is literally an address in 127.0.0.0/8, "::1",
// or "localhost" whose every resolved address is a loopback address; the
// addresses are fixed when the object is made, and a connection goes to
// them and nowhere else. Any other URL (another scheme or host, user
// information in it) is refused: the model is unavailable and one warning
// is logged that names the reason, never the URL. Proxies are not used,
// redirects are not followed, and an answer larger than `maxAnswerBytes`
// is dropped. Calls block on plain sockets, so any thread may make them
// without an event loop; the cancel flag is looked at every 10 ms, and a
// call that nobody cancels gives up after five minutes.
//
// Thread-safe: fixed after construction; each call has its own connection.
class LoopbackLanguageModel final : public LanguageModel {
public:
    // The numeric addresses ("127.0.0.1", "::1") a host name resolves to;
    // empty when it does not resolve.
    using Resolver = std::function<QStringList(const QString& host)>;

    // Bytes of the server's whole reply (head and body) read at most.
    static constexpr qsizetype maxAnswerBytes = 1024 * 1024;

    // The system's resolver (getaddrinfo).
    static QStringList systemResolver(const QString& host);

    LoopbackLanguageModel(const QString& url, QString modelName, const Resolver& resolver = systemResolver);
    LoopbackLanguageModel(const LoopbackLanguageModel&) = delete;
    LoopbackLanguageModel& operator=(const LoopbackLanguageModel&) = delete;

    // True when the URL was accepted.
    bool isAvailable() const override { return !addresses_.isEmpty(); }
    // The server keeps its own model loaded; there is nothing to do here.
    void prewarm() override {}
    foundation::Result<foundation::JsonValue, LanguageModelError>
    respond(const QString& instructions, const QString& prompt, const AnswerSchema& schema,
            const std::atomic_bool& cancel) const override;

private:
    QString modelName_;
    QStringList addresses_; // loopback only; empty when the URL was refused
    quint16 port_ = 0;
    QByteArray hostHeader_;
    QByteArray target_; // path and query
};

} // namespace qb::languagemodel
