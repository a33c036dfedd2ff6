// Select All and saved searches. The operations on receipts are the window's
// ReceiptActions; the edits of a receipt's fields go through ReceiptEditing.

#include "LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

void LibraryModel::setDeletingForever(std::optional<QSet<QUuid>> ids)
{
    if (deletingForever_ == ids)
        return;
    deletingForever_ = std::move(ids);
    Q_EMIT deletingForeverChanged();
}

void LibraryModel::selectAll()
{
    if (destination_ != Destination::receipts)
        return;
    if (mayHaveMoreRows()) {
        loadAndSelectAll();
    } else {
        QSet<QUuid> all;
        for (const auto& row : rows_)
            all.insert(row->id());
        setSelection(all);
    }
    setListFocusRequest(listFocusRequest_ + 1);
}

void LibraryModel::showSavedSearch(const core::SavedSearch& search)
{
    const auto filter = core::Folders::savedSearchFilter(search);
    if (!filter)
        return;
    setActiveSavedSearch(search.id());
    setSearchText(filter->text);
    setTokens(filter->tokens);
    setScope(filter->scope);
    reload();
}

} // namespace qb::ui
