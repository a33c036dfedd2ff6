/*
 * Renames a category, tag or saved search that is known by its kind and id. The item is fetched
 * afresh from the model's main context at each use, so one that has gone since is simply skipped.
 * Each edit of the name runs update(), which asks mergeTarget() whether a tag would merge and sets
 * the note and button to match. Confirming writes the name, saves and closes.
 */
#include "RenameSheet.h"

#include "NameForm.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qb::ui {

using Kind = RenameTarget::Kind;

RenameSheet::RenameSheet(const RenameTarget& target, LibraryModel& model, QWidget* parent)
    : QDialog(parent)
    , target_(target)
    , model_(&model)
{
    const NameForm::Parts parts = NameForm::build(*this, 340, tr("Rename"));
    name_ = parts.name;
    confirm_ = parts.confirm;
    setWindowTitle(tr("Rename"));
    note_ = ScreenStyle::wrappingLabel(QString(), this);
    ScreenStyle::setSecondary(note_);
    QFont caption = note_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note_->setFont(caption);
    parts.form->addRow(note_);
    connect(name_, &QLineEdit::textChanged, this, &RenameSheet::update);
    connect(confirm_, &QPushButton::clicked, this, &RenameSheet::rename);
    // Filling the field can emit textChanged and so run update(), which needs the note and the
    // button; both must exist by now.
    loadName();
    // Needed as well: if no name was loaded the text did not change, no signal came, and the
    // button would stay enabled over an empty field.
    update();
}

void RenameSheet::loadName()
{
    if (!model_)
        return;
    auto& context = model_->mainContext();
    switch (target_.kind) {
    case Kind::category:
        if (auto category = SheetSupport::fetchByID<core::ReceiptCategory>(context, target_.id))
            name_->setText(category->name());
        break;
    case Kind::tag:
        if (auto tag = SheetSupport::fetchByID<core::ReceiptTag>(context, target_.id))
            name_->setText(tag->name());
        break;
    case Kind::savedSearch:
        if (auto search = SheetSupport::fetchByID<core::SavedSearch>(context, target_.id))
            name_->setText(search->name());
        break;
    }
}

std::shared_ptr<core::ReceiptTag> RenameSheet::mergeTarget() const
{
    if (target_.kind != Kind::tag || !model_)
        return nullptr;
    auto& context = model_->mainContext();
    auto tag = SheetSupport::fetchByID<core::ReceiptTag>(context, target_.id);
    if (!tag)
        return nullptr;
    auto other = core::LibraryActions::existingTag(name_->text(), tag, context);
    // A failed lookup looks the same as no match, so the button then says "Rename".
    return other.ok() ? *other : nullptr;
}

// Hides QWidget::update(): within this class a plain update() refreshes the note and button and
// does not ask for a repaint.
void RenameSheet::update()
{
    const auto merge = mergeTarget();
    note_->setVisible(merge != nullptr);
    if (merge)
        note_->setText(tr("Another tag is called “%1”. The two become one tag, with the receipts of both.")
                           .arg(merge->name()));
    confirm_->setText(merge ? tr("Merge") : tr("Rename"));
    confirm_->setEnabled(!NameForm::isBlank(name_->text()));
}

void RenameSheet::rename()
{
    // rename() is public and can be called without the button, so the disabled state alone does
    // not keep blank names out.
    if (NameForm::isBlank(name_->text()))
        return;
    if (model_) {
        // "  Travel " is stored as "Travel".
        const QString newName = name_->text().trimmed();
        auto& context = model_->mainContext();
        switch (target_.kind) {
        // Categories and saved searches take the name directly, with no check here for another of
        // the same name.
        case Kind::category:
            if (auto category = SheetSupport::fetchByID<core::ReceiptCategory>(context, target_.id))
                category->setName(newName);
            break;
        case Kind::savedSearch:
            if (auto search = SheetSupport::fetchByID<core::SavedSearch>(context, target_.id))
                search->setName(newName);
            break;
        // Tags go through renameTag() instead of setName(), because a name that another tag has
        // means a merge.
        case Kind::tag:
            // A failed lookup leaves the tag as it was and is not reported.
            if (auto tag = SheetSupport::fetchByID<core::ReceiptTag>(context, target_.id))
                (void)core::LibraryActions::renameTag(tag, newName, context);
            break;
        }
        (void)model_->saveNow();
    }
    // Closes as accepted even when the item or the model is gone and nothing was renamed.
    accept();
}

} // namespace qb::ui
