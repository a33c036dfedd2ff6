/*
 * Puts a window's receipts on screen and keeps the Qt table and the LibraryModel in step in both
 * directions. Model signals arrive in the follow… and refresh… methods, while clicks, keys, drags
 * and drops leave through the model, ReceiptActions, the capture coordinator or the in-cell
 * editor. Both sides can echo a change back, so syncingSelection_ guards the selection and
 * applyingColumns_ the header, each set around a programmatic change. The constructor builds the
 * table first, then the editing helpers, then the connections, because each step uses objects made
 * by the one before. Work that must wait for the current event to finish goes through zero-length
 * timers.
 */
#include "ReceiptList.h"

#include "QBUI/AttachmentDisplay/PreviewEditing.h"

#include "BookHeader.h"
#include "ColumnSorting.h"
#include "FolderHeader.h"
#include "HeaderLayout.h"
#include "ListCellEditing.h"
#include "ListFooter.h"
#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptEditing/MerchantOfferAlert.h"
#include "ReadingMark.h"
#include "ReceiptCell.h"
#include "ReceiptCellDelegate.h"
#include "ReceiptColumnLayout.h"
#include "ReceiptListCommands.h"
#include "ReceiptListEmptyState.h"
#include "ReceiptListMenu.h"
#include "ReceiptTableModel.h"
#include "ReceiptTableRoles.h"
#include "TableHandle.h"
#include "TableTuner.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/AfterDrawingTimer.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/ScrollBarStrips.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The rounded accent border over the whole pane while files or receipts are
// dragged over it; the drag's events pass through it to the pane.
class DropHighlight : public QWidget {
public:
    // Measured in the widget's own units: the stroke's middle runs 4 + 3/2 = 5.5 inside the edge
    // with a corner radius of 10 - 1.5 = 8.5, so the stroke's outer side lies 4 in and has the
    // full radius of 10.
    static constexpr qreal radius = 10;
    static constexpr qreal lineWidth = 3;
    static constexpr qreal inset = 4;

    explicit DropHighlight(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropHighlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the list stays visible inside the border.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn inside its edge: the stroke's middle is half a line in.
        const qreal in = inset + lineWidth / 2;
        painter.setPen(QPen(ScreenStyle::accentColor(this), lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), radius - lineWidth / 2,
                                radius - lineWidth / 2);
    }
};

} // namespace

