#pragma once

#include <QByteArray>
#include <QString>

// The files the program is made of. `tallyworth` itself is small, so that
// agents' commands start quickly; its windows, readers and store live in one
// library it loads only when it becomes the application.
namespace qb::desktop::ProgramFiles {

// The file name of that library.
inline constexpr char applicationModuleName[] = "tallyworth-application.so";

// Where the program at `executable` finds the library: beside it in a build
// folder, in its own folder under the lib directory once installed. Empty
// when neither holds a regular file.
QString applicationModule(const QString& executable);

// The GNU build id in the notes of the 64-bit ELF file at `path`; empty
// when it has none or is no such file. Any thread.
QByteArray buildID(const QByteArray& path);

// The build id of the application library as this process runs it, read
// from its notes in memory (the file may have been replaced since it was
// loaded); empty when this process has not loaded it. Any thread.
QByteArray loadedApplicationModuleBuildID();

} // namespace qb::desktop::ProgramFiles
