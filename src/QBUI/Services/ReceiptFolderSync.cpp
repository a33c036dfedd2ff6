/*
 * Decides when the chosen folder of copies is brought up to date, and lets only one background job
 * at a time, a run or a batch of marks, work on the manifest. Requests go through schedule to one
 * timer, whose timeout calls run. What arrives during a job is kept in runAgain_ or the waiting
 * lists and picked up when the job ends. The workers get copies of what they need and touch none
 * of these members. The stored setting, not folder_, decides whether copies are on.
 */
#include "ReceiptFolderSync.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ChosenFiles.h"

#include "QBExport/Folder/ReceiptFolderManifest.h"
#include "QBExport/Folder/ReceiptFolderWriter.h"

#include "QBCapture/Attachments/FolderIntake.h"

#include "QBCore/Storage/SupportFolder.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include <limits>

namespace qb::ui {

Q_LOGGING_CATEGORY(lcFolderCopies, "com.marrowfen.Quillbin.FolderCopies")

namespace {

using Writer = exporting::ReceiptFolderWriter;
using RunResult = std::optional<foundation::Result<Writer::Outcome, Writer::Failure>>;

QString failureText(Writer::Failure failure)
{
    switch (failure) {
    case Writer::Failure::unreachable:
        return QStringLiteral("the folder could not be opened");
    case Writer::Failure::fetch:
        return QStringLiteral("the library's receipts could not be read");
    case Writer::Failure::save:
        return QStringLiteral("the manifest could not be saved");
    }
    return {};
}

} // namespace

ReceiptFolderSync::Environment ReceiptFolderSync::Environment::standard()
{
    // Sets only the two dialogs. The manifest path, the reachability test and the mark writer stay
    // empty, and their defaults are filled in where they are used.
    Environment environment;
    environment.chooseFolder = [](QWidget* parent) -> std::optional<QString> {
        QFileDialog dialog(
            parent, ReceiptFolderSync::tr("Choose a folder on this computer for a copy of every receipt."));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, ReceiptFolderSync::tr("Choose"));
        startChooser(dialog, ChoiceKind::folders);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    environment.showFolderInUse = [](QWidget* parent) {
        std::unique_ptr<QMessageBox> alert(makeFolderInUseAlert(parent));
        alert->exec();
    };
    return environment;
}

QMessageBox* ReceiptFolderSync::makeFolderInUseAlert(QWidget* parent)
{
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("folderInUseAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setText(tr("Choose another folder"));
    alert->setInformativeText(
        tr("Tallyworth already uses this folder, or a folder around or inside it, for the copies of your "
           "receipts, the library or its backups. Using it for both would add the same receipts again and "
           "again."));
    alert->setStandardButtons(QMessageBox::Ok);
    return alert;
}

ReceiptFolderSync::ReceiptFolderSync(std::shared_ptr<objectstore::ModelContainer> container,
                                     foundation::Defaults& defaults, Environment environment, QObject* parent)
    : QObject(parent)
    , container_(std::move(container))
    , defaults_(defaults)
    , environment_(std::move(environment))
{
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &ReceiptFolderSync::run);
}

ReceiptFolderSync::~ReceiptFolderSync()
{
    *alive_ = false;
}

QString ReceiptFolderSync::manifestPath()
{
    const auto support = core::SupportFolder::path();
    // The manifest's folder sits beside the support folder, not in it: for /data/Library the
    // result is /data/Quillbin3/ReceiptFolder.json. Without a support folder the temporary folder
    // is the base.
    const QString base = support.ok() ? QFileInfo(*support).absolutePath() : QDir::tempPath();
    return base + QStringLiteral("/Quillbin3/ReceiptFolder.json");
}

QString ReceiptFolderSync::effectiveManifestPath() const
{
    return environment_.manifestPath.isEmpty() ? manifestPath() : environment_.manifestPath;
}

std::optional<QString> ReceiptFolderSync::storedFolder() const
{
    std::optional<QString> stored = defaults_.text(settingKey);
    // An empty text counts as no folder, so callers need to test only for a value.
    if (stored && stored->isEmpty())
        return std::nullopt;
    return stored;
}

void ReceiptFolderSync::start()
{
    // Done before the check of started_, so a repeated start still takes up a changed setting but
    // does not connect to the saves twice.
    setFolder(storedFolder());
    if (started_)
        return;
    started_ = true;
    // Each save starts the wait afresh, so a burst leads to one run: saves at 0 and 6 seconds give
    // a run at 16. A save soon after start puts off the first run in the same way.
    connect(&objectstore::ContainerChanges::anyContainer(), &objectstore::ContainerChanges::didSave, this,
            [this] { schedule(10.0); });
    schedule(3.0);
}

void ReceiptFolderSync::schedule(double seconds)
{
    if (!storedFolder())
        return;
    // Whole milliseconds, never below zero: 2 seconds with a delayScale of 0.01 give 20.
    pending_.start(std::max(0, static_cast<int>(seconds * 1000 * environment_.delayScale)));
}

void ReceiptFolderSync::run()
{
    // Only a flag, so several requests during a job become one further run.
    if (running_ || marking_) {
        runAgain_ = true;
        return;
    }
    // Read again, as the setting may have changed or gone while the timer waited.
    const std::optional<QString> folder = storedFolder();
    if (!folder)
        return;
    running_ = true;
    setFolder(folder);
    setStatus(Status{Status::Kind::working, 0, 0, {}});
    auto reachable = environment_.reachable;
    if (!reachable)
        reachable = [](const QString& path) { return QFileInfo(path).isDir(); };
    BackgroundWork::runInBackground(
        this, QThread::LowPriority,
        [container = container_, folder = *folder, manifest = effectiveManifestPath(),
         reachable = std::move(reachable)]() -> RunResult {
            // Tested before the writer is made, so an absent folder costs no read of the library.
            if (!reachable(folder))
                return foundation::Result<Writer::Outcome, Writer::Failure>(Writer::Failure::unreachable);
            Writer writer(*container);
            return writer.sync(folder, manifest);
        },
        [this](RunResult result) {
            // An empty result counts as a run and shows as failed. Only an unreachable folder is
            // left out of the count.
            if (!result || result->ok() || result->error() != Writer::Failure::unreachable)
                ++runsStarted_;
            if (!result) {
                setStatus(Status{Status::Kind::failed, 0, 0, {}});
            } else if (result->ok()) {
                setStatus(
                    Status{Status::Kind::done, (*result)->files, (*result)->failed, foundation::Date::now()});
            } else if (result->error() == Writer::Failure::unreachable) {
                setStatus(Status{Status::Kind::unreachable, 0, 0, {}});
            } else {
                qCWarning(lcFolderCopies) << "copies could not be updated:" << failureText(result->error());
                setStatus(Status{Status::Kind::failed, 0, 0, {}});
            }
            if (result && result->ok() && (*result)->failed > 0)
                qCWarning(lcFolderCopies)
                    << (*result)->failed << "files could not be written to the folder of copies";
            // The order counts: applyMarks does nothing while running_ is set, and sets marking_
            // when it starts a job. In that case the waiting run stays in runAgain_ until the
            // marks are done; otherwise it is scheduled here.
            running_ = false;
            applyMarks();
            if (runAgain_ && !marking_) {
                runAgain_ = false;
                schedule(2.0);
            }
            Q_EMIT runFinished();
        });
}

void ReceiptFolderSync::chooseFolder(QWidget* parent)
{
    if (!environment_.chooseFolder)
        return;
    if (const std::optional<QString> chosen = environment_.chooseFolder(parent))
        useFolder(*chosen, parent);
}

bool ReceiptFolderSync::useFolder(const QString& path, QWidget* parent)
{
    // Absolute and without dot parts, so the stored path does not depend on the working folder:
    // /data/a/../b becomes /data/b.
    const QString chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& inUse : otherFolders_ ? otherFolders_() : QStringList()) {
        if (capture::FolderIntake::foldersOverlap(inUse, chosen)) {
            if (environment_.showFolderInUse)
                environment_.showFolderInUse(parent);
            return false;
        }
    }
    // Stored before schedule is called, which reads the setting and would otherwise do nothing for
    // a first choice. If storing fails, the earlier folder stays and no alert is shown.
    if (!defaults_.setValue(settingKey, chosen))
        return false;
    setFolder(chosen);
    schedule(0);
    return true;
}

