/*
 * Edits one merchant in place, without a Save step. The constructor reads the categories, books,
 * receipt count and settings once, builds the rows from them and fills them with showValues; from
 * then on each handler writes to merchant_ and saves, and those whose value decides which rows
 * appear call showValues again. The name takes a longer path: commitMerchantName either renames
 * or, when another merchant has the name, asks through askToMerge, and both ways end in
 * renameOrMerge. After a merge the form leaves its fields alone and passes the id of the resulting
 * merchant to onMerged_. The members leaving_ and confirmation_ keep a name from being committed
 * while the form is going or while the question is open.
 */
#include "MerchantForm.h"

#include "ManagerPieces.h"

#include "QBUI/Shared/AmountField.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NumberText.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::Merchant;
using Schedule = core::RecurringBills::Schedule;

namespace {

// QDate counts Gregorian years and months, so dates are taken apart and put together in the
// Gregorian equivalent of the person's calendar. Both directions have to use this function, or a
// date would not come back as the one stored.
foundation::Calendar calendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

// The first instant of the month of `date`.
foundation::Date monthStart(foundation::Date date)
{
    return core::RecurringBills::startOfMonth(date, calendar());
}

QDate dayOf(foundation::Date date)
{
    const auto parts = calendar().components(date);
    return QDate(parts.year, parts.month, parts.day);
}

// The first instant of the month that holds `day`.
foundation::Date monthStartOf(const QDate& day)
{
    // The day of the month is dropped: 17 March is stored as the start of 1 March, and that is
    // what the date field shows after the next showValues. A date the calendar cannot build falls
    // back to the current month.
    return calendar().date(day.year(), day.month(), 1).value_or(monthStart(foundation::Date::now()));
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    return ScreenStyle::plainLabel(text, parent);
}

// Does nothing for a context without an undo manager.
void nameUndoStep(objectstore::ModelContext& context, const QString& name)
{
    if (foundation::UndoManager* undo = context.undoManager())
        undo->setActionName(name);
}

} // namespace

MerchantForm::MerchantForm(std::shared_ptr<Merchant> merchant, objectstore::ModelContext& context,
                           std::function<void(const QUuid&)> onMerged, QWidget* parent)
    : QWidget(parent)
    , merchant_(std::move(merchant))
    , context_(context)
    , onMerged_(std::move(onMerged))
{
    // Has to come before the rows are built: addMerchantRows uses the categories, the receipt
    // count and the currency, and addBillRows the books. In the same way showValues comes last,
    // because it touches widgets from every builder.
    const QString currency = readLibrary();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(makeTemplateQuestion());

    // One form, so that every label lines up, the bill's rows too.
    auto* form = new QFormLayout;
    form_ = form;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(8);
    addMerchantRows(*form, currency);
    addBillRows(*form);
    otherNames_ = new QLineEdit(this);
    otherNames_->setToolTip(tr("Names this merchant’s receipts are read under, separated by commas"));
    form->addRow(rowLabel(tr("Other names"), this), otherNames_);
    connect(otherNames_, &QLineEdit::textEdited, this, &MerchantForm::editOtherNames);
    column->addLayout(form);
    column->addWidget(
        captionLabel(tr("A recurring bill is listed in Recurring Bills every time it is due, so "
                        "you can see when its receipt is missing."),
                     this));
    column->addStretch(1);

    // The name is filled here and after a rename or cancelled merge, but not by showValues, so a
    // change in another row does not overwrite a name being typed. The cursor at 0 shows a long
    // name from its beginning.
    name_->setText(merchant_->name());
    name_->setCursorPosition(0);
    showValues();
}

// A fetch that fails leaves its list empty and the form still opens. The lists are not read again
// later, and the combo boxes rely on that: entry i of a list is item i + 1 of its box, after the
// "None" item.
QString MerchantForm::readLibrary()
{
    using objectstore::FetchDescriptor;
    if (auto categories = context_.fetch<core::ReceiptCategory>(
            FetchDescriptor::of<core::ReceiptCategory>(std::nullopt, SheetSupport::sidebarOrder())))
        categories_ = *categories;
    if (auto books = context_.fetch<core::Book>(SheetSupport::sidebarQuery<core::Book>()))
        books_ = *books;
    // Counted once: a rename carries these receipts along.
    if (auto receipts = core::LibraryActions::receiptsMatchingMerchant(merchant_, context_))
        receiptCount_ = receipts->size();
    // Reading the row makes one when the library has none yet.
    QString currency = QStringLiteral("USD");
    // When the settings cannot be read the currency stays USD and greek_ keeps its initial value.
    if (auto settings = core::LibrarySettings::current(context_, core::RegionProfile::unitedStates);
        settings.ok() && *settings) {
        greek_ = (*settings)->region() == core::RegionProfile::greece;
        currency = (*settings)->baseCurrencyCode();
    }

    return currency;
}

