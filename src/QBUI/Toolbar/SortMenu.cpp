/*
 * Fills a menu with two groups, the main sort and the order within it, and writes a choice
 * straight to the model. Every case of both enums gets an entry once, in the constructor;
 * refresh() later shows, ticks, enables and renames these entries rather than rebuilding them. It
 * runs after a choice, on the model's signals and before the menu opens. No action group is used,
 * so the single tick in a group is entirely the work of refresh().
 */
#include "SortMenu.h"

#include "QBUI/Shared/MenuText.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/Foundation/RawEnum.h"

namespace qb::ui {

using core::ReceiptSort;
using core::ReceiptThenBy;

SortMenu::SortMenu(LibraryModel& model, QWidget* parent)
    : QMenu(parent)
    , model_(model)
{
    addSection(tr("Sort By"));
    // Entries are appended in case order because sortAction() uses a case's numeric value as its
    // index. The cases must therefore run from 0 without gaps; the same holds for the second
    // group.
    for (ReceiptSort sort : foundation::allCases<ReceiptSort>()) {
        QAction* entry = addAction(sortTitle(sort));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, sort] {
            model_.setSort(sort);
            // Choosing the sort already in force may change nothing in the model, yet the click
            // has unticked its entry; this ticks it again.
            refresh();
        });
        sorts_.append(entry);
    }
    addSection(tr("Then By"));
    for (ReceiptThenBy thenBy : foundation::allCases<ReceiptThenBy>()) {
        QAction* entry = addAction(thenByTitle(thenBy));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, thenBy] {
            model_.setThenBy(thenBy);
            refresh();
        });
        thenBys_.append(entry);
    }
    connect(&model_, &LibraryModel::sortChanged, this, &SortMenu::refresh);
    connect(&model_, &LibraryModel::thenByChanged, this, &SortMenu::refresh);
    // The scope matters because Return By is listed in the Returns scope alone.
    connect(&model_, &LibraryModel::scopeChanged, this, &SortMenu::refresh);
    connect(&model_, &LibraryModel::sortFieldChanged, this, &SortMenu::refresh);
    // The custom field may have been renamed since.
    connect(this, &QMenu::aboutToShow, this, &SortMenu::refresh);
    refresh();
}

QList<ReceiptSort> SortMenu::sortChoices(ReceiptSort current, bool showsReturnBy)
{
    QList<ReceiptSort> listed;
    for (ReceiptSort sort : foundation::allCases<ReceiptSort>()) {
        // This test comes first, so Return By is left out here even when it is the current sort;
        // refresh() then ticks no sort at all.
        if (sort == ReceiptSort::returnBy && !showsReturnBy)
            continue;
        // Such a sort is listed while in force, so the menu can show it, and disappears once
        // another is chosen.
        if (core::listedOnlyWhenCurrent(sort) && sort != current)
            continue;
        listed.append(sort);
    }
    return listed;
}

QString SortMenu::sortTitle(ReceiptSort sort, const std::optional<QString>& customFieldName)
{
    // There is no default branch, so a compiler can warn when a new case lacks a title. The return
    // after the switch covers values outside the enum.
    switch (sort) {
    case ReceiptSort::dateNewest:
        return tr("Date, Newest First");
    case ReceiptSort::dateOldest:
        return tr("Date, Oldest First");
    case ReceiptSort::merchant:
        return tr("Merchant, A to Z");
    case ReceiptSort::merchantDescending:
        return tr("Merchant, Z to A");
    case ReceiptSort::totalHighest:
        return tr("Amount, Highest First");
    case ReceiptSort::totalLowest:
        return tr("Amount, Lowest First");
    case ReceiptSort::added:
        return tr("Recently Added");
    case ReceiptSort::addedOldest:
        return tr("Added, Oldest First");
    case ReceiptSort::returnBy:
        return tr("Return By");
    case ReceiptSort::payBy:
        return tr("Pay By");
    case ReceiptSort::card:
        return tr("Card");
    case ReceiptSort::notes:
        return tr("Notes");
    case ReceiptSort::category:
        return tr("Category");
    case ReceiptSort::book:
        return tr("Book");
    case ReceiptSort::documentType:
        return tr("Type");
    case ReceiptSort::customField:
        // A name that is present but empty is returned as it is; the general title stands in only
        // when there is no name.
        return customFieldName ? *customFieldName : tr("Custom Field");
    case ReceiptSort::warrantyUntil:
        return tr("Warranty Until");
    case ReceiptSort::tax:
        return tr("Tax");
    case ReceiptSort::tags:
        return tr("Tags");
    case ReceiptSort::fileName:
        return tr("File Name");
    }
    return {};
}

QString SortMenu::thenByTitle(ReceiptThenBy thenBy)
{
    switch (thenBy) {
    case ReceiptThenBy::dateNewest:
        return tr("Date, Newest First");
    case ReceiptThenBy::dateOldest:
        return tr("Date, Oldest First");
    case ReceiptThenBy::merchant:
        return tr("Merchant, A to Z");
    case ReceiptThenBy::amountHighest:
        return tr("Amount, Highest First");
    case ReceiptThenBy::amountLowest:
        return tr("Amount, Lowest First");
    case ReceiptThenBy::category:
        return tr("Category");
    }
    return {};
}

// Some second orders add nothing to a given main sort. The fallback is only returned, not stored,
// so the person's own choice comes back into effect with a sort it suits.
ReceiptThenBy SortMenu::effectiveThenBy(ReceiptThenBy thenBy, ReceiptSort sort)
{
    return core::isEffective(thenBy, sort) ? thenBy : ReceiptThenBy::dateNewest;
}

void SortMenu::refresh()
{
    const ReceiptSort current = model_.sort();
    const QList<ReceiptSort> listed =
        sortChoices(current, model_.scope().kind() == core::ReceiptFilter::Scope::Kind::returns);
    for (ReceiptSort sort : foundation::allCases<ReceiptSort>()) {
        QAction* entry = sortAction(sort);
        // Hidden entries stay in sorts_, which keeps the index by case valid.
        entry->setVisible(listed.contains(sort));
        entry->setChecked(sort == current && listed.contains(sort));
    }
    // A person's field name is shown as typed.
    std::optional<QString> fieldName = model_.customSortFieldName();
    // sortTitle() hands the name back unchanged, so it is made fit for a menu here, where an
    // ampersand would otherwise mark a shortcut letter.
    if (fieldName)
        fieldName = menuText(*fieldName);
    sortAction(ReceiptSort::customField)->setText(sortTitle(ReceiptSort::customField, fieldName));

    // The tick shows the order really in use, which can differ from the one the model stores.
    const ReceiptThenBy shown = effectiveThenBy(model_.thenBy(), current);
    for (ReceiptThenBy thenBy : foundation::allCases<ReceiptThenBy>()) {
        QAction* entry = thenByAction(thenBy);
        entry->setChecked(thenBy == shown);
        // Date, Newest First stays enabled whatever the sort, as it is the fallback and so may be
        // the ticked entry; the others are enabled when they have an effect.
        entry->setEnabled(thenBy == ReceiptThenBy::dateNewest || core::isEffective(thenBy, current));
    }
}

} // namespace qb::ui
