#include "EditorFieldRows.h"

#include "ReceiptBinding.h"
#include "UncertainHighlight.h"

#include "QBUI/ReceiptList/ListCellCommits.h"
#include "QBUI/ReceiptList/ListColumn.h"
#include "QBUI/Shared/AmountField.h"
#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/FieldNameStyle.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Toolbar/StateTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

using core::ExtractedReceipt;
using core::Receipt;
using Kind = ListColumn::Kind;

namespace {

// Marks `control` while the editor treats the read value of `field` as unsure.
std::function<void()> highlightOf(QWidget* control, ExtractedReceipt::Field field,
                                  const FieldRowContext& context)
{
    auto* highlight = new UncertainHighlight(control);
    const auto isUncertain = context.isUncertain;
    return [highlight, isUncertain, field] { highlight->setOn(isUncertain && isUncertain(field)); };
}

// A text field over a list column: starts from the cell's text and commits
// by the cell's rule, so the inspector and the list agree on what is kept.
FieldRow columnTextRow(QFormLayout& form, const FieldRowContext& context, QWidget* label,
                       const ListColumn& column, const QString& key,
                       std::optional<ExtractedReceipt::Field> highlight = std::nullopt)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    form.addRow(label, edit);
    auto shown = std::make_shared<QString>();
    const std::function<void()> mark =
        highlight ? highlightOf(edit, *highlight, context) : std::function<void()>([] {});
    const auto read = [edit, shown, context, column] {
        const auto editor = context.commits.textEditor(column, *context.receipt, context.locale);
        *shown = editor ? editor->text : QString();
        edit->setText(*shown);
        edit->setCursorPosition(0); // a long text shows its beginning
        if (editor)
            edit->setAlignment(editor->alignment);
    };
    FieldRow row{key,
                 [edit, read, mark] {
                     if (!edit->hasFocus())
                         read();
                     mark();
                 },
                 [edit, shown, context, column, read] {
                     if (edit->text() == *shown)
                         return;
                     context.commits.commitText(column, context.receipt, edit->text(), context.locale);
                     read();
                     context.changed();
                 }};
    QObject::connect(edit, &QLineEdit::editingFinished, edit, row.commit);
    read();
    mark();
    return row;
}

// A pop-up of a list column's menu: the marked item is the current value.
FieldRow columnMenuRow(QFormLayout& form, const FieldRowContext& context, QWidget* label,
                       const ListColumn& column, const QString& key)
{
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    form.addRow(label, combo);
    auto items = std::make_shared<QList<ListMenuItem>>();
    const auto read = [combo, items, context, column] {
        const QSignalBlocker blocker(combo);
        combo->clear();
        *items = context.commits.menuItems(column, context.receipt);
        int marked = -1;
        for (qsizetype index = 0; index < items->size(); ++index) {
            const ListMenuItem& item = items->at(index);
            if (item.kind == ListMenuItem::Kind::separator) {
                combo->insertSeparator(combo->count());
                continue;
            }
            combo->addItem(item.title, int(index));
            if (item.kind == ListMenuItem::Kind::heading)
                combo->setItemData(combo->count() - 1, 0, Qt::UserRole - 1); // not selectable
            if (item.marked && marked < 0)
                marked = combo->count() - 1;
        }
        combo->setCurrentIndex(marked);
    };
    QObject::connect(combo, &QComboBox::activated, combo, [combo, items, context](int index) {
        const int item = combo->itemData(index).toInt();
        if (item >= 0 && item < items->size() && items->at(item).action) {
            items->at(item).action();
            context.changed();
        }
    });
    read();
    return FieldRow{key, read, {}};
}

// A text field over an optional text property of the receipt.
FieldRow optionalTextRow(QFormLayout& form, QWidget* label, const OptionalTextBinding& binding,
                         const FieldRowContext& context, const QString& key)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    form.addRow(label, edit);
    FieldRow row{key,
                 [edit, binding] {
                     if (!edit->hasFocus()) {
                         edit->setText(binding.read());
                         edit->setCursorPosition(0);
                     }
                 },
                 [edit, binding, context] {
                     if (edit->text() == binding.read())
                         return;
                     binding.write(edit->text());
                     context.changed();
                 }};
    QObject::connect(edit, &QLineEdit::editingFinished, edit, row.commit);
    row.refresh();
    return row;
}

