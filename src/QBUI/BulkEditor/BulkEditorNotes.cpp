// The bulk editor's section for the purchase date, the total and the notes.

#include "BulkEditor.h"
#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/ReceiptEditing/FieldRule.h"
#include "QBUI/Shared/DayField.h"
#include "QBUI/Shared/ScreenStyle.h"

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
        // The first receipt sets the currency and the others must match it, ignoring case, so
        // “usd” and “USD” agree and the first spelling is returned. An empty list also gives none.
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
    // An empty field has one line but gets the height of two; past six lines the height stays and
    // the field scrolls. With a line spacing of 16, a document margin of 4 and no contents
    // margins, one line gives 2 * 16 + 2 * 4 = 40 pixels.
    const int lines = std::clamp(field->document()->lineCount(), 2, 6);
    const QMargins margins = field->contentsMargins();
    const int height = lines * field->fontMetrics().lineSpacing() +
                       2 * int(field->document()->documentMargin()) + margins.top() + margins.bottom();
    field->setFixedHeight(height);
}

} // namespace

// Builds and connects the controls; their contents come later from refreshNotes(). What that
// method writes must not be staged again, so the day and notes handlers check refreshing_, and the
// line edits use textEdited, which setText() and clear() don't emit.
void BulkEditor::buildNotes()
{
    QGroupBox* section = addSection();
    notesForm_ = new QFormLayout(section);

    // Date: "Set Date" while nothing is staged, else the day and its Keep button.
    auto* dateRow = new QWidget(section);
    auto* dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->addStretch(1);
    setDate_ = new QPushButton(tr("Set Date"), dateRow);
    setDate_->setObjectName(QStringLiteral("bulkSetDate"));
    connect(setDate_, &QPushButton::clicked, this, &BulkEditor::setDate);
    dateLayout->addWidget(setDate_);
    dateGroup_ = new QWidget(dateRow);
    auto* group = new QHBoxLayout(dateGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(4);
    datePicker_ = new DayField(dateGroup_);
    datePicker_->setObjectName(QStringLiteral("bulkDatePicker"));
    datePicker_->setAccessibleName(tr("Date"));
    connect(datePicker_, &DayField::dayEntered, this, [this](const QDate& day) {
        if (refreshing_ || !day.isValid())
            return;
        // The day changes; the time of day staged stays.
        const Date picked = FieldRule::onDay(day, model_.bulkChange().purchaseDate);
        stage([picked](core::BulkChange& change) { change.purchaseDate = picked; });
    });
    group->addWidget(datePicker_);
    QToolButton* keep = PendingChangeRow::makeKeepButton(dateGroup_);
    keep->setObjectName(QStringLiteral("bulkDateKeep"));
    connect(keep, &QToolButton::clicked, this,
            [this] { stage([](core::BulkChange& change) { change.purchaseDate.reset(); }); });
    group->addWidget(keep);
    dateLayout->addWidget(dateGroup_);
    notesForm_->addRow(tr("Date"), dateRow);

    total_ = new QLineEdit(section);
    total_->setObjectName(QStringLiteral("bulkTotal"));
    total_->setPlaceholderText(tr("Keep"));
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setFont(ScreenStyle::tabularDigits(total_->font()));
    // The currency is worked out anew at each edit, from the receipts chosen at that moment. When
    // they share none, the edit stages nothing.
    connect(total_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::optional<QString> currency = sharedCurrency(receipts_);
        if (!currency)
            return;
        // Read by the total's rule, in the receipts' own currency digits (none
        // for yen); here an empty field is Keep and unreadable text stages
        // nothing.
        const FieldRule::Entry entry =
            FieldRule::of(EditedField::total).read(text, *currency, locale_, Date::now());
        // Unreadable text does not undo what is already staged: if 12.50 is staged and the next
        // key makes the text unreadable, 12.50 stays until the text can be read again or is
        // emptied.
        switch (entry.kind) {
        case FieldRule::Entry::Kind::empty:
            stage([](core::BulkChange& change) { change.total.reset(); });
            return;
        case FieldRule::Entry::Kind::unreadable:
            return;
        case FieldRule::Entry::Kind::value:
            break;
        }
        const foundation::Decimal total = entry.as<foundation::Decimal>();
        // The closure holds a reference to a local, so stage() has to run it before returning. The
        // same goes for the notes closures below.
        stage([&total](core::BulkChange& change) { change.total = total; });
    });
    // Unreadable text left in the field is replaced here, by the staged total or by nothing.
    connect(total_, &QLineEdit::editingFinished, this, [this] {
        // Shows what is staged once the person is done typing.
        const auto& total = model_.bulkChange().total;
        total_->setText(total ? core::MoneyInput::formatForEditing(*total, locale_) : QString());
    });
    notesForm_->addRow(tr("Total"), total_);

    notesModePicker_ = new QComboBox(section);
    notesModePicker_->setObjectName(QStringLiteral("bulkNotesMode"));
    for (const BulkNotesMode mode : BulkNotes::modes)
        notesModePicker_->addItem(BulkNotes::title(mode), static_cast<int>(mode));
    // activated fires for the person's choice, not for setCurrentIndex() in refreshNotes(). The
    // mode is read from the item's data rather than its index, so the rows need not follow the
    // enum's values.
    connect(notesModePicker_, &QComboBox::activated, this, [this](int index) {
        setNotesMode(static_cast<BulkNotesMode>(notesModePicker_->itemData(index).toInt()));
    });
    notesForm_->addRow(tr("Notes"), notesModePicker_);

    notesField_ = new QPlainTextEdit(section);
    notesField_->setObjectName(QStringLiteral("bulkNotes"));
    notesField_->setAccessibleName(tr("Notes"));
    notesField_->setTabChangesFocus(true);
    fitNotesField(notesField_);
    // textChanged also fires when refreshNotes() sets the text. The height has to follow then too,
    // so the check of refreshing_ comes after the fitting and stops just the staging.
    connect(notesField_, &QPlainTextEdit::textChanged, this, [this] {
        fitNotesField(notesField_);
        if (refreshing_)
            return;
        const auto notes = BulkNotes::change(notesMode_, notesField_->toPlainText());
        stage([&notes](core::BulkChange& change) { change.notes = notes; });
    });
    notesForm_->addRow(notesField_);

    find_ = new QLineEdit(section);
    find_->setObjectName(QStringLiteral("bulkFind"));
    find_->setPlaceholderText(tr("Text to find"));
    connect(find_, &QLineEdit::textEdited, this, &BulkEditor::setFindText);
    notesForm_->addRow(tr("Find"), find_);
    changeTo_ = new QLineEdit(section);
    changeTo_->setObjectName(QStringLiteral("bulkChangeTo"));
    changeTo_->setPlaceholderText(tr("Leave empty to remove it"));
    connect(changeTo_, &QLineEdit::textEdited, this, &BulkEditor::setReplacementText);
    notesForm_->addRow(tr("Change to"), changeTo_);
    substituteHint_ =
        BulkEditorSupport::captionLabel(tr("Changed in each receipt’s notes, whatever its case."), section);
    notesForm_->addRow(substituteHint_);
}

