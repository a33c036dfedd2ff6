/*
 * Builds the sheet that confirms deleting one or more categories and passes them, with an optional
 * destination, to ReceiptActions. readCategories fills the lists and the receipt count first,
 * since the title, the picker and the button texts all depend on them. The picker and its note
 * exist only when there are receipts to move, so the methods that use them check for null. The
 * picker's item data holds the destination's id, and an item without data means no category.
 * deleteCategories runs the opener's callback, gathers the ids, closes the sheet and then starts
 * the deletion.
 */
#include "DeleteCategoryDialog.h"

#include "QBUI/Shared/SheetSupport.h"
#include "SidebarActions.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

DeleteCategoryDialog::DeleteCategoryDialog(ReceiptActions& actions, const QList<QUuid>& categoryIDs,
                                           std::function<void()> willDelete, QWidget* parent)
    : QDialog(parent)
    , actions_(actions)
    , willDelete_(std::move(willDelete))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Delete Category"));
    setFixedWidth(420);
    readCategories(categoryIDs);
    // Counts the categories found, not the ids passed in: three ids of which one no longer exists
    // give 2, still the plural texts, while two ids with one missing give the singular.
    const bool several = deleting_.size() >= 2;
    const QLocale locale = ScreenStyle::locale();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // The number passed to tr() only selects the plural form; the %1 is filled separately with the
    // number written in the locale's way.
    QLabel* title = ScreenStyle::wrappingLabel(
        several ? tr("Delete %1 categories?", nullptr, static_cast<int>(deleting_.size()))
                      .arg(locale.toString(deleting_.size()))
                : tr("Delete “%1”?").arg(deleting_.isEmpty() ? QString() : deleting_.first()->name()),
        this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline);
    column->addWidget(title);

    if (receiptCount_ >= 1) {
        addMovePicker(*column, several);
    } else {
        QLabel* none = ScreenStyle::wrappingLabel(
            several ? tr("No receipts use them.") : tr("No receipts use it."), this);
        ScreenStyle::setSecondary(none);
        column->addWidget(none);
    }

    const SheetSupport::DeleteButtons buttons = SheetSupport::addDeleteButtons(
        *this, *column,
        several ? tr("Delete %1 Categories", nullptr, static_cast<int>(deleting_.size()))
                      .arg(locale.toString(deleting_.size()))
                : tr("Delete Category"));
    cancel_ = buttons.cancel;
    delete_ = buttons.destructive;
    connect(delete_, &QPushButton::clicked, this, &DeleteCategoryDialog::deleteCategories);
}

void DeleteCategoryDialog::readCategories(const QList<QUuid>& categoryIDs)
{
    auto& context = actions_.model().mainContext();
    for (const QUuid& id : categoryIDs) {
        // An id that finds no category is dropped here, so it adds nothing to the count and is not
        // passed on for deletion.
        if (auto category = SheetSupport::fetchByID<core::ReceiptCategory>(context, id))
            deleting_.append(category);
    }
    // The set must be complete before the destinations are gathered, or a category about to be
    // deleted could be offered as a place to move receipts to.
    QSet<QUuid> deletingIDs;
    for (const auto& category : deleting_) {
        deletingIDs.insert(category->id());
        receiptCount_ +=
            SheetSupport::liveReceiptCount(context, core::ReceiptFilter::Scope::category(category->id()));
    }
    auto all = context.fetch<core::ReceiptCategory>(
        objectstore::FetchDescriptor::of<core::ReceiptCategory>(std::nullopt, SheetSupport::sidebarOrder()));
    // If the fetch fails the destinations stay empty, and the picker offers only to leave the
    // receipts without a category.
    if (all.ok()) {
        for (const auto& category : *all) {
            if (!category->isArchived() && !deletingIDs.contains(category->id()))
                destinations_.append(category);
        }
    }
}

