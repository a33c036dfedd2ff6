#include "LibraryWindow.h"

#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/AttachmentDisplay/ListWithPreview.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/AttachmentDisplay/ReceiptGrid.h"
#include "QBUI/AttachmentDisplay/ReceiptPreviewPane.h"
#include "QBUI/Help/WhatsNew.h"
#include "QBUI/Help/WhatsNewView.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/ReceiptList/DeleteForeverDialog.h"
#include "QBUI/ReceiptList/DeletionProgressSheet.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/ReceiptList.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Help/ReviewPrompt.h"
#include "QBUI/Menus/SidebarAddBar.h"
#include "QBUI/Services/ManualBackupFeedback.h"
#include "QBUI/Services/SaveStatus.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Sheets/BookEditor.h"
#include "QBUI/Sheets/DeleteBookDialog.h"
#include "QBUI/Sheets/DeleteCategoryDialog.h"
#include "QBUI/Sheets/NewCategorySheet.h"
#include "QBUI/Sheets/NewTagSheet.h"
#include "QBUI/Sheets/RenameSheet.h"
#include "QBUI/Sheets/SidebarActions.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace qb::ui {

namespace {

// Every library window alive, in the order they were made.
QList<QPointer<LibraryWindow>>& openWindows()
{
    static QList<QPointer<LibraryWindow>> windows;
    return windows;
}

// The window that presents an alert shared by all: the active one, else the
// first made that is on screen, else the first made.
LibraryWindow* sharedAlertWindow()
{
    QList<QPointer<LibraryWindow>>& windows = openWindows();
    windows.removeAll(nullptr);
    for (const auto& window : std::as_const(windows)) {
        if (window->isActiveWindow())
            return window;
    }
    for (const auto& window : std::as_const(windows)) {
        if (window->isVisible())
            return window;
    }
    return windows.isEmpty() ? nullptr : windows.front().data();
}

// The place of a screen that comes with a later part of the window.
QWidget* placeholder(QStringView symbol, const QString& title, const QString& name)
{
    auto* view = new EmptyContentView(symbol, title);
    view->setObjectName(name);
    return view;
}

} // namespace

