/*
 * Shows the state of a manual backup held by the model: a progress sheet while it works, then an
 * alert with the outcome. The model's change signal drives apply(), which compares that state with
 * the windows now open and opens or closes what differs. Dismissing the alert clears the state in
 * the model.
 */
#include "ManualBackupFeedback.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace qb::ui {

namespace {

// Stays until the backup is over: Escape and closing do nothing.
class BackupProgressSheet final : public QDialog {
public:
    // CustomizeWindowHint with only the title hint asks for a title bar without a close button.
    explicit BackupProgressSheet(QWidget* parent)
        : QDialog(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("manualBackupSheet"));
        setWindowModality(Qt::WindowModal);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(12);
        auto* indicator = new QProgressBar(this);
        // An empty range makes the bar a busy indicator, as there are no steps to count.
        indicator->setRange(0, 0);
        indicator->setTextVisible(false);
        indicator->setFixedSize(28, 8);
        row->addWidget(indicator, 0, Qt::AlignVCenter);
        row->addWidget(ScreenStyle::plainLabel(ManualBackupFeedback::tr("Backing up your library…"), this), 1,
                       Qt::AlignVCenter | Qt::AlignLeading);
        setFixedWidth(320);
    }

    // Goes straight to QDialog::done(), since reject() is disabled below and close() would be
    // ignored.
    void finish() { QDialog::done(Accepted); }

    // QDialog turns Escape into a call of this.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

// The first apply() catches a backup that was already under way or over before the connection was
// made.
ManualBackupFeedback::ManualBackupFeedback(LibraryModel& model, QWidget& window)
    : QObject(&window)
    , model_(model)
    , window_(window)
{
    connect(&model_, &LibraryModel::manualBackupChanged, this, &ManualBackupFeedback::apply);
    apply();
}

void ManualBackupFeedback::apply()
{
    const std::optional<ManualBackup>& backup = model_.manualBackup();
    const bool working = backup && backup->state == ManualBackup::State::working;
    // Only a BackupProgressSheet is ever put into sheet_ here, which the cast relies on. Clearing
    // the pointer at once lets the next backup open a new sheet while the old one awaits deletion.
    if (!working && sheet_) {
        static_cast<BackupProgressSheet*>(sheet_.data())->finish();
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (!backup || working) {
        if (alert_)
            alert_->close();
    }
    // A repeated signal during the same backup finds sheet_ set and opens nothing more.
    if (working && !sheet_) {
        auto* sheet = new BackupProgressSheet(&window_);
        sheet_ = sheet;
        sheet->open();
        return;
    }
    // From here on there is an outcome and no alert yet, so a repeated signal does not stack a
    // second one.
    if (!backup || working || alert_)
        return;
    const bool done = backup->state == ManualBackup::State::done;
    // A short window title: the command's name; what happened is the message.
    auto* alert = new QMessageBox(done ? QMessageBox::Information : QMessageBox::Warning, tr("Back Up Now"),
                                  done ? tr("Backup made") : tr("The backup could not be made"),
                                  QMessageBox::Ok, &window_);
    alert->setObjectName(QStringLiteral("manualBackupAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(
        done ? tr("Backups you make yourself are kept until you delete them. They are listed "
                  "in Settings > Backups, where you can restore one.")
             : backup->failure);
    // An error's words are shown as they stand.
    ScreenStyle::showPlainTexts(*alert);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The pointer is cleared first, so an apply() that follows from the model's change finds no
    // alert to close.
    connect(alert, &QDialog::finished, this, [this] {
        alert_ = nullptr;
        model_.setManualBackup(std::nullopt);
    });
    alert_ = alert;
    // Returns at once, unlike exec(); the answer arrives through the finished handler above.
    alert->open();
}

} // namespace qb::ui
