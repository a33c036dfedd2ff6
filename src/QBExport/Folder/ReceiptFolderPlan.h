#pragma once

#include "ReceiptFolderManifest.h"

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The planning rules of the folder of copies: given the files the folder
// should hold, what the manifest recorded and what the disk holds now, the
// ordered actions that bring it in line. Pure, apart from the calls of the
// state function and of a state's hash; it never touches the disk itself.
//
// The promise it keeps: a file the application did not put there, or that
// the person changed since, is never overwritten, moved or deleted. Paths are
// compared lower-cased, so names differing in letter case are one file.
namespace qb::exporting::ReceiptFolder {

// One file the folder should hold.
struct Wanted {
    QUuid attachmentID;
    QString path;
    // When present, a file found at `path` must have this size to be adopted.
    std::optional<qint64> size;
    // The attachment's bytes' SHA-256; without it nothing is adopted.
    std::optional<QString> sha256;
    friend bool operator==(const Wanted&, const Wanted&) = default;
};

// A regular file that is at a path now.
struct FileState {
    qint64 size = 0;
    foundation::Date modified;
    // Reads the file's bytes now; nothing when it cannot be read.
    std::function<std::optional<QString>()> sha256;
};

struct Action {
    enum class Kind { write, move, adopt, remove, forget };
    Kind kind = Kind::write;
    QUuid attachmentID;
    // `move`'s source.
    QString from;
    // `write` and `move`'s destination; `adopt` and `remove`'s path.
    QString to;

    static Action write(const QUuid& id, QString to) { return {Kind::write, id, {}, std::move(to)}; }
    static Action move(const QUuid& id, QString from, QString to)
    {
        return {Kind::move, id, std::move(from), std::move(to)};
    }
    static Action adopt(const QUuid& id, QString at) { return {Kind::adopt, id, {}, std::move(at)}; }
    static Action remove(const QUuid& id, QString at) { return {Kind::remove, id, {}, std::move(at)}; }
    static Action forget(const QUuid& id) { return {Kind::forget, id, {}, {}}; }
    friend bool operator==(const Action&, const Action&) = default;
};

// The state of a relative path: a regular file's, or nothing.
using StateFunction = std::function<std::optional<FileState>(const QString&)>;
// Whether anything at all (a folder, a link, a file) is at a relative path,
// so that no new name is given to it; the state function's answer when none
// is given.
using OccupiedFunction = std::function<bool(const QString&)>;

// The copy recorded by `entry` is the writer's: a file is at its path with
// the recorded size and a date less than 1 second off (exactly 1 second is
// changed).
bool isUnchanged(const Manifest::Entry& entry, const std::optional<FileState>& state);

std::vector<Action> plan(const QList<Wanted>& wanted, const Manifest& manifest, const StateFunction& state,
                         const OccupiedFunction& occupied = {});

// The path itself when it is free (not taken in this plan, nothing there),
// else "stem (2).ext", "stem (3).ext" ... in the same folder.
QString freePath(const QString& path, const QSet<QString>& taken, const StateFunction& state,
                 const OccupiedFunction& occupied = {});

// "x (2).pdf" is a numbered variant of "x.pdf" in the same folder.
bool isNumberedVariant(const QString& current, const QString& wanted);

// Texts in the order of their canonically composed Unicode scalar values.
bool plainLess(const QString& a, const QString& b);

} // namespace qb::exporting::ReceiptFolder
