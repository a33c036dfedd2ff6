#pragma once

#include "Platform/Updates/PackageUpdater.h"
#include "Platform/Updates/UpdateCheck.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QMessageBox;
class QWidget;

namespace qb::app {

// "Check for Updates…": the system's package manager (over the system bus)
// is this application's software-update framework. The updater starts when
// the shared instance is made, at launch; canCheckForUpdates follows the
// package manager's own answer to whether a check can start now, and is
// false until that first answer has come. The desktop's software centre
// installs what a check finds.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static Updater& shared();
    explicit Updater(const QDBusConnection& bus, QObject* parent = nullptr);
    ~Updater() override;

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    updates::PackageUpdater& controller() { return *controller_; }

    // Checks, and shows what the check found in a box window-modal over
    // `parent` when it ends (the parent may be gone by then).
    void checkForUpdates(QWidget* parent);
    // The box for what a check found; it deletes itself when closed. With
    // a newer version it offers to open the software centre (`centre`, a
    // program and its arguments, none when there is none).
    static QMessageBox* showCheck(QWidget* parent, const updates::UpdateCheck& check,
                                  const QStringList& centre);
    // The desktop's software centre at its updates, if one is installed.
    static QStringList softwareCentre();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void checkShown(QMessageBox* box);

private:
    std::unique_ptr<updates::PackageUpdater> controller_;
    bool canCheckForUpdates_ = false;
};

} // namespace qb::app
