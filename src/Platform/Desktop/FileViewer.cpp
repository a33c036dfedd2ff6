#include "Platform/Desktop/FileViewer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcFileViewer, "qb.desktop.fileviewer")

namespace qb::desktop {

namespace {

FileViewer::Opener& replacement()
{
    static FileViewer::Opener opener;
    return opener;
}

std::chrono::milliseconds& window()
{
    static std::chrono::milliseconds current{8000};
    return current;
}

void tell(const FileViewer::Failed& failed, FileViewer::Failure failure)
{
    if (failed)
        failed(failure);
}

} // namespace

std::chrono::milliseconds FileViewer::failureWindow()
{
    return window();
}

bool FileViewer::open(const QUrl& file, Failed failed)
{
    if (!file.isLocalFile() || !QDir::isAbsolutePath(file.toLocalFile())) {
        tell(failed, Failure::notLocal);
        return false;
    }
    if (const Opener& opener = replacement()) {
        if (opener(file))
            return true;
        tell(failed, Failure::noProgram);
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        qCWarning(lcFileViewer) << "xdg-open is not installed: files cannot be opened";
        tell(failed, Failure::noOpener);
        return false;
    }
    // No parent: a viewer that xdg-open runs in its place may outlive every
    // window, and a QProcess kills its program when deleted. It deletes
    // itself once xdg-open ends; one still running at quit is left to run.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({QDir::cleanPath(file.toLocalFile())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    QObject::connect(
        process, &QProcess::finished, process,
        [process, failed, started, within = failureWindow()](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && code == 0)
                return;
            // 3: no program for the kind. Any other failure is xdg-open's
            // own only soon after it started: where it waits for the
            // viewer, a viewer closed or stopped later ends it with the
            // viewer's status, after the person has seen the file.
            const bool early = started->elapsed() < within.count();
            qCInfo(lcFileViewer) << "xdg-open ended with exit code" << code
                                 << (early ? "" : "after the viewer ran");
            if (code == 3 || early)
                tell(failed, Failure::noProgram);
        });
    started->start();
    process->start();
    if (!process->waitForStarted(5000)) {
        qCWarning(lcFileViewer) << "xdg-open could not be started:" << process->errorString();
        delete process;
        tell(failed, Failure::noOpener);
        return false;
    }
    return true;
}

FileViewer::ScopedOpener::ScopedOpener(Opener opener)
    : previous_(std::exchange(replacement(), std::move(opener)))
{}

FileViewer::ScopedOpener::~ScopedOpener()
{
    replacement() = std::move(previous_);
}

FileViewer::ScopedFailureWindow::ScopedFailureWindow(std::chrono::milliseconds window)
    : previous_(std::exchange(qb::desktop::window(), window))
{}

FileViewer::ScopedFailureWindow::~ScopedFailureWindow()
{
    qb::desktop::window() = previous_;
}

} // namespace qb::desktop
