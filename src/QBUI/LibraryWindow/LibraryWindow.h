#pragma once

#include "LibraryWindowCommands.h"

#include "QBUI/WindowModel/CSVImportRequest.h"
#include "QBUI/WindowModel/LibraryModelTypes.h"

#include "QBCapture/Attachments/IntakeFile.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QMimeData;
class QSplitter;
class QStackedWidget;

namespace qb::ui {

class CaptureCoordinator;
class DeleteForeverDialog;
class InsightsView;
class RecurringBillsView;
class ProgressSheet;
class ReceiptList;
class WhatsNewView;
class LibraryModel;
class ReceiptActions;
class ListWithPreview;
class LibrarySidebar;
class LibraryToolbar;

// The window a person works in with one open library: the sidebar on the
// leading side and, in the rest, the receipts (with the optional preview
// pane below and the inspector on the trailing side) or the Insights or
// Recurring Bills screen; its toolbar, sheets and alerts. It keeps no state
// of its own: what it shows follows the model's fields, and every control
// writes back into the model or runs the window's receipt actions. It hands
// both to the panels it makes, and presents the sheets their requests on the
// model ask for. Embedded in the scene's window, so each open library has
// its own toolbar and splitters.
class LibraryWindow : public QMainWindow, public LibraryWindowCommands {
    Q_OBJECT

public:
    // Column widths, in points: minimum, ideal, maximum.
    struct ColumnWidths {
        int minimum;
        int ideal;
        int maximum;
    };
    static constexpr ColumnWidths sidebarWidths{200, 250, 320};
    static constexpr ColumnWidths inspectorWidths{280, 320, 420};

    // `actions` are the window's, made beside `model`; both must outlive the
    // window. `capture` may be none: the window then takes no files and
    // never shows the import-problem alert.
    LibraryWindow(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                  QWidget* parent = nullptr);
    ~LibraryWindow() override;

    LibraryModel& model() const { return model_; }
    ReceiptActions& actions() const { return actions_; }
    CaptureCoordinator* capture() const { return capture_; }

    ReceiptList* receiptList() const { return receiptList_; }

    // What the menu bar asks of the window: printing the list.
    LibraryModel* commandsModel() const override { return &model_; }
    bool canPrint() const override;
    void printReceipts() override;
    bool canExport() const override { return true; }
    // Asks for the export sheet through the model's export request.
    void showExportSheet(ExportKind kind) override;
    QList<ColumnChoice> columnChoices() const override;
    // Reads the file for the CSV import sheet on a worker: true, as the
    // window itself tells the person when the file gives no import.
    bool canImportCSV() const override { return true; }
    bool openCSVImport(const QString& path) override;
    bool canFocusSearch() const override { return true; }
    void focusSearch() override;
    // What the detail column shows now, for tests and the screens tool.
    QWidget* detailContent() const;
    QWidget* sidebarColumn() const { return sidebarColumn_; }
    QWidget* inspectorPanel() const { return inspectorPanel_; }
    QWidget* previewPane() const { return previewPane_; }
    QWidget* insightsScreen() const { return insights_; }
    QWidget* recurringBillsScreen() const { return recurringBills_; }
    // The screens while they are shown; none otherwise.
    InsightsView* insightsView() const { return insightsView_; }
    RecurringBillsView* recurringBillsView() const { return billsView_; }
    QWidget* receiptsArea() const { return receiptsArea_; }

    // The desktop's request for a rating of the application. Linux desktops
    // have none, so by default nothing is asked; tests put their own here.
    void setRequestReview(std::function<void()> request) { requestReview_ = std::move(request); }

    // The sheet open for the model's create request, if any.
    QDialog* createSheet() const { return createSheet_; }
    // The progress sheet open while the model's workProgress is set.
    ProgressSheet* progressSheet() const;
    // The export sheet open for the model's export request, if any.
    QDialog* exportSheet() const { return exportSheet_; }
    // The CSV import sheet open for the model's csvImport, if any.
    QDialog* csvImportSheet() const { return csvImportSheet_; }
    // The alert telling how a CSV import ended once its sheet had gone, or
    // why a chosen file gives none.
    QMessageBox* csvImportAlert() const { return csvImportAlert_; }
    LibraryToolbar* toolbar() const { return toolbar_; }
    LibrarySidebar* sidebar() const { return sidebar_; }

