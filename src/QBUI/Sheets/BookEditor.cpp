/*
 * Builds the form of the book sheet, fills it from a book and writes it back. The constructor
 * makes the rows, `load` turns the book into `Values`, and `setValues` puts these into the fields.
 * `confirm` goes the other way: it reads `values()` and passes them to the static `save`, which
 * needs no dialog. Some rows depend on a setting, on the library or on the book being an existing
 * one, so `target_`, `rule_`, `type_` and `archived_` can be null and are checked before use.
 */
#include "BookEditor.h"

#include "QBUI/Shared/SheetSupport.h"

#include "QBUI/Shared/AmountField.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qb::ui {

using core::Book;
using core::DocumentType;
using core::ReceiptCategory;
using foundation::Calendar;
using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

QList<std::shared_ptr<ReceiptCategory>> allCategories(objectstore::ModelContext& context)
{
    auto found = context.fetch<ReceiptCategory>(
        FetchDescriptor::of<ReceiptCategory>(std::nullopt, SheetSupport::sidebarOrder()));
    // A failed fetch counts as an empty library: the category picker then offers just "None".
    return found.ok() ? *found : QList<std::shared_ptr<ReceiptCategory>>();
}

QList<std::shared_ptr<DocumentType>> allTypes(objectstore::ModelContext& context)
{
    auto found = context.fetch<DocumentType>(
        FetchDescriptor::of<DocumentType>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                         SortDescriptor{QStringLiteral("createdAt"), true}}));
    return found.ok() ? *found : QList<std::shared_ptr<DocumentType>>();
}

// Years are written without digit grouping: "2026", not "2,026".
QLocale yearLocale()
{
    // Used in both directions: `setValues` writes the year with this locale and `values()` parses
    // it with the same one, so the text reads back as it was written.
    QLocale locale = ScreenStyle::locale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

Date threeYearsFromNow()
{
    // Falls back to today if the calendar cannot add the 36 months.
    return Calendar::current().addingMonths(Date::now(), 36).value_or(Date::now());
}

QDate dayOf(Date date)
{
    const Calendar::Components parts = Calendar::current().components(date);
    return QDate(parts.year, parts.month, parts.day);
}

// The "None" entries are added without data, so choosing one yields an invalid variant and thus no
// id. A null picker, for a row that was not made, answers the same.
std::optional<QUuid> idData(const QComboBox* picker)
{
    const QVariant data = picker ? picker->currentData() : QVariant();
    return data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt;
}

// Relies on "None" being entry 0. An id that is not in the list, such as that of a deleted
// category, also falls back to it, since findData answers -1.
void chooseID(QComboBox* picker, const std::optional<QUuid>& id)
{
    if (!picker)
        return;
    const int index = id ? picker->findData(*id) : 0;
    picker->setCurrentIndex(index < 0 ? 0 : index);
}

// Long category and type names must not widen the sheet.
void fitToForm(QComboBox* picker)
{
    // The size hint follows the twelve-character minimum set below plus the icon, not the longest
    // entry.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(12);
}

} // namespace

BookEditor::BookEditor(LibraryModel& model, std::optional<QUuid> bookID, QWidget* parent)
    : QDialog(parent)
    , model_(&model)
{
    auto& context = model.mainContext();
    if (bookID)
        book_ = SheetSupport::fetchByID<Book>(context, *bookID);
    // Read once, when the sheet is made: changing the setting while it is open adds or removes no
    // rows. A missing setting counts as off.
    showsTargets_ = model.defaults().boolean(core::BookTargets::showsKey.toString()).value_or(false);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(book_ ? tr("Edit Book") : tr("New Book"));
    setFixedWidth(420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* header = ScreenStyle::plainLabel(book_ ? tr("Edit Book") : tr("New Book"), this);
    ScreenStyle::setTextStyle(header, ScreenStyle::TextStyle::headline);
    column->addWidget(header);
    auto* group = new QGroupBox(this);
    form_ = new QFormLayout(group);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->setRowWrapPolicy(QFormLayout::DontWrapRows);
    column->addWidget(group);

    name_ = new QLineEdit(group);
    form_->addRow(ScreenStyle::plainLabel(tr("Name"), group), name_);
    owner_ = new QLineEdit(group);
    owner_->setPlaceholderText(tr("Optional: a person or business"));
    form_->addRow(ScreenStyle::plainLabel(tr("Owner"), group), owner_);
    year_ = new QLineEdit(group);
    // Allows an optional minus and up to nine digits, with no group separators, which fits what
    // `yearLocale` writes. An empty field is acceptable and means no year.
    year_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,9}")), year_));
    form_->addRow(ScreenStyle::plainLabel(tr("Tax year"), group), year_);

    if (showsTargets_)
        addTargetRows(*group);
    addFilingRows(*group);
    keep_ = new QCheckBox(tr("Remind me how long to keep these records"), group);
    form_->addRow(keep_);
    keepUntil_ = new QDateEdit(group);
    keepUntil_->setCalendarPopup(true);
    form_->addRow(ScreenStyle::plainLabel(tr("Keep until"), group), keepUntil_);
    // Each switch to on starts again at three years from today, even if another day was picked
    // before. Switching off merely hides the picker; `values()` then ignores its date.
    connect(keep_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            keepUntil_->setDate(dayOf(threeYearsFromNow()));
        update();
    });

    if (book_) {
        archived_ = new QCheckBox(tr("Archived (hidden from the sidebar)"), group);
        form_->addRow(archived_);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(tr("Cancel"));
    confirm_ = buttons->addButton(book_ ? QDialogButtonBox::Save : QDialogButtonBox::Ok);
    confirm_->setText(book_ ? tr("Save") : tr("Create"));
    confirm_->setDefault(true);
    column->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &BookEditor::confirm);
    connect(name_, &QLineEdit::textChanged, this, &BookEditor::update);

    // Has to come last: setting the name already triggers `update`, which uses `form_`, `keep_`,
    // `keepUntil_` and `confirm_`.
    setValues(load(book_));
}

