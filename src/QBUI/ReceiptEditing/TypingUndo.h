#pragma once

#include "Platform/Foundation/UndoManager.h"

#include <QLineEdit>
#include <QObject>

#include <cstdint>
#include <memory>

namespace qb::ui {

// A text field that stores what is typed a keystroke at a time, undone as
// one step per edit of the field: from the first keystroke until the
// editing finishes (Return, or the focus leaving the field) or the field
// writes to another receipt. GUI thread only.
class TypingUndo {
public:
    // With a `field`, the edit finishes when the field's editing does; a
    // field whose suggestion list takes the focus for a moment calls
    // finish() itself instead.
    explicit TypingUndo(QLineEdit* field = nullptr)
        : run_(std::make_shared<std::uint64_t>(foundation::UndoManager::newRun()))
    {
        // The run is shared: the field may outlive this holder by a moment
        // while its parent is taken down.
        if (field)
            QObject::connect(field, &QLineEdit::editingFinished, field,
                             [run = run_] { *run = foundation::UndoManager::newRun(); });
    }

    // Runs `write`, which changes `subject` (the receipt written to), as a
    // change of the current edit.
    template <typename Write>
    void write(foundation::UndoManager* undo, const void* subject, Write&& write)
    {
        if (subject != subject_)
            finish();
        subject_ = subject;
        const foundation::UndoRunScope run(undo, *run_);
        write();
    }

    // What is typed from now on is another edit.
    void finish() { *run_ = foundation::UndoManager::newRun(); }

private:
    std::shared_ptr<std::uint64_t> run_;
    const void* subject_ = nullptr;
};

} // namespace qb::ui
