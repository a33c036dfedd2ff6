#pragma once

#include "LibraryWindowCommands.h"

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
class ReceiptList;
class WhatsNewView;
class LibraryModel;
class ListWithPreview;
class LibrarySidebar;
class LibraryToolbar;

// The window a person works in with one open library: the sidebar on the
// leading side and, in the rest, the receipts (with the optional preview
// pane below and the inspector on the trailing side) or the Insights or
// Recurring Bills screen; its toolbar, sheets and alerts. It keeps no state
// of its own: what it shows follows the model's fields, and every control
// writes back into the model. Embedded in the scene's window, so each open
// library has its own toolbar and splitters.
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

    // `capture` may be none: the window then takes no files and never shows
    // the import-problem alert.
    LibraryWindow(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    LibraryModel& model() const { return m_model; }
    CaptureCoordinator* capture() const { return m_capture; }

    ReceiptList* receiptList() const { return m_receiptList; }

    // What the menu bar asks of the window: printing the list.
    LibraryModel* commandsModel() const override { return &m_model; }
    bool canPrint() const override;
    void printReceipts() override;
    QList<ColumnChoice> columnChoices() const override;
    bool canFocusSearch() const override { return true; }
    void focusSearch() override;
    // What the detail column shows now, for tests and the screens tool.
    QWidget* detailContent() const;
    QWidget* sidebarColumn() const { return m_sidebarColumn; }
    QWidget* inspectorPanel() const { return m_inspectorPanel; }
    QWidget* previewPane() const { return m_previewPane; }
    QWidget* insightsScreen() const { return m_insights; }
    QWidget* recurringBillsScreen() const { return m_recurringBills; }
    QWidget* receiptsArea() const { return m_receiptsArea; }

    // The desktop's request for a rating of the application. Linux desktops
    // have none, so by default nothing is asked; tests put their own here.
    void setRequestReview(std::function<void()> request) { m_requestReview = std::move(request); }

    // Whether the window has the sheet that makes this kind: the folder
    // editors come later, and the commands that ask for them stay disabled
    // until then.
    static bool presentsCreateSheet(CreateRequest request);
    // The sheet open for the model's create request, if any.
    QDialog* createSheet() const { return m_createSheet; }
    LibraryToolbar* toolbar() const { return m_toolbar; }
    LibrarySidebar* sidebar() const { return m_sidebar; }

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
    // The save-failure alert: one for all library windows, in the active one
    // (or the first opened), open while the save status asks for it.
    void showSaveFailure();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeReceiptsArea();
    void showDestination();
    void showInspector();
    void showPreviewPane();
    void requestReviewIfAsked();
    void showWhatsNew();
    void showCreateSheet();
    void connectSidebar();

    LibraryModel& m_model;
    CaptureCoordinator* m_capture;
    QSplitter* m_columns = nullptr;
    QWidget* m_sidebarColumn = nullptr;
    QStackedWidget* m_detail = nullptr;
    QWidget* m_receiptsArea = nullptr;
    QSplitter* m_receiptsSplit = nullptr;
    ListWithPreview* m_listSplit = nullptr;
    QWidget* m_previewPane = nullptr;
    QWidget* m_inspectorPanel = nullptr;
    QWidget* m_insights = nullptr;
    QWidget* m_recurringBills = nullptr;
    ReceiptList* m_receiptList = nullptr;
    DeleteForeverDialog* m_deleteForever = nullptr;
    QPointer<WhatsNewView> m_whatsNew;
    // The alert naming refused files while it is open; names refused
    // meanwhile join it.
    QPointer<QMessageBox> m_rejectedAlert;
    QPointer<QMessageBox> m_saveAlert;
    // The alert of a move between libraries that was refused or could not
    // be undone, while it is open.
    QPointer<QMessageBox> m_transferAlert;
    std::function<void()> m_requestReview;
    LibraryToolbar* m_toolbar = nullptr;
    LibrarySidebar* m_sidebar = nullptr;
    QPointer<QDialog> m_createSheet;
};

} // namespace qb::ui
