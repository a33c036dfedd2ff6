/*
 * Builds the bulk editor's row for one custom field and keeps its control in step with the pending
 * change. The constructor adds the control that suits the field's kind, and refresh() fills it.
 * Input leaves through setChange_ and comes back through change_: the row stores no value of its
 * own, so after staging something it needs a refresh() to show the outcome.
 */
#include "BulkCustomFieldRow.h"

#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/ReceiptEditing/FieldRule.h"
#include "QBUI/Shared/DayField.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace qb::ui {

using core::CustomFieldKind;
using core::CustomValueChange;
using foundation::Calendar;
using foundation::Date;
using Kind = core::CustomValueChange::Kind;

namespace {

// The picker's value for "None" in a choice field.
const QString noneValue = QStringLiteral("\x01none");

} // namespace

// The field must not be null and `change` must be callable already here: the constructor reads the
// field's name and kind, and its closing refresh() asks for the pending entry.
BulkCustomFieldRow::BulkCustomFieldRow(std::shared_ptr<core::CustomField> field,
                                       std::function<Change()> change,
                                       std::function<void(const Change&)> setChange,
                                       const foundation::Locale& locale, QWidget* parent)
    : QWidget(parent)
    , field_(std::move(field))
    , change_(std::move(change))
    , setChange_(std::move(setChange))
    , locale_(locale)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The person's own name for the field, as written.
    QLabel* label = ScreenStyle::plainLabel(field_->name(), this);
    row->addWidget(label);
    row->addStretch(1);

    // Just the controls for this kind are made, and the pointers to the others stay null.
    // refresh() branches on the kind again, so the row relies on the kind staying the same for as
    // long as it lives.
    switch (field_->kind()) {
    case CustomFieldKind::text:
    case CustomFieldKind::number:
    case CustomFieldKind::money:
        addTextField(*row);
        break;
    case CustomFieldKind::date:
        addDateControls(*row);
        break;
    case CustomFieldKind::checkbox:
    case CustomFieldKind::choice:
        addPicker(*row);
        break;
    }
    refresh();
}

void BulkCustomFieldRow::addTextField(QHBoxLayout& row)
{
    const bool numeric = field_->kind() != CustomFieldKind::text;
    text_ = new QLineEdit(this);
    text_->setPlaceholderText(tr("Keep"));
    text_->setAccessibleName(field_->name());
    if (numeric)
        text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textEdited reports typing but not setText(), so refresh() can fill the field without staging
    // anything.
    connect(text_, &QLineEdit::textEdited, this, [this, numeric](const QString& text) {
        // Emptying the field means Keep; it does not stage an empty text.
        if (text.isEmpty()) {
            setChange_(std::nullopt);
            return;
        }
        if (!numeric) {
            setChange_(CustomValueChange::text(text));
            return;
        }
        // Text that reads as no number leaves the staged value alone.
        if (const auto number = readNumber(text))
            setChange_(CustomValueChange::number(*number));
    });
    row.addWidget(text_, 2);
}

void BulkCustomFieldRow::addDateControls(QHBoxLayout& row)
{
    setDate_ = new QPushButton(tr("Set Date"), this);
    // Stages the start of today in the Gregorian calendar. The next refresh() then hides this
    // button and shows the day field in its place.
    connect(setDate_, &QPushButton::clicked, this, [this] {
        const Calendar calendar = Calendar::current().gregorianEquivalent();
        setChange_(CustomValueChange::date(calendar.startOfDay(Date::now())));
    });
    row.addWidget(setDate_);
    dateGroup_ = new QWidget(this);
    auto* group = new QHBoxLayout(dateGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(4);
    datePicker_ = new DayField(dateGroup_);
    datePicker_->setAccessibleName(field_->name());
    connect(datePicker_, &DayField::dayEntered, this, [this](const QDate& day) {
        // A day reported while refresh() fills the field is not the person's input. An invalid day
        // leaves the staged date as it is; going back to Keep takes the button beside the field.
        if (refreshing_ || !day.isValid())
            return;
        setChange_(CustomValueChange::date(FieldRule::onDay(day, std::nullopt)));
    });
    group->addWidget(datePicker_);
    QToolButton* keep = PendingChangeRow::makeKeepButton(dateGroup_);
    connect(keep, &QToolButton::clicked, this, [this] { setChange_(std::nullopt); });
    group->addWidget(keep);
    row.addWidget(dateGroup_);
}

void BulkCustomFieldRow::addPicker(QHBoxLayout& row)
{
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(field_->name());
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(6);
    // activated reports the person's choice and not changes made in code, so refilling the list
    // stages nothing. The tests go from the special values to plain text: no data means Keep, a
    // bool answers a checkbox, noneValue clears the field, and any other string is one of the
    // choices. Clearing is a staged change of its own, while Keep is the absence of one.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = picker_->itemData(index);
        if (!value.isValid())
            setChange_(std::nullopt);
        else if (value.typeId() == QMetaType::Bool)
            setChange_(CustomValueChange::flag(value.toBool()));
        else if (value.toString() == noneValue)
            setChange_(CustomValueChange::clear());
        else
            setChange_(CustomValueChange::text(value.toString()));
    });
    row.addWidget(picker_, 2);
}

