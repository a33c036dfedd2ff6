#include "LibraryWindow.h"

#include "QBUI/InsightsView/InsightsView.h"
#include "QBUI/RecurringBillsView/RecurringBillsView.h"

#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/AttachmentDisplay/ListWithPreview.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/AttachmentDisplay/ReceiptPreviewPane.h"
#include "QBUI/Export/ExportSheet.h"
#include "QBUI/Help/WhatsNew.h"
#include "QBUI/Help/WhatsNewView.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/ReceiptGrid.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/Sheets/DeleteForeverDialog.h"
#include "QBUI/Sheets/ProgressSheet.h"

#include "QBCore/Model/Book.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/FolderEditor/FolderEditor.h"
#include "QBUI/Menus/SidebarAddBar.h"
#include "QBUI/Services/ManualBackupFeedback.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Sheets/BookEditor.h"
#include "QBUI/Sheets/CSVImportSheet.h"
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
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReviewPrompt.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace qb::ui {

namespace {

// A widget Tab stops at: shown, enabled and taking Tab focus itself.
bool tabStop(const QWidget& widget)
{
    return widget.isVisible() && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) &&
           !widget.focusProxy();
}

// The Tab stops inside `area`, in the window's focus chain order.
QList<QWidget*> tabStopsIn(QWidget& top, const QWidget* area)
{
    QList<QWidget*> stops;
    if (!area || !area->isVisible())
        return stops;
    for (QWidget* w = top.nextInFocusChain(); w && w != &top; w = w->nextInFocusChain()) {
        if (area->isAncestorOf(w) && tabStop(*w))
            stops.append(w);
    }
    // A scroll area around fields is no stop of its own: its fields are.
    const QList<QWidget*> all = stops;
    stops.removeIf([&all](const QWidget* w) {
        return std::any_of(all.cbegin(), all.cend(),
                           [w](const QWidget* other) { return w->isAncestorOf(other); });
    });
    return stops;
}

// `stops` as the eye reads them in `area`: line by line from the top, and
// along each line in the reading direction. The inspector remakes its rows
// for each receipt, so the focus chain alone does not follow the form.
void sortAsRead(QList<QWidget*>& stops, const QWidget& area)
{
    struct Placed {
        QWidget* widget;
        QRect rect;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(stops.size()));
    for (QWidget* w : stops)
        placed.push_back({w, QRect(w->mapTo(&area, QPoint(0, 0)), w->size())});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    const bool rightToLeft = area.layoutDirection() == Qt::RightToLeft;
    stops.clear();
    for (size_t first = 0; first < placed.size();) {
        // A line: the widgets whose middle lies within the first one's height.
        size_t end = first + 1;
        while (end < placed.size() && placed[end].rect.center().y() <= placed[first].rect.bottom())
            ++end;
        std::stable_sort(placed.begin() + qsizetype(first), placed.begin() + qsizetype(end),
                         [rightToLeft](const Placed& a, const Placed& b) {
                             return rightToLeft ? a.rect.center().x() > b.rect.center().x()
                                                : a.rect.center().x() < b.rect.center().x();
                         });
        for (size_t i = first; i < end; ++i)
            stops.append(placed[i].widget);
        first = end;
    }
}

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

// The place of a screen made anew each time the window shows it.
QWidget* screenSlot(const QString& name)
{
    auto* slot = new QWidget;
    slot->setObjectName(name);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    return slot;
}

} // namespace

