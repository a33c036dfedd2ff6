#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace qb::ui {

// One attachment being edited in another program: which file of the editing
// folder is its copy, the copy's modification time already taken in, and
// the library it belongs to. A plain value, copyable on purpose.
struct EditingSession {
    // A plain file name inside the editing folder (see isPlainFileName).
    QString file;
    // Seconds since 2001-01-01 00:00 UTC.
    double stamp = 0;
    // The library key; none for the main library.
    std::optional<QString> library;

    friend bool operator==(const EditingSession&, const EditingSession&) = default;
};

// The table of editing sessions, by attachment UUID text, as the settings
// keep it under "previewEditingCopies": the JSON object
//   {"<UUID>": {"file": "<name>", "stamp": <number>, "library": "<key>"}}
// with "library" left out for the main library. Every operation reads the
// table afresh and writes it back whole. Any thread (Defaults is).
namespace EditingSessions {

using Table = QMap<QString, EditingSession>;

inline constexpr QStringView settingsKey = u"previewEditingCopies";

// The stored table; a missing or unreadable value reads as empty.
Table load(const foundation::Defaults& defaults);
// Writes the table; one that cannot be encoded removes the value.
void store(foundation::Defaults& defaults, const Table& table);

QByteArray encode(const Table& table);
// Nothing for bytes that are no such table.
std::optional<Table> decode(const QByteArray& bytes);

// True for a name that stays inside its folder: not empty, not "." or
// "..", and without a slash or a NUL. The table comes from the settings
// file, which anything running as the person can write, so a name is
// checked before any path is made of it.
bool isPlainFileName(const QString& name);

} // namespace EditingSessions

} // namespace qb::ui
