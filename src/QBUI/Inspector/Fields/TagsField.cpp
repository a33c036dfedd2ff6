/*
 * Shows a receipt's tags as rows with remove buttons and takes new ones through a line edit with a
 * suggestion pop-up. Return or the loss of focus leads to addTag(), a row's button to removeTag();
 * both change the receipt through edits_, after which the rows are built anew from the receipt, so
 * the widgets hold no tag list of their own. A change of the typed text filters the suggestions
 * again, and tagFieldFocused_, kept by the event filter, decides whether they may show.
 */
#include "TagsField.h"

#include "QBUI/ReceiptEditing/FilingVocabulary.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

TagsField::TagsField(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , edits_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    column->addLayout(rows_);

    addField_ = new QLineEdit(this);
    addField_->setObjectName(QStringLiteral("addTagField"));
    addField_->setPlaceholderText(tr("Add a tag"));
    addField_->setAccessibleName(tr("Add a tag"));
    addField_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    column->addWidget(addField_);

    suggestions_ = new QStringListModel(this);
    completer_ = new QCompleter(suggestions_, this);
    // The model already holds only matching names, so the completer must not filter them again:
    // its own prefix match would drop "Info" for a typed "fo".
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // setWidget() and not the line edit's setCompleter(): the list is opened by hand in
    // updateSuggestions(), and the chosen name reaches the field through the connection below.
    completer_->setWidget(addField_);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), addField_, &QLineEdit::setText);

    connect(addField_, &QLineEdit::textChanged, this, [this] {
        // Remembers the receipt the text belongs to; the event filter compares it before a loss of
        // focus adds the tag.
        if (receipt_)
            tagTypedFor_ = receipt_->id();
        updateSuggestions();
    });
    connect(addField_, &QLineEdit::returnPressed, this, [this] {
        // Return on a suggestion the person picked puts its name into the
        // field (the completer does); the next Return adds it.
        if (completer_->popup()->isVisible() && completer_->popup()->currentIndex().isValid())
            return;
        addTag();
    });
    addField_->installEventFilter(this);
    setEnabled(false);
}

void TagsField::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    receipt_ = std::move(receipt);
    setEnabled(receipt_ != nullptr);
    addField_->clear();
    rebuildRows();
}

void TagsField::refresh()
{
    rebuildRows();
    updateSuggestions();
}

void TagsField::addTag()
{
    const QString typed = addField_->text();
    if (receipt_ && edits_.addTag(*receipt_, typed))
        rebuildRows();
    // The text goes after every attempt, a failed one too.
    addField_->clear();
}

// `tag` may refer into the click handler of the very button being retired; rebuildRows() only
// queues that button's deletion, so the reference holds until this returns.
void TagsField::removeTag(const std::shared_ptr<core::ReceiptTag>& tag)
{
    if (!receipt_ || !tag)
        return;
    edits_.removeTag(*receipt_, tag);
    rebuildRows();
    updateSuggestions();
}

// Filters the library's tags in their given order and stops at suggestionLimit, which counts
// accepted names only. With "Food" on the receipt and "fo" typed, a library of Food, Formal, Info
// and Travel gives Formal and Info; an empty field lets any tag not held pass.
QStringList TagsField::tagSuggestions() const
{
    if (!receipt_)
        return {};
    // The library's tags, the receipt's own read now.
    const auto library = FilingVocabulary::of(model_).tags();
    QSet<QUuid> held;
    for (const auto& tag : receipt_->tags())
        held.insert(tag->id());
    const QString typed = addField_->text();
    QStringList names;
    for (const auto& tag : library) {
        if (held.contains(tag->id()))
            continue;
        if (!typed.isEmpty() && !tag->name().contains(typed, Qt::CaseInsensitive))
            continue;
        names.append(tag->name());
        if (names.size() == suggestionLimit)
            break;
    }
    return names;
}

QStringList TagsField::shownTags() const
{
    QStringList names;
    for (int i = 0; i < rows_->count(); ++i) {
        if (auto* row = rows_->itemAt(i)->widget()) {
            if (auto* name = row->findChild<QLabel*>())
                names.append(name->text());
        }
    }
    return names;
}

void TagsField::rebuildRows()
{
    // Rows go later: a row's own remove button may be the one acting now.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both have to go here; hiding
        // takes the row off the screen before its later deletion.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    if (!receipt_)
        return;
    auto tags = receipt_->tags();
    // Sorts a copy, so the receipt's own order stays as it is; tags whose names compare equal keep
    // that order among themselves.
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) {
        return foundation::text::localizedStandardCompare(a->name(), b->name()) < 0;
    });
    for (const auto& tag : tags) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* name = new QLabel(row);
        // A tag name that looks like markup is shown as written; QLabel would otherwise guess the
        // format from the text.
        name->setTextFormat(Qt::PlainText);
        name->setText(tag->name());
        // A long name wraps rather than widening the inspector.
        name->setWordWrap(true);
        // Towards the trailing edge of the row, whatever the name's own direction.
        name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                           (layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight));
        line->addWidget(name, 1, Qt::AlignVCenter);
        auto* remove = new QToolButton(row);
        remove->setIcon(Symbols::icon(u"xmark.circle.fill"));
        remove->setAutoRaise(true);
        remove->setAccessibleName(tr("Remove tag %1").arg(tag->name()));
        remove->setToolTip(ScreenStyle::plainToolTip(tr("Remove tag %1").arg(tag->name())));
        connect(remove, &QToolButton::clicked, this, [this, tag] { removeTag(tag); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        rows_->addWidget(row);
    }
}

void TagsField::updateSuggestions()
{
    suggestions_->setStringList(tagSuggestions());
    if (tagFieldFocused_ && suggestions_->rowCount() > 0) {
        completer_->complete();
        // Shown, none picked: Return adds what was typed.
        completer_->popup()->setCurrentIndex(QModelIndex());
    } else
        completer_->popup()->hide();
}

// Watches without consuming: the event goes on to the base class in any case. A real loss of focus
// adds the typed tag first and updates the suggestions afterwards, with the flag already false, so
// the pop-up closes.
bool TagsField::eventFilter(QObject* watched, QEvent* event)
{
    const bool focusChange = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    // A suggestion list opening or closing, or the window losing and
    // regaining activation, is no change of focus for the person.
    const auto reason = focusChange ? static_cast<QFocusEvent*>(event)->reason() : Qt::OtherFocusReason;
    if (watched == addField_ && focusChange && reason != Qt::PopupFocusReason &&
        reason != Qt::ActiveWindowFocusReason) {
        tagFieldFocused_ = event->type() == QEvent::FocusIn;
        // Text typed for another receipt is never added to this one.
        if (!tagFieldFocused_ && receipt_ && tagTypedFor_ == receipt_->id())
            addTag();
        updateSuggestions();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qb::ui