void ReceiptFolderSync::stop()
{
    pending_.stop();
    defaults_.remove(settingKey);
    setFolder(std::nullopt);
    setStatus(Status{Status::Kind::off, 0, 0, {}});
}

void ReceiptFolderSync::markEdited(const QList<QUuid>& attachments)
{
    // Marks are kept first, whatever is under way. The end of a run applies them; while another
    // batch is being written, applyMarks returns at once and the end of that batch takes them up.
    waitingEdited_ += attachments;
    if (!running_)
        applyMarks();
}

void ReceiptFolderSync::markPurged(const QList<QUuid>& attachments)
{
    waitingPurged_ += attachments;
    if (!running_)
        applyMarks();
}

void ReceiptFolderSync::applyMarks()
{
    if (running_ || marking_ || (waitingEdited_.isEmpty() && waitingPurged_.isEmpty()))
        return;
    marking_ = true;
    auto write = environment_.writeMarks;
    if (!write)
        write = [](const QList<QUuid>& edited, const QList<QUuid>& purged, const QString& path) {
            if (!edited.isEmpty())
                exporting::ReceiptFolder::markEdited(edited, path);
            if (!purged.isEmpty())
                exporting::ReceiptFolder::markPurged(purged, path);
        };
    // std::exchange hands the present marks to the worker and leaves the lists empty, so marks
    // that come during the write collect for the next batch.
    BackgroundWork::runInBackground(
        this, QThread::LowPriority,
        [write = std::move(write), edited = std::exchange(waitingEdited_, {}),
         purged = std::exchange(waitingPurged_, {}), path = effectiveManifestPath()] {
            // Marks are bookkeeping: one that cannot be written is dropped,
            // and the next job still runs.
            (void)foundation::runCatching("Marking the folder of copies",
                                          [&] { write(edited, purged, path); });
            return true;
        },
        [this](bool) {
            // Cleared first, or applyMarks would return at once and leave the new marks waiting.
            marking_ = false;
            // Marks that came meanwhile, then the run that waited for them.
            applyMarks();
            // If another batch has started, the run goes on waiting for that one.
            if (!marking_ && runAgain_) {
                runAgain_ = false;
                schedule(0);
            }
            Q_EMIT marksWritten();
        });
}