// Builds the question whatever the merchant is; showValues decides whether it is seen. All four
// buttons lead to answerTemplate and differ only in the schedule they pass.
QWidget* MerchantForm::makeTemplateQuestion()
{
    template_ = new QWidget(this);
    auto* templateColumn = new QVBoxLayout(template_);
    templateColumn->setContentsMargins(0, 0, 0, 8);
    templateColumn->setSpacing(6);
    QLabel* question = ScreenStyle::wrappingLabel(tr("Is this a bill you pay regularly?"), template_);
    ScreenStyle::setTextStyle(question, ScreenStyle::TextStyle::headline, QFont::DemiBold);
    templateColumn->addWidget(question);
    QLabel* explanation = ScreenStyle::wrappingLabel(
        tr("It came from Quillbin 2 as a template. A bill is listed in Recurring Bills every time it is due; "
           "otherwise it stays an ordinary merchant, which still fills in its details when you type it."),
        template_);
    ScreenStyle::setTextStyle(explanation, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(explanation);
    templateColumn->addWidget(explanation);
    auto* answers = new QHBoxLayout;
    const std::pair<QString, Schedule> choices[] = {{tr("Every Month"), Schedule::monthly},
                                                    {tr("Every 3 Months"), Schedule::quarterly},
                                                    {tr("Every Year"), Schedule::yearly}};
    for (const auto& [title, schedule] : choices) {
        auto* button = new QPushButton(title, template_);
        button->setAutoDefault(false);
        // The schedule is captured by value, since the array of choices is gone by the time a
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, schedule] { answerTemplate(schedule); });
        answers->addWidget(button);
    }
    answers->addStretch(1);
    auto* notABill = new QPushButton(tr("Not a Bill"), template_);
    notABill->setAutoDefault(false);
    connect(notABill, &QPushButton::clicked, this, [this] { answerTemplate(Schedule::never); });
    answers->addWidget(notABill);
    templateColumn->addLayout(answers);
    return template_;
}

