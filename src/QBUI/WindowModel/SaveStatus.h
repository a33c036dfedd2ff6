#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace qb::ui {

// Whether the person's changes are on disk. Every save that must happen at
// once goes through save(); a failed one is never dropped: its context is
// listed for a later retry, its text kept for the alerts, and the first
// failure after a clean state asks the library window to show its alert.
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

    // The text of the latest failure; empty while nothing is unsaved.
    QString failure() const { return failure_; }
    bool hasFailures() const { return !unsaved_.empty(); }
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
    void record(objectstore::ModelContext& context, const objectstore::StoreStatus& status);
    void setFailure(const QString& failure);

    Saver saver_;
    // Each context at most once, in the order their saves failed.
    std::vector<objectstore::ModelContext*> unsaved_;
    QString failure_;
    bool showsAlert_ = false;
};

} // namespace qb::ui
