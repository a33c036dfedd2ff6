#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <functional>

// The real executable on a display of its own, in a fresh home: what the
// tests that start `tallyworth` as a person or an agent would share.
namespace qb::testsupport {

// Runs the event loop until `done` answers true; false when `timeoutMs`
// passed first.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// An Xvfb server (1400x900, no TCP) for as long as the object lives.
class VirtualDisplay {
public:
    ~VirtualDisplay() { stop(); }

    // Ends the server; what runs on the display goes with it.
    void stop()
    {
        if (xvfb_.state() == QProcess::NotRunning)
            return;
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }

    // The display's name (":N"); empty with `why` set when it did not start.
    QString start(QString* why)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = QStringLiteral("Xvfb is missing: ./dev installs it (package xvfb)");
            return {};
        }
        // The server writes the number of the display it took to fd 1.
        xvfb_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
        waitUntil([&] { return xvfb_.canReadLine() || xvfb_.state() == QProcess::NotRunning; }, 20'000);
        const QByteArray number = xvfb_.readLine().trimmed();
        if (number.isEmpty()) {
            *why = QStringLiteral("Xvfb did not start");
            return {};
        }
        return QStringLiteral(":") + QString::fromLatin1(number);
    }

private:
    QProcess xvfb_;
};

// Makes the XDG folders of a fresh home in `home` (the runtime folder
// 0700) and gives the environment that points a process at them and at
// `display`, with no session bus and no platform override.
inline QProcessEnvironment freshHome(const QTemporaryDir& home, const QString& display)
{
    for (const char* folder : {"run", ".config", ".local/share", ".cache"})
        QDir().mkpath(home.filePath(QLatin1String(folder)));
    ::chmod(QFile::encodeName(home.filePath(QStringLiteral("run"))).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

} // namespace qb::testsupport
