#include "CategoryField.h"

#include "FilingLists.h"
#include "KeyboardPopUp.h"

#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

#include <QUuid>
#include <QVBoxLayout>

namespace qb::ui {

CategoryField::CategoryField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , popUp_(new KeyboardPopUp(this))
    , commits_(new ListCellCommits(model, this))
{
    rows()->addWidget(popUp_, 0, Qt::AlignLeading);
}

QVariant CategoryField::categoryChoice(const core::ReceiptCategory& category)
{
    return FilingLists::valueOf(category);
}

void CategoryField::chooseCategory(const QVariant& choice)
{
    if (!receipt())
        return;
    if (choice == newChoice()) {
        setCreatingCategory(true);
        return;
    }
    if (choice == noneChoice()) {
        commits_->chooseCategory(receipt(), nullptr);
        committed();
        return;
    }
    applyCategory(FilingLists::withValue(FilingLists::categories(model().mainContext()), choice));
}

void CategoryField::applyCategory(const std::shared_ptr<core::ReceiptCategory>& category)
{
    if (!receipt() || !category)
        return;
    commits_->chooseCategory(receipt(), category);
    const auto offer = commits_->merchantOffer();
    commits_->clearMerchantOffer();
    committed();
    if (offer)
        Q_EMIT merchantDefaultOffered(offer->offer);
}

void CategoryField::setCreatingCategory(bool creating)
{
    if (creating == creatingCategory_)
        return;
    creatingCategory_ = creating;
    Q_EMIT creatingCategoryChanged(creating);
}

void CategoryField::show(const core::Receipt& receipt)
{
    const auto own = receipt.category();
    QList<KeyboardPopUp::Item> items;
    items.append({tr("None"), std::nullopt, std::nullopt, noneChoice()});
    for (const auto& category : FilingLists::categories(model().mainContext())) {
        if (!ListCellCommits::offersChoice(category->isArchived(), category->id(),
                                           own ? std::optional(own->id()) : std::nullopt))
            continue;
        items.append({category->name(), category->symbolName(), colorFromHex(category->colorHex()),
                      categoryChoice(*category)});
    }
    items.append(KeyboardPopUp::Item::separator());
    items.append({tr("New Category…"), std::nullopt, std::nullopt, newChoice()});
    popUp_->update(items, own ? categoryChoice(*own) : noneChoice(), tr("Category"),
                   [this](const QVariant& value) { chooseCategory(value); });
}

} // namespace qb::ui
