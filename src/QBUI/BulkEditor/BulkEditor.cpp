#include "BulkEditor.h"

#include "BulkEditorAdditions.h"
#include "BulkEditorSupport.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Sheets/SheetSupport.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"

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

BulkEditor::BulkEditor(LibraryModel& model, LibraryModel::Rows receipts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_receipts(std::move(receipts))
    , m_locale(foundation::Locale::current())
{
    build();
    m_notesWereSet = m_model.bulkChange().notes.has_value();
    refresh();
    connect(&m_model, &LibraryModel::bulkChangeChanged, this, &BulkEditor::refresh);
    connect(&m_model, &LibraryModel::dataVersionChanged, this, &BulkEditor::refresh);
    connect(&m_model, &LibraryModel::scopeChanged, this, &BulkEditor::refresh);
    // The settings it reads (reimbursements, returns, hidden fields).
    auto* settings = new core::DefaultsChanges(m_model.defaults(), this);
    connect(settings, &core::DefaultsChanges::countChanged, this, &BulkEditor::refresh);
}

BulkEditor::~BulkEditor() = default;

void BulkEditor::setReceipts(LibraryModel::Rows receipts)
{
    m_receipts = std::move(receipts);
    rebuildAdditions();
    refresh();
}

void BulkEditor::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    buildHeader();
    buildActions();
    buildFields();
    buildNotes();
    m_additionsSlot = new QWidget(content);
    auto* slot = new QVBoxLayout(m_additionsSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_additionsSlot);
    rebuildAdditions();
    buildTags();
    m_column->addStretch(1);
}

QGroupBox* BulkEditor::addSection(const QString& title)
{
    auto* section = new QGroupBox(title, m_column->parentWidget());
    m_column->addWidget(section);
    return section;
}

void BulkEditor::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const bool notesSet = m_model.bulkChange().notes.has_value();
    if (m_notesWereSet && !notesSet)
        resetNotesFields();
    m_notesWereSet = notesSet;
    refreshHeader();
    refreshActions();
    refreshFields();
    refreshNotes();
    if (m_additions) {
        m_additions->setShowsReturns(
            core::AppSettings::flag(core::ReturnTracking::showsKey, m_model.defaults()));
        // An apply or an edit elsewhere may have given the receipts another
        // type or other folders.
        m_additions->setSelection(selectionTypes(), selectionFolderIDs());
        m_additions->refresh();
    }
    refreshTags();
    m_refreshing = false;
}

void BulkEditor::stage(const std::function<void(core::BulkChange&)>& edit)
{
    core::BulkChange change = m_model.bulkChange();
    edit(change);
    m_model.setBulkChange(change);
}

QStringList BulkEditor::hiddenWithoutType() const
{
    const core::LibraryDefault hidden(core::LibraryDefaults::fieldLayoutHiddenKey.toString(),
                                      m_model.defaultsSuffix(), m_model.defaults());
    return BulkEditorSupport::splitCommaList(hidden.value());
}

bool BulkEditor::isRecentlyDeleted() const
{
    return m_model.scope().kind() == core::ReceiptFilter::Scope::Kind::recentlyDeleted;
}

// --- Header ------------------------------------------------------------------

void BulkEditor::buildHeader()
{
    QGroupBox* section = addSection();
    auto* form = new QFormLayout(section);
    m_countLabel = ScreenStyle::plainLabel(QString(), section);
    m_totalsLabel = ScreenStyle::plainLabel(QString(), section);
    m_totalsLabel->setObjectName(QStringLiteral("bulkTotals"));
    m_totalsLabel->setFont(ScreenStyle::tabularDigits(m_totalsLabel->font()));
    m_totalsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_totalsLabel->setWordWrap(true);
    m_totalsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(m_countLabel, m_totalsLabel);
}

QString BulkEditor::totalsText() const
{
    // QMap orders the currency codes by plain text comparison.
    QMap<QString, Decimal> sums;
    for (const auto& receipt : m_receipts) {
        auto found = sums.find(receipt->currencyCode());
        if (found == sums.end())
            sums.insert(receipt->currencyCode(), receipt->total());
        else
            *found += receipt->total();
    }
    QStringList amounts;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        amounts.append(core::MoneyInput::format(it.value(), it.key(), m_locale));
    return amounts.join(QStringLiteral(" + "));
}

void BulkEditor::refreshHeader()
{
    m_countLabel->setText(tr("%1 Receipts Selected", nullptr, static_cast<int>(m_receipts.size()))
                              .arg(ScreenStyle::locale().toString(m_receipts.size())));
    m_totalsLabel->setText(totalsText());
}

QSet<QUuid> BulkEditor::receiptIDs() const
{
    QSet<QUuid> ids;
    for (const auto& receipt : m_receipts)
        ids.insert(receipt->id());
    return ids;
}

// --- Actions -----------------------------------------------------------------

int BulkEditor::needsReviewCount() const
{
    return static_cast<int>(std::count_if(m_receipts.cbegin(), m_receipts.cend(), [](const auto& receipt) {
        return receipt->reviewState() == core::ReviewState::needsReview && !receipt->deletedAt();
    }));
}

