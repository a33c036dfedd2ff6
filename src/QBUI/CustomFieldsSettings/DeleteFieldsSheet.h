#pragma once

#include <QDialog>
#include <QList>
#include <QSet>
#include <QUuid>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace qb::core {
class CustomField;
} // namespace qb::core

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

// The sheet that deletes custom fields, each with every value receipts hold
// for it: every field of the library with its kind and number of values,
// ticked to be deleted. The sheet is its own confirmation. GUI thread only.
class DeleteFieldsSheet : public QDialog {
    Q_OBJECT

public:
    DeleteFieldsSheet(objectstore::ModelContext& context, QSet<QUuid> ticked, QWidget* parent = nullptr);

    const QSet<QUuid>& ticked() const { return ticked_; }
    const QList<std::shared_ptr<core::CustomField>>& fields() const { return fields_; }
    QList<QCheckBox*> checkboxes() const { return boxes_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* valuesLabel() const { return values_; }

    void setTicked(const QUuid& id, bool on);
    void selectAllOrNone();
    void deleteTicked();

    // Reads the fields and their numbers of values again; ticks stay.
    void fillRows();

private:
    void update();

    objectstore::ModelContext& context_;
    QList<std::shared_ptr<core::CustomField>> fields_;
    QSet<QUuid> ticked_;
    QList<QCheckBox*> boxes_;
    QScrollArea* scroll_;
    QPushButton* selectAll_;
    QLabel* values_;
    QPushButton* delete_;
};

} // namespace qb::ui
