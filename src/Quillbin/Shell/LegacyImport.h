#pragma once

#include "LibraryCommands.h"

#include "Quillbin/Startup/ImportRun.h"
#include "Quillbin/Startup/LegacyImportRun.h"

#include "QBLegacyImport/Predecessor/LegacySource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QWidget;

namespace qb::objectstore {
class ModelContainer;
}
namespace qb::ui {
class LibraryModel;
}

namespace qb::app {

// File > Import Quillbin 2 Library… once the folder is chosen: the import of
// a predecessor library, merged into one open library. It belongs to that
// library (a child of its model, of which the process has one per library),
// not to the window it was asked from: closing that window leaves it
// running, and its outcome is told over a window that is still there.
//
// One import at a time into one library, from whatever window: while the
// library's `importProgress` is set (by this import or a Paperless one) no
// other starts. The list's footer follows the receipts as they come.
// Destroyed early (its library closing), it stops between batches and waits
// for the run. GUI thread only.
class LegacyImport : public ImportRun {
    Q_OBJECT

public:
    using Tell = std::function<void(QWidget* parent, const LibraryCommands::Message&)>;
    // The window to tell the outcome over, asked when the run has ended.
    using TellOver = std::function<QWidget*()>;

    // Starts the run into the library of `model`, unless an import into it
    // is under way: then nothing starts and the answer is none.
    static LegacyImport* start(ui::LibraryModel& model, LegacyImportRunner runner,
                               legacyimport::LegacySource source, QString supportFolder, Tell tell,
                               TellOver tellOver);
    // The import running into the library of `model`, if any.
    static LegacyImport* running(const ui::LibraryModel& model);

    // What an import already under way into a library answers another.
    static LibraryCommands::Message busyMessage();
    // The outcome of a run, as it is told.
    static LibraryCommands::Message outcomeMessage(const LegacyImportResult& result, bool stopped);

    ~LegacyImport() override;

    void stop() override;
    bool isStopping() const { return cancel_; }

Q_SIGNALS:
    // The run ended and its outcome was told; the object goes next.
    void ended();

private:
    LegacyImport(ui::LibraryModel& model, Tell tell, TellOver tellOver);
    void finished(LegacyImportResult result);

    QPointer<ui::LibraryModel> model_;
    // Held here too, so that the last reference to the store never goes on
    // the run's thread.
    std::shared_ptr<objectstore::ModelContainer> container_;
    Tell tell_;
    TellOver tellOver_;
    std::atomic_bool cancel_ = false;
    std::thread worker_;
};

} // namespace qb::app
