#include "LibrariesWindow.h"

#include "LibrariesRows.h"
#include "LibrariesTableModel.h"
#include "LibraryWindows.h"

#include "QBUI/Sheets/SheetSupport.h"
#include "QBUI/WindowModel/LibraryDirectory.h"
#include "QBUI/WindowModel/LibraryModel.h"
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
    core::StoreFileConnection store;
    if (!QFileInfo(path).isFile() || !store.openReadOnly(path))
        return std::nullopt;
    sqlite3* db = store.get();
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* query = nullptr;
    std::optional<qint64> count;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL", -1, &query,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW && sqlite3_column_type(query, 0) == SQLITE_INTEGER)
        count = sqlite3_column_int64(query, 0);
    sqlite3_finalize(query);
    return count;
}

} // namespace

LibrariesWindow::LibrariesWindow(LibraryRegistry& registry, LibraryRegistry::OpenWindow openWindow,
                                 std::function<void(const QString& path)> reveal, QWidget* parent)
    : QWidget(parent)
    , m_registry(&registry)
    , m_openWindow(std::move(openWindow))
    , m_reveal(std::move(reveal))
{
    setWindowTitle(tr("Libraries"));
    setMinimumSize(520, 300);
    m_model = new LibrariesTableModel(this);
    m_model->dropHandler = [this](const LibrariesRow& row, const QMimeData& data) {
        return dropReceipts(row, data, QGuiApplication::keyboardModifiers());
    };

    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setDragDropMode(QAbstractItemView::DropOnly);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(LibrariesTableModel::library, QHeaderView::Stretch);
    header->setMinimumSectionSize(60);
    header->resizeSection(LibrariesTableModel::where, 130);
    header->resizeSection(LibrariesTableModel::receipts, 80);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    m_newLibrary = new QPushButton(tr("New Library…"), this);
    m_openLibrary = new QPushButton(tr("Open Library…"), this);
    m_actions = new QPushButton(tr("Actions"), this);
    m_open = new QPushButton(tr("Open"), this);
    m_open->setDefault(true);
    m_open->setAutoDefault(true);
    bar->addWidget(m_newLibrary);
    bar->addWidget(m_openLibrary);
    bar->addStretch(1);
    bar->addWidget(m_actions);
    bar->addWidget(m_open);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(divider);
    layout->addLayout(bar);

    connect(m_newLibrary, &QPushButton::clicked, this, [this] {
        handOver();
        if (m_registry)
            m_registry->showNewLibraryPanel();
    });
    connect(m_openLibrary, &QPushButton::clicked, this, [this] {
        handOver();
        if (m_registry)
            m_registry->showOpenLibraryPanel();
    });
    // The menu is made when it opens, for the library selected then.
    auto* actionsMenu = new QMenu(m_actions);
    m_actions->setMenu(actionsMenu);
    connect(actionsMenu, &QMenu::aboutToShow, this, [this, actionsMenu] {
        actionsMenu->clear();
        if (m_selection)
            fillLibraryMenu(*actionsMenu, *m_selection);
    });
    // Return opens the selected library, as the window's default button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut =
            new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_open, [this] {
            if (m_open->isEnabled())
                m_open->click();
        });
    }
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_selection)
            open(*m_selection);
    });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const LibrariesRow* row = m_model->rowAt(index.row()))
            open(row->ref);
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const LibrariesRow* row = m_model->rowAt(m_table->indexAt(point).row());
        if (!row)
            return;
        QMenu* menu = libraryMenu(row->ref, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(point));
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        const LibrariesRow* row = rows.isEmpty() ? nullptr : m_model->rowAt(rows.first().row());
        m_selection = row ? std::optional<LibraryRef>(row->ref) : std::nullopt;
        updateButtons();
    });

    for (auto changed : {&LibraryRegistry::mainNameChanged, &LibraryRegistry::mainSyncsChanged,
                         &LibraryRegistry::locationsChanged, &LibraryRegistry::sessionsChanged})
        connect(&registry, changed, this, &LibrariesWindow::updateRows);
    // A changed known list is the one thing besides coming on screen that recounts.
    connect(&registry, &LibraryRegistry::knownChanged, this, [this] {
        updateRows();
        if (isVisible())
            recount();
    });
    updateRows();
    updateButtons();
}

LibrariesWindow::~LibrariesWindow() = default;

void LibrariesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    recount();
}

void LibrariesWindow::updateRows()
{
    if (!m_registry)
        return;
    QList<LibrariesRows::KnownFile> known;
    for (const LibraryRegistry::Known& entry : m_registry->known())
        known.append({entry.id, entry.name});
    const auto folder = m_registry->environment().librariesFolder
                            ? m_registry->environment().librariesFolder()
                            : core::StorageResult<QString>(QString());
    const std::optional<QString> librariesFolder =
        folder.ok() && !folder->isEmpty() ? std::optional<QString>(*folder) : std::nullopt;
    const std::optional<LibraryRef> selected = m_selection;
    m_model->setRows(LibrariesRows::make(m_registry->mainName(), m_registry->mainSyncs(), known,
                                         m_registry->locations(), librariesFolder));
    setSelection(selected);
}

void LibrariesWindow::setSelection(const std::optional<LibraryRef>& ref)
{
    const int row = ref ? m_model->rowOf(*ref) : -1;
    if (row < 0)
        m_table->selectionModel()->clearSelection();
    else
        m_table->selectionModel()->setCurrentIndex(
            m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selection = row < 0 ? std::nullopt : ref;
    updateButtons();
}

void LibrariesWindow::updateButtons()
{
    m_actions->setEnabled(m_selection.has_value());
    m_open->setEnabled(m_selection.has_value());
}

void LibrariesWindow::handOver()
{
    if (!m_registry)
        return;
    m_registry->setOpenWindow(m_openWindow);
    m_registry->openPendingLibraries();
}

void LibrariesWindow::open(const LibraryRef& ref)
{
    handOver();
    if (m_registry)
        m_registry->showWindow(ref);
}

QMenu* LibrariesWindow::libraryMenu(const LibraryRef& ref, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillLibraryMenu(*menu, ref);
    return menu;
}

void LibrariesWindow::fillLibraryMenu(QMenu& menuRef, const LibraryRef& ref)
{
    QMenu* menu = &menuRef;
    connect(menu->addAction(tr("Open")), &QAction::triggered, this, [this, ref] { open(ref); });
    connect(menu->addAction(tr("Rename…")), &QAction::triggered, this, [this, ref] { rename(ref); });
    menu->addSeparator();
    connect(menu->addAction(tr("Save a Copy…")), &QAction::triggered, this, [this, ref] {
        handOver();
        if (m_registry)
            m_registry->saveCopyOfLibrary(ref, std::nullopt);
    });
    connect(menu->addAction(tr("New Library from This Setup…")), &QAction::triggered, this, [this, ref] {
        handOver();
        if (m_registry)
            m_registry->saveCopyOfLibrary(ref, core::LibraryFile::CopyContents::setupOnly(false));
    });
    menu->addSeparator();
    QAction* reveal = menu->addAction(tr("Show in Files"));
    const std::optional<QUuid> id = ref.fileID();
    if (!id) {
        connect(reveal, &QAction::triggered, this, [this] {
            const auto folder = core::LibraryLocation::defaultURL();
            if (folder.ok() && m_reveal)
                m_reveal(*folder);
        });
        return;
    }
    reveal->setEnabled(m_registry && m_registry->locations().contains(*id));
    connect(reveal, &QAction::triggered, this, [this, id] {
        const auto url = m_registry ? m_registry->libraryURL(*id) : std::nullopt;
        if (url && m_reveal)
            m_reveal(*url);
    });
    QAction* remove = menu->addAction(tr("Remove from List"));
    // An open library is never forgotten.
    remove->setEnabled(m_registry && !m_registry->session(*id));
    connect(remove, &QAction::triggered, this, [this, id] {
        if (m_registry)
            m_registry->removeFromList(*id);
        setSelection(LibraryRef::main());
    });
    connect(menu->addAction(tr("Move to Trash…")), &QAction::triggered, this,
            [this, id] { confirmTrash(*id); });
}

void LibrariesWindow::rename(const LibraryRef& ref)
{
    if (!m_registry || m_renameAlert)
        return;
    m_newName = m_registry->libraryName(ref.fileID());
    auto* alert = new QDialog(this);
    alert->setWindowTitle(tr("Rename Library"));
    alert->setMinimumWidth(320);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(alert);
    auto* field = new QLineEdit(m_newName, alert);
    field->setPlaceholderText(tr("Name"));
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* confirm = buttons->addButton(QDialogButtonBox::Ok);
    confirm->setText(tr("Rename"));
    buttons->addButton(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    confirm->setDefault(true);
    layout->addWidget(buttons);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_newName = text; });
    connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    connect(alert, &QDialog::accepted, this, [this, ref] {
        // As typed: the registry trims it and ignores an empty name.
        if (m_registry)
            m_registry->renameLibrary(ref, m_newName);
    });
    m_renameAlert = alert;
    m_renameField = field;
    alert->open();
}

