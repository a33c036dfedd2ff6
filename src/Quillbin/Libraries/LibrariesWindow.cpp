/*
 * Shows the known libraries in a table with their receipt counts, and passes what the person asks
 * for on to the library registry. Registry signals lead to updateRows(), which rebuilds the rows
 * and keeps the selection by library. recount() reads the stores on a background thread and brings
 * the numbers back to the GUI thread, where a generation number lets only the newest run fill the
 * table. Commands that may open a window or a panel call handOver() first, so that the registry
 * holds this window's open function. A drop on a row starts a transfer that ends after the drop
 * has been answered.
 */
#include "LibrariesWindow.h"

#include "LibrariesRows.h"
#include "LibrariesTableModel.h"
#include "LibraryWindows.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/WindowCloseKeys.h"
#include "QBUI/WindowModel/LibraryDirectory.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragPayload.h"
#include "QBUI/WindowModel/ReceiptDragSession.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Storage/LibraryCopy.h"
#include "QBCore/Storage/LibraryFileInfo.h"
#include "QBCore/Storage/StoreFileConnection.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace qb::app {

namespace {

// Receipts outside Recently Deleted in the library at `folder`, over a
// read-only connection that trusts nothing the file defines; none when the
// store cannot be read or counted. Any thread.
std::optional<qint64> countIn(const QString& folder)
{
    const QString path = core::LibraryLocation{folder}.storeURL();
    // Opened and closed within this call, so each count has a connection of its own and shares
    // nothing with other threads.
    core::StoreFileConnection store;
    if (!QFileInfo(path).isFile() || !store.openReadOnly(path))
        return std::nullopt;
    sqlite3* db = store.get();
    // Waits up to 1000 ms for a lock another connection holds; after that the step fails and the
    // library has no count.
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* query = nullptr;
    std::optional<qint64> count;
    // The chain stops at the first failure and leaves `count` empty, so an unreadable store is
    // never shown as one with 0 receipts.
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL", -1, &query,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW && sqlite3_column_type(query, 0) == SQLITE_INTEGER)
        count = sqlite3_column_int64(query, 0);
    // Reached on success and failure alike: `query` is still null when preparing failed, and
    // finalizing null does nothing.
    sqlite3_finalize(query);
    return count;
}

} // namespace

// The order of the steps matters: the model must exist before makeTable() sets it, the buttons
// before connectButtons(), and the table's selection model, which setModel() creates, before
// connectTable(). updateRows() comes last because it touches both the table and the buttons.
LibrariesWindow::LibrariesWindow(LibraryRegistry& registry, LibraryRegistry::OpenWindow openWindow,
                                 std::function<void(const QString& path)> reveal, QWidget* parent)
    : QWidget(parent)
    , registry_(&registry)
    , openWindow_(std::move(openWindow))
    , reveal_(std::move(reveal))
{
    setWindowTitle(tr("Libraries"));
    setMinimumSize(520, 300);
    ui::closesWithKeys(*this);
    model_ = new LibrariesTableModel(this);
    // The modifier keys are read at the moment of the drop, since they decide between copying and
    // moving.
    model_->dropHandler = [this](const LibrariesRow& row, const QMimeData& data) {
        return dropReceipts(row, data, QGuiApplication::keyboardModifiers());
    };

    makeTable();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    QHBoxLayout* bar = makeButtonBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table_, 1);
    layout->addWidget(divider);
    layout->addLayout(bar);

    connectButtons();
    connectTable();
    // These signals only rebuild the rows. recount() itself calls refreshLocations(), so a recount
    // tied to locationsChanged could set itself off again.
    for (auto changed : {&LibraryRegistry::mainNameChanged, &LibraryRegistry::mainSyncsChanged,
                         &LibraryRegistry::locationsChanged, &LibraryRegistry::sessionsChanged})
        connect(&registry, changed, this, &LibrariesWindow::updateRows);
    // A changed known list is the one thing besides coming on screen that recounts.
    connect(&registry, &LibraryRegistry::knownChanged, this, [this] {
        updateRows();
        // A hidden window skips the count, because showEvent() makes one when it comes on screen.
        if (isVisible())
            recount();
    });
    updateRows();
    updateButtons();
}