// The order of the steps matters. The members that slots use without a null check, such as
// footerTimer_, editor_ and layout_, exist before the first connection is made, and dropHighlight_
// must exist before the list gets its first resize event.
ReceiptList::ReceiptList(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                         QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
{
    // Menu and key commands go through `actions` while rows and selection come from `model`; with
    // two different models a command would act on receipts other than those shown.
    Q_ASSERT(&actions.model() == &model);
    setObjectName(QStringLiteral("receiptList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    headers_ = new QVBoxLayout;
    headers_->setSpacing(0);
    layout->addLayout(headers_);

    content_ = new QStackedWidget(this);
    makeTable(actions);
    // The first page added to a stack becomes its current one, so the table is the page until
    // followRows() chooses.
    content_->addWidget(table_);
    empty_ = new ReceiptListEmptyState(model, actions, content_);
    content_->addWidget(empty_);
    layout->addWidget(content_, 1);
    layout->addWidget(divider(this));
    footer_ = new ListFooter(this);
    layout->addWidget(footer_);
    footerTimer_ = new AfterDrawingTimer(this);
    connect(footerTimer_, &QTimer::timeout, this, &ReceiptList::writeFooter);

    makeEditingHelpers();
    connectRowsAndColumns();
    connectLibraryAndTable();
    dropHighlight_ = new DropHighlight(this);

    // Paired with tableHidden() in the destructor.
    layout_->tableShown();
    applyColumns();
    // Taken after the columns are applied, so followIdentity() does nothing until the sort state
    // or the columns area differs from what the header already shows.
    identity_ = tableIdentity();
    followRows();
    refreshHeaders();
    // followRows() has just started the footer's timer. It is cancelled and the footer written at
    // once, so the list has its counts from the start and does not write them twice.
    footerTimer_->cancel();
    writeFooter();
}

// Makes the table, its model, the reading mark and the delegate. It runs before
// makeEditingHelpers(), which hands table_ to the handle, the tuner and the editor.
void ReceiptList::makeTable(ReceiptActions& actions)
{
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("receiptTable"));
    tableModel_ = new ReceiptTableModel(model_, this);
    tableModel_->setDragActions(&actions);
    // Setting a model gives the view a new selection model. connectRowsAndColumns() connects to
    // that one, so a later setModel() would leave selectionFromTable() unconnected.
    table_->setModel(tableModel_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt starts no edit by itself; edits begin in primaryAction(), through editing_.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the window's next part; the arrows move in it.
    table_->setTabKeyNavigation(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setSortingEnabled(false); // the header's clicks are the model's sorts
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are dragged out; drops are the pane's own.
    table_->setDragEnabled(true);
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(true);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Drawn with every row that changes while files are read.
    ScrollBarStrips::install(table_->verticalScrollBar());
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionsMovable(true);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    // The spare width goes to Merchant in fillColumns(), so the last column must not take it.
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    tableObject_ = table_;
    viewportObject_ = table_->viewport();
    // Both need the filter: key presses reach the table itself, while mouse presses and the
    // resizes that matter for the columns reach its viewport.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    // The mark asks for its places through the callback, so they are worked out from the rows as
    // they stand at that moment. The delegate is given the same mark.
    readingMark_ = new ReadingMark(*table_->viewport(), [this] { return readingMarksOnScreen(); });
    table_->setItemDelegate(new ReceiptCellDelegate(*readingMark_, table_));
}

// The handle must exist before the tuner, and the editor before the in-cell editing, since each is
// passed on by reference.
void ReceiptList::makeEditingHelpers()
{
    handle_ = new TableHandle(this);
    handle_->setTable(table_);
    tuner_ = new TableTuner(
        *handle_, model_.defaults().boolReading(core::AppSettings::listCompactKey.toString()), this);
    tuner_->attach(table_);
    editor_ = new ListCellEditor(this);
    editor_->setTable(table_);
    editing_ = new ListCellEditing(model_, *editor_, this);
    layout_ = new ReceiptColumnLayout(model_, this);
    // Lets the column layout close an open cell edit without knowing the editor.
    layout_->setEndEditing([this] { editor_->endEditing(true); });
    settings_ = new core::DefaultsChanges(model_.defaults(), this);
}

void ReceiptList::connectRowsAndColumns()
{
    connect(&model_, &LibraryModel::rowsChanged, this, &ReceiptList::followRows);
    // This connection and the next form a loop: the model's change selects in the table, and the
    // table's change sets the model. syncingSelection_ breaks it in whichever direction it began.
    connect(&model_, &LibraryModel::selectionChanged, this, &ReceiptList::followSelection);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiptList::selectionFromTable);
    // New rows leave the model's selection as it was: the table's is made
    // again, and a cell being edited stays open (it follows its receipt).
    connect(tableModel_, &QAbstractItemModel::modelReset, this, [this] { selectModelsSelection(); });
    connect(tableModel_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { selectInsertedRows(first, last); });
    connect(tableModel_, &ReceiptTableModel::columnsChanged, this, &ReceiptList::applyColumns);
    connect(layout_, &ReceiptColumnLayout::columnsChanged, this, &ReceiptList::applyColumns);
    connect(layout_, &ReceiptColumnLayout::columnsAreaChanged, this, &ReceiptList::followIdentity);
    connect(layout_, &ReceiptColumnLayout::columnShownRequested, this, &ReceiptList::setColumnShown);
    // One change of order may raise several of these signals. followIdentity() compares the whole
    // state as one string, so a signal that brings nothing new costs only the comparison.
    for (auto signal :
         {&LibraryModel::sortChanged, &LibraryModel::sortReversedChanged, &LibraryModel::thenByChanged,
          &LibraryModel::sortFieldChanged, &LibraryModel::sortAscendingChanged})
        connect(&model_, signal, this, &ReceiptList::followIdentity);
    // On a click Qt's header flips its own sort arrow, so after the model has taken the click the
    // arrow is set again from the model's order.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        editor_->endEditing(true);
        ColumnSorting::headerClicked(model_, tableModel_->columns(), logical, tableModel_->customFields());
        refreshSortIndicator();
    });
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, &ReceiptList::columnResized);
    connect(table_->horizontalHeader(), &QHeaderView::sectionMoved, this, &ReceiptList::readColumns);
    connect(table_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { openHeaderMenu(table_->horizontalHeader()->mapToGlobal(point)); });
}

