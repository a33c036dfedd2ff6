// The bulk editor's section for the purchase date, the total and the notes.

#include "BulkEditor.h"
#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/Shared/DayField.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace qb::ui {

using foundation::Calendar;
using foundation::Date;

namespace {

// The one currency of all `receipts`; none when they mix currencies.
std::optional<QString> sharedCurrency(const LibraryModel::Rows& receipts)
{
    std::optional<QString> shared;
    for (const auto& receipt : receipts) {
        if (!shared)
            shared = receipt->currencyCode();
        else if (shared->compare(receipt->currencyCode(), Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }
    return shared;
}

// The notes field grows with its text from two to six lines.
void fitNotesField(QPlainTextEdit* field)
{
    const int lines = std::clamp(field->document()->lineCount(), 2, 6);
    const QMargins margins = field->contentsMargins();
    const int height = lines * field->fontMetrics().lineSpacing() +
                       2 * int(field->document()->documentMargin()) + margins.top() + margins.bottom();
    field->setFixedHeight(height);
}

} // namespace

void BulkEditor::buildNotes()
{
    QGroupBox* section = addSection();
    m_notesForm = new QFormLayout(section);

    // Date: "Set Date" while nothing is staged, else the day and its Keep button.
    auto* dateRow = new QWidget(section);
    auto* dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->addStretch(1);
    m_setDate = new QPushButton(tr("Set Date"), dateRow);
    m_setDate->setObjectName(QStringLiteral("bulkSetDate"));
    connect(m_setDate, &QPushButton::clicked, this, &BulkEditor::setDate);
    dateLayout->addWidget(m_setDate);
    m_dateGroup = new QWidget(dateRow);
    auto* group = new QHBoxLayout(m_dateGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(4);
    m_datePicker = new DayField(m_dateGroup);
    m_datePicker->setObjectName(QStringLiteral("bulkDatePicker"));
    m_datePicker->setAccessibleName(tr("Date"));
    connect(m_datePicker, &DayField::dayEntered, this, [this](const QDate& day) {
        if (m_refreshing || !day.isValid())
            return;
        // The day changes; the time of day staged stays.
        const Date picked =
            BulkEditorSupport::onDay(day, m_model.bulkChange().purchaseDate, Calendar::current());
        stage([picked](core::BulkChange& change) { change.purchaseDate = picked; });
    });
    group->addWidget(m_datePicker);
    QToolButton* keep = PendingChangeRow::makeKeepButton(m_dateGroup);
    keep->setObjectName(QStringLiteral("bulkDateKeep"));
    connect(keep, &QToolButton::clicked, this,
            [this] { stage([](core::BulkChange& change) { change.purchaseDate.reset(); }); });
    group->addWidget(keep);
    dateLayout->addWidget(m_dateGroup);
    m_notesForm->addRow(tr("Date"), dateRow);

    m_total = new QLineEdit(section);
    m_total->setObjectName(QStringLiteral("bulkTotal"));
    m_total->setPlaceholderText(tr("Keep"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setFont(ScreenStyle::tabularDigits(m_total->font()));
    connect(m_total, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::optional<QString> currency = sharedCurrency(m_receipts);
        if (!currency)
            return;
        if (text.trimmed().isEmpty()) {
            stage([](core::BulkChange& change) { change.total.reset(); });
            return;
        }
        // Unreadable text changes nothing; a readable amount is kept in the
        // receipts' own currency digits (none for yen).
        const auto amount = core::MoneyInput::parse(text, m_locale);
        if (!amount)
            return;
        const foundation::Decimal total = core::Money::rounded(*amount, *currency);
        stage([&total](core::BulkChange& change) { change.total = total; });
    });
    connect(m_total, &QLineEdit::editingFinished, this, [this] {
        // Shows what is staged once the person is done typing.
        const auto& total = m_model.bulkChange().total;
        m_total->setText(total ? core::MoneyInput::formatForEditing(*total, m_locale) : QString());
    });
    m_notesForm->addRow(tr("Total"), m_total);

    m_notesModePicker = new QComboBox(section);
    m_notesModePicker->setObjectName(QStringLiteral("bulkNotesMode"));
    for (const BulkNotesMode mode : BulkNotes::modes)
        m_notesModePicker->addItem(BulkNotes::title(mode), static_cast<int>(mode));
    connect(m_notesModePicker, &QComboBox::activated, this, [this](int index) {
        setNotesMode(static_cast<BulkNotesMode>(m_notesModePicker->itemData(index).toInt()));
    });
    m_notesForm->addRow(tr("Notes"), m_notesModePicker);

    m_notesField = new QPlainTextEdit(section);
    m_notesField->setObjectName(QStringLiteral("bulkNotes"));
    m_notesField->setAccessibleName(tr("Notes"));
    m_notesField->setTabChangesFocus(true);
    fitNotesField(m_notesField);
    connect(m_notesField, &QPlainTextEdit::textChanged, this, [this] {
        fitNotesField(m_notesField);
        if (m_refreshing)
            return;
        const auto notes = BulkNotes::change(m_notesMode, m_notesField->toPlainText());
        stage([&notes](core::BulkChange& change) { change.notes = notes; });
    });
    m_notesForm->addRow(m_notesField);

    m_find = new QLineEdit(section);
    m_find->setObjectName(QStringLiteral("bulkFind"));
    m_find->setPlaceholderText(tr("Text to find"));
    connect(m_find, &QLineEdit::textEdited, this, &BulkEditor::setFindText);
    m_notesForm->addRow(tr("Find"), m_find);
    m_changeTo = new QLineEdit(section);
    m_changeTo->setObjectName(QStringLiteral("bulkChangeTo"));
    m_changeTo->setPlaceholderText(tr("Leave empty to remove it"));
    connect(m_changeTo, &QLineEdit::textEdited, this, &BulkEditor::setReplacementText);
    m_notesForm->addRow(tr("Change to"), m_changeTo);
    m_substituteHint =
        BulkEditorSupport::captionLabel(tr("Changed in each receipt’s notes, whatever its case."), section);
    m_notesForm->addRow(m_substituteHint);
}

void BulkEditor::setDate()
{
    std::optional<Date> latest;
    for (const auto& receipt : m_receipts) {
        if (const auto date = receipt->purchaseDate(); date && (!latest || *date > *latest))
            latest = date;
    }
    const Calendar calendar = Calendar::current().gregorianEquivalent();
    const Date proposed = latest.value_or(calendar.startOfDay(Date::now()));
    stage([proposed](core::BulkChange& change) { change.purchaseDate = proposed; });
}

void BulkEditor::setNotesMode(BulkNotesMode mode)
{
    m_notesMode = mode;
    const auto notes =
        BulkNotes::changeForMode(mode, m_model.bulkChange().notes, m_findText, m_replacementText, m_receipts);
    stage([&notes](core::BulkChange& change) { change.notes = notes; });
    // Also when nothing staged changed: the controls follow the mode.
    refresh();
}

void BulkEditor::setFindText(const QString& text)
{
    m_findText = text;
    const auto notes = BulkNotes::substituteChange(m_findText, m_replacementText);
    stage([&notes](core::BulkChange& change) { change.notes = notes; });
}

void BulkEditor::setReplacementText(const QString& text)
{
    m_replacementText = text;
    const auto notes = BulkNotes::substituteChange(m_findText, m_replacementText);
    stage([&notes](core::BulkChange& change) { change.notes = notes; });
}

void BulkEditor::resetNotesFields()
{
    // Clear goes back to Add; Replace and Change Text stay chosen.
    if (m_notesMode == BulkNotesMode::clear)
        m_notesMode = BulkNotesMode::add;
    m_findText.clear();
    m_replacementText.clear();
}

void BulkEditor::refreshNotes()
{
    const core::BulkChange& change = m_model.bulkChange();
    const Calendar calendar = Calendar::current();

    m_setDate->setVisible(!change.purchaseDate);
    m_dateGroup->setVisible(change.purchaseDate.has_value());
    if (change.purchaseDate) {
        m_datePicker->setDay(BulkEditorSupport::dayOf(*change.purchaseDate, calendar));
    }

    const std::optional<QString> currency = sharedCurrency(m_receipts);
    m_total->setEnabled(currency.has_value());
    m_total->setToolTip(currency ? QString() : tr("The chosen receipts are in different currencies."));
    if (!m_total->hasFocus()) {
        const QString shown =
            change.total ? core::MoneyInput::formatForEditing(*change.total, m_locale) : QString();
        if (m_total->text() != shown)
            m_total->setText(shown);
    } else if (!change.total && !m_total->text().trimmed().isEmpty() &&
               core::MoneyInput::parse(m_total->text(), m_locale)) {
        // Dropped while typed (Keep elsewhere): the field follows.
        m_total->clear();
    }

    m_notesModePicker->setCurrentIndex(m_notesModePicker->findData(static_cast<int>(m_notesMode)));
    const bool textMode = m_notesMode == BulkNotesMode::add || m_notesMode == BulkNotesMode::replace;
    const bool substitute = m_notesMode == BulkNotesMode::substitute;
    m_notesForm->setRowVisible(m_notesField, textMode);
    m_notesForm->setRowVisible(m_find, substitute);
    m_notesForm->setRowVisible(m_changeTo, substitute);
    m_notesForm->setRowVisible(m_substituteHint, substitute);
    m_notesField->setPlaceholderText(m_notesMode == BulkNotesMode::add ? tr("Added on a new line")
                                                                       : tr("Keep"));
    if (textMode) {
        const QString text = BulkNotes::notesText(change.notes, m_notesMode, m_receipts);
        if (m_notesField->toPlainText() != text) {
            m_notesField->setPlainText(text);
            m_notesField->moveCursor(QTextCursor::End);
        }
    }
    if (m_find->text() != m_findText)
        m_find->setText(m_findText);
    if (m_changeTo->text() != m_replacementText)
        m_changeTo->setText(m_replacementText);
}

} // namespace qb::ui
