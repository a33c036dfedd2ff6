/*
 * Asks a chat server on this machine for one JSON object over a hand-written HTTP/1.1 exchange.
 * The constructor runs the URL through acceptedEndpoint and stores numeric loopback addresses; a
 * refused URL leaves the address list empty. respond then connects to the first address that
 * accepts, sends one POST, collects the reply and takes the object out of it. connectTo, sendAll
 * and receiveBody wait only in waitFor, on a non-blocking socket, so one cancel flag and one
 * deadline cover the whole exchange. ReplyReader decides when the reply has ended.
 */
#include "LoopbackLanguageModel.h"

#include "Platform/Foundation/Json.h"

#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace qb::languagemodel {

Q_LOGGING_CATEGORY(lcModelReading, "com.marrowfen.Quillbin.ModelReading")

using foundation::JsonValue;
using foundation::Result;
using Error = LanguageModelError;
using Clock = std::chrono::steady_clock;

namespace {

// How often a blocked call looks at the cancel flag.
constexpr int pollMilliseconds = 10;
// A call that nobody cancels still ends: no local answer takes this long.
constexpr std::chrono::minutes maxWait{5};
// The head of the reply (status line and header fields) is small.
constexpr qsizetype maxHeadBytes = 64 * 1024;

Error error(Error::Kind kind, QString message)
{
    return Error{kind, std::move(message)};
}

// Numeric address text to a socket address; nothing for any other text.
std::optional<sockaddr_storage> socketAddress(const QString& address, quint16 port)
{
    const QByteArray text = address.toLatin1();
    // Large enough for either family, and zeroed so that the fields not set below, such as the
    // IPv6 scope and flow label, reach connect as zero.
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        // The family is what later tells readers of the storage which struct it holds:
        // isLoopbackAddress picks its test by it and connectTo the address length.
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return storage;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return storage;
    }
    return std::nullopt;
}

// True for a numeric address in 127.0.0.0/8 and for "::1", written in the
// strict numeric forms only ("127.1" and IPv4-mapped forms are not).
bool isLoopbackAddress(const QString& address)
{
    // The port plays no part in the test, so zero will do. A host name or the resolver's "unknown"
    // does not parse and so counts as not loopback.
    const std::optional<sockaddr_storage> storage = socketAddress(address, 0);
    if (!storage)
        return false;
    if (storage->ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&*storage);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&*storage);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
}

// What acceptedEndpoint hands to the constructor: addresses to connect to, already checked as
// loopback, and the text that goes into the request head, already encoded.
struct Endpoint {
    QStringList addresses;
    quint16 port = 80;
    QByteArray hostHeader;
    QByteArray target;
};

// The endpoint of an acceptable URL, or the reason it is refused. The
// reason never quotes the URL, which may carry a key.
Result<Endpoint, QString> acceptedEndpoint(const QString& text,
                                           const LoopbackLanguageModel::Resolver& resolver)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("it is not a valid URL");
    if (url.scheme() != QLatin1String("http"))
        return QStringLiteral("only http:// to this machine is allowed");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("it carries user information");
    const QString host = url.host();
    // A URL without a port gets 80, the default for http. The range check below must come before
    // the cast to quint16, which would wrap a larger number.
    const int port = url.port(80);
    if (port <= 0 || port > 65535)
        return QStringLiteral("its port is not valid");

    Endpoint endpoint;
    endpoint.port = static_cast<quint16>(port);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        endpoint.addresses = resolver(host);
        if (endpoint.addresses.isEmpty())
            return QStringLiteral("localhost does not resolve");
        // One address outside loopback refuses the whole URL instead of being dropped from the
        // list, so respond can try each stored address without checking it again.
        for (const QString& address : std::as_const(endpoint.addresses)) {
            if (!isLoopbackAddress(address))
                return QStringLiteral("localhost resolves to an address that is not loopback");
        }
    } else if (isLoopbackAddress(host)) {
        endpoint.addresses = {host};
    } else {
        return QStringLiteral("its host is not a loopback address of this machine");
    }

    const QByteArray hostText = host.toLatin1();
    endpoint.hostHeader = host.contains(u':') ? "[" + hostText + "]" : hostText;
    // Looks at the port as written, not at the default filled in above: an explicit ":80" is
    // repeated in the header, a missing port adds nothing.
    if (url.port() != -1)
        endpoint.hostHeader += ":" + QByteArray::number(port);
    endpoint.target = url.path(QUrl::FullyEncoded).toLatin1();
    if (endpoint.target.isEmpty())
        endpoint.target = "/";
    if (url.hasQuery())
        endpoint.target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
    return endpoint;
}