void ReceiptList::connectLibraryAndTable()
{
    connect(&model_, &LibraryModel::scrollRequestChanged, this, &ReceiptList::followScrollRequest);
    // The timer lets the event that made the request finish first; focus taken at once could be
    // lost again to the widget handling that event.
    connect(&model_, &LibraryModel::listFocusRequestChanged, this,
            [this] { QTimer::singleShot(0, this, &ReceiptList::focusTable); });
    connect(&model_, &LibraryModel::scopeChanged, this, [this] {
        refreshHeaders();
        // A place chosen with the mouse hands the keyboard to the list.
        if (QApplication::mouseButtons() & Qt::LeftButton)
            QTimer::singleShot(0, this, &ReceiptList::focusTable);
    });
    for (auto signal : {&LibraryModel::matchingCountChanged, &LibraryModel::totalsChanged,
                        &LibraryModel::isSearchingChanged, &LibraryModel::importProgressChanged})
        connect(&model_, signal, this, &ReceiptList::refreshFooter);
    connect(&model_, &LibraryModel::bookProgressChanged, this, &ReceiptList::refreshHeaders);
    // Any change of the defaults may concern the compact rows or whether book targets show, so
    // both are read afresh.
    connect(settings_, &core::DefaultsChanges::countChanged, this, [this] {
        tuner_->setCompact(model_.defaults().boolReading(core::AppSettings::listCompactKey.toString()));
        refreshHeaders();
    });
    if (capture_)
        connect(capture_, &CaptureCoordinator::queuedCountChanged, this, &ReceiptList::refreshFooter);
    // For a scroll area Qt gives this point in the viewport's coordinates, which both indexAt()
    // and the viewport's mapToGlobal() expect.
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = table_->indexAt(point);
        QSet<QUuid> clicked;
        if (index.isValid())
            clicked.insert(index.data(ReceiptTableRoles::receiptId).toUuid());
        openContextMenu(clicked, table_->viewport()->mapToGlobal(point));
    });
    // After the cell's menu has closed, so that the alert takes the focus.
    connect(&editing_->commits(), &ListCellCommits::merchantOfferChanged, this,
            [this] { QTimer::singleShot(0, this, &ReceiptList::presentMerchantOffer); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        primaryAction(true, index, QApplication::keyboardModifiers() & Qt::AltModifier);
    });
}

// layout_ is a child object and is deleted only after this body has run, so it can still be told
// that the table is going.
ReceiptList::~ReceiptList()
{
    layout_->tableHidden();
}

QMessageBox* ReceiptList::merchantOfferAlert() const
{
    return offerAlert_;
}

BookHeader* ReceiptList::bookHeader() const
{
    return bookHeader_;
}

FolderHeader* ReceiptList::folderHeader() const
{
    return folderHeader_;
}

// Joins six pieces with five bars. A missing sort field or area leaves an empty piece rather than
// dropping it, so the other pieces keep their places and two different states cannot look alike by
// shifting. The sort field's id is written in upper case without braces.
QString ReceiptList::tableIdentity() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{foundation::rawValue(model_.sort()),
                       flag(model_.sortReversed()),
                       foundation::rawValue(model_.thenBy()),
                       model_.sortField() ? model_.sortField()->toString(QUuid::WithoutBraces).toUpper()
                                          : QString(),
                       flag(model_.sortAscending()),
                       layout_->columnsArea().value_or(QString())}
        .join(u'|');
}

// Runs for each sort and area signal, but goes on only when the identity really differs. Without
// that check a repeated signal would end the person's cell edit for nothing.
void ReceiptList::followIdentity()
{
    const QString identity = tableIdentity();
    if (identity == identity_)
        return;
    identity_ = identity;
    // Columns, widths and the sort indicator are set up again from the
    // current state.
    editor_->endEditing(true);
    applyColumns();
}

// Adding the grid to the stack makes the stack its parent. The view mode matters only once there
// is a grid to switch to, so it is followed from here on.
void ReceiptList::setGrid(QWidget* grid)
{
    grid_ = grid;
    content_->addWidget(grid);
    connect(&model_, &LibraryModel::viewModeChanged, this, &ReceiptList::followRows);
    followRows();
}

