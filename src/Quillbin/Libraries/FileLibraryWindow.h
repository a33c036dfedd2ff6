#pragma once

#include "LibraryRegistry.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <optional>

class QMessageBox;

namespace qb::ui {
class LibraryWindow;
} // namespace qb::ui

namespace qb::app {

// The window of one library file, opened with the library's id: a progress
// indicator while its session opens, then the library window of its
// session, or the reason it cannot be opened with a way to the Libraries
// window. It follows the registry: a rename shows in its title at once, the
// library going to the Trash closes it, and closing it closes the library's
// session (not while quitting). A restore carried out at open is told once.
// Deletes itself when closed, so opening the library again starts afresh.
// GUI thread only.
class FileLibraryWindow : public QMainWindow {
    Q_OBJECT

public:
    enum class Content { opening, library, failed };

    // `openWindow` is what this window hands to the registry before it
    // opens its library.
    FileLibraryWindow(std::optional<QUuid> id, LibraryRegistry& registry,
                      LibraryRegistry::OpenWindow openWindow, QWidget* parent = nullptr);
    ~FileLibraryWindow() override;

    const std::optional<QUuid>& libraryID() const { return id_; }
    Content content() const { return content_; }
    // The library window while the session is open.
    ui::LibraryWindow* libraryWindow() const;
    // The session shown; none unless the content is the library.
    LibrarySession* session() const;
    // The restore alert while it is up.
    QMessageBox* restoreAlert() const;
    // While up, the alert that closing would lose changes that could not be
    // saved.
    QMessageBox* unsavedAlert() const;
    // While up, the question whether closing should stop an import into the
    // library.
    QMessageBox* importAlert() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void start();
    void showContent();
    void dropLibraryWindow();
    void showRestoreMessage();
    // Saves the open library before the window lets it go; when that fails,
    // asks whether to try again, close anyway or keep the window, and
    // answers false.
    bool savedForClosing();
    // Lets the window go when no import runs into its library; otherwise
    // asks whether to stop it (the window closes once it has stopped) and
    // answers false.
    bool importsStoppedForClosing();

    std::optional<QUuid> id_;
    QPointer<LibraryRegistry> registry_;
    LibraryRegistry::OpenWindow openWindow_;
    Content content_ = Content::opening;
    QPointer<ui::LibraryWindow> libraryWindow_;
    QPointer<QMessageBox> restoreAlert_;
    QPointer<QMessageBox> unsavedAlert_;
    QPointer<QMessageBox> importAlert_;
    bool stoppingImports_ = false;
    bool closingAnyway_ = false;
    // Closed: its library is not opened again.
    bool closing_ = false;
    QMetaObject::Connection nameConnection_;
};

} // namespace qb::app
