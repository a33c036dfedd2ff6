/*
 * Makes a tag from a typed name on the form that NameForm::build() lays out. Typing switches the
 * confirm button, and clicking it looks the tag up or makes it, saves and closes.
 */
#include "NewTagSheet.h"

#include "NameForm.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include <QLineEdit>
#include <QPushButton>

namespace qb::ui {

NewTagSheet::NewTagSheet(LibraryModel& model, QWidget* parent)
    : QDialog(parent)
    , model_(&model)
{
    const NameForm::Parts parts = NameForm::build(*this, 340, tr("Create"));
    name_ = parts.name;
    create_ = parts.confirm;
    setWindowTitle(tr("New Tag"));
    // The field starts empty and textChanged comes only with an edit, so the first state is set by
    // hand.
    create_->setEnabled(false);
    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { create_->setEnabled(!NameForm::isBlank(text)); });
    connect(create_, &QPushButton::clicked, this, &NewTagSheet::create);
}

void NewTagSheet::create()
{
    if (NameForm::isBlank(name_->text()))
        return;
    if (model_) {
        // A failure to look the tags up makes no tag and is not reported.
        (void)core::LibraryActions::findOrCreateTag(name_->text(), model_->mainContext());
        (void)model_->saveNow();
    }
    // Reached after a failed lookup or save too, so Accepted does not prove that a tag exists.
    accept();
}

} // namespace qb::ui
