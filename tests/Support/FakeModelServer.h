#pragma once

#include "Platform/Foundation/Json.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qb::testsupport {

// A language model server for tests, on 127.0.0.1 at a free port: it
// accepts connections one after another on a thread of its own, reads each
// HTTP request whole, and hands it to the test's handler, which writes
// whatever reply the test wants (or none) on the connection. The server
// closes the connection after the handler returns.
class FakeModelServer {
public:
    // Gets the connection and the request's raw bytes (head and body).
    using Handler = std::function<void(FakeModelServer& server, int connection, const QByteArray& request)>;

    explicit FakeModelServer(Handler handler)
        : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~FakeModelServer()
    {
        release();
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString url(const QString& path = QStringLiteral("/v1/chat/completions")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    int connections() const { return connections_; }
    QByteArray lastRequest() const
    {
        std::lock_guard lock(mutex_);
        return lastRequest_;
    }
    // The body of the last request.
    QByteArray lastBody() const
    {
        const QByteArray request = lastRequest();
        return request.mid(request.indexOf("\r\n\r\n") + 4);
    }

    // Blocks until a request has arrived (for handlers that hold their reply).
    void waitForRequest()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return requests_ > 0; });
    }
    // Blocks the handler until the test calls release (or the server goes).
    void waitForRelease()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    // Writes all of `bytes`; false when the client has gone.
    static bool send(int connection, const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(connection, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // A reply with a status and a body, its length given.
    static QByteArray reply(int status, const QByteArray& body,
                            const QByteArray& contentType = QByteArrayLiteral("application/json"))
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    }

    // A chat-completions answer whose first choice carries `content`.
    static QByteArray chatAnswer(const QString& content)
    {
        using foundation::JsonValue;
        JsonValue::Object message{{QStringLiteral("role"), JsonValue(QStringLiteral("assistant"))},
                                  {QStringLiteral("content"), JsonValue(content)}};
        JsonValue::Object choice{{QStringLiteral("index"), JsonValue(0)},
                                 {QStringLiteral("message"), JsonValue(std::move(message))},
                                 {QStringLiteral("finish_reason"), JsonValue(QStringLiteral("stop"))}};
        return foundation::json::write(JsonValue(JsonValue::Object{
            {QStringLiteral("object"), JsonValue(QStringLiteral("chat.completion"))},
            {QStringLiteral("choices"), JsonValue(JsonValue::Array{JsonValue(std::move(choice))})},
        }));
    }

    // A handler that answers every request with `bytes`.
    static Handler answering(QByteArray bytes)
    {
        return [bytes](FakeModelServer&, int connection, const QByteArray&) { send(connection, bytes); };
    }

private:
    void serve()
    {
        while (!stopping_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++connections_;
            const QByteArray request = readRequest(connection);
            {
                std::lock_guard lock(mutex_);
                lastRequest_ = request;
                ++requests_;
            }
            changed_.notify_all();
            handler_(*this, connection, request);
            ::close(connection);
        }
    }

    // The head and as much body as Content-Length says; what arrived when
    // the client stops sending.
    static QByteArray readRequest(int connection)
    {
        QByteArray request;
        char buffer[16 * 1024];
        for (;;) {
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const QByteArray head = request.left(headEnd).toLower();
                const qsizetype field = head.indexOf("content-length:");
                const qsizetype lineEnd = head.indexOf("\r\n", field);
                const qsizetype length =
                    field < 0 ? 0 : head.mid(field + 15, lineEnd - field - 15).trimmed().toLongLong();
                if (request.size() >= headEnd + 4 + length)
                    return request;
            }
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return request;
            request.append(buffer, n);
        }
    }

    Handler handler_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic_bool stopping_ = false;
    std::atomic_int connections_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QByteArray lastRequest_;
    int requests_ = 0;
    bool released_ = false;
};

} // namespace qb::testsupport
