#include "ReceiptList.h"

#include "QBUI/AttachmentDisplay/PreviewEditing.h"

#include "BookHeader.h"
#include "ColumnSorting.h"
#include "FolderHeader.h"
#include "HeaderLayout.h"
#include "ListCellEditing.h"
#include "ListCellEditor.h"
#include "ListFooter.h"
#include "MerchantOfferAlert.h"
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
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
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
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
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

} // namespace

ReceiptList::ReceiptList(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capture(capture)
{
    setObjectName(QStringLiteral("receiptList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_headers = new QVBoxLayout;
    m_headers->setSpacing(0);
    layout->addLayout(m_headers);

    m_content = new QStackedWidget(this);
    m_table = new QTableView(m_content);
    m_table->setObjectName(QStringLiteral("receiptTable"));
    m_tableModel = new ReceiptTableModel(model, this);
    m_table->setModel(m_tableModel);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setSortingEnabled(false); // the header's clicks are the model's sorts
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are dragged out; drops are the pane's own.
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(true);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tableObject = m_table;
    m_viewportObject = m_table->viewport();
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_content->addWidget(m_table);
    m_empty = new ReceiptListEmptyState(model, m_content);
    m_content->addWidget(m_empty);
    layout->addWidget(m_content, 1);
    layout->addWidget(divider(this));
    m_footer = new ListFooter(this);
    layout->addWidget(m_footer);

    m_handle = new TableHandle(this);
    m_handle->setTable(m_table);
    m_tuner = new TableTuner(
        *m_handle, model.defaults().boolReading(core::AppSettings::listCompactKey.toString()), this);
    m_tuner->attach(m_table);
    m_editor = new ListCellEditor(this);
    m_editor->setTable(m_table);
    m_editing = new ListCellEditing(model, *m_editor, this);
    m_layout = new ReceiptColumnLayout(model, this);
    m_layout->setEndEditing([this] { m_editor->endEditing(true); });
    m_settings = new core::DefaultsChanges(model.defaults(), this);

    connect(&model, &LibraryModel::rowsChanged, this, &ReceiptList::followRows);
    connect(&model, &LibraryModel::selectionChanged, this, &ReceiptList::followSelection);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiptList::selectionFromTable);
    connect(m_tableModel, &QAbstractItemModel::modelReset, this, &ReceiptList::followSelection);
    connect(m_tableModel, &QAbstractItemModel::rowsInserted, this, &ReceiptList::followSelection);
    connect(m_tableModel, &ReceiptTableModel::columnsChanged, this, &ReceiptList::applyColumns);
    connect(m_layout, &ReceiptColumnLayout::columnsChanged, this, &ReceiptList::applyColumns);
    connect(m_layout, &ReceiptColumnLayout::columnsAreaChanged, this, &ReceiptList::followIdentity);
    connect(m_layout, &ReceiptColumnLayout::columnShownRequested, this, &ReceiptList::setColumnShown);
    for (auto signal :
         {&LibraryModel::sortChanged, &LibraryModel::sortReversedChanged, &LibraryModel::thenByChanged,
          &LibraryModel::sortFieldChanged, &LibraryModel::sortAscendingChanged})
        connect(&model, signal, this, &ReceiptList::followIdentity);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        m_editor->endEditing(true);
        ColumnSorting::headerClicked(m_model, m_tableModel->columns(), logical, m_tableModel->customFields());
        refreshSortIndicator();
    });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, &ReceiptList::columnResized);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionMoved, this, &ReceiptList::readColumns);
    connect(m_table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { openHeaderMenu(m_table->horizontalHeader()->mapToGlobal(point)); });
    connect(&model, &LibraryModel::scrollRequestChanged, this, &ReceiptList::followScrollRequest);
    connect(&model, &LibraryModel::listFocusRequestChanged, this,
            [this] { QTimer::singleShot(0, this, &ReceiptList::focusTable); });
    connect(&model, &LibraryModel::scopeChanged, this, [this] {
        refreshHeaders();
        // A place chosen with the mouse hands the keyboard to the list.
        if (QApplication::mouseButtons() & Qt::LeftButton)
            QTimer::singleShot(0, this, &ReceiptList::focusTable);
    });
    for (auto signal : {&LibraryModel::matchingCountChanged, &LibraryModel::totalsChanged,
                        &LibraryModel::isSearchingChanged})
        connect(&model, signal, this, &ReceiptList::refreshFooter);
    connect(&model, &LibraryModel::bookProgressChanged, this, &ReceiptList::refreshHeaders);
    connect(m_settings, &core::DefaultsChanges::countChanged, this, [this] {
        m_tuner->setCompact(m_model.defaults().boolReading(core::AppSettings::listCompactKey.toString()));
        refreshHeaders();
    });
    if (m_capture)
        connect(m_capture, &CaptureCoordinator::queuedCountChanged, this, &ReceiptList::refreshFooter);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_table->indexAt(point);
        QSet<QUuid> clicked;
        if (index.isValid())
            clicked.insert(index.data(ReceiptTableRoles::receiptId).toUuid());
        openContextMenu(clicked, m_table->viewport()->mapToGlobal(point));
    });
    // After the cell's menu has closed, so that the alert takes the focus.
    connect(&m_editing->commits(), &ListCellCommits::merchantOfferChanged, this,
            [this] { QTimer::singleShot(0, this, &ReceiptList::presentMerchantOffer); });
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        primaryAction(true, index, QApplication::keyboardModifiers() & Qt::AltModifier);
    });

    m_layout->tableShown();
    applyColumns();
    m_identity = tableIdentity();
    followRows();
    refreshHeaders();
    refreshFooter();
}

