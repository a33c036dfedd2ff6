/*
 * Runs the import of a predecessor library on a thread of its own and reports back to the model it
 * fills. start() marks the model as importing, then launches the thread; progress and the result
 * return as queued calls, so the model is touched on the GUI thread alone. finished() joins the
 * thread, clears the mark, reloads the model, tells the outcome and deletes the object. The atomic
 * cancel_ is the one signal going the other way, set by stop() and the destructor.
 */
#include "LegacyImport.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBLegacyImport/Predecessor/ImportReport.h"

#include <QLocale>
#include <QMetaObject>

namespace qb::app {

LegacyImport* LegacyImport::start(ui::LibraryModel& model, LegacyImportRunner runner,
                                  legacyimport::LegacySource source, QString supportFolder, Tell tell,
                                  TellOver tellOver)
{
    // The progress value doubles as the lock: it is set below before the thread starts, and
    // finished() clears it.
    if (model.importProgress())
        return nullptr;
    auto* import = new LegacyImport(model, std::move(tell), std::move(tellOver));
    model.setImportProgress(ui::LibraryModel::ImportProgress{0, 0});
    import->container_ = model.container();
    import->worker_ = std::thread([import, runner = std::move(runner), source = std::move(source),
                                   supportFolder = std::move(supportFolder),
                                   container = import->container_] {
        const auto progress = [import](legacyimport::LegacyImporter::Phase phase, qint64 completed,
                                       qint64 total) {
            if (phase != legacyimport::LegacyImporter::Phase::receipts)
                return;
    // This runs on the import's thread. A queued call with `import` as its context is dropped if
    // the object is destroyed first.
    QMetaObject::invokeMethod(
        import,
        [import, completed, total] {
            if (import->model_)
                import->model_->setImportProgress(ui::LibraryModel::ImportProgress{completed, total});
        },
        Qt::QueuedConnection);
};
LegacyImportResult result = runLegacyImport(runner, source, true, legacyimport::LegacyImporter::Mode::merge,
                                            container, progress, import->cancel_, supportFolder);
QMetaObject::invokeMethod(
    import, [import, result = std::move(result)]() mutable { import->finished(std::move(result)); },
    Qt::QueuedConnection);
} // namespace qb::app
);
return import;
}

LegacyImport* LegacyImport::running(const ui::LibraryModel& model)
{
    // Works because the constructor makes the model the parent; no separate register is kept.
    return model.findChild<LegacyImport*>(QString(), Qt::FindDirectChildrenOnly);
}

LegacyImport::LegacyImport(ui::LibraryModel& model, Tell tell, TellOver tellOver)
    : ImportRun(&model)
    , model_(&model)
    , tell_(std::move(tell))
    , tellOver_(std::move(tellOver))
{}

LegacyImport::~LegacyImport()
{
    // The library closes under the run: it stops after its batch.
    cancel_ = true;
    // The thread uses this object's cancel_ and posts to it, so it must end before the members go.
    if (worker_.joinable())
        worker_.join();
}

void LegacyImport::stop()
{
    cancel_ = true;
}

void LegacyImport::finished(LegacyImportResult result)
{
    // Joining first lets the thread's own reference to the container go, so the reset below comes
    // after it.
    if (worker_.joinable())
        worker_.join();
    container_.reset();
    if (model_) {
        model_->setImportProgress(std::nullopt);
        // Receipts saved on the run's own contexts show now.
        model_->reload();
    }
    if (tell_)
        tell_(tellOver_ ? tellOver_() : nullptr, outcomeMessage(result, cancel_));
    Q_EMIT ended();
    deleteLater();
}

LibraryCommands::Message LegacyImport::busyMessage()
{
    return {tr("A library is being imported into this library"),
            tr("One import at a time: wait until it has finished, then import again."), true};
}

LibraryCommands::Message LegacyImport::outcomeMessage(const LegacyImportResult& result, bool stopped)
{
    LibraryCommands::Message message;
    if (result) {
        const legacyimport::ImportReport& report = *result;
        const bool matches = report.allBooksMatch();
        const QLocale locale = ui::ScreenStyle::locale();
        // A result that is present is told as complete or differing even if a stop was asked for;
        // `stopped` matters only when there is none. Each count is passed twice: as a number to
        // choose the plural form and as text in the locale's format.
        message.text =
            matches ? tr("Import complete: everything matches") : tr("Import finished with differences");
        // Two counts, each with its own plural form.
        message.informative = tr("%1 imported, %2.")
                                  .arg(tr("%1 receipts", nullptr, static_cast<int>(report.receiptsImported))
                                           .arg(locale.toString(report.receiptsImported)),
                                       tr("%1 were already in this library", nullptr,
                                          static_cast<int>(report.receiptsAlreadyPresent))
                                           .arg(locale.toString(report.receiptsAlreadyPresent)));
        message.warning = !matches;
        return message;
    }
    message.text = stopped ? tr("The import was stopped") : tr("The import did not finish");
    message.informative =
        stopped ? tr("The receipts brought over so far stay.") : legacyImportErrorText(result.error());
    // Added both after a stop and after an error.
    message.informative += u' ' + tr("Running the import again will complete it.");
    message.warning = true;
    return message;
}

} // namespace qb::app
