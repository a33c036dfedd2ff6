#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qb::testsupport {

// A private D-Bus session bus for one test, started by dbus-run-session. The
// bus lives as long as the child that dbus-run-session runs, which prints the
// address and then waits for its standard input to close: when this object
// goes, or the test process dies, the bus goes with it.
//
// Tools run through run() (gdbus, dbus-send) see only this bus. The event
// loop turns while they run, so that services of this process answer them.
// Needs a QCoreApplication. Test thread only.
class SessionBus {
public:
    SessionBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-run-session"));
        m_daemon.setArguments({QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running)
            m_daemon.waitForReadyRead(10000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~SessionBus()
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.closeWriteChannel();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
    }

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }

    // A connection of this process to the bus, under `name`.
    QDBusConnection connect(const QString& name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

    struct Output {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs `program` with `arguments` against this bus, turning the event
    // loop until it ends (at most 30 s).
    Output run(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        tool.setProcessEnvironment(environment);
        QSignalSpy finished(&tool, &QProcess::finished);
        tool.start(program, arguments);
        if (!tool.waitForStarted(10000))
            return {};
        if (finished.isEmpty() && !finished.wait(30000)) {
            tool.kill();
            tool.waitForFinished(5000);
            return {};
        }
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()),
                QString::fromUtf8(tool.readAllStandardError())};
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace qb::testsupport
