#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace qb::ui {

// Whether the person's changes are on disk. Every save that must happen at
// once goes through save(); a failed one is never dropped: its context is
// listed for a later retry, its text kept for the alerts, and the first
// failure after a clean state asks the library window to show its alert.
// Work that no context holds yet and that could not be written (files taken
// in while the disk was full) is held here the same way. While anything is
// unsaved it is tried again every retryInterval() without a word, so that
// it is saved once there is room again.
// GUI thread only.
class SaveStatus : public QObject {
    Q_OBJECT

public:
    using Saver = std::function<objectstore::StoreStatus(objectstore::ModelContext&)>;

    static SaveStatus& shared();

    // `saver` writes a context to its store; by default it saves it.
    explicit SaveStatus(Saver saver = {});

    // Saves `context` when it has changes. A failure is kept (its text in
    // failure()) until a later save of that context succeeds.
    objectstore::StoreStatus save(objectstore::ModelContext& context);

    // Saves every listed context again, after clearing the failure and the
    // alert: one that fails again is listed again and raises the alert.
    void retryUnsaved();
    // Retries, then tells whether nothing is left unsaved.
    bool allSavedAfterRetry();

    // `owner` holds work that could not be written, for `failure`; `retry`
    // tries to write it again, calling holdUnsaved() again (with the new
    // failure) when that fails and releaseUnsaved() when it is written. A
    // second hold of one owner replaces the first. It counts as unsaved, as
    // a context does, until released or until the owner goes.
    void holdUnsaved(QObject& owner, const QString& failure, std::function<void()> retry);
    void releaseUnsaved(QObject& owner);

    // How long the quiet retries wait after a failure, and between them.
    static constexpr std::chrono::seconds defaultRetryInterval{30};
    std::chrono::milliseconds retryInterval() const;
    void setRetryInterval(std::chrono::milliseconds interval);
    // Whether the quiet retries are scheduled (while anything is unsaved).
    bool isRetrying() const { return retryTimer_.isActive(); }

    // The text of the latest failure; empty while nothing is unsaved.
    QString failure() const { return failure_; }
    bool hasFailures() const { return !unsaved_.empty() || !held_.empty(); }
    bool isUnsaved(const objectstore::ModelContext& context) const;

    // Whether the save alert is asked for; the alert writes false back.
    bool showsAlert() const { return showsAlert_; }
    void setShowsAlert(bool shows);

    // A context that goes away is no longer retried.
    void forget(objectstore::ModelContext& context);

Q_SIGNALS:
    void failureChanged();
    void showsAlertChanged();

private:
    struct Held {
        QPointer<QObject> owner;
        std::function<void()> retry;
    };

    void record(objectstore::ModelContext& context, const objectstore::StoreStatus& status);
    void recordFailure(const QString& text);
    // The failure is cleared once nothing is left unsaved.
    void clearIfAllSaved();
    void setFailure(const QString& failure);
    // Saves and retries what is listed, leaving the alert as it is.
    void retryQuietly();
    void dropGoneOwners();

    Saver saver_;
    // Each context at most once, in the order their saves failed.
    std::vector<objectstore::ModelContext*> unsaved_;
    // Each owner at most once, in the order they were held.
    std::vector<Held> held_;
    QString failure_;
    bool showsAlert_ = false;
    QTimer retryTimer_;
};

} // namespace qb::ui
