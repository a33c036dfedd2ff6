/*
 * Builds a LibraryRegistry for tests and answers its dealings with the desktop through callbacks
 * that write to or read from the fixture's fields. SetUp redirects the environment and creates the
 * folders before makeRegistry runs; makeLibrary then adds packages, and openWindow or showWindow
 * opens windows on them. Windows are given a reference to the registry, so makeRegistry and
 * TearDown both delete the windows before they let the registry go. The recorded alerts, panels
 * and openings are not cleared when the registry is made again.
 */
#pragma once

#include "Quillbin/Libraries/FileLibraryWindow.h"
#include "Quillbin/Libraries/LibraryRegistry.h"

#include "QBCore/Storage/LibraryFileInfo.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include "WidgetApplication.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qb::app::testsupport {

// A registry over real packages in a temporary folder: settings, the
// standard libraries folder and the Trash (XDG_DATA_HOME) all inside it.
// Alerts and panels are recorded; windows opened through the registry are
// real file-library windows, kept by id.
class LibraryWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        qb::testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        // The Trash is found through XDG_DATA_HOME, which test mode ignores.
        testMode_ = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(false);
        // Read before it is overwritten, so that TearDown can put it back: the environment belongs
        // to the whole test process, and later tests share it.
        oldDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
        QDir().mkpath(libraries());
        QDir().mkpath(dir_.filePath(QStringLiteral("data")));
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        makeRegistry();
    }

    void TearDown() override
    {
        // A window that is already gone has left a null QPointer, and deleting null does nothing.
        for (const QPointer<QWidget>& window : windows_)
            delete window.data();
        registry_.reset();
        qputenv("XDG_DATA_HOME", oldDataHome_);
        QStandardPaths::setTestModeEnabled(testMode_);
    }

    QString libraries() const { return dir_.filePath(QStringLiteral("Libraries")); }
    QString trash() const { return dir_.filePath(QStringLiteral("data/Trash")); }

    // Builds the registry anew over the same folders and settings, as a next launch would find
    // them. A test may call it midway; pointers to earlier windows or to the earlier registry are
    // dangling afterwards.
    void makeRegistry()
    {
        for (const QPointer<QWidget>& window : windows_)
            delete window.data();
        windows_.clear();
        registry_.reset();
        LibraryRegistry::Environment env;
        env.defaults = defaults_.get();
        env.librariesFolder = [this] { return core::StorageResult<QString>(libraries()); };
        env.backupsFolder = [this] {
            return core::StorageResult<QString>(dir_.filePath(QStringLiteral("Backups")));
        };
        env.now = [] { return foundation::Date::now(); };
        env.locale = [] { return foundation::Locale(QStringLiteral("en_US")); };
        env.appVersion = QStringLiteral("3.1 (412)");
        env.alert = [this](const LibraryRegistry::Alert& alert) { alerts_.append(alert); };
        // The answer callback is dropped, so a panel is recorded but stays unanswered.
        env.showPanel = [this](const LibraryRegistry::Panel& panel, const LibraryRegistry::PanelAnswer&) {
            panels_.append(panel);
        };
        env.activate = [] {};
        // Read at each call, so a test can change front_ after the registry has been made.
        env.windowsFrontToBack = [this] { return front_; };
        // When trashRefuses_ is false, moveToTrash keeps whatever the Environment starts with.
        if (trashRefuses_)
            env.moveToTrash = [](const QString&, QString* error) {
                *error = QStringLiteral("Permission denied");
                return false;
            };
        registry_ = std::make_unique<LibraryRegistry>(std::move(env));
    }

    // A new package named `name` in `folder` (the libraries folder when
    // empty), known to the registry.
    QUuid makeLibrary(const QString& name, QString folder = {})
    {
        if (folder.isEmpty())
            folder = libraries();
        const QString path = folder + u'/' + name + QStringLiteral(".tallyworth");
        auto created = core::LibraryFile::createLibrary(path, name, QStringLiteral("3.1 (412)"),
                                                        core::RegionProfile::unitedStates,
                                                        foundation::Locale(QStringLiteral("en_US")), false);
        EXPECT_TRUE(created.ok());
        // A fatal ASSERT needs a function that returns void, so a failure is reported above and a
        // null id is returned here.
        if (!created.ok())
            return {};
        // The registry gets the canonical path, while paths_ keeps the path as it was put together
        // here. The two can differ when the temporary folder is reached through a link.
        registry_->remember({created->libraryID, name, LibraryRegistry::canonicalPath(path), std::nullopt});
        paths_.insert(created->libraryID, path);
        return created->libraryID;
    }

    LibraryRegistry::OpenWindow openWindow()
    {
        // Every request is recorded, also one that makes no window. A window is made only for
        // "file-library" with an id that has none at present; a repeated request shows the one
        // that is there.
        return [this](const QString& scene, const std::optional<QUuid>& value) {
            opened_.append({scene, value});
            if (scene == QLatin1String("file-library") && value && !window(*value))
                windows_.insert(*value, new FileLibraryWindow(value, *registry_, openWindow()));
            if (value && window(*value))
                window(*value)->show();
        };
    }

    // A file-library window for `id`, shown, with its session opened.
    FileLibraryWindow* showWindow(const QUuid& id)
    {
        openWindow()(QStringLiteral("file-library"), id);
        FileLibraryWindow* shown = window(id);
        QCoreApplication::processEvents();
        return shown;
    }

    FileLibraryWindow* window(const QUuid& id) const
    {
        // Null for an unknown id, for a window already deleted and for a widget of another class.
        return qobject_cast<FileLibraryWindow*>(windows_.value(id).data());
    }

    QTemporaryDir dir_;
    QByteArray oldDataHome_;
    bool testMode_ = false;
    // Declared before registry_, which holds a plain pointer to it, so that the registry is
    // destroyed first.
    std::unique_ptr<foundation::Defaults> defaults_;
    std::unique_ptr<LibraryRegistry> registry_;
    QList<LibraryRegistry::Alert> alerts_;
    QList<LibraryRegistry::Panel> panels_;
    QList<quintptr> front_;
    // The Trash of the next registry made refuses every package.
    bool trashRefuses_ = false;
    QList<std::pair<QString, std::optional<QUuid>>> opened_;
    QHash<QUuid, QPointer<QWidget>> windows_;
    QHash<QUuid, QString> paths_;
};

} // namespace qb::app::testsupport
