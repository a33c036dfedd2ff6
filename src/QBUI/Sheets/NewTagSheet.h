#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace qb::ui {

class LibraryModel;

// The sheet that creates a tag: one "Name" field, "Cancel" and "Create".
// "Create" is disabled while the trimmed name is empty. Creating finds a tag
// of the same name (trimmed, folded for case, diacritics and width) instead
// of making a second one, and saves at once. Window-modal; open it with
// open(). The caller owns the dialog; `model` should outlive it (a model
// that is gone makes "Create" only close the sheet). GUI thread only.
class NewTagSheet : public QDialog {
    Q_OBJECT

public:
    explicit NewTagSheet(LibraryModel& model, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QPushButton* createButton() const { return create_; }

    // "Create": the tag is found or made, the library saved, the sheet closed.
    void create();

private:
    QPointer<LibraryModel> model_;
    QLineEdit* name_;
    QPushButton* create_;
};

} // namespace qb::ui