LibraryWindow::LibraryWindow(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                             QWidget* parent)
    : QMainWindow(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
{
    Q_ASSERT(&actions.model() == &model);
    // A view inside the scene's window, not a window of its own.
    setWindowFlags(Qt::Widget);

    columns_ = new QSplitter(Qt::Horizontal, this);
    columns_->setChildrenCollapsible(false);

    makeColumns();
    // The toolbar with the search field, above both columns.
    QToolBar* bar = addToolBar(tr("Library"));
    bar->setObjectName(QStringLiteral("libraryToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_ = new LibraryToolbar(*bar, model, actions);

    columns_->setStretchFactor(0, 0);
    columns_->setStretchFactor(1, 1);
    columns_->setSizes({sidebarWidths.ideal, 1000});
    setCentralWidget(columns_);

    connectModel();
    connectProblems();
    // A backup started from the menu: its sheet, then its outcome.
    new ManualBackupFeedback(model_, *this);
    showDestination();
    showPreviewPane();
    showCreateSheet();
    showWhatsNew();
    // Deleting for good: the question and the failure.
    deleteForever_ = new DeleteForeverDialog(actions_, this);
    // Long work on many receipts (deleting for good, deleting a book,
    // category or tag, a transfer): its progress, and how it failed.
    connect(&model_, &LibraryModel::workProgressChanged, this, &LibraryWindow::showProgress);
    connect(&actions_, &ReceiptActions::deletionProblem, this, &LibraryWindow::showDeletionProblem);
    showProgress();
}

void LibraryWindow::makeColumns()
{
    sidebarColumn_ = new QWidget(columns_);
    sidebarColumn_->setObjectName(QStringLiteral("sidebarColumn"));
    sidebarColumn_->setMinimumWidth(sidebarWidths.minimum);
    sidebarColumn_->setMaximumWidth(sidebarWidths.maximum);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn_);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    sidebar_ = new LibrarySidebar(model_, actions_, capture_, sidebarColumn_);
    sidebarLayout->addWidget(sidebar_, 1);
    sidebarLayout->addWidget(new SidebarAddBar(model_, sidebarColumn_));
    connectSidebar();

    detail_ = new QStackedWidget(columns_);
    detail_->setObjectName(QStringLiteral("detailArea"));
    receiptsArea_ = makeReceiptsArea();
    detail_->addWidget(receiptsArea_);
    // Insights and Recurring Bills are made each time they are shown, in
    // these places, so that their choices last for one showing.
    insights_ = screenSlot(QStringLiteral("insightsScreen"));
    detail_->addWidget(insights_);
    recurringBills_ = screenSlot(QStringLiteral("recurringBillsScreen"));
    detail_->addWidget(recurringBills_);
}

void LibraryWindow::connectModel()
{
    // The model reloads after every save and on remote changes; the count
    // to review comes later, from the model's background counts.
    connect(&model_, &LibraryModel::destinationChanged, this, &LibraryWindow::showDestination);
    connect(&model_, &LibraryModel::showsInspectorChanged, this, &LibraryWindow::showInspector);
    connect(&model_, &LibraryModel::showsPreviewPaneChanged, this, &LibraryWindow::showPreviewPane);
    connect(&model_, &LibraryModel::createRequestChanged, this, &LibraryWindow::showCreateSheet);
    connect(&model_, &LibraryModel::exportRequestChanged, this, &LibraryWindow::presentExportSheet);
    connect(&model_, &LibraryModel::csvImportChanged, this, &LibraryWindow::presentCSVImportSheet);
    connect(&model_, &LibraryModel::csvImportEnded, this, &LibraryWindow::showCSVImportEnded);
    connect(&model_, &LibraryModel::csvImportRefused, this,
            [this](const QString& title, const QString& message) {
                showProblem(csvImportAlert_, QStringLiteral("csvImportAlert"), title, message);
            });
    // Only a change asks: a window opened while the flag is up does not.
    connect(&model_, &LibraryModel::asksForReviewChanged, this, &LibraryWindow::requestReviewIfAsked);
    connect(&model_, &LibraryModel::showsWhatsNewChanged, this, &LibraryWindow::showWhatsNew);
}

void LibraryWindow::connectProblems()
{
    // Files and e-mail messages dropped anywhere on the window are taken in.
    setAcceptDrops(capture_ != nullptr);
    // Files the intake refused are named once, then forgotten; shown after
    // the intake call that refused them has returned.
    if (capture_)
        connect(capture_, &CaptureCoordinator::rejectedFilesChanged, this, &LibraryWindow::showRejectedFiles,
                Qt::QueuedConnection);
    // A move between libraries that was refused, or whose undo could not
    // be done, is told where it happened.
    connect(&actions_, &ReceiptActions::transferProblem, this, &LibraryWindow::showTransferProblem);
    // A drag too large to start is told once the drag gesture has ended.
    connect(&actions_, &ReceiptActions::dragProblem, this, &LibraryWindow::showTransferProblem,
            Qt::QueuedConnection);
    openWindows().append(this);
    connect(&SaveStatus::shared(), &SaveStatus::showsAlertChanged, this, &LibraryWindow::showSaveFailure,
            Qt::QueuedConnection);
    connect(&SaveStatus::shared(), &SaveStatus::failureChanged, this, [this] {
        if (saveAlert_)
            saveAlert_->setText(saveFailureMessage(SaveStatus::shared().failure()));
    });
    // A file of the preview that no program could open is named.
    connect(&actions_, &ReceiptActions::openFailed, this,
            [this](desktop::FileViewer::Failure failure, const QString& name) {
                OpenFailureAlert::show(this, OpenFailureAlert::title(),
                                       OpenFailureAlert::text(failure, name));
            });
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
    connect(sidebar_, &LibrarySidebar::newBookRequested, this,
            [this] { model_.requestCreate(CreateRequest::book); });
    // A book deleted meanwhile (by an agent, in another window) is neither
    // edited as a new one nor offered for deleting under no name.
    const auto bookExists = [this](const QUuid& id) {
        return SheetSupport::fetchByID<core::Book>(model_.mainContext(), id) != nullptr;
    };
    connect(sidebar_, &LibrarySidebar::editBookRequested, this, [this, present, bookExists](const QUuid& id) {
        if (bookExists(id))
            present(new BookEditor(model_, id, this));
    });
    connect(sidebar_, &LibrarySidebar::deleteBookRequested, this,
            [this, present, bookExists](const QUuid& id) {
                if (bookExists(id))
                    present(new DeleteBookDialog(actions_, id, this));
            });
    connect(sidebar_, &LibrarySidebar::renameCategoryRequested, this, [this, present](const QUuid& id) {
        present(new RenameSheet(RenameTarget::category(id), model_, this));
    });
    connect(sidebar_, &LibrarySidebar::renameTagRequested, this, [this, present](const QUuid& id) {
        present(new RenameSheet(RenameTarget::tag(id), model_, this));
    });
    connect(sidebar_, &LibrarySidebar::deleteCategoryRequested, this, [this, present](const QUuid& id) {
        present(DeleteCategoryDialog::forSidebar(actions_, id, this));
    });
    connect(sidebar_, &LibrarySidebar::deleteTagRequested, this, [this](const QUuid& id) {
        if (QMessageBox* confirmation = SidebarActions::makeDeleteTagConfirmation(actions_, id, this))
            confirmation->open();
    });
    connect(sidebar_, &LibrarySidebar::newFolderRequested, this,
            [this, present](const std::optional<QUuid>& parent) {
                present(new FolderEditor(model_, FolderEditor::Mode::newFolder(parent), this));
            });
    connect(sidebar_, &LibrarySidebar::newSmartFolderRequested, this,
            [this, present](const core::ReceiptFilter& filter, const std::optional<QUuid>& parent) {
                present(new FolderEditor(model_, FolderEditor::Mode::newSmart(filter, parent), this));
            });
    connect(sidebar_, &LibrarySidebar::editFolderRequested, this, [this, present](const QUuid& id) {
        present(new FolderEditor(model_, FolderEditor::Mode::edit(id), this));
    });
}

void LibraryWindow::showCreateSheet()
{
    const std::optional<CreateRequest> request = model_.createRequest();
    if (!request) {
        if (createSheet_)
            createSheet_->close();
        return;
    }
    if (createSheet_)
        return;
    QDialog* sheet = nullptr;
    switch (*request) {
    case CreateRequest::book:
        sheet = new BookEditor(model_, std::nullopt, this);
        break;
    case CreateRequest::tag:
        sheet = new NewTagSheet(model_, this);
        break;
    case CreateRequest::category:
        // The new category simply shows up in the sidebar and the pickers.
        sheet = new NewCategorySheet(model_, {}, this);
        break;
    case CreateRequest::folder:
        sheet = new FolderEditor(model_, FolderEditor::Mode::newFolder(), this);
        break;
    case CreateRequest::smartFolder:
        // A new smart folder starts from what the window shows now.
        sheet = new FolderEditor(model_, FolderEditor::Mode::newSmart(model_.currentFilter()), this);
        break;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet closes, the request is done.
    connect(sheet, &QDialog::finished, this, [this] {
        createSheet_ = nullptr;
        model_.setCreateRequest(std::nullopt);
    });
    createSheet_ = sheet;
    sheet->open();
}

void LibraryWindow::showExportSheet(ExportKind kind)
{
    model_.setExportRequest(kind);
}

void LibraryWindow::presentExportSheet()
{
    const std::optional<ExportKind> request = model_.exportRequest();
    if (!request) {
        if (exportSheet_)
            exportSheet_->close();
        return;
    }
    // One export sheet at a time; a later request waits for it to close.
    if (exportSheet_)
        return;
    auto* sheet = new ExportSheet(*request, model_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        exportSheet_ = nullptr;
        model_.setExportRequest(std::nullopt);
    });
    exportSheet_ = sheet;
    sheet->open();
}

bool LibraryWindow::openCSVImport(const QString& path)
{
    model_.openCSVImport(path);
    return true;
}

void LibraryWindow::presentCSVImportSheet()
{
    const std::optional<CSVImportRequest>& request = model_.csvImport();
    if (!request) {
        if (csvImportSheet_)
            csvImportSheet_->close();
        return;
    }
    // One sheet per request: a new request replaces what an older sheet
    // showed.
    if (csvImportSheet_) {
        if (static_cast<CSVImportSheet*>(csvImportSheet_.data())->request().id == request->id)
            return;
        csvImportSheet_->close();
    }
    auto* sheet = new CSVImportSheet(*request, model_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = request->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        csvImportSheet_ = nullptr;
        if (model_.csvImport() && model_.csvImport()->id == id)
            model_.setCSVImport(std::nullopt);
    });
    csvImportSheet_ = sheet;
    sheet->open();
}

void LibraryWindow::showCSVImportEnded(const CSVImportOutcome& outcome)
{
    // The sheet tells it while it is open.
    if (csvImportSheet_)
        return;
    if (const auto* result = std::get_if<exporting::CSVImportResult>(&outcome))
        showProblem(csvImportAlert_, QStringLiteral("csvImportAlert"), CSVImportSheet::tr("Import finished"),
                    CSVImportSheet::resultMessage(*result));
    else
        showProblem(csvImportAlert_, QStringLiteral("csvImportAlert"), CSVImportSheet::tr("Import failed"),
                    CSVImportSheet::tr("Nothing was imported.") + u' ' + std::get<QString>(outcome));
}

LibraryWindow::~LibraryWindow()
{
    openWindows().removeAll(this);
    openWindows().removeAll(nullptr);
    // The save-failure alert shown here follows to another library window;
    // with none left, it is no longer showing.
    if (saveAlert_) {
        disconnect(saveAlert_.data(), &QDialog::finished, this, nullptr);
        delete saveAlert_.data();
        if (LibraryWindow* other = sharedAlertWindow())
            QMetaObject::invokeMethod(other, &LibraryWindow::showSaveFailure, Qt::QueuedConnection);
        else
            SaveStatus::shared().setShowsAlert(false);
    }
}

QList<QWidget*> LibraryWindow::tabOrder() const
{
    if (detail_->currentWidget() != receiptsArea_)
        return {};
    QWidget& top = *window();
    QList<QWidget*> order = tabStopsIn(top, sidebarColumn_);
    order += tabStopsIn(top, listSplit_);
    QList<QWidget*> inspector = tabStopsIn(top, inspectorPanel_);
    sortAsRead(inspector, *inspectorPanel_);
    order += inspector;
    order += tabStopsIn(top, findChild<QToolBar*>(QStringLiteral("libraryToolbar")));
    return order;
}

bool LibraryWindow::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    const QList<QWidget*> order = tabOrder();
    // The stop holding the keyboard, or the one whose part has it (a
    // field's inner editor).
    qsizetype at = focused ? order.indexOf(focused) : -1;
    for (qsizetype i = 0; focused && i < order.size() && at < 0; ++i) {
        if (order[i]->isAncestorOf(focused))
            at = i;
    }
    if (at < 0)
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype count = order.size();
    QWidget* target = order[(at + (next ? 1 : count - 1)) % count];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(target);
            break;
        }
    }
    return true;
}