void LibrariesWindow::makeTable()
{
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->setFrameShape(QFrame::NoFrame);
    table_->setDragDropMode(QAbstractItemView::DropOnly);
    table_->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(LibrariesTableModel::library, QHeaderView::Stretch);
    header->setMinimumSectionSize(60);
    // Starting widths only; the first column stretches over the rest. At the minimum window width
    // of 520 that leaves about 520 - 130 - 80 = 310 pixels for the name.
    header->resizeSection(LibrariesTableModel::where, 130);
    header->resizeSection(LibrariesTableModel::receipts, 80);
}

// The buttons belong to the window at once, but the returned layout has no parent until the
// constructor adds it to the main layout, which then owns it.
QHBoxLayout* LibrariesWindow::makeButtonBar()
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    newLibrary_ = new QPushButton(tr("New Library…"), this);
    openLibrary_ = new QPushButton(tr("Open Library…"), this);
    actions_ = new QPushButton(tr("Actions"), this);
    open_ = new QPushButton(tr("Open"), this);
    // Qt lets a default button answer Return only inside a dialog. This window is a plain widget,
    // so the shortcuts made in connectButtons() do that work.
    open_->setDefault(true);
    open_->setAutoDefault(true);
    bar->addWidget(newLibrary_);
    bar->addWidget(openLibrary_);
    bar->addStretch(1);
    bar->addWidget(actions_);
    bar->addWidget(open_);

    return bar;
}

void LibrariesWindow::connectButtons()
{
    connect(newLibrary_, &QPushButton::clicked, this, [this] {
        handOver();
        // handOver() returns silently when the registry is gone, so the pointer is tested again
        // before it is used.
        if (registry_)
            registry_->showNewLibraryPanel();
    });
    connect(openLibrary_, &QPushButton::clicked, this, [this] {
        handOver();
        if (registry_)
            registry_->showOpenLibraryPanel();
    });
    // The menu is made when it opens, for the library selected then.
    auto* actionsMenu = new QMenu(actions_);
    actions_->setMenu(actionsMenu);
    connect(actionsMenu, &QMenu::aboutToShow, this, [this, actionsMenu] {
        // The same menu object is filled anew each time. Clearing deletes the old actions, and
        // with them the connections that carried the library selected before.
        actionsMenu->clear();
        if (selection_)
            fillLibraryMenu(*actionsMenu, *selection_);
    });
    // Return opens the selected library, as the window's default button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // This context covers the window's child widgets but not its top-level children, so Return
        // typed in the rename dialog does not open a library.
        auto* shortcut =
            new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, open_, [this] {
            if (open_->isEnabled())
                open_->click();
        });
    }
    connect(open_, &QPushButton::clicked, this, [this] {
        if (selection_)
            open(*selection_);
    });
}

void LibrariesWindow::connectTable()
{
    // Opens the row under the pointer rather than selection_, so it does not depend on the
    // selection having been updated first.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const LibrariesRow* row = model_->rowAt(index.row()))
            open(row->ref);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // Below the last row indexAt() gives an invalid index, whose row is -1; rowAt() has to
        // answer null for it, and then no menu appears.
        const LibrariesRow* row = model_->rowAt(table_->indexAt(point).row());
        if (!row)
            return;
        QMenu* menu = libraryMenu(row->ref, this);
        // popup() returns at once, so the menu must outlive this handler. Deleting it on close
        // keeps menus from piling up as children of the window.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The point is in viewport coordinates, which start below the header; mapping it from the
        // table itself would put the menu too high.
        menu->popup(table_->viewport()->mapToGlobal(point));
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = table_->selectionModel()->selectedRows();
        const LibrariesRow* row = rows.isEmpty() ? nullptr : model_->rowAt(rows.first().row());
        selection_ = row ? std::optional<LibraryRef>(row->ref) : std::nullopt;
        updateButtons();
    });
}

LibrariesWindow::~LibrariesWindow() = default;

// Counts are not kept up to date while the window is hidden, so every show starts a new run.
void LibrariesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    recount();
}

