/*
 * Renders an e-mail in a helper process, so that the web engine runs outside the application. The
 * raw message goes to the helper's standard input, the PDF comes back on its standard output, and
 * its standard error goes to the log. render() only starts this; the exit, a failed start and the
 * time limit are signals that meet in one closure, which gives a single outcome. They need a
 * running event loop in the calling thread.
 */
#include "EmailRenderProcess.h"

#include "Platform/Foundation/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace qb::capture::EmailRenderProcess {

QString executablePath()
{
    return foundation::files::helperExecutable("TALLYWORTH_EMAIL_RENDERER", "tallyworth-email-renderer");
}

namespace {

Q_LOGGING_CATEGORY(lcRenderer, "com.marrowfen.Quillbin.Email.Renderer")

// The renderer's own words (what it says of itself and what the web engine
// reports) go to the application's log; a flood of them is cut short.
constexpr int loggedLines = 40;

QString failureText(int exitCode)
{
    switch (ExitCode(exitCode)) {
    // Asked for when the helper reported success but its output did not begin as a PDF.
    case ExitCode::rendered:
        return QCoreApplication::translate("EmailRenderProcess", "the renderer wrote no PDF");
    case ExitCode::unreadable:
        return QCoreApplication::translate("EmailRenderProcess", "the message could not be read");
    case ExitCode::timedOut:
        return QCoreApplication::translate("EmailRenderProcess", "the page did not finish loading in time");
    case ExitCode::loadFailed:
        return QCoreApplication::translate("EmailRenderProcess", "the page failed to load");
    case ExitCode::printFailed:
        return QCoreApplication::translate("EmailRenderProcess", "the page gave no PDF");
    }
    // A status the enumeration does not name matches no case and ends up here. The switch has no
    // default label, so a compiler can still warn when a new case is left out.
    return QCoreApplication::translate("EmailRenderProcess", "the renderer ended with status %1")
        .arg(exitCode);
}

void logRendererOutput(const QByteArray& output)
{
    int logged = 0;
    for (const QByteArray& line : output.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Only lines with text count. The 41st is replaced by the notice and ends the loop, so one
        // run logs at most 41 entries.
        if (++logged > loggedLines) {
            qCInfo(lcRenderer) << "the renderer said more; the rest is left out";
            return;
        }
        qCInfo(lcRenderer).noquote() << QString::fromUtf8(trimmed);
    }
}

} // namespace

void render(const QByteArray& rawMessage, bool allowsWebImages, double width, QObject* context,
            std::function<void(foundation::Result<QByteArray, QString>)> done,
            std::chrono::milliseconds limit)
{
    using Outcome = foundation::Result<QByteArray, QString>;
    // Owned by the context: gone with it, killing the renderer.
    auto* process = new QProcess(context);
    // A child of the process, so it goes with it and cannot fire afterwards.
    auto* timer = new QTimer(process);
    // Shared, because the closure is copied into several connections and each copy must see the
    // same flag.
    auto finished = std::make_shared<bool>(false);
    auto finish = [process, finished, done = std::move(done)](Outcome outcome) {
        if (*finished)
            return;
        *finished = true;
        // The kill below would make the process emit finished(); cutting its signals first keeps
        // that from coming back as a crash.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waits up to a second for the process to end, so that its last words can still be
            // read and it is not deleted while running.
            process->waitForFinished(1000);
        }
        logRendererOutput(process->readAllStandardError());
        process->deleteLater();
        done(std::move(outcome));
    };
    // The context going first takes the renderer with it, unheard.
    QObject::connect(context, &QObject::destroyed, process, [process, finished] {
        *finished = true;
        // QObject emits destroyed() before it deletes its children, so the process can still be
        // used here.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    });
    process->setProgram(executablePath());
    // The number is written with a dot, whatever the person's locale, and with six significant
    // digits: 595.2756 becomes "595.276".
    QStringList arguments{QStringLiteral("--width"), QString::number(width)};
    if (allowsWebImages)
        arguments << QStringLiteral("--web-images");
    process->setArguments(arguments);
    // The PDF must stay free of log text, which merged channels would mix into it.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The renderer's words go to the log through ours.
    process->setReadChannel(QProcess::StandardOutput);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [finish, process](QProcess::ProcessError error) {
            // Other errors are left to the handler below: after a crash finished() follows, but
            // after a failed start it does not.
            if (error == QProcess::FailedToStart)
                finish(Outcome(QCoreApplication::translate("EmailRenderProcess",
                                                           "the renderer %1 could not be started: %2")
                                   .arg(process->program(), process->errorString())));
        });
    QObject::connect(process, &QProcess::finished, process,
                     [finish, process](int exitCode, QProcess::ExitStatus status) {
                         const QByteArray pdf = process->readAllStandardOutput();
                         // The crash is checked first because the exit code means nothing after
                         // one. A success status alone is not enough: the output must also begin
                         // with the PDF signature.
                         if (status == QProcess::CrashExit)
                             finish(Outcome(QCoreApplication::translate("EmailRenderProcess",
                                                                        "the renderer ended unexpectedly")));
                         else if (exitCode != int(ExitCode::rendered) || !pdf.startsWith("%PDF-"))
                             finish(Outcome(failureText(exitCode)));
                         else
                             finish(Outcome(pdf));
                     });
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [finish] {
        finish(Outcome(QCoreApplication::translate("EmailRenderProcess", "the renderer took too long")));
    });
    // The limit counts from here and so includes the helper's start as well as the rendering.
    timer->start(limit);
    process->start(QIODevice::ReadWrite);
    // A large message goes through the pipe as the renderer reads it.
    process->write(rawMessage);
    // The channel closes only after the queued message has been written. The helper then sees the
    // end of its input.
    process->closeWriteChannel();
}

} // namespace qb::capture::EmailRenderProcess
