#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QString>
#include <QStringList>

class QFileDialog;

namespace qb::ui {

// The kinds of choice whose choosers each start where the last one of
// their kind was confirmed: files for receipts and attachments, places of
// exports, backups to restore, other programs' libraries and files to
// import, folders the application watches or writes to, and library files.
enum class ChoiceKind { receiptFiles, exports, backups, imports, folders, libraries };

// The folder a chooser of `kind` starts in: where the last confirmed one of
// its kind was (while that folder is there), else the home folder.
QString chooserFolder(ChoiceKind kind, const foundation::Defaults& defaults);
// Starts `dialog` in `named` when that is a folder (one the window or a
// setting names), else in chooserFolder; and once the person confirms,
// remembers the folder of their choice for the next chooser of `kind`:
// the folder a chosen file lies in, or for a chooser of folders the one it
// showed. Call before proposing a file name.
void startChooser(QFileDialog& dialog, ChoiceKind kind,
                  foundation::Defaults& defaults = foundation::Defaults::standard(),
                  const QString& named = {});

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