void LibrariesWindow::updateRows()
{
    if (!registry_)
        return;
    QList<LibrariesRows::KnownFile> known;
    for (const LibraryRegistry::Known& entry : registry_->known())
        known.append({entry.id, entry.name});
    // The folder function may be unset; an empty path stands in for it then. Unset, failed and
    // empty all become "no standard folder" in the next statement.
    const auto folder = registry_->environment().librariesFolder ? registry_->environment().librariesFolder()
                                                                 : core::StorageResult<QString>(QString());
    const std::optional<QString> librariesFolder =
        folder.ok() && !folder->isEmpty() ? std::optional<QString>(*folder) : std::nullopt;
    // A copy, for two reasons: setRows() may reset the model and drop the table's selection, and
    // setSelection() takes a reference while the selectionChanged handler writes selection_.
    const std::optional<LibraryRef> selected = selection_;
    model_->setRows(LibrariesRows::make(registry_->mainName(), registry_->mainSyncs(), known,
                                        registry_->locations(), librariesFolder));
    setSelection(selected);
}

// Selects by library, not by row number, so the selection follows a library whose row has moved. A
// library without a row, like no library, leaves nothing selected and the buttons disabled.
void LibrariesWindow::setSelection(const std::optional<LibraryRef>& ref)
{
    const int row = ref ? model_->rowOf(*ref) : -1;
    if (row < 0)
        table_->selectionModel()->clearSelection();
    else
        table_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                             QItemSelectionModel::Rows);
    // Set directly as well, because the selection model emits nothing when its selection does not
    // change, and the handler in connectTable() would then not run.
    selection_ = row < 0 ? std::nullopt : ref;
    updateButtons();
}

void LibrariesWindow::updateButtons()
{
    actions_->setEnabled(selection_.has_value());
    open_->setEnabled(selection_.has_value());
}

// Gives the registry this window's open function before it opens the libraries still waiting, so
// that the function is in place by then. Keep it ahead of any call that may open a window.
void LibrariesWindow::handOver()
{
    if (!registry_)
        return;
    registry_->setOpenWindow(openWindow_);
    registry_->openPendingLibraries();
}

void LibrariesWindow::open(const LibraryRef& ref)
{
    handOver();
    if (registry_)
        registry_->showWindow(ref);
}

// The menu belongs to `parent`; a caller that wants it gone sooner must delete it, as the context
// menu does on close.
QMenu* LibrariesWindow::libraryMenu(const LibraryRef& ref, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillLibraryMenu(*menu, ref);
    return menu;
}

// Serves both the Actions button and the context menu. The handlers capture `ref` by value,
// because the caller's reference may be to selection_, which can change while the menu is up.
void LibrariesWindow::fillLibraryMenu(QMenu& menuRef, const LibraryRef& ref)
{
    QMenu* menu = &menuRef;
    connect(menu->addAction(tr("Open")), &QAction::triggered, this, [this, ref] { open(ref); });
    connect(menu->addAction(tr("Rename…")), &QAction::triggered, this, [this, ref] { rename(ref); });
    menu->addSeparator();
    connect(menu->addAction(tr("Save a Copy…")), &QAction::triggered, this, [this, ref] {
        handOver();
        if (registry_)
            registry_->saveCopyOfLibrary(ref, std::nullopt);
    });
    connect(menu->addAction(tr("New Library from This Setup…")), &QAction::triggered, this, [this, ref] {
        handOver();
        if (registry_)
            registry_->saveCopyOfLibrary(ref, core::LibraryFile::CopyContents::setupOnly(false));
    });
    menu->addSeparator();
    QAction* reveal = menu->addAction(tr("Show in Files"));
    // The main library has no file id. Its menu ends after "Show in Files", so it can be neither
    // removed from the list nor moved to the Trash here.
    const std::optional<QUuid> id = ref.fileID();
    if (!id) {
        connect(reveal, &QAction::triggered, this, [this] {
            const auto folder = core::LibraryLocation::defaultURL();
            if (folder.ok() && reveal_)
                reveal_(*folder);
        });
        return;
    }
    reveal->setEnabled(registry_ && registry_->locations().contains(*id));
    connect(reveal, &QAction::triggered, this, [this, id] {
        // Asked again at the click: the enabled state dates from when the menu was filled, and the
        // package may have moved or gone since.
        const auto url = registry_ ? registry_->libraryURL(*id) : std::nullopt;
        if (url && reveal_)
            reveal_(*url);
    });
    QAction* remove = menu->addAction(tr("Remove from List"));
    // An open library is never forgotten.
    remove->setEnabled(registry_ && !registry_->session(*id));
    connect(remove, &QAction::triggered, this, [this, id] {
        if (registry_)
            registry_->removeFromList(*id);
        // The removed library can no longer be selected, so the selection falls back to the main
        // library.
        setSelection(LibraryRef::main());
    });
    connect(menu->addAction(tr("Move to Trash…")), &QAction::triggered, this,
            [this, id] { confirmTrash(*id); });
}