// Chooses the page: the empty state wins over both views when no rows are loaded, then the grid if
// there is one and the view mode asks for it, else the table.
void ReceiptList::followRows()
{
    const bool empty = model_.rows().empty();
    QWidget* rows = grid_ && model_.viewMode() == ViewMode::grid ? grid_ : static_cast<QWidget*>(table_);
    content_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : rows);
    refreshFooter();
}

// Two ways to the same ranges. When the selection is smaller than a quarter of the span, each
// selected id is looked up; otherwise the rows are walked. For 1000 rows the limit is 250: 249
// selected receipts are looked up, 250 make it scan.
QItemSelection ReceiptList::rangesOf(int first, int last) const
{
    // One range per run of consecutive selected rows: a selection of every
    // row is one range, however many rows there are.
    QItemSelection ranges;
    const int lastColumn = tableModel_->columnCount() - 1;
    const QSet<QUuid>& selected = model_.selection();
    // An empty table arrives here as rows 0 to -1, and a table without columns has a last column
    // of -1; neither can form a valid range.
    if (lastColumn < 0 || selected.isEmpty() || last < first)
        return ranges;
    const auto addRange = [&](int top, int bottom) {
        ranges.append(
            QItemSelectionRange(tableModel_->index(top, 0), tableModel_->index(bottom, lastColumn)));
    };
    // Needs the rows in ascending order. Rows 2, 3, 4, 7 give two ranges, 2 to 4 and 7 to 7.
    const auto addRuns = [&](const QList<int>& rows) {
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype end = i;
            while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1)
                ++end;
            addRange(rows[i], rows[end]);
            i = end + 1;
        }
    };
    // Widened before the arithmetic so that the count of rows cannot overflow an int.
    const qsizetype span = qsizetype(last) - first + 1;
    if (selected.size() < span / 4) {
        // Few selected among many rows: each one's row from the table's map.
        QList<int> rows;
        rows.reserve(selected.size());
        for (const QUuid& id : selected) {
            // A selected receipt may have no row, since Select All reaches past the loaded rows.
            // rowOf() is then negative and, with `first` at 0 or above, the range check drops it.
            const int row = tableModel_->rowOf(id);
            if (row >= first && row <= last)
                rows.append(row);
        }
        // A QSet has no order, and addRuns() finds neighbours only in sorted rows.
        std::sort(rows.begin(), rows.end());
        addRuns(rows);
        return ranges;
    }
    // -1 means that no run is open. An unselected row, or one without a receipt, closes the open
    // run at the row before it.
    int runStart = -1;
    for (int row = first; row <= last; ++row) {
        const auto receipt = tableModel_->receiptAt(row);
        const bool isSelected = receipt && selected.contains(receipt->id());
        if (isSelected && runStart < 0)
            runStart = row;
        if (!isSelected && runStart >= 0) {
            addRange(runStart, row - 1);
            runStart = -1;
        }
    }
    // A run that reaches the last row meets no unselected row to close it.
    if (runStart >= 0)
        addRange(runStart, last);
    return ranges;
}

// Replaces the table's whole selection. select() emits selectionChanged before it returns; the
// flag makes selectionFromTable() ignore that, which would otherwise write back the loaded rows
// alone and lose selected receipts that have no row.
bool ReceiptList::selectModelsSelection()
{
    if (syncingSelection_)
        return false;
    syncingSelection_ = true;
    table_->selectionModel()->select(rangesOf(0, tableModel_->rowCount() - 1),
                                     QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
    refreshFooter();
    return true;
}

// When the table itself made the change, selectionFromTable() does the follow-up, so a false
// result skips it here and it runs once.
void ReceiptList::followSelection()
{
    if (selectModelsSelection())
        selectionDidChange();
}

void ReceiptList::selectInsertedRows(int first, int last)
{
    // The rows before stay as they were (the selection model moves them);
    // only the new rows of selected receipts are selected, so a page coming
    // into a selection of every match costs that page alone.
    if (syncingSelection_)
        return;
    const QItemSelection ranges = rangesOf(first, last);
    if (ranges.isEmpty())
        return;
    syncingSelection_ = true;
    // Select adds to what is there. If rows 100 to 199 arrive below 100 selected rows, only the
    // new ones are passed on.
    table_->selectionModel()->select(ranges, QItemSelectionModel::Select);
    syncingSelection_ = false;
    selectionDidChange();
}

// The opposite way of selectModelsSelection(). The flag stays set across setSelection(), so the
// model's own signal does not select in the table again while the table is still reporting its
// change.
void ReceiptList::selectionFromTable()
{
    if (syncingSelection_)
        return;
    syncingSelection_ = true;
    // The table's rows, read from its ranges rather than row by row.
    QSet<QUuid> ids;
    const QItemSelection ranges = table_->selectionModel()->selection();
    for (const QItemSelectionRange& range : ranges) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (const auto receipt = tableModel_->receiptAt(row))
                ids.insert(receipt->id());
        }
    }
    // A row toggled with Control changes that row alone: the receipts
    // selected beyond the rows (by Select All) stay selected.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        // A negative row marks a receipt that is selected but not loaded. Without Control the
        // table's rows replace the model's selection entirely, and such receipts drop out.
        for (const QUuid& id : model_.selection()) {
            if (tableModel_->rowOf(id) < 0)
                ids.insert(id);
        }
    }
    model_.setSelection(ids);
    syncingSelection_ = false;
    selectionDidChange();
}

