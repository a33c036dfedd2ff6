// The bulk editor's shared fields (merchant to reimbursement) and its Tags
// section.

#include "BulkEditor.h"
#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/Sheets/NewCategorySheet.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qb::ui {

using BulkEditorSupport::Choice;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

// A failed query is treated like an empty result, so the picker or menu simply has no stored
// entries to offer.
template <typename Model>
QList<std::shared_ptr<Model>> fetchAll(objectstore::ModelContext& context, const FetchDescriptor& query)
{
    auto found = context.fetch<Model>(query);
    return found.ok() ? *found : QList<std::shared_ptr<Model>>();
}

QList<std::shared_ptr<core::ReceiptTag>> tagsByName(objectstore::ModelContext& context)
{
    return fetchAll<core::ReceiptTag>(
        context,
        FetchDescriptor::of<core::ReceiptTag>(std::nullopt, {SortDescriptor{QStringLiteral("name"), true}}));
}

// Turns a staged enum into picker data, with an invalid QVariant for Keep. The number must be made
// just as in the item data, by a cast to int, or the picker could not find the staged entry.
template <typename Enum>
QVariant raw(const std::optional<Enum>& value)
{
    return value ? QVariant(static_cast<int>(*value)) : QVariant();
}

// The way back from raw(): PaymentMethod::card goes into the item data as its int and comes out as
// the same value. The validity test matters because toInt() on an invalid QVariant gives 0, which
// would pass for a real enum value.
template <typename Enum>
std::optional<Enum> fromRaw(const QVariant& value)
{
    return value.isValid() ? std::optional(static_cast<Enum>(value.toInt())) : std::nullopt;
}

// The size hint comes from eight characters plus an icon instead of the longest entry, so a long
// category or book name does not widen the inspector.
QComboBox* makePicker(const QString& name, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(8);
    return picker;
}

} // namespace

// Each handler turns the picked entry into an edit for stage(). Most of these edits capture the
// handler's locals by reference, so stage() has to run them before it returns and must not store
// them.
void BulkEditor::buildFields()
{
    QGroupBox* section = addSection();
    fieldsForm_ = new QFormLayout(section);

    merchant_ = new QLineEdit(section);
    merchant_->setObjectName(QStringLiteral("bulkMerchant"));
    merchant_->setPlaceholderText(tr("Keep"));
    // `textEdited` reports typing only, not setText(), so refreshFields() can write the staged
    // name back without staging it again.
    connect(merchant_, &QLineEdit::textEdited, this, [this](const QString& text) {
        stage([&text](core::BulkChange& change) {
            // An emptied field goes back to Keep. It does not stage an empty merchant name.
            change.merchantName = text.isEmpty() ? std::nullopt : std::optional(text);
        });
    });
    fieldsForm_->addRow(tr("Merchant"), merchant_);

    category_ = makePicker(QStringLiteral("bulkCategory"), section);
    connect(category_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = category_->itemData(index);
        // "New Category…" is a command among the choices. It returns before staging, so its marker
        // ID does not end up in the change as a category.
        if (value.isValid() && value.toUuid() == BulkEditorSupport::newCategoryChoiceID()) {
            createCategory();
            return;
        }
        stage(
            [&value](core::BulkChange& change) { change.categoryID = BulkEditorSupport::optionalID(value); });
    });
    fieldsForm_->addRow(tr("Category"), category_);

    book_ = makePicker(QStringLiteral("bulkBook"), section);
    connect(book_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = book_->itemData(index);
        stage([&value](core::BulkChange& change) {
            // A book has two cases only, Keep or a book. There is no None as there is for the
            // category.
            change.bookID = value.isValid() ? std::optional(value.toUuid()) : std::nullopt;
        });
    });
    fieldsForm_->addRow(tr("Book"), book_);

    business_ = makePicker(QStringLiteral("bulkBusiness"), section);
    connect(business_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = business_->itemData(index);
        stage([&value](core::BulkChange& change) {
            // An invalid QVariant reads as false, so without the validity test picking Keep would
            // stage Personal.
            change.isBusiness = value.isValid() ? std::optional(value.toBool()) : std::nullopt;
        });
    });
    fieldsForm_->addRow(tr("Business expense"), business_);

    paidWith_ = makePicker(QStringLiteral("bulkPaidWith"), section);
    connect(paidWith_, &QComboBox::activated, this, [this](int index) {
        const auto method = fromRaw<core::PaymentMethod>(paidWith_->itemData(index));
        // Read before staging, because a staged change leads to a refresh that sets the rows'
        // visibility again.
        const bool cardShown = fieldsForm_->isRowVisible(card_);
        // With the Card row shown and digits 1234 staged, picking Cash drops the digits. Picking
        // Card or Keep leaves them, and so does any method while the Card row is hidden.
        stage([&method, cardShown](core::BulkChange& change) {
            change.paymentMethod = method;
            // Digits belong to a card payment only.
            if (cardShown && method && *method != core::PaymentMethod::card)
                change.cardLastFour.reset();
        });
    });
    fieldsForm_->addRow(tr("Paid with"), paidWith_);

    card_ = makePicker(QStringLiteral("bulkCard"), section);
    connect(card_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = card_->itemData(index);
        stage([&value](core::BulkChange& change) {
            if (!value.isValid()) {
                // Back to Keep clears the digits only; a payment method staged along with the card
                // stays staged.
                change.cardLastFour.reset();
                return;
            }
            change.cardLastFour = value.toString();
            // Digits imply a card payment, so the method is staged with them and the two cannot
            // contradict each other.
            change.paymentMethod = core::PaymentMethod::card;
        });
    });
    fieldsForm_->addRow(tr("Card"), card_);

    reimbursement_ = makePicker(QStringLiteral("bulkReimbursement"), section);
    connect(reimbursement_, &QComboBox::activated, this, [this](int index) {
        const auto state = fromRaw<core::Reimbursement>(reimbursement_->itemData(index));
        stage([&state](core::BulkChange& change) { change.reimbursement = state; });
    });
    fieldsForm_->addRow(tr("Reimbursement"), reimbursement_);
}

