#pragma once

#include "Signal.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qb::foundation {

// Records how to undo changes, in groups, and replays them.
//
// Every registration lands in the open group. With no group open, one opens
// by itself and closes at the end of the current event (when an event loop
// runs; otherwise at once), so one user action makes one step. Undoing a
// group runs its actions newest first; whatever they register meanwhile
// becomes the group that redo runs, and the reverse for redo.
//
// Use it on the thread that made it (the GUI thread for the main
// context's); its automatic groups close at the end of that thread's event.
class UndoManager {
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(Action action);
    // Names the open group ("Delete Receipts"); shown as "Undo Delete Receipts".
    void setActionName(const QString& name);
    // Registers `action` as a step of its own named `name`: what was recorded
    // earlier in the current event stays a step of its own, and what is
    // recorded after it starts another. Inside a group the caller opened it
    // joins that group; while undoing or redoing it becomes (and names) the
    // reverse step. Nothing happens while registration is switched off.
    void registerStep(const QString& name, Action action);

    // A run of changes that makes one step over several events, such as a
    // field's typing stored a keystroke at a time: while a run is named
    // (UndoRunScope), what opens a step by itself joins the newest step
    // instead when that step holds the same run's changes alone. 0 is no run.
    static std::uint64_t newRun();

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return level_; }
    // Closes a group that opened by itself; the event loop calls this.
    void closeAutomaticGroup();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    QString undoActionName() const;
    QString redoActionName() const;

    // Registration can be switched off around changes that must not be
    // undone (loading, merging); calls nest.
    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration()
    {
        if (disabled_ > 0)
            --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    void removeAllActions();

    Signal<> didUndo;
    Signal<> didRedo;
    // Told whenever what can be undone or redone changes.
    Signal<> changed;

private:
    struct Group {
        QString name;
        std::vector<Action> actions;
        // The run that made every action of the group, or 0.
        std::uint64_t run = 0;
    };
    friend class UndoRunScope;
    std::vector<Group>& target();

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;
    int level_ = 0;
    bool automatic_ = false;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
    bool closeScheduled_ = false;
    std::uint64_t run_ = 0;
    // Lives on the manager's thread: the end-of-event timer runs there.
    std::unique_ptr<QObject> host_;
};

// Switches registration off in `manager` (none: nothing) for a scope: the
// changes made meanwhile are no steps of the person's, or are covered by a
// step registered afterwards.
class UndoRegistrationPause {
public:
    explicit UndoRegistrationPause(UndoManager* manager)
        : manager_(manager)
    {
        if (manager_)
            manager_->disableUndoRegistration();
    }
    ~UndoRegistrationPause()
    {
        if (manager_)
            manager_->enableUndoRegistration();
    }
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    UndoManager* manager_;
};

// Names `run` in `manager` (none: nothing) for a scope: the changes
// registered meanwhile belong to that run.
class UndoRunScope {
public:
    UndoRunScope(UndoManager* manager, std::uint64_t run)
        : manager_(manager)
    {
        if (manager_) {
            previous_ = manager_->run_;
            manager_->run_ = run;
        }
    }
    ~UndoRunScope()
    {
        if (manager_)
            manager_->run_ = previous_;
    }
    UndoRunScope(const UndoRunScope&) = delete;
    UndoRunScope& operator=(const UndoRunScope&) = delete;

private:
    UndoManager* manager_;
    std::uint64_t previous_ = 0;
};

} // namespace qb::foundation
