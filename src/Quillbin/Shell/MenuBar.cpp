/*
 * Fills a window's menu bar with five menus and hands them to the command objects that populate
 * them. EditCommands puts its items in the Edit menu first, then LibraryCommands adds to File,
 * Edit, View and Help, and SettingsMenu builds on the finished LibraryCommands. Quit, About and
 * the update check are added here directly, after the others, so they close their menus.
 */
#include "MenuBar.h"

#include "EditCommands.h"
#include "QuillbinApp.h"
#include "SettingsMenu.h"
#include "Updater.h"

#include "QBUI/Shared/KeyBindings.h"
#include "Quillbin/Libraries/LibraryFileCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>

namespace qb::app {

// The lambdas below hold `app` by reference, so it must outlive the connections and callbacks made
// here.
LibraryCommands* buildMenuBar(QMainWindow& window, QuillbinApp& app, LibraryCommands::Dialogs dialogs,
                              LibraryCommands::Services services)
{
    QMenuBar* bar = window.menuBar();
    // Without this, a second call for the same window would append another five menus.
    bar->clear();

    QMenu* file = bar->addMenu(QuillbinApp::tr("&File"));
    QMenu* edit = bar->addMenu(QuillbinApp::tr("&Edit"));
    QMenu* view = bar->addMenu(QuillbinApp::tr("&View"));
    QMenu* settings = bar->addMenu(QuillbinApp::tr("&Settings"));
    QMenu* help = bar->addMenu(QuillbinApp::tr("&Help"));

    // Cut, Copy, Paste, Delete and Select All act in the focused widget;
    // Paste outside a text field takes a PDF or picture in as a receipt.
    EditCommands::LibraryPaste libraryPaste;
    libraryPaste.takes = [](const QMimeData& data) { return QuillbinApp::canPaste(data); };
    libraryPaste.hasTarget = [&app] { return app.delegate().captureTarget() != nullptr; };
    libraryPaste.paste = [&app] { app.pasteIntoLibrary(); };
    auto* editing = new EditCommands(window, *edit, std::move(libraryPaste));
    QObject::connect(&app.bootstrap(), &LibraryBootstrap::servicesChanged, editing, &EditCommands::update);
    auto* commands =
        new LibraryCommands(app, window, *file, *edit, *view, *help, std::move(dialogs), std::move(services));
    new SettingsMenu(app, *commands, *settings);

    // The library-file items follow the group of new items.
    const QList<QAction*> fileItems = file->actions();
    // Needs the items LibraryCommands has just added. With newTag at index 5, the action at index
    // 6 is passed on as the position; if newTag were last, value() would yield null rather than
    // read past the end.
    const qsizetype newTag = fileItems.indexOf(commands->action(LibraryCommands::Item::newTag));
    new LibraryFileCommands(
        *file, fileItems.value(newTag + 1), app.registry(),
        [&app](const QString& scene, const std::optional<QUuid>& id) { app.openWindow(scene, id); });

    file->addSeparator();
    QAction* quit = file->addAction(QuillbinApp::tr("&Quit Tallyworth"));
    quit->setShortcuts(ui::KeyBindings::of(ui::KeyBinding::quit));
    // On macOS, Qt uses this role to move the item into the application menu.
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, &app, [&app] { app.requestQuit(); });

    help->addSeparator();
    QAction* about = help->addAction(QuillbinApp::tr("About Tallyworth"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, &window, [&app, &window] { app.showAbout(&window); });
    QAction* updates = help->addAction(QuillbinApp::tr("Check for Updates…"));
    updates->setEnabled(Updater::shared().canCheckForUpdates());
    // The signal reports only later changes, hence the initial read above. Having `updates` as
    // context ends the connection when the action is destroyed, so the shared updater never calls
    // into a dead one.
    QObject::connect(&Updater::shared(), &Updater::canCheckForUpdatesChanged, updates,
                     [updates] { updates->setEnabled(Updater::shared().canCheckForUpdates()); });
    QObject::connect(updates, &QAction::triggered, &window,
                     [&app, &window] { app.checkForUpdates(&window); });
    return commands;
}

} // namespace qb::app
