/*
 * Lets the user edit the rules of a smart folder, one row of widgets per rule, with the all/any
 * choice and the scope above them. The state is `editing_`; the rows are drawn from it and thrown
 * away whenever its structure changes. Adding, removing or retargeting a rule changes `editing_`,
 * then rebuilds the rows, then emits changed(). Typing or picking a value writes straight into the
 * rule's condition and emits changed() without a rebuild, so the widget in use survives. Handlers
 * hold a rule's id and look the rule up again each time, since the list may have changed since the
 * row was made.
 */
#include "SmartFolderRulesEditor.h"

#include "QBUI/Shared/ColumnTitles.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Toolbar/TokenTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Foundation/Calendar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::ReceiptFilter;
using core::SmartCondition;
using core::SmartValueKind;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;

namespace {

// A failed fetch gives an empty list, so the picker built from it just has no names to offer.
template <typename Model>
QList<std::shared_ptr<Model>> fetchAll(objectstore::ModelContext& context, std::vector<SortDescriptor> sort)
{
    auto found = context.fetch<Model>(FetchDescriptor::of<Model>(std::nullopt, std::move(sort)));
    return found.ok() ? *found : QList<std::shared_ptr<Model>>();
}

// Rows with the same `sortOrder` fall back to their names, compared the way the user's language
// sorts them.
std::vector<SortDescriptor> byOrderThenName()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

// Zero for `longest` fits the picker to its widest entry, which suits the short fixed lists of
// operators and all/any. A positive number fixes the width in characters instead, such as 14 for
// fields and 16 for values.
QComboBox* sizedPicker(const QString& accessibleName, QWidget* parent, int longest = 0)
{
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(accessibleName);
    if (longest > 0) {
        // Long names (custom fields, books) must not widen the sheet; the
        // open list shows them whole.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(longest);
    } else {
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    return picker;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::plainLabel(text, parent);
    ScreenStyle::setSecondary(label);
    return label;
}

// Amounts are typed and shown in the locale's plain decimal form.
QString amountText(const std::optional<Decimal>& amount, const QLocale& locale)
{
    if (!amount)
        return {};
    QString text = amount->toString();
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

// Empty or blank input means no amount. The group separators must go before the decimal point is
// replaced: with German settings "1.234,50" becomes "1234,50" and then "1234.50", while the other
// order would strip the new point too and leave "123450".
std::optional<Decimal> parseAmount(const QString& typed, const QLocale& locale)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    text.remove(locale.groupSeparator());
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    return Decimal::fromString(text);
}

Date startOfToday()
{
    const Calendar calendar = Calendar::current().gregorianEquivalent();
    return calendar.startOfDay(Date::now());
}

// QDate's constructor takes Gregorian numbers, so the parts are read from the Gregorian form of
// the user's calendar. A Buddhist calendar would otherwise hand over 2569 for 2026.
QDate dayOf(Date date)
{
    const Calendar::Components parts = Calendar::current().gregorianEquivalent().components(date);
    return QDate(parts.year, parts.month, parts.day);
}

// The reverse of dayOf(): the numbers of a QDate are Gregorian and have to be read by a Gregorian
// calendar again.
std::optional<Date> dateOf(const QDate& day)
{
    return Calendar::current().gregorianEquivalent().date(day.year(), day.month(), day.day());
}

} // namespace

SmartFolderRulesEditor::SmartFolderRulesEditor(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , locale_(ScreenStyle::locale())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* header = ScreenStyle::plainLabel(tr("Rules"), this);
    ScreenStyle::setTextStyle(header, ScreenStyle::TextStyle::headline);
    column->addWidget(header);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("rulesPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    // The match row and the scope row are put in this layout once, here; rebuild() appends the
    // rule rows after them, which keeps those two on top.
    rowsLayout_ = new QVBoxLayout(panel);
    rowsLayout_->setContentsMargins(10, 8, 10, 8);
    rowsLayout_->setSpacing(6);
    column->addWidget(panel);

    auto* matchRow = new QHBoxLayout();
    matchRow->setSpacing(6);
    matchRow->addWidget(ScreenStyle::plainLabel(tr("Show receipts that match"), panel));
    match_ = sizedPicker(tr("Show receipts that match"), panel);
    // The order of these two entries is relied on: index 1 means "any rule" both in the handler
    // below and in rebuild().
    match_->addItem(tr("all rules"), false);
    match_->addItem(tr("any rule"), true);
    matchRow->addWidget(match_);
    matchRow->addStretch(1);
    add_ = Symbols::button(u"plus.circle", tr("Add Rule"), panel);
    matchRow->addWidget(add_);
    rowsLayout_->addLayout(matchRow);
    // activated() is sent only for the user's own choice, so showing a stored value with
    // setCurrentIndex() does not come back as an edit. The pickers in the rule rows depend on this
    // as well.
    connect(match_, &QComboBox::activated, this, [this](int index) { setMatchAny(index == 1); });
    connect(add_, &QToolButton::clicked, this, &SmartFolderRulesEditor::appendRule);

    scopeRow_ = new QWidget(panel);
    auto* scopeLayout = new QHBoxLayout(scopeRow_);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLabel_ = ScreenStyle::plainLabel(QString(), scopeRow_);
    scopeLayout->addWidget(scopeLabel_, 1);
    QToolButton* widen = Symbols::button(u"minus.circle", tr("Search all receipts instead"), scopeRow_);
    scopeLayout->addWidget(widen);
    rowsLayout_->addWidget(scopeRow_);
    connect(widen, &QToolButton::clicked, this, &SmartFolderRulesEditor::searchAllReceipts);

    column->addWidget(
        GroupedForm::caption(tr("The folder fills itself: receipts that match appear in it, and "
                                "leave when they no longer do. A rule without a value yet "
                                "matches every receipt."),
                             this));
    // Brings the match picker and the scope row in line with the initial `editing_`, before
    // setEditing() has been called.
    rebuild();
}

// Replaces the whole state and redraws it. changed() is not emitted, so a caller that loads rules
// here does not hear its own load back as an edit.
void SmartFolderRulesEditor::setEditing(const SmartRule::Editing& editing)
{
    editing_ = editing;
    rebuild();
}

void SmartFolderRulesEditor::appendRule()
{
    editing_.rules.append(SmartRule::newRule());
    // The rebuild comes before edited() here and in the other structural changes, because building
    // a date row may store today's date in its rule. Listeners to changed() then find that day
    // already in place.
    rebuild();
    edited();
}

// Puts a new rule right below the one with the id `after`: with three rules and the id of the
// first, it goes to index 1. When no rule has the id, it goes to the end.
void SmartFolderRulesEditor::insertRule(const QUuid& after)
{
    qsizetype place = editing_.rules.size();
    for (qsizetype i = 0; i < editing_.rules.size(); ++i) {
        if (editing_.rules.at(i).id == after) {
            place = i + 1;
            break;
        }
    }
    editing_.rules.insert(place, SmartRule::newRule());
    rebuild();
    edited();
}

// The rebuild discards the row whose button asked for this, so the button queues the call instead
// of making it directly. An id that no rule has leaves the list as it is, yet the rows are still
// rebuilt and changed() is emitted.
void SmartFolderRulesEditor::removeRule(const QUuid& id)
{
    editing_.rules.removeIf([&id](const SmartRule& rule) { return rule.id == id; });
    rebuild();
    edited();
}

// Builds a fresh condition for the field, with no value and the first operator its kind of value
// offers. The text field and `contains` it starts from are placeholders, and both are overwritten
// before it is returned.
SmartCondition
SmartFolderRulesEditor::conditionFor(const RuleField& field,
                                     const QList<std::shared_ptr<core::CustomField>>& customFields)
{
    SmartCondition condition(Field::text, Op::contains);
    if (const auto id = field.customID()) {
        condition.field = Field::custom;
        condition.customID = *id;
        for (const auto& custom : customFields) {
            // The kind is copied into the condition because valueKind() has only the condition to
            // go by. When the id matches none of the custom fields, `customKind` stays as it was
            // constructed.
            if (custom->id() == *id) {
                condition.customKind = custom->kind();
                break;
            }
        }
    } else {
        condition.field = std::get<Field>(field.value);
    }
    // Must come after the field and the custom kind are set, since valueKind() decides which
    // operators are offered. front() needs that list to have at least one entry.
    condition.op = core::operators(condition.valueKind()).front();
    return condition;
}

void SmartFolderRulesEditor::setRuleField(const QUuid& id, const RuleField& field)
{
    SmartRule* rule = ruleWithID(id);
    if (!rule)
        return;
    // The whole condition is replaced, so the operator and values entered for the former field are
    // dropped; they could not be carried over to, say, a date from a text.
    rule->condition = conditionFor(field, customFields_);
    rebuild();
    edited();
}

// Only the operator changes and the values stay in the condition. A rule switched away from
// inRange keeps its second amount, which shows again when inRange is picked once more.
void SmartFolderRulesEditor::setRuleOperator(const QUuid& id, Op op)
{
    SmartRule* rule = ruleWithID(id);
    // Picking the entry that is already selected also sends activated(), so an unchanged operator
    // is stopped here before it costs a rebuild and a changed().
    if (!rule || rule->condition.op == op)
        return;
    rule->condition.op = op;
    // The value widgets follow the operator: isEmpty has none, inRange has two fields and inLast
    // has a count of days.
    rebuild();
    edited();
}

// No rebuild is needed, as the picker already shows the choice and the rule rows do not depend on
// it.
void SmartFolderRulesEditor::setMatchAny(bool matchAny)
{
    if (editing_.matchAny == matchAny)
        return;
    editing_.matchAny = matchAny;
    edited();
}

void SmartFolderRulesEditor::searchAllReceipts()
{
    editing_.scope = ReceiptFilter::Scope::all();
    // With the scope back to all receipts, the rebuild hides the scope row, and with it the button
    // that was clicked.
    rebuild();
    edited();
}

// The one place that emits changed(); the structural edits call it after their rebuild, the value
// widgets right after writing their value.
void SmartFolderRulesEditor::edited()
{
    Q_EMIT changed();
}

// The pointer leads into `editing_.rules` and is good only until that list is next changed, so
// callers use it at once and do not keep it. Null means the rule is gone, and handlers then do
// nothing.
SmartRule* SmartFolderRulesEditor::ruleWithID(const QUuid& id)
{
    for (SmartRule& rule : editing_.rules) {
        if (rule.id == id)
            return &rule;
    }
    return nullptr;
}

QString SmartFolderRulesEditor::scopeName(const ReceiptFilter::Scope& scope, LibraryModel& model)
{
    using Kind = ReceiptFilter::Scope::Kind;
    switch (scope.kind()) {
    case Kind::all:
        return tr("All Receipts");
    case Kind::needsReview:
        return tr("Needs Review");
    case Kind::notReimbursed:
        return tr("To Be Reimbursed");
    case Kind::missingAttachment:
        return tr("Missing Attachment");
    case Kind::warranties:
        return tr("Warranties");
    case Kind::returns:
        return tr("Returns");
    case Kind::recentlyDeleted:
        return tr("Recently Deleted");
    case Kind::uncategorized:
        return tr("Uncategorized");
    case Kind::book:
    case Kind::category:
    case Kind::tag:
    case Kind::folder:
        // These scopes carry only an id, and the name comes from the model; one without a cached
        // name is shown as deleted.
        return model.cachedName(scope.id()).value_or(tr("Deleted"));
    }
    return {};
}

// Each pair holds the stored value first and the label second. The condition keeps the stored
// value, so "returned" stays the same in any language while the user reads "Awaiting Refund" or
// its translation. A field without a fixed set of choices gives an empty list.
QList<std::pair<QString, QString>>
SmartFolderRulesEditor::choiceOptions(const SmartCondition& condition,
                                      const QList<std::shared_ptr<core::CustomField>>& customFields)
{
    QList<std::pair<QString, QString>> options;
    switch (condition.field) {
    case Field::paidWith:
        options = {{QStringLiteral("cash"), tr("Cash")},
                   {QStringLiteral("card"), tr("Card")},
                   {QStringLiteral("bankTransfer"), tr("Bank Transfer")},
                   {QStringLiteral("other"), tr("Other")}};
        break;
    case Field::returnState:
        options = {{QStringLiteral("none"), tr("Not Returning")},
                   {QStringLiteral("deciding"), tr("Deciding")},
                   {QStringLiteral("toReturn"), tr("To Return")},
                   {QStringLiteral("returned"), tr("Awaiting Refund")},
                   {QStringLiteral("refunded"), tr("Refunded")}};
        break;
    case Field::reimbursement:
        options = {{QStringLiteral("none"), tr("Not Reimbursable")},
                   {QStringLiteral("pending"), tr("To Be Reimbursed")},
                   {QStringLiteral("reimbursed"), tr("Reimbursed")}};
        break;
    case Field::custom:
        for (const auto& field : customFields) {
            if (condition.customID && field->id() == *condition.customID) {
                // Choices of a custom field are the user's own words, so the same text serves as
                // stored value and label.
                for (const QString& choice : field->choices())
                    options.append({choice, choice});
                break;
            }
        }
        break;
    default:
        break;
    }
    return options;
}

// Runs at the start of each rebuild, because the rows take their names and custom kinds from these
// lists. A list that cannot be read is left empty, and the other lists are still filled.
void SmartFolderRulesEditor::reloadLists()
{
    auto& context = model_.mainContext();
    categories_ = fetchAll<core::ReceiptCategory>(context, byOrderThenName());
    books_ = fetchAll<core::Book>(context, byOrderThenName());
    tags_ = fetchAll<core::ReceiptTag>(context, {SortDescriptor{QStringLiteral("name"), true}});
    auto types = core::DocumentTypes::allTypes(context);
    types_ = types.ok() ? *types : QList<std::shared_ptr<core::DocumentType>>();
    auto cards = core::PaymentCards::allCards(context);
    cards_ = cards.ok() ? *cards : QList<std::shared_ptr<core::PaymentCard>>();
    auto fields = core::CustomFields::allFields(context);
    customFields_ = fields.ok() ? *fields : QList<std::shared_ptr<core::CustomField>>();
}

// One map from this library's `fieldLayout.names` setting, followed by one for each document type.
// displayName() replaces a title only when all maps agree, so with two types a name has to be in
// all three maps; otherwise it is added in parentheses.
QList<QHash<QString, QString>> SmartFolderRulesEditor::nameMaps() const
{
    const core::LibraryDefault names(QStringLiteral("fieldLayout.names"), model_.defaultsSuffix(),
                                     model_.defaults());
    QList<QHash<QString, QString>> maps{ColumnTitles::decodeStringMap(names.value())};
    for (const auto& type : types_)
        maps.append(ColumnTitles::namesFromEntries(type->fieldOrder()));
    return maps;
}

// Draws everything again from `editing_`. The lists have to be read first, since makeRow() fills
// its pickers from them, and all earlier row widgets are given up, so no pointer to one may be
// kept across this call.
void SmartFolderRulesEditor::rebuild()
{
    reloadLists();
    {
        // The picker is only brought in line with the state here, so its change signals are held
        // back for this block.
        const QSignalBlocker quiet(match_);
        match_->setCurrentIndex(editing_.matchAny ? 1 : 0);
    }
    const bool narrowed = editing_.scope.kind() != ReceiptFilter::Scope::Kind::all;
    scopeRow_->setVisible(narrowed);
    if (narrowed)
        scopeLabel_->setText(tr("Only receipts in %1").arg(scopeName(editing_.scope, model_)));
    // A field or operator picker calls into this from its own signal, and its row is among those
    // going away. deleteLater() keeps the picker alive until that signal has returned to the event
    // loop.
    for (QWidget* row : std::as_const(rows_))
        row->deleteLater();
    rows_.clear();
    for (const SmartRule& rule : std::as_const(editing_.rules)) {
        QWidget* row = makeRow(rule);
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
    updateGeometry();
}

// A rule with a `kept` token is shown as plain text that can be removed but not edited; any other
// rule gets a field picker, an operator picker and, where the operator takes one, a value editor.
QWidget* SmartFolderRulesEditor::makeRow(const SmartRule& rule)
{
    auto* row = new QWidget(rowsLayout_->parentWidget());
    row->setObjectName(QStringLiteral("ruleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The handlers below run long after this call, when `rule` may no longer refer to anything, so
    // they capture a copy of the id.
    const QUuid id = rule.id;
    if (rule.kept) {
        QLabel* label = ScreenStyle::plainLabel(TokenTitles::title(*rule.kept, &model_), row);
        label->setObjectName(QStringLiteral("keptToken"));
        layout->addWidget(label, 1);
    } else {
        QComboBox* field = makeFieldPicker(*row);
        // Looks for the same text that makeFieldPicker() attached to the entries. A custom field
        // that no longer exists is not found, and the index -1 leaves the picker blank instead of
        // showing a wrong field.
        field->setCurrentIndex(field->findData(RuleField::of(rule.condition).data()));
        layout->addWidget(field);
        connect(field, &QComboBox::activated, this, [this, id, field](int index) {
            const QString data = field->itemData(index).toString();
            // Undoes RuleField::data(). The prefix "custom." is seven characters long, so mid(7)
            // leaves the id, which QUuid reads without braces and in upper case. Other texts are
            // raw values of built-in fields, and one that matches no field is ignored.
            if (data.startsWith(QStringLiteral("custom.")))
                setRuleField(id, RuleField::custom(QUuid::fromString(data.mid(7))));
            else if (const auto builtIn = foundation::fromRaw<Field>(data))
                setRuleField(id, RuleField::builtIn(*builtIn));
        });

        QComboBox* op = sizedPicker(tr("Operator"), row);
        op->setObjectName(QStringLiteral("operatorPicker"));
        // Only operators that suit the field's kind of value are offered, and the raw value
        // travels with each entry, so the handler does not depend on the translated text or the
        // position.
        for (const Op offered : core::operators(rule.condition.valueKind()))
            op->addItem(TokenTitles::conditionOperator(offered), foundation::rawValue(offered));
        op->setCurrentIndex(op->findData(foundation::rawValue(rule.condition.op)));
        layout->addWidget(op);
        connect(op, &QComboBox::activated, this, [this, id, op](int index) {
            if (const auto picked = foundation::fromRaw<Op>(op->itemData(index).toString()))
                setRuleOperator(id, *picked);
        });
        // Null when the operator or the field takes no value; the row then holds just its pickers
        // and buttons.
        QWidget* value = makeValueEditor(rule, row);
        // A picker of names takes the row's free width, so that a long
        // category or book shows whole where the row has room for it.
        const bool picksAName = value && value->findChild<QComboBox*>();
        if (value)
            layout->addWidget(value, picksAName ? 1 : 0);
        // When no name picker takes the free width, this stretch does, which keeps the two buttons
        // at the right end of the row in either case.
        if (!picksAName)
            layout->addStretch(1);
    }
    QToolButton* remove = Symbols::button(u"minus.circle", tr("Remove this rule"), row);
    remove->setObjectName(QStringLiteral("removeRule"));
    QToolButton* insert = Symbols::button(u"plus.circle", tr("Add Rule"), row);
    insert->setObjectName(QStringLiteral("insertRule"));
    layout->addWidget(remove);
    layout->addWidget(insert);
    // Rows go away inside these calls: act after the click has returned.
    connect(remove, &QToolButton::clicked, this, [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { removeRule(id); }, Qt::QueuedConnection);
    });
    connect(insert, &QToolButton::clicked, this, [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { insertRule(id); }, Qt::QueuedConnection);
    });
    return row;
}

// Each entry carries RuleField::data() as its data, the text by which makeRow() selects the
// current field and reads a new choice back. Fields without an inspector key have no own names to
// look up and show their plain title.
QComboBox* SmartFolderRulesEditor::makeFieldPicker(QWidget& row)
{
    QComboBox* field = sizedPicker(tr("Field"), &row, 14);
    field->setObjectName(QStringLiteral("fieldPicker"));
    const auto maps = nameMaps();
    for (const Field builtIn : RuleFieldNames::pickerFields()) {
        const QString title = TokenTitles::conditionField(builtIn);
        const auto key = RuleFieldNames::inspectorKey(builtIn);
        field->addItem(key ? RuleFieldNames::displayName(title, fieldKey(*key), maps) : title,
                       RuleField::builtIn(builtIn).data());
    }
    if (!customFields_.isEmpty())
        addCustomFields(*field, maps);
    return field;
}

// Works in two passes, because a suffix can only be chosen once the facts of all custom fields are
// known. Two fields named "Serial" of the same kind, one shown by invoices and the other by
// warranties, could read "Serial (Invoice)" and "Serial (Warranty)".
void SmartFolderRulesEditor::addCustomFields(QComboBox& field, const QList<QHash<QString, QString>>& maps)
{
    field.insertSeparator(field.count());
    QList<RuleFieldNames::Field> facts;
    for (const auto& custom : customFields_) {
        RuleFieldNames::Field fact;
        // Fields with equal keys count as sharing a name, and only those are given a suffix.
        fact.key = core::CustomFields::identityKey(custom->name(), custom->kind());
        for (const auto& type : types_) {
            if (core::CustomFields::appliesTo(*custom, type))
                fact.types.append(type->name());
        }
        fact.choices = custom->choices();
        facts.append(fact);
    }
    // `facts` was filled in the order of `customFields_`, so the same index stands for the same
    // field in both.
    for (qsizetype i = 0; i < customFields_.size(); ++i) {
        const auto& custom = customFields_.at(i);
        const RuleField entry = RuleField::custom(custom->id());
        // Own names of custom fields are looked up under the text the entry carries, "custom." and
        // the id. The suffix comes after any names in parentheses.
        QString title = RuleFieldNames::displayName(custom->name(), entry.data(), maps);
        if (const auto suffix = RuleFieldNames::suffix(i, facts))
            title += QStringLiteral(" (") + *suffix + QStringLiteral(")");
        field.addItem(title, entry.data());
    }
}

// Returns a box that belongs to `parent` and holds the widgets for the rule's value, or null when
// there is nothing to enter. The kind of value selects the widgets, and the operator then decides
// how many there are for amounts and dates.
QWidget* SmartFolderRulesEditor::makeValueEditor(const SmartRule& rule, QWidget* parent)
{
    const SmartCondition& condition = rule.condition;
    const Op op = condition.op;
    const SmartValueKind kind = condition.valueKind();
    if (op == Op::isEmpty || op == Op::isNotEmpty || kind == SmartValueKind::flag)
        return nullptr;
    const QUuid id = rule.id;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("valueEditor"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    switch (kind) {
    case SmartValueKind::text:
        addTextField(condition, id, *box, *layout);
        break;
    case SmartValueKind::reference:
        addReferencePicker(condition, id, *box, *layout);
        break;
    case SmartValueKind::choice:
        addChoicePicker(condition, id, *box, *layout);
        break;
    case SmartValueKind::amount:
        addAmountFields(condition, id, *box, *layout);
        break;
    case SmartValueKind::date:
        addDateFields(condition, id, *box, *layout);
        break;
    // Flags have already returned above; the case is here so that the switch names this kind as
    // well.
    case SmartValueKind::flag:
        break;
    }
    return box;
}

void SmartFolderRulesEditor::addTextField(const SmartCondition& condition, const QUuid& id, QWidget& box,
                                          QHBoxLayout& layout)
{
    auto* field = new QLineEdit(condition.text.value_or(QString()), &box);
    field->setAccessibleName(tr("Text"));
    field->setPlaceholderText(tr("Text"));
    field->setMinimumWidth(140);
    layout.addWidget(field);
    // textEdited() is sent for typing and not for text set by code. Each keystroke is stored
    // without a rebuild, which would replace the field while the user types in it.
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (SmartRule* edited = ruleWithID(id)) {
            edited->condition.text = text;
            // The local `edited` hides the method of that name, hence `this->`; the other value
            // handlers do the same.
            this->edited();
        }
    });
}

void SmartFolderRulesEditor::addReferencePicker(const SmartCondition& condition, const QUuid& id,
                                                QWidget& box, QHBoxLayout& layout)
{
    QComboBox* picker = sizedPicker(tr("Value"), &box, 16);
    // The first entry carries no data, and that is how the handler below recognizes it as "no
    // value".
    picker->addItem(tr("Choose…"));
    const auto addAll = [picker](const auto& items) {
        for (const auto& item : items)
            picker->addItem(item->name(), item->id());
    };
    switch (condition.field) {
    case Field::category:
        addAll(categories_);
        break;
    case Field::book:
        addAll(books_);
        break;
    case Field::tag:
        addAll(tags_);
        break;
    case Field::documentType:
        addAll(types_);
        break;
    case Field::card:
        addAll(cards_);
        break;
    default:
        break;
    }
    // Without a reference the first entry is shown. One whose item is gone is not found and leaves
    // the picker blank, while the condition keeps the id until the user picks something else.
    picker->setCurrentIndex(condition.reference ? picker->findData(*condition.reference) : 0);
    layout.addWidget(picker);
    connect(picker, &QComboBox::activated, this, [this, id, picker](int index) {
        if (SmartRule* edited = ruleWithID(id)) {
            const QVariant data = picker->itemData(index);
            edited->condition.reference = data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt;
            this->edited();
        }
    });
}

// Works like the reference picker, but with stored texts in place of ids: the entry shows the
// label and carries the stored value.
void SmartFolderRulesEditor::addChoicePicker(const SmartCondition& condition, const QUuid& id, QWidget& box,
                                             QHBoxLayout& layout)
{
    QComboBox* picker = sizedPicker(tr("Value"), &box, 16);
    picker->addItem(tr("Choose…"));
    for (const auto& [stored, label] : choiceOptions(condition, customFields_))
        picker->addItem(label, stored);
    // A choice that was since taken out of a custom field is not found, so the picker is blank and
    // the stored text stays until another entry is picked.
    picker->setCurrentIndex(condition.choice ? picker->findData(*condition.choice) : 0);
    layout.addWidget(picker);
    connect(picker, &QComboBox::activated, this, [this, id, picker](int index) {
        if (SmartRule* edited = ruleWithID(id)) {
            const QVariant data = picker->itemData(index);
            edited->condition.choice =
                data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt;
            this->edited();
        }
    });
}

void SmartFolderRulesEditor::addAmountFields(const SmartCondition& condition, const QUuid& id, QWidget& box,
                                             QHBoxLayout& layout)
{
    const Op op = condition.op;
    // `second` tells the handler which end of the range the field writes, `number` or `number2`.
    // The typed text is not reformatted after parsing, so the cursor stays where it is.
    const auto amountField = [this, &box, id](const std::optional<Decimal>& amount, bool second) {
        auto* field = new QLineEdit(amountText(amount, locale_), &box);
        field->setAccessibleName(tr("Amount"));
        field->setPlaceholderText(QStringLiteral("0"));
        field->setFixedWidth(80);
        connect(field, &QLineEdit::textEdited, this, [this, id, second](const QString& text) {
            if (SmartRule* edited = ruleWithID(id)) {
                (second ? edited->condition.number2 : edited->condition.number) = parseAmount(text, locale_);
                this->edited();
            }
        });
        return field;
    };
    layout.addWidget(amountField(condition.number, false));
    // The other operators compare with one amount, held in `number`; only a range shows and edits
    // `number2`.
    if (op == Op::inRange) {
        layout.addWidget(secondaryText(tr("to"), &box));
        layout.addWidget(amountField(condition.number2, true));
    }
}

// inLast takes a count of days, kept in `days`. The other operators that reach this take one
// calendar day in `date`, and a range has its end in `date2`.
void SmartFolderRulesEditor::addDateFields(const SmartCondition& condition, const QUuid& id, QWidget& box,
                                           QHBoxLayout& layout)
{
    const Op op = condition.op;
    if (op == Op::inLast) {
        // The count is written and read back with the same locale, so a thousand shown as "1,000"
        // in English is understood again when it is edited.
        auto* days = new QLineEdit(condition.days ? QLocale().toString(*condition.days) : QString(), &box);
        days->setAccessibleName(tr("Days"));
        days->setPlaceholderText(QStringLiteral("30"));
        days->setFixedWidth(50);
        // setValidator() does not take ownership, so the validator is made a child of the field
        // and goes away with it.
        days->setValidator(new QIntValidator(0, 1000000, days));
        layout.addWidget(days);
        layout.addWidget(secondaryText(tr("days"), &box));
        connect(days, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (SmartRule* edited = ruleWithID(id)) {
                bool ok = false;
                const qint64 count = QLocale().toLongLong(text.trimmed(), &ok);
                // An emptied field does not parse and clears the count. The 30 shown in grey is
                // only a placeholder and is not stored.
                edited->condition.days = ok ? std::optional<qint64>(count) : std::nullopt;
                this->edited();
            }
        });
        return;
    }
    // A date rule always has a day: one shown without stores today.
    const auto dayField = [this, &box, id](bool second) {
        SmartRule* stored = ruleWithID(id);
        auto& operand = second ? stored->condition.date2 : stored->condition.date;
        // The date field cannot show "no date", so the missing day is stored to match what the
        // user sees. This happens while the row is being built and emits nothing itself.
        if (!operand)
            operand = startOfToday();
        auto* field = new QDateEdit(dayOf(*operand), &box);
        field->setAccessibleName(tr("Date"));
        field->setCalendarPopup(true);
        field->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        // Room for the longest day and the arrow.
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("30 Sep 2026")) + 44);
        // Unlike the other value signals, dateChanged() also answers changes made by code. It is
        // connected after the constructor has set the day, so building the row does not count as
        // an edit.
        connect(field, &QDateEdit::dateChanged, this, [this, id, second](const QDate& day) {
            if (SmartRule* edited = ruleWithID(id)) {
                (second ? edited->condition.date2 : edited->condition.date) = dateOf(day);
                this->edited();
            }
        });
        return field;
    };
    layout.addWidget(dayField(false));
    // Switching an existing date rule to a range comes through here with no `date2` yet, so the
    // end starts as today and the first day is kept.
    if (op == Op::inRange) {
        layout.addWidget(secondaryText(tr("to"), &box));
        layout.addWidget(dayField(true));
    }
}

} // namespace qb::ui
