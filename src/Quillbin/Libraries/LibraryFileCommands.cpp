#include "LibraryFileCommands.h"

#include "LibraryWindows.h"

#include "QBUI/Sheets/SheetSupport.h"

#include <QAction>
#include <QMenu>

namespace qb::app {

LibraryFileCommands::LibraryFileCommands(QMenu& file, QAction* before, LibraryRegistry& registry,
                                         LibraryRegistry::OpenWindow openWindow)
    : QObject(&file)
    , m_registry(&registry)
    , m_openWindow(std::move(openWindow))
{
    const auto add = [&file, before](const QString& title) {
        auto* action = new QAction(title, &file);
        file.insertAction(before, action);
        return action;
    };
    file.insertSeparator(before);
    m_newLibrary = add(tr("New Library…"));
    m_openLibrary = add(tr("Open Library…"));
    m_openRecent = new QMenu(tr("Open Recent Library"), &file);
    file.insertMenu(before, m_openRecent);
    m_libraries = add(tr("Libraries…"));
    m_libraries->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    m_saveCopy = add(tr("Save a Copy of Library…"));
    m_newFromSetup = add(tr("New Library from This Setup…"));

    connect(m_newLibrary, &QAction::triggered, this, [this] {
        prelude();
        if (m_registry)
            m_registry->showNewLibraryPanel();
    });
    connect(m_openLibrary, &QAction::triggered, this, [this] {
        prelude();
        if (m_registry)
            m_registry->showOpenLibraryPanel();
    });
    connect(m_libraries, &QAction::triggered, this, [this] {
        if (m_openWindow)
            m_openWindow(LibraryWindows::librariesScene.toString(), std::nullopt);
    });
    connect(m_saveCopy, &QAction::triggered, this, [this] { copyFrontmost(std::nullopt); });
    connect(m_newFromSetup, &QAction::triggered, this, [this] { copyFrontmost(setupOnly()); });
    connect(&registry, &LibraryRegistry::knownChanged, this, &LibraryFileCommands::rebuildOpenRecent);
    rebuildOpenRecent();
}

void LibraryFileCommands::prelude()
{
    if (!m_registry)
        return;
    m_registry->setOpenWindow(m_openWindow);
    m_registry->openPendingLibraries();
}

void LibraryFileCommands::copyFrontmost(const std::optional<core::LibraryFile::CopyContents>& contents)
{
    prelude();
    if (m_registry)
        m_registry->saveCopyOfLibrary(m_registry->frontmostLibrary().value_or(LibraryRef::main()), contents);
}

void LibraryFileCommands::rebuildOpenRecent()
{
    m_openRecent->clear();
    if (!m_registry)
        return;
    for (const LibraryRegistry::Known& entry : m_registry->known()) {
        const QUuid id = entry.id;
        connect(m_openRecent->addAction(ui::SheetSupport::menuText(entry.name)), &QAction::triggered, this,
                [this, id] {
                    prelude();
                    if (m_openWindow)
                        m_openWindow(LibraryWindows::fileLibraryScene.toString(), id);
                });
    }
    m_openRecent->menuAction()->setEnabled(!m_registry->known().isEmpty());
}

} // namespace qb::app
