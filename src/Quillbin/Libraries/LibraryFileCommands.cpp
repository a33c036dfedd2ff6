/*
 * Adds the library commands to a menu and passes them on to the library registry. Commands that
 * create, open or copy a library first run a shared step that hands the registry the window opener
 * and lets it open pending libraries. The recent libraries submenu is filled at construction and
 * again whenever the registry reports a change to its known list.
 */
#include "LibraryFileCommands.h"
#include "QBUI/Shared/KeyBindings.h"

#include "LibraryWindows.h"

#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/SheetSupport.h"

#include <QAction>
#include <QMenu>

namespace qb::app {

LibraryFileCommands::LibraryFileCommands(QMenu& file, QAction* before, LibraryRegistry& registry,
                                         LibraryRegistry::OpenWindow openWindow)
    : QObject(&file)
    , registry_(&registry)
    , openWindow_(std::move(openWindow))
{
    // Each item goes directly before the same action, so the menu order is the order of these
    // calls; a null `before` appends.
    const auto add = [&file, before](const QString& title) {
        auto* action = new QAction(title, &file);
        file.insertAction(before, action);
        return action;
    };
    file.insertSeparator(before);
    newLibrary_ = add(tr("New Library…"));
    openLibrary_ = add(tr("Open Library…"));
    openRecent_ = new QMenu(tr("Open Recent Library"), &file);
    file.insertMenu(before, openRecent_);
    libraries_ = add(tr("Libraries…"));
    libraries_->setShortcuts(ui::KeyBindings::of(ui::KeyBinding::libraries));
    saveCopy_ = add(tr("Save a Copy of Library…"));
    newFromSetup_ = add(tr("New Library from This Setup…"));

    connect(newLibrary_, &QAction::triggered, this, [this] {
        prelude();
        if (registry_)
            registry_->showNewLibraryPanel();
    });
    connect(openLibrary_, &QAction::triggered, this, [this] {
        prelude();
        if (registry_)
            registry_->showOpenLibraryPanel();
    });
    connect(libraries_, &QAction::triggered, this, [this] {
        if (openWindow_)
            openWindow_(LibraryWindows::librariesScene.toString(), std::nullopt);
    });
    connect(saveCopy_, &QAction::triggered, this, [this] { copyFrontmost(std::nullopt); });
    connect(newFromSetup_, &QAction::triggered, this, [this] { copyFrontmost(setupOnly()); });
    connect(&registry, &LibraryRegistry::knownChanged, this, &LibraryFileCommands::rebuildOpenRecent);
    rebuildOpenRecent();
}

void LibraryFileCommands::prelude()
{
    if (!registry_)
        return;
    // The opener is set first so that the registry already has it when it opens the pending
    // libraries.
    registry_->setOpenWindow(openWindow_);
    registry_->openPendingLibraries();
}

// Copies the main library when no library is frontmost. Without `contents` the choice of what to
// copy is left to the registry.
void LibraryFileCommands::copyFrontmost(const std::optional<core::LibraryFile::CopyContents>& contents)
{
    prelude();
    if (registry_)
        registry_->saveCopyOfLibrary(registry_->frontmostLibrary().value_or(LibraryRef::main()), contents);
}

void LibraryFileCommands::rebuildOpenRecent()
{
    openRecent_->clear();
    if (!registry_)
        return;
    for (const LibraryRegistry::Known& entry : registry_->known()) {
        // The id is copied because the action can outlive `entry`, a reference into the known
        // list.
        const QUuid id = entry.id;
        connect(openRecent_->addAction(ui::menuText(entry.name)), &QAction::triggered, this, [this, id] {
            prelude();
            if (openWindow_)
                openWindow_(LibraryWindows::fileLibraryScene.toString(), id);
        });
    }
    // With no known libraries the submenu is disabled, not shown empty.
    openRecent_->menuAction()->setEnabled(!registry_->known().isEmpty());
}

} // namespace qb::app
