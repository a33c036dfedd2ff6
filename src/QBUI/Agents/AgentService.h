#pragma once

#include "AgentInverse.h"

#include "QBAgent/Libraries/AgentLibrary.h"
#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qb::agent::AgentSocket {
class Listener;
}

namespace qb::foundation {
class Defaults;
class UndoManager;
} // namespace qb::foundation

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;

// The application's side of the agent interface, one per process: it
// listens on the agent socket while agents are allowed, turns each request
// into a reply on the GUI thread, chooses the library a request means and
// answers list_libraries itself. The permission is read from the settings
// for every request; the access file is only the command line's hint.
//
// Thread contract: everything but serve() on the GUI thread.
class AgentService : public QObject {
    Q_OBJECT

public:
    struct Opened {
        LibraryModel* model = nullptr;
        CaptureCoordinator* capture = nullptr;
    };

    // The process's service, on the standard settings and socket path.
    static AgentService& shared();
    AgentService(foundation::Defaults& defaults, QString socketPath, QObject* parent = nullptr);
    ~AgentService() override;

    // The main library is ready: remembered (weakly), then the listener
    // follows the permission.
    void attach(LibraryModel& model, CaptureCoordinator& capture);
    // Rewrites the access file, then starts or stops the listener to match
    // the permission. Calling it again with the same permission changes
    // nothing but the file.
    void updateListener();
    bool isListening() const;
    const QString& socketPath() const { return socketPath_; }

    // Set by the application shell: the libraries agents may name, and the
    // opening of a library file for one request.
    std::function<QList<agent::AgentLibrary>()> listLibraries = [] { return QList<agent::AgentLibrary>{}; };
    std::function<foundation::Result<Opened, QString>(const QString& id)> openLibrary =
        [](const QString&) -> foundation::Result<Opened, QString> {
        return QStringLiteral("Tallyworth can't open other libraries here.");
    };

    // Counts the receipts of the library whose store is in `folder`; none
    // when they cannot be counted. Called on a worker thread, so it holds
    // nothing of the GUI thread's. Set by the application shell.
    std::function<std::optional<qint64>(const QString& folder)> countReceipts = [](const QString&) {
        return std::optional<qint64>();
    };

    // The listener's handler, any thread but the GUI thread: has the request
    // handled there and waits for its reply.
    QByteArray serve(const QByteArray& request);
    // Handles one request; `done` hears its reply bytes once, on the GUI
    // thread: at once, or after the command's own wait (a download, a
    // worker, an undo group). Never fails.
    void handleRequest(const QByteArray& request, std::function<void(QByteArray)> done);

    struct Choice {
        LibraryModel* model = nullptr;
        CaptureCoordinator* capture = nullptr;
        std::optional<agent::AgentLibrary> entry;
    };
    // The library `name` means (none, blank or "main" for the main library);
    // the refusal's sentence otherwise.
    foundation::Result<Choice, QString> resolveLibrary(const std::optional<QString>& name);
    // The reply with "library" added where it belongs, written, and bounded.
    QByteArray finishReply(agent::AgentReply reply, const QString& tool,
                           const std::optional<agent::AgentLibrary>& entry);

    // The largest reply written; a larger one becomes the too-large error.
    static constexpr qsizetype largestReply = 64 * 1024 * 1024;

    // The agents' own undo history. Each change becomes one named step on
    // the undo manager of its library's main context, so the person's Edit
    // menu offers it too; the agent may undo and redo its latest steps only
    // while nobody else has used those undo managers since.
    // Records the step at once, or, while another undo group is open on
    // the library's undo manager, once it closes (a second at most; after
    // that the change stays the library's without an agent step).
    void recordStep(const QString& name, LibraryModel& model, AgentInverse inverse);
    // `then` runs once every step recorded so far is on its undo manager
    // (or given up): at once when none waits.
    void whenStepsRecorded(std::function<void()> then);
    // What undoStep() and redoStep() did: the name of the step undone
    // (redone), or nothing when there was none; or the failure sentence when
    // the step's library has closed meanwhile.
    struct StepOutcome {
        std::optional<QString> name;
        std::optional<QString> failure;
    };
    void undoStep(std::function<void(StepOutcome)> done);
    void redoStep(std::function<void(StepOutcome)> done);

    // How long an open undo group is waited for: tries times the pause.
    static constexpr int ungroupedTries = 200;
    static constexpr int ungroupedPauseMilliseconds = 5;

Q_SIGNALS:
    void listeningChanged(bool listening);

private:
    struct Step {
        foundation::UndoManager* manager = nullptr;
        QPointer<LibraryModel> model;
    };
    QByteArray errorReply(const QString& message) const;
    void listLibrariesCounted(std::function<void(QByteArray)> done);
    foundation::UndoManager& undoManagerOf(LibraryModel& model);
    // Calls `then` with whether `manager` (of `model`, or the service's own
    // when none is given) has no open undo group, looking again every few
    // milliseconds for about a second; false when the library went meanwhile.
    void whenUngrouped(QPointer<LibraryModel> model, foundation::UndoManager* manager,
                       std::function<void(bool)> then, int tries = 0);
    void observe(foundation::UndoManager& manager, LibraryModel* model);
    void noteUndoWork(foundation::UndoManager* manager);
    void registerInverse(foundation::UndoManager& manager, const QString& name, QPointer<LibraryModel> model,
                         AgentInverse inverse);
    void move(bool undoing, std::function<void(StepOutcome)> done);
    void stepSettled();

    foundation::Defaults& defaults_;
    QString socketPath_;
    std::unique_ptr<agent::AgentSocket::Listener> listener_;
    QPointer<LibraryModel> model_;
    QPointer<QObject> capture_;
    std::unique_ptr<foundation::UndoManager> undoWithoutWindow_;
    QList<Step> agentUndoSteps_;
    QList<Step> agentRedoSteps_;
    QList<foundation::UndoManager*> observed_;
    bool isOwnUndoWork_ = false;
    // Steps waiting for an undo group to close, and who waits for them.
    int waitingSteps_ = 0;
    QList<std::function<void()>> stepWaiters_;
};

} // namespace qb::ui
