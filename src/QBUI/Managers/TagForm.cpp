/*
 * Edits the name of one tag and offers to merge it into another. commitName settles a typed name
 * in one of three ways: it puts the old one back, asks for a merge through merge_, or renames the
 * tag and saves. showEvent and hideEvent keep leaving_, which separates a field that loses the
 * focus because the form goes from one the person has left; in the first case the commit is left
 * to commitOnLeaving.
 */
#include "TagForm.h"

#include "ManagerPieces.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qb::ui {

TagForm::TagForm(std::shared_ptr<core::ReceiptTag> tag, QList<std::shared_ptr<core::ReceiptTag>> tags,
                 bool startsWithName, Merge merge, objectstore::ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , tag_(std::move(tag))
    , tags_(std::move(tags))
    , startsWithName_(startsWithName)
    , merge_(std::move(merge))
    , context_(context)
    , name_(new QLineEdit(this))
    , receipts_(ScreenStyle::plainLabel(QString(), this))
    , mergeInto_(new QComboBox(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(ScreenStyle::plainLabel(tr("Name"), this), name_);
    receipts_->setFont(ScreenStyle::tabularDigits(receipts_->font()));
    receipts_->setText(QString::number(core::VocabularyLists::liveReceiptCount(*tag_)));
    form->addRow(ScreenStyle::plainLabel(tr("Receipts"), this), receipts_);
    column->addLayout(form);
    column->addWidget(captionLabel(tr("A new name changes the tag on every receipt that has it. The name of "
                                      "another tag merges the two."),
                                   this));
    column->addSpacing(12);

    auto* second = new QFormLayout;
    second->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mergeInto_->addItem(tr("Choose a Tag"));
    for (const auto& other : std::as_const(tags_)) {
        if (other->id() != tag_->id())
            mergeInto_->addItem(other->name(), other->id());
    }
    // tags_ includes this tag, so two entries mean there is one to merge into.
    mergeInto_->setEnabled(tags_.size() >= 2);
    second->addRow(ScreenStyle::plainLabel(tr("Merge Into"), this), mergeInto_);
    column->addLayout(second);
    column->addStretch(1);

    // Always reads as no tag: a choice asks for the merge and the picker
    // shows "Choose a Tag" again.
    connect(mergeInto_, &QComboBox::activated, this, [this](int index) {
        const QUuid id = mergeInto_->itemData(index).toUuid();
        // setCurrentIndex doesn't emit activated, so the reset doesn't run this handler again.
        mergeInto_->setCurrentIndex(0);
        if (id.isNull() || !merge_)
            return;
        for (const auto& other : std::as_const(tags_)) {
            if (other->id() == id) {
                merge_(tag_, other);
                return;
            }
        }
    });
    // Return and the loss of focus both end here. After a rename by Return, leaving the field
    // finds the name unchanged and does nothing.
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        if (!leaving_)
            commitName(true);
    });
    name_->setText(tag_->name());
    // A long name shows from its start.
    name_->setCursorPosition(0);
}

void TagForm::hideEvent(QHideEvent* event)
{
    leaving_ = true;
    QWidget::hideEvent(event);
}

void TagForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    leaving_ = false;
    // focused_ limits this to the first showing, so coming back to the form later doesn't pull the
    // focus into the name. The timer is tied to the field and lapses if the field is destroyed
    // first.
    if (startsWithName_ && !focused_) {
        focused_ = true;
        // On the next turn, once the form is on screen.
        QTimer::singleShot(0, name_, [name = name_] { name->setFocus(Qt::OtherFocusReason); });
    }
}

void TagForm::commitName(bool mergingAllowed)
{
    // Merged into another tag or deleted meanwhile: nothing left to name.
    if (tag_->isDeleted())
        return;
    const QString candidate = name_->text().trimmed();
    // " trip " typed for the tag "trip" trims to the same name: the field is tidied and nothing is
    // saved. An emptied field gets the old name back.
    if (candidate.isEmpty() || candidate == tag_->name()) {
        name_->setText(tag_->name());
        return;
    }
    // A failed lookup counts as no other tag: the rename goes ahead.
    const auto other = core::LibraryActions::existingTag(candidate, tag_, context_);
    if (other.ok() && *other) {
        // Put back before merge_ runs, which may open a box that takes the focus. An
        // editingFinished that follows then finds the old name and doesn't ask twice.
        name_->setText(tag_->name());
        if (mergingAllowed && merge_)
            merge_(tag_, *other);
        return;
    }
    tag_->setName(candidate);
    saveLibrary(context_);
}

} // namespace qb::ui
