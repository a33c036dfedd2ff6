#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QHashFunctions>

#include <memory>

namespace qb::core {

class Book;
class Folder;

// The person's own order of books and folders in the sidebar. Each book and
// folder has an integer `sortOrder`; the lists ordered here are sorted by it,
// then by name in the localized standard order:
// - books: every book that is not archived (archived books are never
//   renumbered);
// - folders: the folders under one parent, as Folders::children lists them.
// Items are matched by `id`. Every renumbering writes 0, 1, 2 ... in list
// order, so the renumbered list has neither gaps nor duplicates.
//
// The operations change `sortOrder` and `Folder::parent` in the given context
// and never save. A move that cannot happen (first item up, a folder into
// itself, ...) is no failure: it gives false and changes nothing. A failed
// fetch ends an operation with the store's error; changes made before it stay
// in the context. Use on the thread of the context (the main context).
namespace SidebarOrder {

// One step of a move. A plain value.
enum class Step { top, up, down, bottom };

inline size_t qHash(Step step, size_t seed = 0)
{
    return ::qHash(static_cast<int>(step), seed);
}

// Moves the book one step among the books that are not archived, and
// renumbers them all. False, with nothing changed, when the book is archived
// or already where the step would take it.
objectstore::StoreResult<bool> moveBook(const std::shared_ptr<Book>& book, Step step,
                                        objectstore::ModelContext& context);

// Moves the folder one step among the folders with the same parent, and
// renumbers them all. False, with nothing changed, when it is already where
// the step would take it.
objectstore::StoreResult<bool> moveFolder(const std::shared_ptr<Folder>& folder, Step step,
                                          objectstore::ModelContext& context);

// Numbers the folders directly under `parent` (the top-level folders when
// null) in name order (stable, so equal names keep their order), writing only
// the orders that change; with `includingSubfolders`, the folders at every
// level below too, parents before their children. True when any order
// changed. A loop in the parent links is walked once.
objectstore::StoreResult<bool> sortFoldersByName(const std::shared_ptr<Folder>& parent,
                                                 bool includingSubfolders,
                                                 objectstore::ModelContext& context);

// Whether the folder may be put under `newParent` (the top level when null):
// to the top level only when it has a parent now; under a folder only when
// that folder is not its current parent, not the folder itself and not below
// it.
bool canReparent(const Folder& folder, const std::shared_ptr<Folder>& newParent);

// Puts the folder under `newParent` (the top level when null) after the
// folders already there, and renumbers the folders it left from 0. False,
// with nothing changed, when canReparent() says no.
objectstore::StoreResult<bool> reparentFolder(const std::shared_ptr<Folder>& folder,
                                              const std::shared_ptr<Folder>& newParent,
                                              objectstore::ModelContext& context);

} // namespace SidebarOrder

} // namespace qb::core
