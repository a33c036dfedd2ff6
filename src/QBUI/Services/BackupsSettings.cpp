/*
 * Shows the backups of one library and lets the person make, reveal and restore them. The buttons
 * and the checkbox only call the coordinator, and its signals bring the result back: a changed
 * list rebuilds the rows, while a changed working state or error goes through refreshState(),
 * where a rebuild ends too. The selection is kept as a backup's path, not as a row, so that it can
 * be matched again after each rebuild. Restoring from the list and restoring from a chosen folder
 * meet in askToRestore(), and the coordinator hears of either only once the person has confirmed.
 */
#include "BackupsSettings.h"

#include "BackupCoordinator.h"

#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Storage/CloudSync.h"

#include "Platform/Desktop/FileManager.h"
#include "Platform/Foundation/DateFormat.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

void makeCaption(QLabel* label)
{
    ScreenStyle::setSecondary(label);
    QFont caption = label->font();
    // Scales the size the label has now, so 10 points become 8.5; a second call on the same label
    // would shrink it again.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
}

QString receiptsText(qint64 count)
{
    // The count goes in twice: as an int it only picks the plural form, while the number shown is
    // the full 64-bit value written by the locale.
    return BackupsSettings::tr("%1 receipts", nullptr, static_cast<int>(count))
        .arg(ScreenStyle::locale().toString(count));
}

// One row of the list: the date over the kind, the count at the end.
QWidget* backupRow(const BackupsSettings::Backup& backup)
{
    // Made without a parent: the list takes the row over in setItemWidget(), and the layouts hand
    // the labels to the row.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 3, 8, 3);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(ScreenStyle::plainLabel(BackupsSettings::dateText(backup)));
    auto* kind = ScreenStyle::plainLabel(BackupsSettings::kindLabel(backup.info.kind));
    makeCaption(kind);
    column->addWidget(kind);
    layout->addLayout(column);
    layout->addStretch(1);
    auto* count = ScreenStyle::plainLabel(receiptsText(backup.info.receiptCount));
    count->setObjectName(QStringLiteral("backupReceiptCount"));
    // Digits of equal width keep the counts of different rows in line.
    count->setFont(ScreenStyle::tabularDigits(count->font()));
    ScreenStyle::setSecondary(count);
    layout->addWidget(count, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

BackupsSettings::Actions BackupsSettings::Actions::standard()
{
    Actions actions;
    actions.reveal = [](const QString& path) { desktop::FileManager::reveal({path}); };
    // Answers through `chosen` after this call has returned; a cancelled dialog calls nothing.
    actions.chooseFolder = [](QWidget* parent, std::function<void(const QString&)> chosen) {
        auto* dialog = new QFileDialog(parent);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, tr("Restore"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        startChooser(*dialog, ChoiceKind::backups);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& folder) {
            if (!folder.isEmpty())
                chosen(folder);
        });
        dialog->open();
    };
    return actions;
}

// The coordinator is referred to, not owned, and must outlive this widget. The sections come
// before the connections and the first rebuildList(), because refreshState() touches widgets from
// each part of the page, the error row included.
BackupsSettings::BackupsSettings(BackupCoordinator& coordinator, QWidget* folderCopies,
                                 foundation::Defaults& defaults, Actions actions, QWidget* parent)
    : QWidget(parent)
    , coordinator_(coordinator)
    , defaults_(defaults)
    , actions_(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    // May be null, and the page then starts with the automatic section.
    if (folderCopies)
        column->addWidget(folderCopies);

    QWidget* automaticSection = makeAutomaticSection();
    column->addWidget(automaticSection);

    QWidget* backupsSection = makeBackupsSection();
    column->addWidget(backupsSection, 1);

    errorRow_ = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(4, 0, 4, 0);
    errorLayout->addWidget(
        ScreenStyle::symbolLabel(u"exclamationmark.triangle", 16, ScreenStyle::orange(), errorRow_), 0,
        Qt::AlignTop);
    error_ = ScreenStyle::wrappingLabel(QString(), errorRow_);
    error_->setObjectName(QStringLiteral("backupError"));
    errorLayout->addWidget(error_, 1);
    column->addWidget(errorRow_);

    connect(&coordinator_, &BackupCoordinator::backupsChanged, this, &BackupsSettings::rebuildList);
    connect(&coordinator_, &BackupCoordinator::isWorkingChanged, this, &BackupsSettings::refreshState);
    connect(&coordinator_, &BackupCoordinator::lastErrorChanged, this, &BackupsSettings::refreshState);
    // This does not loop with the toggled handler. If setAutomatic(false) is called elsewhere, the
    // box is unchecked, its handler calls setAutomatic(false) once more, and the coordinator finds
    // the value unchanged and emits nothing.
    connect(&coordinator_, &BackupCoordinator::automaticChanged, this,
            [this] { automatic_->setChecked(coordinator_.automatic()); });
    rebuildList();
}

QWidget* BackupsSettings::makeAutomaticSection()
{
    auto* automaticSection = new QGroupBox(this);
    auto* automaticColumn = new QVBoxLayout(automaticSection);
    automatic_ = new QCheckBox(tr("Back up automatically every day"), automaticSection);
    // Set before the handler is connected, so that building the page does not write the setting.
    automatic_->setChecked(coordinator_.automatic());
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { coordinator_.setAutomatic(on); });
    automaticColumn->addWidget(automatic_);
    auto* note =
        ScreenStyle::wrappingLabel(tr("Backups stay on this computer: one for each of the last 7 days and "
                                      "each of the 4 weeks before. Backups you make yourself are kept "
                                      "until you delete them."),
                                   automaticSection);
    makeCaption(note);
    automaticColumn->addWidget(note);
    return automaticSection;
}

