/*
 * Runs the sheet that edits one custom field: its name, kind, visibility and choices, copying its
 * values into the merchant, and deleting it. The constructor builds the parts once; refresh() then
 * fits them to the field's kind and value count, and runs again after a change of kind or choices.
 * Edits are saved as they are made, so closing the sheet has nothing left to store. Questions are
 * window-modal boxes that do not block, recorded in question_; their answers continue in
 * callbacks, queued where a box or row must go first.
 */
#include "CustomFieldEditor.h"

#include "ChoiceRow.h"
#include "FieldKindTitle.h"

#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/CustomField.h"

#include "Platform/Foundation/RawEnum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qb::ui {

using core::CustomFieldKind;

namespace {

// refresh() fixes the sheet at 440 by 560 for a choice list, which needs room for its panel, and
// at 440 by 400 for the other kinds.
constexpr int sheetWidth = 440;
constexpr int choiceHeight = 560;
constexpr int plainHeight = 400;

// Spaces and tabs at either end; line breaks stay.
QString trimmedOfSpaces(const QString& text)
{
    // For two spaces, "Net 30" and a tab (9 characters), start stops at 2 and end at 8, so mid(2,
    // 6) gives "Net 30". In blank text start runs up to end and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QMessageBox* CustomFieldEditor::openQuestion(const QString& title, const QString& message)
{
    // Only prepares and records the box; the caller adds the buttons and then calls open().
    // Callers check question_ beforehand, as a second box would overwrite the record of the first.
    auto* box = new QMessageBox(this);
    question_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Titles and messages carry the field's name, which must show as typed even if it looks like
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    ScreenStyle::showPlainTexts(*box);
    return box;
}

QPushButton* CustomFieldEditor::addDeleteButton(QMessageBox& box)
{
    // Serves both the delete question and the follow-up to a copy; the caller chooses the default
    // button.
    QPushButton* remove = box.addButton(tr("Delete Field and Values"), QMessageBox::DestructiveRole);
    SheetSupport::markDestructive(remove);
    // The sheet closes first, after the question has gone.
    connect(remove, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { deleteField(); }, Qt::QueuedConnection);
    });
    return remove;
}

CustomFieldEditor::CustomFieldEditor(std::shared_ptr<core::CustomField> field,
                                     objectstore::ModelContext& context, QWidget* parent)
    : QDialog(parent)
    , field_(std::move(field))
    , context_(context)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(field_->name());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    form_ = new GroupedForm(this);
    column->addWidget(form_, 1);

    addFieldRows();
    addChoicesPanel();
    addCopyPanel();
    QVBoxLayout* counts = form_->addSection();
    count_ = ScreenStyle::plainLabel(QString());
    ScreenStyle::setSecondary(count_);
    counts->addWidget(count_);
    GroupedForm::addCaption(
        *form_->column(), tr("Changing the kind keeps what was entered: a value shows again if you change it "
                             "back. Right-click the list's column headers to show the field as a column."));
    form_->finish();

    column->addLayout(makeButtons());
    // Must come after the parts above are built: it sets the kind, the choice rows, the copy panel
    // and the count.
    refresh();
    // A field still under its default name gets that name selected, so typing replaces it. Only
    // the translated name is compared, so an older field called the same is treated alike.
    if (field_->name() == tr("New Field"))
        focusAndSelectAll(name_);
}

