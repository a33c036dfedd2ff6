/*
 * Shows the settings as a sidebar with one pane beside it, or a single line of text until the main
 * library is ready. Clicks, libraries that open or close and new bootstrap states all end in
 * refresh(), which updates the sidebar and the library bar and then compares what the shown pane
 * was built for (pane, library, model) with what is wanted now. The pane is replaced when they
 * differ and otherwise stays, with whatever the user is doing in it. The chosen pane is kept in
 * the defaults, the chosen library in library_. SettingsWindow puts this view in a window of its
 * own.
 */
#include "SettingsView.h"

#include "Quillbin/Libraries/LibraryRegistry.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Agents/AgentSettingsView.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Cards/CardManager.h"
#include "QBUI/CustomFieldsSettings/FieldsSettings.h"
#include "QBUI/Managers/CategoryManager.h"
#include "QBUI/Managers/MerchantManager.h"
#include "QBUI/Managers/RuleManager.h"
#include "QBUI/Managers/TagManager.h"
#include "QBUI/ReadingSettings/ReadingSettings.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/ReceiptFolderSection.h"
#include "QBUI/Services/ReceiptFolderSync.h"
#include "QBUI/Services/SyncMonitor.h"
#include "QBUI/Services/WatchedFolder.h"
#include "QBUI/Services/WatchedFolderSettings.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/WindowCloseKeys.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::app {

namespace {

// Pane rows keep their pane's raw value under the first role, header rows a true under the second;
// the click handler, rebuildSidebar() and paintHeaders() tell rows apart by these.
constexpr int paneRole = Qt::UserRole + 1;
constexpr int headerRole = Qt::UserRole + 2;

} // namespace

SettingsView::SettingsView(LibraryBootstrap& bootstrap, LibraryRegistry& registry, Services services,
                           QWidget* parent)
    : QWidget(parent)
    , bootstrap_(bootstrap)
    , registry_(registry)
    , services_(std::move(services))
    , pages_(new QStackedLayout(this))
    , notReady_(ui::ScreenStyle::wrappingLabel(tr("Settings are available once the library is open."), this))
    , sidebar_(new QListWidget)
    , bar_(new QWidget)
    , barChoice_(new LibraryChoice)
    , undo_(new QAction(tr("Undo"), this))
    , redo_(new QAction(tr("Redo"), this))
{
    // Before the library is ready: the one line.
    auto* waiting = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->setContentsMargins(40, 40, 40, 40);
    ui::ScreenStyle::setSecondary(notReady_);
    notReady_->setAlignment(Qt::AlignCenter);
    waitingLayout->addWidget(notReady_);
    // refresh() picks the pages by index, so the order of adding matters: this one is 0, the split
    // view 1.
    pages_->addWidget(waiting);

    QWidget* split = makeSplit();
    pages_->addWidget(split);

    connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // A selection that empties writes nothing.
        if (fillingSidebar_ || !item || !(item->flags() & Qt::ItemIsSelectable))
            return;
        if (const auto pane = foundation::fromRaw<SettingsPane>(item->data(paneRole).toString()))
            choosePane(*pane);
    });
    connect(barChoice_, &LibraryChoice::chosen, this, &SettingsView::chooseLibrary);

    addUndoActions();
    followLibraries();
    // Comes last because it needs both pages and the paneHost_ that makeDetail() sets. If the
    // library is ready already, this builds the first pane.
    refresh(true);
}

QWidget* SettingsView::makeSplit()
{
    auto* split = new QWidget(this);
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_->setParent(split);
    sidebar_->setFixedWidth(215);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setAccessibleName(tr("Settings"));
    sidebar_->setBackgroundRole(QPalette::Window);
    sidebar_->setSpacing(1);
    sidebar_->setContentsMargins(8, 4, 8, 4);
    row->addWidget(sidebar_);
    auto* divider = new QFrame(split);
    divider->setFrameShape(QFrame::VLine);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);
    QWidget* detail = makeDetail(*split);
    row->addWidget(detail, 1);
    return split;
}