void MerchantForm::addMerchantRows(QFormLayout& form, const QString& currency)
{
    name_ = new QLineEdit(this);
    form.addRow(rowLabel(tr("Name"), this), name_);
    // This signal comes on Return or when the focus leaves, not for every letter, so half a name
    // is never looked up or merged.
    connect(name_, &QLineEdit::editingFinished, this, &MerchantForm::commitMerchantName);
    renameNote_ = captionLabel(
        tr("Renaming also renames its %n receipts. The old name is kept, so receipts read under it still "
           "match.",
           nullptr, static_cast<int>(receiptCount_)),
        this);
    form.addRow(QString(), renameNote_);
    // Set once, from the count readLibrary made; showValues does not revisit this row.
    form.setRowVisible(renameNote_, receiptCount_ >= 1);

    taxIDLabel_ = rowLabel(tr("Tax ID"), this);
    taxID_ = new QLineEdit(this);
    form.addRow(taxIDLabel_, taxID_);
    connect(taxID_, &QLineEdit::textEdited, this, &MerchantForm::editTaxID);

    category_ = new QComboBox(this);
    category_->addItem(tr("None"));
    for (const auto& category : std::as_const(categories_))
        category_->addItem(category->name(), category->id());
    form.addRow(rowLabel(tr("Default category"), this), category_);
    // The activated signal comes only from a person's choice, so the setCurrentIndex in showValues
    // saves nothing. Index 0 clears the category and index 3 stands for categories_[2]; value()
    // gives a null pointer for a position outside the list.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        savingBinding<std::shared_ptr<core::ReceiptCategory>>(context_, [this](const auto& category) {
            merchant_->setDefaultCategory(category);
        })(index > 0 ? categories_.value(index - 1) : nullptr);
    });

    amount_ = new AmountField(tr("Default amount"), currency, foundation::Decimal(0), this);
    // The form's label stands in for the field's own.
    if (auto* own = amount_->findChild<QLabel*>())
        own->hide();
    form.addRow(rowLabel(tr("Default amount"), this), amount_);
    // The binding is made once and used for every edit. With the form as the receiver the
    // connection ends when the form does, so the captured this is not used afterwards.
    connect(amount_, &AmountField::amountEdited, this,
            savingBinding<std::optional<foundation::Decimal>>(
                context_, [this](const auto& amount) { merchant_->setDefaultAmount(amount); }));

    taxRate_ = new QLineEdit(this);
    taxRate_->setMaximumWidth(120);
    form.addRow(rowLabel(tr("Default tax rate (%)"), this), taxRate_);
    // Waits for the end of editing, because commitTaxRate rewrites the field and would disturb a
    // number that is still being typed.
    connect(taxRate_, &QLineEdit::editingFinished, this, &MerchantForm::commitTaxRate);

    usually_ = new QComboBox(this);
    usually_->addItem(tr("Not set"));
    usually_->addItem(tr("Business"), true);
    usually_->addItem(tr("Personal"), false);
    form.addRow(rowLabel(tr("Usually"), this), usually_);
    // Index 0 clears the value, 1 stores true and 2 stores false. The handler goes by position and
    // not by item data, so the order of the items has to match this and the reverse mapping in
    // showValues.
    connect(usually_, &QComboBox::activated, this, [this](int index) {
        savingBinding<std::optional<bool>>(context_, [this](const std::optional<bool>& business) {
            merchant_->setDefaultIsBusiness(business);
        })(index == 0 ? std::nullopt : std::optional<bool>(index == 1));
    });

    receipts_ = ScreenStyle::plainLabel(QString(), this);
    receipts_->setFont(ScreenStyle::tabularDigits(receipts_->font()));
    form.addRow(rowLabel(tr("Receipts"), this), receipts_);
}

void MerchantForm::addBillRows(QFormLayout& form)
{
    form.addRow(sectionHeader(tr("Recurring bill"), this));
    repeats_ = new QComboBox(this);
    // The item data is the number of months between bills. chooseRepeats stores it as it is, and
    // showValues finds the item again by the same number, so the order of these items is free.
    repeats_->addItem(tr("Never"), qint64{0});
    repeats_->addItem(tr("Every month"), qint64{1});
    repeats_->addItem(tr("Every 3 months"), qint64{3});
    repeats_->addItem(tr("Every year"), qint64{12});
    form.addRow(rowLabel(tr("Repeats"), this), repeats_);
    connect(repeats_, &QComboBox::activated, this,
            [this](int index) { chooseRepeats(repeats_->itemData(index).toLongLong()); });

    firstBill_ = new QDateEdit(this);
    firstBill_->setCalendarPopup(true);
    form.addRow(rowLabel(tr("First bill"), this), firstBill_);
    // Unlike activated or clicked, this signal also follows a setDate from code, which is why
    // showValues blocks both date fields while it fills them.
    connect(firstBill_, &QDateEdit::userDateChanged, this, &MerchantForm::chooseFirstBill);
    stopped_ = new QCheckBox(tr("Stopped"), this);
    form.addRow(QString(), stopped_);
    connect(stopped_, &QCheckBox::clicked, this, &MerchantForm::setStopped);
    lastBillLabel_ = rowLabel(tr("Last bill"), this);
    lastBill_ = new QDateEdit(this);
    lastBill_->setCalendarPopup(true);
    form.addRow(lastBillLabel_, lastBill_);
    connect(lastBill_, &QDateEdit::userDateChanged, this, &MerchantForm::chooseLastBill);
    day_ = new QComboBox(this);
    day_->addItem(tr("End of the month"));
    for (int day = 1; day <= 31; ++day)
        day_->addItem(QString::number(day), day);
    form.addRow(rowLabel(tr("Usually arrives by day"), this), day_);
    // The position is the day itself: item 15 is day 15. Item 0, the end of the month, is stored
    // as no day.
    connect(day_, &QComboBox::activated, this, [this](int index) {
        savingBinding<std::optional<qint64>>(context_, [this](const std::optional<qint64>& day) {
            merchant_->setExpectedDay(day);
        })(index == 0 ? std::nullopt : std::optional<qint64>(index));
    });
    book_ = new QComboBox(this);
    book_->addItem(tr("None", "no book"));
    for (const auto& book : std::as_const(books_))
        book_->addItem(book->name(), book->id());
    form.addRow(rowLabel(tr("Book"), this), book_);
    connect(book_, &QComboBox::activated, this, [this](int index) {
        savingBinding<std::shared_ptr<core::Book>>(context_, [this](const auto& book) {
            merchant_->setDefaultBook(book);
        })(index > 0 ? books_.value(index - 1) : nullptr);
    });
}

