#pragma once

#include "LibraryPrinting.h"
#include "PrintedPages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace qb::ui {

class LibraryModel;
class PrintProgressSheet;

// One print of a library window's receipts, from the print command until
// its pages have gone to the printer.
//
// Made on the GUI thread, it takes there only what the list shows (the
// report's texts and columns, the selected ids or the list's filter:
// LibraryPrinting::options and request). A worker reads the receipts again
// on a context of its own and lays the report out on the shared printer's
// paper, behind a progress sheet whose Cancel stops it. The print dialog
// then asks for the printer, and a worker draws the pages on it (laying
// them out again first when the paper was changed). A failure is told in an
// alert over the window, never passed for a printout.
//
// One print runs at a time (see isRunning): the shared printer is drawn on
// by one thread only. The job is a child of its window and deletes itself
// once finished; closing the window ends it (pages being drawn are still
// drawn). GUI thread only.
class PrintJob : public QObject {
    Q_OBJECT

public:
    enum class Stage { preparing, choosingPrinter, printing, finished };
    enum class Outcome { printed, cancelled, failed };

    // Requires: isRunning() is false.
    PrintJob(LibraryModel& model, QWidget* window);
    ~PrintJob() override;

    Stage stage() const { return stage_; }
    // The sheet over the window while preparing or printing; none otherwise.
    PrintProgressSheet* progressSheet() const;

    // Stops the print while the report is read or laid out: nothing is
    // printed and the job finishes as cancelled. Ignored once pages are
    // drawn, and in the print dialog (its own Cancel ends the job there).
    void cancel();

    // Whether a print is under way, from its command until its last page is
    // drawn (also when its window has closed meanwhile).
    static bool isRunning();

    // What the alert over the window says when a print fails.
    static QString failureText();
    static QString readFailureDetail(const QString& reason);
    static QString drawFailureDetail();
    // The alert, window-modal over `window` and deleted when closed; not
    // yet shown.
    static QMessageBox* failureAlert(QWidget* window, const QString& detail);

Q_SIGNALS:
    void stageChanged(qb::ui::PrintJob::Stage stage);
    // Once, when the job ends: printed, cancelled (also a dialog cancelled)
    // or failed (after the alert is shown).
    void finished(qb::ui::PrintJob::Outcome outcome);

private:
    struct Progress;
    struct Prepared;
    struct Printed;
    class InUse;

    void startPreparing(LibraryModel& model);
    void prepared(Prepared result);
    void choosePrinter();
    void startPrinting();
    void printed(Printed result);
    void showProgress();
    void showSheet();
    void closeSheet();
    void fail(const QString& detail);
    void finish(Outcome outcome);
    void setStage(Stage stage);

    QPointer<QWidget> window_;
    // Held from the command until the job ends; the drawing work holds its
    // own until the last page is drawn.
    std::shared_ptr<InUse> inUse_;
    LibraryPrinting::Options options_;
    std::optional<LibraryPrinting::Report> report_;
    std::optional<PrintedPages> pages_;
    // Where the pictures of a one-receipt report are read from.
    std::shared_ptr<objectstore::ModelContainer> container_;
    // Shared with the worker of the current stage.
    std::shared_ptr<Progress> progress_;
    QPointer<PrintProgressSheet> sheet_;
    QTimer poll_;
    Stage stage_ = Stage::preparing;
};

} // namespace qb::ui
