/*
 * Builds the rows of the receipt editor's form, one per inspector entry, and returns each as a
 * FieldRow: a key, a refresh that shows the receipt's present values, and for some rows a commit
 * that stores text still being typed. EditorFieldRows::add picks the builder, and most builders go
 * through the shared helpers for text, menus and field widgets. Edits reach the receipt through
 * the field widgets, the list's commit rules or the custom field functions, after which
 * context.changed lets the other rows follow. The closures hold plain pointers to the widgets, so
 * a row may be used only while its form's widgets live.
 */
#include "EditorFieldRows.h"

#include "UncertainHighlight.h"

#include "Fields/BookField.h"
#include "Fields/BusinessField.h"
#include "Fields/CategoryField.h"
#include "Fields/DocumentTypeField.h"
#include "Fields/MerchantField.h"
#include "Fields/NotesEditor.h"
#include "Fields/PaidWithField.h"
#include "Fields/PayByField.h"
#include "Fields/PurchaseDateField.h"
#include "Fields/ReceiptCardRow.h"
#include "Fields/RefundLinkField.h"
#include "Fields/ReimbursementField.h"
#include "Fields/ReturnField.h"
#include "Fields/TagsField.h"
#include "Fields/TaxField.h"
#include "Fields/TaxIDField.h"
#include "Fields/TipField.h"
#include "Fields/TotalField.h"
#include "Fields/WarrantyField.h"

#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptEditing/ListColumn.h"
#include "QBUI/Shared/ControlEdge.h"
#include "QBUI/Shared/FieldNameStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Sheets/NewCategorySheet.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::ExtractedReceipt;
using core::Receipt;
using foundation::Calendar;
using foundation::Date;

namespace {

// Whether a row showing `showing` is to show `shown` instead: another
// receipt. The same receipt read again stays where it is, so that typing in
// it goes on.
bool isAnother(const std::shared_ptr<Receipt>& showing, const std::shared_ptr<Receipt>& shown)
{
    // With a null on either side there is no id to compare: two nulls count as the same, one null
    // as another receipt.
    if (!showing || !shown)
        return showing != shown;
    // Compared by id and not by pointer, so a second object for the same receipt does not count as
    // another.
    return showing->id() != shown->id();
}

// Marks `control` while the editor treats the read value of `field` as unsure.
std::function<void()> highlightOf(QWidget* control, ExtractedReceipt::Field field,
                                  const FieldRowContext& context, QWidget* host = nullptr)
{
    // The returned closure asks again at each call, so a mark goes on or off when the row is
    // refreshed. An unset isUncertain keeps the mark off.
    auto* highlight = new UncertainHighlight(control, host);
    const auto isUncertain = context.isUncertain;
    return [highlight, isUncertain, field] { highlight->setOn(isUncertain && isUncertain(field)); };
}

// A text field over a list column: starts from the cell's text and commits
// by the cell's rule, so the inspector and the list agree on what is kept;
// `commit`, when given, stores the text instead.
FieldRow columnTextRow(QFormLayout& form, const FieldRowContext& context, QWidget* label,
                       const ListColumn& column, const QString& key,
                       std::function<void(const QString&)> commit = {})
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    form.addRow(label, edit);
    // The text last loaded into the field, shared by read and commit. It is the baseline that
    // tells an edit from a field merely visited.
    auto shown = std::make_shared<QString>();
    const auto read = [edit, shown, context, column] {
        // A cell that offers no text editor shows as empty and keeps the field's alignment.
        const auto editor = context.commits.textEditor(column, *context.receipt, context.locale);
        *shown = editor ? editor->text : QString();
        edit->setText(*shown);
        edit->setCursorPosition(0); // a long text shows its beginning
        if (editor)
            edit->setAlignment(editor->alignment);
    };
    FieldRow row{key,
                 [edit, read] {
                     // Loading while the field has the focus would overwrite what is being typed,
                     // so a focused field keeps its text and its old baseline.
                     if (!edit->hasFocus())
                         read();
                 },
                 [edit, shown, context, column, read, commit] {
                     // Finishing without an edit stores nothing and reports nothing. If "12" was
                     // loaded and the field still says "12", neither commit rule runs.
                     if (edit->text() == *shown)
                         return;
                     if (commit)
                         commit(edit->text());
                     else
                         context.commits.commitText(column, context.receipt, edit->text(), context.locale);
                     // Loads what was really kept, which the commit rule may have written
                     // differently from what was typed. It comes before changed, so that a commit
                     // set off by the other rows' refresh finds text and baseline equal and stops
                     // at the check above.
                     read();
                     context.changed();
                 }};
    // The same closure serves the field's own signal and the row's commit, so whoever holds the
    // row can store pending text without waiting for the focus to leave.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, row.commit);
    read();
    return row;
}

