#include "UndoManager.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace qb::foundation {

UndoManager::UndoManager()
    : host_(std::make_unique<QObject>())
{}

UndoManager::~UndoManager() = default;

std::uint64_t UndoManager::newRun()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::vector<UndoManager::Group>& UndoManager::target()
{
    // While undoing, registrations describe how to redo.
    return undoing_ ? redoStack_ : undoStack_;
}

void UndoManager::registerUndo(Action action)
{
    if (!isUndoRegistrationEnabled())
        return;
    // While undoing or redoing, open_ collects the opposite group.
    if (undoing_ || redoing_) {
        open_.actions.push_back(std::move(action));
        return;
    }
    if (level_ == 0) {
        beginUndoGrouping();
        automatic_ = true;
        open_.run = run_;
        // The group closes at the end of the current event of the manager's
        // own thread; a thread without an event loop has no end of event to
        // wait for, so the group closes at once.
        if (QAbstractEventDispatcher::instance(host_->thread())) {
            if (!closeScheduled_) {
                closeScheduled_ = true;
                QTimer::singleShot(0, host_.get(), [this] {
                    closeScheduled_ = false;
                    closeAutomaticGroup();
                });
            }
            open_.actions.push_back(std::move(action));
            return;
        }
    } else if (open_.run != run_) {
        open_.run = 0; // a step of mixed changes continues no run
    }
    open_.actions.push_back(std::move(action));
    if (automatic_ && !QAbstractEventDispatcher::instance(host_->thread()))
        closeAutomaticGroup();
}

void UndoManager::registerStep(const QString& name, Action action)
{
    if (!isUndoRegistrationEnabled())
        return;
    // While undoing or redoing, everything registered is the reverse step;
    // in a group the caller opened, the caller decides what a step is.
    const bool ownGroup = !undoing_ && !redoing_ && (level_ == 0 || (automatic_ && level_ == 1));
    if (!ownGroup) {
        registerUndo(std::move(action));
        setActionName(name);
        return;
    }
    if (automatic_)
        closeAutomaticGroup();
    beginUndoGrouping();
    registerUndo(std::move(action));
    setActionName(name);
    endUndoGrouping();
}

void UndoManager::setActionName(const QString& name)
{
    open_.name = name;
    // While undoing or redoing, the open group is the step being made of
    // the reverse; the newest closed step is another action's.
    if (level_ == 0 && !undoing_ && !redoing_ && !undoStack_.empty())
        undoStack_.back().name = name;
}

void UndoManager::beginUndoGrouping()
{
    // While undoing or redoing, groups nest in the reverse step being made.
    if (level_ == 0 && !undoing_ && !redoing_)
        open_ = Group{};
    ++level_;
}

void UndoManager::endUndoGrouping()
{
    if (level_ == 0)
        return;
    if (--level_ > 0)
        return;
    automatic_ = false;
    // The reverse step is closed by undo() or redo() once every action ran.
    if (undoing_ || redoing_ || open_.actions.empty())
        return;
    // A new change makes what was undone unreachable.
    redoStack_.clear();
    if (open_.run != 0 && !undoStack_.empty() && undoStack_.back().run == open_.run) {
        // The run goes on: its step takes these changes too, undone first.
        auto& step = undoStack_.back().actions;
        step.insert(step.end(), std::make_move_iterator(open_.actions.begin()),
                    std::make_move_iterator(open_.actions.end()));
        open_ = Group{};
        changed.notify();
        return;
    }
    undoStack_.push_back(std::move(open_));
    open_ = Group{};
    changed.notify();
}

void UndoManager::closeAutomaticGroup()
{
    closeScheduled_ = false;
    if (automatic_ && level_ == 1)
        endUndoGrouping();
}

bool UndoManager::canUndo() const
{
    return !undoStack_.empty() || (level_ > 0 && automatic_ && !open_.actions.empty());
}

bool UndoManager::canRedo() const
{
    return !redoStack_.empty();
}

void UndoManager::undo()
{
    if (automatic_)
        closeAutomaticGroup();
    if (undoStack_.empty() || level_ > 0)
        return;
    Group group = std::move(undoStack_.back());
    undoStack_.pop_back();
    undoing_ = true;
    Group redo{group.name, {}};
    std::swap(open_, redo);
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    std::swap(open_, redo);
    undoing_ = false;
    if (!redo.actions.empty())
        redoStack_.push_back(std::move(redo));
    didUndo.notify();
    changed.notify();
}

void UndoManager::redo()
{
    if (redoStack_.empty() || level_ > 0)
        return;
    Group group = std::move(redoStack_.back());
    redoStack_.pop_back();
    redoing_ = true;
    Group undo{group.name, {}};
    std::swap(open_, undo);
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    std::swap(open_, undo);
    redoing_ = false;
    if (!undo.actions.empty())
        undoStack_.push_back(std::move(undo));
    didRedo.notify();
    changed.notify();
}

QString UndoManager::undoActionName() const
{
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    open_ = Group{};
    level_ = 0;
    automatic_ = false;
    changed.notify();
}

} // namespace qb::foundation