QWidget* SettingsView::makeDetail(QWidget& split)
{
    auto* detail = new QWidget(&split);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    bar_->setParent(detail);
    auto* barColumn = new QVBoxLayout(bar_);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(20, 8, 20, 8);
    barChoice_->setParent(bar_);
    barRow->addWidget(barChoice_);
    barRow->addStretch(1);
    barColumn->addLayout(barRow);
    auto* barLine = new QFrame(bar_);
    barLine->setFrameShape(QFrame::HLine);
    barLine->setForegroundRole(QPalette::Mid);
    barColumn->addWidget(barLine);
    bar_->setAutoFillBackground(true);
    bar_->setBackgroundRole(QPalette::Window);
    detailColumn->addWidget(bar_);
    // Empty for now: rebuildPane() puts one pane at a time in here. The stretch gives that pane
    // all the height the bar leaves.
    paneHost_ = new QVBoxLayout;
    paneHost_->setContentsMargins(0, 0, 0, 0);
    detailColumn->addLayout(paneHost_, 1);
    return detail;
}

void SettingsView::addUndoActions()
{
    undo_->setShortcut(QKeySequence::Undo);
    redo_->setShortcut(QKeySequence::Redo);
    for (QAction* action : {undo_, redo_}) {
        // The shortcuts work wherever the focus is in the window, not just while this view has it.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(undo_, &QAction::triggered, this, [this] {
        // The model is looked up when the action fires, so undo and redo act on the library chosen
        // at that moment and do nothing before the library is ready.
        if (ui::LibraryModel* model = chosenModel()) {
            if (foundation::UndoManager* undo = model->mainContext().undoManager(); undo && undo->canUndo())
                undo->undo();
        }
    });
    connect(redo_, &QAction::triggered, this, [this] {
        if (ui::LibraryModel* model = chosenModel()) {
            if (foundation::UndoManager* undo = model->mainContext().undoManager(); undo && undo->canRedo())
                undo->redo();
        }
    });
}

void SettingsView::followLibraries()
{
    // No rebuild is forced here: refresh() itself builds a new pane when the library becomes ready
    // and drops the pane when it stops being so.
    connect(&bootstrap_, &LibraryBootstrap::stateChanged, this, [this] { refresh(false); });
    // New services (a restored library, another container): panes built on
    // the old ones go.
    connect(&bootstrap_, &LibraryBootstrap::servicesChanged, this, [this] { refresh(true); });
    connect(&registry_, &LibraryRegistry::sessionsChanged, this, [this] {
        // A chosen library file that closed gives way to the main library.
        if (!library_.isMain() && !registry_.session(library_.id))
            library_ = LibraryRef::main();
        refresh(false);
    });
    connect(&registry_, &LibraryRegistry::sessionClosing, this, [this](const QUuid& id) {
        // Its model goes now: no pane keeps it.
        if (!library_.isMain() && library_.id == id)
            library_ = LibraryRef::main();
        // Asks which library the pane was built for, not library_, which the lines above may just
        // have set back to the main library.
        if (builtLibrary_.fileID() == id) {
            // Emptied first because refresh() can turn the rebuild off for a General pane with a
            // restart question on screen. With no built pane on record that branch is skipped, so
            // a pane made for the closing library is replaced whatever it shows.
            builtPane_.reset();
            refresh(true);
        }
    });
    connect(&registry_, &LibraryRegistry::mainNameChanged, this, &SettingsView::updateBar);
    // General's launch row and library choice follow the library files known
    // and open.
    connect(&registry_, &LibraryRegistry::knownChanged, this, [this] { refresh(false); });
    connect(&registry_, &LibraryRegistry::mainNameChanged, this, [this] { refresh(false); });
}

bool SettingsView::isReady() const
{
    // Both are required, so code that has passed this check can take the main library's model to
    // be there.
    return bootstrap_.state().kind == LibraryBootstrap::State::Kind::ready && bootstrap_.libraryModel();
}

