/*
 * Edits a single entry of a custom field's choice list through a text field and three buttons.
 * choice_ keeps the stored text, by which the entry is found in the field, while the line edit
 * holds what is typed; commit() brings the two together. Changes are saved first and then
 * announced with choicesChanged().
 */
#include "ChoiceRow.h"

#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace qb::ui {

ChoiceRow::ChoiceRow(std::shared_ptr<core::CustomField> field, QString choice,
                     objectstore::ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , field_(std::move(field))
    , choice_(std::move(choice))
    , context_(context)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    name_ = new QLineEdit(choice_, this);
    name_->setAccessibleName(tr("Choice"));
    name_->installEventFilter(this);
    up_ = Symbols::button(u"chevron.up", tr("Move Up"), this);
    down_ = Symbols::button(u"chevron.down", tr("Move Down"), this);
    remove_ = Symbols::button(u"minus.circle", tr("Remove this choice"), this);
    row->addWidget(name_, 1);
    row->addWidget(up_);
    row->addWidget(down_);
    row->addWidget(remove_);
    const QStringList choices = field_->choices();
    // Of the choices A, B, C the row for A has Move Up off and the row for C Move Down. An empty
    // list leaves both on.
    up_->setEnabled(choices.isEmpty() || choices.first() != choice_);
    down_->setEnabled(choices.isEmpty() || choices.last() != choice_);

    connect(name_, &QLineEdit::returnPressed, this, &ChoiceRow::commit);
    // The editor rebuilds its rows, this one included: act after the click.
    const auto later = [this](auto action) {
        return [this, action] { QMetaObject::invokeMethod(this, action, Qt::QueuedConnection); };
    };
    connect(up_, &QToolButton::clicked, this, later([this] { move(-1); }));
    connect(down_, &QToolButton::clicked, this, later([this] { move(+1); }));
    connect(remove_, &QToolButton::clicked, this, later([this] { remove(); }));
}

bool ChoiceRow::eventFilter(QObject* watched, QEvent* event)
{
    // Queued so that the line edit handles the focus change first. committing_ leaves out a focus
    // loss that happens while a rename is running.
    if (watched == name_ && event->type() == QEvent::FocusOut && !committing_)
        QMetaObject::invokeMethod(
            this, [this] { commit(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

bool ChoiceRow::commit()
{
    // False also means that nothing was changed, not just that the rename was refused.
    if (name_->text() == choice_)
        return false;
    committing_ = true;
    const auto changed = core::CustomFields::renameChoice(*field_, choice_, name_->text(), &context_);
    committing_ = false;
    if (!changed) {
        name_->setText(choice_);
        return false;
    }
    saveLibrary(context_);
    // The stored text must follow the rename, or a later move or removal would look for the old
    // one.
    choice_ = name_->text().trimmed();
    Q_EMIT choicesChanged();
    return true;
}

void ChoiceRow::move(int offset)
{
    // Stores pending typing first, since the rebuild after the move replaces this row.
    commit();
    const QString typed = name_->text().trimmed();
    const QString moving = field_->choices().contains(choice_) ? choice_ : typed;
    core::CustomFields::moveChoice(*field_, moving, offset);
    saveLibrary(context_);
    Q_EMIT choicesChanged();
}

void ChoiceRow::remove()
{
    QStringList choices = field_->choices();
    // Goes by the stored text, so typing not yet committed plays no part.
    choices.removeAll(choice_);
    field_->setChoices(choices);
    saveLibrary(context_);
    Q_EMIT choicesChanged();
}

} // namespace qb::ui
