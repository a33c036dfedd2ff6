/*
 * Fills a window's File, Edit, View and Help menus and routes each item to the library that is
 * active when it is chosen. The constructor builds the menus, registering every fixed item in
 * `actions_`, and then connects the signals that call for a refresh. A refresh first moves the
 * model connections to the active library with watchActiveModel(), then has update() set enabled
 * states, titles and shortcuts. Handlers look their model, receipt actions or window up again when
 * triggered instead of keeping pointers from when the menu was built. The Add to Folder and
 * Columns submenus are rebuilt each time they open, as their contents come from the library.
 */
#include "LibraryCommands.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"

#include "QuillbinApp.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/KeyBindings.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/ColumnLayouts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace qb::app {

using ui::KeyBinding;

namespace {

// Names from the library or the person, shown as menu titles.
QString menuText(QString text)
{
    // A single ampersand in a menu title marks the next character as its mnemonic and is not
    // shown. "Food & Drink" becomes "Food && Drink", which the menu displays as "Food & Drink".
    return text.replace(u'&', QStringLiteral("&&"));
}

// What a menu bar's items act on: its own window's library, when that
// window shows one, so that a menu chosen there acts on that library even
// when the desktop has not made the window key yet (the click that opened
// the menu may still be on its way); the key window's library otherwise.
QuillbinApp::FocusedLibrary commandTarget(const QuillbinApp& app, const QMainWindow& window)
{
    const QuillbinApp::FocusedLibrary own = app.libraryOfWindow(&window);
    return own.model ? own : app.focusedLibrary();
}

} // namespace

LibraryCommands::LibraryCommands(QuillbinApp& app, QMainWindow& window, QMenu& file, QMenu& edit, QMenu& view,
                                 QMenu& help, Dialogs dialogs, Services services)
    : QObject(&window)
    , app_(app)
    , window_(window)
    , dialogs_(std::move(dialogs))
    , services_(std::move(services))
{
    // The menus must be built first: the connections below and the closing refresh() look items up
    // in `actions_` and use them without a null check.
    buildFileMenu(file);
    buildEditMenu(edit);
    buildViewMenu(view);
    buildHelpMenu(help);

    // Shortcuts act without a menu being opened: the items follow the key
    // window, the start-up and the active model's changes as they happen.
    const auto refresh = [this] {
        // Watching comes before updating, so that a change of the newly active library made after
        // this refresh is noticed.
        watchActiveModel();
        update();
    };
    for (QMenu* menu : {&file, &edit, &view, &help})
        connect(menu, &QMenu::aboutToShow, this, refresh);
    // These two are rebuilt only on opening; between openings update() decides merely whether they
    // can be opened.
    connect(addToFolderMenu(), &QMenu::aboutToShow, this, &LibraryCommands::rebuildAddToFolderMenu);
    connect(columnsMenu(), &QMenu::aboutToShow, this, &LibraryCommands::rebuildColumnsMenu);
    connect(&app_.bootstrap(), &LibraryBootstrap::stateChanged, this, refresh);
    connect(&app_.bootstrap(), &LibraryBootstrap::servicesChanged, this, refresh);
    // Returns' item comes and goes with its setting, so that its key works
    // as soon as tracking is switched on, from whichever menu or pane.
    connect(&app_.bootstrap().defaults(), &foundation::Defaults::changed, this, [this](const QString& key) {
        // Other settings have no bearing on the items, so their changes are passed over.
        if (key == core::ReturnTracking::showsKey)
            update();
    });
    // focusWindowChanged belongs to QGuiApplication; with a plain core application the cast gives
    // null and the items simply do not follow the focus.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::focusWindowChanged, this, refresh);
    // Gives the items their first state, as none of the signals above need have fired yet.
    refresh();
}

LibraryCommands::~LibraryCommands() = default;