SettingsPanes::Availability SettingsView::availability() const
{
    SettingsPanes::Availability available;
    // Both follow the main library's services, whichever library is chosen.
    available.watchedFolder = qobject_cast<ui::WatchedFolder*>(bootstrap_.watchedFolder()) != nullptr;
    available.backups = qobject_cast<ui::BackupCoordinator*>(bootstrap_.backups()) != nullptr;
    available.agents = services_.agents != nullptr;
    available.cards = true;
    available.fields = true;
    return available;
}

QString SettingsView::storedPane() const
{
    return bootstrap_.defaults().textReading(SettingsPanes::settingsKey.toString()).value_or(QString());
}

SettingsPane SettingsView::currentPane() const
{
    return SettingsPanes::currentPane(storedPane(), availability());
}

void SettingsView::choosePane(SettingsPane pane)
{
    // Stored before the refresh, which reads the pane back from the defaults through
    // currentPane(); no member holds the choice.
    bootstrap_.defaults().setValue(SettingsPanes::settingsKey.toString(), foundation::rawValue(pane));
    refresh(false);
}

void SettingsView::chooseLibrary(const LibraryRef& library)
{
    // Choosing the same library again does nothing. For another one, refresh() finds that
    // builtLibrary_ differs and builds the pane anew for it.
    if (library == library_)
        return;
    library_ = library;
    refresh(false);
}

ui::LibraryModel* SettingsView::chosenModel() const
{
    // Null is returned just when the main library isn't ready, even if a library file is chosen. A
    // chosen file without a session falls through to the main library's model.
    if (!isReady())
        return nullptr;
    if (!library_.isMain()) {
        if (LibrarySession* session = registry_.session(library_.id))
            return &session->model();
    }
    return bootstrap_.libraryModel();
}

ui::ReceiptActions* SettingsView::chosenActions() const
{
    if (!isReady())
        return nullptr;
    if (!library_.isMain()) {
        if (LibrarySession* session = registry_.session(library_.id))
            return &session->actions();
    }
    return bootstrap_.receiptActions();
}

SettingsView::GeneralShape SettingsView::generalShape() const
{
    // Two facts General is laid out by: whether a library file is open, and whether one is known.
    // Opening the first known file turns {false, true} into {true, true} and calls for a new form;
    // opening a second changes neither, and refresh() just updates the items of the form's library
    // choice.
    return {!registry_.sessions().isEmpty(), !registry_.known().isEmpty()};
}

bool SettingsView::holdsGeneral() const
{
    // A restart question on screen belongs to the form shown: it stays.
    auto* general = qobject_cast<LibrarySettingsForm*>(pane_);
    return general && general->restartPrompt();
}

bool SettingsView::showsLibraryBar() const
{
    // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while
    // the window isn't on screen, although the bar is due to show.
    return !bar_->isHidden();
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the library is ready there is nothing to choose; refresh() then takes the frontmost
    // library itself once it is.
    if (isReady()) {
        takeFrontmostLibrary();
        refresh(false);
    }
}

void SettingsView::takeFrontmostLibrary()
{
    // The function may be unset, and calling an empty std::function throws. No function and no
    // answer both lead to the main library.
    const std::optional<LibraryRef> front =
        services_.frontmostLibrary ? services_.frontmostLibrary() : std::nullopt;
    library_ = front.value_or(LibraryRef::main());
}

