#include "BackupsSettings.h"

#include "BackupCoordinator.h"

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
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
}

QString receiptsText(qint64 count)
{
    return BackupsSettings::tr("%1 receipts", nullptr, static_cast<int>(count))
        .arg(ScreenStyle::locale().toString(count));
}

// One row of the list: the date over the kind, the count at the end.
QWidget* backupRow(const BackupsSettings::Backup& backup)
{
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
    actions.chooseFolder = [](QWidget* parent, std::function<void(const QString&)> chosen) {
        auto* dialog = new QFileDialog(parent);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, tr("Restore"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& folder) {
            if (!folder.isEmpty())
                chosen(folder);
        });
        dialog->open();
    };
    return actions;
}

BackupsSettings::BackupsSettings(BackupCoordinator& coordinator, QWidget* folderCopies,
                                 foundation::Defaults& defaults, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_defaults(defaults)
    , m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    if (folderCopies)
        column->addWidget(folderCopies);

    auto* automaticSection = new QGroupBox(this);
    auto* automaticColumn = new QVBoxLayout(automaticSection);
    m_automatic = new QCheckBox(tr("Back up automatically every day"), automaticSection);
    m_automatic->setChecked(m_coordinator.automatic());
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_coordinator.setAutomatic(on); });
    automaticColumn->addWidget(m_automatic);
    auto* note =
        ScreenStyle::wrappingLabel(tr("Backups stay on this computer: one for each of the last 7 days and "
                                      "each of the 4 weeks before. Backups you make yourself are kept "
                                      "until you delete them."),
                                   automaticSection);
    makeCaption(note);
    automaticColumn->addWidget(note);
    column->addWidget(automaticSection);

    auto* backupsSection = new QGroupBox(tr("Backups"), this);
    auto* backupsColumn = new QVBoxLayout(backupsSection);
    m_empty = ScreenStyle::plainLabel(tr("No backups yet."), backupsSection);
    ScreenStyle::setSecondary(m_empty);
    backupsColumn->addWidget(m_empty);
    m_list = new QListWidget(backupsSection);
    m_list->setObjectName(QStringLiteral("backupsList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumHeight(160);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_rebuilding)
            return;
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        m_selection = selected.isEmpty()
                          ? std::nullopt
                          : std::optional<QString>(selected.front()->data(Qt::UserRole).toString());
        refreshState();
    });
    backupsColumn->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_backUpNow = new QPushButton(tr("Back Up Now"), backupsSection);
    connect(m_backUpNow, &QPushButton::clicked, this, [this] { m_coordinator.backUpNow(); });
    buttons->addWidget(m_backUpNow);
    m_working = new QProgressBar(backupsSection);
    m_working->setRange(0, 0);
    m_working->setTextVisible(false);
    m_working->setFixedSize(28, 8);
    buttons->addWidget(m_working, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_reveal = new QPushButton(tr("Show in Files"), backupsSection);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (m_actions.reveal)
            m_actions.reveal(m_selection.value_or(m_coordinator.folder()));
    });
    buttons->addWidget(m_reveal);
    m_restore = new QPushButton(tr("Restore…"), backupsSection);
    connect(m_restore, &QPushButton::clicked, this, &BackupsSettings::confirmRestore);
    buttons->addWidget(m_restore);
    m_restoreFromFile = new QPushButton(tr("Restore from File…"), backupsSection);
    connect(m_restoreFromFile, &QPushButton::clicked, this, &BackupsSettings::chooseBackupToRestore);
    buttons->addWidget(m_restoreFromFile);
    backupsColumn->addLayout(buttons);
    column->addWidget(backupsSection, 1);

    m_errorRow = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(4, 0, 4, 0);
    errorLayout->addWidget(
        ScreenStyle::symbolLabel(u"exclamationmark.triangle", 16, ScreenStyle::orange(), m_errorRow), 0,
        Qt::AlignTop);
    m_error = ScreenStyle::wrappingLabel(QString(), m_errorRow);
    m_error->setObjectName(QStringLiteral("backupError"));
    errorLayout->addWidget(m_error, 1);
    column->addWidget(m_errorRow);

    connect(&m_coordinator, &BackupCoordinator::backupsChanged, this, &BackupsSettings::rebuildList);
    connect(&m_coordinator, &BackupCoordinator::isWorkingChanged, this, &BackupsSettings::refreshState);
    connect(&m_coordinator, &BackupCoordinator::lastErrorChanged, this, &BackupsSettings::refreshState);
    connect(&m_coordinator, &BackupCoordinator::automaticChanged, this,
            [this] { m_automatic->setChecked(m_coordinator.automatic()); });
    rebuildList();
}

void BackupsSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_coordinator.refresh();
}

void BackupsSettings::setSelection(std::optional<QString> path)
{
    m_selection = std::move(path);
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
    if (syncsWithICloud && !isLibraryFile)
        text +=
            QStringLiteral("\n") +
            tr("iCloud sync is turned off on this computer, so the restored library does not mix with what "
               "is in iCloud.");
    return text;
}

QString BackupsSettings::fileConfirmationText(const QString& folderName)
{
    return tr("Tallyworth will restart and replace the library with the backup “%1”. The current library is "
              "backed up first.")
        .arg(folderName);
}

void BackupsSettings::rebuildList()
{
    m_rebuilding = true;
    m_list->clear();
    for (const Backup& backup : m_coordinator.backups()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, backup.path);
        QWidget* row = backupRow(backup);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // The selection is a path, so it outlives a new listing.
        if (m_selection == backup.path)
            item->setSelected(true);
    }
    m_rebuilding = false;
    refreshState();
}

void BackupsSettings::refreshState()
{
    const bool working = m_coordinator.isWorking();
    m_empty->setVisible(m_coordinator.backups().isEmpty());
    m_backUpNow->setEnabled(!working);
    m_working->setVisible(working);
    m_restore->setEnabled(m_selection.has_value());
    const std::optional<QString>& error = m_coordinator.lastError();
    m_errorRow->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

void BackupsSettings::confirmRestore()
{
    m_confirming.reset();
    for (const Backup& backup : m_coordinator.backups()) {
        if (backup.path == m_selection) {
            m_confirming = backup;
            break;
        }
    }
    // A selection that is no longer listed asks nothing.
    if (!m_confirming || m_question)
        return;
    // Only a library that a cloud holds has sync to speak of.
    const bool syncs =
        core::CloudSync::syncsWithICloud(m_defaults) && core::CloudSync::hasContainerEntitlement();
    askToRestore(confirmationText(*m_confirming, syncs, m_coordinator.isLibraryFile()),
                 [this](bool confirmed) {
                     const std::optional<Backup> backup = std::exchange(m_confirming, std::nullopt);
                     if (confirmed && backup)
                         m_coordinator.restore(backup->path);
                 });
}

void BackupsSettings::chooseBackupToRestore()
{
    if (!m_actions.chooseFolder || m_question)
        return;
    m_actions.chooseFolder(this, [self = QPointer<BackupsSettings>(this)](const QString& folder) {
        if (self)
            self->restoreChosen(folder);
    });
}

void BackupsSettings::restoreChosen(const QString& folder)
{
    if (m_question)
        return;
    askToRestore(fileConfirmationText(QFileInfo(QDir::cleanPath(folder)).fileName()),
                 [this, folder](bool confirmed) {
                     if (confirmed)
                         m_coordinator.restoreFromFile(folder);
                 });
}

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
    question->addButton(tr("Cancel"), QMessageBox::RejectRole);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::finished, this, [question, restore, answered = std::move(answered)] {
        answered(question->clickedButton() == restore);
    });
    m_question = question;
    question->open();
}

} // namespace qb::ui