// Builds one system message from the instructions and one user message from the prompt, and puts
// the answer's schema under response_format. Streaming is turned off because answerObject expects
// the whole reply as a single JSON document.
QByteArray requestBody(const QString& modelName, const QString& instructions, const QString& prompt,
                       const AnswerSchema& schema)
{
    JsonValue::Object system{{QStringLiteral("role"), JsonValue(QStringLiteral("system"))},
                             {QStringLiteral("content"), JsonValue(instructions)}};
    JsonValue::Object user{{QStringLiteral("role"), JsonValue(QStringLiteral("user"))},
                           {QStringLiteral("content"), JsonValue(prompt)}};
    JsonValue::Object jsonSchema{{QStringLiteral("name"), JsonValue(schema.name)},
                                 {QStringLiteral("schema"), schema.schema},
                                 {QStringLiteral("strict"), JsonValue(true)}};
    JsonValue::Object format{{QStringLiteral("type"), JsonValue(QStringLiteral("json_schema"))},
                             {QStringLiteral("json_schema"), JsonValue(std::move(jsonSchema))}};
    JsonValue::Object body{
        {QStringLiteral("model"), JsonValue(modelName)},
        {QStringLiteral("messages"),
         JsonValue(JsonValue::Array{JsonValue(std::move(system)), JsonValue(std::move(user))})},
        {QStringLiteral("response_format"), JsonValue(std::move(format))},
        {QStringLiteral("stream"), JsonValue(false)},
    };
    return foundation::json::write(JsonValue(std::move(body)));
}

// One socket, closed when it goes.
class Socket {
public:
    // Takes ownership of the descriptor. A negative one, from a failed socket call, is allowed and
    // is not closed; copying is deleted because two owners would close the same number twice.
    explicit Socket(int fd)
        : fd_(fd)
    {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits until the socket is ready for `events`, looking at the cancel flag
// and the deadline every few milliseconds. Nothing when ready.
std::optional<Error> waitFor(int fd, short events, const std::atomic_bool& cancel, Clock::time_point deadline)
{
    // Cancel and deadline are checked before each poll, so a flag that is already set wins even
    // when the socket is ready. A poll that times out or is interrupted by a signal just goes
    // round again, which bounds the delay after a cancel to about one poll interval.
    for (;;) {
        if (cancel.load())
            return error(Error::Kind::cancelled, QStringLiteral("cancelled"));
        if (Clock::now() >= deadline)
            return error(Error::Kind::transport, QStringLiteral("the server took too long"));
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, pollMilliseconds);
        if (ready > 0)
            return std::nullopt; // errors and hang-ups show in the next call
        if (ready < 0 && errno != EINTR)
            return error(Error::Kind::transport, QStringLiteral("waiting on the connection failed"));
    }
}

// Opens a connection to one numeric address, or says why it could not. The socket is held by its
// owner from the start, so each early return closes it.
Result<std::unique_ptr<Socket>, Error> connectTo(const QString& address, quint16 port,
                                                 const std::atomic_bool& cancel, Clock::time_point deadline)
{
    const std::optional<sockaddr_storage> storage = socketAddress(address, port);
    if (!storage)
        return error(Error::Kind::transport, QStringLiteral("not a numeric address"));
    auto socket =
        std::make_unique<Socket>(::socket(storage->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket->fd() < 0)
        return error(Error::Kind::transport, QStringLiteral("no socket"));
    const socklen_t length = storage->ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::connect(socket->fd(), reinterpret_cast<const sockaddr*>(&*storage), length) != 0) {
        // A non-blocking connect normally reports EINPROGRESS and finishes in the background; any
        // other error is final.
        if (errno != EINPROGRESS)
            return error(Error::Kind::transport, QStringLiteral("the server refused the connection"));
        if (std::optional<Error> failure = waitFor(socket->fd(), POLLOUT, cancel, deadline))
            return *failure;
        int status = 0;
        socklen_t size = sizeof status;
        // The socket also turns writable when the attempt has failed, so being ready proves
        // nothing yet. SO_ERROR holds the outcome of the connect, with zero for success.
        if (::getsockopt(socket->fd(), SOL_SOCKET, SO_ERROR, &status, &size) != 0 || status != 0)
            return error(Error::Kind::transport, QStringLiteral("the server refused the connection"));
    }
    return socket;
}

std::optional<Error> sendAll(int fd, const QByteArray& bytes, const std::atomic_bool& cancel,
                             Clock::time_point deadline)
{
    qsizetype sent = 0;
    // send may take fewer bytes than offered when the socket buffer is full, so the loop carries
    // on from the count sent so far. With 1000 bytes and a first send of 600, the second starts at
    // offset 600 and offers 400.
    while (sent < bytes.size()) {
        if (std::optional<Error> failure = waitFor(fd, POLLOUT, cancel, deadline))
            return failure;
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE,
        // which by default ends the process; with it the call fails and becomes a transport error.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return error(Error::Kind::transport, QStringLiteral("the connection broke while sending"));
        }
        sent += n;
    }
    return std::nullopt;
}

