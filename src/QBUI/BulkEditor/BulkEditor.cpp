/*
 * Shows the editor for a group of receipts: their count and totals, the actions on them, and the
 * sections for one pending change to them all. That change lives in the model: stage() edits it
 * there, and refresh() brings the sections up to date from it whenever the model or the settings
 * signal a change. apply() writes it to the receipts and empties it on success. build() makes the
 * sections once, while the additions are made anew for each list that setReceipts() brings.
 */
#include "BulkEditor.h"

#include "BulkEditorAdditions.h"
#include "BulkEditorSupport.h"

#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

using foundation::Decimal;

// The model and the actions are held by reference, so both must outlive the editor.
BulkEditor::BulkEditor(LibraryModel& model, ReceiptActions& actions, LibraryModel::Rows receipts,
                       QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , receipts_(std::move(receipts))
    , locale_(foundation::Locale::current())
{
    // The widgets must exist before refresh() fills them. notesWereSet_ takes the present state
    // first, so that opening the editor is not mistaken for notes having just been taken back.
    build();
    notesWereSet_ = model_.bulkChange().notes.has_value();
    refresh();
    // Each signal leads to a full refresh: the staged change enables Apply, the data feeds the
    // totals and the review count, and the scope decides between Delete and Restore.
    connect(&model_, &LibraryModel::bulkChangeChanged, this, &BulkEditor::refresh);
    connect(&model_, &LibraryModel::dataVersionChanged, this, &BulkEditor::refresh);
    connect(&model_, &LibraryModel::scopeChanged, this, &BulkEditor::refresh);
    // The settings it reads (reimbursements, returns, hidden fields).
    auto* settings = new core::DefaultsChanges(model_.defaults(), this);
    connect(settings, &core::DefaultsChanges::countChanged, this, &BulkEditor::refresh);
}

BulkEditor::~BulkEditor() = default;

void BulkEditor::setReceipts(LibraryModel::Rows receipts)
{
    receipts_ = std::move(receipts);
    // Comes before refresh(), which also fills the additions and would otherwise work on the
    // widget made for the former receipts.
    rebuildAdditions();
    refresh();
}

// The order of the calls is the order of the sections on screen. column_ has to be set before the
// first of them, because addSection() appends to it.
void BulkEditor::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    column_ = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    buildHeader();
    buildActions();
    buildFields();
    buildNotes();
    // A fixed holder keeps the place between the notes and the tags, so that additions made anew
    // later do not land at the end of the column.
    additionsSlot_ = new QWidget(content);
    auto* slot = new QVBoxLayout(additionsSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(additionsSlot_);
    rebuildAdditions();
    buildTags();
    column_->addStretch(1);
}

QGroupBox* BulkEditor::addSection(const QString& title)
{
    // The layout's parent widget is the scrolled content, so sections scroll along with the rest.
    auto* section = new QGroupBox(title, column_->parentWidget());
    column_->addWidget(section);
    return section;
}

void BulkEditor::refresh()
{
    // Filling the controls can set off signals that lead back here; such a nested call is dropped,
    // and the outer one finishes the work.
    if (refreshing_)
        return;
    refreshing_ = true;
    const bool notesSet = model_.bulkChange().notes.has_value();
    // Only the step from set to not set resets the notes fields, as when an apply has emptied the
    // change. Comparing with the last state keeps other refreshes from wiping them.
    if (notesWereSet_ && !notesSet)
        resetNotesFields();
    notesWereSet_ = notesSet;
    refreshHeader();
    refreshActions();
    refreshFields();
    refreshNotes();
    if (additions_) {
        // The setting and the selection go in first, so that the closing refresh() of the
        // additions works with current values.
        additions_->setShowsReturns(
            core::AppSettings::flag(core::ReturnTracking::showsKey, model_.defaults()));
        // An apply or an edit elsewhere may have given the receipts another
        // type or other folders.
        additions_->setSelection(selectionTypes(), selectionFolderIDs());
        additions_->refresh();
    }
    refreshTags();
    refreshing_ = false;
}

// The edit works on a copy that is written back whole: parts it does not touch stay staged, and
// the model sees one write however many parts the edit sets.
void BulkEditor::stage(const std::function<void(core::BulkChange&)>& edit)
{
    core::BulkChange change = model_.bulkChange();
    edit(change);
    model_.setBulkChange(change);
}

// Read anew at each call, so a changed setting counts from the next refresh on.
QStringList BulkEditor::hiddenWithoutType() const
{
    const core::LibraryDefault hidden(core::LibraryDefaults::fieldLayoutHiddenKey.toString(),
                                      model_.defaultsSuffix(), model_.defaults());
    return BulkEditorSupport::splitCommaList(hidden.value());
}

// Goes by the scope shown in the window and not by the receipts' own deletion dates.
bool BulkEditor::isRecentlyDeleted() const
{
    return model_.scope().kind() == core::ReceiptFilter::Scope::Kind::recentlyDeleted;
}

// --- Header ------------------------------------------------------------------

void BulkEditor::buildHeader()
{
    QGroupBox* section = addSection();
    auto* form = new QFormLayout(section);
    countLabel_ = ScreenStyle::plainLabel(QString(), section);
    totalsLabel_ = ScreenStyle::plainLabel(QString(), section);
    totalsLabel_->setObjectName(QStringLiteral("bulkTotals"));
    totalsLabel_->setFont(ScreenStyle::tabularDigits(totalsLabel_->font()));
    totalsLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalsLabel_->setWordWrap(true);
    totalsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(countLabel_, totalsLabel_);
}

// Sums per currency and never converts. Receipts of 10 USD, 5 EUR and 2.50 USD give the EUR sum of
// 5 first, then the USD sum of 12.50, joined by a plus sign. Without receipts the text is empty.
QString BulkEditor::totalsText() const
{
    // QMap orders the currency codes by plain text comparison.
    QMap<QString, Decimal> sums;
    for (const auto& receipt : receipts_) {
        auto found = sums.find(receipt->currencyCode());
        if (found == sums.end())
            sums.insert(receipt->currencyCode(), receipt->total());
        else
            *found += receipt->total();
    }
    QStringList amounts;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        amounts.append(core::MoneyInput::format(it.value(), it.key(), locale_));
    return amounts.join(QStringLiteral(" + "));
}

void BulkEditor::refreshHeader()
{
    // The number passed to tr() picks the plural form; the visible digits come from arg(), grouped
    // as the locale writes them.
    countLabel_->setText(tr("%1 Receipts Selected", nullptr, static_cast<int>(receipts_.size()))
                             .arg(ScreenStyle::locale().toString(receipts_.size())));
    totalsLabel_->setText(totalsText());
}

QSet<QUuid> BulkEditor::receiptIDs() const
{
    QSet<QUuid> ids;
    for (const auto& receipt : receipts_)
        ids.insert(receipt->id());
    return ids;
}

// --- Actions -----------------------------------------------------------------

int BulkEditor::needsReviewCount() const
{
    // Deleted receipts are left out even if they still await review, so in Recently Deleted the
    // Mark as Reviewed button normally stays hidden.
    return static_cast<int>(std::count_if(receipts_.cbegin(), receipts_.cend(), [](const auto& receipt) {
        return receipt->reviewState() == core::ReviewState::needsReview && !receipt->deletedAt();
    }));
}

void BulkEditor::buildActions()
{
    QGroupBox* section = addSection();
    auto* column = new QVBoxLayout(section);
    applyButton_ = new QPushButton(section);
    applyButton_->setObjectName(QStringLiteral("bulkApply"));
    BulkEditorSupport::makeProminent(applyButton_);
    // The result can be dropped here, since apply() reports a failure in an alert of its own.
    connect(applyButton_, &QPushButton::clicked, this, [this] { (void)apply(); });
    column->addWidget(applyButton_);

    markReviewedButton_ = new QPushButton(section);
    markReviewedButton_->setObjectName(QStringLiteral("bulkMarkReviewed"));
    markReviewedButton_->setToolTip(tr("Take the selected receipts out of Needs Review"));
    connect(markReviewedButton_, &QPushButton::clicked, this,
            [this] { actions_.confirmReceipts(receiptIDs()); });
    column->addWidget(markReviewedButton_);

    deleteButton_ = new QPushButton(section);
    deleteButton_->setObjectName(QStringLiteral("bulkDelete"));
    // The scope is asked at the moment of the click, because one button serves both uses.
    // Restoring goes ahead at once; deleting asks first.
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (isRecentlyDeleted())
            actions_.deleteOrRestore(model_.selection());
        else
            confirmDelete();
    });
    column->addWidget(deleteButton_);

    deleteForeverButton_ = new QPushButton(tr("Delete Immediately…"), section);
    deleteForeverButton_->setObjectName(QStringLiteral("bulkDeleteForever"));
    SheetSupport::markDestructive(deleteForeverButton_);
    connect(deleteForeverButton_, &QPushButton::clicked, this,
            [this] { actions_.confirmDeleteForever(receiptIDs()); });
    column->addWidget(deleteForeverButton_);
}