// What follows any change of selection, from either side: an open edit is closed unless the editor
// caused the change, the focus is kept, and a full selection is extended to the receipts not yet
// loaded.
void ReceiptList::selectionDidChange()
{
    const QSet<QUuid>& selection = model_.selection();
    // The editor's note of the row it selected counts for one change only, so it is cleared before
    // the comparison. If the selection is anything other than that one receipt, the edit ends like
    // any other.
    if (const auto byEditing = editor_->selectedByEditing()) {
        editor_->setSelectedByEditing(std::nullopt);
        if (selection == QSet<QUuid>{*byEditing})
            return; // the editor moved to another row itself; the edit goes on
    }
    if (editor_->isEditing())
        editor_->endEditing(true);
    handle_->keepFocusAfterSelection([this] { return editor_->isEditing(); });
    // Everything loaded is selected, but more match: selecting all of them
    // (Select All), unless a click chose exactly the loaded rows.
    const qsizetype loaded = static_cast<qsizetype>(model_.rows().size());
    // With 200 rows loaded of 500 matching, a selection of 200 made by keyboard loads and selects
    // the rest. Once the two counts are equal the test fails, so it does not start again. A single
    // selected row never triggers it, even when it is the only one loaded.
    if (selection.size() > 1 && selection.size() == loaded && loaded < model_.matchingCount() &&
        !mouseSelecting_)
        QTimer::singleShot(0, this, [this] { model_.loadAndSelectAll(); });
    refreshFooter();
}

// Clearing the request below may raise the signal again; the first check ends that second call.
void ReceiptList::followScrollRequest()
{
    if (!model_.scrollRequest())
        return;
    QTimer::singleShot(0, this, [this] {
        // Read again because the request may have changed since the timer was started. It is
        // cleared even when the receipt has no row, so a request that cannot be met does not
        // linger.
        if (const auto id = model_.scrollRequest()) {
            const int row = tableModel_->rowOf(*id);
            if (row >= 0)
                table_->scrollTo(tableModel_->index(row, 0));
        }
        model_.setScrollRequest(std::nullopt);
    });
}

// The grid takes the focus only while it is the page shown; with the table or the empty state on
// screen, focusListTable() decides.
void ReceiptList::focusTable()
{
    if (grid_ && content_->currentWidget() == grid_) {
        grid_->setFocus(Qt::OtherFocusReason);
        return;
    }
    focusListTable(window(), table_, editor_->isEditing());
}

