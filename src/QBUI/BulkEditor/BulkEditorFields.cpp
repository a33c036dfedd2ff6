// The bulk editor's shared fields (merchant to reimbursement) and its Tags
// section.

#include "BulkEditor.h"
#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Sheets/NewCategorySheet.h"
#include "QBUI/Sheets/SheetSupport.h"
#include "QBUI/Toolbar/StateTitles.h"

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

template <typename Enum>
QVariant raw(const std::optional<Enum>& value)
{
    return value ? QVariant(static_cast<int>(*value)) : QVariant();
}

template <typename Enum>
std::optional<Enum> fromRaw(const QVariant& value)
{
    return value.isValid() ? std::optional(static_cast<Enum>(value.toInt())) : std::nullopt;
}

QComboBox* makePicker(const QString& name, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(8);
    return picker;
}

} // namespace

void BulkEditor::buildFields()
{
    QGroupBox* section = addSection();
    m_fieldsForm = new QFormLayout(section);

    m_merchant = new QLineEdit(section);
    m_merchant->setObjectName(QStringLiteral("bulkMerchant"));
    m_merchant->setPlaceholderText(tr("Keep"));
    connect(m_merchant, &QLineEdit::textEdited, this, [this](const QString& text) {
        stage([&text](core::BulkChange& change) {
            change.merchantName = text.isEmpty() ? std::nullopt : std::optional(text);
        });
    });
    m_fieldsForm->addRow(tr("Merchant"), m_merchant);

    m_category = makePicker(QStringLiteral("bulkCategory"), section);
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_category->itemData(index);
        if (value.isValid() && value.toUuid() == BulkEditorSupport::newCategoryChoiceID()) {
            createCategory();
            return;
        }
        stage(
            [&value](core::BulkChange& change) { change.categoryID = BulkEditorSupport::optionalID(value); });
    });
    m_fieldsForm->addRow(tr("Category"), m_category);

    m_book = makePicker(QStringLiteral("bulkBook"), section);
    connect(m_book, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_book->itemData(index);
        stage([&value](core::BulkChange& change) {
            change.bookID = value.isValid() ? std::optional(value.toUuid()) : std::nullopt;
        });
    });
    m_fieldsForm->addRow(tr("Book"), m_book);

    m_business = makePicker(QStringLiteral("bulkBusiness"), section);
    connect(m_business, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_business->itemData(index);
        stage([&value](core::BulkChange& change) {
            change.isBusiness = value.isValid() ? std::optional(value.toBool()) : std::nullopt;
        });
    });
    m_fieldsForm->addRow(tr("Business expense"), m_business);

    m_paidWith = makePicker(QStringLiteral("bulkPaidWith"), section);
    connect(m_paidWith, &QComboBox::activated, this, [this](int index) {
        const auto method = fromRaw<core::PaymentMethod>(m_paidWith->itemData(index));
        const bool cardShown = m_fieldsForm->isRowVisible(m_card);
        stage([&method, cardShown](core::BulkChange& change) {
            change.paymentMethod = method;
            // Digits belong to a card payment only.
            if (cardShown && method && *method != core::PaymentMethod::card)
                change.cardLastFour.reset();
        });
    });
    m_fieldsForm->addRow(tr("Paid with"), m_paidWith);

    m_card = makePicker(QStringLiteral("bulkCard"), section);
    connect(m_card, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_card->itemData(index);
        stage([&value](core::BulkChange& change) {
            if (!value.isValid()) {
                change.cardLastFour.reset();
                return;
            }
            change.cardLastFour = value.toString();
            change.paymentMethod = core::PaymentMethod::card;
        });
    });
    m_fieldsForm->addRow(tr("Card"), m_card);

    m_reimbursement = makePicker(QStringLiteral("bulkReimbursement"), section);
    connect(m_reimbursement, &QComboBox::activated, this, [this](int index) {
        const auto state = fromRaw<core::Reimbursement>(m_reimbursement->itemData(index));
        stage([&state](core::BulkChange& change) { change.reimbursement = state; });
    });
    m_fieldsForm->addRow(tr("Reimbursement"), m_reimbursement);
}

