/*
 * Edits one reading rule in place: a control's handler writes its value into the rule, saves the
 * library and, where another control depends on it, calls showValues to bring the form back in
 * line with the rule. Applying the rule to receipts takes two steps. findMatches stores the
 * receipts in matches_ and opens a box that doesn't block, and the box's Update button runs
 * updateMatches on that stored list, so the receipts changed come from the search whose number was
 * shown.
 */
#include "RuleForm.h"

#include "ManagerPieces.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Reader/ReadingRules.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::ReadingRule;

namespace {

// Spaces and tabs only: a line break counts as text here.
bool blankOfSpaces(const QString& text)
{
    // An empty text is blank too, as the loop doesn't run. "  \t" is blank, while " a" and a lone
    // line break are not.
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

RuleForm::RuleForm(std::shared_ptr<ReadingRule> rule, objectstore::ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , rule_(std::move(rule))
    , context_(context)
    , target_(new QComboBox(this))
    , textLabel_(ScreenStyle::plainLabel(QString(), this))
    , text_(new QLineEdit(this))
    , merchant_(new QLineEdit(this))
    , category_(new QComboBox(this))
    , book_(new QComboBox(this))
    , enabled_(new QCheckBox(tr("On"), this))
    , apply_(new QPushButton(tr("Apply to Existing Receipts…"), this))
{
    using objectstore::FetchDescriptor;
    // If the fetch fails the list stays empty, and the picker offers nothing but "Don’t change".
    if (auto categories = context_.fetch<core::ReceiptCategory>(
            FetchDescriptor::of<core::ReceiptCategory>(std::nullopt, SheetSupport::sidebarOrder())))
        categories_ = *categories;
    // Archived categories are left out, but the one the rule holds.
    categories_.removeIf([this](const std::shared_ptr<core::ReceiptCategory>& category) {
        // Dropping the rule's own archived category would leave the picker unable to show what the
        // rule sets.
        return category->isArchived() && rule_->categoryID() != category->id();
    });
    if (auto books = context_.fetch<core::Book>(SheetSupport::sidebarQuery<core::Book>()))
        books_ = *books;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(8);
    // The positions matter: showValues and chooseTarget take 1 for the file name and 0 for the
    // text, so a reordering here must be made there too.
    target_->addItem(tr("The receipt’s text"), QStringLiteral("text"));
    target_->addItem(tr("The file’s name"), QStringLiteral("fileName"));
    form->addRow(ScreenStyle::plainLabel(tr("Look in"), this), target_);
    form->addRow(textLabel_, text_);
    form->addRow(ScreenStyle::plainLabel(tr("Set the merchant to"), this), merchant_);
    // This entry carries no id. Its data reads as a null QUuid, which chooseCategory turns into
    // "no category"; the first entry of the book picker works the same way.
    category_->addItem(tr("Don’t change"));
    for (const auto& category : std::as_const(categories_))
        category_->addItem(category->name(), category->id());
    form->addRow(ScreenStyle::plainLabel(tr("Set the category to"), this), category_);
    book_->addItem(tr("Don’t change"));
    for (const auto& book : std::as_const(books_))
        book_->addItem(book->name(), book->id());
    form->addRow(ScreenStyle::plainLabel(tr("Put it in the book"), this), book_);
    form->addRow(QString(), enabled_);
    column->addLayout(form);
    column->addWidget(captionLabel(
        tr("Upper and lower case and accents don’t matter. Rules run each time a receipt is read, and the "
           "merchant’s usual details are filled in too. Whether a rule’s merchant comes before a known "
           "merchant or the file’s name is set in Settings > Reading. Rules never change what you typed."),
        this));
    column->addSpacing(12);
    apply_->setAutoDefault(false);
    column->addWidget(apply_, 0, Qt::AlignLeft);
    column->addStretch(1);

    // activated, textEdited and clicked come from a person's action, not from setCurrentIndex,
    // setText or setChecked. That lets showValues fill the controls without calling the handlers
    // again and saving what was just read.
    connect(target_, &QComboBox::activated, this, &RuleForm::chooseTarget);
    connect(text_, &QLineEdit::textEdited, this, &RuleForm::editText);
    connect(merchant_, &QLineEdit::textEdited, this, &RuleForm::editMerchant);
    connect(category_, &QComboBox::activated, this, &RuleForm::chooseCategory);
    connect(book_, &QComboBox::activated, this, &RuleForm::chooseBook);
    connect(enabled_, &QCheckBox::clicked, this,
            savingBinding<bool>(context_, [this](const bool& on) { rule_->setIsEnabled(on); }));
    connect(apply_, &QPushButton::clicked, this, &RuleForm::findMatches);
    // The two text fields are filled here and not in showValues, which runs after each keystroke
    // in the text field: setText would throw the cursor to the end in the middle of typing.
    text_->setText(rule_->text());
    merchant_->setText(rule_->merchantName().value_or(QString()));
    showValues();
}

RuleForm::~RuleForm()
{
    // confirmation_ is null unless a box is still open, as closing the box clears it.
    if (confirmation_)
        confirmation_->deleteLater();
}

void RuleForm::showValues()
{
    const bool fileName = rule_->target() == ReadingRule::Target::fileName;
    target_->setCurrentIndex(fileName ? 1 : 0);
    textLabel_->setText(fileName ? tr("When the file name contains") : tr("When the text contains"));
    // A category or book no choice stands for shows no choice.
    const auto categoryID = rule_->categoryID();
    // findData gives -1 for an id that isn't listed, and index -1 leaves the picker blank. A rule
    // without a category gets index 0, "Don’t change".
    category_->setCurrentIndex(categoryID ? category_->findData(*categoryID) : 0);
    const auto bookID = rule_->bookID();
    book_->setCurrentIndex(bookID ? book_->findData(*bookID) : 0);
    enabled_->setChecked(rule_->isEnabled());
    // editText comes through here on each keystroke, so the button goes off as soon as the text is
    // cut down to nothing or to blanks.
    apply_->setEnabled(!blankOfSpaces(rule_->text()));
}

void RuleForm::chooseTarget(int index)
{
    // An index other than 1 counts as the text. showValues then changes the label beside the text
    // field to suit the target.
    rule_->setTarget(index == 1 ? ReadingRule::Target::fileName : ReadingRule::Target::text);
    saveLibrary(context_);
    showValues();
}

void RuleForm::editText(const QString& text)
{
    // As typed, not trimmed.
    savingBinding<QString>(context_, [this](const QString& value) { rule_->setText(value); })(text);
    showValues();
}

void RuleForm::editMerchant(const QString& text)
{
    // An emptied field stores no merchant instead of an empty name. Blanks are kept as typed, and
    // no other control depends on the merchant, so showValues isn't needed.
    rule_->setMerchantName(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    saveLibrary(context_);
}

void RuleForm::chooseCategory(int index)
{
    // "Don’t change" yields a null id here, stored below as no category.
    const QUuid id = category_->itemData(index).toUuid();
    savingBinding<std::optional<QUuid>>(context_, [this](const std::optional<QUuid>& value) {
        rule_->setCategoryID(value);
    })(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
    showValues();
}

void RuleForm::chooseBook(int index)
{
    const QUuid id = book_->itemData(index).toUuid();
    savingBinding<std::optional<QUuid>>(context_, [this](const std::optional<QUuid>& value) {
        rule_->setBookID(value);
    })(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
    showValues();
}

void RuleForm::findMatches()
{
    // A second search while the box is open would replace matches_ under the number the person is
    // looking at.
    if (confirmation_)
        return;
    // A failed search finds nothing.
    auto found = core::ReadingRules::matchingReceipts(*rule_, context_);
    matches_ = found.ok() ? *found : QList<std::shared_ptr<core::Receipt>>();
    const int count = static_cast<int>(matches_.size());
    auto* box = new QMessageBox(this);
    confirmation_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    if (count > 0) {
        box->setText(tr("Update %n receipts?", nullptr, count));
        box->setInformativeText(
            (rule_->target() == ReadingRule::Target::fileName
                 ? tr("Receipts whose file name contains “%1” get this rule’s merchant, category and book.")
                 : tr("Receipts whose text contains “%1” get this rule’s merchant, category and book."))
                .arg(rule_->text()));
        QPushButton* update = box->addButton(tr("Update"), QMessageBox::AcceptRole);
        box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(update);
        // Added only when there is something to update; the box for no matches has nothing but
        // Cancel.
        connect(update, &QPushButton::clicked, this, &RuleForm::updateMatches);
    } else {
        box->setText(tr("No receipts to change"));
        box->setInformativeText(
            tr("No receipt contains this text, or they already have this merchant, category and book."));
        box->addButton(QMessageBox::Cancel);
    }
    ScreenStyle::showPlainTexts(*box);
    // matches_ is left alone here, so updateMatches finds its list whether the button's click
    // arrives before or after the box has finished.
    connect(box, &QMessageBox::finished, this, [this] { confirmation_ = nullptr; });
    // open() returns at once; the answer arrives through the signals connected above.
    box->open();
}

void RuleForm::updateMatches()
{
    // Without matches nothing is saved and no undo step is named.
    if (matches_.isEmpty())
        return;
    for (const auto& receipt : std::as_const(matches_)) {
        // The box doesn't hold up the program, so a receipt may have been deleted since the
        // search; such a receipt is passed over and the rest are still updated.
        if (!receipt->isDeleted())
            core::ReadingRules::apply(*rule_, receipt, core::ReadingRules::Field::all, context_);
    }
    // The context may have no undo manager; the changes are then saved without a name for undoing
    // them.
    if (foundation::UndoManager* undo = context_.undoManager())
        undo->setActionName(tr("Apply Rule"));
    saveLibrary(context_);
}

} // namespace qb::ui