// Opens one dialog at a time; a call while it is up does nothing. The dialog does not block: the
// new name travels through newName_ and reaches the registry only when the dialog is accepted.
void LibrariesWindow::rename(const LibraryRef& ref)
{
    if (!registry_ || renameAlert_)
        return;
    // Set before any typing, so accepting the dialog unchanged passes on the current name.
    newName_ = registry_->libraryName(ref.fileID());
    auto* alert = new QDialog(this);
    alert->setWindowTitle(tr("Rename Library"));
    alert->setMinimumWidth(320);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(alert);
    auto* field = new QLineEdit(newName_, alert);
    field->setPlaceholderText(tr("Name"));
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* confirm = buttons->addButton(QDialogButtonBox::Ok);
    confirm->setText(tr("Rename"));
    buttons->addButton(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    confirm->setDefault(true);
    layout->addWidget(buttons);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { newName_ = text; });
    connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    connect(alert, &QDialog::accepted, this, [this, ref] {
        // As typed: the registry trims it and ignores an empty name.
        if (registry_)
            registry_->renameLibrary(ref, newName_);
    });
    renameAlert_ = alert;
    renameField_ = field;
    alert->open();
}

QString LibrariesWindow::trashTitle(const QString& name)
{
    return tr("Move “%1” to the Trash?").arg(name);
}

// Without a count the text names no number. Zero is a count like any other and is shown as 0.
QString LibrariesWindow::trashMessage(std::optional<qint64> count)
{
    if (!count)
        return tr(
            "Its receipts and files go to the Trash with it. You can put it back from the Trash until you "
            "empty it.");
    // The int only selects the plural form of the translation; the number in the text comes from
    // arg() with the full 64-bit value.
    return tr("Its %1 receipts and their files go to the Trash with it. You can put it back from the Trash "
              "until you empty it.",
              nullptr, static_cast<int>(*count))
        .arg(*count);
}

void LibrariesWindow::confirmTrash(const QUuid& id)
{
    if (!registry_ || trashConfirmation_)
        return;
    // The number is from the last recount and may be absent, if that library could not be counted
    // or no run has ended yet. counts() returns a reference, so this iterator and the cend() below
    // belong to the same hash.
    const auto count = model_->counts().constFind(LibraryRef::file(id));
    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::Warning);
    // A library name is whatever the person typed; as plain text, a name with tags in it is shown
    // literally.
    box->setTextFormat(Qt::PlainText);
    box->setText(trashTitle(registry_->libraryName(id)));
    box->setInformativeText(
        trashMessage(count == model_->counts().cend() ? std::nullopt : std::optional<qint64>(*count)));
    QPushButton* trash = box->addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel takes Return, so a hasty key press does not move a library to the Trash.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(trash, &QPushButton::clicked, this, [this, id] {
        if (registry_)
            registry_->moveLibraryToTrash(id);
        setSelection(LibraryRef::main());
    });
    trashConfirmation_ = box;
    trashButton_ = trash;
    box->open();
}

// Called on a worker thread, so it must not touch widgets, the model or the registry. A library
// that cannot be counted gets no entry, which leaves its cell empty instead of showing 0.
QHash<LibraryRef, qint64> LibrariesWindow::countReceipts(const QList<std::pair<LibraryRef, QString>>& folders)
{
    QHash<LibraryRef, qint64> counts;
    for (const auto& [ref, folder] : folders) {
        if (const auto count = countIn(folder))
            counts.insert(ref, *count);
    }
    return counts;
}

