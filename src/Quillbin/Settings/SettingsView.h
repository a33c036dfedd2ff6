#pragma once

#include "LibraryChoice.h"
#include "LibrarySettingsForm.h"
#include "SettingsPane.h"

#include "Quillbin/Libraries/LibraryRef.h"

#include "QBUI/Services/BackupsSettings.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QStackedLayout;
class QVBoxLayout;

namespace qb::ui {
class AgentService;
class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;
} // namespace qb::ui

class QScreen;

namespace qb::app {

class LibraryBootstrap;
class LibraryRegistry;

// The content of the settings window: until the main library is ready, the
// one line "Settings are available once the library is open."; then a
// sidebar of the panes, in sections, and the pane chosen (kept under
// "settingsPane", General when the stored one is not listed), built for one
// library: the main library or an open library file. The library is the one
// of the frontmost library window each time the view comes on screen, can
// be chosen in the bar above the panes that apply to one library (and in
// General's own picker), and falls back to the main library when its file
// closes. A change of library or pane builds the pane anew.
//
// Undo and Redo (their standard keys, outside text fields) act on the
// chosen library's changes. GUI thread only; the bootstrap and the
// registry must outlive the view.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    // What the panes ask of the rest of the application; each may be empty.
    struct Services {
        // Every capture coordinator, the main library's first.
        std::function<QList<ui::CaptureCoordinator*>()> captures;
        // Saves and restarts the application.
        std::function<void()> relaunch;
        // The library of the frontmost library window; none when none shows.
        std::function<std::optional<LibraryRef>()> frontmostLibrary;
        ui::BackupsSettings::Actions backups;
        std::function<std::optional<QString>()> brokenOpenWithEntry;
        std::function<bool(QWidget* parent)> addOpenWithEntry;
        std::optional<LibrarySettingsForm::ScannerFolder> scannerFolder;
        bool hasCloudEntitlement = false;
        core::SyncLog* syncLog = nullptr;
        // The agent service the Agents pane hands the permission to; no
        // Agents pane without one.
        ui::AgentService* agents = nullptr;
    };

    SettingsView(LibraryBootstrap& bootstrap, LibraryRegistry& registry, Services services,
                 QWidget* parent = nullptr);

    // What the sidebar lists now.
    SettingsPanes::Availability availability() const;
    // The pane shown (read from the stored choice).
    SettingsPane currentPane() const;
    // Chooses a pane, as a click in the sidebar does (stored).
    void choosePane(SettingsPane pane);
    const LibraryRef& library() const { return library_; }
    void chooseLibrary(const LibraryRef& library);
    // The library the panes work on: the chosen one when it is open, else
    // the main library; none before the main library is ready.
    ui::LibraryModel* chosenModel() const;
    // The receipt actions of that library's window, made beside its model.
    ui::ReceiptActions* chosenActions() const;

    bool isReady() const;
    QLabel* notReadyLabel() const { return notReady_; }
    QListWidget* sidebar() const { return sidebar_; }
    // The bar above the pane, while shown.
    LibraryChoice* libraryBar() const { return barChoice_; }
    bool showsLibraryBar() const;
    // The pane's widget now.
    QWidget* pane() const { return pane_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

Q_SIGNALS:
    // The window's title: the current pane's.
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The constructor's steps. The sidebar beside the detail, the page
    // once the library is ready.
    QWidget* makeSplit();
    // The library choice over the chosen pane.
    QWidget* makeDetail(QWidget& split);
    // Undo and Redo of the chosen library's changes, for the window.
    void addUndoActions();
    // The view follows the libraries: their start, sessions and names.
    void followLibraries();

    void refresh(bool rebuildPane);
    void paintHeaders();
    void rebuildSidebar();
    void rebuildPane();
    void updateBar();
    void takeFrontmostLibrary();
    QWidget* makePane(SettingsPane pane);
    // What General is built from besides its library: whether a library file
    // is open (its library choice) and whether any is known (its launch row).
    struct GeneralShape {
        bool libraryChoice = false;
        bool knowsLibraryFiles = false;
        bool operator==(const GeneralShape&) const = default;
    };
    GeneralShape generalShape() const;
    bool holdsGeneral() const;
    QString storedPane() const;

    LibraryBootstrap& bootstrap_;
    LibraryRegistry& registry_;
    Services services_;
    LibraryRef library_;
    bool wasReady_ = false;
    bool fillingSidebar_ = false;
    std::optional<SettingsPane> builtPane_;
    QList<SettingsPanes::Section> listedSections_;
    LibraryRef builtLibrary_;
    QPointer<ui::LibraryModel> builtModel_;
    std::optional<GeneralShape> builtGeneral_;

    QStackedLayout* pages_;
    QLabel* notReady_;
    QListWidget* sidebar_;
    QWidget* bar_;
    LibraryChoice* barChoice_;
    QVBoxLayout* paneHost_;
    QWidget* pane_ = nullptr;
    QAction* undo_;
    QAction* redo_;
};

// The top-level settings window around the view: at least 880 by 560 where
// the screen has room, titled after its pane. One per application (the
// scene manager's).
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    // The window's minimum size on `screen` (none: the usual one).
    static QSize minimumOn(const QScreen* screen);
    static constexpr QStringView scene = u"settings";

    SettingsWindow(LibraryBootstrap& bootstrap, LibraryRegistry& registry, SettingsView::Services services,
                   QWidget* parent = nullptr);

    SettingsView& view() const { return *view_; }

private:
    SettingsView* view_;
};

} // namespace qb::app