void BulkEditor::buildActions()
{
    QGroupBox* section = addSection();
    auto* column = new QVBoxLayout(section);
    m_applyButton = new QPushButton(section);
    m_applyButton->setObjectName(QStringLiteral("bulkApply"));
    BulkEditorSupport::makeProminent(m_applyButton);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { (void)apply(); });
    column->addWidget(m_applyButton);

    m_markReviewedButton = new QPushButton(section);
    m_markReviewedButton->setObjectName(QStringLiteral("bulkMarkReviewed"));
    m_markReviewedButton->setToolTip(tr("Take the selected receipts out of Needs Review"));
    connect(m_markReviewedButton, &QPushButton::clicked, this,
            [this] { m_model.confirmReceipts(receiptIDs()); });
    column->addWidget(m_markReviewedButton);

    m_deleteButton = new QPushButton(section);
    m_deleteButton->setObjectName(QStringLiteral("bulkDelete"));
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        if (isRecentlyDeleted())
            m_model.deleteOrRestore(m_model.selection());
        else
            confirmDelete();
    });
    column->addWidget(m_deleteButton);

    m_deleteForeverButton = new QPushButton(tr("Delete Immediately…"), section);
    m_deleteForeverButton->setObjectName(QStringLiteral("bulkDeleteForever"));
    SheetSupport::markDestructive(m_deleteForeverButton);
    connect(m_deleteForeverButton, &QPushButton::clicked, this,
            [this] { m_model.confirmDeleteForever(receiptIDs()); });
    column->addWidget(m_deleteForeverButton);
}

void BulkEditor::refreshActions()
{
    const QString count = ScreenStyle::locale().toString(m_receipts.size());
    const int n = static_cast<int>(m_receipts.size());
    m_applyButton->setText(tr("Apply to %1 Receipts", nullptr, n).arg(count));
    // After the title, which replaces a button's shortcut with its mnemonic. A
    // shortcut of the button acts only while the button is shown and enabled.
    m_applyButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_applyButton->setEnabled(!m_model.bulkChange().isEmpty());
    const int waiting = needsReviewCount();
    m_markReviewedButton->setText(tr("Mark %1 as Reviewed").arg(ScreenStyle::locale().toString(waiting)));
    m_markReviewedButton->setVisible(waiting >= 1);
    const bool deletedScope = isRecentlyDeleted();
    m_deleteButton->setText(deletedScope ? tr("Restore") : tr("Delete %1 Receipts", nullptr, n).arg(count));
    // Restoring takes nothing away: it is drawn as an ordinary button.
    SheetSupport::markDestructive(m_deleteButton, !deletedScope);
    m_deleteForeverButton->setVisible(deletedScope);
}

void BulkEditor::confirmDelete()
{
    if (m_deleteConfirmation)
        return;
    const QString count = ScreenStyle::locale().toString(m_receipts.size());
    const int n = static_cast<int>(m_receipts.size());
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
    dialog->setDefaultButton(dialog->addButton(QMessageBox::Cancel));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, destroy](QAbstractButton* button) {
        if (button == destroy)
            m_model.deleteOrRestore(m_model.selection());
    });
    m_deleteConfirmation = dialog;
    dialog->open();
}

bool BulkEditor::apply()
{
    const core::BulkChange change = m_model.bulkChange();
    if (change.isEmpty())
        return false;
    // Edits waiting for the debounced save go first, through the shared save
    // status; the bulk change is then saved alone, so that a failure takes
    // back exactly it.
    (void)m_model.saveNow();
    const objectstore::StoreStatus outcome = core::LibraryActions::applyBulkChangeAndSave(
        change, m_receipts, m_model.mainContext(), foundation::Date::now(), foundation::Calendar::current());
    if (outcome.ok()) {
        m_model.setBulkChange(core::BulkChange{});
        return true;
    }
    // Nothing was changed; the staged change stays for another try.
    if (!m_failureAlert) {
        auto* alert = new QMessageBox(QMessageBox::Warning, tr("The Changes Could Not Be Applied"),
                                      tr("The Changes Could Not Be Applied"), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("bulkApplyFailed"));
        alert->setInformativeText(tr("No receipt was changed. %1").arg(outcome.error().description()));
        // The error's words are shown as they stand.
        ScreenStyle::showPlainTexts(*alert);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        m_failureAlert = alert;
        alert->open();
    }
    return false;
}

QMessageBox* BulkEditor::failureAlert() const
{
    return m_failureAlert;
}

QList<std::shared_ptr<core::DocumentType>> BulkEditor::selectionTypes() const
{
    QList<std::shared_ptr<core::DocumentType>> types;
    for (const auto& receipt : m_receipts)
        types.append(receipt->documentType());
    return types;
}

QSet<QUuid> BulkEditor::selectionFolderIDs() const
{
    QSet<QUuid> folderIDs;
    for (const auto& receipt : m_receipts) {
        for (const auto& folder : receipt->folders())
            folderIDs.insert(folder->id());
    }
    return folderIDs;
}

void BulkEditor::rebuildAdditions()
{
    delete m_additions;
    m_additions = new BulkEditorAdditions(
        m_model, selectionTypes(), selectionFolderIDs(),
        core::AppSettings::flag(core::ReturnTracking::showsKey, m_model.defaults()), m_additionsSlot);
    m_additionsSlot->layout()->addWidget(m_additions);
}

} // namespace qb::ui