// A pop-up of a list column's menu: the marked item is the current value.
FieldRow columnMenuRow(QFormLayout& form, const FieldRowContext& context, QWidget* label,
                       const ListColumn& column, const QString& key)
{
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    form.addRow(label, combo);
    // Shared so that the handler below looks up actions in the list of the latest read, not in the
    // one from when the row was built.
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
            // Each item carries its index in items as user data; the activated handler uses it to
            // find the action.
            combo->addItem(item.title, int(index));
            // The standard item model behind a combo box keeps an item's flags under this role.
            // Storing 0 clears them all, so the heading is shown but can be neither picked nor
            // enabled.
            if (item.kind == ListMenuItem::Kind::heading)
                combo->setItemData(combo->count() - 1, 0, Qt::UserRole - 1); // not selectable
            // The first marked item wins if several are marked.
            if (item.marked && marked < 0)
                marked = combo->count() - 1;
        }
        // Adding to an empty combo box selects its first item by itself. When nothing is marked,
        // -1 takes that selection away, so the box does not claim a value the receipt lacks.
        combo->setCurrentIndex(marked);
    };
    // activated comes only from a user's pick, not from setCurrentIndex, so loading the menu can
    // never run an action.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, items, context](int index) {
        const int item = combo->itemData(index).toInt();
        // Items without an action change nothing, so they report nothing either.
        if (item >= 0 && item < items->size() && items->at(item).action) {
            items->at(item).action();
            context.changed();
        }
    });
    read();
    // A pick is stored as it is made, which leaves nothing pending and the commit empty.
    return FieldRow{key, read, {}};
}

// A text field over a typed text of the receipt, stored by its field's rule
// when editing finishes.
FieldRow typedTextRow(QFormLayout& form, QWidget* label, EditedField field,
                      std::optional<QString> (Receipt::*stored)() const, const FieldRowContext& context,
                      const QString& key)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    form.addRow(label, edit);
    const auto receipt = context.receipt;
    // The getter is a pointer to member, which needs the raw pointer because shared pointers have
    // no such operator. It and `field` must stand for the same stored text, since commit compares
    // against the one and writes the other. A missing value reads as empty.
    const auto read = [receipt, stored] { return (receipt.get()->*stored)().value_or(QString()); };
    FieldRow row{key,
                 [edit, read] {
                     if (!edit->hasFocus()) {
                         edit->setText(read());
                         edit->setCursorPosition(0);
                     }
                 },
                 [edit, read, receipt, field, context] {
                     // Unlike the column row, this compares with what the receipt holds now, not
                     // with what was last loaded. An empty field over a missing value therefore
                     // counts as unchanged.
                     if (edit->text() == read())
                         return;
                     // Only an outcome of changed is passed on; with any other outcome the other
                     // rows are not told, and the typed text stays in the field until a later
                     // refresh.
                     if (context.commits.edits().commitText(field, *receipt, edit->text(), context.locale) ==
                         ReceiptEdits::Outcome::changed)
                         context.changed();
                 }};
    QObject::connect(edit, &QLineEdit::editingFinished, edit, row.commit);
    row.refresh();
    return row;
}

