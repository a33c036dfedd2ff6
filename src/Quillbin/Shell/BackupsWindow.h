#pragma once

#include "SceneManager.h"

#include "QBUI/Services/BackupsSettings.h"

#include <QStringView>
#include <QWidget>

#include <functional>

namespace qb::ui {
class BackupCoordinator;
}

namespace qb::app {

class LibraryRegistry;
class QuillbinApp;

// The Backups pane of one library in a window of its own, which the
// Settings menu opens until the settings window hosts the pane. The window
// takes the library's name in its title and closes when the library's
// backup coordinator goes (its library file closed). GUI thread only.
class BackupsWindow : public QWidget {
    Q_OBJECT

public:
    // The scene of these windows: one per library, keyed by the library
    // file's identifier, the main library's under the null identifier.
    static constexpr QStringView scene = u"backups";

    // `coordinator` must outlive the window or be destroyed first, which
    // closes it; `library` is the library file's identifier, or null for
    // the main library.
    BackupsWindow(ui::BackupCoordinator& coordinator, LibraryRegistry& registry, const QUuid& library,
                  foundation::Defaults& defaults, ui::BackupsSettings::Actions actions,
                  QWidget* parent = nullptr);

    ui::BackupsSettings& pane() const { return *pane_; }
    // "Backups of “name”".
    static QString title(const QString& libraryName);

    // The scene the application declares: the window of the main library
    // or of an open library file, none for a library without backups.
    // `reveal` shows a backup in the file manager.
    static SceneManager::Scene declaration(QuillbinApp& app, std::function<void(const QString&)> reveal);

private:
    ui::BackupsSettings* pane_ = nullptr;
};

} // namespace qb::app
