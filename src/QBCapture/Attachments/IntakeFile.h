#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

// What every way in for files has in common before a file becomes a
// receipt or an attachment: the size limit, the one way a file named by a
// path is read, and why a file was turned away.
//
// A path is read only when it leads (symbolic links resolved) to a regular
// file that the file system says is at most maximumBytes: a pipe, a device
// or a folder is turned away before anything waits on it, and a file known
// to be too large is not read at all.
//
// Plain values and functions; any thread.
namespace qb::capture::IntakeFile {

// A file of exactly this size is taken; one byte more is refused.
inline constexpr qint64 maximumBytes = 104'857'600;

// A file that was not taken in, and why. A plain value, copyable on purpose.
struct Refusal {
    enum class Reason {
        // Neither a photo, a PDF nor an e-mail message.
        unknownKind,
        // Above maximumBytes.
        tooLarge,
        // A folder, a pipe, a device or a socket.
        notRegularFile,
        // Gone, not permitted, or failed while being read; `detail` says which.
        unreadable,
        // Looked like an e-mail message but is none.
        notAMessage,
        // An e-mail message that could not be made into a PDF; `detail` says why.
        emailNotRendered,
        // An e-mail message given to be attached to a receipt that exists:
        // messages become receipts of their own.
        emailNotAttachable,
    };

    // The file's name as the person knows it (its last path component, or a
    // stand-in such as "Item 3" for a file that came without one).
    QString name;
    Reason reason = Reason::unknownKind;
    // The system's or the renderer's words; empty when the reason says it all.
    QString detail;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The last component of `path`, or the path itself when it has none.
QString nameOf(const QString& path);

// Looks at what `path` leads to without reading it: nothing when it is a
// regular file of at most maximumBytes, otherwise why it would be refused.
// Never waits on a pipe or a device.
std::optional<Refusal> check(const QString& path);

// The bytes of the regular file `path` leads to, or why there are none. A
// file that grows past the limit while being read is refused as too large.
foundation::Result<QByteArray, Refusal> read(const QString& path);

} // namespace qb::capture::IntakeFile