void BulkEditor::refreshActions()
{
    const QString count = ScreenStyle::locale().toString(receipts_.size());
    const int n = static_cast<int>(receipts_.size());
    applyButton_->setText(tr("Apply to %1 Receipts", nullptr, n).arg(count));
    // After the title, which replaces a button's shortcut with its mnemonic. A
    // shortcut of the button acts only while the button is shown and enabled.
    applyButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Disabling the button also silences its shortcut, so an empty change cannot be applied from
    // the keyboard either.
    applyButton_->setEnabled(!model_.bulkChange().isEmpty());
    const int waiting = needsReviewCount();
    markReviewedButton_->setText(tr("Mark %1 as Reviewed").arg(ScreenStyle::locale().toString(waiting)));
    // With nothing waiting the button disappears, so its title never offers to mark 0 receipts.
    markReviewedButton_->setVisible(waiting >= 1);
    const bool deletedScope = isRecentlyDeleted();
    deleteButton_->setText(deletedScope ? tr("Restore") : tr("Delete %1 Receipts", nullptr, n).arg(count));
    // Restoring takes nothing away: it is drawn as an ordinary button.
    SheetSupport::markDestructive(deleteButton_, !deletedScope);
    deleteForeverButton_->setVisible(deletedScope);
}

void BulkEditor::confirmDelete()
{
    // One question at a time: a second click while it is open adds no further dialog.
    if (deleteConfirmation_)
        return;
    const QString count = ScreenStyle::locale().toString(receipts_.size());
    const int n = static_cast<int>(receipts_.size());
    // A short window title; the question is the message.
    auto* dialog =
        new QMessageBox(QMessageBox::Warning, tr("Delete Receipts"),
                        tr("Delete %1 receipts?", nullptr, n).arg(count), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("bulkDeleteConfirmation"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(tr("They go to Recently Deleted, where you can put them back for 30 days."));
    QPushButton* destroy =
        dialog->addButton(tr("Delete %1 Receipts", nullptr, n).arg(count), QMessageBox::DestructiveRole);
    SheetSupport::markDestructive(destroy);
    // Cancel is the default button, so pressing Return straight away deletes nothing.
    dialog->setDefaultButton(dialog->addButton(QMessageBox::Cancel));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer arrives here after confirmDelete() has ended. Any
    // button but the destructive one leaves the receipts alone.
    connect(dialog, &QMessageBox::buttonClicked, this, [this, destroy](QAbstractButton* button) {
        if (button == destroy)
            actions_.deleteOrRestore(model_.selection());
    });
    deleteConfirmation_ = dialog;
    dialog->open();
}

// Answers true only when the change was written. An empty change returns false without an alert,
// as there was nothing to try.
bool BulkEditor::apply()
{
    const core::BulkChange change = model_.bulkChange();
    if (change.isEmpty())
        return false;
    const objectstore::StoreStatus outcome = ReceiptEdits(model_).applyBulkChange(change, receipts_);
    if (outcome.ok()) {
        // Emptied only after the write succeeded. The controls are not reset here: they follow
        // through refresh(), which reads the empty change.
        model_.setBulkChange(core::BulkChange{});
        return true;
    }
    // Nothing was changed; the staged change stays for another try.
    if (!failureAlert_) {
        auto* alert = new QMessageBox(QMessageBox::Warning, tr("The Changes Could Not Be Applied"),
                                      tr("The Changes Could Not Be Applied"), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("bulkApplyFailed"));
        alert->setInformativeText(tr("No receipt was changed. %1").arg(outcome.error().description()));
        // The error's words are shown as they stand.
        ScreenStyle::showPlainTexts(*alert);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        failureAlert_ = alert;
        alert->open();
    }
    return false;
}

QMessageBox* BulkEditor::failureAlert() const
{
    return failureAlert_;
}

// One entry per receipt, in the order of the receipts; a type that several receipts share appears
// several times.
QList<std::shared_ptr<core::DocumentType>> BulkEditor::selectionTypes() const
{
    QList<std::shared_ptr<core::DocumentType>> types;
    for (const auto& receipt : receipts_)
        types.append(receipt->documentType());
    return types;
}

// The union over the receipts: a folder counts as soon as one of them is in it, and once however
// many are.
QSet<QUuid> BulkEditor::selectionFolderIDs() const
{
    QSet<QUuid> folderIDs;
    for (const auto& receipt : receipts_) {
        for (const auto& folder : receipt->folders())
            folderIDs.insert(folder->id());
    }
    return folderIDs;
}

void BulkEditor::rebuildAdditions()
{
    // On the first call, from build(), the pointer is still null and deleting it does nothing.
    // Later the old widget goes at once, so this must not run from a signal of the additions
    // themselves; refresh() updates the existing widget instead.
    delete additions_;
    additions_ = new BulkEditorAdditions(
        model_, selectionTypes(), selectionFolderIDs(),
        core::AppSettings::flag(core::ReturnTracking::showsKey, model_.defaults()), additionsSlot_);
    // The holder's layout must exist by now, which is why build() sets it up before its call to
    // this method.
    additionsSlot_->layout()->addWidget(additions_);
}

} // namespace qb::ui