void BulkEditor::refreshFields()
{
    const core::BulkChange& change = m_model.bulkChange();
    auto& context = m_model.mainContext();

    const QString merchant = change.merchantName.value_or(QString());
    if (m_merchant->text() != merchant) {
        m_merchant->setText(merchant);
        // A long name shows from its start while the person is not typing.
        if (!m_merchant->hasFocus())
            m_merchant->setCursorPosition(0);
    }

    QList<Choice> categories{{tr("None"), QUuid()}};
    for (const auto& category : fetchAll<core::ReceiptCategory>(context, CategoryMenu::categoriesQuery()))
        categories.append({category->name(), category->id(),
                           SheetSupport::badgeIcon(category->symbolName(), category->colorHex())});
    QVariant category;
    if (change.categoryID)
        category = change.categoryID->value_or(QUuid());
    BulkEditorSupport::fillPicker(m_category, categories, category);
    {
        const QSignalBlocker quiet(m_category);
        m_category->insertSeparator(m_category->count());
        m_category->addItem(tr("New Category…"), BulkEditorSupport::newCategoryChoiceID());
    }

    // Every book, archived ones too: a receipt may be filed back into one.
    QList<Choice> books;
    for (const auto& book : fetchAll<core::Book>(
             context, FetchDescriptor::of<core::Book>(std::nullopt, SheetSupport::sidebarOrder())))
        books.append({book->name(), book->id()});
    BulkEditorSupport::fillPicker(m_book, books, change.bookID ? QVariant(*change.bookID) : QVariant());

    BulkEditorSupport::fillPicker(m_business, {{tr("Business"), true}, {tr("Personal"), false}},
                                  change.isBusiness ? QVariant(*change.isBusiness) : QVariant());

    QList<Choice> methods;
    for (const auto method :
         {core::PaymentMethod::cash, core::PaymentMethod::card, core::PaymentMethod::bankTransfer,
          core::PaymentMethod::other, core::PaymentMethod::unknown})
        methods.append({StateTitles::paymentMethod(method), static_cast<int>(method)});
    BulkEditorSupport::fillPicker(m_paidWith, methods, raw(change.paymentMethod));

    QList<Choice> cards;
    for (const auto& card : fetchAll<core::PaymentCard>(
             context,
             FetchDescriptor::of<core::PaymentCard>(
                 std::nullopt, {{QStringLiteral("sortOrder"), true}, {QStringLiteral("createdAt"), true}}))) {
        if (!card->lastFours().isEmpty())
            cards.append({card->name(), card->lastFours().first()});
    }
    BulkEditorSupport::fillPicker(m_card, cards,
                                  change.cardLastFour ? QVariant(*change.cardLastFour) : QVariant());

    const bool paidWithShown = !hiddenWithoutType().contains(QStringLiteral("paidWith"));
    m_fieldsForm->setRowVisible(m_paidWith, paidWithShown);
    m_fieldsForm->setRowVisible(m_card, paidWithShown && !cards.isEmpty());

    QList<Choice> reimbursements;
    for (const auto state :
         {core::Reimbursement::none, core::Reimbursement::pending, core::Reimbursement::reimbursed})
        reimbursements.append({StateTitles::reimbursement(state), static_cast<int>(state)});
    BulkEditorSupport::fillPicker(m_reimbursement, reimbursements, raw(change.reimbursement));
    m_fieldsForm->setRowVisible(m_reimbursement,
                                core::AppSettings::flag(core::Reimbursements::showsKey, m_model.defaults()));
}

void BulkEditor::createCategory()
{
    // The staged category stays as it was: the picker goes back to showing it.
    refreshFields();
    if (creatingCategory())
        return;
    m_categorySheet = NewCategorySheet::openOver(
        this, m_model,
        [this](const std::shared_ptr<core::ReceiptCategory>& made) {
            const QUuid id = made->id();
            stage([id](core::BulkChange& change) { change.categoryID = std::optional<QUuid>(id); });
        },
        [this] { refresh(); });
}

// --- Tags ----------------------------------------------------------------------