void DeleteCategoryDialog::addMovePicker(QVBoxLayout& column, bool several)
{
    const QLocale locale = ScreenStyle::locale();
    auto* pickerRow = new QHBoxLayout;
    const QString count = locale.toString(receiptCount_);
    const int n = static_cast<int>(receiptCount_);
    QLabel* label = ScreenStyle::plainLabel(several ? tr("Move their %1 receipts to", nullptr, n).arg(count)
                                                    : tr("Move its %1 receipts to", nullptr, n).arg(count),
                                            this);
    picker_ = new QComboBox(this);
    // The width follows the minimum length of 12 characters instead of the longest name, so a long
    // category name does not press against the sheet's fixed width.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(12);
    // This item carries no data, which is how destinationID tells it from a category. It must stay
    // at index 0, where setDestinationID falls back to. The separator takes index 1, so the first
    // category is at index 2.
    picker_->addItem(tr("Leave them without a category"));
    picker_->insertSeparator(1);
    for (const auto& category : destinations_)
        picker_->addItem(SheetSupport::badgeIcon(category->symbolName(), category->colorHex()),
                         category->name(), category->id());
    label->setBuddy(picker_);
    pickerRow->addWidget(label);
    pickerRow->addWidget(picker_, 1);
    column.addLayout(pickerRow);
    note_ = ScreenStyle::wrappingLabel(QString(), this);
    ScreenStyle::setSecondary(note_);
    QFont caption = note_->font();
    // Scales the label's own size, so the note follows the font in use: 13 points become 11.05.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note_->setFont(caption);
    column.addWidget(note_);
    // Connected after the picker is filled, so adding the items does not call updateNote; the call
    // below sets the first text.
    connect(picker_, &QComboBox::currentIndexChanged, this, &DeleteCategoryDialog::updateNote);
    updateNote();
}

DeleteCategoryDialog* DeleteCategoryDialog::forSidebar(ReceiptActions& actions, const QUuid& categoryID,
                                                       QWidget* parent)
{
    // The callback runs only when the deletion is confirmed, so it holds the model weakly and does
    // nothing if the model is gone by then.
    QPointer<LibraryModel> target(&actions.model());
    return new DeleteCategoryDialog(
        actions, {categoryID},
        [target, categoryID] {
            if (target)
                SidebarActions::leaveDeletedCategory(*target, categoryID);
        },
        parent);
}

std::optional<QUuid> DeleteCategoryDialog::destinationID() const
{
    // No picker means no receipts to move, which reads the same as leaving them without a
    // category.
    if (!picker_)
        return std::nullopt;
    const QVariant id = picker_->currentData();
    return id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
}

void DeleteCategoryDialog::setDestinationID(const std::optional<QUuid>& id)
{
    if (!picker_)
        return;
    // findData gives -1 for an id that is not offered, such as an archived category or one being
    // deleted; the choice then returns to index 0.
    const int index = id ? picker_->findData(*id) : 0;
    picker_->setCurrentIndex(index < 0 ? 0 : index);
}

void DeleteCategoryDialog::updateNote()
{
    if (!note_)
        return;
    if (!destinationID())
        note_->setText(tr("They keep everything else and show up under “uncategorized”."));
    else if (deleting_.size() >= 2)
        note_->setText(
            tr("Books, merchants, recurring bills and rules that use these categories move with them."));
    else
        note_->setText(
            tr("Books, merchants, recurring bills and rules that use this category move with them."));
}

void DeleteCategoryDialog::deleteCategories()
{
    // Runs while the categories still exist and the sheet is still open, so the opener can leave a
    // list that shows one of them. An empty callback is skipped.
    if (willDelete_)
        willDelete_();
    std::optional<QUuid> destination;
    // The choice counts only if it matches one of the offered categories; otherwise the
    // destination stays none.
    if (const auto chosen = destinationID()) {
        for (const auto& category : destinations_) {
            if (category->id() == *chosen) {
                destination = category->id();
                break;
            }
        }
    }
    QList<QUuid> ids;
    for (const auto& category : deleting_)
        ids.append(category->id());
    // The sheet closes first; the deletion's progress shows next.
    ReceiptActions& actions = actions_;
    // The ids, the destination and the reference to the actions are locals by now, so the call
    // after accept() reads no member of the dialog.
    accept();
    actions.deleteCategories(ids, destination);
}

} // namespace qb::ui
