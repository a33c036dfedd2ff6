#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qb::core {
class SyncLog;
}

namespace qb::ui {
class SyncMonitor;
}

namespace qb::app {

// One line of the main library's cloud sync state, as its monitor has it:
// the account problem, else the last failure, else the running sync (or
// the warning that it stalled, looked at again every 15 seconds), else the
// wait for the first sync, else when it last synced. It follows every
// change of the monitor. GUI thread only; the monitor must outlive it.
class SyncStatusView : public QWidget {
    Q_OBJECT

public:
    explicit SyncStatusView(ui::SyncMonitor& monitor, QWidget* parent = nullptr);

    // The text shown now.
    QString text() const;
    // Works the line out again.
    void refresh();

private:
    ui::SyncMonitor& monitor_;
    QLabel* icon_;
    QLabel* text_;
    QTimer stallTimer_;
};

// "Check iCloud Sync" and "Restart Sync" with the result of the last check.
// Restart writes its line to the sync log, then restarts the application
// through `relaunch` (which saves first). GUI thread only; the monitor and
// the log must outlive it.
class SyncCheckView : public QWidget {
    Q_OBJECT

public:
    SyncCheckView(ui::SyncMonitor& monitor, core::SyncLog& log, std::function<void()> relaunch,
                  QWidget* parent = nullptr);

    QPushButton* checkButton() const { return check_; }
    QPushButton* restartButton() const { return restart_; }
    QLabel* resultLabel() const { return result_; }

    void restartSync();
    // "Restart Sync chosen", with ", syncing for N min" while a sync runs.
    static QString restartLine(const ui::SyncMonitor& monitor, double nowSeconds);

private:
    void refresh();

    ui::SyncMonitor& monitor_;
    core::SyncLog& log_;
    std::function<void()> relaunch_;
    QPushButton* check_;
    QPushButton* restart_;
    QWidget* checking_;
    QLabel* result_;
    QLabel* hint_;
};

} // namespace qb::app