QWidget* BackupsSettings::makeBackupsSection()
{
    auto* backupsSection = new QGroupBox(tr("Backups"), this);
    auto* backupsColumn = new QVBoxLayout(backupsSection);
    empty_ = ScreenStyle::plainLabel(tr("No backups yet."), backupsSection);
    ScreenStyle::setSecondary(empty_);
    backupsColumn->addWidget(empty_);
    list_ = new QListWidget(backupsSection);
    list_->setObjectName(QStringLiteral("backupsList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(160);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // Clearing the list and marking a row again in rebuildList() also change the selection.
        // Without this check the clearing would empty selection_ before the new rows could be
        // compared with it.
        if (rebuilding_)
            return;
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        selection_ = selected.isEmpty()
                         ? std::nullopt
                         : std::optional<QString>(selected.front()->data(Qt::UserRole).toString());
        refreshState();
    });
    backupsColumn->addWidget(list_, 1);

    QHBoxLayout* buttons = makeButtons(*backupsSection);
    backupsColumn->addLayout(buttons);
    return backupsSection;
}

QHBoxLayout* BackupsSettings::makeButtons(QWidget& backupsSection)
{
    auto* buttons = new QHBoxLayout;
    // Disabled by refreshState() while a backup is made; a request that still arrives then is
    // queued by the coordinator, not dropped.
    backUpNow_ = new QPushButton(tr("Back Up Now"), &backupsSection);
    connect(backUpNow_, &QPushButton::clicked, this, [this] { coordinator_.backUpNow(); });
    buttons->addWidget(backUpNow_);
    working_ = new QProgressBar(&backupsSection);
    // An empty range makes the bar a busy indicator, as the coordinator reports no progress, only
    // whether it is working.
    working_->setRange(0, 0);
    working_->setTextVisible(false);
    working_->setFixedSize(28, 8);
    buttons->addWidget(working_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    reveal_ = new QPushButton(tr("Show in Files"), &backupsSection);
    connect(reveal_, &QPushButton::clicked, this, [this] {
        // With nothing selected, the folder that holds the backups is shown instead.
        if (actions_.reveal)
            actions_.reveal(selection_.value_or(coordinator_.folder()));
    });
    buttons->addWidget(reveal_);
    restore_ = new QPushButton(tr("Restore…"), &backupsSection);
    connect(restore_, &QPushButton::clicked, this, &BackupsSettings::confirmRestore);
    buttons->addWidget(restore_);
    restoreFromFile_ = new QPushButton(tr("Restore from File…"), &backupsSection);
    connect(restoreFromFile_, &QPushButton::clicked, this, &BackupsSettings::chooseBackupToRestore);
    buttons->addWidget(restoreFromFile_);
    return buttons;
}

void BackupsSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Backups may have come or gone on disk while the page was hidden. The coordinator signals
    // only when the list differs, so an unchanged one keeps its rows.
    coordinator_.refresh();
}

// The path need not be listed: no row is marked then, but the path is kept and its row is marked
// if a later listing has it.
void BackupsSettings::setSelection(std::optional<QString> path)
{
    selection_ = std::move(path);
    rebuildList();
}

QString BackupsSettings::kindLabel(core::LibraryBackup::Kind kind)
{
    switch (kind) {
    case core::LibraryBackup::Kind::automatic:
        return tr("Automatic");
    case core::LibraryBackup::Kind::manual:
        return tr("Made by you");
    case core::LibraryBackup::Kind::beforeRestore:
        return tr("Saved before a restore");
    }
    // Reached only by a value outside the three kinds.
    return {};
}

QString BackupsSettings::dateText(const Backup& backup)
{
    return foundation::formatDate(backup.info.createdAt.toDateTime(), u"yMMMdjmm");
}