// An amount of the receipt in its currency; `write` takes the committed amount.
FieldRow amountRow(QFormLayout& form, QWidget* label, const FieldRowContext& context, const QString& key,
                   std::function<std::optional<foundation::Decimal>()> read,
                   std::function<void(const std::optional<foundation::Decimal>&)> write,
                   std::optional<ExtractedReceipt::Field> highlight, QWidget* rowWidget = nullptr)
{
    auto* field = new AmountField(QString(), context.receipt->currencyCode(), foundation::Decimal(0));
    field->setObjectName(key);
    field->setLocale(context.locale);
    QWidget* placed = field;
    if (rowWidget) {
        rowWidget->layout()->addWidget(field);
        placed = rowWidget;
    }
    form.addRow(label, placed);
    const std::function<void()> mark =
        highlight ? highlightOf(placed, *highlight, context) : std::function<void()>([] {});
    QObject::connect(field, &AmountField::amountEdited, field,
                     [write, context](const std::optional<foundation::Decimal>& amount) {
                         write(amount);
                         context.changed();
                     });
    const auto refresh = [field, read, mark, context] {
        field->setCurrencyCode(context.receipt->currencyCode());
        field->setAmount(read());
        mark();
    };
    refresh();
    return FieldRow{key, refresh, {}};
}

// A pop-up of every case of a state, in declaration order, with its title.
template <typename State>
FieldRow stateRow(QFormLayout& form, const FieldRowContext& context, QWidget* label, const QString& key,
                  QString (*title)(State), std::function<State()> read, std::function<void(State)> write)
{
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    for (const State state : foundation::allCases<State>())
        combo->addItem(title(state));
    form.addRow(label, combo);
    QObject::connect(combo, &QComboBox::activated, combo, [write, context](int index) {
        write(foundation::allCases<State>()[index]);
        context.model.scheduleSave();
        context.changed();
    });
    const auto refresh = [combo, read] {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(int(read()));
    };
    refresh();
    return FieldRow{key, refresh, {}};
}

QWidget* checkRow(QFormLayout& form, QWidget* label, const QString& key, QCheckBox*& box)
{
    box = new QCheckBox;
    box->setObjectName(key);
    form.addRow(label, box);
    return box;
}

} // namespace

QLabel* EditorFieldRows::fieldLabel(const FieldRowContext& context, const QString& defaultText,
                                    ReceiptField field)
{
    return fieldNameStyle(context.arrangement.fieldLabel(defaultText, field), context.labelStyle);
}

QLabel* EditorFieldRows::styledName(const FieldRowContext& context, const QString& text)
{
    return fieldNameStyle(text, context.labelStyle);
}

std::optional<FieldRow> EditorFieldRows::add(QFormLayout& form, const InspectorField& entry,
                                             const FieldRowContext& context)
{
    if (entry.isDivider())
        return std::nullopt;
    if (const auto id = entry.customID())
        return custom(form, *id, context);
    switch (*entry.field()) {
    case ReceiptField::documentType:
        return documentType(form, context);
    case ReceiptField::merchant:
        return merchant(form, context);
    case ReceiptField::date:
        return date(form, context);
    case ReceiptField::total:
        return total(form, context);
    case ReceiptField::tip:
        return tip(form, context);
    case ReceiptField::tax:
        return tax(form, context);
    case ReceiptField::category:
        return category(form, context);
    case ReceiptField::book:
        return book(form, context);
    case ReceiptField::business:
        return business(form, context);
    case ReceiptField::paidWith:
        return paidWith(form, context);
    case ReceiptField::reimbursement:
        return reimbursement(form, context);
    case ReceiptField::returns:
        return returns(form, context);
    case ReceiptField::receiptNumber:
        return receiptNumber(form, context);
    case ReceiptField::taxID:
        return taxID(form, context);
    case ReceiptField::notes:
        return notes(form, context);
    case ReceiptField::tags:
        return tags(form, context);
    case ReceiptField::warranty:
        return warranty(form, context);
    case ReceiptField::payBy:
        return payBy(form, context);
    case ReceiptField::image:
        return std::nullopt;
    }
    return std::nullopt;
}

FieldRow EditorFieldRows::documentType(QFormLayout& form, const FieldRowContext& context)
{
    return columnMenuRow(form, context, fieldLabel(context, tr("Type"), ReceiptField::documentType),
                         ListColumn(Kind::documentType), QStringLiteral("documentType"));
}

FieldRow EditorFieldRows::merchant(QFormLayout& form, const FieldRowContext& context)
{
    return columnTextRow(form, context, fieldLabel(context, tr("Merchant"), ReceiptField::merchant),
                         ListColumn(Kind::merchant), QStringLiteral("merchant"),
                         ExtractedReceipt::Field::merchant);
}

