/*
 * Builds hooks that answer from the registry and the main library's model, both held weakly: with
 * the registry gone, entries are empty and library files yield neither model nor identifier.
 */
#include "ServiceHooks.h"

#include "LibraryRegistry.h"

#include "QBUI/WindowModel/LibraryModel.h"

namespace qb::app {

ui::LibraryDirectory::Hooks directoryHooks(LibraryRegistry& registry, QPointer<ui::LibraryModel> mainModel)
{
    QPointer<LibraryRegistry> weak(&registry);
    ui::LibraryDirectory::Hooks hooks;
    hooks.entries = [weak] { return weak ? weak->directoryEntries() : QList<ui::LibraryDirectory::Entry>(); };
    hooks.model = [weak, mainModel](const QString& id) -> ui::LibraryModel* {
        // Settled without the registry, so the main library stays reachable as long as its model
        // lives.
        if (id == LibraryIdentifier::main)
            return mainModel.data();
        return weak ? weak->openLibraryWindow(id) : nullptr;
    };
    hooks.libraryID = [weak, mainModel](const ui::LibraryModel& model) -> std::optional<QString> {
        if (&model == mainModel.data())
            return LibraryIdentifier::main.toString();
        return weak ? weak->identifierOfModel(model) : std::nullopt;
    };
    return hooks;
}

} // namespace qb::app