void ReceiptFolderSync::setStatus(Status status)
{
    // Equal values send no signal. The time is compared too, so a later run with the same counts
    // is still announced.
    if (status == status_)
        return;
    status_ = status;
    Q_EMIT statusChanged();
}

void ReceiptFolderSync::setFolder(std::optional<QString> folder)
{
    if (folder == folder_)
        return;
    folder_ = std::move(folder);
    Q_EMIT folderChanged();
}

QString ReceiptFolderSync::timeText(foundation::Date at, const QLocale& locale)
{
    // The locale's short time without its seconds.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Removes the separator together with the seconds, so h:mm:ss AP becomes h:mm AP; a format
    // without seconds stays as it is.
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return locale.toString(at.toDateTime().toLocalTime().time(), format);
}

QString ReceiptFolderSync::statusText(const Status& status, const QLocale& locale)
{
    switch (status.kind) {
    case Status::Kind::off:
        return QString();
    case Status::Kind::working:
        return tr("Updating…");
    case Status::Kind::unreachable:
        return tr("The folder can't be reached. Connect its drive, or choose another folder.");
    case Status::Kind::failed:
        return tr("Copies could not be updated");
    case Status::Kind::done: {
        const QString time = timeText(status.at, locale);
        // The plural form is chosen by an int, so a larger count is capped for that purpose alone;
        // the text shows the full number.
        const int files = static_cast<int>(std::min<qint64>(status.files, std::numeric_limits<int>::max()));
        if (status.failedFiles == 0)
            return tr("%1 files. Updated %2.", nullptr, files).arg(locale.toString(status.files), time);
        return tr("%1 files, %2 could not be written. Updated %3.", nullptr, files)
            .arg(locale.toString(status.files), locale.toString(status.failedFiles), time);
    }
    }
    return QString();
}

} // namespace qb::ui