// Fills the controls from the pending change and the library. It runs after every staged edit,
// also while the person is typing, so it must leave an unchanged merchant field alone.
void BulkEditor::refreshFields()
{
    const core::BulkChange& change = model_.bulkChange();
    auto& context = model_.mainContext();

    const QString merchant = change.merchantName.value_or(QString());
    // setText() moves the cursor to the end and clears the field's undo history. Skipping it when
    // the text already matches lets the person type in the middle of a name.
    if (merchant_->text() != merchant) {
        merchant_->setText(merchant);
        // A long name shows from its start while the person is not typing.
        if (!merchant_->hasFocus())
            merchant_->setCursorPosition(0);
    }

    QList<Choice> categories{{tr("None"), QUuid()}};
    for (const auto& category : fetchAll<core::ReceiptCategory>(context, CategoryMenu::categoriesQuery()))
        categories.append({category->name(), category->id(),
                           SheetSupport::badgeIcon(category->symbolName(), category->colorHex())});
    // As with the document type there are three cases: left invalid it shows Keep, a null ID shows
    // None, and a staged ID shows that category.
    QVariant category;
    if (change.categoryID)
        category = change.categoryID->value_or(QUuid());
    BulkEditorSupport::fillPicker(category_, categories, category);
    {
        // Added after fillPicker(), so that the separator and the command stand below the real
        // choices. The blocker keeps these insertions from sending signals.
        const QSignalBlocker quiet(category_);
        category_->insertSeparator(category_->count());
        category_->addItem(tr("New Category…"), BulkEditorSupport::newCategoryChoiceID());
    }

    // Every book, archived ones too: a receipt may be filed back into one.
    QList<Choice> books;
    for (const auto& book : fetchAll<core::Book>(
             context, FetchDescriptor::of<core::Book>(std::nullopt, SheetSupport::sidebarOrder())))
        books.append({book->name(), book->id()});
    BulkEditorSupport::fillPicker(book_, books, change.bookID ? QVariant(*change.bookID) : QVariant());

    BulkEditorSupport::fillPicker(business_, {{tr("Business"), true}, {tr("Personal"), false}},
                                  change.isBusiness ? QVariant(*change.isBusiness) : QVariant());

    QList<Choice> methods;
    for (const auto method :
         {core::PaymentMethod::cash, core::PaymentMethod::card, core::PaymentMethod::bankTransfer,
          core::PaymentMethod::other, core::PaymentMethod::unknown})
        methods.append({StateTitles::paymentMethod(method), static_cast<int>(method)});
    BulkEditorSupport::fillPicker(paidWith_, methods, raw(change.paymentMethod));

    QList<Choice> cards;
    for (const auto& card : fetchAll<core::PaymentCard>(
             context,
             FetchDescriptor::of<core::PaymentCard>(
                 std::nullopt, {{QStringLiteral("sortOrder"), true}, {QStringLiteral("createdAt"), true}}))) {
        // The last four digits are the item data, so a card without any cannot be offered. A card
        // with several is staged by its first: one with 1234 and 5678 gives 1234.
        if (!card->lastFours().isEmpty())
            cards.append({card->name(), card->lastFours().first()});
    }
    BulkEditorSupport::fillPicker(card_, cards,
                                  change.cardLastFour ? QVariant(*change.cardLastFour) : QVariant());

    const bool paidWithShown = !hiddenWithoutType().contains(QStringLiteral("paidWith"));
    fieldsForm_->setRowVisible(paidWith_, paidWithShown);
    // The Card row needs the Paid with row and at least one card with digits. Hiding a row does
    // not change what is staged for it.
    fieldsForm_->setRowVisible(card_, paidWithShown && !cards.isEmpty());

    QList<Choice> reimbursements;
    for (const auto state :
         {core::Reimbursement::none, core::Reimbursement::pending, core::Reimbursement::reimbursed})
        reimbursements.append({StateTitles::reimbursement(state), static_cast<int>(state)});
    BulkEditorSupport::fillPicker(reimbursement_, reimbursements, raw(change.reimbursement));
    // The picker is filled even while the setting hides it, so it is right as soon as the row is
    // shown.
    fieldsForm_->setRowVisible(reimbursement_,
                               core::AppSettings::flag(core::Reimbursements::showsKey, model_.defaults()));
}

