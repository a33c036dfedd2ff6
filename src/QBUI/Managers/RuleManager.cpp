/*
 * Keeps a reorderable list of reading rules beside the form of the selected one. Adding, deleting
 * and moving rules change the store, save and end in reload, which also runs when the library
 * reports a new data version. The selection is held as an id, not as a rule, so it outlasts each
 * new fetch. showDetail compares that id with the one on show and leaves a matching form alone, so
 * a reload caused by the form's own saving doesn't replace the field being typed in.
 */
#include "RuleManager.h"

#include "ManagerList.h"
#include "ManagerPieces.h"
#include "RuleForm.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Reader/ReadingRules.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace qb::ui {

using core::ReadingRule;

RuleManager::RuleManager(LibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , list_(new ManagerList(false))
    , detail_(new DetailArea)
{
    QHBoxLayout* bar = layOutPane(*this, 240, nullptr, *list_, *detail_);
    new_ = barButton(u"plus", tr("New Rule"), this);
    delete_ = barButton(u"minus", tr("Delete Rule"), this);
    bar->addWidget(new_);
    bar->addWidget(delete_);
    bar->addStretch(1);
    list_->setReorderable(true);

    connect(new_, &QToolButton::clicked, this, &RuleManager::newRule);
    connect(delete_, &QToolButton::clicked, this, &RuleManager::deleteRule);
    connect(list_, &ManagerList::selectionChangedByPerson, this, [this] {
        // The form has room for one rule, so the first visible selected row counts; no row clears
        // the id.
        const QList<QUuid> selected = list_->selectedVisible();
        selectedID_ = selected.isEmpty() ? std::nullopt : std::optional<QUuid>(selected.first());
        showDetail();
    });
    connect(&list_->rows(), &ManagerListModel::moveRequested, this, &RuleManager::moveRules);
    connect(&library_, &LibraryModel::dataVersionChanged, this, &RuleManager::reload);
    reload();
}

QString RuleManager::ruleTitle(const ReadingRule& rule)
{
    // The text as stored: blanks are shown between the marks.
    if (rule.text().isEmpty())
        return tr("New Rule");
    if (rule.target() == ReadingRule::Target::fileName)
        return tr("File name: “%1”").arg(rule.text());
    return QStringLiteral("“") + rule.text() + QStringLiteral("”");
}

void RuleManager::reload()
{
    auto fetched = core::ReadingRules::rules(library_.mainContext());
    // A failed fetch shows the pane as if there were no rules.
    rules_ = fetched.ok() ? *fetched : QList<std::shared_ptr<ReadingRule>>();
    QList<ManagerRow> rows;
    for (const auto& rule : std::as_const(rules_)) {
        ManagerRow row;
        row.id = rule->id();
        row.title = ruleTitle(*rule);
        if (const auto merchant = rule->merchantName(); merchant && !merchant->isEmpty())
            row.caption = tr("Merchant: %1").arg(*merchant);
        row.secondary = !rule->isEnabled();
        rows.append(std::move(row));
    }
    list_->setRows(std::move(rows));
    // The id may belong to a rule that is gone. selectedRule then finds nothing, and showDetail
    // puts up the hint.
    list_->setSelection(selectedID_ ? QSet<QUuid>{*selectedID_} : QSet<QUuid>());
    showDetail();
}

std::shared_ptr<ReadingRule> RuleManager::selectedRule() const
{
    if (!selectedID_)
        return nullptr;
    for (const auto& rule : rules_) {
        if (rule->id() == *selectedID_)
            return rule;
    }
    return nullptr;
}

void RuleManager::setSelectedID(const std::optional<QUuid>& id)
{
    selectedID_ = id;
    list_->setSelection(id ? QSet<QUuid>{*id} : QSet<QUuid>());
    showDetail();
}

void RuleManager::showDetail()
{
    const auto rule = selectedRule();
    delete_->setEnabled(rule != nullptr);
    const QUuid id = rule ? rule->id() : QUuid();
    // A null id stands for no rule, and shownID_ starts out null as well. shown_ tells the two
    // apart, so the first call still puts up the hint.
    if (shown_ && detail_->content() && id == shownID_)
        return;
    shown_ = true;
    shownID_ = id;
    if (rule) {
        detail_->setContent(new RuleForm(rule, library_.mainContext()));
        return;
    }
    detail_->setContent(emptyDetail(
        tr("Reading rules"),
        tr("When a receipt's text or its file's name contains words you choose, a rule sets its merchant, "
           "and "
           "if you like its category and book. For example, “AMZN Mktp” is Amazon. Click + to add one."),
        nullptr, u"text.magnifyingglass"));
}

void RuleManager::newRule()
{
    // The orders are collected because the number of rules wouldn't do: deleting the middle one of
    // 0, 1 and 2 leaves 0 and 2, and a new rule numbered 2 would tie with the last.
    QList<qint64> orders;
    for (const auto& rule : std::as_const(rules_))
        orders.append(rule->sortOrder());
    // Without rules the largest counts as 0, so the first rule gets 1.
    auto rule = ReadingRule::make(QString(), std::nullopt);
    rule->setSortOrder(core::VocabularyLists::nextSortOrder(orders));
    library_.mainContext().insert(rule);
    saveLibrary(library_.mainContext());
    // Set before reload, which selects the new row and opens its form from this id.
    selectedID_ = rule->id();
    reload();
}

void RuleManager::deleteRule()
{
    const auto rule = selectedRule();
    if (!rule)
        return;
    library_.mainContext().deleteObject(rule);
    saveLibrary(library_.mainContext());
    selectedID_.reset();
    reload();
}

void RuleManager::moveRules(const QList<int>& sources, int destination)
{
    // Holds old positions in their new order. With A, B and C and C dragged to the top it is 2, 0,
    // 1, so C gets 0, A gets 1 and B gets 2.
    const QList<int> order =
        core::VocabularyLists::movedPositions(static_cast<int>(rules_.size()), sources, destination);
    for (int i = 0; i < order.size(); ++i) {
        const auto& rule = rules_[order[i]];
        // A rule already at its number isn't written, so a drag changes just the rules whose place
        // moved.
        if (rule->sortOrder() != i)
            rule->setSortOrder(i);
    }
    saveLibrary(library_.mainContext());
    reload();
}

} // namespace qb::ui
