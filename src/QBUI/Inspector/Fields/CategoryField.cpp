/*
 * Fills the category pop-up and routes a pick one of three ways: the request for a new category,
 * clearing the category, or a lookup by id that ends in applyCategory(). A category created
 * through the sheet enters at applyCategory() too, so both paths share the storing, the
 * committed() call and the offer of a merchant default.
 */
#include "CategoryField.h"

#include "FilingLists.h"
#include "KeyboardPopUp.h"

#include "QBUI/ReceiptEditing/FilingVocabulary.h"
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
    // The two fixed texts are tested before the lookup because they are no ids; this one leaves
    // the receipt as it is.
    if (choice == newChoice()) {
        setCreatingCategory(true);
        return;
    }
    if (choice == noneChoice()) {
        // No category is no merchant's default: nothing is offered.
        (void)edits().setCategory(nullptr, receipt());
        committed();
        return;
    }
    // An id no longer in the vocabulary gives a null pointer, which applyCategory() ignores.
    applyCategory(FilingLists::withValue(FilingVocabulary::of(model()).categories(), choice));
}

void CategoryField::applyCategory(const std::shared_ptr<core::ReceiptCategory>& category)
{
    if (!receipt() || !category)
        return;
    const bool offers = edits().setCategory(category, receipt());
    const QString merchant = receipt()->merchantName().value_or(QString()).trimmed();
    committed();
    // The offer carries the merchant's name, so a missing name or one of only white space makes
    // none.
    if (offers && !merchant.isEmpty())
        Q_EMIT merchantDefaultOffered(MerchantDefaultOffer{category->name(), merchant});
}

void CategoryField::setCreatingCategory(bool creating)
{
    if (creating == creatingCategory_)
        return;
    // Set before the signal, so a directly connected slot that reads creatingCategory() gets the
    // new value.
    creatingCategory_ = creating;
    Q_EMIT creatingCategoryChanged(creating);
}

void CategoryField::show(const core::Receipt& receipt)
{
    const auto own = receipt.category();
    QList<KeyboardPopUp::Item> items;
    items.append({tr("None"), std::nullopt, std::nullopt, noneChoice()});
    for (const auto& category : FilingVocabulary::of(model()).categories()) {
        if (!ListCellCommits::offersChoice(category->isArchived(), category->id(),
                                           own ? std::optional(own->id()) : std::nullopt))
            continue;
        items.append({category->name(), category->symbolName(), colorFromHex(category->colorHex()),
                      categoryChoice(*category)});
    }
    items.append(KeyboardPopUp::Item::separator());
    items.append({tr("New Category…"), std::nullopt, std::nullopt, newChoice()});
    // The selection follows the receipt, not the last pick, so "New Category…" is never passed as
    // the selected value.
    popUp_->update(items, own ? categoryChoice(*own) : noneChoice(), tr("Category"),
                   [this](const QVariant& value) { chooseCategory(value); });
}

} // namespace qb::ui
