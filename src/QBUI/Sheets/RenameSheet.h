#pragma once

#include "RenameTarget.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qb::core {
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The sheet that renames a category, a tag or a saved search: one "Name"
// field starting with the current name, "Cancel" and "Rename". For a tag,
// a name that another tag already has (trimmed, folded for case, diacritics
// and width) shows the merge note and turns "Rename" into "Merge";
// confirming then merges the tag into the other. The confirm button is
// disabled while the trimmed name is empty. Saves at once. Window-modal;
// open it with open(). The caller owns the dialog. GUI thread only.
class RenameSheet : public QDialog {
    Q_OBJECT

public:
    RenameSheet(const RenameTarget& target, LibraryModel& model, QWidget* parent = nullptr);

    const RenameTarget& target() const { return target_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* mergeNoteLabel() const { return note_; }

    // The tag that the typed name would merge the target tag into; nullptr
    // for other targets, no such tag, or a failed lookup.
    std::shared_ptr<core::ReceiptTag> mergeTarget() const;

    // The confirm button: renames (or merges), saves and closes.
    void rename();

private:
    void loadName();
    void update();

    RenameTarget target_;
    QPointer<LibraryModel> model_;
    QLineEdit* name_;
    QLabel* note_;
    QPushButton* confirm_;
};

} // namespace qb::ui
