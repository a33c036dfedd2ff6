/*
 * Runs a print as a chain of stages: a worker reads the receipts and lays them out, the GUI thread
 * asks for a printer, and a second worker draws. Each worker hands its result back to the GUI
 * thread, where a stage check drops an answer that comes after the job has ended. Progress is the
 * state both threads touch, and a timer copies it to the sheet. Whether the print succeeds, fails
 * or is cancelled, the job ends in finish().
 */
#include "PrintJob.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Sheets/PrintProgressSheet.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/Foundation/Worker.h"

#include <QApplication>
#include <QMessageBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include <atomic>

namespace qb::ui {

namespace {

constexpr int userInitiatedPriority = 1;
// Often enough for the bar to move smoothly, seldom enough to cost nothing.
constexpr std::chrono::milliseconds progressInterval(50);

// Atomic because the last share of an InUse may be let go on a worker.
std::atomic<int> printsUnderWay{0};

} // namespace

// Counts one print for as long as a share of it lives. The job and the drawing worker hold the
// same object through a shared_ptr, so the count drops once, when the later of the two lets go.
class PrintJob::InUse {
public:
    InUse() { ++printsUnderWay; }
    ~InUse() { --printsUnderWay; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
};

// What the GUI thread and the worker of a stage share: where the work is
// and whether it may go on. Cancelling and starting to draw exclude each
// other, so a print is never both cancelled and printed.
struct PrintJob::Progress {
    // The state leaves running at most once, for cancelled or for drawing, and neither turns into
    // the other.
    enum State { running, cancelled, drawing };
    std::atomic<int> state{running};
    std::atomic<int> step{int(PrintProgressSheet::Step::reading)};
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> total{0};

    bool cancel()
    {
        // A failed exchange overwrites `expected`, so each call starts from a fresh local. If
        // startDrawing() came first, the state is drawing, the exchange fails and this answers
        // false.
        int expected = running;
        return state.compare_exchange_strong(expected, cancelled);
    }
    bool startDrawing()
    {
        int expected = running;
        return state.compare_exchange_strong(expected, drawing);
    }
    bool isCancelled() const { return state == cancelled; }