void BulkEditor::buildTags()
{
    m_tagsSection = addSection(tr("Tags"));
    m_tagsSection->setObjectName(QStringLiteral("bulkTags"));
    auto* column = new QVBoxLayout(m_tagsSection);
    m_tagRows = new QVBoxLayout;
    column->addLayout(m_tagRows);

    auto* menus = new QHBoxLayout;
    m_addTagMenu = new QPushButton(tr("Add Tag"), m_tagsSection);
    m_addTagMenu->setObjectName(QStringLiteral("bulkAddTag"));
    m_removeTagMenu = new QPushButton(tr("Remove Tag"), m_tagsSection);
    m_removeTagMenu->setObjectName(QStringLiteral("bulkRemoveTag"));
    menus->addWidget(m_addTagMenu);
    menus->addWidget(m_removeTagMenu);
    menus->addStretch(1);
    column->addLayout(menus);

    m_newTag = new QLineEdit(m_tagsSection);
    m_newTag->setObjectName(QStringLiteral("bulkNewTag"));
    m_newTag->setPlaceholderText(tr("Add a new tag"));
    m_newTag->setAccessibleName(tr("Add a new tag"));
    // Return and leaving the field both end the entry.
    connect(m_newTag, &QLineEdit::editingFinished, this, &BulkEditor::addNewTag);
    column->addWidget(m_newTag);
}

void BulkEditor::refreshTags()
{
    m_tagsSection->setVisible(!hiddenWithoutType().contains(QStringLiteral("tags")));
    const core::BulkChange& change = m_model.bulkChange();
    const auto tags = tagsByName(m_model.mainContext());

    BulkEditorSupport::clearRows(m_tagRows);
    for (const auto& tag : tags) {
        if (!change.addTagIDs.contains(tag->id()))
            continue;
        const QUuid id = tag->id();
        m_tagRows->addWidget(new PendingChangeRow(
            QStringLiteral("plus.circle"), tr("Add “%1”").arg(BulkEditorSupport::isolated(tag->name())),
            [this, id] { stage([id](core::BulkChange& pending) { pending.addTagIDs.remove(id); }); },
            m_tagsSection));
    }
    for (const auto& tag : tags) {
        if (!change.removeTagIDs.contains(tag->id()))
            continue;
        const QUuid id = tag->id();
        m_tagRows->addWidget(new PendingChangeRow(
            QStringLiteral("minus.circle"), tr("Remove “%1”").arg(BulkEditorSupport::isolated(tag->name())),
            [this, id] { stage([id](core::BulkChange& pending) { pending.removeTagIDs.remove(id); }); },
            m_tagsSection));
    }

    QSet<QUuid> carried;
    for (const auto& receipt : m_receipts) {
        for (const auto& tag : receipt->tags())
            carried.insert(tag->id());
    }
    // New menus each time: the old ones may be running the action that got here.
    QMenu* add = BulkEditorSupport::freshMenu(m_addTagMenu);
    QMenu* remove = BulkEditorSupport::freshMenu(m_removeTagMenu);
    for (const auto& tag : tags) {
        const QUuid id = tag->id();
        if (!change.addTagIDs.contains(id)) {
            add->addAction(SheetSupport::menuText(tag->name()), this, [this, id] {
                stage([id](core::BulkChange& pending) {
                    pending.removeTagIDs.remove(id);
                    pending.addTagIDs.insert(id);
                });
            });
        }
        if (carried.contains(id) && !change.removeTagIDs.contains(id)) {
            remove->addAction(SheetSupport::menuText(tag->name()), this, [this, id] {
                stage([id](core::BulkChange& pending) {
                    pending.addTagIDs.remove(id);
                    pending.removeTagIDs.insert(id);
                });
            });
        }
    }
    m_addTagMenu->setEnabled(!add->isEmpty());
    m_removeTagMenu->setEnabled(!remove->isEmpty());
}

void BulkEditor::addNewTag()
{
    const QString name = m_newTag->text().trimmed();
    if (name.isEmpty())
        return;
    auto tag = core::LibraryActions::findOrCreateTag(name, m_model.mainContext());
    if (!tag.ok() || !*tag)
        return;
    // Stored at once, so that the tag stays even when the change is never applied.
    (void)m_model.saveNow();
    const QUuid id = (*tag)->id();
    m_newTag->clear();
    stage([id](core::BulkChange& change) {
        change.removeTagIDs.remove(id);
        change.addTagIDs.insert(id);
    });
    refresh();
}

} // namespace qb::ui