// The parts of a reply, filled in as its bytes arrive.
class ReplyReader {
public:
    // A reply cut short by a closed connection also counts as malformed; receiveBody tells the two
    // apart by whether the connection was closed.
    enum class State { incomplete, complete, malformed };

    // Looks at everything received so far; `closed` when the server has
    // closed the connection.
    State update(const QByteArray& received, bool closed)
    {
        // The caller passes the whole buffer each time, not just the new bytes. The head is parsed
        // once; the positions kept in the members are offsets into that growing buffer, so it must
        // not be trimmed between calls.
        if (!headParsed_) {
            const State head = parseHead(received);
            if (head != State::complete)
                return head == State::incomplete && closed ? State::malformed : head;
        }
        // Chunked coding is tested first, so it takes precedence when a reply carries a
        // Content-Length as well.
        if (chunked_)
            return decodeChunks(received, closed);
        if (contentLength_) {
            const qsizetype available = received.size() - bodyStart_;
            // Bytes beyond the announced length are left out of the body. A length of zero is
            // complete at once, with an empty body.
            if (available >= *contentLength_) {
                body_ = received.mid(bodyStart_, *contentLength_);
                return State::complete;
            }
            return closed ? State::malformed : State::incomplete;
        }
        // Neither length nor chunks: the body ends when the connection does.
        if (!closed)
            return State::incomplete;
        body_ = received.mid(bodyStart_);
        return State::complete;
    }