void BookEditor::addTargetRows(QWidget& group)
{
    auto settings = core::LibrarySettings::current(model_->mainContext(), core::fromRegionCode(std::nullopt));
    // The target is entered in the library's base currency, or in US dollars when the library
    // settings cannot be read.
    const QString currency =
        settings.ok() && *settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
    target_ = new AmountField(QString(), currency, foundation::Decimal(0), &group);
    form_->addRow(ScreenStyle::plainLabel(tr("Target"), &group), target_);
    rule_ = new QComboBox(&group);
    fitToForm(rule_);
    // The order is fixed by `setValues` and `values()`, which map entry 0 to `TargetRule::all` and
    // entry 1 to `TargetRule::electronicPaymentsOnly`.
    rule_->addItem(tr("All receipts"));
    rule_->addItem(tr("Card and bank payments only"));
    form_->addRow(ScreenStyle::plainLabel(tr("Target counts"), &group), rule_);
}

void BookEditor::addFilingRows(QWidget& group)
{
    category_ = new QComboBox(&group);
    fitToForm(category_);
    category_->addItem(tr("None"));
    for (const auto& category : allCategories(model_->mainContext()))
        category_->addItem(category->name(), category->id());
    form_->addRow(ScreenStyle::plainLabel(tr("Default category"), &group), category_);

    const auto types = allTypes(model_->mainContext());
    // Without types `type_` stays null, which `chooseID` and `values()` both accept.
    if (!types.isEmpty()) {
        type_ = new QComboBox(&group);
        fitToForm(type_);
        type_->addItem(tr("None", "no document type"));
        for (const auto& type : types)
            type_->addItem(SheetSupport::badgeIcon(type->symbolName(), type->colorHex().value_or(QString())),
                           type->name(), type->id());
        form_->addRow(ScreenStyle::plainLabel(tr("Type for new receipts"), &group), type_);
        QLabel* explanation = ScreenStyle::wrappingLabel(
            tr("Receipts added while this book is open get this type, and receipts given this type are filed "
               "in this book."),
            &group);
        ScreenStyle::setSecondary(explanation);
        form_->addRow(explanation);
    }
}

BookEditor::Values BookEditor::load(const std::shared_ptr<Book>& book)
{
    Values values;
    if (!book) {
        // The Gregorian year is taken even when the person's calendar counts differently: 2026,
        // not 2569 as in the Buddhist calendar.
        values.year = Calendar::current().gregorianEquivalent().components(Date::now()).year;
        return values;
    }
    values.name = book->name();
    values.owner = book->ownerName().value_or(QString());
    values.year = book->year();
    values.target = book->targetAmount();
    values.rule = book->targetRule();
    if (const auto category = book->defaultCategory())
        values.defaultCategoryID = category->id();
    // The tie between book and type is looked up through `DocumentTypes`, the same way `save`
    // changes it.
    if (const auto type = core::DocumentTypes::defaultTypeOfBook(book))
        values.typeID = type->id();
    values.keepUntil = book->keepUntil();
    values.archived = book->isArchived();
    return values;
}

void BookEditor::setValues(const Values& values)
{
    name_->setText(values.name);
    owner_->setText(values.owner);
    year_->setText(values.year ? yearLocale().toString(*values.year) : QString());
    if (target_)
        target_->setAmount(values.target);
    if (rule_)
        rule_->setCurrentIndex(values.rule == core::TargetRule::all ? 0 : 1);
    chooseID(category_, values.defaultCategoryID);
    chooseID(type_, values.typeID);
    {
        // Blocked so that filling the form does not run the toggled handler, which would put in
        // its own date. The `update` at the end shows or hides the date row instead.
        const QSignalBlocker quiet(keep_);
        keep_->setChecked(values.keepUntil.has_value());
    }
    if (values.keepUntil)
        keepUntil_->setDate(dayOf(*values.keepUntil));
    if (archived_)
        archived_->setChecked(values.archived);
    // Rows hidden from the person keep what was loaded: the target and rule
    // of a book stay as they were while targets are not shown.
    hiddenTarget_ = values.target;
    hiddenRule_ = values.rule;
    update();
}