// Brings the whole view in line with the current state; rebuild asks for a new pane even where the
// comparison below finds no difference. It may run while a sidebar click or a signal from the
// shown pane is still being handled, so neither the clicked row nor the old pane may be destroyed
// on the spot.
void SettingsView::refresh(bool rebuild)
{
    const bool ready = isReady();
    pages_->setCurrentIndex(ready ? 1 : 0);
    if (!ready) {
        // Forgotten so that the next time the library is ready counts as a first time, with the
        // frontmost library taken again and a new pane built.
        wasReady_ = false;
        if (pane_) {
            paneHost_->removeWidget(pane_);
            pane_->deleteLater();
            pane_ = nullptr;
        }
        builtPane_.reset();
        Q_EMIT titleChanged(tr("Settings"));
        return;
    }
    if (!wasReady_) {
        wasReady_ = true;
        // The split view comes on screen: the frontmost library is chosen.
        if (isVisible())
            takeFrontmostLibrary();
        // The pane was dropped, or never built, while the library wasn't ready.
        rebuild = true;
    }
    rebuildSidebar();
    updateBar();
    const SettingsPane pane = currentPane();
    ui::LibraryModel* model = chosenModel();
    // A changed shape calls for a new form, but not while the restart question is up, since the
    // question would go with the form. makePane() alone updates builtGeneral_, so a form held back
    // here is found out of date again by a later refresh. A different library or model still
    // replaces it below.
    if (pane == SettingsPane::general && builtPane_ == pane && generalShape() != builtGeneral_)
        rebuild = !holdsGeneral();
    if (rebuild || builtPane_ != pane || !(builtLibrary_ == library_) || builtModel_ != model)
        rebuildPane();
    else if (auto* general = qobject_cast<LibrarySettingsForm*>(pane_); general && general->libraryChoice())
        general->libraryChoice()->setItems(LibraryChoice::items(registry_), library_);
    Q_EMIT titleChanged(SettingsPanes::title(pane));
}

void SettingsView::rebuildSidebar()
{
    const SettingsPane current = currentPane();
    const QList<SettingsPanes::Section> sections = SettingsPanes::sections(availability());
    // Keeps the handler in the constructor from taking the changes made here for clicks.
    // Otherwise, with "agents" stored while there are no agents, selecting the General row as the
    // fallback would write "general" over the stored choice.
    fillingSidebar_ = true;
    // The rows stay while the sections do (a click is being handled on one
    // of them): only the current row follows the pane.
    if (sections == listedSections_) {
        for (int row = 0; row < sidebar_->count(); ++row) {
            QListWidgetItem* item = sidebar_->item(row);
            if (item->data(paneRole).toString() == foundation::rawValue(current))
                sidebar_->setCurrentItem(item);
        }
        fillingSidebar_ = false;
        return;
    }
    listedSections_ = sections;
    sidebar_->clear();
    for (const SettingsPanes::Section& section : sections) {
        auto* header = new QListWidgetItem(SettingsPanes::sectionTitle(section.kind), sidebar_);
        // Enabled, so that it isn't drawn as disabled, but not selectable; the handler also
        // ignores it should it become the current row.
        header->setFlags(Qt::ItemIsEnabled);
        header->setData(headerRole, true);
        QFont font = sidebar_->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setWeight(QFont::DemiBold);
        header->setFont(font);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // The extra 14 pixels end up above the text, which is aligned to the bottom, and set the
        // section apart from the rows before it.
        header->setSizeHint(QSize(0, QFontMetrics(font).height() + 14));
        for (const SettingsPane pane : section.panes) {
            auto* item = new QListWidgetItem(ui::Symbols::icon(SettingsPanes::symbol(pane)),
                                             SettingsPanes::title(pane), sidebar_);
            item->setData(paneRole, foundation::rawValue(pane));
            // Room for the text with a lower limit: a font 14 pixels high gives 22 and so 24, one
            // 20 pixels high gives 28.
            item->setSizeHint(QSize(0, std::max(24, sidebar_->fontMetrics().height() + 8)));
            if (pane == current)
                sidebar_->setCurrentItem(item);
        }
    }
    fillingSidebar_ = false;
    // New header items have no colour of their own yet, so they are painted after each fill.
    paintHeaders();
}

void SettingsView::paintHeaders()
{
    // The colour is stored in the items and doesn't follow the palette by itself, which is why
    // changeEvent() calls this again.
    for (int row = 0; row < sidebar_->count(); ++row) {
        if (QListWidgetItem* item = sidebar_->item(row); item->data(headerRole).toBool())
            item->setForeground(ui::ScreenStyle::secondaryColor(this));
    }
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light to dark: the headers' faded colour follows the new text colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        paintHeaders();
}

