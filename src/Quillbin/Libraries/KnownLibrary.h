#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qb::app {

// One known library file: its id (the package's "LibraryID"), its display
// name and where it was last put. `path` is the package's canonical path
// (links resolved), so one package reached by two paths is one entry.
// `bookmark` is carried along for lists written elsewhere; this system makes
// none (there is no such thing here) and finds packages by path alone.
// A plain value.
struct KnownLibrary {
    QUuid id;
    QString name;
    QString path;
    std::optional<QByteArray> bookmark;

    friend bool operator==(const KnownLibrary&, const KnownLibrary&) = default;
};

// The stored form of the known list, "libraryFiles.known": a compact JSON
// array of objects {"id": upper-case UUID, "name", "path", "bookmark":
// base64, left out when absent}. Unknown keys are ignored.
namespace KnownList {

QByteArray encode(const QList<KnownLibrary>& list);

struct Decoded {
    QList<KnownLibrary> entries;
    // Elements left out because they did not decode.
    int skipped = 0;
    // Something was left out, or the value was no JSON array at all (then
    // `entries` is empty).
    bool damaged = false;
};
// Decodes element by element: one damaged entry is left out, never the
// whole list. Input is bounded in size and depth.
Decoded decode(const QByteArray& bytes);

} // namespace KnownList

} // namespace qb::app
