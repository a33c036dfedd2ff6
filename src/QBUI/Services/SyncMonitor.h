#pragma once

#include "SyncEvent.h"

#include "QBCore/Transfer/SyncLog.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qb::ui {

// Watches the cloud mirroring of the main library and makes it visible:
// whether a step runs and since when, the last success, the account's
// status, the network, and the one sentence to show about the last failed
// step. Every notable event becomes a line of the sync log. After changes
// arrive from elsewhere it merges the duplicates they made (5 s after the
// last change) and runs the remote-change action. On request it runs the
// cloud check for the settings window and the diagnostics.
//
// The platform's notices reach it through the handle...() calls; it starts
// at creation and needs no stop. GUI thread; changed() follows every
// observed field, told only when a value really changed.
class SyncMonitor : public QObject {
    Q_OBJECT

public:
    // What the monitor uses of the world, so that tests can give their own.
    struct Environment {
        std::function<foundation::Date()> now;
        // Runs `call` after `delay` on the GUI thread; the returned function
        // cancels it.
        std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> call)>
            schedule;
        // The account status code, or none when the request failed; answers
        // on the GUI thread.
        std::function<void(std::function<void(std::optional<int>)> answer)> accountStatus;
        // The cloud check's report (30 s time-out); answers on the GUI thread.
        std::function<void(std::function<void(QString)> answer)> cloudReport;
        // Saves the main context after a merge.
        std::function<void(objectstore::ModelContext&)> save;
        std::function<bool()> lowPowerMode;
        std::optional<QString> version;
        std::optional<QString> build;
        QString system;

        // The application's: the clock, timers, the platform's cloud
        // database (asked off the GUI thread) and the shared save status.
        static Environment standard();
    };

    static constexpr std::chrono::milliseconds mergeDelay{5000};
    static constexpr double stalledAfterSeconds = 180;

    SyncMonitor(std::shared_ptr<objectstore::ModelContainer> container, core::SyncLog& log,
                std::function<void()> onRemoteChange, Environment environment = Environment::standard(),
                QObject* parent = nullptr);
    ~SyncMonitor() override;

    bool isSyncing() const { return isSyncing_; }
    const std::optional<foundation::Date>& syncingSince() const { return syncingSince_; }
    const std::optional<foundation::Date>& lastProgress() const { return lastProgress_; }
    const std::optional<foundation::Date>& lastSync() const { return lastSync_; }
    const std::optional<QString>& problem() const { return problem_; }
    const std::optional<int>& accountStatus() const { return accountStatus_; }
    bool isChecking() const { return isChecking_; }
    const std::optional<QString>& checkResult() const { return checkResult_; }
    const std::optional<QString>& network() const { return network_; }

    // The platform's notices.
    void handleSyncEvent(const SyncEvent& event);
    void storeChangedRemotely();
    void accountChanged() { refreshAccountStatus(); }
    void powerStateChanged();
    void noteNetworkPath(const NetworkPath& path);

    // Syncing without progress for more than 180 s before `now`.
    bool isStalled(foundation::Date now) const;
    // Runs the cloud check; nothing while one runs.
    void runCheck();
    QStringList diagnosticLines() const;

    static QString accountStatusText(const std::optional<int>& status);
    // The one sentence for the person about a failed step; none without error.
    static std::optional<QString> problemText(const std::optional<core::SyncError>& error);
    static QString networkDescription(const NetworkPath& path);

Q_SIGNALS:
    void changed();

private:
    void mergeDuplicates();
    void refreshAccountStatus();
    void append(const QString& message);
    template <typename T>
    void assign(T& field, T value);

    std::shared_ptr<objectstore::ModelContainer> container_;
    core::SyncLog& log_;
    std::function<void()> onRemoteChange_;
    Environment env_;
    std::function<void()> cancelMerge_;
    // Tells the answers still on their way that the monitor is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool isSyncing_ = false;
    std::optional<foundation::Date> syncingSince_;
    std::optional<foundation::Date> lastProgress_;
    std::optional<foundation::Date> lastSync_;
    std::optional<QString> problem_;
    std::optional<int> accountStatus_;
    bool isChecking_ = false;
    std::optional<QString> checkResult_;
    std::optional<QString> network_;
};

} // namespace qb::ui
