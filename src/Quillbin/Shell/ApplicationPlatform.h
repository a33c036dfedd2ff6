#pragma once

#include "QuillbinApp.h"

#include "Platform/Desktop/FileManager.h"
#include "Platform/Desktop/SingleInstance.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace qb::app {

// What the running application does through the desktop: one instance per
// person (later launches hand their files over), alerts, revealing folders,
// starting again, warming the readers up and the checks a few seconds after
// launch.
class ApplicationPlatform : public QObject {
    Q_OBJECT

public:
    ApplicationPlatform();
    ~ApplicationPlatform() override;

    desktop::SingleInstance::ListenResult listen();
    QuillbinApp::Platform forApp();
    // Shows a folder in the file manager through `backend`; when nothing can
    // show it, an alert over the active window says so and names the folder.
    static std::function<void(const QString& folder)> revealer(desktop::FileManagerBackend& backend);
    // The start-up's hooks that need the desktop (the readers' warm-up).
    void installHooks(LibraryBootstrap::Environment& environment);
    void connect(QuillbinApp& app);
    void scheduleLaunchChecks(QuillbinApp& app);

private:
    void startListening();
    void stopListening();

    std::unique_ptr<desktop::SingleInstance> instance_;
    QuillbinApp* app_ = nullptr;
    std::thread warmup_;
    std::atomic_bool cancelWarmup_ = false;
};

} // namespace qb::app
