/*
 * Fills a menu with application-wide switches and two items that open windows, and keeps their
 * state in step with the stored settings. Choosing a switch writes its key to the defaults; a
 * change of the defaults, from here or elsewhere, comes back through their changed signal and sets
 * the check mark. The actions are kept in a hash by item, and key() links an item to its setting,
 * with an empty key marking the items that are not switches. The object is a child of the library
 * commands and is destroyed with them.
 */
#include "SettingsMenu.h"
#include "QBUI/Shared/KeyBindings.h"

#include "BackupsWindow.h"
#include "LibraryCommands.h"
#include "QuillbinApp.h"

#include "Quillbin/Settings/SettingsView.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QAction>
#include <QMenu>

namespace qb::app {

SettingsMenu::SettingsMenu(QuillbinApp& app, LibraryCommands& commands, QMenu& menu)
    : QObject(&commands)
    , app_(app)
    , commands_(commands)
{
    QAction* window = menu.addAction(tr("Settings…"));
    window->setMenuRole(QAction::PreferencesRole);
    window->setShortcuts(ui::KeyBindings::of(ui::KeyBinding::settings));
    actions_.insert(Item::settingsWindow, window);
    connect(window, &QAction::triggered, this, &SettingsMenu::openSettings);
    menu.addSeparator();
    // In the order and under the headings of the settings window's form.
    addSwitch(menu, Item::tracksReimbursements, tr("Track reimbursements"));
    addSwitch(menu, Item::tracksReturns, tr("Track returns"));
    menu.addSection(tr("Receipt List"));
    addSwitch(menu, Item::opensInPreview, tr("Open files in another program"));
    menu.addSection(tr("Inspector"));
    addSwitch(menu, Item::compactInspector, tr("Compact rows"));
    menu.addSeparator();
    QAction* backups = menu.addAction(tr("Backups…"));
    actions_.insert(Item::backups, backups);
    connect(backups, &QAction::triggered, this, &SettingsMenu::openBackups);

    // A switch changed anywhere else (another window's menu, a later
    // settings window, the first-run question) shows here at once.
    connect(
        &app_.bootstrap().defaults(), &foundation::Defaults::changed, this, [this](const QString& changed) {
            // Only the switch whose key changed is read again. setChecked() does not emit
            // triggered, so showing a change here never writes it back to the defaults.
            for (auto entry = actions_.cbegin(); entry != actions_.cend(); ++entry) {
                if (key(entry.key()) == changed)
                    entry.value()->setChecked(core::AppSettings::flag(changed, app_.bootstrap().defaults()));
            }
        });
    // The active library is looked up again each time the menu opens, so that Backups is enabled
    // for the library active at that moment.
    connect(&menu, &QMenu::aboutToShow, this, &SettingsMenu::update);
    connect(&app_.bootstrap(), &LibraryBootstrap::servicesChanged, this, &SettingsMenu::update);
    // Comes last because update() uses the Backups action without a null check, so that action
    // must already be in the hash.
    update();
}

QStringView SettingsMenu::key(Item item)
{
    switch (item) {
    case Item::tracksReimbursements:
        return core::Reimbursements::showsKey;
    case Item::tracksReturns:
        return core::ReturnTracking::showsKey;
    case Item::opensInPreview:
        return core::AppSettings::opensFilesInPreviewKey;
    case Item::compactInspector:
        return core::AppSettings::inspectorCompactKey;
    case Item::backups:
    // These two open windows and store nothing, so they fall through to the empty key, which
    // update() takes as the sign to leave the check mark alone.
    case Item::settingsWindow:
        break;
    }
    return {};
}

void SettingsMenu::addSwitch(QMenu& menu, Item item, const QString& title)
{
    QAction* action = menu.addAction(title);
    action->setCheckable(true);
    actions_.insert(item, action);
    // Written the moment it is chosen, as the settings window's switches are.
    connect(action, &QAction::triggered, this,
            [this, item](bool on) { app_.bootstrap().defaults().setValue(key(item).toString(), on); });
}

void SettingsMenu::update()
{
    const foundation::Defaults& defaults = app_.bootstrap().defaults();
    for (auto entry = actions_.cbegin(); entry != actions_.cend(); ++entry) {
        if (const QStringView settingKey = key(entry.key()); !settingKey.isEmpty())
            entry.value()->setChecked(core::AppSettings::flag(settingKey, defaults));
    }
    action(Item::backups)->setEnabled(commands_.activeBackups() != nullptr);
}

void SettingsMenu::openSettings()
{
    app_.openWindow(SettingsWindow::scene.toString(), std::nullopt);
}

void SettingsMenu::openBackups()
{
    // Checked again here because the enabled state dates from the last update() and this method is
    // public.
    if (!commands_.activeBackups())
        return;
    // The main library's window is the one without an identifier.
    QUuid library;
    if (commands_.isFileLibraryActive()) {
        const ui::LibraryModel* model = commands_.activeModel();
        // Without an identifier nothing opens: going on with the null QUuid would bring up the
        // main library's backups for a different library.
        const std::optional<QString> id = model ? app_.registry().identifierOfModel(*model) : std::nullopt;
        if (!id)
            return;
        library = QUuid(*id);
    }
    app_.openWindow(BackupsWindow::scene.toString(), library);
}

} // namespace qb::app