void CustomFieldEditor::addFieldRows()
{
    QVBoxLayout* main = form_->addSection();
    name_ = new QLineEdit(field_->name());
    name_->setMinimumWidth(220);
    name_->setCursorPosition(0);
    GroupedForm::addLabelled(*main, tr("Name"), name_);
    const auto writeName =
        savingBinding<QString>(context_, [field = field_](const QString& text) { field->setName(text); });
    connect(name_, &QLineEdit::textEdited, this, [this, writeName](const QString& text) {
        writeName(text);
        setWindowTitle(text);
    });

    kind_ = new QComboBox;
    // The raw value travels with each title, so a kind is found by its data and not by the order
    // or translation of the entries.
    for (const CustomFieldKind kind : foundation::allCases<CustomFieldKind>())
        kind_->addItem(fieldKindTitle(kind), foundation::rawValue(kind));
    GroupedForm::addLabelled(*main, tr("Kind"), kind_);
    // activated fires for a person's choice only, not for setCurrentIndex() in refresh(), so
    // showing the stored kind does not write it again.
    connect(kind_, &QComboBox::activated, this, [this](int index) {
        if (const auto kind = foundation::fromRaw<CustomFieldKind>(kind_->itemData(index).toString()))
            setKind(*kind);
    });

    hide_ = GroupedForm::addSwitch(*main, tr("Hide on Receipts"));
    // Set before toggled is connected: toggled also fires for changes made in code, and opening
    // the sheet would then save.
    hide_->setChecked(field_->isArchived());
    const auto writeHidden =
        savingBinding<bool>(context_, [field = field_](const bool& on) { field->setIsArchived(on); });
    connect(hide_, &QCheckBox::toggled, this, [writeHidden](bool on) { writeHidden(on); });
}

void CustomFieldEditor::addChoicesPanel()
{
    // The choices, shown only for a choice list.
    choices_ = new QWidget(form_->content());
    // The whole panel is one widget in the form's column, so refresh() can show or hide it in one
    // step.
    auto* choicesColumn = new QVBoxLayout(choices_);
    choicesColumn->setContentsMargins(0, 0, 0, 0);
    form_->column()->addWidget(choices_);
    QLabel* choicesHeader = ScreenStyle::plainLabel(tr("Choices"), choices_);
    ScreenStyle::setTextStyle(choicesHeader, ScreenStyle::TextStyle::headline);
    choicesColumn->addWidget(choicesHeader);
    auto* choicesPanel = new QFrame(choices_);
    choicesPanel->setFrameShape(QFrame::StyledPanel);
    auto* panelRows = new QVBoxLayout(choicesPanel);
    // The choice rows have a layout of their own, so showChoices() can rebuild them without
    // touching the row for adding below.
    choiceList_ = new QVBoxLayout;
    choiceList_->setSpacing(4);
    panelRows->addLayout(choiceList_);
    auto* adding = new QWidget;
    auto* addRow = new QHBoxLayout(adding);
    addRow->setContentsMargins(0, 0, 0, 0);
    newChoice_ = new QLineEdit(adding);
    newChoice_->setAccessibleName(tr("Choice"));
    newChoice_->setPlaceholderText(tr("New choice"));
    newChoice_->setFixedWidth(180);
    addChoice_ = new QPushButton(tr("Add"), adding);
    addRow->addWidget(newChoice_);
    addRow->addWidget(addChoice_);
    GroupedForm::addLabelled(*panelRows, tr("Add a choice"), adding);
    choicesColumn->addWidget(choicesPanel);
    connect(newChoice_, &QLineEdit::returnPressed, this, &CustomFieldEditor::addChoice);
    connect(addChoice_, &QPushButton::clicked, this, &CustomFieldEditor::addChoice);
    connect(newChoice_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString trimmed = trimmedOfSpaces(text);
        // The comparison is exact, case included: with Travel stored, " Travel " turns Add off
        // while "travel" leaves it on.
        addChoice_->setEnabled(!trimmed.isEmpty() && !field_->choices().contains(trimmed));
    });
    // textChanged has not fired yet for the empty field, so the first state is set by hand.
    addChoice_->setEnabled(false);
}

void CustomFieldEditor::addCopyPanel()
{
    // Copying into the merchant, for text and choice fields that have values.
    copy_ = new QWidget(form_->content());
    auto* copyColumn = new QVBoxLayout(copy_);
    copyColumn->setContentsMargins(0, 0, 0, 0);
    auto* copyPanel = new QFrame(copy_);
    copyPanel->setFrameShape(QFrame::StyledPanel);
    auto* copyRows = new QVBoxLayout(copyPanel);
    copyButton_ = new QPushButton(tr("Copy to Merchant…"));
    GroupedForm::addLabelled(
        *copyRows, tr("Use as Merchant"), copyButton_,
        tr("For a field that holds the merchant, such as a Vendor field from Paperless."));
    copyColumn->addWidget(copyPanel);
    form_->column()->addWidget(copy_);
    connect(copyButton_, &QPushButton::clicked, this, &CustomFieldEditor::askToCopy);
}