FieldRow EditorFieldRows::date(QFormLayout& form, const FieldRowContext& context)
{
    return columnTextRow(form, context, fieldLabel(context, tr("Date"), ReceiptField::date),
                         ListColumn(Kind::date), QStringLiteral("date"), ExtractedReceipt::Field::date);
}

FieldRow EditorFieldRows::total(QFormLayout& form, const FieldRowContext& context)
{
    // The labelled row carries the mark; the currency stands beside the amount.
    auto* rowWidget = new QWidget;
    auto* rowLayout = new QHBoxLayout(rowWidget);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* currency = ScreenStyle::plainLabel(context.receipt->currencyCode());
    currency->setObjectName(QStringLiteral("currency"));
    const auto receipt = context.receipt;
    LibraryModel* model = &context.model;
    FieldRow row = amountRow(
        form, fieldLabel(context, tr("Total"), ReceiptField::total), context, QStringLiteral("total"),
        [receipt] { return std::optional(receipt->total()); },
        [receipt, model](const std::optional<foundation::Decimal>& amount) {
            // The total is never absent: emptying the field keeps it.
            if (!amount)
                return;
            receipt->setTotal(*amount);
            model->scheduleSave();
        },
        ExtractedReceipt::Field::total, rowWidget);
    rowLayout->addWidget(currency);
    const auto refreshAmount = row.refresh;
    row.refresh = [refreshAmount, currency, receipt] {
        refreshAmount();
        currency->setText(receipt->currencyCode());
    };
    return row;
}

FieldRow EditorFieldRows::tip(QFormLayout& form, const FieldRowContext& context)
{
    const auto binding =
        receiptBinding(context.model, context.receipt, &Receipt::tipAmount, &Receipt::setTipAmount);
    return amountRow(form, fieldLabel(context, tr("Tip"), ReceiptField::tip), context, QStringLiteral("tip"),
                     binding.read, binding.write, ExtractedReceipt::Field::tip);
}

FieldRow EditorFieldRows::tax(QFormLayout& form, const FieldRowContext& context)
{
    auto* rate = new QLineEdit;
    rate->setObjectName(QStringLiteral("taxRate"));
    form.addRow(styledName(context, tr("Tax rate")), rate);
    const auto rateBinding =
        receiptBinding(context.model, context.receipt, &Receipt::taxRate, &Receipt::setTaxRate);
    const auto showRate = [rate, rateBinding, context] {
        const auto value = rateBinding.read();
        rate->setText(value ? core::MoneyInput::formatForEditing(*value, context.locale) : QString());
    };
    QObject::connect(rate, &QLineEdit::editingFinished, rate, [rate, rateBinding, context, showRate] {
        const QString text = rate->text().trimmed();
        if (text.isEmpty()) {
            if (rateBinding.read())
                rateBinding.write(std::nullopt);
        } else if (const auto value = core::MoneyInput::parse(text, context.locale)) {
            if (rateBinding.read() != value)
                rateBinding.write(*value);
        }
        showRate();
        context.changed();
    });
    showRate();

    const auto amountBinding = receiptBinding(context.model, context.receipt, &Receipt::taxAmountEntered,
                                              &Receipt::setTaxAmountEntered);
    FieldRow row =
        amountRow(form, fieldLabel(context, tr("Tax"), ReceiptField::tax), context, QStringLiteral("tax"),
                  amountBinding.read, amountBinding.write, ExtractedReceipt::Field::tax);
    // The tax worked out from the rate, while no amount is entered.
    auto* computed = new AmountText(foundation::Decimal(0), context.receipt->currencyCode());
    computed->setObjectName(QStringLiteral("computedTax"));
    ScreenStyle::setSecondary(computed);
    form.addRow(QString(), computed);
    const auto refreshAmount = row.refresh;
    const auto receipt = context.receipt;
    row.refresh = [refreshAmount, showRate, rate, computed, receipt, &form] {
        refreshAmount();
        if (!rate->hasFocus())
            showRate();
        computed->setCurrencyCode(receipt->currencyCode());
        computed->setAmount(receipt->taxAmount());
        form.setRowVisible(computed, !receipt->taxAmountEntered() && receipt->taxRate());
    };
    row.refresh();
    return row;
}

FieldRow EditorFieldRows::category(QFormLayout& form, const FieldRowContext& context)
{
    return columnMenuRow(form, context, fieldLabel(context, tr("Category"), ReceiptField::category),
                         ListColumn(Kind::category), QStringLiteral("category"));
}

FieldRow EditorFieldRows::book(QFormLayout& form, const FieldRowContext& context)
{
    return columnMenuRow(form, context, fieldLabel(context, tr("Book"), ReceiptField::book),
                         ListColumn(Kind::book), QStringLiteral("book"));
}

