#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;

namespace qb::ui {

// The files a person typed in a chooser's name field as "a" "b" "c": each
// quoted name, relative ones taken in the chooser's folder. Empty unless
// the text quotes at least one name and every quoted name is an existing
// file.
QStringList typedFileNames(const QString& text, const QString& folder);

// What a chooser of several files was given. Qt prefers the rows its list
// has selected over the typed names, and a typed file in a folder it had
// not listed yet is missing from that selection, so typed names that are
// all there win.
QStringList chosenFiles(const QFileDialog& dialog);

} // namespace qb::ui