MerchantForm::~MerchantForm()
{
    if (confirmation_)
        confirmation_->deleteLater();
}

// Asks whether the row would be seen if the form were, so the answer is right before the form is
// first shown. A plain isVisible() would be false until then. The two methods below work the same
// way.
bool MerchantForm::showsTaxID() const
{
    return taxID_->isVisibleTo(this);
}

bool MerchantForm::showsSchedule() const
{
    return firstBill_->isVisibleTo(this);
}

bool MerchantForm::showsLastBill() const
{
    return lastBill_->isVisibleTo(this);
}

// Brings every field except the name in line with the merchant and decides which rows appear. It
// runs after edits too, so it has to leave alone text that is being typed and must not set off the
// handlers that call it.
void MerchantForm::showValues()
{
    const Merchant& merchant = *merchant_;
    template_->setVisible(merchant.isPinned() && !merchant.isRecurring());
    // Outside the Greek region the row appears only while the merchant has an ID.
    const bool taxID = greek_ || !merchant.taxID().value_or(QString()).isEmpty();
    form_->setRowVisible(taxID_, taxID);
    // editTaxID calls this method after every keystroke. Setting equal text again would move the
    // cursor to the end, so it is set only when it differs.
    if (taxID_->text() != merchant.taxID().value_or(QString()))
        taxID_->setText(merchant.taxID().value_or(QString()));

    const auto category = merchant.defaultCategory();
    int categoryIndex = 0;
    // Without a category the loop does not run and "None" is shown. A category that is not in the
    // list shows as "None" as well, while the merchant keeps it. The comparison is of object
    // identity, not of names.
    for (qsizetype i = 0; category && i < categories_.size(); ++i) {
        if (categories_[i] == category)
            categoryIndex = static_cast<int>(i + 1);
    }
    category_->setCurrentIndex(categoryIndex);
    amount_->setAmount(merchant.defaultAmount());
    // While the field has the focus its text may not be a finished number, so it is left to
    // commitTaxRate.
    if (!taxRate_->hasFocus())
        taxRate_->setText(
            merchant.defaultTaxRate()
                ? foundation::formatDecimalNumber(*merchant.defaultTaxRate(), foundation::Locale::current())
                : QString());
    const auto business = merchant.defaultIsBusiness();
    usually_->setCurrentIndex(!business ? 0 : (*business ? 1 : 2));
    receipts_->setText(QString::number(merchant.receipts().size()));

    // An interval that is not offered, such as 2 months, gives -1, which leaves the box blank and
    // the stored value as it is.
    const int repeats = repeats_->findData(merchant.repeatMonths());
    repeats_->setCurrentIndex(repeats);
    for (QWidget* row : {static_cast<QWidget*>(firstBill_), static_cast<QWidget*>(stopped_),
                         static_cast<QWidget*>(day_), static_cast<QWidget*>(book_)})
        form_->setRowVisible(row, merchant.isRecurring());
    {
        // Without the blockers setDate would reach chooseFirstBill or chooseLastBill, which save
        // and call this method again. With no last bill that field keeps its earlier date, unseen,
        // because its row is hidden below.
        const QSignalBlocker first(firstBill_);
        firstBill_->setDate(dayOf(merchant.repeatsFrom().value_or(monthStart(foundation::Date::now()))));
        const QSignalBlocker last(lastBill_);
        if (merchant.repeatsUntil())
            lastBill_->setDate(dayOf(*merchant.repeatsUntil()));
    }
    stopped_->setChecked(merchant.repeatsUntil().has_value());
    form_->setRowVisible(lastBill_, merchant.isRecurring() && merchant.repeatsUntil().has_value());
    const auto expected = merchant.expectedDay();
    // Item and day number are equal, so 15 selects item 15. A missing day or one outside 1 to 31
    // shows as the end of the month.
    day_->setCurrentIndex(expected && *expected >= 1 && *expected <= 31 ? static_cast<int>(*expected) : 0);
    const auto book = merchant.defaultBook();
    int bookIndex = 0;
    for (qsizetype i = 0; book && i < books_.size(); ++i) {
        if (books_[i] == book)
            bookIndex = static_cast<int>(i + 1);
    }
    book_->setCurrentIndex(bookIndex);
    // Puts the list back in its tidy form, but not under the cursor: a comma just typed would
    // vanish, since it does not start a name yet.
    if (!otherNames_->hasFocus())
        otherNames_->setText(merchant.otherNames().join(QStringLiteral(", ")));
}

void MerchantForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A form that is hidden and shown again commits names as before.
    leaving_ = false;
}

void MerchantForm::hideEvent(QHideEvent* event)
{
    // Sent before the focus leaves a field of the hidden form.
    leaving_ = true;
    // DetailArea hides its old content before letting go of it, so the mark is set by the time the
    // focus change ends the editing. Only the name looks at the mark; a tax rate still in its
    // field is committed.
    QWidget::hideEvent(event);
}

void MerchantForm::commitMerchantName()
{
    // A name still in the field when the form goes is dropped.
    if (leaving_)
        return;
    // The same merge is on screen already (Return, then the focus moving to
    // the confirmation).
    if (confirmation_)
        return;
    const QString candidate = name_->text().trimmed();
    // Surrounding spaces do not count as a change. An emptied field gets the current name back, so
    // a merchant cannot lose its name here.
    if (candidate.isEmpty() || candidate == merchant_->name()) {
        name_->setText(merchant_->name());
        return;
    }
    // A failed lookup counts as no other merchant: the rename goes ahead.
    const auto other = core::LibraryActions::existingMerchant(candidate, merchant_, context_);
    if (other.ok() && *other) {
        askToMerge(*other);
        return;
    }
    renameOrMerge(candidate);
}

// Returns while the question is still open; the answer arrives through the buttons' signals. Until
// finished clears confirmation_, commitMerchantName does nothing, so one name is asked about once.
void MerchantForm::askToMerge(const std::shared_ptr<Merchant>& target)
{
    mergeTarget_ = target;
    auto* box = new QMessageBox(this);
    confirmation_ = box;
    // The box deletes itself when it closes, so the pointer in confirmation_ has to be cleared in
    // the finished handler.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Names are shown as typed, even when they contain characters such as < or & that rich text
    // would interpret.
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Merge into “%1”?").arg(target->name()));
    box->setInformativeText(tr("A merchant with this name already exists. Its receipts and the ones of “%1” "
                               "become one merchant, which remembers both names.")
                                .arg(merchant_->name()));
    ScreenStyle::showPlainTexts(*box);
    QPushButton* merge = box->addButton(tr("Merge"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(merge);
    box->setEscapeButton(cancel);
    // The box has closed (and let go of mergeTarget_) when its button's
    // clicked() reaches this form: the target is the one asked about.
    connect(merge, &QPushButton::clicked, this, [this, target] { renameOrMerge(target->name()); });
    // Escape arrives here too, as the box treats it as a click on its escape button.
    connect(cancel, &QPushButton::clicked, this, [this] { name_->setText(merchant_->name()); });
    connect(box, &QMessageBox::finished, this, [this] {
        mergeTarget_.reset();
        confirmation_ = nullptr;
    });
    box->open();
}

// Serves both the plain rename and the confirmed merge. On failure nothing is saved and the field
// keeps what was typed.
void MerchantForm::renameOrMerge(const QString& name)
{
    // Kept from before the call, since a rename changes the merchant itself and the names could
    // not be compared afterwards.
    const QString before = merchant_->name();
    auto result = core::VocabularyLists::renameOrMergeMerchant(merchant_, name, context_);
    if (!result.ok())
        return;
    // A different merchant in the result means that this one was merged into it; the same one, or
    // none, counts as not merged. The undo step gets a name only after a merge or when the name
    // really changed.
    const bool merged = result->merchant && result->merchant != merchant_;
    if (result->merchant && (merged || result->merchant->name() != before))
        nameUndoStep(context_, merged ? tr("Merge Merchants") : tr("Rename Merchant"));
    saveLibrary(context_);
    if (!merged) {
        name_->setText(merchant_->name());
        showValues();
        return;
    }
    // Comes last because the callback may replace this form, so nothing after it may touch a
    // member.
    if (onMerged_)
        onMerged_(result->merchant->id());
}

// Uses the call for several merchants with a list of one, whose schedule is looked up by merchant
// in choices. "Not a Bill" takes the same path with Schedule::never.
void MerchantForm::answerTemplate(Schedule schedule)
{
    core::RecurringBills::ScheduleChoices choices;
    choices.emplace(merchant_, schedule);
    core::RecurringBills::setSchedule({merchant_}, choices, foundation::Date::now(), calendar());
    saveLibrary(context_);
    showValues();
}

void MerchantForm::chooseRepeats(qint64 months)
{
    merchant_->setRepeatMonths(months);
    // A bill needs a month to count from, so a first choice starts it in the current month. Going
    // from monthly to yearly keeps the start already set, and "Never" leaves it in place too.
    if (months > 0 && !merchant_->repeatsFrom())
        merchant_->setRepeatsFrom(monthStart(foundation::Date::now()));
    saveLibrary(context_);
    showValues();
}

void MerchantForm::chooseFirstBill(const QDate& day)
{
    merchant_->setRepeatsFrom(monthStartOf(day));
    saveLibrary(context_);
    showValues();
}

void MerchantForm::setStopped(bool stopped)
{
    // Ticking the box on 17 May stores the start of May as the last bill, which chooseLastBill can
    // then move. Unticking removes the date, so ticking again starts from the month that is
    // current then.
    merchant_->setRepeatsUntil(stopped ? std::optional(monthStart(foundation::Date::now())) : std::nullopt);
    saveLibrary(context_);
    showValues();
}

void MerchantForm::chooseLastBill(const QDate& day)
{
    merchant_->setRepeatsUntil(monthStartOf(day));
    saveLibrary(context_);
    showValues();
}

// Splits at commas, strips spaces and tabs from both ends of each piece and drops what is empty
// then: "Acme, Acme Ltd ,, " gives "Acme" and "Acme Ltd". Spaces inside a name stay, the order is
// kept and a name given twice appears twice.
QStringList MerchantForm::otherNamesFromText(const QString& text)
{
    QStringList names;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && (piece[start] == u' ' || piece[start] == u'\t'))
            ++start;
        while (end > start && (piece[end - 1] == u' ' || piece[end - 1] == u'\t'))
            --end;
        if (end > start)
            names.append(piece.mid(start, end - start));
    }
    return names;
}

