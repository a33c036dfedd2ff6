#pragma once

#include <QHash>
#include <QObject>
#include <QStringView>

class QAction;
class QMenu;

namespace qb::app {

class LibraryCommands;
class QuillbinApp;

// The Settings menu of a window's menu bar: "Settings…", which opens the
// settings window, then a few application-wide switches, each a checkable
// item bound to its settings key that follows changes made anywhere else,
// and the Backups pane of the library the library commands act on. GUI
// thread only; lives as long as the menu bar's library commands.
class SettingsMenu : public QObject {
    Q_OBJECT

public:
    enum class Item {
        settingsWindow,
        tracksReimbursements,
        tracksReturns,
        opensInPreview,
        compactInspector,
        backups,
    };

    // Adds the items to `menu`; `commands` resolves the active library.
    SettingsMenu(QuillbinApp& app, LibraryCommands& commands, QMenu& menu);

    QAction* action(Item item) const { return actions_.value(item); }
    // The settings key of a switch; empty for Backups and the window.
    static QStringView key(Item item);

    // Works out every item's checked and enabled state again.
    void update();
    // Opens the Backups window of the active library, or brings it forward.
    void openBackups();
    // Opens the settings window, or brings it forward.
    void openSettings();

private:
    void addSwitch(QMenu& menu, Item item, const QString& title);

    QuillbinApp& app_;
    LibraryCommands& commands_;
    QHash<Item, QAction*> actions_;
};

} // namespace qb::app
