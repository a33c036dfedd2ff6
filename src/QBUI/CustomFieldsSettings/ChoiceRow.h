#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QToolButton;

namespace qb::core {
class CustomField;
} // namespace qb::core

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

// One choice of a choice-list field in its editor: its text (renamed on
// Return or when the focus leaves, which also rewrites the values and smart
// folders naming it), Move Up, Move Down and Remove. A refused rename puts
// the stored text back. GUI thread only.
class ChoiceRow : public QWidget {
    Q_OBJECT

public:
    ChoiceRow(std::shared_ptr<core::CustomField> field, QString choice, objectstore::ModelContext& context,
              QWidget* parent = nullptr);

    const QString& choice() const { return choice_; }
    QLineEdit* nameField() const { return name_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    QToolButton* removeButton() const { return remove_; }

    // Renames the choice to the typed text; false when refused.
    bool commit();
    void move(int offset);
    void remove();

Q_SIGNALS:
    // The field's choices changed: the editor rebuilds its rows.
    void choicesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<core::CustomField> field_;
    QString choice_;
    objectstore::ModelContext& context_;
    QLineEdit* name_;
    QToolButton* up_;
    QToolButton* down_;
    QToolButton* remove_;
    bool committing_ = false;
};

} // namespace qb::ui
