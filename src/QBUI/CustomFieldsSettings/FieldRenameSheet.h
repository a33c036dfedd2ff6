#pragma once

#include "QBUI/Inspector/FieldLayout.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace qb::ui {

// The small sheet that gives one inspector field its own name in one layout,
// or takes it away ("Use Standard Name" hands back the empty text). It only
// collects the text; the form that opened it stores it. GUI thread only.
class FieldRenameSheet : public QDialog {
    Q_OBJECT

public:
    struct Start {
        InspectorField field;
        // The field's standard name, named in the header.
        QString standard;
        // The name it shows now.
        QString name;
        bool hasOwnName = false;
    };

    FieldRenameSheet(Start start, std::function<void(const QString&)> rename, QWidget* parent = nullptr);

    const Start& start() const { return start_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* renameButton() const { return rename_; }
    // Absent without an own name.
    QPushButton* standardButton() const { return standard_; }

private:
    Start start_;
    std::function<void(const QString&)> handBack_;
    QLineEdit* name_;
    QPushButton* rename_;
    QPushButton* standard_ = nullptr;
};

} // namespace qb::ui