FieldRow EditorFieldRows::business(QFormLayout& form, const FieldRowContext& context)
{
    QCheckBox* box = nullptr;
    checkRow(form, fieldLabel(context, tr("Business expense"), ReceiptField::business),
             QStringLiteral("business"), box);
    const auto binding =
        receiptBinding(context.model, context.receipt, &Receipt::isBusiness, &Receipt::setIsBusiness);
    QObject::connect(box, &QCheckBox::toggled, box, [binding, context](bool on) {
        if (binding.read() != on) {
            binding.write(on);
            context.changed();
        }
    });
    const auto refresh = [box, binding] {
        const QSignalBlocker blocker(box);
        box->setChecked(binding.read());
    };
    refresh();
    return FieldRow{QStringLiteral("business"), refresh, {}};
}

FieldRow EditorFieldRows::paidWith(QFormLayout& form, const FieldRowContext& context)
{
    FieldRow row = columnMenuRow(form, context, fieldLabel(context, tr("Paid with"), ReceiptField::paidWith),
                                 ListColumn(Kind::paidWith), QStringLiteral("paidWith"));
    QLabel* cardLabel = styledName(context, tr("Card ending in"));
    FieldRow card = optionalTextRow(
        form, cardLabel,
        optionalText(context.model, context.receipt, &Receipt::cardLastFour, &Receipt::setCardLastFour),
        context, QStringLiteral("cardLastFour"));
    const auto receipt = context.receipt;
    QWidget* cardField = form.itemAt(form.rowCount() - 1, QFormLayout::FieldRole)->widget();
    const auto refreshMenu = row.refresh;
    const auto refreshCard = card.refresh;
    row.refresh = [refreshMenu, refreshCard, receipt, cardField, &form] {
        refreshMenu();
        refreshCard();
        form.setRowVisible(cardField, receipt->paymentMethod() == core::PaymentMethod::card);
    };
    row.commit = card.commit;
    row.refresh();
    return row;
}

FieldRow EditorFieldRows::reimbursement(QFormLayout& form, const FieldRowContext& context)
{
    const auto receipt = context.receipt;
    return stateRow<core::Reimbursement>(
        form, context, fieldLabel(context, tr("Reimbursement"), ReceiptField::reimbursement),
        QStringLiteral("reimbursement"), &StateTitles::reimbursement,
        [receipt] { return receipt->reimbursement(); },
        [receipt](core::Reimbursement state) {
            core::LibraryActions::setReimbursement(state, foundation::Date::now(), *receipt);
        });
}

FieldRow EditorFieldRows::returns(QFormLayout& form, const FieldRowContext& context)
{
    const auto receipt = context.receipt;
    return stateRow<core::ReturnState>(
        form, context, fieldLabel(context, tr("Return"), ReceiptField::returns), QStringLiteral("returns"),
        &StateTitles::returnState, [receipt] { return receipt->returnState(); },
        [receipt](core::ReturnState state) {
            core::LibraryActions::setReturnState(state, foundation::Date::now(),
                                                 foundation::Calendar::current(), *receipt);
        });
}

FieldRow EditorFieldRows::receiptNumber(QFormLayout& form, const FieldRowContext& context)
{
    return optionalTextRow(
        form, fieldLabel(context, tr("Receipt number"), ReceiptField::receiptNumber),
        optionalText(context.model, context.receipt, &Receipt::documentNumber, &Receipt::setDocumentNumber),
        context, QStringLiteral("receiptNumber"));
}

FieldRow EditorFieldRows::taxID(QFormLayout& form, const FieldRowContext& context)
{
    return optionalTextRow(
        form, fieldLabel(context, tr("Tax ID"), ReceiptField::taxID),
        optionalText(context.model, context.receipt, &Receipt::merchantTaxID, &Receipt::setMerchantTaxID),
        context, QStringLiteral("taxID"));
}

namespace {

// Commits the notes box when the focus leaves it.
class FocusOutCommit : public QObject {
public:
    FocusOutCommit(QWidget* watched, std::function<void()> commit)
        : QObject(watched)
        , commit_(std::move(commit))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            commit_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> commit_;
};

} // namespace

