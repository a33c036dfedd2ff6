/*
 * Shows the backups of one library in a window of its own and keeps the title in step with the
 * library's name. The scene declaration supplies a factory that turns an optional library id into
 * such a window, with a missing or null id standing for the main library. The factory finds the
 * library's backup coordinator first and makes no window without one.
 */
#include "BackupsWindow.h"

#include "QuillbinApp.h"

#include "QBUI/Services/BackupCoordinator.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qb::app {

BackupsWindow::BackupsWindow(ui::BackupCoordinator& coordinator, LibraryRegistry& registry,
                             const QUuid& library, foundation::Defaults& defaults,
                             ui::BackupsSettings::Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    // The window frees itself when closed, so nobody may hold a plain pointer to it beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(520, 420);
    auto* layout = new QVBoxLayout(this);
    pane_ = new ui::BackupsSettings(coordinator, nullptr, defaults, std::move(actions), this);
    layout->addWidget(pane_);

    // The registry takes an empty optional for the main library, where the scene's key is a null
    // id.
    const std::optional<QUuid> id = library.isNull() ? std::nullopt : std::optional<QUuid>(library);
    const auto showName = [this, registry = QPointer<LibraryRegistry>(&registry), id] {
        if (registry)
            setWindowTitle(title(registry->libraryName(id)));
    };
    showName();
    // The name is read afresh on each of these signals, since a rename, a change in the known
    // libraries or a session opening or closing may alter it.
    connect(&registry, &LibraryRegistry::mainNameChanged, this, showName);
    connect(&registry, &LibraryRegistry::knownChanged, this, showName);
    connect(&registry, &LibraryRegistry::sessionsChanged, this, showName);
    // The pane works on the coordinator: the window goes with it, at once.
    connect(&coordinator, &QObject::destroyed, this, [this] { delete this; });
}

QString BackupsWindow::title(const QString& libraryName)
{
    return tr("Backups of “%1”").arg(libraryName);
}

SceneManager::Scene BackupsWindow::declaration(QuillbinApp& app, std::function<void(const QString&)> reveal)
{
    SceneManager::Scene backups;
    backups.identifier = scene.toString();
    backups.title = tr("Backups");
    backups.defaultSize = QSize(620, 560);
    backups.keyedByUUID = true;
    // Can run many times, so the reveal function is copied into each window's actions and not
    // moved. The application is held by reference and must outlive the scene.
    backups.make = [&app, reveal = std::move(reveal)](const std::optional<QUuid>& value) -> QWidget* {
        const QUuid library = value.value_or(QUuid());
        QObject* backups = library.isNull()                  ? app.bootstrap().backups()
                           : app.registry().session(library) ? app.registry().session(library)->backups()
                                                             : nullptr;
        // Gives null both for a library without an open session and for an object of another type;
        // either way no window is made.
        auto* coordinator = qobject_cast<ui::BackupCoordinator*>(backups);
        if (!coordinator)
            return nullptr;
        // Starts from the standard actions and replaces only how a folder is revealed.
        ui::BackupsSettings::Actions actions = ui::BackupsSettings::Actions::standard();
        actions.reveal = reveal;
        return new BackupsWindow(*coordinator, app.registry(), library, app.bootstrap().defaults(),
                                 std::move(actions));
    };
    return backups;
}

} // namespace qb::app