BookEditor::Values BookEditor::values() const
{
    Values values;
    values.name = name_->text();
    values.owner = owner_->text();
    bool ok = false;
    const qint64 year = yearLocale().toLongLong(year_->text().trimmed(), &ok);
    // Text that is no number, such as an empty field or a lone "-", leaves the year unset instead
    // of storing 0.
    if (ok)
        values.year = year;
    values.target = target_ ? target_->amount() : hiddenTarget_;
    values.rule = rule_ ? (rule_->currentIndex() == 1 ? core::TargetRule::electronicPaymentsOnly
                                                      : core::TargetRule::all)
                        : hiddenRule_;
    values.defaultCategoryID = idData(category_);
    values.typeID = type_ ? idData(type_) : std::nullopt;
    if (keep_->isChecked()) {
        const QDate day = keepUntil_->date();
        // The parts go back through the same calendar that `dayOf` took them from; using another
        // one here would turn them into a different day.
        values.keepUntil = Calendar::current().date(day.year(), day.month(), day.day());
    }
    // The sheet for a new book has no archived switch, so its values always say not archived.
    values.archived = archived_ && archived_->isChecked();
    return values;
}

// Hides QWidget::update, so a plain `update()` in this class refreshes the form's state and does
// not request a repaint. Runs after each change of the name or the keep switch and at the end of
// `setValues`.
void BookEditor::update()
{
    form_->setRowVisible(keepUntil_, keep_->isChecked());
    confirm_->setEnabled(!name_->text().trimmed().isEmpty());
    // Showing or hiding the date row changes the height the form needs; the width is fixed in the
    // constructor.
    adjustSize();
}

std::shared_ptr<Book> BookEditor::insertBook(objectstore::ModelContext& context, const QString& name)
{
    // After every book whatever gaps or repeats the orders have: the highest
    // order plus one (0 in an empty library or when the books cannot be read).
    qint64 order = 0;
    // Sorted downwards and limited to one, so just the book with the highest order is read. Orders
    // 0, 1, 5, 5 give 6 for the new book.
    auto last = context.fetch<Book>([] {
        auto descriptor =
            FetchDescriptor::of<Book>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), false}});
        descriptor.fetchLimit = 1;
        return descriptor;
    }());
    if (last.ok() && !last->isEmpty())
        order = last->first()->sortOrder() + 1;
    auto book = Book::make(name, std::nullopt);
    book->setSortOrder(order);
    // Inserted but not saved here; `save` does that once all the fields are written.
    context.insert(book);
    return book;
}

// A new book is inserted first and then takes the same path as an existing one, so each field is
// written in one place. Every field is overwritten, so `values` must be complete: an unset year,
// category or date clears the one the book had.
std::shared_ptr<Book> BookEditor::save(LibraryModel& model, std::shared_ptr<Book> book, const Values& values)
{
    auto& context = model.mainContext();
    const bool isNew = !book;
    if (isNew)
        book = insertBook(context, values.name);
    book->setName(values.name.trimmed());
    book->setOwnerName(values.owner.isEmpty() ? std::nullopt : std::optional<QString>(values.owner));
    book->setYear(values.year);
    // A target of zero or less is stored as no target: 0 becomes none, 250 stays 250.
    book->setTargetAmount(values.target && *values.target > foundation::Decimal(0) ? values.target
                                                                                   : std::nullopt);
    book->setTargetRule(values.rule);
    // Stays null when "None" was chosen or the category has gone since the picker was filled; the
    // book then loses its default category.
    std::shared_ptr<ReceiptCategory> category;
    if (values.defaultCategoryID)
        category = SheetSupport::fetchByID<ReceiptCategory>(context, *values.defaultCategoryID);
    book->setDefaultCategory(category);
    std::shared_ptr<DocumentType> type;
    if (values.typeID)
        type = SheetSupport::fetchByID<DocumentType>(context, *values.typeID);
    // With no document types in the library the row is absent and nothing
    // the book is tied to changes.
    if (values.typeID || core::DocumentTypes::defaultTypeOfBook(book))
        core::DocumentTypes::setDefaultBook(type, book);
    book->setKeepUntil(values.keepUntil);
    book->setIsArchived(values.archived);
    (void)model.saveNow();
    // Moves the window to the new book: receipts on display, no saved search active, the book as
    // scope. Editing an existing book leaves the window where it was, and so does a new book
    // created as archived.
    if (isNew && !values.archived) {
        if (model.destination() != Destination::receipts)
            model.setDestination(Destination::receipts);
        model.setActiveSavedSearch(std::nullopt);
        model.setScope(core::ReceiptFilter::Scope::book(book->id()));
    }
    return book;
}

void BookEditor::confirm()
{
    // Repeats the condition that disables the button, because `confirm` is public and can be
    // called without it.
    if (name_->text().trimmed().isEmpty())
        return;
    // `model_` is a QPointer and turns null if the model is destroyed while the sheet is open; the
    // sheet then closes without writing.
    if (model_)
        (void)save(*model_, book_, values());
    accept();
}

} // namespace qb::ui
