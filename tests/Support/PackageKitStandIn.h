/*
 * Runs a helper program against a test's private bus and lets the test drive it. The constructor
 * starts the program and waits for its first line of output; after that the test steers and
 * questions it through D-Bus calls made on one shared interface object. The SessionBus is held by
 * reference, so it must outlive this object.
 */
#pragma once

#include "SessionBus.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace qb::testsupport {

// The package manager's stand-in (tests/Platform/Updates) on a private bus:
// started with `arguments`, ready once it holds the package manager's name.
// Stops when this object goes. Test thread only.
class PackageKitStandIn {
public:
    PackageKitStandIn(SessionBus& bus, const QString& program, const QStringList& arguments)
        : bus_(bus)
    {
        process_.setProgram(program);
        process_.setArguments(QStringList{QStringLiteral("--bus"), bus.address()} + arguments);
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        // Waits for a whole line, so half a word is never compared. A child that exits also ends
        // the loop, and anything but "ready" leaves ready_ false.
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(10000);
        ready_ = process_.readLine().trimmed() == "ready";
    }
    ~PackageKitStandIn() { stop(); }
    PackageKitStandIn(const PackageKitStandIn&) = delete;
    PackageKitStandIn& operator=(const PackageKitStandIn&) = delete;

    bool isReady() const { return ready_; }
    void stop()
    {
        // Nothing to do once the process has ended, as when the destructor follows an explicit
        // stop().
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    void setLocked(bool locked) { control().call(QStringLiteral("SetLocked"), locked); }
    // The transaction methods called so far, in order.
    QStringList calls()
    {
        const QDBusReply<QStringList> reply = control().call(QStringLiteral("Calls"));
        // An empty list means no calls yet, so a failed call gets a marker of its own.
        return reply.isValid() ? reply.value() : QStringList{QStringLiteral("(no answer)")};
    }

private:
    QDBusInterface& control()
    {
        // Made on first use, then kept, so the connection name is registered with the bus once.
        if (!control_)
            control_ = std::make_unique<QDBusInterface>(
                QStringLiteral("org.freedesktop.PackageKit"), QStringLiteral("/StandIn"),
                QStringLiteral("com.marrowfen.tallyworth.PackageKitStandIn"),
                bus_.connect(QStringLiteral("standInControl")));
        return *control_;
    }

    SessionBus& bus_;
    QProcess process_;
    bool ready_ = false;
    std::unique_ptr<QDBusInterface> control_;
};

} // namespace qb::testsupport
