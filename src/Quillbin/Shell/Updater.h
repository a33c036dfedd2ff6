#pragma once

#include <QObject>
#include <QString>

namespace qb::app {

// "Check for Updates…": on this system the package manager installs
// updates, so a check always can start and says where updates come from;
// the application installs nothing itself.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static Updater& shared();

    bool canCheckForUpdates() const { return true; }
    // What the command tells the person.
    QString checkForUpdates() const;

Q_SIGNALS:
    void canCheckForUpdatesChanged();
};

} // namespace qb::app
