/*
 * Shows the library's categories as a list beside a detail area and carries out the pane's
 * commands. Adding, moving and sorting share one path: change the stored categories, save the
 * library, then reload. Reload fetches the categories, rebuilds the rows and refreshes the detail
 * and the delete button. The list keeps the selection as ids, and the pane resolves them against
 * the categories last fetched, so a selection survives a reload. Deleting is handed to a dialog,
 * and the pane reloads when that finishes.
 */
#include "CategoryManager.h"

#include "CategoryForm.h"
#include "ManagerList.h"
#include "ManagerPieces.h"

#include "QBUI/Shared/CategoryBadge.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Sheets/DeleteCategoryDialog.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace qb::ui {

using core::ReceiptCategory;

namespace {

// The category's badge as a row's icon, on nothing: the row's own
// background (and its selection) shows around the symbol.
QIcon badgeIcon(const QString& symbolName, const QString& colorHex)
{
    // The badge is never shown, so no layout gives it a size; it takes its size hint before it is
    // rendered.
    CategoryBadge badge(symbolName, colorHex);
    badge.resize(badge.sizeHint());
    QPixmap picture(badge.size() * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    badge.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(picture);
}

} // namespace

CategoryManager::CategoryManager(ReceiptActions& actions, QWidget* parent)
    : QWidget(parent)
    , actions_(actions)
    , library_(actions.model())
    , list_(new ManagerList(true, this))
    , detail_(new DetailArea(this))
{
    QHBoxLayout* bar = layOutPane(*this, 220, nullptr, *list_, *detail_);
    new_ = barButton(u"plus", tr("New Category"), this);
    delete_ = barButton(u"minus", tr("Delete Category"), this);
    sort_ = new QPushButton(tr("Sort A to Z"), this);
    sort_->setFlat(true);
    sort_->setToolTip(tr("Put the categories in alphabetical order. Drag a category to move it."));
    bar->addWidget(new_);
    bar->addWidget(delete_);
    bar->addStretch(1);
    bar->addWidget(sort_);
    list_->setReorderable(true);

    connect(new_, &QToolButton::clicked, this, &CategoryManager::newCategory);
    connect(delete_, &QToolButton::clicked, this, &CategoryManager::askToDelete);
    connect(sort_, &QPushButton::clicked, this, &CategoryManager::sortAToZ);
    connect(list_, &ManagerList::deletePressed, this, &CategoryManager::askToDelete);
    // Raised for the person's own selection changes only. The pane's setSelection refreshes the
    // detail and buttons itself.
    connect(list_, &ManagerList::selectionChangedByPerson, this, [this] {
        showDetail();
        updateButtons();
    });
    connect(&list_->rows(), &ManagerListModel::moveRequested, this, &CategoryManager::moveCategories);
    // Renamed, added or deleted anywhere in the library: the list follows.
    connect(&library_, &LibraryModel::dataVersionChanged, this, &CategoryManager::reload);
    connect(&actions_, &ReceiptActions::batchDeletionEnded, this, &CategoryManager::reload);
    // The first fill needs the buttons and the detail area, so it comes after they are made.
    reload();
}

// Safe to repeat: the selection is kept by id, and showDetail leaves the current form alone when
// its category is still the one selected.
void CategoryManager::reload()
{
    auto fetched = library_.mainContext().fetch<ReceiptCategory>(
        objectstore::FetchDescriptor::of<ReceiptCategory>(std::nullopt, SheetSupport::sidebarOrder()));
    // A failed fetch shows an empty list instead of keeping categories from an earlier read.
    categories_ = fetched.ok() ? *fetched : QList<std::shared_ptr<ReceiptCategory>>();
    QList<ManagerRow> rows;
    rows.reserve(categories_.size());
    for (const auto& category : std::as_const(categories_)) {
        ManagerRow row;
        row.id = category->id();
        row.title = category->name();
        row.icon = badgeIcon(category->symbolName(), category->colorHex());
        row.secondary = category->isArchived();
        rows.append(std::move(row));
    }
    list_->setRows(std::move(rows));
    // Has to follow the new categories_: a selected category that is gone no longer counts, so the
    // detail may change from a form to the empty panel.
    showDetail();
    updateButtons();
}

// Goes through categories_ rather than the ids, which gives list order and drops ids whose
// category no longer exists.
QList<std::shared_ptr<ReceiptCategory>> CategoryManager::selectedCategories() const
{
    QList<std::shared_ptr<ReceiptCategory>> selected;
    const QSet<QUuid>& ids = list_->selection();
    for (const auto& category : categories_) {
        if (ids.contains(category->id()))
            selected.append(category);
    }
    return selected;
}

void CategoryManager::setSelection(const QSet<QUuid>& ids)
{
    list_->setSelection(ids);
    showDetail();
    updateButtons();
}

// Picks the detail by the number selected: a form for one, a hint for none, a panel with a delete
// button for several.
void CategoryManager::showDetail()
{
    const auto selected = selectedCategories();
    const int count = static_cast<int>(selected.size());
    // The id matters only for a single selection. Going from two categories to two others keeps
    // the panel, whose text depends on the count alone and whose button reads the selection when
    // clicked.
    const QUuid id = count == 1 ? selected.first()->id() : QUuid();
    // The form stays while its category is the one selected.
    if (detail_->content() && count == shownCount_ && id == shownID_)
        return;
    // shownCount_ starts at -1, which no selection matches, so the first call builds the content.
    shownCount_ = count;
    shownID_ = id;
    if (count == 1) {
        detail_->setContent(new CategoryForm(selected.first(), library_.mainContext()));
    } else if (count == 0) {
        detail_->setContent(emptyDetail(tr("Select a category"), QString(), nullptr, u"tag"));
    } else {
        detail_->setContent(new SeveralSelected(tr("%n categories selected", nullptr, count),
                                                tr("Delete %n Categories…", nullptr, count),
                                                [this] { askToDelete(); }));
    }
}

void CategoryManager::updateButtons()
{
    delete_->setEnabled(!selectedCategories().isEmpty());
}

// The new order number is worked out from the orders of the categories last fetched.
void CategoryManager::newCategory()
{
    QList<qint64> orders;
    for (const auto& category : std::as_const(categories_))
        orders.append(category->sortOrder());
    auto category =
        ReceiptCategory::make(tr("New Category"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    category->setSortOrder(core::VocabularyLists::nextSortOrder(orders));
    library_.mainContext().insert(category);
    saveLibrary(library_.mainContext());
    // Reload before selecting: setSelection finds the category through categories_, so the new one
    // has to be there for its form to open.
    reload();
    setSelection({category->id()});
}

// The positions index categories_, which matches the rows while the list is unfiltered. The order
// lists old positions in their new sequence: with three categories, moving 0 to destination 3
// gives 1, 2, 0.
void CategoryManager::moveCategories(const QList<int>& sources, int destination)
{
    const QList<int> order =
        core::VocabularyLists::movedPositions(static_cast<int>(categories_.size()), sources, destination);
    QList<std::shared_ptr<ReceiptCategory>> moved;
    for (int position : order)
        moved.append(categories_[position]);
    core::LibraryActions::renumberCategories(moved);
    saveLibrary(library_.mainContext());
    reload();
}

// Works on the stored categories through the context, not on categories_; the list shows the new
// order once reload has read it.
void CategoryManager::sortAToZ()
{
    // A failed fetch changes nothing; the save runs all the same.
    (void)core::LibraryActions::resortCategories(library_.mainContext());
    saveLibrary(library_.mainContext());
    reload();
}

void CategoryManager::askToDelete()
{
    const auto selected = selectedCategories();
    // One dialog at a time. dialog_ is a QPointer, so it turns null by itself when the closed
    // dialog is destroyed.
    if (selected.isEmpty() || dialog_)
        return;
    // The ids are copied, so a later change of selection does not alter what the open dialog was
    // asked about.
    QList<QUuid> ids;
    for (const auto& category : selected)
        ids.append(category->id());
    dialog_ = new DeleteCategoryDialog(
        actions_, ids, [this] { setSelection({}); }, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::finished, this, &CategoryManager::reload);
    // open returns at once, so what follows the person's answer hangs on the callback and the
    // finished signal.
    dialog_->open();
}

} // namespace qb::ui