void SettingsView::updateBar()
{
    const bool open = !registry_.sessions().isEmpty();
    const bool shows = isReady() && SettingsPanes::showsLibraryBar(currentPane(), open);
    bar_->setVisible(shows);
    // The choice is filled just when the bar shows; it may be out of date while hidden, as each
    // way to show it passes through here.
    if (shows)
        barChoice_->setItems(LibraryChoice::items(registry_), library_);
}

void SettingsView::rebuildPane()
{
    if (pane_) {
        paneHost_->removeWidget(pane_);
        // The old pane stays a child of the detail area until it is deleted, so it is hidden to
        // keep it from showing together with the new one.
        pane_->hide();
        // Deleted later because the old pane may still be running its own code: General is handed
        // a callback to chooseLibrary(), which can lead here.
        pane_->deleteLater();
        pane_ = nullptr;
    }
    const SettingsPane pane = currentPane();
    // What the pane is built for is noted even if makePane() returns none. The blank widget then
    // counts as built, and refresh() doesn't try again until something differs or a rebuild is
    // asked for.
    builtPane_ = pane;
    builtLibrary_ = library_;
    builtModel_ = chosenModel();
    pane_ = makePane(pane);
    if (!pane_)
        pane_ = new QWidget;
    // makePane() creates its widgets without a parent; adding them to the layout makes them
    // children of the detail area, which then owns them.
    paneHost_->addWidget(pane_, 1);
    pane_->show();
}

// Builds the pane for the chosen library, or returns null when the model or service it needs isn't
// there; rebuildPane() then shows a blank widget.
QWidget* SettingsView::makePane(SettingsPane pane)
{
    ui::LibraryModel* model = chosenModel();
    if (!model)
        return nullptr;
    foundation::Defaults& defaults = bootstrap_.defaults();
    // A library file that is no longer open counts as the main library.
    LibrarySession* session = library_.isMain() ? nullptr : registry_.session(library_.id);
    switch (pane) {
    case SettingsPane::general: {
        LibrarySettingsForm::Inputs inputs;
        inputs.library = model;
        // The monitor belongs to the main library, so a form for a library file gets none.
        inputs.syncMonitor = session ? nullptr : qobject_cast<ui::SyncMonitor*>(bootstrap_.syncMonitor());
        if (session)
            inputs.libraryName = registry_.libraryName(session->id());
        if (!registry_.sessions().isEmpty())
            inputs.libraryChoices = LibraryChoice::items(registry_);
        inputs.chosenLibrary = library_;
        inputs.chooseLibrary = [this](const LibraryRef& library) { chooseLibrary(library); };
        inputs.mainName = registry_.mainName();
        inputs.knowsLibraryFiles = !registry_.known().isEmpty();
        // Noted together with the inputs that depend on the same two facts, so that refresh()
        // compares against what this form was really given.
        builtGeneral_ = generalShape();
        inputs.relaunch = services_.relaunch;
        inputs.refreshCounts = [this] {
            // Looked up at each call, not when the form is built, since library files can open and
            // close while it is shown.
            if (ui::LibraryModel* main = bootstrap_.libraryModel())
                main->background().refreshSidebarCounts();
            for (LibrarySession* open : registry_.sessions())
                open->model().background().refreshSidebarCounts();
        };
        inputs.brokenOpenWithEntry = services_.brokenOpenWithEntry;
        inputs.addOpenWithEntry = services_.addOpenWithEntry;
        inputs.scannerFolder = services_.scannerFolder;
        inputs.hasCloudEntitlement = services_.hasCloudEntitlement;
        inputs.syncLog = services_.syncLog;
        inputs.defaults = &defaults;
        return new LibrarySettingsForm(std::move(inputs));
    }
    case SettingsPane::categories: {
        ui::ReceiptActions* actions = chosenActions();
        return actions ? new ui::CategoryManager(*actions) : nullptr;
    }
    case SettingsPane::merchants:
        return new ui::MerchantManager(*model);
    case SettingsPane::tags:
        return new ui::TagManager(*model);
    case SettingsPane::rules:
        return new ui::RuleManager(*model);
    case SettingsPane::reading: {
        // Copied into both callbacks, which then don't depend on this view. They ask for the
        // coordinators at each switch, so one created after the pane was built is reached too; an
        // unset function counts as no coordinators.
        const auto captures = services_.captures;
        return new ui::ReadingSettings(
            defaults,
            [captures](bool on) {
                for (ui::CaptureCoordinator* capture :
                     captures ? captures() : QList<ui::CaptureCoordinator*>())
                    capture->setReadsAutomatically(on);
            },
            [captures](bool on) {
                for (ui::CaptureCoordinator* capture :
                     captures ? captures() : QList<ui::CaptureCoordinator*>())
                    capture->setUsesAppleIntelligence(on);
            });
    }
    case SettingsPane::backups: {
        // The chosen library file's own backups; the main library's, with
        // its folder copies, otherwise (also for a library file without
        // backups of its own).
        auto* own = session ? qobject_cast<ui::BackupCoordinator*>(session->backups()) : nullptr;
        auto* coordinator = own ? own : qobject_cast<ui::BackupCoordinator*>(bootstrap_.backups());
        if (!coordinator)
            return nullptr;
        // The main library's folder of copies comes first in its pane.
        QWidget* copies = nullptr;
        if (!own)
            if (auto* sync = qobject_cast<ui::ReceiptFolderSync*>(bootstrap_.folderCopies()))
                copies = new ui::ReceiptFolderSection(*sync);
        auto* backups = new ui::BackupsSettings(*coordinator, copies, defaults, services_.backups);
        // The pane works on the coordinator: it goes with it.
        connect(coordinator, &QObject::destroyed, backups, [this] {
            // The pane is the connection's context, so Qt ends the connection when the pane is
            // deleted, and the end of a coordinator whose pane is gone causes no refresh here.
            builtPane_.reset();
            refresh(true);
        });
        return backups;
    }
    case SettingsPane::cards:
        return new ui::CardManager(*model);
    case SettingsPane::fields:
        return new ui::FieldsSettings(*model);
    case SettingsPane::watchedFolder: {
        // The chosen library's own watcher: the main library's, or the open
        // library file's.
        auto* watcher =
            qobject_cast<ui::WatchedFolder*>(session ? session->watchedFolder() : bootstrap_.watchedFolder());
        if (!watcher)
            return nullptr;
        // Left empty for the main library; set for a library file.
        std::optional<QString> name;
        if (session)
            name = registry_.libraryName(session->id());
        return new ui::WatchedFolderSettings(*watcher, name, *model->container(),
                                             ui::WatchedFolderSettings::LoginItem::standard());
    }
    case SettingsPane::agents:
        return services_.agents ? new ui::AgentSettingsView(defaults, *services_.agents) : nullptr;
    }
    return nullptr;
}