// Serves both the typing handler and refresh(), so that text is compared with the staged number
// under the same reading that staged it.
std::optional<foundation::Decimal> BulkCustomFieldRow::readNumber(const QString& text) const
{
    // A money field may hold receipts of several currencies: the amount
    // stays as read.
    const EditedField edited =
        field_->kind() == CustomFieldKind::money ? EditedField::customMoney : EditedField::customNumber;
    const FieldRule::Entry entry = FieldRule::of(edited).read(text, QString(), locale_, Date::now());
    return entry.kind == FieldRule::Entry::Kind::value ? std::optional(entry.as<foundation::Decimal>())
                                                       : std::nullopt;
}

void BulkCustomFieldRow::refresh()
{
    refreshing_ = true;
    const Change change = change_();
    // A staged value of a kind this control does not make shows as Keep.
    const auto staged = [&change](Kind kind) { return change && change->kind() == kind; };
    switch (field_->kind()) {
    case CustomFieldKind::text:
        // A focused field with a staged text is the one being typed in, and setText() would move
        // its cursor to the end. With no text staged the field is emptied even while it has the
        // focus.
        if (!text_->hasFocus() || !staged(Kind::text))
            text_->setText(staged(Kind::text) ? change->payload<QString>() : QString());
        break;
    case CustomFieldKind::number:
    case CustomFieldKind::money: {
        // Comparing the numbers and not their wording lets the person's way of writing the staged
        // amount stand. With nothing staged, an empty field is the match.
        const auto typed = readNumber(text_->text());
        const bool same = staged(Kind::number) ? typed && *typed == change->payload<foundation::Decimal>()
                                               : text_->text().isEmpty();
        // Suppose 12 is staged and the text is then edited into something unreadable: 12 stays
        // staged, the text is left alone while the field has the focus, and a refresh after that
        // writes 12 back.
        if (!same && !(text_->hasFocus() && staged(Kind::number)))
            text_->setText(staged(Kind::number) ? core::MoneyInput::formatForEditing(
                                                      change->payload<foundation::Decimal>(), locale_)
                                                : QString());
        break;
    }
    case CustomFieldKind::date:
        // Either the button or the day field with its Keep button shows, never both.
        setDate_->setVisible(!staged(Kind::date));
        dateGroup_->setVisible(staged(Kind::date));
        if (staged(Kind::date)) {
            datePicker_->setDay(FieldRule::dayOf(change->payload<Date>()));
        }
        break;
    case CustomFieldKind::checkbox:
        BulkEditorSupport::fillPicker(picker_, {{tr("Yes"), true}, {tr("No"), false}},
                                      staged(Kind::flag) ? QVariant(change->payload<bool>()) : QVariant());
        break;
    case CustomFieldKind::choice: {
        // None carries the marker value and not its title, so a choice that the person named None
        // remains a different item.
        QList<BulkEditorSupport::Choice> choices{{tr("None"), noneValue}};
        for (const QString& choice : field_->choices())
            choices.append({choice, choice});
        // Left invalid, it stands for Keep, just as an item without data does in addPicker().
        QVariant current;
        if (staged(Kind::clear))
            current = noneValue;
        else if (staged(Kind::text))
            current = change->payload<QString>();
        BulkEditorSupport::fillPicker(picker_, choices, current);
        break;
    }
    }
    refreshing_ = false;
}

} // namespace qb::ui