// Appends an item and registers it under `item`, where action() finds it for update(). The caller
// connects the returned action. Without `keys` the item has no shortcut.
QAction* LibraryCommands::add(QMenu& menu, Item item, const QString& title, std::optional<KeyBinding> keys)
{
    QAction* action = menu.addAction(title);
    if (keys)
        action->setShortcuts(ui::KeyBindings::of(*keys));
    actions_.insert(item, action);
    return action;
}

void LibraryCommands::buildFileMenu(QMenu& file)
{
    using CreateRequest = ui::CreateRequest;
    // Makes the handler for one kind of creation. It holds the kind but not the model, which
    // withModel() finds when the item is chosen.
    const auto create = [this](CreateRequest kind) {
        return [this, kind] { withModel([kind](ui::LibraryModel& model) { model.requestCreate(kind); }); };
    };
    connect(add(file, Item::newReceipt, tr("New Receipt"), KeyBinding::newReceipt), &QAction::triggered, this,
            [this] { withActions([](ui::ReceiptActions& actions) { actions.newReceipt(); }); });
    connect(add(file, Item::newBook, tr("New Book…"), KeyBinding::newBook), &QAction::triggered, this,
            create(CreateRequest::book));
    connect(add(file, Item::newFolder, tr("New Folder…"), KeyBinding::newFolder), &QAction::triggered, this,
            create(CreateRequest::folder));
    connect(add(file, Item::newSmartFolder, tr("New Smart Folder…"), KeyBinding::newSmartFolder),
            &QAction::triggered, this, create(CreateRequest::smartFolder));
    connect(add(file, Item::newCategory, tr("New Category…")), &QAction::triggered, this,
            create(CreateRequest::category));
    connect(add(file, Item::newTag, tr("New Tag…")), &QAction::triggered, this, create(CreateRequest::tag));
    file.addSeparator();
    QMenu* folders = file.addMenu(tr("Add to Folder"));
    // A submenu is registered by its menu action, which lets update() enable it like any item and
    // lets addToFolderMenu() get back to the menu.
    actions_.insert(Item::addToFolder, folders->menuAction());

    file.addSeparator();
    connect(add(file, Item::importFiles, tr("Import Files…"), KeyBinding::importFiles), &QAction::triggered,
            this, [this] { importFiles(false); });
    connect(
        add(file, Item::importFilesAsOne, tr("Import Files as One Receipt…"), KeyBinding::importFilesAsOne),
        &QAction::triggered, this, [this] { importFiles(true); });
    connect(add(file, Item::scanFromScanner, tr("Scan from Scanner…")), &QAction::triggered, this, [this] {
        // Scans go to the library this command was chosen for.
        if (services_.openScanner)
            services_.openScanner(activeModel());
    });

    file.addSeparator();
    connect(add(file, Item::importCSV, tr("Import CSV…"), KeyBinding::importCSV), &QAction::triggered, this,
            &LibraryCommands::importCSV);
    QMenu* exports = file.addMenu(tr("Export"));
    actions_.insert(Item::exportMenu, exports->menuAction());
    using ExportKind = LibraryWindowCommands::ExportKind;
    // Finds the window and asks canExport() again when chosen, as either may have changed since
    // update() enabled the item. Without a suitable window nothing happens.
    const auto exportAs = [this](ExportKind kind) {
        return [this, kind] {
            if (LibraryWindowCommands* window = activeWindowCommands(); window && window->canExport())
                window->showExportSheet(kind);
        };
    };
    connect(add(*exports, Item::exportExcel, tr("Excel Workbook…"), KeyBinding::exportExcel),
            &QAction::triggered, this, exportAs(ExportKind::excel));
    connect(add(*exports, Item::exportCSV, tr("CSV…")), &QAction::triggered, this, exportAs(ExportKind::csv));
    connect(add(*exports, Item::exportPDF, tr("PDF Report…")), &QAction::triggered, this,
            exportAs(ExportKind::pdf));
    connect(add(*exports, Item::exportOriginals, tr("Original Files…")), &QAction::triggered, this,
            exportAs(ExportKind::originals));
    file.addSeparator();
    connect(add(file, Item::backUpNow, tr("Back Up Now")), &QAction::triggered, this,
            &LibraryCommands::backUpNow);
    connect(add(file, Item::emptyRecentlyDeleted, tr("Empty Recently Deleted…")), &QAction::triggered, this,
            [this] { withActions([](ui::ReceiptActions& actions) { actions.emptyRecentlyDeleted(); }); });
    file.addSeparator();
    connect(add(file, Item::importLegacy, tr("Import Quillbin 2 Library…")), &QAction::triggered, this,
            &LibraryCommands::importLegacyLibrary);
    connect(add(file, Item::importPaperless, tr("Import Paperless Library…")), &QAction::triggered, this,
            &LibraryCommands::importPaperlessLibrary);

    file.addSeparator();
    connect(add(file, Item::quickLook, tr("Quick Look"), KeyBinding::quickLook), &QAction::triggered, this,
            [this] { withActions([](ui::ReceiptActions& actions) { actions.quickLookSelection(); }); });
    connect(add(file, Item::print, tr("Print…"), KeyBinding::print), &QAction::triggered, this, [this] {
        if (LibraryWindowCommands* window = activeWindowCommands(); window && window->canPrint())
            window->printReceipts();
    });
}