// Rebuilds the area above the list from nothing. At most one header is made, since a scope is
// either a book or a folder, and a divider goes below it.
void ReceiptList::refreshHeaders()
{
    delete bookHeader_;
    delete folderHeader_;
    // Qt takes a deleted widget's item out of its layout, so what is left here is the divider. The
    // item itself belongs to the caller after takeAt(), hence the second delete.
    while (QLayoutItem* item = headers_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& scope = model_.scope();
    using Kind = core::ReceiptFilter::Scope::Kind;
    // A book's header needs both the setting, which counts as off when it was never stored, and a
    // progress entry for this book. bookProgressChanged calls refreshHeaders() again when that
    // entry comes later.
    if (scope.kind() == Kind::book &&
        model_.defaults().boolean(core::BookTargets::showsKey.toString()).value_or(false)) {
        const auto& progress = model_.bookProgress();
        if (const auto found = progress.constFind(scope.id()); found != progress.cend()) {
            auto settings =
                core::LibrarySettings::current(model_.mainContext(), core::RegionProfile::unitedStates);
            // If the library's settings cannot be read, the amounts are still shown, in US
            // dollars.
            const QString currency = settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
            bookHeader_ = new BookHeader(*found, currency, foundation::Date::now(), this);
            headers_->addWidget(bookHeader_);
            headers_->addWidget(divider(this));
        }
    }
    if (scope.kind() == Kind::folder) {
        auto folders = model_.mainContext().fetch<core::Folder>(
            objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(scope.id())));
        // A failed fetch, a folder that is gone and a folder without a description all end the
        // same way, with no header.
        if (folders.ok() && !folders->isEmpty() && folders->first()->descriptionText()) {
            folderHeader_ = new FolderHeader(*folders->first(), this);
            headers_->addWidget(folderHeader_);
            headers_->addWidget(divider(this));
        }
    }
}

void ReceiptList::refreshFooter()
{
    footerTimer_->startAfterDrawing();
}

// Reads the values at the time of writing, so several changes before the timer fires show as one
// result. Without a capture coordinator nothing counts as being read.
void ReceiptList::writeFooter()
{
    const qint64 reading = capture_ ? capture_->queuedCount() : 0;
    footer_->setValues(ListFooter::valuesOf(model_, reading, model_.importProgress()));
}

// Setting up the header moves, resizes and hides sections, and each step emits the signals a
// person's drag would. The flag keeps columnResized() and readColumns() from storing a
// half-applied layout.
void ReceiptList::applyColumns()
{
    applyingColumns_ = true;
    HeaderLayout::apply(*table_->horizontalHeader(), tableModel_->columns(), layout_->columns());
    applyingColumns_ = false;
    fillColumns();
    refreshSortIndicator();
}

void ReceiptList::fillColumns()
{
    // Merchant follows the table's width: not a change the person made, so
    // nothing is stored for it.
    const bool applying = applyingColumns_;
    applyingColumns_ = true;
    HeaderLayout::fill(*table_->horizontalHeader(), tableModel_->columns(), table_->viewport()->width());
    applyingColumns_ = applying;
}

void ReceiptList::columnResized()
{
    if (applyingColumns_)
        return;
    // Merchant gives or takes the difference first, so the header read below is the one on screen.
    fillColumns();
    // A drag of a column's edge resizes it at every step: the widths are
    // stored once they come to rest.
    applyingColumns_ = true;
    layout_->resizeColumns(
        HeaderLayout::read(*table_->horizontalHeader(), tableModel_->columns(), layout_->columns()));
    applyingColumns_ = false;
}

void ReceiptList::setColumnShown(const QString& identifier, bool shown)
{
    const int column = tableModel_->columnIndex(identifier);
    // Not a column of this table (Return By outside Returns), or one that
    // always shows.
    if (column < 0 || (!shown && !tableModel_->columns()[column].canHide))
        return;
    QHeaderView* header = table_->horizontalHeader();
    // Hidden differing from shown means that the column is already as asked: for a visible column
    // asked to show, false != true returns here.
    if (header->isSectionHidden(column) != shown)
        return;
    editor_->endEditing(true);
    // Hiding or showing a section also emits sectionResized, which must not count as a drag of its
    // edge. The flag is cleared again before readColumns(), which would return at once otherwise.
    applyingColumns_ = true;
    header->setSectionHidden(column, !shown);
    applyingColumns_ = false;
    fillColumns();
    // Stored as any change the person makes in the header.
    readColumns();
}

QList<ColumnChoice> ReceiptList::columnChoices() const
{
    const QHeaderView* header = table_->horizontalHeader();
    return ColumnMenu::choices(tableModel_->columns(), tableModel_->sharedFieldNames(),
                               [header](int column) { return header->isSectionHidden(column); });
}

// popup() returns at once and the menu deletes itself when closed, so a caller may use the
// returned pointer only while the menu is open. The same holds for openContextMenu().
QMenu* ReceiptList::openHeaderMenu(const QPoint& globalPosition)
{
    editor_->endEditing(true);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ColumnMenu::addColumnItems(*menu, columnChoices(), model_);
    menu->popup(globalPosition);
    return menu;
}

