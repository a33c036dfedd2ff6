/*
 * Turns a receipt table column into what its cell can do: start a text edit, commit typed text, or
 * offer a menu of choices. A switch on the column's kind sends it either to textEditor() and later
 * commitText(), or to menuItems() and one of the menu builders; a custom column can go either way,
 * depending on its field's kind. Changes to a receipt pass through edits_, while this object
 * itself holds just the card list, the custom field list and one pending merchant offer. Both
 * lists are empty until reloadVocabulary() or the setters fill them, and custom columns do nothing
 * until then. Menu actions run after their builder has returned, so they own what they need and
 * hold this object weakly.
 */
#include "ListCellCommits.h"

#include "FilingVocabulary.h"

#include "QBUI/Shared/DayText.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NumberText.h"

#include <QCoreApplication>
#include <QPointer>

namespace qb::ui {

using core::CustomFieldKind;
using core::Receipt;
using foundation::Date;
using foundation::Decimal;
using foundation::Locale;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;
using Kind = ListColumn::Kind;

namespace {

QString amountText(const std::optional<Decimal>& amount, const QString& currencyCode, const Locale& locale)
{
    // Tests whether an amount is present, not its value: a stored zero is formatted as an amount,
    // while no amount gives an empty editor.
    return amount ? core::MoneyInput::format(*amount, currencyCode, locale) : QString();
}

// The day as the list shows it, so that editing starts from the same text.
QString dateText(const std::optional<Date>& date, const Locale& locale, bool numeric)
{
    // The time zone is read at each call, because which day an instant falls on depends on it.
    return date ? DayText::text(*date, numeric, locale, foundation::Calendar::current().timeZone())
                : QString();
}

// Localised standard order by name after the stored order.
std::vector<SortDescriptor> byOrderThenName()
{
    // The name decides only between entries with the same sortOrder: two books both at 3 are
    // listed by name, whatever their names are compared with a book at 4.
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

// Fetches all objects of one model type, without a filter, in the given order. A failed fetch
// looks the same as an empty library, so a menu built from it shows only its fixed entries.
template <typename Model>
QList<std::shared_ptr<Model>> fetchAll(objectstore::ModelContext& context, std::vector<SortDescriptor> order)
{
    auto fetched = context.fetch<Model>(FetchDescriptor::of<Model>(std::nullopt, std::move(order)));
    return fetched.ok() ? *fetched : QList<std::shared_ptr<Model>>();
}

// None for a null object, so that "nothing chosen" can be compared with ids directly: an empty
// optional equals no id.
template <typename Model>
std::optional<QUuid> idOf(const std::shared_ptr<Model>& object)
{
    return object ? std::optional<QUuid>(object->id()) : std::nullopt;
}

// Asks whether a text is stored at all; a stored empty text still counts.
bool hasText(const std::shared_ptr<core::CustomFieldValue>& value)
{
    return value && value->text();
}

} // namespace

// The edits work on the same model as this object. Nothing is loaded here, so the owner has to
// fill the cards and custom fields before custom columns and named cards can appear.
ListCellCommits::ListCellCommits(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
    , edits_(model)
{}

// Replaces both lists and emits no signal, so whoever shows them has to refresh by itself.
void ListCellCommits::reloadVocabulary()
{
    auto& vocabulary = FilingVocabulary::of(model_);
    cards_ = vocabulary.cards();
    customFields_.clear();
    for (const auto& field : vocabulary.customFields()) {
        // Leaving archived fields out here is what closes them to editing: customField() then
        // finds nothing, and textEditor(), commitText() and menuItems() each treat that as a
        // column with nothing to offer.
        if (!field->isArchived())
            customFields_.append(field);
    }
}

// Null when the id is not among the loaded fields, so callers must check the result before using
// it.
std::shared_ptr<core::CustomField> ListCellCommits::customField(const QUuid& id) const
{
    for (const auto& field : customFields_) {
        if (field->id() == id)
            return field;
    }
    return nullptr;
}

void ListCellCommits::clearMerchantOffer()
{
    // Returning early keeps the signal for real changes.
    if (!merchantOffer_)
        return;
    // Reset before the signal, so that a slot reading merchantOffer() already sees none.
    merchantOffer_.reset();
    Q_EMIT merchantOfferChanged();
}

QString ListCellCommits::trimmedCommit(const QString& text)
{
    // Only the ends are trimmed; spacing inside stays. "  Blue  Door " becomes "Blue  Door".
    return text.trimmed();
}

bool ListCellCommits::offersChoice(bool isArchived, const QUuid& id, const std::optional<QUuid>& receiptsOwn)
{
    // An archived entry stays listed for the receipt that already uses it, so its menu can still
    // show the current value. With no current value the comparison is false, and the archived
    // entry is left out.
    return !isArchived || receiptsOwn == id;
}

std::optional<ListCellCommits::TextEditor>
ListCellCommits::textEditor(const ListColumn& column, const Receipt& receipt, const Locale& locale) const
{
    const Qt::Alignment natural = Qt::AlignLeading;
    const Qt::Alignment right = Qt::AlignRight;
    // Read once for all the date columns, so built-in and custom dates follow the same setting.
    const bool numeric = DayText::numeric(model_.defaults());
    switch (column.kind()) {
    case Kind::merchant:
        // The only column that sets completesMerchants; the others keep its default of false.
        return TextEditor{receipt.merchantName().value_or(QString()), natural, true};
    case Kind::tax:
        return TextEditor{amountText(receipt.taxAmountEntered(), receipt.currencyCode(), locale), right};
    case Kind::notes:
        return TextEditor{receipt.notes().value_or(QString()), natural};
    case Kind::total:
        return TextEditor{amountText(receipt.total(), receipt.currencyCode(), locale), right};
    case Kind::date:
        return TextEditor{dateText(receipt.purchaseDate(), locale, numeric), natural};
    case Kind::payBy:
        return TextEditor{dateText(receipt.payBy(), locale, numeric), natural};
    case Kind::warrantyUntil:
        return TextEditor{dateText(receipt.warrantyUntil(), locale, numeric), natural};
    case Kind::returnBy:
        return TextEditor{dateText(receipt.returnBy(), locale, numeric), natural};
    case Kind::custom: {
        const auto field = customField(column.customField());
        // An archived or unknown field, or lists not yet loaded: the cell gets no editor.
        if (!field)
            return std::nullopt;
        // May be null when the receipt has no value for this field, which is why each case below
        // checks it and starts with an empty text.
        const auto value = core::CustomFields::valueOf(*field, receipt);
        switch (field->kind()) {
        case CustomFieldKind::text:
            return TextEditor{value ? value->text().value_or(QString()) : QString(), natural};
        case CustomFieldKind::number: {
            const auto number = value ? value->number() : std::nullopt;
            return TextEditor{number ? foundation::formatDecimalNumber(*number, locale) : QString(), right};
        }
        case CustomFieldKind::money:
            // The value supplies only a number, so the amount is written in the receipt's own
            // currency.
            return TextEditor{
                amountText(value ? value->number() : std::nullopt, receipt.currencyCode(), locale), right};
        case CustomFieldKind::date:
            return TextEditor{dateText(value ? value->date() : std::nullopt, locale, numeric), natural};
        // These two are not typed: a checkbox is changed by toggleCustomCheckbox(), a choice
        // through choiceMenu().
        case CustomFieldKind::checkbox:
        case CustomFieldKind::choice:
            return std::nullopt;
        }
        return std::nullopt;
    }
    // Listed one by one instead of under a default, so that a compiler can warn when a new kind is
    // added and not handled here.
    case Kind::category:
    case Kind::book:
    case Kind::paidWith:
    case Kind::tags:
    case Kind::documentType:
    case Kind::other:
        break;
    }
    return std::nullopt;
}

// The receipt must not be null, as the built-in fields dereference it. Any outcome other than
// refused returns true, so true does not by itself mean that the receipt changed.
bool ListCellCommits::commitText(const ListColumn& column, const std::shared_ptr<Receipt>& receipt,
                                 const QString& text, const Locale& locale)
{
    using Outcome = ReceiptEdits::Outcome;
    const QString trimmed = trimmedCommit(text);
    const auto commit = [&](EditedField field) {
        return edits_.commitText(field, *receipt, trimmed, locale) != Outcome::refused;
    };
    switch (column.kind()) {
    case Kind::merchant:
        // The merchant name has its own edit instead of going through the field rule lambda, and
        // it takes the shared pointer.
        return edits_.setMerchantName(trimmed, receipt) != Outcome::refused;
    case Kind::tax:
        return commit(EditedField::tax);
    case Kind::notes:
        return commit(EditedField::notes);
    case Kind::total:
        return commit(EditedField::total);
    case Kind::date:
        return commit(EditedField::purchaseDate);
    case Kind::payBy:
        return commit(EditedField::payBy);
    case Kind::warrantyUntil:
        return commit(EditedField::warrantyUntil);
    case Kind::returnBy:
        return commit(EditedField::returnBy);
    case Kind::custom: {
        const auto field = customField(column.customField());
        // Mirrors textEditor(): the field kinds that get no editor there accept no text here. The
        // same false is returned as for a refused text.
        if (!field || field->kind() == CustomFieldKind::checkbox || field->kind() == CustomFieldKind::choice)
            return false;
        return edits_.commitCustomText(field, receipt, trimmed, locale) != Outcome::refused;
    }
    case Kind::category:
    case Kind::book:
    case Kind::paidWith:
    case Kind::tags:
    case Kind::documentType:
    case Kind::other:
        break;
    }
    return false;
}

void ListCellCommits::chooseCategory(const std::shared_ptr<Receipt>& receipt,
                                     const std::shared_ptr<core::ReceiptCategory>& category)
{
    // The category is set first, whatever follows; the checks below decide only whether an offer
    // is raised.
    const bool differsFromDefault = edits_.setCategory(category, receipt);
    const QString merchant = receipt->merchantName().value_or(QString()).trimmed();
    // Clearing the category never raises an offer, nor does a merchant name of nothing but white
    // space. An offer already pending is left as it is.
    if (!differsFromDefault || !category || merchant.isEmpty())
        return;
    // Replaces an earlier offer, if any. The names are copied as text, while the receipt is kept
    // alive by its shared pointer until the offer is cleared or replaced.
    merchantOffer_ = MerchantOffer{receipt, MerchantDefaultOffer{category->name(), merchant}};
    Q_EMIT merchantOfferChanged();
}

void ListCellCommits::toggleTag(Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag)
{
    edits_.toggleTag(receipt, tag);
}

void ListCellCommits::toggleCustomCheckbox(const std::shared_ptr<core::CustomField>& field,
                                           const std::shared_ptr<Receipt>& receipt)
{
    edits_.toggleCustomCheckbox(field, receipt);
}

// Builds the menu anew at each call, so check marks show the receipt as it was at that moment; ask
// again after an edit instead of keeping the items.
QList<ListMenuItem> ListCellCommits::menuItems(const ListColumn& column,
                                               const std::shared_ptr<Receipt>& receipt)
{
    switch (column.kind()) {
    case Kind::category:
        return categoryMenu(receipt);
    case Kind::book:
        return bookMenu(receipt);
    case Kind::paidWith:
        return paidWithMenu(receipt);
    case Kind::tags:
        return tagsMenu(receipt);
    case Kind::documentType:
        return typeMenu(receipt);
    case Kind::custom: {
        const auto field = customField(column.customField());
        // Other custom kinds have no menu; text, number, money and date fields are typed, and a
        // checkbox is toggled.
        if (field && field->kind() == CustomFieldKind::choice)
            return choiceMenu(field, receipt);
        return {};
    }
    default:
        return {};
    }
}

QList<ListMenuItem> ListCellCommits::categoryMenu(const std::shared_ptr<Receipt>& receipt)
{
    // Becomes null when this object is destroyed, so an action run after that does nothing. The
    // receipt and category are captured as shared pointers and stay valid for as long as the item
    // exists.
    QPointer<ListCellCommits> self(this);
    const std::optional<QUuid> current = idOf(receipt->category());
    QList<ListMenuItem> items;
    items << ListMenuItem::choice(tr("None", "no category"), !current, [self, receipt] {
        if (self)
            self->chooseCategory(receipt, nullptr);
    });
    items << ListMenuItem::separator();
    for (const auto& category : fetchAll<core::ReceiptCategory>(model_.mainContext(), byOrderThenName())) {
        if (!offersChoice(category->isArchived(), category->id(), current))
            continue;
        items << ListMenuItem::choice(category->name(), current == category->id(), [self, receipt, category] {
            // Goes through chooseCategory() and not straight to edits_, since that is where the
            // merchant offer is raised.
            if (self)
                self->chooseCategory(receipt, category);
        });
    }
    return items;
}

// Has no "None" entry: a receipt can be moved to another book here, but not taken out of its book.
QList<ListMenuItem> ListCellCommits::bookMenu(const std::shared_ptr<Receipt>& receipt)
{
    QPointer<ListCellCommits> self(this);
    const std::optional<QUuid> current = idOf(receipt->book());
    QList<ListMenuItem> items;
    for (const auto& book : fetchAll<core::Book>(model_.mainContext(), byOrderThenName())) {
        if (!offersChoice(book->isArchived(), book->id(), current))
            continue;
        items << ListMenuItem::choice(book->name(), current == book->id(), [self, receipt, book] {
            if (self)
                self->edits_.setBook(*receipt, book);
        });
    }
    return items;
}

QList<ListMenuItem> ListCellCommits::paidWithMenu(const std::shared_ptr<Receipt>& receipt)
{
    using core::PaymentMethod;
    QPointer<ListCellCommits> self(this);
    const PaymentMethod method = receipt->paymentMethod();
    // Looked up only for card payments, so digits left on a receipt paid in another way cannot
    // mark a card.
    const auto namedCard =
        method == PaymentMethod::card ? core::PaymentCards::card(receipt->cardLastFour(), cards_) : nullptr;
    QList<ListMenuItem> items;
    for (const PaymentMethod choice :
         {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::bankTransfer, PaymentMethod::other}) {
        // Exactly one entry should stand for a card payment. If the receipt's last four digits
        // match a loaded card, that card is marked below and the general card entry is not; if
        // they match none, the general entry is marked.
        const bool marked = method == choice && !(choice == PaymentMethod::card && namedCard);
        items << ListMenuItem::choice(StateTitles::paymentMethod(choice), marked, [self, receipt, choice] {
            if (self)
                self->edits_.setPaymentMethod(*receipt, choice);
        });
    }
    QList<std::shared_ptr<core::PaymentCard>> numbered;
    for (const auto& card : cards_) {
        // A receipt is tied to a card through its last four digits, so a card without digits could
        // not be recognised afterwards and is not offered.
        if (!card->lastFours().isEmpty())
            numbered.append(card);
    }
    // Checked first so that no empty section appears between two separators.
    if (!numbered.isEmpty()) {
        items << ListMenuItem::separator();
        for (const auto& card : numbered) {
            const bool marked = namedCard && namedCard->id() == card->id();
            items << ListMenuItem::choice(card->name(), marked, [self, receipt, card] {
                if (self)
                    self->edits_.setCard(*receipt, *card);
            });
        }
    }
    items << ListMenuItem::separator();
    items << ListMenuItem::choice(StateTitles::paymentMethod(PaymentMethod::unknown),
                                  method == PaymentMethod::unknown, [self, receipt] {
                                      if (self)
                                          self->edits_.setPaymentMethod(*receipt, PaymentMethod::unknown);
                                  });
    return items;
}

QList<ListMenuItem> ListCellCommits::tagsMenu(const std::shared_ptr<Receipt>& receipt)
{
    QPointer<ListCellCommits> self(this);
    // Ids are collected once, so marking each tag is a set lookup and does not depend on both
    // sides sharing the same object.
    QSet<QUuid> held;
    for (const auto& tag : receipt->tags())
        held.insert(tag->id());
    QList<ListMenuItem> items;
    const std::vector<SortDescriptor> byName{
        SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
    for (const auto& tag : fetchAll<core::ReceiptTag>(model_.mainContext(), byName)) {
        items << ListMenuItem::choice(tag->name(), held.contains(tag->id()), [self, receipt, tag] {
            // Several tags can be marked at once; choosing a marked one goes through the same
            // toggle as choosing an unmarked one.
            if (self)
                self->toggleTag(*receipt, tag);
        });
    }
    return items;
}

QList<ListMenuItem> ListCellCommits::typeMenu(const std::shared_ptr<Receipt>& receipt)
{
    QPointer<ListCellCommits> self(this);
    const std::optional<QUuid> current = idOf(receipt->documentType());
    QList<ListMenuItem> items;
    // Stands for no stored type: it is marked when the receipt has none, and choosing it sets
    // null.
    items << ListMenuItem::choice(tr("Default"), !current, [self, receipt] {
        if (self)
            self->edits_.setDocumentType(*receipt, nullptr);
    });
    items << ListMenuItem::separator();
    const std::vector<SortDescriptor> order{SortDescriptor{QStringLiteral("sortOrder"), true},
                                            SortDescriptor{QStringLiteral("createdAt"), true}};
    // Types are listed without an archive check, unlike categories and books.
    for (const auto& type : fetchAll<core::DocumentType>(model_.mainContext(), order)) {
        items << ListMenuItem::choice(type->name(), current == type->id(), [self, receipt, type] {
            if (self)
                self->edits_.setDocumentType(*receipt, type);
        });
    }
    return items;
}

QList<ListMenuItem> ListCellCommits::choiceMenu(const std::shared_ptr<core::CustomField>& field,
                                                const std::shared_ptr<Receipt>& receipt)
{
    QPointer<ListCellCommits> self(this);
    const auto value = core::CustomFields::valueOf(*field, *receipt);
    const std::optional<QString> current = hasText(value) ? value->text() : std::nullopt;
    QList<ListMenuItem> items;
    items << ListMenuItem::choice(tr("None"), !current, [self, field, receipt] {
        if (self)
            self->edits_.chooseCustomChoice(field, receipt, std::nullopt);
    });
    items << ListMenuItem::separator();
    // A copy, so adding to it below leaves the field's own choices alone.
    QStringList titles = field->choices();
    // Keeps a stored title visible after it has left the field's choices. With choices A and B and
    // a stored C, the menu reads None, A, B, C with C marked; without this step nothing would be
    // marked.
    if (current && !titles.contains(*current))
        titles.append(*current);
    // Iterating as const keeps the implicitly shared Qt list from detaching into a needless copy.
    for (const QString& title : std::as_const(titles)) {
        items << ListMenuItem::choice(title, current == title, [self, field, receipt, title] {
            if (self)
                self->edits_.chooseCustomChoice(field, receipt, title);
        });
    }
    return items;
}

} // namespace qb::ui
