#pragma once

// The layout the small name sheets share: a grouped form holding the
// "Name" field, room for a footer, and "Cancel" and the confirm button at
// the bottom. GUI thread only.

#include <QString>

class QDialog;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qb::ui::NameForm {

struct Parts {
    QVBoxLayout* column = nullptr;
    QFormLayout* form = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};

// Lays out `dialog` `width` wide; the confirm button is the default one
// (Return presses it) and "Cancel" rejects.
Parts build(QDialog& dialog, int width, const QString& confirmTitle);

// Whether `text` without surrounding whitespace and line breaks is empty.
bool isBlank(const QString& text);

} // namespace qb::ui::NameForm