    void tell(PrintProgressSheet::Step at, qsizetype doneCount, qsizetype totalCount)
    {
        done = doneCount;
        total = totalCount;
        // Stored last, so whoever sees the new step and then loads the counts finds none older
        // than those told with it.
        step = int(at);
    }
    // Told of each receipt laid out; stops the layout once cancelled.
    PrintedPages::Progress layingOut()
    {
        // Holds a bare `this`: the worker's shared_ptr must keep the Progress alive until the
        // layout returns.
        return [this](qsizetype doneCount, qsizetype totalCount) {
            tell(PrintProgressSheet::Step::layingOut, doneCount, totalCount);
            return !isCancelled();
        };
    }
};

// What the first worker answers. A layout stopped midway still leaves the report filled in, so
// `pages` and not `report` tells whether to go on.
struct PrintJob::Prepared {
    std::optional<QString> failure; // why the receipts couldn't be read
    std::optional<LibraryPrinting::Report> report;
    std::optional<PrintedPages> pages; // none when cancelled
};

// What the drawing worker answers; `drew` stays false unless the drawing ran to its end and
// reported success.
struct PrintJob::Printed {
    bool cancelled = false;
    bool drew = false;
    std::optional<QString> failure; // what was thrown
};

PrintJob::PrintJob(LibraryModel& model, QWidget* window)
    : QObject(window)
    , window_(window)
    , inUse_(std::make_shared<InUse>())
{
    // The timer and inUse_ must be ready before startPreparing(), which starts the timer and the
    // first worker.
    poll_.setInterval(progressInterval);
    connect(&poll_, &QTimer::timeout, this, &PrintJob::showProgress);
    startPreparing(model);
}

// Once pages are being drawn the cancel has no effect: the worker goes on with its own shares of
// the container and of InUse, and isRunning() stays true until it is done.
PrintJob::~PrintJob()
{
    // A window closing ends its print: the worker stops where it can.
    if (progress_)
        progress_->cancel();
    if (sheet_)
        sheet_->finish();
}

PrintProgressSheet* PrintJob::progressSheet() const
{
    return sheet_;
}

bool PrintJob::isRunning()
{
    return printsUnderWay > 0;
}

QString PrintJob::failureText()
{
    return tr("The receipts couldn’t be printed");
}

QString PrintJob::readFailureDetail(const QString& reason)
{
    return tr("They couldn’t be read from the library: %1").arg(reason);
}

QString PrintJob::drawFailureDetail()
{
    return tr("The printer or file chosen in the print dialog couldn’t be written to.");
}

void PrintJob::startPreparing(LibraryModel& model)
{
    // Everything the worker needs is taken now, by value: the window may
    // change its selection or scope while the report is made.
    options_ = LibraryPrinting::options(model);
    LibraryPrinting::Request request = LibraryPrinting::request(model);
    std::shared_ptr<objectstore::ModelContainer> container = model.container();
    const QSizeF paper = LibraryPrinting::reportPaper(model);
    options_.paperSize = paper;
    // Kept for the drawing stage, as the local pointer is moved into the first worker.
    container_ = container;
    progress_ = std::make_shared<Progress>();
    showSheet();
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [container = std::move(container), request = std::move(request), options = options_, paper,
         progress = progress_] {
            Prepared result;
            // An exception comes back as text and is reported like a failed read.
            const auto caught = foundation::runCatching("Preparing a printout", [&] {
                if (progress->isCancelled())
                    return;
                auto read = LibraryPrinting::read(*container, request, options);
                if (!read.ok()) {
                    result.failure = read.error().description();
                    return;
                }
                if (progress->isCancelled())
                    return;
                // Must come before the report is moved out of `read`, which the layout still
                // needs.
                result.pages = PrintedPages::layOut(*read, paper, container.get(), progress->layingOut());
                result.report = std::move(*read);
            });
            if (caught)
                result.failure = *caught;
            return result;
        },
        [this](Prepared result) { prepared(std::move(result)); });
}

void PrintJob::prepared(Prepared result)
{
    // After cancel() the worker still delivers its answer, and the job may not be deleted yet; it
    // must not open the dialog then.
    if (stage_ != Stage::preparing)
        return;
    closeSheet();
    // Tested before the pages: a failure can leave them empty too and would otherwise pass for a
    // cancelled print.
    if (result.failure) {
        fail(readFailureDetail(*result.failure));
        return;
    }
    if (!result.pages) {
        finish(Outcome::cancelled);
        return;
    }
    report_ = std::move(result.report);
    pages_ = std::move(result.pages);
    choosePrinter();
}

void PrintJob::choosePrinter()
{
    setStage(Stage::choosingPrinter);
    QPrinter& printer = LibraryPrinting::sharedPrinter();
    printer.setDocName(options_.title);
    // Until the person picks a paper, the dialog offers the one the report
    // was laid out on: their region's.
    if (!LibraryPrinting::isPaperChosen())
        printer.setPageSize(
            QPageSize(options_.paperSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    auto* dialog = new QPrintDialog(&printer, window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this] {
        // Remembers the paper accepted in the dialog, so the next print isn't set back to the
        // region's.
        LibraryPrinting::paperChosen(PrintedPages::paperOf(LibraryPrinting::sharedPrinter()));
        startPrinting();
    });
    connect(dialog, &QDialog::rejected, this, [this] { finish(Outcome::cancelled); });
    // Returns at once; the job goes on in the two slots above.
    dialog->open();
}

void PrintJob::startPrinting()
{
    if (stage_ != Stage::choosingPrinter)
        return;
    setStage(Stage::printing);
    const QPrinter& printer = LibraryPrinting::sharedPrinter();
    // Pages laid out for other paper are laid out again on the worker,
    // before anything is drawn.
    std::optional<QSizeF> layOutFor;
    if (!pages_->suits(printer))
        layOutFor = PrintedPages::paperOf(printer);
    // A new object for the new stage, starting again as running with a Cancel of its own. Its
    // first step and totals are told before the report and pages are moved into the worker below.
    progress_ = std::make_shared<Progress>();
    if (layOutFor)
        progress_->tell(PrintProgressSheet::Step::layingOut, 0,
                        report_->options.receiptOnly ? 1 : report_->set.receipts.size());
    else
        progress_->tell(PrintProgressSheet::Step::drawing, 0, pages_->pages.size());
    showSheet();
    // The lambda is mutable so that it can replace and release its pages. It copies inUse_ rather
    // than moving it, because the job and the drawing end at different times.
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [pages = std::move(*pages_), report = std::move(*report_), layOutFor, progress = progress_,
         container = container_, inUse = inUse_]() mutable {
            Printed result;
            const auto caught = foundation::runCatching("Printing", [&] {
                if (layOutFor) {
                    std::optional<PrintedPages> again =
                        PrintedPages::layOut(report, *layOutFor, container.get(), progress->layingOut());
                    if (!again) {
                        result.cancelled = true;
                        return;
                    }
                    pages = std::move(*again);
                }
                // The last moment a cancel can win. From here on cancel() is refused and the pages
                // are drawn to the end.
                if (!progress->startDrawing()) {
                    result.cancelled = true;
                    return;
                }
                progress->tell(PrintProgressSheet::Step::drawing, 0, pages.pages.size());
                result.drew = pages.draw(LibraryPrinting::sharedPrinter(), container.get(),
                                         [&progress](qsizetype page, qsizetype count) {
                                             progress->tell(PrintProgressSheet::Step::drawing, page, count);
                                         });
            });
            if (caught)
                result.failure = *caught;
            // Thousands of texts are let go here rather than on the GUI
            // thread, where the work itself ends.
            pages = {};
            report = {};
            // The printer is free once its last page is drawn, before the
            // answer reaches the GUI thread.
            inUse.reset();
            return result;
        },
        [this](Printed result) { printed(std::move(result)); });
    // A moved-from optional still holds a value, so both are emptied explicitly.
    pages_.reset();
    report_.reset();
}

void PrintJob::printed(Printed result)
{
    if (stage_ != Stage::printing)
        return;
    closeSheet();
    // Looked at first, because a cancelled print hasn't drawn either and would otherwise raise the
    // failure alert.
    if (result.cancelled)
        finish(Outcome::cancelled);
    else if (result.failure || !result.drew)
        fail(drawFailureDetail());
    else
        finish(Outcome::printed);
}

void PrintJob::cancel()
{
    if (stage_ != Stage::preparing && stage_ != Stage::printing)
        return;
    // Progress exists in both stages let through above. When the exchange fails, the sheet stays
    // up until printed() closes it.
    if (!progress_->cancel())
        return; // pages are being drawn
    closeSheet();
    finish(Outcome::cancelled);
}

void PrintJob::showSheet()
{
    // The sheet deletes itself on closing and the QPointer then turns null, so a sheet is made
    // only when none is up.
    if (!sheet_) {
        sheet_ = new PrintProgressSheet(window_);
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet_, &PrintProgressSheet::cancelRequested, this, &PrintJob::cancel);
        sheet_->open();
    }
    // Fills the sheet now instead of after the first 50 ms of the timer.
    showProgress();
    poll_.start();
}

