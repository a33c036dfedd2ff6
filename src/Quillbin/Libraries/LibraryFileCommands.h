#pragma once

#include "LibraryRegistry.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace qb::app {

// The library items of the File menu: New Library…, Open Library…, Open
// Recent Library (the known list, most recent first), Libraries…, Save a
// Copy of Library… and New Library from This Setup…. Each first hands the
// window-opening action to the registry and opens the packages that waited
// for it. GUI thread only; lives as long as its menu.
class LibraryFileCommands : public QObject {
    Q_OBJECT

public:
    // Adds the group to `file` before `before` (at the end when none).
    LibraryFileCommands(QMenu& file, QAction* before, LibraryRegistry& registry,
                        LibraryRegistry::OpenWindow openWindow);

    QAction* newLibrary() const { return newLibrary_; }
    QAction* openLibrary() const { return openLibrary_; }
    QMenu* openRecent() const { return openRecent_; }
    QAction* libraries() const { return libraries_; }
    QAction* saveCopy() const { return saveCopy_; }
    QAction* newFromSetup() const { return newFromSetup_; }

    // What "New Library from This Setup…" keeps: the setup without books,
    // which belong to the old library's receipts.
    static core::LibraryFile::CopyContents setupOnly()
    {
        return core::LibraryFile::CopyContents::setupOnly(false);
    }

    // The recent menu's items and enabled state, from the known list.
    void rebuildOpenRecent();

private:
    void prelude();
    void copyFrontmost(const std::optional<core::LibraryFile::CopyContents>& contents);

    QPointer<LibraryRegistry> registry_;
    LibraryRegistry::OpenWindow openWindow_;
    QAction* newLibrary_ = nullptr;
    QAction* openLibrary_ = nullptr;
    QMenu* openRecent_ = nullptr;
    QAction* libraries_ = nullptr;
    QAction* saveCopy_ = nullptr;
    QAction* newFromSetup_ = nullptr;
};

} // namespace qb::app
