#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QToolButton;

namespace qb::core {
class ReadingRule;
}

namespace qb::ui {

class DetailArea;
class LibraryModel;
class ManagerList;

// The Rules pane: the library's reading rules in the order reading tries
// them (`sortOrder`, then `createdAt`), with the form of the one selected.
// "+" adds a rule at the end and selects it; "-" deletes the selected rule
// without asking (what it set on receipts stays); a drag renumbers every
// rule from 0. Every change is saved at once. GUI thread only; `library`
// must outlive the pane.
class RuleManager : public QWidget {
    Q_OBJECT

public:
    explicit RuleManager(LibraryModel& library, QWidget* parent = nullptr);

    const QList<std::shared_ptr<core::ReadingRule>>& rules() const { return rules_; }
    // The rule whose id is selected; none when none is, or it is gone.
    std::shared_ptr<core::ReadingRule> selectedRule() const;
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QUuid>& id);

    ManagerList* list() const { return list_; }
    QToolButton* newButton() const { return new_; }
    QToolButton* deleteButton() const { return delete_; }
    DetailArea* detail() const { return detail_; }

    void newRule();
    void deleteRule();
    void moveRules(const QList<int>& sources, int destination);
    void reload();

    // A row's title: "New Rule" for an empty text, "File name: “…”" for a
    // rule on file names, the text between quotation marks otherwise.
    static QString ruleTitle(const core::ReadingRule& rule);

private:
    void showDetail();

    LibraryModel& library_;
    QList<std::shared_ptr<core::ReadingRule>> rules_;
    std::optional<QUuid> selectedID_;
    ManagerList* list_;
    QToolButton* new_;
    QToolButton* delete_;
    DetailArea* detail_;
    QUuid shownID_;
    bool shown_ = false;
};

} // namespace qb::ui
