#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

// The message a second launch sends to the running instance: the files to
// open, or none to ask it to come to the front.
//
// Layout (never change without a new version; big-endian integers):
//   4 bytes  "TWOF"
//   1 byte   version, 1
//   4 bytes  count of paths, at most maxPaths
//   count times:
//     4 bytes  length in bytes, 1 to maxPathBytes
//     length   the path in UTF-8: absolute, no NUL
// Nothing may follow the last path. The receiver answers one byte,
// `acknowledgement`, once it has taken the whole message.
namespace qb::desktop::openfiles {

inline constexpr char magic[] = "TWOF";
inline constexpr quint8 version = 1;
inline constexpr quint32 maxPaths = 1000;
inline constexpr quint32 maxPathBytes = 4096;
inline constexpr char acknowledgement = 0x06;

// Whether `path` may travel in a message: absolute ("/" first), no NUL, and
// at most maxPathBytes once in UTF-8.
bool isAcceptablePath(const QString& path);

// The message carrying `paths`; none when there are more than maxPaths or
// one is not acceptable.
std::optional<QByteArray> encode(const QStringList& paths);

// Reads one message from bytes that arrive in pieces, checking each part as
// soon as it is there, so a wrong message is refused before it is whole and
// at most one message's bytes (about 4 MB) are ever held.
class Reader {
public:
    enum class State { incomplete, invalid, complete };

    // Takes the next bytes; once invalid or complete the state stays so, and
    // any byte after a complete message makes it invalid.
    State feed(QByteArrayView bytes);
    State state() const { return state_; }
    // The paths of a complete message.
    const QStringList& paths() const { return paths_; }

private:
    State parse();

    QByteArray buffer_;
    qsizetype position_ = 0;
    bool headerRead_ = false;
    quint32 count_ = 0;
    QStringList paths_;
    State state_ = State::incomplete;
};

} // namespace qb::desktop::openfiles
