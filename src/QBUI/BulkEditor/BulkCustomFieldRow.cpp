#include "BulkCustomFieldRow.h"

#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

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

BulkCustomFieldRow::BulkCustomFieldRow(std::shared_ptr<core::CustomField> field,
                                       std::function<Change()> change,
                                       std::function<void(const Change&)> setChange,
                                       const foundation::Locale& locale, QWidget* parent)
    : QWidget(parent)
    , m_field(std::move(field))
    , m_change(std::move(change))
    , m_setChange(std::move(setChange))
    , m_locale(locale)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The person's own name for the field, as written.
    QLabel* label = ScreenStyle::plainLabel(m_field->name(), this);
    row->addWidget(label);
    row->addStretch(1);

    switch (m_field->kind()) {
    case CustomFieldKind::text:
    case CustomFieldKind::number:
    case CustomFieldKind::money: {
        const bool numeric = m_field->kind() != CustomFieldKind::text;
        m_text = new QLineEdit(this);
        m_text->setPlaceholderText(tr("Keep"));
        m_text->setAccessibleName(m_field->name());
        if (numeric)
            m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(m_text, &QLineEdit::textEdited, this, [this, numeric](const QString& text) {
            if (text.isEmpty()) {
                m_setChange(std::nullopt);
                return;
            }
            if (!numeric) {
                m_setChange(CustomValueChange::text(text));
                return;
            }
            // Text that reads as no number leaves the staged value alone.
            if (const auto number = core::MoneyInput::parse(text, m_locale))
                m_setChange(CustomValueChange::number(*number));
        });
        row->addWidget(m_text, 2);
        break;
    }
    case CustomFieldKind::date: {
        m_setDate = new QPushButton(tr("Set Date"), this);
        connect(m_setDate, &QPushButton::clicked, this, [this] {
            const Calendar calendar = Calendar::current().gregorianEquivalent();
            m_setChange(CustomValueChange::date(calendar.startOfDay(Date::now())));
        });
        row->addWidget(m_setDate);
        m_dateGroup = new QWidget(this);
        auto* group = new QHBoxLayout(m_dateGroup);
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(4);
        m_datePicker = new DayField(m_dateGroup);
        m_datePicker->setAccessibleName(m_field->name());
        connect(m_datePicker, &DayField::dayEntered, this, [this](const QDate& day) {
            if (m_refreshing || !day.isValid())
                return;
            m_setChange(
                CustomValueChange::date(BulkEditorSupport::onDay(day, std::nullopt, Calendar::current())));
        });
        group->addWidget(m_datePicker);
        QToolButton* keep = PendingChangeRow::makeKeepButton(m_dateGroup);
        connect(keep, &QToolButton::clicked, this, [this] { m_setChange(std::nullopt); });
        group->addWidget(keep);
        row->addWidget(m_dateGroup);
        break;
    }
    case CustomFieldKind::checkbox:
    case CustomFieldKind::choice: {
        m_picker = new QComboBox(this);
        m_picker->setAccessibleName(m_field->name());
        m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_picker->setMinimumContentsLength(6);
        connect(m_picker, &QComboBox::activated, this, [this](int index) {
            const QVariant value = m_picker->itemData(index);
            if (!value.isValid())
                m_setChange(std::nullopt);
            else if (value.typeId() == QMetaType::Bool)
                m_setChange(CustomValueChange::flag(value.toBool()));
            else if (value.toString() == noneValue)
                m_setChange(CustomValueChange::clear());
            else
                m_setChange(CustomValueChange::text(value.toString()));
        });
        row->addWidget(m_picker, 2);
        break;
    }
    }
    refresh();
}

void BulkCustomFieldRow::refresh()
{
    m_refreshing = true;
    const Change change = m_change();
    // A staged value of a kind this control does not make shows as Keep.
    const auto staged = [&change](Kind kind) { return change && change->kind() == kind; };
    switch (m_field->kind()) {
    case CustomFieldKind::text:
        if (!m_text->hasFocus() || !staged(Kind::text))
            m_text->setText(staged(Kind::text) ? change->payload<QString>() : QString());
        break;
    case CustomFieldKind::number:
    case CustomFieldKind::money: {
        const auto typed = core::MoneyInput::parse(m_text->text(), m_locale);
        const bool same = staged(Kind::number) ? typed && *typed == change->payload<foundation::Decimal>()
                                               : m_text->text().isEmpty();
        if (!same && !(m_text->hasFocus() && staged(Kind::number)))
            m_text->setText(staged(Kind::number) ? core::MoneyInput::formatForEditing(
                                                       change->payload<foundation::Decimal>(), m_locale)
                                                 : QString());
        break;
    }
    case CustomFieldKind::date:
        m_setDate->setVisible(!staged(Kind::date));
        m_dateGroup->setVisible(staged(Kind::date));
        if (staged(Kind::date)) {
            m_datePicker->setDay(BulkEditorSupport::dayOf(change->payload<Date>(), Calendar::current()));
        }
        break;
    case CustomFieldKind::checkbox:
        BulkEditorSupport::fillPicker(m_picker, {{tr("Yes"), true}, {tr("No"), false}},
                                      staged(Kind::flag) ? QVariant(change->payload<bool>()) : QVariant());
        break;
    case CustomFieldKind::choice: {
        QList<BulkEditorSupport::Choice> choices{{tr("None"), noneValue}};
        for (const QString& choice : m_field->choices())
            choices.append({choice, choice});
        QVariant current;
        if (staged(Kind::clear))
            current = noneValue;
        else if (staged(Kind::text))
            current = change->payload<QString>();
        BulkEditorSupport::fillPicker(m_picker, choices, current);
        break;
    }
    }
    m_refreshing = false;
}

} // namespace qb::ui