// Saves at every keystroke, so partly typed names are stored on the way. It does not call
// showValues, as no other row depends on these names.
void MerchantForm::editOtherNames(const QString& text)
{
    merchant_->setOtherNames(otherNamesFromText(text));
    saveLibrary(context_);
}

void MerchantForm::editTaxID(const QString& text)
{
    // As typed, not trimmed.
    merchant_->setTaxID(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    saveLibrary(context_);
    showValues();
}

// Empty text clears the rate, and saves only if there was one; text that parses is stored;
// anything else changes nothing. In each case the field is then rewritten from the merchant, so
// unreadable text gives way to the last stored rate and a valid one appears in the locale's
// format. Reading and writing have to use the same locale, or a decimal comma could change its
// meaning.
void MerchantForm::commitTaxRate()
{
    const QString text = taxRate_->text().trimmed();
    if (text.isEmpty()) {
        if (merchant_->defaultTaxRate()) {
            merchant_->setDefaultTaxRate(std::nullopt);
            saveLibrary(context_);
        }
    } else if (const auto rate =
                   foundation::parseDecimalNumberLeniently(text, foundation::Locale::current())) {
        merchant_->setDefaultTaxRate(*rate);
        saveLibrary(context_);
    }
    const auto rate = merchant_->defaultTaxRate();
    taxRate_->setText(rate ? foundation::formatDecimalNumber(*rate, foundation::Locale::current())
                           : QString());
}

} // namespace qb::ui
