#pragma once

#include <QObject>

#include <functional>

namespace qb::ui {
class LibraryModel;
}

namespace qb::app {

// An import from another program's library running into one open library:
// a child of that library's model, so that it lives as long as the library,
// whichever window asked for it. GUI thread only.
class ImportRun : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks the run to end: it stops after the batch under way (what was
    // saved stays) and goes once it has told its outcome.
    virtual void stop() = 0;

    // Whether an import runs into the library of `model`.
    static bool isImporting(const ui::LibraryModel& model);
    // Asks every import into the library of `model` to stop; `stopped` runs
    // on the GUI thread once none runs any more (at once when none did),
    // unless `context` has gone.
    static void stopAll(ui::LibraryModel& model, QObject* context, std::function<void()> stopped);
};

} // namespace qb::app