void ReceiptList::readColumns()
{
    if (applyingColumns_)
        return;
    applyingColumns_ = true;
    layout_->setColumns(
        HeaderLayout::read(*table_->horizontalHeader(), tableModel_->columns(), layout_->columns()));
    applyingColumns_ = false;
}

// Draws the arrow to match the model's order and sorts nothing; signals are blocked so that nobody
// takes it for a click. Section -1 removes the arrow when no column stands for the current order.
void ReceiptList::refreshSortIndicator()
{
    QHeaderView* header = table_->horizontalHeader();
    const auto indicator = ColumnSorting::sortIndicator(
        tableModel_->columns(), ColumnSorting::sortOrder(model_, tableModel_->customFields()));
    const QSignalBlocker blocker(header);
    if (indicator)
        header->setSortIndicator(indicator->first, indicator->second);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

QMenu* ReceiptList::openContextMenu(const QSet<QUuid>& clicked, const QPoint& globalPosition)
{
    editor_->endEditing(true);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ReceiptListMenu::build(*menu, actions_, clicked);
    menu->popup(globalPosition);
    return menu;
}

// Serves both the double click and Return. It gathers what was acted on and hands
// ReceiptListCommands three callbacks, one for each way the action can end; the choice between
// them is made there.
void ReceiptList::primaryAction(bool fromMouse, const QModelIndex& index, bool editModifier)
{
    const QSet<QUuid> ids = ReceiptListMenu::receiptsActedOn(model_, model_.selection());
    std::optional<QUuid> clickedRow;
    if (index.isValid())
        clickedRow = index.data(ReceiptTableRoles::receiptId).toUuid();
    ReceiptListCommands::PrimaryActionEntries entries;
    const int row = index.row();
    // Columns can be dragged, so the place on screen is passed and not the model's number: a
    // column with logical index 3 that was moved to the front gives 0. Without a valid index both
    // row and column are -1.
    const int column = index.isValid() ? table_->horizontalHeader()->visualIndex(index.column()) : -1;
    entries.mouseEdit = [this, ids, row, column] { return editing_->editFromMouse(ids, row, column); };
    entries.keyboardEdit = [this, ids] { return editing_->editFromKeyboard(ids); };
    entries.openInPreview = [](const QUuid& attachmentID) {
        // The copy is made in the background; a failure sounds there.
        PreviewEditing::shared().openInPreview(attachmentID);
        return true;
    };
    ReceiptListCommands::primaryAction(model_, ids,
                                       fromMouse ? ReceiptListCommands::PrimaryTrigger::doubleClick
                                                 : ReceiptListCommands::PrimaryTrigger::key,
                                       editModifier, clickedRow, entries);
}

void ReceiptList::presentMerchantOffer()
{
    ListCellCommits& commits = editing_->commits();
    const auto& offer = commits.merchantOffer();
    // This runs from a timer, so the offer may be gone by now. While an alert is still open no
    // second one is put over it.
    if (!offer || offerAlert_)
        return;
    // The alert's closing callback may come after the list and its editing objects are destroyed;
    // the guarded pointer is null then and nothing is cleared.
    const QPointer<ListCellCommits> guarded(&commits);
    // Closing it in any way drops the offer; a new one needs a new choice.
    offerAlert_ = MerchantOfferAlert::present(model_, offer->receipt, offer->offer, this, [guarded] {
        if (guarded)
            guarded->clearMerchantOffer();
    });
}

// True means that the key is used up and the table never sees it; false lets the table handle it
// in Qt's usual way.
bool ReceiptList::handleKey(QKeyEvent* event)
{
    const bool editing = editor_->isEditing();
    // Paste is used up even when the clipboard holds nothing usable, and it is tested first
    // because it is a key combination and not a single key.
    if (event->matches(QKeySequence::Paste)) {
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            ReceiptListCommands::pasteCommand(*data, capture_);
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return during an edit, or with Control or Alt held, is not the list's command and goes
        // on to the table.
        if (editing || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        primaryAction(false, table_->currentIndex(), false);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (editing)
            return false;
        ReceiptListCommands::deleteCommand(actions_, editing);
        return true;
    case Qt::Key_Space:
        return ReceiptListCommands::spaceKey(actions_, editing);
    default:
        return false;
    }
}

// Receipts are looked for before files: one text that names a receipt is enough to treat the whole
// drop as receipts, and any files in it are then not read.
bool ReceiptList::acceptDrop(const QMimeData& data, Qt::KeyboardModifiers modifiers)
{
    QStringList texts;
    if (data.hasText())
        texts << data.text();
    texts = actions_.receiptDragPayload(texts, {&data}, foundation::Date::now());
    bool namesReceipts = false;
    for (const QString& text : std::as_const(texts))
        namesReceipts = namesReceipts || !parseReceiptDragText(text).isEmpty();
    if (namesReceipts) {
        // From another library's window they are moved or copied here; on
        // their own list they stay.
        actions_.dropReceipts(texts, core::ReceiptFilter::Scope::all(), modifiers);
        return true;
    }
    return ReceiptDrop::acceptDrop(data, capture_);
}

bool ReceiptList::dropTargeted() const
{
    // Asks whether the highlight is shown within the list, so the answer does not depend on the
    // window itself being on screen.
    return dropHighlight_->isVisibleTo(this);
}

void ReceiptList::setDropTargeted(bool targeted)
{
    if (targeted) {
        dropHighlight_->setGeometry(rect());
        // Headers are made anew after the highlight and would lie above it, so it is brought to
        // the front each time.
        dropHighlight_->raise();
    }
    dropHighlight_->setVisible(targeted);
}

void ReceiptList::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList& types = ReceiptDrop::dropTypes();
    // Files and messages, and receipts (their text names them).
    const QMimeData& data = *event->mimeData();
    // A drag of this table's own rows is not taken, so no highlight appears for it. Any text
    // passes at this point; whether it names receipts is settled in acceptDrop().
    if (event->source() != table_ &&
        (data.hasText() || std::any_of(types.begin(), types.end(),
                                       [&](const QString& type) { return data.hasFormat(type); }))) {
        event->acceptProposedAction();
        setDropTargeted(true);
    }
}

void ReceiptList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != table_)
        event->acceptProposedAction();
}

