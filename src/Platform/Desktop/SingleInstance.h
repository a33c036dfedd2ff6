#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace qb::desktop {

// Keeps one running instance per user: the first launch listens on a local
// socket, and a later launch hands its files to it (sendFiles()) and quits.
//
// Where: the socket is "<folder>/<name>", the folder being
// "$XDG_RUNTIME_DIR/tallyworth" or, without a usable XDG_RUNTIME_DIR,
// "<user cache folder>/tallyworth/runtime". The folder must be ours with mode
// 0700 (it is made so when missing, refused otherwise); the socket is 0600.
// A lock file "<name>.lock" beside it keeps two launches from claiming the
// socket at the same moment.
//
// Who: a peer is served only when the socket's peer credentials name our
// own user; any other is disconnected at once. A peer has readTimeout() to
// send one whole message (see OpenFilesMessage.h); anything else closes the
// connection without an answer. At most maxConnections peers are served at
// once; a peer that has hung up with nothing left to read no longer counts,
// even before the event loop has seen it go.
//
// Threads: create, listen and destroy on the GUI thread; the signals come on
// that thread. sendFiles() blocks (at most its time-out) and may run on any
// thread once the QCoreApplication exists.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class ListenResult {
        listening,       // this is the running instance now
        anotherInstance, // a running instance answered on the socket
        failed,          // see errorString()
    };

    static constexpr int maxConnections = 16;

    explicit SingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the socket. A socket left by an instance that ended without
    // closing it (connecting is refused) is removed and claimed; one whose
    // instance accepts no connection within a second is left alone (failed).
    // May wait while another launch is claiming the socket.
    ListenResult listen();
    bool isListening() const;
    // Why listen() failed, as a sentence.
    QString errorString() const { return error_; }
    // The socket's path once listen() has worked out the folder.
    QString socketPath() const { return socketPath_; }

    // How long a connected peer may take to send its message; 5 s unless set.
    int readTimeout() const { return readTimeout_; }
    void setReadTimeout(int milliseconds) { readTimeout_ = milliseconds; }

    // Hands `paths` to the running instance named `name`: relative paths are
    // first resolved against this process's working directory. True when the
    // running instance took them all within `timeoutMs`; false when none
    // runs, it did not answer in time, or the paths cannot travel (more than
    // 1000, or one longer than 4096 bytes). An empty list asks the running
    // instance to come to the front.
    static bool sendFiles(const QStringList& paths, int timeoutMs, const QString& name = defaultName());

    // `paths` with each relative one made absolute against `workingDirectory`
    // and every one cleaned ("a/../b" becomes "b").
    static QStringList absolutePaths(const QStringList& paths, const QString& workingDirectory);

    // Called by a receiver of filesOpened() during the signal: the sender is
    // told its files are taken when the function returned is called (on
    // this thread; later calls do nothing), or when every copy of it is
    // gone, not when the receivers return. Outside the signal it does
    // nothing. A sender told nothing within its time-out hears nothing.
    std::function<void()> holdAnswer();

    // The socket folder as described above (not created or checked).
    static QString socketFolder();
    static QString defaultName() { return QStringLiteral("instance"); }

Q_SIGNALS:
    // A second launch sent these absolute paths, in its order. It is told
    // they are taken only once the receivers connected directly have
    // returned, so a receiver keeps them (on disk) before the sender goes;
    // one that keeps them in the background holds the answer (holdAnswer()).
    void filesOpened(const QStringList& paths);
    // A second launch sent no paths: the application should come to the front.
    void activateRequested();

private:
    struct Answer;
    void acceptPending();
    void serve(QLocalSocket* socket);
    void forgetPeersThatHungUp();

    QString name_;
    QString socketPath_;
    QString error_;
    QLocalServer* server_ = nullptr;
    int readTimeout_ = 5000;
    QList<QLocalSocket*> served_;
    // The answer of the message being told, during filesOpened().
    std::shared_ptr<Answer> answering_;
    uid_t expectedPeer_;

    friend class SingleInstanceTestAccess;
};

} // namespace qb::desktop