// Stages a first proposal for the person to adjust: the latest purchase date among the chosen
// receipts, with its time of day, or the start of today when no receipt has a date. Receipts dated
// 3 March, undated and 9 March give 9 March.
void BulkEditor::setDate()
{
    std::optional<Date> latest;
    for (const auto& receipt : receipts_) {
        if (const auto date = receipt->purchaseDate(); date && (!latest || *date > *latest))
            latest = date;
    }
    const Calendar calendar = Calendar::current().gregorianEquivalent();
    const Date proposed = latest.value_or(calendar.startOfDay(Date::now()));
    stage([proposed](core::BulkChange& change) { change.purchaseDate = proposed; });
}

// Stores the mode first, because refreshNotes() reads notesMode_ to pick the visible rows and the
// text. Pending text carries over: an append of “Paid” becomes a replacement by “Paid” when
// Replace is chosen. Choosing Replace with nothing pending stages the notes the receipts share, if
// there are any.
void BulkEditor::setNotesMode(BulkNotesMode mode)
{
    notesMode_ = mode;
    const auto notes =
        BulkNotes::changeForMode(mode, model_.bulkChange().notes, findText_, replacementText_, receipts_);
    stage([&notes](core::BulkChange& change) { change.notes = notes; });
    // Also when nothing staged changed: the controls follow the mode.
    refresh();
}