void ReceiptList::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ReceiptList::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight is taken down here, whether or not
    // the drop is accepted.
    setDropTargeted(false);
    if (event->source() != table_ && acceptDrop(*event->mimeData(), event->modifiers()))
        event->acceptProposedAction();
}

void ReceiptList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    dropHighlight_->setGeometry(rect());
}

// Gives one rectangle, in viewport coordinates, for each visible row whose receipt is being read.
// Only rows on screen are asked, so the cost does not grow with the library.
QList<QRect> ReceiptList::readingMarksOnScreen() const
{
    QList<QRect> marks;
    const int column = tableModel_->columnIndex(u"merchant");
    if (column < 0 || table_->isColumnHidden(column) || tableModel_->rowCount() == 0)
        return marks;
    const QWidget* viewport = table_->viewport();
    const int first = std::max(0, table_->rowAt(0));
    int last = table_->rowAt(viewport->height() - 1);
    // No row at the bottom edge means that the rows end above it, so the last row of the table is
    // the last one visible.
    if (last < 0)
        last = tableModel_->rowCount() - 1;
    const int extent = table_->iconSize().isValid() ? table_->iconSize().width() : 16;
    // With no icon size set and a focus margin of 3, for example, the width is 16 + 2 * 3 + 4 =
    // 26. A narrower cell limits it below.
    const int markWidth =
        extent + 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 4;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = tableModel_->index(row, column);
        if (index.data(ReceiptTableModel::StatusMarkRole).toInt() != int(ReceiptCell::Mark::reading))
            continue;
        // The cell's leading end, where its picture stands.
        const QRect cell = table_->visualRect(index);
        const int width = std::min(cell.width(), markWidth);
        // QRect::right() is the last column inside the rectangle, hence the + 1: a cell from 100,
        // 200 wide, has its right at 299, and a mark 26 wide starts at 274 and ends at 299.
        marks.append(table_->isRightToLeft()
                         ? QRect(cell.right() - width + 1, cell.top(), width, cell.height())
                         : QRect(cell.left(), cell.top(), width, cell.height()));
    }
    return marks;
}

bool ReceiptList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tableObject_ && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    // The viewport's events are only observed here and go on to the table, which still has to
    // select and scroll with them.
    if (watched == viewportObject_) {
        if (event->type() == QEvent::Resize)
            fillColumns();
        else if (event->type() == QEvent::MouseButtonPress)
            mouseSelecting_ = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { mouseSelecting_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qb::ui
