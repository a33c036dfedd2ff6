#pragma once

#include "RuleField.h"
#include "RuleFieldNames.h"
#include "SmartRule.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace qb::core {
class Book;
class CustomField;
class DocumentType;
class PaymentCard;
class ReceiptCategory;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The "Rules" section of a smart folder's sheet: whether all rules or any
// rule must match, the narrower area searched (with a way back to all
// receipts), and one row per rule: field, operator and value, or the label
// of a kept token; each row removes itself or adds a rule below it. The
// editor holds the sheet's editing state and changes it at once; storing is
// the sheet's business. The pickers' lists are read from the library's main
// context when the rows are built. GUI thread only.
class SmartFolderRulesEditor : public QWidget {
    Q_OBJECT

public:
    explicit SmartFolderRulesEditor(LibraryModel& model, QWidget* parent = nullptr);

    const SmartRule::Editing& editing() const { return editing_; }
    void setEditing(const SmartRule::Editing& editing);

    void appendRule();
    void insertRule(const QUuid& after);
    void removeRule(const QUuid& id);
    void setRuleField(const QUuid& id, const RuleField& field);
    void setRuleOperator(const QUuid& id, core::SmartCondition::Operator op);
    void setMatchAny(bool matchAny);
    void searchAllReceipts();

    // A fresh condition on `field`, every operand empty and the first
    // operator of its value kind; a custom field takes its kind from
    // `customFields` (none when it is not there).
    static core::SmartCondition conditionFor(const RuleField& field,
                                             const QList<std::shared_ptr<core::CustomField>>& customFields);
    // The name of the area a folder searches; "Deleted" for a gone item.
    static QString scopeName(const core::ReceiptFilter::Scope& scope, LibraryModel& model);
    // The offered choices of a choice rule (stored value, label).
    static QList<std::pair<QString, QString>>
    choiceOptions(const core::SmartCondition& condition,
                  const QList<std::shared_ptr<core::CustomField>>& customFields);

    // The widgets, for tests and screens.
    QComboBox* matchPicker() const { return match_; }
    QToolButton* addButton() const { return add_; }
    QWidget* scopeRow() const { return scopeRow_; }
    // One per rule, in order.
    QList<QWidget*> ruleRows() const { return rows_; }

Q_SIGNALS:
    void changed();

private:
    void reloadLists();
    void rebuild();
    QWidget* makeRow(const SmartRule& rule);
    // The picker of the fields a rule can test: the built-in ones, then the
    // custom fields.
    QComboBox* makeFieldPicker(QWidget& row);
    // The custom fields, each named apart from others of its name.
    void addCustomFields(QComboBox& field, const QList<QHash<QString, QString>>& maps);
    QWidget* makeValueEditor(const SmartRule& rule, QWidget* parent);
    // The value editors of each kind of condition, into `box`; each edit
    // goes to the rule `id`.
    void addTextField(const core::SmartCondition& condition, const QUuid& id, QWidget& box,
                      QHBoxLayout& layout);
    void addReferencePicker(const core::SmartCondition& condition, const QUuid& id, QWidget& box,
                            QHBoxLayout& layout);
    void addChoicePicker(const core::SmartCondition& condition, const QUuid& id, QWidget& box,
                         QHBoxLayout& layout);
    // One amount, or two for a range.
    void addAmountFields(const core::SmartCondition& condition, const QUuid& id, QWidget& box,
                         QHBoxLayout& layout);
    // A number of days, or one day or two for a range.
    void addDateFields(const core::SmartCondition& condition, const QUuid& id, QWidget& box,
                       QHBoxLayout& layout);
    SmartRule* ruleWithID(const QUuid& id);
    QList<QHash<QString, QString>> nameMaps() const;
    void edited();

    LibraryModel& model_;
    QLocale locale_;
    SmartRule::Editing editing_;
    QList<std::shared_ptr<core::ReceiptCategory>> categories_;
    QList<std::shared_ptr<core::Book>> books_;
    QList<std::shared_ptr<core::ReceiptTag>> tags_;
    QList<std::shared_ptr<core::DocumentType>> types_;
    QList<std::shared_ptr<core::PaymentCard>> cards_;
    QList<std::shared_ptr<core::CustomField>> customFields_;

    QComboBox* match_;
    QToolButton* add_;
    QVBoxLayout* rowsLayout_;
    QWidget* scopeRow_ = nullptr;
    QLabel* scopeLabel_ = nullptr;
    QList<QWidget*> rows_;
};

} // namespace qb::ui