QHBoxLayout* CustomFieldEditor::makeButtons()
{
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 16, 16, 16);
    delete_ = new QPushButton(tr("Delete Field…"), this);
    SheetSupport::markDestructive(delete_);
    done_ = new QPushButton(tr("Done"), this);
    done_->setDefault(true);
    bottom->addWidget(delete_);
    bottom->addStretch(1);
    bottom->addWidget(done_);
    connect(delete_, &QPushButton::clicked, this, &CustomFieldEditor::deleteOrAsk);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);

    return bottom;
}

void CustomFieldEditor::focusAndSelectAll(QLineEdit* field)
{
    // Called from the constructor, before the sheet is shown, so the focus waits 50 ms; selecting
    // waits another 50 ms, until the field has handled the focus. If the field is destroyed
    // meanwhile, nothing more happens.
    QPointer<QLineEdit> target = field;
    QTimer::singleShot(50, field, [target] {
        if (!target)
            return;
        target->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(50, target, [target] {
            if (target)
                target->selectAll();
        });
    });
}

qsizetype CustomFieldEditor::valueCount() const
{
    // Counts what is stored, whatever the kind. Zero hides the copy panel and lets deleteOrAsk()
    // delete without a question.
    return field_->values().size();
}

void CustomFieldEditor::save()
{
    saveLibrary(context_);
}

void CustomFieldEditor::refresh()
{
    const CustomFieldKind kind = field_->kind();
    {
        // The stored kind is only being shown, so the box sends no signals; the inner block ends
        // this right after.
        const QSignalBlocker quiet(kind_);
        kind_->setCurrentIndex(kind_->findData(foundation::rawValue(kind)));
    }
    const bool isChoice = kind == CustomFieldKind::choice;
    choices_->setVisible(isChoice);
    // Other kinds skip the rebuild, as the rows are hidden with their panel.
    if (isChoice)
        showChoices();
    const qsizetype values = valueCount();
    copy_->setVisible((kind == CustomFieldKind::text || isChoice) && values > 0);
    count_->setText(tr("Receipts with a value in this field: %1").arg(values));
    setFixedSize(sheetWidth, isChoice ? choiceHeight : plainHeight);
}