// Both texts are kept as members because a substitution exists only once there is something to
// find. With “cash” typed into Change to first, nothing is staged; “card” typed into Find then
// stages the change from card to cash.
void BulkEditor::setFindText(const QString& text)
{
    findText_ = text;
    const auto notes = BulkNotes::substituteChange(findText_, replacementText_);
    stage([&notes](core::BulkChange& change) { change.notes = notes; });
}

void BulkEditor::setReplacementText(const QString& text)
{
    replacementText_ = text;
    const auto notes = BulkNotes::substituteChange(findText_, replacementText_);
    stage([&notes](core::BulkChange& change) { change.notes = notes; });
}

// Resets the members alone; refreshNotes() has to run afterwards to bring the widgets in line.
// Clear can't stay chosen because it has no field to edit: once the pending change is gone, the
// picker would say Clear with nothing staged.
void BulkEditor::resetNotesFields()
{
    // Clear goes back to Add; Replace and Change Text stay chosen.
    if (notesMode_ == BulkNotesMode::clear)
        notesMode_ = BulkNotesMode::add;
    findText_.clear();
    replacementText_.clear();
}

// Needs refreshing_ to be true while it runs, or setPlainText() below would stage its own text
// through textChanged.
void BulkEditor::refreshNotes()
{
    const core::BulkChange& change = model_.bulkChange();

    setDate_->setVisible(!change.purchaseDate);
    dateGroup_->setVisible(change.purchaseDate.has_value());
    if (change.purchaseDate) {
        datePicker_->setDay(FieldRule::dayOf(*change.purchaseDate));
    }

    const std::optional<QString> currency = sharedCurrency(receipts_);
    total_->setEnabled(currency.has_value());
    total_->setToolTip(currency ? QString() : tr("The chosen receipts are in different currencies."));
    // While the field has the focus its text is left alone, since reformatting would change it
    // under the cursor. The one exception is a readable amount with nothing staged behind it.
    if (!total_->hasFocus()) {
        const QString shown =
            change.total ? core::MoneyInput::formatForEditing(*change.total, locale_) : QString();
        if (total_->text() != shown)
            total_->setText(shown);
    } else if (!change.total && !total_->text().trimmed().isEmpty() &&
               core::MoneyInput::parse(total_->text(), locale_)) {
        // Dropped while typed (Keep elsewhere): the field follows.
        total_->clear();
    }

    notesModePicker_->setCurrentIndex(notesModePicker_->findData(static_cast<int>(notesMode_)));
    const bool textMode = notesMode_ == BulkNotesMode::add || notesMode_ == BulkNotesMode::replace;
    const bool substitute = notesMode_ == BulkNotesMode::substitute;
    // Clear hides all four rows, as it needs no text.
    notesForm_->setRowVisible(notesField_, textMode);
    notesForm_->setRowVisible(find_, substitute);
    notesForm_->setRowVisible(changeTo_, substitute);
    notesForm_->setRowVisible(substituteHint_, substitute);
    notesField_->setPlaceholderText(notesMode_ == BulkNotesMode::add ? tr("Added on a new line")
                                                                     : tr("Keep"));
    if (textMode) {
        const QString text = BulkNotes::notesText(change.notes, notesMode_, receipts_);
        // setPlainText() resets the cursor and the undo history, so a text that already matches
        // the staged one is not set again.
        if (notesField_->toPlainText() != text) {
            notesField_->setPlainText(text);
            notesField_->moveCursor(QTextCursor::End);
        }
    }
    if (find_->text() != findText_)
        find_->setText(findText_);
    if (changeTo_->text() != replacementText_)
        changeTo_->setText(replacementText_);
}

} // namespace qb::ui
