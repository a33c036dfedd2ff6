/*
 * Answers which libraries there are, and which window model belongs to which, by forwarding to one
 * process-wide set of hooks; an unset hook gives an empty answer. The list without a model's own
 * library and a model's library name are worked out from those answers, so they follow whatever
 * hooks are installed. openWindows() builds hooks that ask for the window list again on each call
 * and keep no copy of it.
 */
#include "LibraryDirectory.h"

#include "LibraryModel.h"

namespace qb::ui::LibraryDirectory {

namespace {

Hooks& installed()
{
    // Made on first use, so hooks can be set at any point of start-up, whatever the order of
    // static initialization.
    static Hooks hooks;
    return hooks;
}

} // namespace

void setHooks(Hooks hooks)
{
    installed() = std::move(hooks);
}

void resetHooks()
{
    installed() = Hooks{};
}

QList<Entry> entries()
{
    return installed().entries ? installed().entries() : QList<Entry>{};
}

LibraryModel* model(const QString& id)
{
    return installed().model ? installed().model(id) : nullptr;
}

std::optional<QString> libraryID(const LibraryModel& model)
{
    return installed().libraryID ? installed().libraryID(model) : std::nullopt;
}

QList<Entry> otherLibraries(const LibraryModel& model)
{
    const std::optional<QString> own = libraryID(model);
    QList<Entry> others;
    for (const Entry& entry : entries()) {
        if (!own || entry.id != *own)
            others.append(entry);
    }
    return others;
}

QString nameOf(const LibraryModel& model)
{
    const std::optional<QString> id = libraryID(model);
    if (!id)
        return {};
    for (const Entry& entry : entries()) {
        if (entry.id == *id)
            return entry.name;
    }
    return {};
}

Hooks openWindows(std::function<QList<OpenWindow>()> windows,
                  std::function<LibraryModel*(const QString& id)> open)
{
    Hooks hooks;
    hooks.entries = [windows] {
        QList<Entry> list;
        for (const OpenWindow& window : windows())
            list.append(Entry{window.id, window.name});
        return list;
    };
    hooks.model = [windows, open](const QString& id) -> LibraryModel* {
        for (const OpenWindow& window : windows()) {
            if (window.id == id && window.model)
                return window.model.data();
        }
        return open ? open(id) : nullptr;
    };
    hooks.libraryID = [windows](const LibraryModel& model) -> std::optional<QString> {
        for (const OpenWindow& window : windows()) {
            // Compares addresses; a window whose model is gone holds null and so matches no model.
            if (window.model.data() == &model)
                return window.id;
        }
        return std::nullopt;
    };
    return hooks;
}

} // namespace qb::ui::LibraryDirectory
