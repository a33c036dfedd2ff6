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

    QAction* newLibrary() const { return m_newLibrary; }
    QAction* openLibrary() const { return m_openLibrary; }
    QMenu* openRecent() const { return m_openRecent; }
    QAction* libraries() const { return m_libraries; }
    QAction* saveCopy() const { return m_saveCopy; }
    QAction* newFromSetup() const { return m_newFromSetup; }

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

    QPointer<LibraryRegistry> m_registry;
    LibraryRegistry::OpenWindow m_openWindow;
    QAction* m_newLibrary = nullptr;
    QAction* m_openLibrary = nullptr;
    QMenu* m_openRecent = nullptr;
    QAction* m_libraries = nullptr;
    QAction* m_saveCopy = nullptr;
    QAction* m_newFromSetup = nullptr;
};

} // namespace qb::app