// A specialised field widget as the row's control (a null label leaves the
// label column empty): shown for the receipt, re-read on refresh, its
// unsure mark kept up, and its edits passed on so the other rows follow.
template <typename Field>
FieldRow widgetRow(QFormLayout& form, QWidget* label, Field* field, const FieldRowContext& context,
                   const QString& key, std::optional<ExtractedReceipt::Field> highlight = std::nullopt)
{
    // The field must already be set up by the caller (locale, region, currency, label), because it
    // is given its receipt here and shows it at once.
    field->setObjectName(key);
    field->setReceipt(context.receipt.shared());
    form.addRow(label, field);
    // Rows without a read value to doubt get a closure that does nothing, so refresh can call mark
    // without a check.
    const std::function<void()> mark =
        highlight ? highlightOf(field, *highlight, context) : std::function<void()>([] {});
    // Fields of other types have no edited signal to connect; a builder using one has to report
    // its edits itself.
    if constexpr (std::is_base_of_v<ReceiptFieldWidget, Field>)
        QObject::connect(field, &ReceiptFieldWidget::edited, field,
                         [changed = context.changed] { changed(); });
    mark();
    // The receipt the widget shows; another one once the form is pointed at it.
    auto showing = std::make_shared<std::shared_ptr<Receipt>>(context.receipt.shared());
    return FieldRow{key,
                    [field, mark, showing, shown = context.receipt] {
                        // Another receipt is set afresh, while the same one is only re-read, so
                        // that work in progress in the field is not thrown away. The captured
                        // handle is asked at each refresh, since it may have moved on to another
                        // receipt.
                        if (isAnother(*showing, shown.shared())) {
                            *showing = shown.shared();
                            field->setReceipt(*showing);
                        } else {
                            field->refresh();
                        }
                        // After the field has caught up, so that the mark is set for the values
                        // now on show.
                        mark();
                    },
                    {}};
}

