#pragma once

#include "QBCapture/Attachments/IntakeFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;

namespace qb::ui {

// The MIME types that drop targets and the Paste command take. Each list is
// made once, on first use. No mail program here declares a type of its own
// for a dragged message, so mailMessageType() is the plain message type and
// dropTypes() holds it twice.
namespace ReceiptDrop {

// "message/rfc822".
const QString& mailMessageType();
// "text/uri-list", mailMessageType(), "message/rfc822".
const QStringList& dropTypes();
// "text/uri-list", "application/pdf", "image/png", "image/jpeg",
// "image/tiff", "image/heic", "image/*" (any picture, image data included).
const QStringList& pasteTypes();

} // namespace ReceiptDrop

// Turns what a drop or a paste delivers into local file paths and loaded
// files. The mime data is read at once (it lives only as long as its event);
// the files behind the paths are looked at, and pictures given as image data
// are encoded, on a worker thread.
namespace ProviderLoader {

// Files are refused above this size, before anything is read.
inline constexpr qint64 maximumFileBytes = capture::IntakeFile::maximumBytes;

using Refusal = capture::IntakeFile::Refusal;

struct LoadedFile {
    QByteArray data;
    // None for data that came with no name (pasted pictures, messages).
    std::optional<QString> name;
};

// paths: local files that are regular files (links resolved) of at most
// maximumFileBytes, in the order given; items: loaded data; refused: the
// paths left out, by file name and why (a folder, a pipe, a device, a file
// too large or gone), in the order given.
using Completion = std::function<void(QStringList paths, QList<LoadedFile> items, QList<Refusal> refused)>;
using ReadCompletion = std::function<void(QList<LoadedFile> items, QList<Refusal> refused)>;

// `accepted` lists MIME types in order of preference ("image/*" stands for
// any picture). The first accepted type the data carries decides:
// - a message type: the message's bytes, and nothing else;
// - otherwise the local file URLs (other URLs are ignored), then the data
//   of the first accepted type other than "text/uri-list" that the data
//   carries. For "image/*" that is the first "image/..." format offered, or,
//   when there is none, image data encoded as PNG.
// Returns at once; `completion` runs exactly once, later, on the GUI thread,
// also when nothing was found. Call on the GUI thread.
void load(const QMimeData& data, const QStringList& accepted, Completion completion);

// Reads the files at `paths` on a worker thread: regular files only (links
// resolved), each checked against maximumFileBytes before it is read and
// named by its file name. Files that cannot be read are refused by name,
// each with why.
// `completion` runs exactly once, later, on the GUI thread.
void readFiles(const QStringList& paths, ReadCompletion completion);

} // namespace ProviderLoader

} // namespace qb::ui
