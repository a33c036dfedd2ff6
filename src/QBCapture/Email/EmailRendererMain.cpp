// The e-mail rendering process: reads one message on standard input, writes
// its PDF to standard output. The application starts one per message, so the
// web engine (its start-up, and the hostile page it shows) stays out of the
// application's process and its GUI thread.
//
//   tallyworth-email-renderer --width POINTS [--web-images]
//
// Exit status: 0 with the PDF written; 2 for a message that does not parse;
// 3, 4 and 5 for a page that timed out, failed to load or gave no PDF.

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Email/EmailPDF.h"
#include "QBCapture/Email/EmailRenderProcess.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(lcRenderer, "com.marrowfen.Quillbin.Email")

using qb::capture::EmailPDF::Failure;
using qb::capture::EmailRenderProcess::ExitCode;

ExitCode exitCodeOf(Failure failure)
{
    switch (failure) {
    case Failure::timedOut:
        return ExitCode::timedOut;
    case Failure::loadFailed:
        return ExitCode::loadFailed;
    case Failure::printFailed:
        return ExitCode::printFailed;
    }
    return ExitCode::loadFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // Never a window: nothing here is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What this process says goes to the application's log: the web
    // engine's account of how it starts is left out.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "qt.webenginecontext.debug=false"));
    qb::capture::EmailPDF::registerScheme();
    if (qb::capture::EmailPDF::allowRunningAsRoot())
        qCWarning(lcRenderer) << "running as root: Chromium's sandbox is off for this renderer; the page "
                                 "still loads only what the request interceptor allows, in this process "
                                 "apart from the application";
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    double width = 720;
    bool webImages = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--width") && i + 1 < arguments.size())
            width = arguments[++i].toDouble();
        else if (arguments[i] == QLatin1String("--web-images"))
            webImages = true;
    }
    if (!(width >= 100 && width <= 4000))
        width = 720;

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return int(ExitCode::unreadable);
    const QByteArray raw = input.read(qb::capture::EmailRenderProcess::maximumMessageSize + 1);
    if (raw.size() > qb::capture::EmailRenderProcess::maximumMessageSize)
        return int(ExitCode::unreadable);
    const auto message = qb::capture::EmailMessage::parse(raw);
    if (!message)
        return int(ExitCode::unreadable);

    qb::capture::EmailPDF::renderRetryingWithoutImages(
        *message, webImages, width, [](qb::capture::EmailPDF::Outcome outcome) {
            if (!outcome.ok()) {
                std::fprintf(stderr, "%s\n", qPrintable(outcome.error().detail));
                QCoreApplication::exit(int(exitCodeOf(outcome.error().failure)));
                return;
            }
            QFile output;
            const QByteArray& pdf = outcome.value();
            if (!output.open(stdout, QIODevice::WriteOnly) || output.write(pdf) != pdf.size() ||
                !output.flush()) {
                QCoreApplication::exit(int(ExitCode::printFailed));
                return;
            }
            QCoreApplication::exit(int(ExitCode::rendered));
        });
    return app.exec();
}
