#pragma once

#include "UpdateCheck.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QDBusServiceWatcher;

namespace qb::updates {

// The system's package manager as this application's software-update
// framework, through PackageKit's D-Bus service on `bus` (the system bus in
// the application). The updater starts at once: from then on
// canCheckForUpdates says whether a check can start now (the service is
// there or can be started, the package manager is not locked by other
// work, and no check of ours runs) and follows every change of that.
//
// A check refreshes the package lists and then looks among the updates for
// a newer version of `package`; its answer comes in checkFinished. Showing
// and installing the update are the desktop's software centre's.
//
// Main thread only.
class PackageUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    PackageUpdater(const QDBusConnection& bus, const QString& package, QObject* parent = nullptr);
    ~PackageUpdater() override;

    bool canCheckForUpdates() const { return canCheck_; }
    bool isChecking() const { return checking_; }
    // Starts a check; nothing happens while none can start.
    void checkForUpdates();

    static const QString service;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const qb::updates::UpdateCheck& check);

private Q_SLOTS:
    // Of the package manager and of the transaction under way.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void transactionPackage(uint info, const QString& packageId, const QString& summary);
    void transactionPackages(const QDBusMessage& message);
    void transactionError(uint code, const QString& details);
    void transactionFinished(uint exit, uint runtime);

private:
    enum class Step { none, refreshing, lookingForUpdates };

    void readState();
    void updateCanCheck();
    void startTransaction(Step step);
    void transactionCreated(const QDBusObjectPath& path);
    void leaveTransaction();
    void finish(const UpdateCheck& check);

    QDBusConnection bus_;
    QString package_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool present_ = false;
    bool locked_ = false;
    bool checking_ = false;
    bool canCheck_ = false;
    Step step_ = Step::none;
    QString transaction_;
    QString error_;
    QString newest_;
};

} // namespace qb::updates
