// The other process in the single-instance tests.
//   DesktopTestPeer send PATH...   hands PATH... over; exit 0 when taken, 1 otherwise
//   DesktopTestPeer serve          listens, prints "ready", then prints the
//                                  paths of the first message one a line and exits
//   DesktopTestPeer crash          listens, then ends without closing the socket
#include "Platform/Desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    using qb::desktop::SingleInstance;

    if (mode == QStringLiteral("send"))
        return SingleInstance::sendFiles(arguments.mid(1), 5000) ? 0 : 1;

    SingleInstance instance;
    if (instance.listen() != SingleInstance::ListenResult::listening) {
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        return 2;
    }
    QTextStream out(stdout);
    if (mode == QStringLiteral("crash")) {
        out << "ready\n";
        out.flush();
        std::_Exit(0);
    }
    if (mode != QStringLiteral("serve"))
        return 3;
    const auto print = [&out](const QStringList& paths) {
        for (const QString& path : paths)
            out << path << '\n';
        out << "end\n";
        out.flush();
        QCoreApplication::quit();
    };
    QObject::connect(&instance, &SingleInstance::filesOpened, &app, print);
    QObject::connect(&instance, &SingleInstance::activateRequested, &app, [&] { print({}); });
    // A test that fails before sending leaves no process behind for long.
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(4); });
    out << "ready\n";
    out.flush();
    return app.exec();
}