void LibraryCommands::buildEditMenu(QMenu& edit)
{
    // Undo and Redo of the active library window's changes; a text field
    // with the focus keeps its own (it takes the keys first).
    QAction* first = edit.actions().value(0);
    // Made by hand because add() can only append, and these two belong at the top.
    QAction* undo = new QAction(tr("Undo"), &edit);
    undo->setShortcuts(ui::KeyBindings::of(KeyBinding::undo));
    QAction* redo = new QAction(tr("Redo"), &edit);
    redo->setShortcuts(ui::KeyBindings::of(KeyBinding::redo));
    edit.insertActions(first, {undo, redo});
    edit.insertSeparator(first);
    actions_.insert(Item::undo, undo);
    actions_.insert(Item::redo, redo);
    // The undo manager can be absent, and its stack may have changed since the item was enabled,
    // so both are checked again here.
    connect(undo, &QAction::triggered, this, [this] {
        withModel([](ui::LibraryModel& model) {
            if (foundation::UndoManager* manager = model.mainContext().undoManager();
                manager && manager->canUndo())
                manager->undo();
        });
    });
    connect(redo, &QAction::triggered, this, [this] {
        withModel([](ui::LibraryModel& model) {
            if (foundation::UndoManager* manager = model.mainContext().undoManager();
                manager && manager->canRedo())
                manager->redo();
        });
    });

    edit.addSeparator();
    connect(add(edit, Item::duplicate, tr("Duplicate"), KeyBinding::duplicate), &QAction::triggered, this,
            [this] {
                withActions([](ui::ReceiptActions& actions) {
                    const ui::LibraryModel& model = actions.model();
                    // The same condition under which update() enables the item; receipts in
                    // Recently Deleted are not duplicated.
                    if (model.scope().kind() != core::ReceiptFilter::Scope::Kind::recentlyDeleted)
                        actions.duplicateReceipts(model.selection());
                });
            });
    edit.addSeparator();
    connect(add(edit, Item::confirmAndNext, tr("Confirm and Next")), &QAction::triggered, this,
            [this] { withActions([](ui::ReceiptActions& actions) { actions.confirmAndNextCommand(); }); });
    edit.addSeparator();
    connect(add(edit, Item::find, tr("Find"), KeyBinding::find), &QAction::triggered, this, [this] {
        if (LibraryWindowCommands* window = activeWindowCommands(); window && window->canFocusSearch())
            window->focusSearch();
    });
}

