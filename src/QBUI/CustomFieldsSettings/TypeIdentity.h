#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qb::core {
class DocumentType;
} // namespace qb::core

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

class ColorSwatchRow;
class SymbolGrid;

// The first section of a document type's layout form: its name, icon and
// colour, the category and book its receipts get by default, and how many
// receipts have it. Every change is written to the type and saved at once.
// GUI thread only.
class TypeIdentity : public QWidget {
    Q_OBJECT

public:
    TypeIdentity(std::shared_ptr<core::DocumentType> type, objectstore::ModelContext& context,
                 QWidget* parent = nullptr);

    static const QStringList& symbolChoices();
    // A type's symbol in its colour, the accent without one: the icon of
    // labels that name a type.
    static QIcon documentTypeIcon(const core::DocumentType& type, const QWidget* widget);

    QLineEdit* nameField() const { return name_; }
    SymbolGrid* symbolGrid() const { return symbols_; }
    ColorSwatchRow* colorRow() const { return colors_; }
    QComboBox* categoryPicker() const { return category_; }
    QComboBox* bookPicker() const { return book_; }
    QLabel* receiptCount() const { return count_; }

Q_SIGNALS:
    // The name, icon or colour changed: lists naming the type redraw.
    void identityChanged();

private:
    void tint();

    std::shared_ptr<core::DocumentType> type_;
    objectstore::ModelContext& context_;
    QLineEdit* name_;
    SymbolGrid* symbols_;
    ColorSwatchRow* colors_;
    QComboBox* category_;
    QComboBox* book_;
    QLabel* count_;
};

} // namespace qb::ui