// Opens the sheet over the editor; once a category is made, the first callback stages it through
// the same path as a picked one.
void BulkEditor::createCategory()
{
    // The staged category stays as it was: the picker goes back to showing it.
    refreshFields();
    // The check comes after the refresh on purpose: picking the command again while the sheet is
    // open must still reset the picker, but must not open a second sheet.
    if (creatingCategory())
        return;
    categorySheet_ = NewCategorySheet::openOver(
        this, model_,
        [this](const std::shared_ptr<core::ReceiptCategory>& made) {
            const QUuid id = made->id();
            // The explicit inner optional marks this as a chosen category, apart from None, where
            // the inner one is empty.
            stage([id](core::BulkChange& change) { change.categoryID = std::optional<QUuid>(id); });
        },
        [this] { refresh(); });
}

// --- Tags ----------------------------------------------------------------------

void BulkEditor::buildTags()
{
    tagsSection_ = addSection(tr("Tags"));
    tagsSection_->setObjectName(QStringLiteral("bulkTags"));
    auto* column = new QVBoxLayout(tagsSection_);
    // Holds only the pending rows, so refreshTags() can clear them without touching the menus and
    // the entry field.
    tagRows_ = new QVBoxLayout;
    column->addLayout(tagRows_);

    auto* menus = new QHBoxLayout;
    addTagMenu_ = new QPushButton(tr("Add Tag"), tagsSection_);
    addTagMenu_->setObjectName(QStringLiteral("bulkAddTag"));
    removeTagMenu_ = new QPushButton(tr("Remove Tag"), tagsSection_);
    removeTagMenu_->setObjectName(QStringLiteral("bulkRemoveTag"));
    menus->addWidget(addTagMenu_);
    menus->addWidget(removeTagMenu_);
    menus->addStretch(1);
    column->addLayout(menus);

    newTag_ = new QLineEdit(tagsSection_);
    newTag_->setObjectName(QStringLiteral("bulkNewTag"));
    newTag_->setPlaceholderText(tr("Add a new tag"));
    newTag_->setAccessibleName(tr("Add a new tag"));
    // Return and leaving the field both end the entry.
    connect(newTag_, &QLineEdit::editingFinished, this, &BulkEditor::addNewTag);
    column->addWidget(newTag_);
}