void LibraryCommands::buildViewMenu(QMenu& view)
{
    using Destination = ui::Destination;
    // Makes a handler that switches the destination and, when `mode` is given, the way receipts
    // are shown. Insights and Recurring Bills pass none, so the list or grid choice is still there
    // on going back to the receipts.
    const auto show = [this](Destination destination, std::optional<ui::ViewMode> mode) {
        return [this, destination, mode] {
            withModel([destination, mode](ui::LibraryModel& model) {
                model.setDestination(destination);
                if (mode)
                    model.setViewMode(*mode);
            });
        };
    };
    connect(add(view, Item::asList, tr("as List"), KeyBinding::asList), &QAction::triggered, this,
            show(Destination::receipts, ui::ViewMode::list));
    connect(add(view, Item::asGrid, tr("as Grid"), KeyBinding::asGrid), &QAction::triggered, this,
            show(Destination::receipts, ui::ViewMode::grid));
    connect(add(view, Item::insights, tr("Insights"), KeyBinding::insights), &QAction::triggered, this,
            show(Destination::insights, std::nullopt));
    connect(add(view, Item::recurringBills, tr("Recurring Bills"), KeyBinding::recurringBills),
            &QAction::triggered, this, show(Destination::recurringBills, std::nullopt));
    connect(add(view, Item::returns, tr("Returns"), KeyBinding::returns), &QAction::triggered, this,
            [this] { withModel([](ui::LibraryModel& model) { model.showReturns(); }); });
    view.addSeparator();

    // The title given here is only a start: update() words it after what choosing the item would
    // do. The same goes for the preview item below.
    connect(add(view, Item::inspector, tr("Hide Inspector"), KeyBinding::inspector), &QAction::triggered,
            this, [this] {
                withModel([](ui::LibraryModel& model) { model.setShowsInspector(!model.showsInspector()); });
            });
    QMenu* columns = view.addMenu(tr("Columns"));
    actions_.insert(Item::columns, columns->menuAction());
    connect(add(view, Item::previewPane, tr("Show Preview Below List"), KeyBinding::previewPane),
            &QAction::triggered, this, [this] {
                withModel(
                    [](ui::LibraryModel& model) { model.setShowsPreviewPane(!model.showsPreviewPane()); });
            });
}

void LibraryCommands::buildHelpMenu(QMenu& help)
{
    connect(add(help, Item::help, tr("Tallyworth Help"), KeyBinding::help), &QAction::triggered, this,
            [this] {
                if (services_.openHelp)
                    services_.openHelp();
            });
    connect(add(help, Item::whatsNew, tr("What’s New in Tallyworth")), &QAction::triggered, this,
            [this] { withModel([](ui::LibraryModel& model) { model.setShowsWhatsNew(true); }); });
    help.addSeparator();
    connect(add(help, Item::showDataFolder, tr("Show Data Folder")), &QAction::triggered, this,
            &LibraryCommands::showDataFolder);
    // Works without an open library too: the service is then handed a null model.
    connect(add(help, Item::copyDiagnostics, tr("Copy Diagnostics")), &QAction::triggered, this, [this] {
        if (services_.copyDiagnostics)
            services_.copyDiagnostics(activeModel());
    });
}

QMenu* LibraryCommands::addToFolderMenu() const
{
    return action(Item::addToFolder)->menu();
}

QMenu* LibraryCommands::columnsMenu() const
{
    return action(Item::columns)->menu();
}

// The library the commands act on: that of this window, else of the key window, else the main
// library. Null when the start-up has no main library to offer either.
ui::LibraryModel* LibraryCommands::activeModel() const
{
    if (ui::LibraryModel* focused = commandTarget(app_, window_).model)
        return focused;
    return app_.bootstrap().libraryModel();
}

// Follows the same order as activeModel(), so that the receipt actions and the model normally
// belong to the same library.
ui::ReceiptActions* LibraryCommands::activeActions() const
{
    if (ui::ReceiptActions* focused = commandTarget(app_, window_).actions)
        return focused;
    return app_.bootstrap().receiptActions();
}

ui::CaptureCoordinator* LibraryCommands::activeCapture() const
{
    if (ui::CaptureCoordinator* focused = commandTarget(app_, window_).capture)
        return focused;
    return app_.bootstrap().capture();
}

// Any active model other than the main library's counts as a library file's. With no model at all
// the answer is false.
bool LibraryCommands::isFileLibraryActive() const
{
    const ui::LibraryModel* model = activeModel();
    return model && model != app_.bootstrap().libraryModel();
}