LibraryWindow::LibraryWindow(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_capture(capture)
{
    // A view inside the scene's window, not a window of its own.
    setWindowFlags(Qt::Widget);

    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setChildrenCollapsible(false);

    m_sidebarColumn = new QWidget(m_columns);
    m_sidebarColumn->setObjectName(QStringLiteral("sidebarColumn"));
    m_sidebarColumn->setMinimumWidth(sidebarWidths.minimum);
    m_sidebarColumn->setMaximumWidth(sidebarWidths.maximum);
    auto* sidebarLayout = new QVBoxLayout(m_sidebarColumn);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    m_sidebar = new LibrarySidebar(model, capture, m_sidebarColumn);
    sidebarLayout->addWidget(m_sidebar, 1);
    sidebarLayout->addWidget(new SidebarAddBar(model, m_sidebarColumn));
    connectSidebar();

    m_detail = new QStackedWidget(m_columns);
    m_detail->setObjectName(QStringLiteral("detailArea"));
    m_receiptsArea = makeReceiptsArea();
    m_detail->addWidget(m_receiptsArea);
    // Insights and Recurring Bills take these places when they are built.
    m_insights = placeholder(u"chart.bar.xaxis", tr("Insights"), QStringLiteral("insightsScreen"));
    m_detail->addWidget(m_insights);
    m_recurringBills =
        placeholder(u"calendar.badge.clock", tr("Recurring Bills"), QStringLiteral("recurringBillsScreen"));
    m_detail->addWidget(m_recurringBills);

    // The toolbar with the search field, above both columns.
    QToolBar* bar = addToolBar(tr("Library"));
    bar->setObjectName(QStringLiteral("libraryToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar = new LibraryToolbar(*bar, model);

    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
    m_columns->setSizes({sidebarWidths.ideal, 1000});
    setCentralWidget(m_columns);

    // The model reloads after every save and on remote changes; the count
    // to review comes later, from the model's background counts.
    connect(&model, &LibraryModel::destinationChanged, this, &LibraryWindow::showDestination);
    connect(&model, &LibraryModel::showsInspectorChanged, this, &LibraryWindow::showInspector);
    connect(&model, &LibraryModel::showsPreviewPaneChanged, this, &LibraryWindow::showPreviewPane);
    connect(&model, &LibraryModel::createRequestChanged, this, &LibraryWindow::showCreateSheet);
    // Only a change asks: a window opened while the flag is up does not.
    connect(&model, &LibraryModel::asksForReviewChanged, this, &LibraryWindow::requestReviewIfAsked);
    connect(&model, &LibraryModel::showsWhatsNewChanged, this, &LibraryWindow::showWhatsNew);
    // Files and e-mail messages dropped anywhere on the window are taken in.
    setAcceptDrops(m_capture != nullptr);
    // Files the intake refused are named once, then forgotten; shown after
    // the intake call that refused them has returned.
    if (m_capture)
        connect(m_capture, &CaptureCoordinator::rejectedFilesChanged, this, &LibraryWindow::showRejectedFiles,
                Qt::QueuedConnection);
    // A move between libraries that was refused, or whose undo could not
    // be done, is told where it happened.
    connect(&model, &LibraryModel::transferProblem, this, &LibraryWindow::showTransferProblem);
    openWindows().append(this);
    connect(&SaveStatus::shared(), &SaveStatus::showsAlertChanged, this, &LibraryWindow::showSaveFailure,
            Qt::QueuedConnection);
    connect(&SaveStatus::shared(), &SaveStatus::failureChanged, this, [this] {
        if (m_saveAlert)
            m_saveAlert->setText(saveFailureMessage(SaveStatus::shared().failure()));
    });
    // A file of the preview that no program could open is named.
    connect(&model, &LibraryModel::openFailed, this,
            [this](desktop::FileViewer::Failure failure, const QString& name) {
                OpenFailureAlert::show(this, OpenFailureAlert::title(),
                                       OpenFailureAlert::text(failure, name));
            });
    // A backup started from the menu: its sheet, then its outcome.
    new ManualBackupFeedback(m_model, *this);
    showDestination();
    showPreviewPane();
    showCreateSheet();
    showWhatsNew();
    // Deleting for good: the question, the progress sheet and the failure.
    m_deleteForever = new DeleteForeverDialog(m_model, this);
}

void LibraryWindow::connectSidebar()
{
    // Each sheet is the window's, on this library, and goes when closed.
    const auto present = [this](QDialog* sheet) {
        if (!sheet)
            return;
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
    connect(m_sidebar, &LibrarySidebar::newBookRequested, this,
            [this] { m_model.requestCreate(CreateRequest::book); });
    connect(m_sidebar, &LibrarySidebar::editBookRequested, this,
            [this, present](const QUuid& id) { present(new BookEditor(m_model, id, this)); });
    connect(m_sidebar, &LibrarySidebar::deleteBookRequested, this,
            [this, present](const QUuid& id) { present(new DeleteBookDialog(m_model, id, this)); });
    connect(m_sidebar, &LibrarySidebar::renameCategoryRequested, this, [this, present](const QUuid& id) {
        present(new RenameSheet(RenameTarget::category(id), m_model, this));
    });
    connect(m_sidebar, &LibrarySidebar::renameTagRequested, this, [this, present](const QUuid& id) {
        present(new RenameSheet(RenameTarget::tag(id), m_model, this));
    });
    connect(m_sidebar, &LibrarySidebar::deleteCategoryRequested, this, [this, present](const QUuid& id) {
        present(DeleteCategoryDialog::forSidebar(m_model, id, this));
    });
    connect(m_sidebar, &LibrarySidebar::deleteTagRequested, this, [this](const QUuid& id) {
        if (QMessageBox* confirmation = SidebarActions::makeDeleteTagConfirmation(m_model, id, this))
            confirmation->open();
    });
    // New, smart and edited folders wait for the folder editor.
}

bool LibraryWindow::presentsCreateSheet(CreateRequest request)
{
    return request == CreateRequest::book || request == CreateRequest::tag ||
           request == CreateRequest::category;
}

void LibraryWindow::showCreateSheet()
{
    const std::optional<CreateRequest> request = m_model.createRequest();
    if (!request) {
        if (m_createSheet)
            m_createSheet->close();
        return;
    }
    if (m_createSheet)
        return;
    QDialog* sheet = nullptr;
    switch (*request) {
    case CreateRequest::book:
        sheet = new BookEditor(m_model, std::nullopt, this);
        break;
    case CreateRequest::tag:
        sheet = new NewTagSheet(m_model, this);
        break;
    case CreateRequest::category:
        // The new category simply shows up in the sidebar and the pickers.
        sheet = new NewCategorySheet(m_model, {}, this);
        break;
    case CreateRequest::folder:
    case CreateRequest::smartFolder:
        // No sheet yet: the request is let go so a later one is not blocked.
        m_model.setCreateRequest(std::nullopt);
        return;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet closes, the request is done.
    connect(sheet, &QDialog::finished, this, [this] {
        m_createSheet = nullptr;
        m_model.setCreateRequest(std::nullopt);
    });
    m_createSheet = sheet;
    sheet->open();
}

LibraryWindow::~LibraryWindow()
{
    openWindows().removeAll(this);
    openWindows().removeAll(nullptr);
}

QWidget* LibraryWindow::makeReceiptsArea()
{
    m_receiptsSplit = new QSplitter(Qt::Horizontal);
    m_receiptsSplit->setObjectName(QStringLiteral("receiptsArea"));
    m_receiptsSplit->setChildrenCollapsible(false);

    m_receiptList = new ReceiptList(m_model, m_capture);
    // The grid stands in for the table in the grid view mode. Both it and
    // the pane open files in the attachment window or an editing copy, and
    // draw again what an editing copy brought back.
    auto* grid = new ReceiptGrid(m_model, m_capture);
    m_receiptList->setGrid(grid);
    auto* pane = new ReceiptPreviewPane(m_model);
    m_previewPane = pane;
    AttachmentOpeners openers;
    if (AttachmentWindows::canPresent())
        openers.openWindow = [](const QUuid& id) { AttachmentWindows::present(id); };
    PreviewEditing& editing = PreviewEditing::shared();
    editing.fillOpeners(openers);
    grid->setOpeners(openers);
    pane->setOpeners(openers);
    grid->setEditRevision(editing.revision());
    pane->setEditRevision(editing.revision());
    connect(&editing, &PreviewEditing::revisionChanged, grid,
            [grid, &editing] { grid->setEditRevision(editing.revision()); });
    connect(&editing, &PreviewEditing::revisionChanged, pane,
            [pane, &editing] { pane->setEditRevision(editing.revision()); });
    m_listSplit = new ListWithPreview(m_receiptList, m_previewPane, m_model.defaults(), m_receiptsSplit);
    m_receiptsSplit->addWidget(m_listSplit);

    m_inspectorPanel = new ReceiptInspector(m_model, m_capture);
    m_inspectorPanel->setObjectName(QStringLiteral("inspectorPanel"));
    m_inspectorPanel->setMinimumWidth(inspectorWidths.minimum);
    m_inspectorPanel->setMaximumWidth(inspectorWidths.maximum);
    m_receiptsSplit->addWidget(m_inspectorPanel);
    m_receiptsSplit->setStretchFactor(0, 1);
    m_receiptsSplit->setStretchFactor(1, 0);
    m_receiptsSplit->setSizes({1000, inspectorWidths.ideal});
    return m_receiptsSplit;
}

bool LibraryWindow::canPrint() const
{
    return m_model.destination() == LibraryModel::Destination::receipts && !m_model.rows().empty();
}

void LibraryWindow::printReceipts()
{
    LibraryPrinting::print(m_model, this);
}

QList<ColumnChoice> LibraryWindow::columnChoices() const
{
    return m_receiptList->columnChoices();
}

void LibraryWindow::focusSearch()
{
    // The text is selected, so typing replaces the search.
    TokenSearchField* field = m_toolbar->searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    field->lineEdit()->selectAll();
}

QWidget* LibraryWindow::detailContent() const
{
    return m_detail->currentWidget();
}

void LibraryWindow::showDestination()
{
    switch (m_model.destination()) {
    case Destination::insights:
        m_detail->setCurrentWidget(m_insights);
        break;
    case Destination::recurringBills:
        m_detail->setCurrentWidget(m_recurringBills);
        break;
    case Destination::receipts:
        m_detail->setCurrentWidget(m_receiptsArea);
        break;
    }
    // The inspector and the preview pane belong to the receipts area: the
    // other screens leave their flags as they are.
    showInspector();
}

void LibraryWindow::showInspector()
{
    m_inspectorPanel->setVisible(m_model.showsInspector());
}

void LibraryWindow::showPreviewPane()
{
    m_listSplit->setShowsPane(m_model.showsPreviewPane());
}

bool LibraryWindow::takesDrop(const QMimeData& data)
{
    const QStringList& types = ReceiptDrop::dropTypes();
    return std::any_of(types.begin(), types.end(), [&](const QString& type) { return data.hasFormat(type); });
}

void LibraryWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(*event->mimeData()))
        event->acceptProposedAction();
}

void LibraryWindow::dropEvent(QDropEvent* event)
{
    if (takesDrop(*event->mimeData()) && ReceiptDrop::acceptDrop(*event->mimeData(), m_capture))
        event->acceptProposedAction();
}

QString LibraryWindow::rejectedFilesMessage(const QList<capture::IntakeFile::Refusal>& refused)
{
    using Reason = capture::IntakeFile::Refusal::Reason;
    const auto sentence = [](Reason reason) {
        switch (reason) {
        case Reason::unknownKind:
            return tr("Only photos, PDFs and emails up to 100 MB can be imported: %1");
        case Reason::tooLarge:
            return tr("Larger than 100 MB: %1");
        case Reason::notRegularFile:
            return tr("Not a file (a folder, a pipe or a device): %1");
        case Reason::unreadable:
            return tr("Couldn’t be read: %1");
        case Reason::notAMessage:
            return tr("Not a readable email message: %1");
        case Reason::emailNotRendered:
            return tr("Email couldn’t be made into a PDF: %1");
        case Reason::emailNotAttachable:
            return tr("Emails become receipts of their own and can’t be added to one: %1");
        }
        return QString();
    };
    // Reasons in the order they were first met, each with its files.
    std::vector<std::pair<Reason, QStringList>> groups;
    for (const auto& refusal : refused) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& known) { return known.first == refusal.reason; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {refusal.reason, {}});
        group->second << (refusal.detail.isEmpty()
                              ? refusal.name
                              : tr("%1 (%2)", "a file's name and why").arg(refusal.name, refusal.detail));
    }
    QStringList lines;
    for (const auto& [reason, names] : groups)
        lines << sentence(reason).arg(QLocale().createSeparatedList(names));
    return lines.join(u'\n');
}

void LibraryWindow::showRejectedFiles()
{
    if (!m_capture)
        return;
    const QList<capture::IntakeFile::Refusal>& refused = m_capture->refusals();
    if (refused.isEmpty())
        return;
    const QString text = rejectedFilesMessage(refused);
    // An import refuses files as it reaches them; those refused while the
    // alert is open are added to it rather than raising another.
    if (m_rejectedAlert) {
        m_rejectedAlert->setText(text);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Some files were not imported"), text,
                                  QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However it is closed, the names shown are forgotten.
    connect(alert, &QDialog::finished, this, [this] {
        m_rejectedAlert = nullptr;
        m_capture->clearRejectedFiles();
    });
    m_rejectedAlert = alert;
    alert->open();
}

void LibraryWindow::showTransferProblem(const QString& message, const QString& informative)
{
    // A later problem replaces the words of one still shown.
    if (m_transferAlert) {
        m_transferAlert->setText(message);
        m_transferAlert->setInformativeText(informative);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("transferProblemAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(informative);
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QDialog::finished, this, [this] { m_transferAlert = nullptr; });
    m_transferAlert = alert;
    alert->open();
}

void LibraryWindow::showWhatsNew()
{
    if (!m_model.showsWhatsNew()) {
        if (m_whatsNew)
            m_whatsNew->reject();
        return;
    }
    if (m_whatsNew)
        return;
    m_whatsNew = new WhatsNewView(this);
    m_whatsNew->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet closes, this version's news count as seen.
    connect(m_whatsNew, &QDialog::finished, this, [this] {
        m_model.setShowsWhatsNew(false);
        WhatsNew::markSeen(m_model.defaults());
    });
    m_whatsNew->open();
}

void LibraryWindow::requestReviewIfAsked()
{
    if (!m_model.asksForReview())
        return;
    m_model.setAsksForReview(false);
    m_model.defaults().setValue(ReviewPrompt::lastAskedVersionKey.toString(),
                                ReviewPrompt::currentAppVersion());
    if (m_requestReview)
        m_requestReview();
}

QString LibraryWindow::saveFailureMessage(const QString& failure)
{
    return tr("Your latest changes are kept in this window but not saved yet. Make sure the disk has free "
              "space, then try again. (%1)")
        .arg(failure);
}

void LibraryWindow::showSaveFailure()
{
    SaveStatus& status = SaveStatus::shared();
    if (!status.showsAlert()) {
        if (m_saveAlert)
            m_saveAlert->close();
        return;
    }
    if (m_saveAlert || sharedAlertWindow() != this)
        return;
    auto* alert = new QMessageBox(QMessageBox::Critical, tr("Tallyworth couldn’t save your changes"),
                                  saveFailureMessage(status.failure()), QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* retry = alert->addButton(tr("Try Again"), QMessageBox::AcceptRole);
    alert->addButton(tr("Not Now"), QMessageBox::RejectRole);
    alert->setDefaultButton(retry);
    connect(alert, &QDialog::finished, this, [this, alert, retry] {
        m_saveAlert = nullptr;
        if (alert->clickedButton() == retry)
            SaveStatus::shared().retryUnsaved();
        else
            SaveStatus::shared().setShowsAlert(false); // "Not Now", or closed otherwise
    });
    m_saveAlert = alert;
    alert->open();
}

} // namespace qb::ui