void LibrariesWindow::recount()
{
    if (!registry_)
        return;
    // The locations are refreshed and the rows rebuilt first, since the loop below relies on their
    // `missing` flags to choose which stores to read.
    registry_->refreshLocations();
    updateRows();
    // Where each found library's store is, read here; the stores are read off the GUI thread.
    QList<std::pair<LibraryRef, QString>> folders;
    for (const LibrariesRow& row : model_->rows()) {
        if (row.missing)
            continue;
        if (row.ref.isMain()) {
            if (const auto& location = registry_->mainLocation())
                folders.append({row.ref, location->folder});
        } else if (const auto url = registry_->libraryURL(row.ref.id)) {
            folders.append({row.ref, *url});
        }
    }
    // Tells runs apart when they overlap. If run 4 is still reading when run 5 starts, the number
    // is 5; run 4's answer then fails the comparison, whichever of the two ends first.
    const quint64 generation = ++countGeneration_;
    ++counting_;
    // The window may be closed during the count. The worker only carries this pointer along; it is
    // tested on the GUI thread, where widgets are destroyed.
    QPointer<LibrariesWindow> self(this);
    ui::BackgroundWork::pool().start([self, folders, generation] {
        QHash<LibraryRef, qint64> counts = countReceipts(folders);
        // Posted to the application object, which does not depend on the window still being there.
        QMetaObject::invokeMethod(
            qApp,
            [self, counts = std::move(counts), generation]() mutable {
                if (!self)
                    return;
                // Done for dropped answers too, as is the signal below; otherwise counting_ would
                // stay above zero after overlapping runs.
                --self->counting_;
                // A newer run's answer wins; an older one that ends later is dropped.
                if (generation == self->countGeneration_)
                    self->model_->setCounts(std::move(counts));
                Q_EMIT self->recounted();
            },
            Qt::QueuedConnection);
    });
}

// Answers whether the drop is accepted, not whether receipts were transferred: the dropped data is
// loaded first, and the checks in the callback may still end it without a transfer.
bool LibrariesWindow::dropReceipts(const LibrariesRow& row, const QMimeData& data,
                                   Qt::KeyboardModifiers modifiers)
{
    if (row.missing)
        return false;
    // The target is kept as identifier text and looked up again once the data has loaded, because
    // a model pointer taken now could be stale by then.
    const QString target = LibraryIdentifier::of(row.ref);
    ui::ReceiptActions* source = ui::ReceiptDragSession::source();
    if (!source || !ui::ReceiptDragSession::isCurrent(foundation::Date::now(),
                                                      ui::ReceiptDragSession::sourceLifetimeSeconds))
        return false;
    // Receipts dropped on their own library stay where they are.
    if (ui::LibraryDirectory::libraryID(source->model()) == target)
        return false;
    const bool copy = modifiers.testFlag(ui::ReceiptActions::copyModifier);
    // The drag's own receipts, in the order recorded, from the window it
    // began in; the transfer ends later, and a drag begun meanwhile keeps
    // its source.
    const QList<QUuid> ids = ui::ReceiptDragSession::ids();
    const QPointer<ui::ReceiptActions> dragSource(source);
    const foundation::Date dragged = ui::ReceiptDragSession::startedAt();
    ui::ReceiptDragPayload::load(
        {&data}, this, [target, copy, ids, dragSource, dragged](const QStringList& texts) {
            // Compared as sets, so order and repeats do not matter: for a drag of A and B, texts
            // naming B, A, B pass, while a text naming only A stops the transfer.
            QList<QUuid> named;
            for (const QString& text : texts)
                named.append(ui::parseReceiptDragText(text));
            // A text naming other receipts than the drag's (dropped from
            // elsewhere while the drag is current) moves nothing; a drop that
            // carries no text is the drag itself.
            if (!named.isEmpty() &&
                QSet<QUuid>(named.begin(), named.end()) != QSet<QUuid>(ids.begin(), ids.end()))
                return;
            // The window the drag began in may have closed while the data loaded; the pointer is
            // then null and nothing is transferred.
            ui::ReceiptActions* from = dragSource.data();
            if (!from || ids.isEmpty())
                return;
            ui::LibraryModel* into = ui::LibraryDirectory::model(target);
            if (!into || into == &from->model())
                return;
            from->transferReceipts(ids, *into, !copy, nullptr, std::nullopt,
                                   [dragged](const std::optional<core::LibraryTransfer::Report>& report) {
                                       // The start time identifies the drag. Without the
                                       // comparison, a transfer ending late would clear the source
                                       // of a newer drag; without a report the source is left as
                                       // it is.
                                       if (report && ui::ReceiptDragSession::startedAt() == dragged)
                                           ui::ReceiptDragSession::clearSource();
                                   });
        });
    return true;
}

} // namespace qb::app