    // Whether a drag carries files or e-mail messages the window takes.
    static bool takesDrop(const QMimeData& data);

    // The message of the import-problem alert for these refusals: a line
    // for each reason met, naming its files (with the system's or the
    // renderer's words where they say more).
    static QString rejectedFilesMessage(const QList<capture::IntakeFile::Refusal>& refused);
    // The message of the save-failure alert for the failure's text.
    static QString saveFailureMessage(const QString& failure);

public Q_SLOTS:
    void showRejectedFiles();
    // A move between libraries was refused, or its undo could not be done.
    void showTransferProblem(const QString& message, const QString& informative);
    // Deleting a book, category or tag stopped at a batch that could not be saved.
    void showDeletionProblem(const QString& message, const QString& informative);
    // The save-failure alert: one for all library windows, in the active one
    // (or the first opened), open while the save status asks for it.
    void showSaveFailure();

    // Where Tab goes in the receipts: the sidebar, the list, the
    // inspector's fields top to bottom, the toolbar, and round again.
    // Empty when the keyboard is elsewhere (another screen, a sheet).
    QList<QWidget*> tabOrder() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The constructor's steps. The sidebar's column and the detail's, in
    // the splitter.
    void makeColumns();
    // The window follows the model's destination, panes, sheets and asks.
    void connectModel();
    // Drops, refused files, failed moves, saves and openings are told.
    void connectProblems();
    QWidget* makeReceiptsArea();
    void showDestination();
    void showInspector();
    void showPreviewPane();
    void requestReviewIfAsked();
    void showWhatsNew();
    void showCreateSheet();
    void showProgress();
    // Shows the problem in the alert `shown` (named `name`), or in the one
    // it shows already.
    void showProblem(QPointer<QMessageBox>& shown, const QString& name, const QString& message,
                     const QString& informative);
    void presentExportSheet();
    void presentCSVImportSheet();
    void showCSVImportEnded(const CSVImportOutcome& outcome);
    void connectSidebar();

    LibraryModel& model_;
    ReceiptActions& actions_;
    CaptureCoordinator* capture_;
    QSplitter* columns_ = nullptr;
    QWidget* sidebarColumn_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QWidget* receiptsArea_ = nullptr;
    QSplitter* receiptsSplit_ = nullptr;
    ListWithPreview* listSplit_ = nullptr;
    QWidget* previewPane_ = nullptr;
    QWidget* inspectorPanel_ = nullptr;
    QWidget* insights_ = nullptr;
    QWidget* recurringBills_ = nullptr;
    InsightsView* insightsView_ = nullptr;
    RecurringBillsView* billsView_ = nullptr;
    ReceiptList* receiptList_ = nullptr;
    DeleteForeverDialog* deleteForever_ = nullptr;
    QPointer<WhatsNewView> whatsNew_;
    // The alert naming refused files while it is open; names refused
    // meanwhile join it.
    QPointer<QMessageBox> rejectedAlert_;
    QPointer<QMessageBox> saveAlert_;
    // The alert of a move between libraries that was refused or could not
    // be undone, while it is open.
    QPointer<QMessageBox> transferAlert_;
    QPointer<QMessageBox> deletionAlert_;
    QPointer<ProgressSheet> progressSheet_;
    std::function<void()> requestReview_;
    LibraryToolbar* toolbar_ = nullptr;
    LibrarySidebar* sidebar_ = nullptr;
    QPointer<QDialog> createSheet_;
    QPointer<QDialog> exportSheet_;
    QPointer<QDialog> csvImportSheet_;
    QPointer<QMessageBox> csvImportAlert_;
};

} // namespace qb::ui