ReceiptList::~ReceiptList()
{
    m_layout->tableHidden();
}

QMessageBox* ReceiptList::merchantOfferAlert() const
{
    return m_offerAlert;
}

BookHeader* ReceiptList::bookHeader() const
{
    return m_bookHeader;
}

FolderHeader* ReceiptList::folderHeader() const
{
    return m_folderHeader;
}

QString ReceiptList::tableIdentity() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{foundation::rawValue(m_model.sort()),
                       flag(m_model.sortReversed()),
                       foundation::rawValue(m_model.thenBy()),
                       m_model.sortField() ? m_model.sortField()->toString(QUuid::WithoutBraces).toUpper()
                                           : QString(),
                       flag(m_model.sortAscending()),
                       m_layout->columnsArea().value_or(QString())}
        .join(u'|');
}

void ReceiptList::followIdentity()
{
    const QString identity = tableIdentity();
    if (identity == m_identity)
        return;
    m_identity = identity;
    // Columns, widths and the sort indicator are set up again from the
    // current state.
    m_editor->endEditing(true);
    applyColumns();
}

void ReceiptList::setGrid(QWidget* grid)
{
    m_grid = grid;
    m_content->addWidget(grid);
    connect(&m_model, &LibraryModel::viewModeChanged, this, &ReceiptList::followRows);
    followRows();
}

void ReceiptList::followRows()
{
    const bool empty = m_model.rows().empty();
    QWidget* rows = m_grid && m_model.viewMode() == ViewMode::grid ? m_grid : static_cast<QWidget*>(m_table);
    m_content->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : rows);
    refreshFooter();
}

QSet<QUuid> ReceiptList::idsOf(const QModelIndexList& rows) const
{
    QSet<QUuid> ids;
    for (const QModelIndex& index : rows)
        ids.insert(index.data(ReceiptTableRoles::receiptId).toUuid());
    return ids;
}

void ReceiptList::followSelection()
{
    if (m_syncingSelection)
        return;
    m_syncingSelection = true;
    QItemSelection selection;
    const int lastColumn = m_tableModel->columnCount() - 1;
    for (const QUuid& id : m_model.selection()) {
        const int row = m_tableModel->rowOf(id);
        if (row >= 0 && lastColumn >= 0)
            selection.select(m_tableModel->index(row, 0), m_tableModel->index(row, lastColumn));
    }
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
    selectionDidChange();
}

void ReceiptList::selectionFromTable()
{
    if (m_syncingSelection)
        return;
    m_syncingSelection = true;
    m_model.setSelection(idsOf(m_table->selectionModel()->selectedRows()));
    m_syncingSelection = false;
    selectionDidChange();
}

void ReceiptList::selectionDidChange()
{
    const QSet<QUuid>& selection = m_model.selection();
    if (const auto byEditing = m_editor->selectedByEditing()) {
        m_editor->setSelectedByEditing(std::nullopt);
        if (selection == QSet<QUuid>{*byEditing})
            return; // the editor moved to another row itself; the edit goes on
    }
    if (m_editor->isEditing())
        m_editor->endEditing(true);
    m_handle->keepFocusAfterSelection([this] { return m_editor->isEditing(); });
    // Everything loaded is selected, but more match: selecting all of them
    // (Select All), unless a click chose exactly the loaded rows.
    const qsizetype loaded = static_cast<qsizetype>(m_model.rows().size());
    if (selection.size() > 1 && selection.size() == loaded && loaded < m_model.matchingCount() &&
        !m_mouseSelecting)
        QTimer::singleShot(0, this, [this] { m_model.loadAndSelectAll(); });
    refreshFooter();
}