    int status() const { return status_; }
    const QByteArray& body() const { return body_; }

private:
    State parseHead(const QByteArray& received)
    {
        for (;;) {
            const qsizetype end = received.indexOf("\r\n\r\n", bodyStart_);
            // The limit applies to a head whose end has not arrived; without it a server could
            // keep sending header bytes up to the cap on the whole reply.
            if (end < 0)
                return received.size() - bodyStart_ > maxHeadBytes ? State::malformed : State::incomplete;
            // Splitting at the line feed leaves a carriage return on each line, which the trimming
            // below removes.
            const QList<QByteArray> lines = received.mid(bodyStart_, end - bodyStart_).split('\n');
            const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
            if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1."))
                return State::malformed;
            bool ok = false;
            status_ = statusLine[1].toInt(&ok);
            if (!ok || statusLine[1].size() != 3)
                return State::malformed;
            // Moved past the empty line even for an interim reply, so the next search starts at
            // the head that follows, in this call or in a later one if that head has not arrived.
            bodyStart_ = end + 4;
            // An interim reply (100 Continue and the like) comes before the real one.
            if (status_ >= 100 && status_ < 200)
                continue;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    return State::malformed;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "transfer-encoding") {
                    // Chunked has to be the last coding, since it is what marks the end of the
                    // body. Any other final coding is refused because this reader could not find
                    // that end.
                    chunked_ = value.toLower().endsWith("chunked");
                    if (!chunked_)
                        return State::malformed;
                } else if (name == "content-length") {
                    const qsizetype length = value.toLongLong(&ok);
                    // A repeated Content-Length is accepted if it gives the same number: 12 and 12
                    // pass, 12 and 13 make the reply malformed.
                    if (!ok || length < 0 || (contentLength_ && *contentLength_ != length))
                        return State::malformed;
                    contentLength_ = length;
                }
            }
            headParsed_ = true;
            chunkPosition_ = bodyStart_;
            return State::complete;
        }
    }

    // Takes the whole chunks received since the last look into the body.
    State decodeChunks(const QByteArray& received, bool closed)
    {
        // Running out of bytes means "wait" while the connection is open and "broken" once it is
        // closed, as the final chunk has not been seen.
        const State waiting = closed ? State::malformed : State::incomplete;
        for (;;) {
            const qsizetype lineEnd = received.indexOf("\r\n", chunkPosition_);
            if (lineEnd < 0)
                return waiting;
            QByteArray sizeText = received.mid(chunkPosition_, lineEnd - chunkPosition_);
            // Anything after a semicolon is a chunk extension, which is ignored: "1f;a=b" is read
            // as hexadecimal 1f, or 31 bytes.
            if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
            // Bounding the size here also keeps the offset sums below from overflowing on an
            // absurd number.
            if (!ok || size < 0 || size > LoopbackLanguageModel::maxAnswerBytes)
                return State::malformed;
            if (size == 0) {
                // The last chunk; trailer fields, if any, end with an empty line.
                if (received.mid(lineEnd + 2, 2) == "\r\n")
                    return State::complete;
                return received.indexOf("\r\n\r\n", lineEnd) >= 0 ? State::complete : waiting;
            }
            const qsizetype dataStart = lineEnd + 2;
            // The chunk is taken only with its closing line break. With "5", CRLF, "hello", CRLF
            // starting at offset 100, lineEnd is 101, dataStart is 103, and 110 bytes must have
            // arrived; the next chunk starts at 110.
            if (received.size() < dataStart + size + 2)
                return waiting;
            if (received.mid(dataStart + size, 2) != "\r\n")
                return State::malformed;
            body_ += received.mid(dataStart, size);
            // Moves together with the append above, so a later call resumes at the first chunk not
            // yet taken and adds no data twice.
            chunkPosition_ = dataStart + size + 2;
        }
    }

    bool headParsed_ = false;
    int status_ = 0;
    // Offset of the head being looked for while the head is unparsed, then of the first body byte.
    qsizetype bodyStart_ = 0;
    bool chunked_ = false;
    // Empty when the server announced no length, which is different from an announced length of
    // zero.
    std::optional<qsizetype> contentLength_;
    qsizetype chunkPosition_ = 0;
    QByteArray body_;
};

// Reads until ReplyReader calls the reply complete, so a server that keeps the connection open
// after a full reply does not hold the call up.
Result<QByteArray, Error> receiveBody(int fd, const std::atomic_bool& cancel, Clock::time_point deadline)
{
    QByteArray received;
    ReplyReader reader;
    char buffer[16 * 1024];
    for (;;) {
        if (std::optional<Error> failure = waitFor(fd, POLLIN, cancel, deadline))
            return *failure;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return error(Error::Kind::transport, QStringLiteral("the connection broke while receiving"));
        }
        // Checked before the append, so the buffer does not grow past the cap. The count covers
        // head, chunk framing and body together.
        if (received.size() + n > LoopbackLanguageModel::maxAnswerBytes)
            return error(Error::Kind::badAnswer, QStringLiteral("the answer is too large"));
        received.append(buffer, n);
        // recv gives zero when the server has ended its side. That is still passed to the reader,
        // because for a reply with neither length nor chunks it is the signal that the body is
        // whole.
        const bool closed = n == 0;
        switch (reader.update(received, closed)) {
        case ReplyReader::State::incomplete:
            if (closed) // update never leaves a closed reply incomplete; never spin on it
                return error(Error::Kind::transport,
                             QStringLiteral("the server closed the connection early"));
            continue;
        case ReplyReader::State::malformed:
            // The closing call brings no new bytes, so a reply that turns malformed in it was
            // merely unfinished before: that is a connection problem, not a bad answer.
            return error(closed ? Error::Kind::transport : Error::Kind::badAnswer,
                         closed ? QStringLiteral("the server closed the connection early")
                                : QStringLiteral("the reply is not valid HTTP"));
        case ReplyReader::State::complete:
            // Redirects are never followed: any status but success is no answer.
            if (reader.status() < 200 || reader.status() > 299)
                return error(Error::Kind::transport,
                             QStringLiteral("the server answered with HTTP status %1").arg(reader.status()));
            return reader.body();
        }
    }
}

