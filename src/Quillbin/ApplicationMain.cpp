#include "Platform/Desktop/FileManager.h"
#include "Platform/Desktop/Relaunch.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCapture/Attachments/OriginalNames.h"
#include "QBExtraction/Reading/FileNameReading.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBUI/Capture/ReaderFileParser.h"
#include "QBUI/Capture/TextReadAhead.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/Translations.h"
#include "Quillbin/Settings/AppLanguage.h"
#include "Quillbin/Shell/ApplicationPlatform.h"
#include "Quillbin/Shell/QuillbinApp.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The files named on the command line: every argument that is no option,
// and everything after "--". `--setting` takes the next argument with it.
QStringList fileArguments(const QStringList& arguments)
{
    QStringList files;
    bool onlyFiles = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!onlyFiles && argument == QLatin1String("--")) {
            onlyFiles = true;
        } else if (!onlyFiles && argument == QLatin1String("--setting")) {
            ++i;
        } else if (onlyFiles || !argument.startsWith(u'-')) {
            files.append(argument);
        }
    }
    return qb::desktop::SingleInstance::absolutePaths(files, QDir::currentPath());
}

} // namespace

// The application, once `tallyworth` has found it is not a command for
// agents: what main() of the whole program would be.
extern "C" __attribute__((visibility("default"))) int tallyworthApplicationMain(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QStringList files = fileArguments(arguments);
    // Started for an agent: no window until someone asks for one.
    const bool hidden = arguments.contains(QStringLiteral("--hidden"));

    // A running instance takes the files and comes to the front.
    if (qb::desktop::SingleInstance::sendFiles(files, 5000))
        return 0;

    // What earlier runs left in the temporary folders, before anything asks
    // for a temporary file.
    qb::capture::AttachmentActions::removeTemporaryFiles();
    // Readers work in the background: while they take every core the
    // window still gets one at once, and their own extra threads go lower
    // still. They share the application's session, where nice values
    // weigh against each other; against other programs they keep the
    // session's share.
    qb::extraction::ReaderPool::lowerSharedPriority(qb::extraction::ReaderPool::backgroundNiceness);
    // Pictures and page counts of files from outside come from reader
    // processes; this process never parses them.
    qb::capture::FileParser::install(
        std::make_shared<qb::ui::ReaderFileParser>(qb::extraction::ReaderPool::shared()));
    // Files leaving under their original name keep it only when the reader
    // of names finds it descriptive.
    qb::capture::OriginalNames::install(&qb::extraction::FileNameReading::isDescriptive);
    // `--setting key=value` pairs override settings for this run only.
    for (const QString& problem : qb::foundation::Defaults::standard().applyArguments(arguments))
        std::fprintf(stderr, "%s\n", qPrintable(problem));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyworth"));
    QApplication::setApplicationVersion(QStringLiteral(QB_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tallyworth"));
    // The language chosen in Settings, else the person's; dates and numbers
    // follow it.
    qb::ui::Translations::useLanguage(application, qb::app::AppLanguages::code(qb::app::AppLanguages::current(
                                                       qb::foundation::Defaults::standard())));

    qb::app::ApplicationPlatform platform;
    switch (platform.listen()) {
    case qb::desktop::SingleInstance::ListenResult::anotherInstance:
        // Another launch won the race to the socket: hand the files to it.
        return qb::desktop::SingleInstance::sendFiles(files, 5000) ? 0 : 1;
    case qb::desktop::SingleInstance::ListenResult::failed:
    case qb::desktop::SingleInstance::ListenResult::listening:
        break;
    }

    int status = 0;
    {
        auto environment = qb::app::LibraryBootstrap::Environment::standard();
        platform.installHooks(environment);
        qb::app::QuillbinApp app(std::move(environment), platform.forApp());
        platform.connect(app);
        if (!hidden || !files.isEmpty())
            app.openFiles(files);
        // For the launch figures: the first turn of the event loop, with the
        // window on screen.
        QTimer::singleShot(0, &app, [&app] {
            qCInfo(qb::app::lcStartup, "window shown: %s",
                   qb::app::LibraryBootstrap::kindName(app.bootstrap().state().kind));
        });
        platform.scheduleLaunchChecks(app);
        status = QApplication::exec();
    }
    // Pictures being drawn, texts read ahead and other background reads
    // finish before the statics they use go.
    qb::ui::TextReadAhead::finishAll();
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    qb::capture::AttachmentActions::preparingThreads().waitForDone();
    // Settings changed as the windows went (their frames, column widths)
    // are written before the process ends; a failure is logged.
    (void)qb::foundation::Defaults::standard().flush();
    // And what this run wrote, now that it quits.
    qb::capture::AttachmentActions::removeTemporaryFiles();
    return status;
}