// Draws the staged additions, then the staged removals, each in the order of the tag query, and
// builds both menus from what is left to choose.
void BulkEditor::refreshTags()
{
    tagsSection_->setVisible(!hiddenWithoutType().contains(QStringLiteral("tags")));
    const core::BulkChange& change = model_.bulkChange();
    const auto tags = tagsByName(model_.mainContext());

    BulkEditorSupport::clearRows(tagRows_);
    for (const auto& tag : tags) {
        // The loop runs over stored tags, so a staged ID whose tag is no longer in the library
        // gets no row.
        if (!change.addTagIDs.contains(tag->id()))
            continue;
        const QUuid id = tag->id();
        tagRows_->addWidget(new PendingChangeRow(
            QStringLiteral("plus.circle"), tr("Add “%1”").arg(BulkEditorSupport::isolated(tag->name())),
            [this, id] { stage([id](core::BulkChange& pending) { pending.addTagIDs.remove(id); }); },
            tagsSection_));
    }
    for (const auto& tag : tags) {
        if (!change.removeTagIDs.contains(tag->id()))
            continue;
        const QUuid id = tag->id();
        tagRows_->addWidget(new PendingChangeRow(
            QStringLiteral("minus.circle"), tr("Remove “%1”").arg(BulkEditorSupport::isolated(tag->name())),
            [this, id] { stage([id](core::BulkChange& pending) { pending.removeTagIDs.remove(id); }); },
            tagsSection_));
    }

    // The union of the tags on all chosen receipts. With Food and Travel on one receipt and Food
    // on another, Remove Tag offers both, though only one receipt has Travel.
    QSet<QUuid> carried;
    for (const auto& receipt : receipts_) {
        for (const auto& tag : receipt->tags())
            carried.insert(tag->id());
    }
    // New menus each time: the old ones may be running the action that got here.
    QMenu* add = BulkEditorSupport::freshMenu(addTagMenu_);
    QMenu* remove = BulkEditorSupport::freshMenu(removeTagMenu_);
    for (const auto& tag : tags) {
        const QUuid id = tag->id();
        // A tag the receipts already carry is still offered, since others in the selection may
        // lack it.
        if (!change.addTagIDs.contains(id)) {
            add->addAction(menuText(tag->name()), this, [this, id] {
                stage([id](core::BulkChange& pending) {
                    // Leaving the opposite set first means a tag is staged for adding or for
                    // removing, not both; the last choice counts.
                    pending.removeTagIDs.remove(id);
                    pending.addTagIDs.insert(id);
                });
            });
        }
        if (carried.contains(id) && !change.removeTagIDs.contains(id)) {
            remove->addAction(menuText(tag->name()), this, [this, id] {
                stage([id](core::BulkChange& pending) {
                    pending.addTagIDs.remove(id);
                    pending.removeTagIDs.insert(id);
                });
            });
        }
    }
    addTagMenu_->setEnabled(!add->isEmpty());
    removeTagMenu_->setEnabled(!remove->isEmpty());
}

void BulkEditor::addNewTag()
{
    const QString name = newTag_->text().trimmed();
    // Leaving the untouched field also ends an entry, so an empty name is ordinary here and does
    // nothing.
    if (name.isEmpty())
        return;
    auto tag = core::LibraryActions::findOrCreateTag(name, model_.mainContext());
    // On failure the typed name stays in the field for another try, and nothing is staged.
    if (!tag.ok() || !*tag)
        return;
    // Stored at once, so that the tag stays even when the change is never applied.
    (void)model_.saveNow();
    const QUuid id = (*tag)->id();
    // Cleared before staging and refreshing: if the field then reports the end of an entry again,
    // for instance when it loses focus after Return, the empty name stops it above.
    newTag_->clear();
    stage([id](core::BulkChange& change) {
        change.removeTagIDs.remove(id);
        change.addTagIDs.insert(id);
    });
    // Fetches the tags again, so that a newly made one is in the list and gets its pending row.
    refresh();
}

} // namespace qb::ui