// The JSON object in the first choice's message content.
Result<JsonValue, Error> answerObject(const QByteArray& body)
{
    const foundation::json::ReadLimits limits{LoopbackLanguageModel::maxAnswerBytes, 64};
    Result<JsonValue, foundation::JsonError> reply = foundation::json::parse(body, limits);
    if (!reply)
        return error(Error::Kind::badAnswer, QStringLiteral("the reply is not JSON"));
    const JsonValue* choices = reply->find(u"choices");
    if (!choices || choices->type() != JsonValue::Type::array || choices->array().empty())
        return error(Error::Kind::badAnswer, QStringLiteral("the reply has no choices"));
    const JsonValue* message = choices->array().front().find(u"message");
    const JsonValue* content = message ? message->find(u"content") : nullptr;
    if (!content || content->type() != JsonValue::Type::string)
        return error(Error::Kind::badAnswer, QStringLiteral("the reply has no message content"));
    // The content is a string that itself holds JSON, so it needs a second parse. Text around the
    // object, or a bare array or number, is refused as a bad answer.
    Result<JsonValue, foundation::JsonError> answer =
        foundation::json::parse(content->toString().toUtf8(), limits);
    if (!answer || answer->type() != JsonValue::Type::object)
        return error(Error::Kind::badAnswer, QStringLiteral("the message content is not a JSON object"));
    return std::move(answer).value();
}

} // namespace

QStringList LoopbackLanguageModel::systemResolver(const QString& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list) != 0)
        return {};
    QStringList addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        // Several entries can name the same address, so duplicates are dropped to keep respond
        // from trying one twice. The "unknown" text below is no numeric address, so it makes
        // acceptedEndpoint refuse the host.
        if (address && inet_ntop(entry->ai_family, address, text, sizeof text)) {
            const QString numeric = QString::fromLatin1(text);
            if (!addresses.contains(numeric))
                addresses.append(numeric);
        } else {
            // An address of a family we cannot check is never trusted.
            addresses.append(QStringLiteral("unknown"));
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

// Resolves and checks the host once; later calls use the stored addresses and do not consult the
// resolver again. A refusal does not throw: it logs the reason and leaves the object unavailable.
LoopbackLanguageModel::LoopbackLanguageModel(const QString& url, QString modelName, const Resolver& resolver)
    : modelName_(std::move(modelName))
{
    Result<Endpoint, QString> endpoint = acceptedEndpoint(url, resolver);
    if (!endpoint) {
        qCWarning(lcModelReading).noquote()
            << "The language model address in TALLYWORTH_MODEL_URL is refused:" << endpoint.error()
            << "- the language model is unavailable.";
        return;
    }
    addresses_ = endpoint->addresses;
    port_ = endpoint->port;
    hostHeader_ = endpoint->hostHeader;
    target_ = endpoint->target;
}

Result<JsonValue, LanguageModelError> LoopbackLanguageModel::respond(const QString& instructions,
                                                                     const QString& prompt,
                                                                     const AnswerSchema& schema,
                                                                     const std::atomic_bool& cancel) const
{
    if (!isAvailable())
        return error(Error::Kind::unavailable, QStringLiteral("no acceptable model address"));
    // Set once for the whole call, so trying several addresses, sending and receiving share the
    // same five minutes.
    const Clock::time_point deadline = Clock::now() + maxWait;

    std::unique_ptr<Socket> socket;
    Error lastFailure = error(Error::Kind::transport, QStringLiteral("no address"));
    for (const QString& address : addresses_) {
        Result<std::unique_ptr<Socket>, Error> connected = connectTo(address, port_, cancel, deadline);
        if (connected) {
            socket = std::move(connected).value();
            break;
        }
        lastFailure = connected.error();
        // A cancel ends the search at once and is reported as such, instead of being replaced by a
        // later address's error.
        if (lastFailure.kind == Error::Kind::cancelled)
            break;
    }
    if (!socket)
        return lastFailure;

    const QByteArray body = requestBody(modelName_, instructions, prompt, schema);
    QByteArray request = "POST " + target_ + " HTTP/1.1\r\n";
    request += "Host: " + hostHeader_ + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Accept: application/json\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The connection serves a single request, and asking the server to close it lets a reply
    // without length or chunks come to its end.
    request += "Connection: close\r\n\r\n";
    request += body;
    if (std::optional<Error> failure = sendAll(socket->fd(), request, cancel, deadline))
        return *failure;

    Result<QByteArray, Error> reply = receiveBody(socket->fd(), cancel, deadline);
    if (!reply)
        return reply.error();
    return answerObject(reply.value());
}

} // namespace qb::languagemodel