QWidget* LibraryWindow::makeReceiptsArea()
{
    receiptsSplit_ = new QSplitter(Qt::Horizontal);
    receiptsSplit_->setObjectName(QStringLiteral("receiptsArea"));
    receiptsSplit_->setChildrenCollapsible(false);

    receiptList_ = new ReceiptList(model_, actions_, capture_);
    // The grid stands in for the table in the grid view mode. Both it and
    // the pane open files in the attachment window or an editing copy, and
    // draw again what an editing copy brought back.
    auto* grid = new ReceiptGrid(model_, actions_, capture_);
    receiptList_->setGrid(grid);
    auto* pane = new ReceiptPreviewPane(model_);
    previewPane_ = pane;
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
    listSplit_ = new ListWithPreview(receiptList_, previewPane_, model_.defaults(), receiptsSplit_);
    receiptsSplit_->addWidget(listSplit_);

    inspectorPanel_ = new ReceiptInspector(model_, actions_, capture_);
    inspectorPanel_->setObjectName(QStringLiteral("inspectorPanel"));
    // Files still coming in do not take the selection from a receipt being
    // edited.
    if (capture_)
        capture_->setPersonIsEditing([inspector = QPointer<QWidget>(inspectorPanel_)] {
            QWidget* focus = QApplication::focusWidget();
            return inspector && focus && inspector->isAncestorOf(focus);
        });
    inspectorPanel_->setMinimumWidth(inspectorWidths.minimum);
    inspectorPanel_->setMaximumWidth(inspectorWidths.maximum);
    receiptsSplit_->addWidget(inspectorPanel_);
    receiptsSplit_->setStretchFactor(0, 1);
    receiptsSplit_->setStretchFactor(1, 0);
    receiptsSplit_->setSizes({1000, inspectorWidths.ideal});
    return receiptsSplit_;
}