QObject* LibraryCommands::activeBackups() const
{
    // A library file's coordinator is its session's.
    if (isFileLibraryActive())
        return commandTarget(app_, window_).backups;
    // Reached for the main library and also when no library is active; a library file never falls
    // back to the main library's coordinator.
    return app_.bootstrap().backups();
}

// Finds the window that shows the active library, for commands that need a window and not just a
// model, such as printing, exporting and searching. Null when no candidate shows that library, so
// callers must check.
LibraryWindowCommands* LibraryCommands::activeWindowCommands() const
{
    ui::LibraryModel* model = activeModel();
    if (!model)
        return nullptr;
    // The order is the preference: this window, the active one, then the application's library
    // scene. Any of the last two may be null, which the loop passes over.
    for (QWidget* window : {static_cast<QWidget*>(&window_), QApplication::activeWindow(),
                            app_.scenes().window(QStringLiteral("library"))}) {
        // The library window sits inside the scene's window.
        auto* commands = dynamic_cast<LibraryWindowCommands*>(window);
        // The window may implement the commands itself; if not, a library window is looked for
        // among its descendants.
        if (!commands && window)
            commands = window->findChild<ui::LibraryWindow*>();
        // A window showing another library is skipped. Otherwise Print or Export could act on a
        // different library from the one activeModel() gave.
        if (commands && commands->commandsModel() == model)
            return commands;
    }
    return nullptr;
}

// Runs `act` on the active library, or does nothing without one. The reference is good for the
// call only; handlers should not keep it.
void LibraryCommands::withModel(const std::function<void(ui::LibraryModel&)>& act)
{
    if (ui::LibraryModel* model = activeModel())
        act(*model);
}

void LibraryCommands::withActions(const std::function<void(ui::ReceiptActions&)>& act)
{
    if (ui::ReceiptActions* actions = activeActions())
        act(*actions);
}

// Moves the change connections over to the active model. It is called at every refresh, so it must
// cost little when the model is still the same.
void LibraryCommands::watchActiveModel()
{
    ui::LibraryModel* model = activeModel();
    // Returning early keeps one set of connections per model. The list is tested as well because
    // it is emptied when the model is destroyed: a new model that happened to get the same address
    // would otherwise never be connected.
    if (model == watched_ && !modelConnections_.isEmpty())
        return;
    for (const auto& connection : modelConnections_)
        disconnect(connection);
    modelConnections_.clear();
    watched_ = model;
    if (!model)
        return;
    const auto refresh = [this] { update(); };
    using M = ui::LibraryModel;
    // These are the model's changes that update() reads from: selection, scope, destination,
    // panes, columns, data, undo and import progress. An item whose state depends on something
    // else in the model needs its signal added here.
    for (auto signal :
         {&M::selectionChanged, &M::scopeChanged, &M::destinationChanged, &M::showsInspectorChanged,
          &M::showsPreviewPaneChanged, &M::columnSetupsChangedChanged, &M::dataVersionChanged,
          &M::rowsChanged, &M::undoStateChanged, &M::importProgressChanged})
        modelConnections_.append(connect(model, signal, this, refresh));
    // The connections end with the model, so the list is just cleared, which makes the next
    // watchActiveModel() connect afresh.
    modelConnections_.append(connect(model, &QObject::destroyed, this, [this] {
        modelConnections_.clear();
        update();
    }));
}

