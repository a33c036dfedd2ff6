/*
 * Stores the scanner folder's path in the defaults and decides which opened files may go to the
 * Trash. importOpenedFiles() splits files by whether they lie in that folder and gives those
 * inside a receipt ID before they are taken in. When the coordinator reports one by its index,
 * trashIfTaken() checks the folder and the receipt again before the file is moved. The folder
 * panel and the Trash are passed in as functions, so callers can replace them.
 */
#include "ScannerFolder.h"

#include "CaptureCoordinator.h"

#include "Platform/Desktop/Trash.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "QBUI/Shared/ChosenFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>

namespace qb::ui {

Q_LOGGING_CATEGORY(lcScannerFolder, "qb.folderlinks.scanner")

std::optional<QString> ScannerFolder::savedFolder(const foundation::Defaults& defaults)
{
    const std::optional<QString> stored = defaults.text(folderKey.toString());
    // The folder is looked up on disk at each call. While it is missing, for example on an
    // unmounted drive, the answer is none, but the stored path stays and counts again once the
    // folder is back.
    if (!stored || stored->isEmpty() || !QFileInfo(*stored).isDir())
        return std::nullopt;
    return stored;
}

ScannerFolder::Chooser ScannerFolder::standardChooser()
{
    return [](QWidget* parent) -> std::optional<QString> {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QFileDialog dialog(parent,
                           tr("Choose the folder your scanner’s app saves scans to (in ScanSnap Home, the "
                              "profile’s Save to folder)."));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, tr("Choose"));
        startChooser(dialog, ChoiceKind::folders, foundation::Defaults::standard(), documents);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

bool ScannerFolder::chooseFolder(foundation::Defaults& defaults, QWidget* parent, const Chooser& choose)
{
    const std::optional<QString> chosen = choose ? choose(parent) : std::nullopt;
    // An empty chooser counts as a cancelled one. A relative path is refused because its meaning
    // would change with the working directory.
    if (!chosen || chosen->isEmpty() || !QDir::isAbsolutePath(*chosen))
        return false;
    // Cleaning makes "/home/a//Scans/" into "/home/a/Scans".
    defaults.setValue(folderKey.toString(), QDir::cleanPath(*chosen));
    return true;
}

void ScannerFolder::forgetFolder(foundation::Defaults& defaults)
{
    defaults.remove(folderKey.toString());
}

bool ScannerFolder::liesInside(const QString& folder, const QString& file)
{
    QString base = QFileInfo(folder).canonicalFilePath();
    const QString path = QFileInfo(file).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing folder or file is
    // never inside.
    if (base.isEmpty() || path.isEmpty())
        return false;
    // The closing slash makes the prefix end at a whole folder name: "/data/Scans/" does not begin
    // "/data/Scans 2/a.pdf". The root folder already ends with one.
    if (!base.endsWith(u'/'))
        base += u'/';
    return path.startsWith(base, Qt::CaseSensitive);
}

ScannerFolder::Trasher ScannerFolder::standardTrasher()
{
    return [](const QString& path) {
        const QString resolved = QFileInfo(path).canonicalFilePath();
        struct stat info;
        // A missing path, a folder, a pipe or a device ends here with false, before anything is
        // moved.
        if (resolved.isEmpty() || ::lstat(QFile::encodeName(resolved).constData(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            return false;
        const auto moved = desktop::Trash::moveToTrash(resolved);
        if (!moved)
            qCWarning(lcScannerFolder)
                << "a scan that became a receipt stayed in the scanner folder: error" << moved.error().error;
        return moved.ok();
    };
}

void ScannerFolder::importOpenedFiles(const QStringList& files, CaptureCoordinator& capture,
                                      const foundation::Defaults& defaults, Trasher trash)
{
    const std::optional<QString> folder = savedFolder(defaults);
    QStringList others;
    QList<CaptureCoordinator::OpenedFile> inside;
    for (const QString& file : files) {
        // The ID is made here, ahead of the receipt, so that the callback can later ask the
        // library for exactly this file's receipt.
        if (folder && liesInside(*folder, file))
            inside.append({file, QUuid::createUuid()});
        else
            others.append(file);
    }
    if (!others.isEmpty())
        capture.importFiles(others);
    if (inside.isEmpty())
        return;
    const QPointer<CaptureCoordinator> held(&capture);
    // Only the address is kept, so the defaults must outlive the callback; the coordinator is
    // guarded and may go earlier.
    const foundation::Defaults* settings = &defaults;
    capture.takeOpenedFiles(inside, [held, settings, inside, trash = std::move(trash)](qsizetype index) {
        if (held)
            trashIfTaken(inside[index].path, inside[index].receiptID, *held, *settings, trash);
    });
}

bool ScannerFolder::trashIfTaken(const QString& file, const QUuid& receiptID,
                                 const CaptureCoordinator& capture, const foundation::Defaults& defaults,
                                 const Trasher& trash)
{
    // The folder is read afresh because it may have been changed or forgotten since the file was
    // opened; the file then stays.
    const std::optional<QString> folder = savedFolder(defaults);
    if (!folder || !liesInside(*folder, file) || !capture.holdsReceipt(receiptID))
        return false;
    // Without a trasher nothing is moved and the answer is false.
    return trash && trash(file);
}

} // namespace qb::ui
