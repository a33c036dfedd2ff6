/*
 * Answers agents' requests that arrive over a socket and keeps the history of the changes they
 * made. A request is passed from the listener to the service's own thread, checked, matched to a
 * library and handed to the commands, and the reply travels back through callbacks to the waiting
 * caller. Undo steps are registered with the undo manager of the library concerned, while two
 * lists here remember which of those steps came from agents. A step is recorded only once the
 * manager has no open group, so undo and redo first wait for steps still pending. Undo work from
 * elsewhere on a watched manager can empty both lists, so that an agent doesn't undo somebody
 * else's change.
 */
#include "AgentService.h"

#include "AgentAnswer.h"
#include "AgentCommands.h"
#include "AgentDownload.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBAgent/Access/AgentAccess.h"
#include "QBAgent/Access/AgentPaths.h"
#include "QBAgent/Catalog/AgentCatalog.h"
#include "QBAgent/Socket/AgentSocket.h"
#include "QBAgent/Wire/AgentWire.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>
#include <utility>

namespace qb::ui {

using agent::AgentAccess;
using agent::AgentLibrary;
using agent::AgentReply;
using foundation::JsonValue;

namespace {

Q_LOGGING_CATEGORY(lcAgents, "com.marrowfen.Quillbin.agents")

// The libraries' receipts are counted for an agent that waits: ahead of
// background readings.
constexpr int listingPriority = 1;

// Makes names comparable the way people read them: “ Café ” and “CAFE” come out equal, and so do
// full-width and ordinary letters.
QString folded(const QString& text)
{
    using foundation::text::FoldOption;
    return foundation::text::trimmedWhiteSpace(foundation::text::fold(
        text, FoldOption::caseInsensitive | FoldOption::diacriticInsensitive | FoldOption::widthInsensitive));
}

// A path as a standardized file URL's path: "~" expanded, made absolute,
// "." and ".." and a trailing "/" gone.
QString standardized(QString path)
{
    // Only a bare "~" or a leading "~/" means the home folder; "~name" stays an ordinary relative
    // name. With the home folder /home/u, "~/Books/../Tax/" becomes "/home/u/Tax".
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// Made at the first call and never deleted, so references to it stay valid until the process ends.
AgentService& AgentService::shared()
{
    static auto* service =
        new AgentService(foundation::Defaults::standard(), agent::AgentPaths::socketPath());
    return *service;
}

AgentService::AgentService(foundation::Defaults& defaults, QString socketPath, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , socketPath_(std::move(socketPath))
{}

AgentService::~AgentService() = default;

// The steps of the library attached before are forgotten, since the lists should speak only of the
// present one. The model is set before the listener starts, so the requests it brings find a
// library.
void AgentService::attach(LibraryModel& model, CaptureCoordinator& capture)
{
    model_ = &model;
    capture_ = &capture;
    agentUndoSteps_.clear();
    agentRedoSteps_.clear();
    observe(undoManagerOf(model), &model);
    updateListener();
}

bool AgentService::isListening() const
{
    return listener_ && listener_->isListening();
}

// Brings the listener in line with the access setting and can be called again at any time: a
// running listener is kept, and changing between read and change doesn't restart it.
void AgentService::updateListener()
{
    // Written in every case, also when agents are turned off or the listener fails to start below.
    agent::AgentAccessSetting::writeFile(defaults_);
    const AgentAccess access = agent::AgentAccessSetting::current(defaults_);
    if (access == AgentAccess::read || access == AgentAccess::change) {
        if (listener_)
            return;
        // Only the standard path has its folder prepared here. Whoever passes another path to the
        // constructor has to provide the folder.
        if (socketPath_ == agent::AgentPaths::socketPath() && !agent::AgentPaths::ensureSocketFolder()) {
            qCWarning(lcAgents, "The agent socket's folder cannot be used.");
            return;
        }
        auto listener = std::make_unique<agent::AgentSocket::Listener>(socketPath_);
        if (!listener->start([this](const QByteArray& request) { return serve(request); })) {
            qCWarning(lcAgents, "Agents cannot connect: the agent socket cannot listen.");
            return;
        }
        // Kept only after a successful start, so after a failure listener_ stays empty and the
        // next call tries again.
        listener_ = std::move(listener);
        Q_EMIT listeningChanged(true);
    } else if (listener_) {
        listener_->stop();
        listener_.reset();
        Q_EMIT listeningChanged(false);
    }
}

// Blocks the calling thread until the reply is there. It must not be called on the service's own
// thread, because the queued call that produces the reply could then never run.
QByteArray AgentService::serve(const QByteArray& request)
{
    // Shared because the callback is stored in a std::function, which has to be copyable, and a
    // promise is not.
    auto promise = std::make_shared<std::promise<QByteArray>>();
    std::future<QByteArray> reply = promise->get_future();
    // When the service goes before the call runs, the call and its promise
    // are dropped and the wait below ends at once.
    QMetaObject::invokeMethod(
        this,
        [this, promise, request] {
            // The promise takes one value, and setting a second one throws, so each path through
            // handleRequest has to call its callback exactly once.
            handleRequest(request, [promise](QByteArray bytes) { promise->set_value(std::move(bytes)); });
        },
        Qt::QueuedConnection);
    try {
        return reply.get();
    } catch (const std::future_error&) {
        return errorReply(AgentAnswer::stoppedMessage());
    }
}

QByteArray AgentService::errorReply(const QString& message) const
{
    return agent::AgentWire::encodeReply(AgentReply::withError(message));
}

// The checks run from the general to the particular: a known command, an open library, agents
// allowed, then the library that is meant. `refuse` refers to `done` itself, so it must not be
// used once `done` has been moved on.
void AgentService::handleRequest(const QByteArray& bytes, std::function<void(QByteArray)> done)
{
    const auto refuse = [this, &done](const QString& message) { done(errorReply(message)); };
    const std::optional<agent::AgentWire::Request> request = agent::AgentWire::decodeRequest(bytes);
    const std::optional<agent::AgentTool> tool =
        request ? agent::AgentCatalog::tool(request->tool) : std::nullopt;
    if (!tool) {
        return refuse(QStringLiteral(
            "Tallyworth doesn't know that command. The app and the command may be different versions."));
    }
    if (!model_) {
        return refuse(QStringLiteral("Tallyworth's library isn't open yet. Open the app and finish any "
                                     "first-launch steps, then try again."));
    }
    if (agent::AgentAccessSetting::current(defaults_) == AgentAccess::off)
        return refuse(
            QStringLiteral("AI agents are turned off. Turn them on in Tallyworth, Settings, Agents."));

    // Answered before a library is chosen, since this is where an agent learns the names it may
    // choose from.
    if (tool->name == QLatin1String("list_libraries"))
        return listLibrariesCounted(std::move(done));

    JsonValue arguments = request->arguments;
    std::optional<QString> name;
    JsonValue::Object& members = arguments.object();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first != QLatin1String("library"))
            continue;
        // Anything but text (or null, which is no library) would otherwise
        // quietly mean the main library.
        if (it->second.type() == JsonValue::Type::string)
            name = foundation::text::trimmedWhiteSpace(it->second.toString());
        else if (it->second.type() != JsonValue::Type::null)
            return refuse(QStringLiteral("“library” needs text: a library's id, name or path, as "
                                         "list_libraries gives them."));
        // The command gets its arguments without "library", which is used up here. Erasing
        // invalidates the iterator, so the loop has to end at once.
        members.erase(it);
        break;
    }
    foundation::Result<Choice, QString> choice = resolveLibrary(name);
    if (!choice)
        return refuse(choice.error());

    // Only a test that serves its own files turns this on.
    AgentDownload::setAllowsLoopback(
        defaults_.boolean(QStringLiteral("qb.agents.downloadsFromThisComputer")).value_or(false));
    // A command may answer long after this call has returned, when the service may be gone. The
    // reply is then encoded as it is, without the library's name and without the size limit.
    const QPointer<AgentService> self(this);
    const AgentAnswer answer([self, done = std::move(done), tool = tool->name,
                              entry = choice->entry](AgentReply reply) {
        done(self ? self->finishReply(std::move(reply), tool, entry) : agent::AgentWire::encodeReply(reply));
    });
    AgentCommands::perform(*tool, arguments, agent::AgentAccessSetting::current(defaults_), *choice->model,
                           choice->capture, this, answer);
}

// The list is put together on the calling thread, while the capture is evaluated; only the
// counting runs on the worker.
void AgentService::listLibrariesCounted(std::function<void(QByteArray)> done)
{
    // Each library file's store is counted on a worker: a busy store waits
    // there, never on the GUI thread.
    const AgentAnswer answer(
        [done = std::move(done)](AgentReply reply) { done(agent::AgentWire::encodeReply(reply)); });
    BackgroundWork::runInBackground(
        this, listingPriority,
        [libraries = listLibraries(), count = countReceipts]() mutable {
            for (AgentLibrary& library : libraries) {
                // Libraries that already carry a count are not counted again, and one without a
                // store folder goes out without a count.
                if (library.storeFolder && !library.receipts)
                    library.receipts = count(*library.storeFolder);
            }
            return libraries;
        },
        [answer](const QList<AgentLibrary>& libraries) {
            JsonValue::Array list;
            for (const AgentLibrary& library : libraries)
                list.emplace_back(library.json());
            answer(AgentReply::withResult(JsonValue::Object{{QStringLiteral("libraries"), std::move(list)},
                                                            {QStringLiteral("default"), u"main"}}));
        });
}

// No name, an empty one and "main" in any case mean the main library. Other names are compared
// with ids, then paths, then names, and the first kind that matches decides. The error is a
// sentence for the agent that says what it can ask for instead.
foundation::Result<AgentService::Choice, QString>
AgentService::resolveLibrary(const std::optional<QString>& name)
{
    const QList<AgentLibrary> list = listLibraries();
    const auto mainEntry = [&]() -> std::optional<AgentLibrary> {
        for (const AgentLibrary& library : list) {
            if (library.id == QLatin1String("main"))
                return library;
        }
        return std::nullopt;
    };
    auto* capture = qobject_cast<CaptureCoordinator*>(capture_.data());
    if (!name || name->isEmpty() || name->toLower() == QLatin1String("main"))
        return Choice{model_.data(), capture, mainEntry()};

    QList<AgentLibrary> byID;
    QList<AgentLibrary> byPath;
    QList<AgentLibrary> byName;
    const QString lowered = name->toLower();
    const QString path = standardized(*name);
    const QString foldedName = folded(*name);
    for (const AgentLibrary& library : list) {
        if (library.id.toLower() == lowered)
            byID.append(library);
        if (library.path && standardized(*library.path) == path)
            byPath.append(library);
        if (folded(library.name) == foldedName)
            byName.append(library);
    }
    // A better kind of match hides the weaker ones: if “Home” is the id of one library and the
    // name of two others, the id wins and nothing is ambiguous.
    const QList<AgentLibrary>& candidates = !byID.isEmpty() ? byID : !byPath.isEmpty() ? byPath : byName;
    if (candidates.size() == 1) {
        const AgentLibrary& chosen = candidates.first();
        // The main library is already open in model_, so only the others go through openLibrary.
        if (chosen.isMain())
            return Choice{model_.data(), capture, chosen};
        foundation::Result<Opened, QString> opened = openLibrary(chosen.id);
        if (!opened)
            return opened.error();
        return Choice{opened->model, opened->capture, chosen};
    }
    if (candidates.size() > 1) {
        QStringList choices;
        for (const AgentLibrary& library : candidates)
            choices.append(library.name + QStringLiteral(": ") + library.id);
        // Both texts go in with one arg call, so a "%2" inside the name an agent sent is not taken
        // for a place to fill.
        return QStringLiteral("Several libraries are called “%1”: give the id instead. %2")
            .arg(*name, choices.join(QStringLiteral(", ")));
    }
    QStringList known;
    for (const AgentLibrary& library : list)
        known.append(library.name + QStringLiteral(" (") + library.id + u')');
    return QStringLiteral(
               "Tallyworth doesn't know a library “%1”. It knows: %2. A library file it hasn't opened yet "
               "has to be opened once in Tallyworth, with File > Open Library.")
        .arg(*name, known.join(QStringLiteral(", ")));
}

// Adds to a successful result which library it came from, unless the tool works without one. Error
// replies pass through without it.
QByteArray AgentService::finishReply(AgentReply reply, const QString& tool,
                                     const std::optional<AgentLibrary>& entry)
{
    if (reply.result && !agent::AgentCatalog::toolsWithoutLibrary().contains(tool)) {
        std::optional<AgentLibrary> named = entry;
        // Without an entry the main library was meant, so it is looked up once more; if the list
        // lacks it, fixed texts stand in.
        if (!named) {
            for (const AgentLibrary& library : listLibraries()) {
                if (library.isMain()) {
                    named = library;
                    break;
                }
            }
        }
        const QString id = named ? named->id : QStringLiteral("main");
        const QString libraryName = named ? named->name : QStringLiteral("Tallyworth");
        reply.result->insert(
            QStringLiteral("library"),
            JsonValue::Object{{QStringLiteral("id"), id}, {QStringLiteral("name"), libraryName}});
    }
    QByteArray bytes = agent::AgentWire::encodeReply(reply);
    // Measured after the library was added, so the limit holds for the bytes that are really sent.
    // The agent gets an error in place of a cut-off answer.
    if (bytes.size() > largestReply)
        return errorReply(QStringLiteral("That answer is too large to send. Ask for less at a time."));
    return bytes;
}

// A context without an undo manager gets the service's own, made on first need and shared by all
// such libraries.
foundation::UndoManager& AgentService::undoManagerOf(LibraryModel& model)
{
    if (foundation::UndoManager* manager = model.mainContext().undoManager())
        return *manager;
    if (!undoWithoutWindow_)
        undoWithoutWindow_ = std::make_unique<foundation::UndoManager>();
    return *undoWithoutWindow_;
}

// Connects each manager once, however often steps are recorded on it; a second connection would
// only repeat the work. Without the removal below, a later manager at the same address would pass
// for one already connected.
void AgentService::observe(foundation::UndoManager& manager, LibraryModel* model)
{
    if (observed_.contains(&manager))
        return;
    observed_.append(&manager);
    foundation::UndoManager* pointer = &manager;
    manager.changed.connect([this, pointer] { noteUndoWork(pointer); });
    manager.didUndo.connect([this, pointer] { noteUndoWork(pointer); });
    manager.didRedo.connect([this, pointer] { noteUndoWork(pointer); });
    if (model && pointer != undoWithoutWindow_.get()) {
        // The manager goes with the library's model: forget it then, and
        // leave its steps as steps of a closed library.
        connect(model, &QObject::destroyed, this, [this, pointer] { observed_.removeAll(pointer); });
    }
}

// Runs on every signal of an observed manager. If the work was not the service's own, the top of
// that history may no longer be the agent's step, so both lists are emptied, including steps of
// other libraries. Managers that are neither the main library's nor behind a live agent step
// change nothing.
void AgentService::noteUndoWork(foundation::UndoManager* manager)
{
    if (isOwnUndoWork_ || !manager || QThread::currentThread() != thread())
        return;
    const auto holds = [manager](const QList<Step>& steps) {
        return std::any_of(steps.begin(), steps.end(),
                           [manager](const Step& step) { return step.model && step.manager == manager; });
    };
    const bool isMain = model_ && model_->mainContext().undoManager() == manager;
    if (isMain || holds(agentUndoSteps_) || holds(agentRedoSteps_)) {
        agentUndoSteps_.clear();
        agentRedoSteps_.clear();
    }
}

// Calls `then` with true once no undo group is open, and with false when the library is gone or
// the tries are used up. It may do so before returning, so callers must have their state ready.
// Counting from 0 with a limit of 3, it looks four times with three pauses between.
void AgentService::whenUngrouped(QPointer<LibraryModel> model, foundation::UndoManager* manager,
                                 std::function<void(bool)> then, int tries)
{
    // The manager goes with its library's model; the service's own stays.
    const bool ownManager = manager == undoWithoutWindow_.get();
    if (!manager || (!ownManager && !model))
        return then(false);
    // A group that opened by itself in this event is closed now; one a
    // caller opened may close while events run, so it is looked at again
    // from the event loop, never by running one here.
    manager->closeAutomaticGroup();
    if (manager->groupingLevel() == 0)
        return then(true);
    if (tries >= ungroupedTries)
        return then(false);
    // The timer belongs to the service, so no further try runs after the service is gone.
    QTimer::singleShot(ungroupedPauseMilliseconds, this,
                       [this, model, manager, then = std::move(then), tries]() mutable {
                           whenUngrouped(model, manager, std::move(then), tries + 1);
                       });
}

// Each run of the step puts the data back, saves, and registers the opposite under the same name,
// so undo and redo can follow each other without end.
void AgentService::registerInverse(foundation::UndoManager& manager, const QString& name,
                                   QPointer<LibraryModel> model, AgentInverse inverse)
{
    foundation::UndoManager* pointer = &manager;
    QPointer<AgentService> self(this);
    manager.registerStep(name, [self, pointer, name, model, inverse = std::move(inverse)] {
        if (!model || !self)
            return;
        AgentInverse opposite;
        {
            // Keeps the changes made while putting data back from becoming undo steps themselves.
            // The pause ends with this block, since the opposite registered below has to be
            // recorded.
            foundation::UndoRegistrationPause pause(model->mainContext().undoManager());
            opposite = inverse.apply(*model);
            SaveStatus::shared().save(model->mainContext());
        }
        model->reloadAfterChange();
        self->registerInverse(*pointer, name, model, std::move(opposite));
    });
}

// Makes an agent's change undoable, possibly only after this call has returned. The count goes up
// first because whenUngrouped may call back at once, and stepSettled takes it down again whether
// or not the step was recorded.
void AgentService::recordStep(const QString& name, LibraryModel& model, AgentInverse inverse)
{
    foundation::UndoManager& manager = undoManagerOf(model);
    ++waitingSteps_;
    const QPointer<LibraryModel> library(&model);
    whenUngrouped(library, &manager, [this, library, pointer = &manager, name, inverse](bool ungrouped) {
        // A step whose library closed, or whose undo group stayed open, is
        // not recorded: the change stays the library's.
        if (ungrouped && library) {
            observe(*pointer, library.data());
            // Registering makes the manager signal a change, which noteUndoWork would otherwise
            // take for somebody else's work and answer by emptying the lists.
            isOwnUndoWork_ = true;
            registerInverse(*pointer, name, library, inverse);
            agentUndoSteps_.append({pointer, library});
            // A new change ends the line of steps that could be redone.
            agentRedoSteps_.clear();
            isOwnUndoWork_ = false;
        }
        stepSettled();
    });
}

// Waiters run only when the last pending step has settled: with two pending, the first brings the
// count to 1 and returns, the second brings it to 0 and lets them run.
void AgentService::stepSettled()
{
    if (--waitingSteps_ > 0)
        return;
    // The list is emptied before the calls, so a waiter that adds another one doesn't alter the
    // list being walked.
    const QList<std::function<void()>> waiters = std::exchange(stepWaiters_, {});
    for (const std::function<void()>& then : waiters)
        then();
}

// Without this wait, an undo asked for right after a change could miss the step still pending and
// take back the one before it.
void AgentService::whenStepsRecorded(std::function<void()> then)
{
    if (waitingSteps_ == 0)
        return then();
    stepWaiters_.append(std::move(then));
}

// Takes back or repeats the agents' latest step. The outcome holds the step's name on success, a
// message when its library is closed, and neither when there is nothing to move.
void AgentService::move(bool undoing, std::function<void(StepOutcome)> done)
{
    QList<Step>& from = undoing ? agentUndoSteps_ : agentRedoSteps_;
    if (from.isEmpty())
        return done({});
    // A copy, because the lists can change before the callback below runs.
    const Step step = from.last();
    if (!step.model) {
        // The dead step is dropped, so the next call reaches the one before it.
        from.removeLast();
        return done(
            {std::nullopt,
             QStringLiteral("That change was made in a library that's closed now, so Tallyworth can't %1 it.")
                 .arg(undoing ? QStringLiteral("undo") : QStringLiteral("redo"))});
    }
    whenUngrouped(step.model, step.manager, [this, step, undoing, done = std::move(done)](bool ungrouped) {
        QList<Step>& steps = undoing ? agentUndoSteps_ : agentRedoSteps_;
        QList<Step>& other = undoing ? agentRedoSteps_ : agentUndoSteps_;
        // Somebody may have used the history while the group was open.
        if (!ungrouped || !step.model || steps.isEmpty() || steps.last().manager != step.manager)
            return done({});
        foundation::UndoManager& manager = *step.manager;
        if (!(undoing ? manager.canUndo() : manager.canRedo()))
            return done({});
        // Read beforehand, since the manager's next action is a different one afterwards.
        const QString name = undoing ? manager.undoActionName() : manager.redoActionName();
        // The flag has to cover the list changes too: if the manager's signals emptied the lists,
        // removeLast would have nothing to remove.
        isOwnUndoWork_ = true;
        if (undoing)
            manager.undo();
        else
            manager.redo();
        steps.removeLast();
        other.append(step);
        isOwnUndoWork_ = false;
        done({name, std::nullopt});
    });
}

void AgentService::undoStep(std::function<void(StepOutcome)> done)
{
    whenStepsRecorded([this, done = std::move(done)]() mutable { move(true, std::move(done)); });
}

void AgentService::redoStep(std::function<void(StepOutcome)> done)
{
    whenStepsRecorded([this, done = std::move(done)]() mutable { move(false, std::move(done)); });
}

} // namespace qb::ui
