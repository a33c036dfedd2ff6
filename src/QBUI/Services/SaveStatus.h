#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QObject>
#include <QString>

#include <vector>

namespace qb::ui {

// Whether the person's changes are on disk. Every save that must happen at
// once goes through save(); a failed one is kept here, so that quitting can
// try it again and warn before changes are lost. GUI thread only.
class SaveStatus : public QObject {
    Q_OBJECT

public:
    static SaveStatus& shared();

    // Saves `context` when it has changes. A failure is kept (with its text
    // in failure()) until a later save of that context succeeds.
    objectstore::StoreStatus save(objectstore::ModelContext& context);

    // Tries every kept failure again; true when nothing is left unsaved.
    bool allSavedAfterRetry();

    // The text of the latest failure still kept; empty when there is none.
    QString failure() const;
    bool hasFailures() const { return !m_failed.empty(); }

    // A context that goes away is no longer retried.
    void forget(objectstore::ModelContext& context);

Q_SIGNALS:
    void failureChanged();

private:
    struct Failed {
        objectstore::ModelContext* context;
        QString text;
    };
    void record(objectstore::ModelContext& context, const objectstore::StoreStatus& status);

    std::vector<Failed> m_failed;
};

} // namespace qb::ui