void ReceiptList::followScrollRequest()
{
    if (!m_model.scrollRequest())
        return;
    QTimer::singleShot(0, this, [this] {
        if (const auto id = m_model.scrollRequest()) {
            const int row = m_tableModel->rowOf(*id);
            if (row >= 0)
                m_table->scrollTo(m_tableModel->index(row, 0));
        }
        m_model.setScrollRequest(std::nullopt);
    });
}

void ReceiptList::focusTable()
{
    if (m_grid && m_content->currentWidget() == m_grid) {
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    focusListTable(window(), m_table, m_editor->isEditing());
}

void ReceiptList::refreshHeaders()
{
    delete m_bookHeader;
    delete m_folderHeader;
    while (QLayoutItem* item = m_headers->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& scope = m_model.scope();
    using Kind = core::ReceiptFilter::Scope::Kind;
    if (scope.kind() == Kind::book &&
        m_model.defaults().boolean(core::BookTargets::showsKey.toString()).value_or(false)) {
        const auto& progress = m_model.bookProgress();
        if (const auto found = progress.constFind(scope.id()); found != progress.cend()) {
            auto settings =
                core::LibrarySettings::current(m_model.mainContext(), core::RegionProfile::unitedStates);
            const QString currency = settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
            m_bookHeader = new BookHeader(*found, currency, foundation::Date::now(), this);
            m_headers->addWidget(m_bookHeader);
            m_headers->addWidget(divider(this));
        }
    }
    if (scope.kind() == Kind::folder) {
        auto folders = m_model.mainContext().fetch<core::Folder>(
            objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(scope.id())));
        if (folders.ok() && !folders->isEmpty() && folders->first()->descriptionText()) {
            m_folderHeader = new FolderHeader(*folders->first(), this);
            m_headers->addWidget(m_folderHeader);
            m_headers->addWidget(divider(this));
        }
    }
}

void ReceiptList::refreshFooter()
{
    const qint64 reading = m_capture ? m_capture->queuedCount() : 0;
    m_footer->setValues(ListFooter::valuesOf(m_model, reading, std::nullopt));
}

void ReceiptList::applyColumns()
{
    m_applyingColumns = true;
    HeaderLayout::apply(*m_table->horizontalHeader(), m_tableModel->columns(), m_layout->columns());
    m_applyingColumns = false;
    fillColumns();
    refreshSortIndicator();
}

void ReceiptList::fillColumns()
{
    // Merchant follows the table's width: not a change the person made, so
    // nothing is stored for it.
    const bool applying = m_applyingColumns;
    m_applyingColumns = true;
    HeaderLayout::fill(*m_table->horizontalHeader(), m_tableModel->columns(), m_table->viewport()->width());
    m_applyingColumns = applying;
}

void ReceiptList::columnResized()
{
    if (m_applyingColumns)
        return;
    fillColumns();
    readColumns();
}

void ReceiptList::setColumnShown(const QString& identifier, bool shown)
{
    const int column = m_tableModel->columnIndex(identifier);
    // Not a column of this table (Return By outside Returns), or one that
    // always shows.
    if (column < 0 || (!shown && !m_tableModel->columns()[column].canHide))
        return;
    QHeaderView* header = m_table->horizontalHeader();
    if (header->isSectionHidden(column) != shown)
        return;
    m_editor->endEditing(true);
    m_applyingColumns = true;
    header->setSectionHidden(column, !shown);
    m_applyingColumns = false;
    fillColumns();
    // Stored as any change the person makes in the header.
    readColumns();
}

QList<ColumnChoice> ReceiptList::columnChoices() const
{
    const QHeaderView* header = m_table->horizontalHeader();
    return ColumnMenu::choices(m_tableModel->columns(), m_tableModel->sharedFieldNames(),
                               [header](int column) { return header->isSectionHidden(column); });
}

QMenu* ReceiptList::openHeaderMenu(const QPoint& globalPosition)
{
    m_editor->endEditing(true);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ColumnMenu::addColumnItems(*menu, columnChoices(), m_model);
    menu->popup(globalPosition);
    return menu;
}

void ReceiptList::readColumns()
{
    if (m_applyingColumns)
        return;
    m_applyingColumns = true;
    m_layout->setColumns(
        HeaderLayout::read(*m_table->horizontalHeader(), m_tableModel->columns(), m_layout->columns()));
    m_applyingColumns = false;
}

void ReceiptList::refreshSortIndicator()
{
    QHeaderView* header = m_table->horizontalHeader();
    const auto indicator = ColumnSorting::sortIndicator(
        m_tableModel->columns(), ColumnSorting::sortOrder(m_model, m_tableModel->customFields()));
    const QSignalBlocker blocker(header);
    if (indicator)
        header->setSortIndicator(indicator->first, indicator->second);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

QMenu* ReceiptList::openContextMenu(const QSet<QUuid>& clicked, const QPoint& globalPosition)
{
    m_editor->endEditing(true);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ReceiptListMenu::build(*menu, m_model, clicked);
    menu->popup(globalPosition);
    return menu;
}

void ReceiptList::primaryAction(bool fromMouse, const QModelIndex& index, bool editModifier)
{
    const QSet<QUuid> ids = ReceiptListMenu::receiptsActedOn(m_model, m_model.selection());
    std::optional<QUuid> clickedRow;
    if (index.isValid())
        clickedRow = index.data(ReceiptTableRoles::receiptId).toUuid();
    ReceiptListCommands::PrimaryActionEntries entries;
    const int row = index.row();
    const int column = index.isValid() ? m_table->horizontalHeader()->visualIndex(index.column()) : -1;
    entries.mouseEdit = [this, ids, row, column] { return m_editing->editFromMouse(ids, row, column); };
    entries.keyboardEdit = [this, ids] { return m_editing->editFromKeyboard(ids); };
    entries.openInPreview = [](const QUuid& attachmentID) {
        return PreviewEditing::shared().openInPreview(attachmentID);
    };
    ReceiptListCommands::primaryAction(m_model, ids,
                                       fromMouse ? ReceiptListCommands::PrimaryTrigger::doubleClick
                                                 : ReceiptListCommands::PrimaryTrigger::key,
                                       editModifier, clickedRow, entries);
}

void ReceiptList::presentMerchantOffer()
{
    ListCellCommits& commits = m_editing->commits();
    const auto& offer = commits.merchantOffer();
    if (!offer || m_offerAlert)
        return;
    const QPointer<ListCellCommits> guarded(&commits);
    // Closing it in any way drops the offer; a new one needs a new choice.
    m_offerAlert = MerchantOfferAlert::present(m_model, offer->receipt, offer->offer, this, [guarded] {
        if (guarded)
            guarded->clearMerchantOffer();
    });
}

bool ReceiptList::handleKey(QKeyEvent* event)
{
    const bool editing = m_editor->isEditing();
    if (event->matches(QKeySequence::Paste)) {
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            ReceiptListCommands::pasteCommand(*data, m_capture);
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editing || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        primaryAction(false, m_table->currentIndex(), false);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (editing)
            return false;
        ReceiptListCommands::deleteCommand(m_model, editing);
        return true;
    case Qt::Key_Space:
        return ReceiptListCommands::spaceKey(m_model, editing);
    default:
        return false;
    }
}

bool ReceiptList::acceptDrop(const QMimeData& data, Qt::KeyboardModifiers modifiers)
{
    QStringList texts;
    if (data.hasText())
        texts << data.text();
    texts = m_model.receiptDragPayload(texts, {&data}, foundation::Date::now());
    bool namesReceipts = false;
    for (const QString& text : std::as_const(texts))
        namesReceipts = namesReceipts || !parseReceiptDragText(text).isEmpty();
    if (namesReceipts) {
        // From another library's window they are moved or copied here; on
        // their own list they stay.
        m_model.dropReceipts(texts, core::ReceiptFilter::Scope::all(), modifiers);
        return true;
    }
    return ReceiptDrop::acceptDrop(data, m_capture);
}

void ReceiptList::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList& types = ReceiptDrop::dropTypes();
    // Files and messages, and receipts (their text names them).
    const QMimeData& data = *event->mimeData();
    if (event->source() != m_table &&
        (data.hasText() ||
         std::any_of(types.begin(), types.end(), [&](const QString& type) { return data.hasFormat(type); })))
        event->acceptProposedAction();
}

void ReceiptList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != m_table)
        event->acceptProposedAction();
}

void ReceiptList::dropEvent(QDropEvent* event)
{
    if (event->source() != m_table && acceptDrop(*event->mimeData(), event->modifiers()))
        event->acceptProposedAction();
}

bool ReceiptList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tableObject && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    if (watched == m_viewportObject) {
        if (event->type() == QEvent::Resize)
            fillColumns();
        else if (event->type() == QEvent::MouseButtonPress)
            m_mouseSelecting = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { m_mouseSelecting = false; });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qb::ui