QString LibrariesWindow::trashTitle(const QString& name)
{
    return tr("Move “%1” to the Trash?").arg(name);
}

QString LibrariesWindow::trashMessage(std::optional<qint64> count)
{
    if (!count)
        return tr(
            "Its receipts and files go to the Trash with it. You can put it back from the Trash until you "
            "empty it.");
    return tr("Its %1 receipts and their files go to the Trash with it. You can put it back from the Trash "
              "until you empty it.",
              nullptr, static_cast<int>(*count))
        .arg(*count);
}

void LibrariesWindow::confirmTrash(const QUuid& id)
{
    if (!m_registry || m_trashConfirmation)
        return;
    const auto count = m_model->counts().constFind(LibraryRef::file(id));
    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(trashTitle(m_registry->libraryName(id)));
    box->setInformativeText(
        trashMessage(count == m_model->counts().cend() ? std::nullopt : std::optional<qint64>(*count)));
    QPushButton* trash = box->addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(trash, &QPushButton::clicked, this, [this, id] {
        if (m_registry)
            m_registry->moveLibraryToTrash(id);
        setSelection(LibraryRef::main());
    });
    m_trashConfirmation = box;
    m_trashButton = trash;
    box->open();
}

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
    if (!m_registry)
        return;
    m_registry->refreshLocations();
    updateRows();
    // Where each found library's store is, read here; the stores are read off the GUI thread.
    QList<std::pair<LibraryRef, QString>> folders;
    for (const LibrariesRow& row : m_model->rows()) {
        if (row.missing)
            continue;
        if (row.ref.isMain()) {
            if (const auto& location = m_registry->mainLocation())
                folders.append({row.ref, location->folder});
        } else if (const auto url = m_registry->libraryURL(row.ref.id)) {
            folders.append({row.ref, *url});
        }
    }
    const quint64 generation = ++m_countGeneration;
    ++m_counting;
    QPointer<LibrariesWindow> self(this);
    QThreadPool::globalInstance()->start([self, folders, generation] {
        QHash<LibraryRef, qint64> counts = countReceipts(folders);
        QMetaObject::invokeMethod(
            qApp,
            [self, counts = std::move(counts), generation]() mutable {
                if (!self)
                    return;
                --self->m_counting;
                // A newer run's answer wins; an older one that ends later is dropped.
                if (generation == self->m_countGeneration)
                    self->m_model->setCounts(std::move(counts));
                Q_EMIT self->recounted();
            },
            Qt::QueuedConnection);
    });
}

bool LibrariesWindow::dropReceipts(const LibrariesRow& row, const QMimeData& data,
                                   Qt::KeyboardModifiers modifiers)
{
    if (row.missing)
        return false;
    const QString target = LibraryIdentifier::of(row.ref);
    ui::LibraryModel* source = ui::ReceiptDragSession::source();
    if (!source || !ui::ReceiptDragSession::isCurrent(foundation::Date::now(),
                                                      ui::ReceiptDragSession::sourceLifetimeSeconds))
        return false;
    // Receipts dropped on their own library stay where they are.
    if (ui::LibraryDirectory::libraryID(*source) == target)
        return false;
    const bool copy = modifiers.testFlag(ui::LibraryModel::copyModifier);
    ui::ReceiptDragPayload::load({&data}, this, [target, copy](const QStringList& texts) {
        QList<QUuid> ids;
        for (const QString& text : texts)
            ids.append(ui::parseReceiptDragText(text));
        ui::LibraryModel* from = ui::ReceiptDragSession::source();
        if (ids.isEmpty() || !from)
            return;
        ui::LibraryModel* into = ui::LibraryDirectory::model(target);
        if (!into || into == from)
            return;
        if (from->transferReceipts(ids, *into, !copy))
            ui::ReceiptDragSession::clearSource();
    });
    return true;
}

} // namespace qb::app