// Works out every item's state from the active library and window, without remembering anything
// between calls. Since shortcuts work with the menus closed, a missed update leaves a key dead or
// live at the wrong time.
void LibraryCommands::update()
{
    ui::LibraryModel* model = activeModel();
    LibraryWindowCommands* window = activeWindowCommands();
    const bool hasModel = model != nullptr;
    const bool hasSelection = model && !model->selection().isEmpty();
    const bool showsReceipts = model && model->destination() == ui::Destination::receipts;
    const bool ready = app_.bootstrap().state().kind == LibraryBootstrap::State::Kind::ready;

    // These need no more than an open library.
    for (Item item :
         {Item::newReceipt, Item::whatsNew, Item::quickLook, Item::importCSV, Item::emptyRecentlyDeleted})
        action(item)->setEnabled(hasModel);
    // Only kinds the window has a sheet for.
    for (const auto& [item, request] : {std::pair{Item::newBook, ui::CreateRequest::book},
                                        std::pair{Item::newFolder, ui::CreateRequest::folder},
                                        std::pair{Item::newSmartFolder, ui::CreateRequest::smartFolder},
                                        std::pair{Item::newCategory, ui::CreateRequest::category},
                                        std::pair{Item::newTag, ui::CreateRequest::tag}})
        action(item)->setEnabled(hasModel && ui::presentsCreateSheet(request));
    // `hasSelection` is false without a model, so the model can be used after it here and for
    // Duplicate.
    action(Item::addToFolder)->setEnabled(hasSelection && model->hasPlainFolders());
    action(Item::duplicate)
        ->setEnabled(hasSelection &&
                     model->scope().kind() != core::ReceiptFilter::Scope::Kind::recentlyDeleted);
    // The model's context may have no undo manager; both items are then disabled and keep their
    // plain titles.
    foundation::UndoManager* undo = model ? model->mainContext().undoManager() : nullptr;
    const QString undoName = undo ? undo->undoActionName() : QString();
    const QString redoName = undo ? undo->redoActionName() : QString();
    action(Item::undo)->setEnabled(undo && undo->canUndo());
    // With an action name such as "Delete Receipt" the title reads "Undo Delete Receipt"; without
    // a name it is just "Undo".
    action(Item::undo)->setText(undoName.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undoName));
    action(Item::redo)->setEnabled(undo && undo->canRedo());
    action(Item::redo)->setText(redoName.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redoName));
    // Ctrl+Return is claimed only while there is something to confirm.
    const ui::ReceiptActions* actions = activeActions();
    const bool canConfirm = actions && actions->canConfirmAndNext();
    action(Item::confirmAndNext)->setEnabled(canConfirm);
    // Disabling alone would leave the keys assigned to the action, so the shortcut list itself is
    // emptied and filled.
    action(Item::confirmAndNext)
        ->setShortcuts(canConfirm ? ui::KeyBindings::of(KeyBinding::confirmAndNext) : QList<QKeySequence>());

    // Read at every update, not watched.
    action(Item::returns)
        ->setVisible(
            app_.bootstrap().defaults().boolean(core::ReturnTracking::showsKey.toString()).value_or(false));

    // The inspector, columns and preview go with the receipts view; under Insights or Recurring
    // Bills they are disabled.
    for (Item item : {Item::inspector, Item::columns, Item::previewPane})
        action(item)->setEnabled(showsReceipts);
    // Without a model the title stays at "Hide Inspector", whereas the preview item below falls
    // back to "Show Preview Below List".
    action(Item::inspector)
        ->setText(!model || model->showsInspector() ? tr("Hide Inspector") : tr("Show Inspector"));
    action(Item::previewPane)
        ->setText(model && model->showsPreviewPane() ? tr("Hide Preview Below List")
                                                     : tr("Show Preview Below List"));

    // Files and scans are taken in through the capture coordinator, so without one these three
    // items have nothing to hand them to.
    const bool hasCapture = activeCapture() != nullptr;
    action(Item::importFiles)->setEnabled(hasCapture);
    action(Item::importFilesAsOne)->setEnabled(hasCapture);
    action(Item::scanFromScanner)->setEnabled(hasCapture && services_.openScanner);

    // Services are optional functions; an item whose service was not supplied stays disabled.
    action(Item::help)->setEnabled(bool(services_.openHelp));
    action(Item::showDataFolder)->setEnabled(bool(services_.reveal));
    action(Item::copyDiagnostics)->setEnabled(bool(services_.copyDiagnostics));
    // `window` is null when no window shows the active library, which turns off Print, Find and
    // the exports together.
    action(Item::print)->setEnabled(window && window->canPrint());
    action(Item::find)->setEnabled(window && window->canFocusSearch());
    const bool exports = window && window->canExport();
    for (Item item :
         {Item::exportMenu, Item::exportExcel, Item::exportCSV, Item::exportPDF, Item::exportOriginals})
        action(item)->setEnabled(exports);
    // Needs both a coordinator for the active library and the service that runs the backup, the
    // same pair backUpNow() checks.
    action(Item::backUpNow)->setEnabled(activeBackups() && services_.backUpNow);
    // An import under way into the library is told when this is chosen.
    action(Item::importLegacy)->setEnabled(ready);
    // Unlike the item above, this one is disabled while an import into the active library is
    // running.
    action(Item::importPaperless)->setEnabled(ready && !(model && model->importProgress()));
}

