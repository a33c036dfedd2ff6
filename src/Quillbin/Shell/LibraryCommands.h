#pragma once

#include "QBUI/LibraryWindow/LibraryWindowCommands.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

namespace qb::ui {
enum class KeyBinding;
class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;
} // namespace qb::ui

namespace qb::app {

using ui::LibraryWindowCommands;

class QuillbinApp;

// The library commands of one window's menu bar: every item of the File,
// Edit, View and Help menus that acts on a library, with its shortcut and
// enabling rule. Each item acts on the library of the key window when that
// window shows one, otherwise on the main library; the object an action
// needs is resolved when it is chosen, and an action whose object is gone
// by then does nothing. GUI thread only.
class LibraryCommands : public QObject {
    Q_OBJECT

public:
    enum class Item {
        newReceipt,
        newBook,
        newFolder,
        newSmartFolder,
        newCategory,
        newTag,
        addToFolder,
        duplicate,
        confirmAndNext,
        asList,
        asGrid,
        insights,
        recurringBills,
        returns,
        inspector,
        columns,
        previewPane,
        importFiles,
        importFilesAsOne,
        scanFromScanner,
        help,
        whatsNew,
        showDataFolder,
        copyDiagnostics,
        quickLook,
        print,
        importCSV,
        exportMenu,
        exportExcel,
        exportCSV,
        exportPDF,
        exportOriginals,
        backUpNow,
        emptyRecentlyDeleted,
        importLegacy,
        importPaperless,
        undo,
        redo,
        find,
    };

    // The panels and alerts the commands show; tests give stand-ins.
    struct Chooser {
        // A file or a folder: a package is a folder here.
        enum class Mode { files, oneFile, oneFolder, fileOrFolder };
        Mode mode = Mode::files;
        QString prompt;
        QString message;
        QStringList nameFilters;
    };
    struct Message {
        QString text;
        QString informative;
        bool warning = false;
    };
    struct Dialogs {
        // The chosen paths; empty when the person cancelled.
        std::function<QStringList(QWidget* parent, const Chooser&)> choose;
        std::function<void(QWidget* parent, const Message&)> tell;
        // A question with its confirming button first; true when confirmed.
        std::function<bool(QWidget* parent, const Message&, const QString& confirm)> confirm;
        // The text typed into a one-field question; none when cancelled.
        std::function<std::optional<QString>(QWidget* parent, const Message&, const QString& placeholder,
                                             const QString& confirm)>
            askText;

        // Modal file dialogs and message boxes.
        static Dialogs standard();
    };

    // Services of parts of the application that are not there yet. An empty
    // function leaves its items disabled; the importers are reached here
    // and say they are unavailable when absent.
    struct Services {
        // Shows the folder in the file manager.
        std::function<void(const QString& path)> reveal;
        std::function<void()> openHelp;
        // The scanner window, scanning into the library of `model`.
        std::function<void(ui::LibraryModel* model)> openScanner;
        std::function<void(ui::LibraryModel* model)> copyDiagnostics;
        // A manual backup through the library's backup coordinator; `done`
        // gets the failure's text, or none, on the GUI thread.
        std::function<void(QObject& backups, std::function<void(std::optional<QString> failure)> done)>
            backUpNow;
        // The Paperless import, from its chooser to its report.
        std::function<void(QWidget* parent, ui::LibraryModel& model)> importPaperless;
    };

    // Adds the items to the window's four menus, in their order.
    // How long a manual backup's feedback shows "working" at least, and the
    // pause with no feedback before its outcome.
    struct BackupTiming {
        std::chrono::milliseconds least{600};
        std::chrono::milliseconds pause{350};
    };

    LibraryCommands(QuillbinApp& app, QMainWindow& window, QMenu& file, QMenu& edit, QMenu& view, QMenu& help,
                    Dialogs dialogs, Services services);
    ~LibraryCommands() override;

    // What the items act on, resolved now: the library of this menu bar's
    // window, else the key window's, else the main library.
    ui::LibraryModel* activeModel() const;
    // The receipt actions of that library's window.
    ui::ReceiptActions* activeActions() const;
    ui::CaptureCoordinator* activeCapture() const;
    bool isFileLibraryActive() const;
    QObject* activeBackups() const;
    LibraryWindowCommands* activeWindowCommands() const;

    QAction* action(Item item) const { return actions_.value(item); }
    // The submenus rebuilt each time they open.
    QMenu* addToFolderMenu() const;
    QMenu* columnsMenu() const;

    // Works out every item's title and enabled state again.
    void update();
    void rebuildAddToFolderMenu();
    void rebuildColumnsMenu();

    void setBackupTiming(BackupTiming timing) { backupTiming_ = timing; }

Q_SIGNALS:
    // A predecessor import started here ended and its outcome was shown.
    void legacyImportEnded();

private:
    void buildFileMenu(QMenu& file);
    void buildEditMenu(QMenu& edit);
    void buildViewMenu(QMenu& view);
    void buildHelpMenu(QMenu& help);
    QAction* add(QMenu& menu, Item item, const QString& title, std::optional<ui::KeyBinding> keys = {});
    void watchActiveModel();

    // Actions.
    void withModel(const std::function<void(ui::LibraryModel&)>& act);
    void withActions(const std::function<void(ui::ReceiptActions&)>& act);
    void saveColumnsAs();
    void useColumnsEverywhere();
    void importFiles(bool asOneReceipt);
    void importCSV();
    void importLegacyLibrary();
    void importPaperlessLibrary();
    void showDataFolder();
    void backUpNow();
    void tellUnavailable(const QString& text);

    QuillbinApp& app_;
    QMainWindow& window_;
    Dialogs dialogs_;
    Services services_;
    BackupTiming backupTiming_;
    QHash<Item, QAction*> actions_;
    QPointer<ui::LibraryModel> watched_;
    QList<QMetaObject::Connection> modelConnections_;
};

} // namespace qb::app
