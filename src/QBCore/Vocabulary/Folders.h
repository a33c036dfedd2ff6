#pragma once

#include "QBCore/Model/Folder.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/JsonError.h"
#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace qb::core {

class Receipt;
class SavedSearch;

// The library's folders: a tree of plain folders that hold receipts and
// smart folders that store a receipt filter, plus the one-time conversion of
// earlier versions' saved searches into smart folders.
//
// A parent chain can loop (sync or a restore can bring in damaged links):
// every walk up or down the tree stops at the first folder it meets again.
//
// Nothing here saves; callers save. Use on the thread of the context whose
// objects are passed.
namespace Folders {

// The start of `sourceID` on a smart folder made from a saved search; the
// saved search's id follows in its upper-case text form.
inline constexpr QStringView savedSearchPrefix = u"savedSearch.";

// Why a folder could not be created.
struct CreateError {
    // The siblings could not be fetched, or the filter has no stored form.
    std::variant<objectstore::StoreError, foundation::JsonError> reason;
    QString description() const;
};

// A new folder named `name` under `parent` (top level when null), placed
// after its siblings (`sortOrder` one above the largest among them, 0 for the
// first). With a filter it is a smart folder: the filter, stamped with its
// format version, is stored as JSON in `filterData` and the symbol is
// "folder.badge.gearshape"; otherwise it keeps the symbol "folder". The
// folder is inserted into `context`; on failure nothing is inserted.
foundation::Result<std::shared_ptr<Folder>, CreateError> create(const QString& name,
                                                                const std::shared_ptr<Folder>& parent,
                                                                const std::optional<ReceiptFilter>& filter,
                                                                objectstore::ModelContext& context);

// The folders whose parent has the `id` of `parent` (the top-level folders
// when null), by ascending `sortOrder`, then by name in the localized
// standard order. Fetches every folder.
objectstore::StoreResult<QList<std::shared_ptr<Folder>>> children(const std::shared_ptr<Folder>& parent,
                                                                  objectstore::ModelContext& context);

// The filter stored in a saved search's `queryData`, read as Folder::filter
// reads `filterData`.
std::optional<ReceiptFilter> savedSearchFilter(const SavedSearch& search);

// Puts each receipt not yet in a folder with the `id` of `folder` into it, in
// order. A smart folder takes no receipts: nothing changes.
void addReceipts(const QList<std::shared_ptr<Receipt>>& receipts, const std::shared_ptr<Folder>& folder);

// Takes the receipts out of every folder with the `id` of `folder`; each
// receipt's folder list is written back even when it did not change.
void removeReceipts(const QList<std::shared_ptr<Receipt>>& receipts, const std::shared_ptr<Folder>& folder);

// Deletes `folder` and every folder below it, deepest first, and with each
// folder made from a saved search that saved search (a failed fetch of it is
// ignored). Receipts stay in the library and only lose those folders.
void deleteFolder(const std::shared_ptr<Folder>& folder, objectstore::ModelContext& context);

// The id of the saved search `folder` was made from: its `sourceID` after the
// "savedSearch." prefix, read as a UUID; nothing without the prefix or with
// anything but a UUID after it.
std::optional<QUuid> savedSearchID(const Folder& folder);

// True when `ancestor` has the `id` of `folder` or of a folder above it; so a
// folder is inside itself. False when the chain of parents ends, or loops,
// without meeting it.
bool isDescendant(const Folder& folder, const Folder& ancestor);

// Makes a smart folder of every saved search that has `queryData` and no
// folder yet (its key "savedSearch." + id in `sourceID`), top-level after the
// existing top-level folders in the saved searches' order, with the query
// bytes as they are. Of several folders with one key the oldest stays; the
// others hand their sub-folders to it and are deleted. True when anything
// changed. A failed fetch is returned; changes made before it stay in the
// context.
objectstore::StoreResult<bool> migrateSavedSearches(objectstore::ModelContext& context);

} // namespace Folders

} // namespace qb::core
