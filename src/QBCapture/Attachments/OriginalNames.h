#pragma once

#include <QString>

#include <functional>

// Whether a file's original name says what the document is, so that a file
// leaving the application under the "original name" naming keeps it. The
// reading of names belongs to the readers: the application installs theirs
// at start-up, and until one is installed no name counts as descriptive
// (files are then named by date, merchant and total). Safe from any thread.
namespace qb::capture::OriginalNames {

// Whether the name (with its extension) describes the document: more than
// a camera's or scanner's stock words, dates, amounts and numbers.
using Judge = std::function<bool(const QString& fileName)>;

// Installs the judge; an empty one uninstalls it.
void install(Judge judge);

// The installed judge's answer; false while none is installed.
bool isDescriptive(const QString& fileName);

} // namespace qb::capture::OriginalNames