// Lists the active library's plain folders anew, so that folders added, renamed or deleted since
// the last opening show correctly.
void LibraryCommands::rebuildAddToFolderMenu()
{
    QMenu* menu = addToFolderMenu();
    menu->clear();
    ui::LibraryModel* model = activeModel();
    if (!model)
        return;
    for (const auto& folder : model->plainFolders()) {
        // The handler keeps the identifier and not the folder object, and reads the selection only
        // when chosen. Neither depends on what the menu saw when it was built.
        const QUuid id = folder->id();
        connect(menu->addAction(menuText(folder->name())), &QAction::triggered, this, [this, id] {
            withActions(
                [id](ui::ReceiptActions& actions) { actions.addToFolder(actions.model().selection(), id); });
        });
    }
}

// Builds the submenu in sections: the list's own columns when a window offers them, saving, the
// saved setups with their deletion, then the commands for applying columns everywhere and
// resetting them.
void LibraryCommands::rebuildColumnsMenu()
{
    QMenu* menu = columnsMenu();
    menu->clear();
    ui::LibraryModel* model = activeModel();
    const QString suffix = model ? model->defaultsSuffix() : QString();
    // Without an active library the setup names are read from the application's own defaults, with
    // an empty suffix.
    const foundation::Defaults& defaults = model ? model->defaults() : app_.bootstrap().defaults();
    const QStringList names = core::ColumnLayouts::setupNames(suffix, defaults);

    // Makes a handler that places the given request on the active model. Choosing an item while no
    // library is active does nothing.
    const auto request = [this](core::ColumnRequest columnRequest) {
        return [this, columnRequest] {
            withModel([columnRequest](ui::LibraryModel& model) { model.setColumnRequest(columnRequest); });
        };
    };
    // Every column of the key window's list, to show or hide.
    if (LibraryWindowCommands* window = activeWindowCommands()) {
        // `model` cannot be null here, because activeWindowCommands() gives a window only when
        // there is an active model.
        if (const QList<ui::ColumnChoice> choices = window->columnChoices(); !choices.isEmpty()) {
            ui::ColumnMenu::addColumnItems(*menu, choices, *model);
            menu->addSeparator();
        }
    }
    connect(menu->addAction(tr("Save Columns As…")), &QAction::triggered, this,
            &LibraryCommands::saveColumnsAs);
    // With no saved setups, neither their section nor the Delete submenu appears.
    if (!names.isEmpty()) {
        menu->addSeparator();
        for (const QString& name : names)
            connect(menu->addAction(menuText(name)), &QAction::triggered, this,
                    request(core::ColumnRequest::useSetup(name)));
        // Each saved name is listed twice, once above to use it and once in here to delete it.
        QMenu* remove = menu->addMenu(tr("Delete Saved Columns"));
        for (const QString& name : names)
            connect(remove->addAction(menuText(name)), &QAction::triggered, this,
                    request(core::ColumnRequest::deleteSetup(name)));
    }
    menu->addSeparator();
    connect(menu->addAction(tr("Use These Columns Everywhere…")), &QAction::triggered, this,
            &LibraryCommands::useColumnsEverywhere);
    connect(menu->addAction(tr("Reset to All Receipts’ Columns")), &QAction::triggered, this,
            request(core::ColumnRequest::reset()));
}