bool LibraryWindow::canPrint() const
{
    return model_.destination() == LibraryModel::Destination::receipts && !model_.rows().empty();
}

void LibraryWindow::printReceipts()
{
    LibraryPrinting::print(model_, this);
}

QList<ColumnChoice> LibraryWindow::columnChoices() const
{
    return receiptList_->columnChoices();
}

void LibraryWindow::focusSearch()
{
    // The text is selected, so typing replaces the search.
    TokenSearchField* field = toolbar_->searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    field->lineEdit()->selectAll();
}

QWidget* LibraryWindow::detailContent() const
{
    return detail_->currentWidget();
}

void LibraryWindow::showDestination()
{
    const Destination destination = model_.destination();
    // A screen left is let go: its work still running is dropped. The
    // switch can come from inside the screen (a line's menu, a sheet, a
    // drop) or while one of its menus or dialogs is shown, so it is deleted
    // once control is back in the event loop, and hears nothing meanwhile.
    const auto leave = [this](QWidget* screen) {
        disconnect(&model_, nullptr, screen, nullptr);
        if (capture_)
            disconnect(capture_, nullptr, screen, nullptr);
        screen->hide();
        if (QLayout* layout = screen->parentWidget() ? screen->parentWidget()->layout() : nullptr)
            layout->removeWidget(screen);
        screen->deleteLater();
    };
    if (destination != Destination::insights && insightsView_) {
        leave(insightsView_);
        insightsView_ = nullptr;
    }
    if (destination != Destination::recurringBills && billsView_) {
        leave(billsView_);
        billsView_ = nullptr;
    }
    switch (destination) {
    case Destination::insights:
        if (!insightsView_) {
            insightsView_ = new InsightsView(model_, capture_, insights_);
            insights_->layout()->addWidget(insightsView_);
        }
        detail_->setCurrentWidget(insights_);
        break;
    case Destination::recurringBills:
        if (!billsView_) {
            billsView_ = new RecurringBillsView(model_, actions_, capture_, recurringBills_);
            recurringBills_->layout()->addWidget(billsView_);
        }
        detail_->setCurrentWidget(recurringBills_);
        break;
    case Destination::receipts:
        detail_->setCurrentWidget(receiptsArea_);
        break;
    }
    // The inspector and the preview pane belong to the receipts area: the
    // other screens leave their flags as they are.
    showInspector();
}