// The notes box: the editor on a rounded text background with a hairline
// border, padded so the text clears the corners.
class NotesBox : public QWidget {
public:
    explicit NotesBox(QWidget* editor)
    {
        setObjectName(QStringLiteral("notesBox"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 6, 4, 6);
        layout->addWidget(editor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Base);
        // Partly transparent, so the panel behind shows through the text background.
        fill.setAlphaF(0.6);
        painter.setPen(QPen(ControlEdge::color(palette()), 1));
        painter.setBrush(fill);
        // A one pixel pen is centred on its path. Inset by half a pixel, a box 100 wide is stroked
        // from 0.5 to 99.5 and the lines cover the first and last pixel whole; without the inset,
        // half of each line would fall outside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

QWidget* checkRow(QFormLayout& form, QWidget* label, const QString& key, QCheckBox*& box)
{
    box = new QCheckBox;
    box->setObjectName(key);
    form.addRow(label, box);
    return box;
}

// A custom date: "Add Date" while the receipt has none, else the day with a
// button that clears it (which removes the value). Written at once, then the
// library's debounced save.
FieldRow customDateRow(QFormLayout& form, QWidget* label, const std::shared_ptr<core::CustomField>& field,
                       const QString& key, const FieldRowContext& context)
{
    auto* host = new QWidget;
    host->setObjectName(key);
    // Page 0 is the add button, page 1 the day with its clear button; refresh picks the page by
    // whether a date is stored.
    auto* pages = new QStackedLayout(host);
    auto* add = new QPushButton(QCoreApplication::translate("EditorFieldRows", "Add Date"));
    add->setObjectName(QStringLiteral("addDate"));
    auto* shown = new QWidget;
    auto* row = new QHBoxLayout(shown);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* day = new QDateEdit;
    day->setCalendarPopup(true);
    day->setAccessibleName(QCoreApplication::translate("EditorFieldRows", "Date"));
    QToolButton* clear =
        Symbols::button(u"xmark.circle.fill", QCoreApplication::translate("EditorFieldRows", "Clear"));
    clear->setObjectName(QStringLiteral("clearDate"));
    row->addWidget(day, 1);
    row->addWidget(clear);
    pages->addWidget(add);
    pages->addWidget(shown);
    form.addRow(label, host);

    // QDate counts in Gregorian years, months and days, so the conversions both ways need a
    // Gregorian calendar even where the user's own is another.
    const Calendar calendar = Calendar::current().gregorianEquivalent();
    const auto receipt = context.receipt;
    const auto refresh = [pages, day, field, receipt, calendar] {
        const auto value = core::CustomFields::valueOf(*field, *receipt);
        // No value at all and a value without a date look the same here: both show the add button.
        const std::optional<Date> stored = value ? value->date() : std::nullopt;
        pages->setCurrentIndex(stored ? 1 : 0);
        if (stored) {
            // setDate emits dateChanged, which is connected to store. Unblocked, merely showing a
            // stored day would write it back as an edit and schedule a save.
            const QSignalBlocker quiet(day);
            const Calendar::Components parts = calendar.components(*stored);
            day->setDate(QDate(int(parts.year), int(parts.month), int(parts.day)));
        }
    };
    // The one way all three controls write: the value is edited, the save scheduled, this row
    // brought to the right page, and only then are the other rows told. An empty optional clears
    // the date.
    const auto store = [field, receipt, context, refresh](std::optional<Date> date) {
        core::CustomFields::editValue(field, receipt, context.model.mainContext(),
                                      [date](core::CustomFieldValue& value) { value.setDate(date); });
        context.model.scheduleSave();
        refresh();
        context.changed();
    };
    // Adding starts from today at the start of the day, which the day field then lets the user
    // change.
    QObject::connect(add, &QPushButton::clicked, add,
                     [store, calendar] { store(calendar.startOfDay(Date::now())); });
    QObject::connect(clear, &QToolButton::clicked, clear, [store] { store(std::nullopt); });
    // Runs at every change of the day, also while stepping through days, so several quick changes
    // each edit the value.
    QObject::connect(day, &QDateEdit::dateChanged, day, [store, calendar](const QDate& picked) {
        store(calendar.date(picked.year(), picked.month(), picked.day()));
    });
    refresh();
    return FieldRow{key, refresh, {}};
}

} // namespace

// The arrangement decides the final text from the default and the field. Rows that carry their
// name on their own switch ask it directly, without this styling.
QLabel* EditorFieldRows::fieldLabel(const FieldRowContext& context, const QString& defaultText,
                                    ReceiptField field)
{
    return fieldNameStyle(context.arrangement.fieldLabel(defaultText, field), context.labelStyle);
}

QLabel* EditorFieldRows::styledName(const FieldRowContext& context, const QString& text)
{
    return fieldNameStyle(text, context.labelStyle);
}

// An empty result means that the entry gets no row: a divider, the image, or a custom field the
// arrangement does not know. Callers must check before using the row.
std::optional<FieldRow> EditorFieldRows::add(QFormLayout& form, const InspectorField& entry,
                                             const FieldRowContext& context)
{
    if (entry.isDivider())
        return std::nullopt;
    if (const auto id = entry.customID())
        return custom(form, *id, context);
    // Dividers and custom entries have to be gone by now, since they are not built-in fields and
    // the field is dereferenced unchecked. A new ReceiptField needs a case here, or it falls
    // through to the last return and gets no row.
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
    return widgetRow(form, fieldLabel(context, tr("Type"), ReceiptField::documentType),
                     new DocumentTypeField(context.model), context, QStringLiteral("documentType"));
}

FieldRow EditorFieldRows::merchant(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new MerchantField(context.model);
    FieldRow row = widgetRow(form, fieldLabel(context, tr("Merchant"), ReceiptField::merchant), field,
                             context, QStringLiteral("merchant"), ExtractedReceipt::Field::merchant);
    // The name is stored as typed; Return and leaving the field may fill
    // other fields from the merchant's defaults.
    QObject::connect(field->lineEdit(), &QLineEdit::editingFinished, field,
                     [changed = context.changed] { changed(); });
    return row;
}

FieldRow EditorFieldRows::date(QFormLayout& form, const FieldRowContext& context)
{
    return widgetRow(form, fieldLabel(context, tr("Date"), ReceiptField::date),
                     new PurchaseDateField(context.model), context, QStringLiteral("date"),
                     ExtractedReceipt::Field::date);
}

FieldRow EditorFieldRows::total(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new TotalField(context.model);
    // Given before widgetRow hands over the receipt, so the first amount is already shown with
    // this currency and locale.
    field->setBaseCurrency(context.baseCurrency);
    field->setLocale(context.locale);
    FieldRow row = widgetRow(form, fieldLabel(context, tr("Total"), ReceiptField::total), field, context,
                             QStringLiteral("total"), ExtractedReceipt::Field::total);
    // The currency beside the total carries a mark of its own, drawn where
    // the total's is so that it may reach beyond the row.
    const std::function<void()> currency =
        highlightOf(field->currencyButton(), ExtractedReceipt::Field::currency, context,
                    UncertainHighlight::defaultHost(field));
    currency();
    // Wraps the refresh from widgetRow, which keeps the total's own mark, and adds the currency's.
    // The old closure is moved into the capture before the new one is assigned, so it does not end
    // up calling itself.
    row.refresh = [refresh = std::move(row.refresh), currency] {
        refresh();
        currency();
    };
    return row;
}

FieldRow EditorFieldRows::tip(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new TipField(context.model);
    field->setLocale(context.locale);
    return widgetRow(form, fieldLabel(context, tr("Tip"), ReceiptField::tip), field, context,
                     QStringLiteral("tip"), ExtractedReceipt::Field::tip);
}

FieldRow EditorFieldRows::tax(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new TaxField(context.model);
    field->setLocale(context.locale);
    return widgetRow(form, fieldLabel(context, tr("Tax"), ReceiptField::tax), field, context,
                     QStringLiteral("tax"), ExtractedReceipt::Field::tax);
}

FieldRow EditorFieldRows::category(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new CategoryField(context.model);
    // "New Category…": the sheet's category goes on the receipt. The sheet
    // is the field's, so it goes with the field.
    QObject::connect(
        field, &CategoryField::creatingCategoryChanged, field,
        [field, &model = context.model](bool creating) {
            // The flag also changes back to false, as when the sheet reports its end below; only a
            // change to true opens a sheet.
            if (!creating)
                return;
            // The first callback puts the new category on the receipt; the second resets the flag,
            // so that a later request counts as a change again.
            NewCategorySheet::openOver(
                field, model,
                [field](const std::shared_ptr<core::ReceiptCategory>& made) { field->applyCategory(made); },
                [field] { field->setCreatingCategory(false); });
        });
    return widgetRow(form, fieldLabel(context, tr("Category"), ReceiptField::category), field, context,
                     QStringLiteral("category"));
}

FieldRow EditorFieldRows::book(QFormLayout& form, const FieldRowContext& context)
{
    return widgetRow(form, fieldLabel(context, tr("Book"), ReceiptField::book), new BookField(context.model),
                     context, QStringLiteral("book"));
}

FieldRow EditorFieldRows::business(QFormLayout& form, const FieldRowContext& context)
{
    // The field's name stands on its switch.
    auto* field = new BusinessField(context.model);
    field->setFieldLabel(context.arrangement.fieldLabel(tr("Business expense"), ReceiptField::business));
    return widgetRow(form, nullptr, field, context, QStringLiteral("business"));
}

FieldRow EditorFieldRows::paidWith(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new PaidWithField(context.model);
    FieldRow row = widgetRow(form, fieldLabel(context, tr("Paid with"), ReceiptField::paidWith), field,
                             context, QStringLiteral("paidWith"));
    // The card row under it names the card of the digits; what it picks is
    // stored as if typed, and the method becomes Card.
    auto* cards =
        new ReceiptCardRow(context.model, [field](const QString& digits) { field->setCardDigits(digits); });
    cards->setObjectName(QStringLiteral("cardRow"));
    form.addRow(nullptr, cards);
    // A copy taken before row.refresh is replaced; calling row.refresh from inside the new closure
    // would not reach the field's own refresh.
    const auto refreshField = row.refresh;
    // Keeps a reference to the form, which must live as long as this row is used.
    row.refresh = [&form, field, cards, refreshField] {
        refreshField();
        cards->setLastFour(field->receipt() ? field->receipt()->cardLastFour() : std::nullopt);
        // The card row needs both: a field that wants it and something to show. It is asked after
        // the digits were handed over, so the answer fits the present receipt.
        form.setRowVisible(cards, field->showsCardRow() && cards->hasContent());
    };
    // An edit in the field, such as another payment method, updates the card row at once without
    // relying on a refresh from outside.
    QObject::connect(field, &ReceiptFieldWidget::edited, cards, row.refresh);
    // widgetRow has already shown the field, but the card row has neither digits nor its right
    // visibility until this first run.
    row.refresh();
    return row;
}

FieldRow EditorFieldRows::reimbursement(QFormLayout& form, const FieldRowContext& context)
{
    return widgetRow(form, fieldLabel(context, tr("Reimbursement"), ReceiptField::reimbursement),
                     new ReimbursementField(context.model), context, QStringLiteral("reimbursement"));
}

FieldRow EditorFieldRows::returns(QFormLayout& form, const FieldRowContext& context)
{
    // A purchase shows its return controls above its refunds; a refund
    // shows its link instead.
    auto* controls = new ReturnField(context.model);
    controls->setObjectName(QStringLiteral("returns"));
    controls->setReceipt(context.receipt.shared());
    QObject::connect(controls, &ReceiptFieldWidget::edited, controls,
                     [changed = context.changed] { changed(); });
    auto* links = new RefundLinkField(context.model);
    // Set before widgetRow gives the links their receipt, so they have the controls when they
    // first show one.
    links->setReturnControls(controls);
    FieldRow row = widgetRow(form, fieldLabel(context, tr("Return"), ReceiptField::returns), links, context,
                             QStringLiteral("refundLink"));
    const auto refreshLinks = row.refresh;
    // Both widgets must move to the same receipt in one refresh. The controls go first, by the
    // same rule as in widgetRow but with their own receipt as the one showing; the links follow.
    row.refresh = [controls, refreshLinks, shown = context.receipt] {
        if (isAnother(controls->receipt(), shown.shared()))
            controls->setReceipt(shown.shared());
        else
            controls->refresh();
        refreshLinks();
    };
    return row;
}

FieldRow EditorFieldRows::receiptNumber(QFormLayout& form, const FieldRowContext& context)
{
    // The getter goes by documentNumber and the edit by receiptNumber; they are the read and the
    // write side of this one row.
    return typedTextRow(form, fieldLabel(context, tr("Receipt number"), ReceiptField::receiptNumber),
                        EditedField::receiptNumber, &Receipt::documentNumber, context,
                        QStringLiteral("receiptNumber"));
}

FieldRow EditorFieldRows::taxID(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new TaxIDField(context.model);
    field->setRegion(context.region);
    return widgetRow(form, fieldLabel(context, tr("Tax ID"), ReceiptField::taxID), field, context,
                     QStringLiteral("taxID"));
}

FieldRow EditorFieldRows::notes(QFormLayout& form, const FieldRowContext& context)
{
    // Built by hand instead of through widgetRow, because the form holds the padded panel around
    // the editor and not the editor itself.
    auto* box = new NotesEditor(context.model);
    box->setObjectName(QStringLiteral("notes"));
    box->setReceipt(context.receipt.shared());
    auto* panel = new NotesBox(box);
    QLabel* label = fieldLabel(context, tr("Notes"), ReceiptField::notes);
    if (context.compact) {
        panel->setFixedHeight(compactNotesHeight);
        form.addRow(label, panel);
    } else {
        // The label stands above a taller box.
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(6);
        layout->addWidget(label);
        panel->setFixedHeight(standardNotesHeight);
        layout->addWidget(panel);
        // Added as a single widget, so the box spans both columns of the form and its label is
        // part of it.
        form.addRow(column);
    }
    auto showing = std::make_shared<std::shared_ptr<Receipt>>(context.receipt.shared());
    return FieldRow{QStringLiteral("notes"),
                    [box, showing, shown = context.receipt] {
                        // The same receipt is only re-read and a draft is left to the editor;
                        // setReceipt is kept for a change to another one.
                        if (!isAnother(*showing, shown.shared())) {
                            box->refresh();
                            return;
                        }
                        *showing = shown.shared();
                        box->setReceipt(*showing);
                    },
                    [box, changed = context.changed] {
                        // Without a draft there is nothing to store. This commit is the only place
                        // here that calls changed for the notes, so a holder of the row has to run
                        // it for the other rows to follow.
                        if (!box->draft())
                            return;
                        box->commit();
                        changed();
                    }};
}

FieldRow EditorFieldRows::tags(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new TagsField(context.model);
    FieldRow row = widgetRow(form, fieldLabel(context, tr("Tags"), ReceiptField::tags), field, context,
                             QStringLiteral("tags"));
    // A name typed in the add field is added as leaving the field would.
    row.commit = [field, changed = context.changed] {
        // Spaces alone name no tag: "  " adds nothing and reports nothing, while " food " goes on
        // to addTag.
        if (field->addField()->text().trimmed().isEmpty())
            return;
        field->addTag();
        changed();
    };
    return row;
}

FieldRow EditorFieldRows::warranty(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new WarrantyField(context.model);
    // The field shows its own name, so the label column stays empty, as in the business and pay-by
    // rows.
    field->setFieldLabel(context.arrangement.fieldLabel(tr("Warranty"), ReceiptField::warranty));
    return widgetRow(form, nullptr, field, context, QStringLiteral("warranty"));
}

FieldRow EditorFieldRows::payBy(QFormLayout& form, const FieldRowContext& context)
{
    auto* field = new PayByField(context.model);
    field->setFieldLabel(context.arrangement.fieldLabel(tr("To pay"), ReceiptField::payBy));
    return widgetRow(form, nullptr, field, context, QStringLiteral("payBy"));
}

std::optional<FieldRow> EditorFieldRows::custom(QFormLayout& form, const QUuid& id,
                                                const FieldRowContext& context)
{
    // The arrangement may list an id whose field it cannot find; such an entry is passed over
    // without a row.
    const auto field = context.arrangement.customField(id);
    if (!field)
        return std::nullopt;
    const InspectorField entry = InspectorField::custom(id);
    // A name set in the arrangement under the entry's key comes first; the field's own name is the
    // fallback.
    const QString title = context.arrangement.customNames().value(entry.key(), field->name());
    QLabel* label = styledName(context, title);
    const ListColumn column = ListColumn::custom(id);
    // Each branch must put the label into the form, since it has been created already and gets its
    // place and owner there.
    switch (field->kind()) {
    case core::CustomFieldKind::choice:
        return columnMenuRow(form, context, label, column, entry.key());
    case core::CustomFieldKind::date:
        return customDateRow(form, label, field, entry.key(), context);
    case core::CustomFieldKind::checkbox: {
        QCheckBox* box = nullptr;
        checkRow(form, label, entry.key(), box);
        const auto receipt = context.receipt;
        const auto refresh = [box, field, receipt] {
            // setChecked emits toggled when the state changes, and the handler below flips the
            // stored value. Unblocked, showing a stored true in an unticked box would turn the
            // stored value to false.
            const QSignalBlocker blocker(box);
            const auto value = core::CustomFields::valueOf(*field, *receipt);
            // A missing value and a value without a flag both show as unticked.
            box->setChecked(value && value->flag().value_or(false));
        };
        // The handler flips what is stored and does not pass on the box's state, so the two must
        // agree before each click; refresh sees to that.
        QObject::connect(box, &QCheckBox::toggled, box, [field, context] {
            context.commits.toggleCustomCheckbox(field, context.receipt);
            context.changed();
        });
        refresh();
        return FieldRow{entry.key(), refresh, {}};
    }
    case core::CustomFieldKind::text:
        // Kept exactly as typed, spaces and all: only an emptied field
        // removes the value.
        return columnTextRow(
            form, context, label, column, entry.key(), [field, context](const QString& text) {
                context.commits.edits().commitCustomText(field, context.receipt, text, context.locale);
            });
    default:
        // The remaining kinds store by the column's rule, and the row then shows the text that the
        // rule kept.
        return columnTextRow(form, context, label, column, entry.key());
    }
}

} // namespace qb::ui
