#pragma once

#include "Platform/Desktop/FileViewer.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace qb::ui {

// What a person is told when the desktop could not open a file or show a
// folder for them: which file, why, and what to do. GUI thread only.
namespace OpenFailureAlert {

// The alert's title and text for a file named `name` (a file name, not a
// path).
QString title();
QString text(desktop::FileViewer::Failure failure, const QString& name);
// The same for a folder that could not be shown; `path` is named in full so
// the person can find it by hand.
QString folderTitle();
QString folderText(const QString& path);

// Shows the alert, window-modal over `parent` (the active window when none);
// while one from here is open over the same window, another is not raised.
// Answers the alert shown, or none.
QMessageBox* show(QWidget* parent, const QString& title, const QString& text);

} // namespace OpenFailureAlert

} // namespace qb::ui
