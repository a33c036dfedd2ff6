// The edits of a receipt's fields that the window model makes (categories,
// merchant names, bulk changes), Select All and saved searches. The
// operations on receipts are the window's ReceiptActions.

#include "LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/Folders.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

using core::Receipt;
using foundation::Date;

namespace {

bool needsReview(const Receipt& receipt)
{
    return receipt.reviewState() == core::ReviewState::needsReview;
}

} // namespace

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

bool LibraryModel::setCategory(const std::shared_ptr<core::ReceiptCategory>& category,
                               const std::shared_ptr<Receipt>& receipt)
{
    receipt->setCategory(category);
    receipt->syncBusinessFlagWithCategory();
    // Asked before linking: linking may create the merchant.
    const bool offers = core::AppSettings::merchantAutofillIsOn(*defaults_) &&
                        core::LibraryActions::isFirstCategoryForMerchant(receipt, mainContext());
    if (!needsReview(*receipt))
        (void)core::LibraryActions::linkMerchant(receipt, mainContext());
    scheduleSave();
    return offers;
}

void LibraryModel::rememberCategoryForMerchant(const std::shared_ptr<Receipt>& receipt)
{
    (void)core::LibraryActions::rememberMerchantDefaults(receipt, mainContext());
    (void)saveNow();
}

void LibraryModel::setMerchantName(const QString& text, const std::shared_ptr<Receipt>& receipt)
{
    const QString trimmed = text.trimmed();
    if (trimmed == receipt->merchantName().value_or(QString()))
        return;
    const auto previous = receipt->merchant();
    receipt->setMerchantName(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    if (!trimmed.isEmpty() && core::AppSettings::merchantAutofillIsOn(*defaults_)) {
        auto match =
            core::MerchantAutofill::matchingMerchant(trimmed, receipt->merchantTaxID(), mainContext());
        if (match.ok() && *match)
            core::MerchantAutofill::applyDefaults(*match, *receipt, true, previous);
    }
    if (!trimmed.isEmpty() && receipt->reviewState() == core::ReviewState::confirmed)
        (void)core::LibraryActions::linkMerchant(receipt, mainContext());
    scheduleSave();
}

void LibraryModel::applyBulkChange(const core::BulkChange& change, const std::optional<Rows>& receipts)
{
    const Rows targets = receipts ? *receipts : selectedReceipts();
    (void)core::LibraryActions::applyBulkChange(change, targets, mainContext(), Date::now(),
                                                foundation::Calendar::current());
    (void)saveNow();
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