QSize SettingsWindow::minimumOn(const QScreen* screen)
{
    // Smaller on a screen that has no room for the usual minimum and the
    // desktop's frame, so that the window and its buttons are seen whole.
    const QSize usual(880, 560);
    if (!screen)
        return usual;
    const QSize frameRoom(40, 60);
    // Width and height are limited separately: 1024 by 600 available leaves 984 by 540, and the
    // minimum becomes 880 by 540. The result can be below the usual size but never above it.
    return usual.boundedTo(screen->availableSize() - frameRoom);
}

SettingsWindow::SettingsWindow(LibraryBootstrap& bootstrap, LibraryRegistry& registry,
                               SettingsView::Services services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , view_(new SettingsView(bootstrap, registry, std::move(services), this))
{
    // Closing deletes the window with its view and pane, so whoever opened it must not go on using
    // a plain pointer to it. The next window finds the last pane through the defaults.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimumOn(QGuiApplication::primaryScreen()));
    ui::closesWithKeys(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &SettingsView::titleChanged, this, &QWidget::setWindowTitle);
    // The view's constructor has already run its first refresh, before the connection above
    // existed, so that title was missed and is set by hand.
    setWindowTitle(view_->isReady() ? SettingsPanes::title(view_->currentPane()) : tr("Settings"));
}

} // namespace qb::app