void LibraryCommands::saveColumnsAs()
{
    // No value means the dialog was dismissed, which differs from an empty name; either way
    // nothing is saved.
    const std::optional<QString> typed =
        dialogs_.askText(&window_,
                         {tr("Save Columns As"),
                          tr("Give these columns a name. Then choose it in View > Columns to use them in "
                             "another list."),
                          false},
                         tr("Name"), tr("Save"));
    if (!typed)
        return;
    // "  Travel " is saved as "Travel", and a name of spaces alone counts as empty.
    const QString name = typed->trimmed();
    if (name.isEmpty())
        return;
    // The library is looked up after the dialog has closed, so the request goes to the one active
    // by then. The name is captured by reference, which is fine because withModel() runs the
    // function before returning.
    withModel(
        [&name](ui::LibraryModel& model) { model.setColumnRequest(core::ColumnRequest::saveSetup(name)); });
}

// Replaces the columns of every list in the library, hence the question first; any answer but yes
// leaves everything as it was.
void LibraryCommands::useColumnsEverywhere()
{
    if (!dialogs_.confirm(
            &window_,
            {tr("Use these columns in every list?"),
             tr("Every list in this library shows these columns, and the columns other lists had "
                "are replaced. Saved column setups stay."),
             false},
            tr("Use Everywhere")))
        return;
    withModel([](ui::LibraryModel& model) { model.setColumnRequest(core::ColumnRequest::useEverywhere()); });
}

// Starts a backup of the active library and shows its progress through the model's `manualBackup`
// state: working, then nothing, then done or failed.
void LibraryCommands::backUpNow()
{
    QObject* backups = activeBackups();
    if (!backups || !services_.backUpNow)
        return;
    // A guarded pointer, because the library can close before the backup reports back. The backup
    // is started even when there is no model to show it.
    const QPointer<ui::LibraryModel> model = activeModel();
    if (model)
        model->setManualBackup(ui::ManualBackup::working());
    // Shared because the callback needs the timer after this function has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // "working" shows long enough to be seen, then nothing for a moment,
    // then the outcome; a model gone meanwhile ends the feedback.
    services_.backUpNow(*backups, [model, started, timing = backupTiming_](std::optional<QString> failure) {
        // The backup has finished all the same; there is just nothing left to show its outcome on.
        if (!model)
            return;
        // The rest of the minimum display time, never negative. If the minimum were 1000 ms, a
        // backup of 300 ms would wait another 700 ms, and one of 1500 ms would not wait.
        const auto remaining = std::max(std::chrono::milliseconds(0),
                                        timing.least - std::chrono::milliseconds(started->elapsed()));
        // With the model as context object, Qt drops the call if the model is destroyed first, so
        // `model` can be used inside without a check. The inner timer relies on the same.
        QTimer::singleShot(remaining, Qt::PreciseTimer, model.data(), [model, failure, timing] {
            // Clearing the state for the length of the pause separates "working" from the outcome
            // that follows.
            model->setManualBackup(std::nullopt);
            QTimer::singleShot(timing.pause, Qt::PreciseTimer, model.data(), [model, failure] {
                // `failure` carries the message of a failed backup; no value means that it
                // succeeded.
                model->setManualBackup(failure ? ui::ManualBackup::failed(*failure)
                                               : ui::ManualBackup::done());
            });
        });
    });
}

void LibraryCommands::showDataFolder()
{
    // Always the main library's, whichever window is key.
    const auto& location = app_.bootstrap().location();
    // There is no location until the start-up has settled on one, and the reveal service may not
    // have been supplied.
    if (!location || !services_.reveal)
        return;
    // Reveals the folder that contains the library's folder. cleanPath() removes a trailing slash
    // first: "/data/Library/" becomes "/data/Library", whose path() is "/data", while with the
    // slash path() would give "/data/Library" itself.
    services_.reveal(QFileInfo(QDir::cleanPath(location->folder)).path());
}

} // namespace qb::app