QString BackupsSettings::confirmationText(const Backup& backup, bool syncsWithICloud, bool isLibraryFile)
{
    const qint64 count = backup.info.receiptCount;
    QString text = tr("Tallyworth will restart and replace the library with this backup (%1 receipts). The "
                      "current library is backed up first.",
                      nullptr, static_cast<int>(count))
                       .arg(ScreenStyle::locale().toString(count));
    // The same condition as in the coordinator, which turns sync off after a restore request only
    // for the main library. For a library file the sentence would be untrue, even with sync on.
    if (syncsWithICloud && !isLibraryFile)
        text +=
            QStringLiteral("\n") +
            tr("iCloud sync is turned off on this computer, so the restored library does not mix with what "
               "is in iCloud.");
    return text;
}

// Gives no receipt count, unlike the text for a listed backup: only the folder's name is known
// here, and the coordinator verifies the contents after the person has confirmed.
QString BackupsSettings::fileConfirmationText(const QString& folderName)
{
    return tr("Tallyworth will restart and replace the library with the backup “%1”. The current library is "
              "backed up first.")
        .arg(folderName);
}

void BackupsSettings::rebuildList()
{
    rebuilding_ = true;
    list_->clear();
    for (const Backup& backup : coordinator_.backups()) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, backup.path);
        QWidget* row = backupRow(backup);
        // The list does not take a row's height from its widget, so the item has to be told.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        // The selection is a path, so it outlives a new listing.
        if (selection_ == backup.path)
            item->setSelected(true);
    }
    // Lowered only after the last row is marked; from here on, selection changes are the person's
    // own.
    rebuilding_ = false;
    refreshState();
}

// Sets each widget anew from the coordinator and selection_, so it can be called at any time and
// in any order with the signals.
void BackupsSettings::refreshState()
{
    const bool working = coordinator_.isWorking();
    empty_->setVisible(coordinator_.backups().isEmpty());
    backUpNow_->setEnabled(!working);
    working_->setVisible(working);
    restore_->setEnabled(selection_.has_value());
    const std::optional<QString>& error = coordinator_.lastError();
    errorRow_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
}

void BackupsSettings::confirmRestore()
{
    // Looked up again by path, because the question needs the receipt count, which selection_
    // lacks. The backup is copied, since the coordinator's list may be replaced while the question
    // is open.
    confirming_.reset();
    for (const Backup& backup : coordinator_.backups()) {
        if (backup.path == selection_) {
            confirming_ = backup;
            break;
        }
    }
    // A selection that is no longer listed asks nothing.
    if (!confirming_ || question_)
        return;
    // Only a library that a cloud holds has sync to speak of.
    const bool syncs =
        core::CloudSync::syncsWithICloud(defaults_) && core::CloudSync::hasContainerEntitlement();
    askToRestore(confirmationText(*confirming_, syncs, coordinator_.isLibraryFile()), [this](bool confirmed) {
        // Emptied whatever the answer, so that a cancelled backup is not left behind for a later
        // question.
        const std::optional<Backup> backup = std::exchange(confirming_, std::nullopt);
        if (confirmed && backup)
            coordinator_.restore(backup->path);
    });
}

void BackupsSettings::chooseBackupToRestore()
{
    if (!actions_.chooseFolder || question_)
        return;
    // The chooser answers later, when this page may already be gone; the guarded pointer is null
    // then and the choice is dropped.
    actions_.chooseFolder(this, [self = QPointer<BackupsSettings>(this)](const QString& folder) {
        if (self)
            self->restoreChosen(folder);
    });
}

void BackupsSettings::restoreChosen(const QString& folder)
{
    // Checked again, as a question may have been opened while the chooser was up.
    if (question_)
        return;
    // A trailing slash would leave the name empty: “/data/June/” is cleaned to “/data/June”, which
    // gives “June”. The coordinator still gets the path as it was chosen.
    askToRestore(fileConfirmationText(QFileInfo(QDir::cleanPath(folder)).fileName()),
                 [this, folder](bool confirmed) {
                     if (confirmed)
                         coordinator_.restoreFromFile(folder);
                 });
}

// Returns at once; `answered` is called when the question closes, with true only for the restore
// button.
void BackupsSettings::askToRestore(const QString& informative, std::function<void(bool confirmed)> answered)
{
    // A short window title; the question is the message.
    auto* question = new QMessageBox(QMessageBox::Warning, tr("Restore Backup"), tr("Restore this backup?"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("restoreQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(informative);
    // A folder's name is shown as it stands.
    ScreenStyle::showPlainTexts(*question);
    QPushButton* restore = question->addButton(tr("Restore and Restart"), QMessageBox::DestructiveRole);
    // As the only button with the reject role, it also stands for Escape and for closing the
    // window, so both count as no.
    question->addButton(tr("Cancel"), QMessageBox::RejectRole);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Compares the button itself, since the result code of a message box with custom buttons has
    // no fixed meaning. Deletion on close is deferred, so both pointers are still valid here.
    connect(question, &QDialog::finished, this, [question, restore, answered = std::move(answered)] {
        answered(question->clickedButton() == restore);
    });
    // Both ways to restore look at this before asking, which keeps a second question from opening
    // over the first.
    question_ = question;
    question->open();
}

} // namespace qb::ui