void PrintJob::showProgress()
{
    if (sheet_ && progress_)
        sheet_->setProgress(PrintProgressSheet::Step(progress_->step.load()), progress_->done,
                            progress_->total);
}

void PrintJob::closeSheet()
{
    poll_.stop();
    if (sheet_)
        sheet_->finish();
    // Forgotten at once, though the sheet may still be closing, so that the next stage gets a
    // sheet of its own.
    sheet_ = nullptr;
}

QMessageBox* PrintJob::failureAlert(QWidget* window, const QString& detail)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Print"), failureText(), QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("printFailureAlert"));
    alert->setInformativeText(detail);
    // The store's words are shown as they stand.
    ScreenStyle::showPlainTexts(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    return alert;
}

void PrintJob::fail(const QString& detail)
{
    failureAlert(window_, detail)->open();
    QApplication::beep();
    finish(Outcome::failed);
}

void PrintJob::finish(Outcome outcome)
{
    // Lets the first ending win, so finished() is emitted once.
    if (stage_ == Stage::finished)
        return;
    // Let go before the signals, so that a slot asking isRunning() sees this job's share gone. The
    // count still stands while a cancelled worker holds its own.
    inUse_.reset();
    setStage(Stage::finished);
    Q_EMIT finished(outcome);
    // Deferred, since callers further up the stack are still running in this object.
    deleteLater();
}

void PrintJob::setStage(Stage stage)
{
    if (stage_ == stage)
        return;
    stage_ = stage;
    Q_EMIT stageChanged(stage);
}

} // namespace qb::ui