FieldRow EditorFieldRows::notes(QFormLayout& form, const FieldRowContext& context)
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(QStringLiteral("notes"));
    box->setTabChangesFocus(true);
    QLabel* label = fieldLabel(context, tr("Notes"), ReceiptField::notes);
    if (context.compact) {
        box->setFixedHeight(compactNotesHeight);
        form.addRow(label, box);
    } else {
        // The label stands above a taller box.
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(6);
        layout->addWidget(label);
        box->setFixedHeight(standardNotesHeight);
        layout->addWidget(box);
        form.addRow(column);
    }
    const auto binding = optionalText(context.model, context.receipt, &Receipt::notes, &Receipt::setNotes);
    FieldRow row{QStringLiteral("notes"),
                 [box, binding] {
                     if (!box->hasFocus())
                         box->setPlainText(binding.read());
                 },
                 [box, binding, context] {
                     if (box->toPlainText() == binding.read())
                         return;
                     binding.write(box->toPlainText());
                     context.changed();
                 }};
    new FocusOutCommit(box, row.commit);
    box->setPlainText(binding.read());
    return row;
}

QList<std::shared_ptr<core::ReceiptTag>>
EditorFieldRows::tagsInOrder(QList<std::shared_ptr<core::ReceiptTag>> tags)
{
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) {
        return foundation::text::localizedStandardCompare(a->name(), b->name()) < 0;
    });
    return tags;
}

FieldRow EditorFieldRows::tags(QFormLayout& form, const FieldRowContext& context)
{
    auto* rowWidget = new QWidget;
    auto* layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* names = ScreenStyle::wrappingLabel(QString());
    names->setObjectName(QStringLiteral("tags"));
    auto* choose = new QToolButton;
    choose->setObjectName(QStringLiteral("tagsMenu"));
    choose->setText(QStringLiteral("+"));
    choose->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(choose);
    choose->setMenu(menu);
    layout->addWidget(names, 1);
    layout->addWidget(choose);
    form.addRow(fieldLabel(context, tr("Tags"), ReceiptField::tags), rowWidget);
    const auto receipt = context.receipt;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, context] {
        menu->clear();
        for (const ListMenuItem& item : context.commits.menuItems(ListColumn(Kind::tags), context.receipt)) {
            if (item.kind != ListMenuItem::Kind::choice)
                continue;
            QAction* action = menu->addAction(QString(item.title).replace(u'&', QStringLiteral("&&")));
            action->setCheckable(true);
            action->setChecked(item.marked);
            QObject::connect(action, &QAction::triggered, menu, [item, context] {
                item.action();
                context.changed();
            });
        }
    });
    const auto refresh = [names, receipt] {
        QStringList texts;
        for (const auto& tag : tagsInOrder(receipt->tags()))
            texts.append(tag->name());
        names->setText(texts.join(QStringLiteral(", ")));
    };
    refresh();
    return FieldRow{QStringLiteral("tags"), refresh, {}};
}

FieldRow EditorFieldRows::warranty(QFormLayout& form, const FieldRowContext& context)
{
    return columnTextRow(form, context, fieldLabel(context, tr("Warranty"), ReceiptField::warranty),
                         ListColumn(Kind::warrantyUntil), QStringLiteral("warranty"));
}

FieldRow EditorFieldRows::payBy(QFormLayout& form, const FieldRowContext& context)
{
    return columnTextRow(form, context, fieldLabel(context, tr("To pay"), ReceiptField::payBy),
                         ListColumn(Kind::payBy), QStringLiteral("payBy"));
}

std::optional<FieldRow> EditorFieldRows::custom(QFormLayout& form, const QUuid& id,
                                                const FieldRowContext& context)
{
    const auto field = context.arrangement.customField(id);
    if (!field)
        return std::nullopt;
    const InspectorField entry = InspectorField::custom(id);
    const QString title = context.arrangement.customNames().value(entry.key(), field->name());
    QLabel* label = styledName(context, title);
    const ListColumn column = ListColumn::custom(id);
    switch (field->kind()) {
    case core::CustomFieldKind::choice:
        return columnMenuRow(form, context, label, column, entry.key());
    case core::CustomFieldKind::checkbox: {
        QCheckBox* box = nullptr;
        checkRow(form, label, entry.key(), box);
        const auto receipt = context.receipt;
        const auto refresh = [box, field, receipt] {
            const QSignalBlocker blocker(box);
            const auto value = core::CustomFields::valueOf(*field, *receipt);
            box->setChecked(value && value->flag().value_or(false));
        };
        QObject::connect(box, &QCheckBox::toggled, box, [field, context] {
            context.commits.toggleCustomCheckbox(field, context.receipt);
            context.changed();
        });
        refresh();
        return FieldRow{entry.key(), refresh, {}};
    }
    default:
        return columnTextRow(form, context, label, column, entry.key());
    }
}

} // namespace qb::ui