void LibraryWindow::showInspector()
{
    inspectorPanel_->setVisible(model_.showsInspector());
}

void LibraryWindow::showPreviewPane()
{
    listSplit_->setShowsPane(model_.showsPreviewPane());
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
    if (takesDrop(*event->mimeData()) && ReceiptDrop::acceptDrop(*event->mimeData(), capture_))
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
    if (!capture_)
        return;
    const QList<capture::IntakeFile::Refusal>& refused = capture_->refusals();
    if (refused.isEmpty())
        return;
    const QString text = rejectedFilesMessage(refused);
    // An import refuses files as it reaches them; those refused while the
    // alert is open are added to it rather than raising another.
    if (rejectedAlert_) {
        rejectedAlert_->setText(text);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Some files were not imported"), text,
                                  QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However it is closed, the names shown are forgotten.
    connect(alert, &QDialog::finished, this, [this] {
        rejectedAlert_ = nullptr;
        capture_->clearRejectedFiles();
    });
    rejectedAlert_ = alert;
    alert->open();
}

void LibraryWindow::showTransferProblem(const QString& message, const QString& informative)
{
    showProblem(transferAlert_, QStringLiteral("transferProblemAlert"), message, informative);
}

void LibraryWindow::showDeletionProblem(const QString& message, const QString& informative)
{
    showProblem(deletionAlert_, QStringLiteral("deletionProblemAlert"), message, informative);
}

void LibraryWindow::showProblem(QPointer<QMessageBox>& shown, const QString& name, const QString& message,
                                const QString& informative)
{
    // A later problem replaces the words of one still shown.
    if (shown) {
        shown->setText(message);
        shown->setInformativeText(informative);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, this);
    alert->setObjectName(name);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(informative);
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    shown = alert;
    alert->open();
}

ProgressSheet* LibraryWindow::progressSheet() const
{
    return progressSheet_.data();
}

void LibraryWindow::showProgress()
{
    const auto& progress = model_.workProgress();
    if (!progress) {
        if (progressSheet_)
            progressSheet_->finish();
        progressSheet_ = nullptr;
        return;
    }
    if (progressSheet_) {
        progressSheet_->setProgress(*progress);
        return;
    }
    progressSheet_ = new ProgressSheet(*progress, this);
    progressSheet_->setAttribute(Qt::WA_DeleteOnClose);
    progressSheet_->open();
}

void LibraryWindow::showWhatsNew()
{
    if (!model_.showsWhatsNew()) {
        if (whatsNew_)
            whatsNew_->reject();
        return;
    }
    if (whatsNew_)
        return;
    whatsNew_ = new WhatsNewView(this);
    whatsNew_->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet closes, this version's news count as seen.
    connect(whatsNew_, &QDialog::finished, this, [this] {
        model_.setShowsWhatsNew(false);
        WhatsNew::markSeen(model_.defaults());
    });
    whatsNew_->open();
}

void LibraryWindow::requestReviewIfAsked()
{
    if (!model_.asksForReview())
        return;
    model_.setAsksForReview(false);
    model_.defaults().setValue(ReviewPrompt::lastAskedVersionKey.toString(),
                               ReviewPrompt::currentAppVersion());
    if (requestReview_)
        requestReview_();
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
        if (saveAlert_)
            saveAlert_->close();
        return;
    }
    if (saveAlert_ || sharedAlertWindow() != this)
        return;
    auto* alert = new QMessageBox(QMessageBox::Critical, tr("Tallyworth couldn’t save your changes"),
                                  saveFailureMessage(status.failure()), QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* retry = alert->addButton(tr("Try Again"), QMessageBox::AcceptRole);
    alert->addButton(tr("Not Now"), QMessageBox::RejectRole);
    alert->setDefaultButton(retry);
    connect(alert, &QDialog::finished, this, [this, alert, retry] {
        saveAlert_ = nullptr;
        if (alert->clickedButton() == retry)
            SaveStatus::shared().retryUnsaved();
        else
            SaveStatus::shared().setShowsAlert(false); // "Not Now", or closed otherwise
    });
    saveAlert_ = alert;
    alert->open();
}

} // namespace qb::ui