void CustomFieldEditor::showChoices()
{
    for (ChoiceRow* row : std::as_const(choiceRows_)) {
        choiceList_->removeWidget(row);
        // deleteLater() acts only once control is back in the event loop; until then a row outside
        // the layout would stay painted over the new ones.
        row->hide();
        row->deleteLater();
    }
    choiceRows_.clear();
    for (const QString& choice : field_->choices()) {
        auto* row = new ChoiceRow(field_, choice, context_, choices_);
        // refresh() comes back here and discards the row that is still emitting, so it waits. A
        // move that first commits a rename emits twice, which merely refreshes twice.
        connect(row, &ChoiceRow::choicesChanged, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        choiceList_->addWidget(row);
        choiceRows_.append(row);
    }
    // A typed choice may have become taken or free.
    const QString trimmed = trimmedOfSpaces(newChoice_->text());
    addChoice_->setEnabled(!trimmed.isEmpty() && !field_->choices().contains(trimmed));
}

void CustomFieldEditor::setKind(CustomFieldKind kind)
{
    field_->setKind(kind);
    // Saved before refresh(), which reads the kind back from the field to choose the panels and
    // the height.
    save();
    refresh();
}

void CustomFieldEditor::addChoice()
{
    const QString choice = trimmedOfSpaces(newChoice_->text());
    // Return in the field gets here even while Add is disabled, so the same test is made again.
    if (choice.isEmpty() || field_->choices().contains(choice))
        return;
    field_->setChoices(field_->choices() << choice);
    // Cleared before refresh(), so that showChoices() judges Add by the empty text and leaves it
    // off.
    newChoice_->clear();
    save();
    refresh();
}

QList<CustomFieldEditor::CopyChoice>
CustomFieldEditor::copyChoices(const core::CustomFields::MerchantCopy& counts)
{
    // With 3 receipts that differ and 2 without a merchant, the offers are to replace on 5 or to
    // fill only the 2. With 0 and 2 only the second is offered, with 3 and 0 only the first, and
    // with 0 and 0 none, which leaves the question with just Cancel.
    QList<CopyChoice> choices;
    if (counts.different >= 1)
        choices.append(
            {tr("Replace Merchant on %n Receipts", nullptr, int(counts.different + counts.emptyMerchant)),
             false});
    if (counts.emptyMerchant >= 1)
        choices.append({tr("Only Where Merchant Is Empty (%1)").arg(counts.emptyMerchant), true});
    return choices;
}

QString CustomFieldEditor::copyMessage(const QString& fieldName,
                                       const core::CustomFields::MerchantCopy& counts)
{
    // Uses the same two counts as copyChoices(), so this text appears exactly when there is a copy
    // to offer.
    if (counts.different + counts.emptyMerchant > 0)
        return tr("Receipts with a value in “%1”: %2. %3 have another merchant, %4 have none. The field "
                  "keeps its "
                  "values.")
            .arg(fieldName)
            .arg(counts.withValue)
            .arg(counts.different)
            .arg(counts.emptyMerchant);
    return tr("Merchant already shows “%1” on every receipt that has it.").arg(fieldName);
}

void CustomFieldEditor::askToCopy()
{
    if (question_)
        return;
    const core::CustomFields::MerchantCopy counts = core::CustomFields::merchantCopyPreview(*field_);
    QMessageBox* box =
        openQuestion(tr("Copy “%1” to Merchant?").arg(field_->name()), copyMessage(field_->name(), counts));
    for (const CopyChoice& choice : copyChoices(counts)) {
        // `only` is copied for each button, as the loop's `choice` is gone by the time of the
        // click.
        QPushButton* button = box->addButton(choice.title, QMessageBox::AcceptRole);
        connect(button, &QPushButton::clicked, this,
                [this, only = choice.onlyWhereEmpty] { performCopy(only); });
    }
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->open();
}

void CustomFieldEditor::performCopy(bool onlyWhereEmpty)
{
    // Closed first so that the follow-up, which gives way to an open question, can be shown.
    if (question_)
        question_->close();
    const int changed = core::CustomFields::copyToMerchant(*field_, onlyWhereEmpty, context_);
    save();
    // Once the copy question has gone.
    QMetaObject::invokeMethod(
        this, [this, changed] { askFollowUp(changed); }, Qt::QueuedConnection);
}

void CustomFieldEditor::askFollowUp(int changed)
{
    if (question_)
        return;
    // tr() puts the count in for %n; arg() then fills in the name for %1.
    QMessageBox* box = openQuestion(
        tr("Merchant updated on %n receipts. Delete “%1”?", nullptr, changed).arg(field_->name()),
        tr("Its values are now in Merchant. Keep the field to compare, or to hide it with Hide on "
           "Receipts."));
    addDeleteButton(*box);
    // Keep Field is the default, and as the only button with the reject role it also answers
    // Escape, so deleting takes a click on its own button.
    box->setDefaultButton(box->addButton(tr("Keep Field"), QMessageBox::RejectRole));
    box->open();
}

void CustomFieldEditor::deleteOrAsk()
{
    const qsizetype values = valueCount();
    // With no values there is nothing to lose, so the field goes without a question.
    if (values == 0) {
        deleteField();
        return;
    }
    if (question_)
        return;
    QMessageBox* box =
        openQuestion(tr("Delete “%1”?").arg(field_->name()),
                     tr("Receipts with a value in this field: %1. The values are deleted with it. "
                        "To keep them but stop showing the field, turn on Hide on Receipts instead.")
                         .arg(values));
    box->setIcon(QMessageBox::Warning);
    addDeleteButton(*box);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->open();
}

void CustomFieldEditor::deleteField()
{
    // Reached directly for a field without values, else queued from the delete button. done()
    // emits finished() before the field is deleted, so its listeners still find the field in
    // place. The lines after it use members of this sheet, so a slot on finished() must not
    // destroy the sheet directly; deleteLater() is fine.
    done(QDialog::Accepted);
    context_.deleteObject(field_);
    save();
}

} // namespace qb::ui
