#include "ListCellCommits.h"

#include "QBUI/Shared/DayText.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NumberText.h"

#include <QApplication>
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
    return amount ? core::MoneyInput::format(*amount, currencyCode, locale) : QString();
}

// The day as the list shows it, so that editing starts from the same text.
QString dateText(const std::optional<Date>& date, const Locale& locale, bool numeric)
{
    return date ? DayText::text(*date, numeric, locale, foundation::Calendar::current().timeZone())
                : QString();
}

// Localised standard order by name after the stored order.
std::vector<SortDescriptor> byOrderThenName()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

template <typename Model>
QList<std::shared_ptr<Model>> fetchAll(objectstore::ModelContext& context, std::vector<SortDescriptor> order)
{
    auto fetched = context.fetch<Model>(FetchDescriptor::of<Model>(std::nullopt, std::move(order)));
    return fetched.ok() ? *fetched : QList<std::shared_ptr<Model>>();
}

template <typename Model>
std::optional<QUuid> idOf(const std::shared_ptr<Model>& object)
{
    return object ? std::optional<QUuid>(object->id()) : std::nullopt;
}

// Typed dates are read against the current moment (a month and day alone
// fall in this year).
std::optional<Date> readDate(const QString& text, const Locale& locale)
{
    return ListColumn::parseDate(text, locale, Date::now());
}

// A typed amount, rounded to the currency's digits.
std::optional<Decimal> readAmount(const QString& text, const QString& currencyCode, const Locale& locale)
{
    const auto amount = core::MoneyInput::parse(text, locale);
    return amount ? std::optional(core::Money::rounded(*amount, currencyCode)) : std::nullopt;
}

// A cell that may be emptied: an empty text clears the value, any other is
// read; `readable` is false when it could not be read.
template <typename T>
struct Reading {
    bool readable = true;
    std::optional<T> value;
};

template <typename T, typename Read>
Reading<T> readOptional(const QString& text, Read read)
{
    if (text.isEmpty())
        return {};
    std::optional<T> value = read(text);
    return {value.has_value(), value};
}

bool hasText(const std::shared_ptr<core::CustomFieldValue>& value)
{
    return value && value->text();
}

} // namespace

ListCellCommits::ListCellCommits(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
    , refuse_([] { QApplication::beep(); })
{}

void ListCellCommits::reloadVocabulary()
{
    auto cards = core::PaymentCards::allCards(model_.mainContext());
    cards_ = cards.ok() ? *cards : QList<std::shared_ptr<core::PaymentCard>>();
    customFields_.clear();
    auto fields = core::CustomFields::allFields(model_.mainContext());
    if (fields.ok()) {
        for (const auto& field : *fields) {
            if (!field->isArchived())
                customFields_.append(field);
        }
    }
}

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
    if (!merchantOffer_)
        return;
    merchantOffer_.reset();
    Q_EMIT merchantOfferChanged();
}

bool ListCellCommits::refuse()
{
    if (refuse_)
        refuse_();
    return false;
}

QString ListCellCommits::trimmedCommit(const QString& text)
{
    return text.trimmed();
}

bool ListCellCommits::offersChoice(bool isArchived, const QUuid& id, const std::optional<QUuid>& receiptsOwn)
{
    return !isArchived || receiptsOwn == id;
}

std::optional<ListCellCommits::TextEditor>
ListCellCommits::textEditor(const ListColumn& column, const Receipt& receipt, const Locale& locale) const
{
    const Qt::Alignment natural = Qt::AlignLeading;
    const Qt::Alignment right = Qt::AlignRight;
    const bool numeric = DayText::numeric(model_.defaults());
    switch (column.kind()) {
    case Kind::merchant:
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
        if (!field)
            return std::nullopt;
        const auto value = core::CustomFields::valueOf(*field, receipt);
        switch (field->kind()) {
        case CustomFieldKind::text:
            return TextEditor{value ? value->text().value_or(QString()) : QString(), natural};
        case CustomFieldKind::number: {
            const auto number = value ? value->number() : std::nullopt;
            return TextEditor{number ? foundation::formatDecimalNumber(*number, locale) : QString(), right};
        }
        case CustomFieldKind::money:
            return TextEditor{
                amountText(value ? value->number() : std::nullopt, receipt.currencyCode(), locale), right};
        case CustomFieldKind::date:
            return TextEditor{dateText(value ? value->date() : std::nullopt, locale, numeric), natural};
        case CustomFieldKind::checkbox:
        case CustomFieldKind::choice:
            return std::nullopt;
        }
        return std::nullopt;
    }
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

bool ListCellCommits::commitText(const ListColumn& column, const std::shared_ptr<Receipt>& receipt,
                                 const QString& text, const Locale& locale)
{
    const QString trimmed = trimmedCommit(text);
    switch (column.kind()) {
    case Kind::merchant:
        return commitMerchant(receipt, trimmed);
    case Kind::tax:
        return commitTax(*receipt, trimmed, locale);
    case Kind::notes:
        return commitNotes(*receipt, trimmed);
    case Kind::total:
        return commitTotal(*receipt, trimmed, locale);
    case Kind::date:
        return commitPurchaseDate(*receipt, trimmed, locale);
    case Kind::payBy:
        return commitOptionalDate(*receipt, OptionalDate::payBy, trimmed, locale);
    case Kind::warrantyUntil:
        return commitOptionalDate(*receipt, OptionalDate::warrantyUntil, trimmed, locale);
    case Kind::returnBy:
        return commitOptionalDate(*receipt, OptionalDate::returnBy, trimmed, locale);
    case Kind::custom: {
        const auto field = customField(column.customField());
        if (!field)
            return false;
        switch (field->kind()) {
        case CustomFieldKind::text:
            return commitCustomText(field, receipt, trimmed);
        case CustomFieldKind::number:
            return commitCustomNumber(field, receipt, trimmed, locale);
        case CustomFieldKind::money:
            return commitCustomMoney(field, receipt, trimmed, locale);
        case CustomFieldKind::date:
            return commitCustomDate(field, receipt, trimmed, locale);
        case CustomFieldKind::checkbox:
        case CustomFieldKind::choice:
            return false;
        }
        return false;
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

bool ListCellCommits::commitMerchant(const std::shared_ptr<Receipt>& receipt, const QString& text)
{
    model_.setMerchantName(text, receipt);
    return true;
}

bool ListCellCommits::commitTotal(Receipt& receipt, const QString& text, const Locale& locale)
{
    // The total is never cleared from the list.
    const auto amount = text.isEmpty() ? std::nullopt : readAmount(text, receipt.currencyCode(), locale);
    if (!amount)
        return refuse();
    receipt.setTotal(*amount);
    model_.scheduleSave();
    return true;
}

bool ListCellCommits::commitTax(Receipt& receipt, const QString& text, const Locale& locale)
{
    const auto tax = readOptional<Decimal>(
        text, [&](const QString& typed) { return readAmount(typed, receipt.currencyCode(), locale); });
    if (!tax.readable)
        return refuse();
    receipt.setTaxAmountEntered(tax.value);
    model_.scheduleSave();
    return true;
}

bool ListCellCommits::commitNotes(Receipt& receipt, const QString& text)
{
    receipt.setNotes(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    model_.scheduleSave();
    return true;
}

bool ListCellCommits::commitPurchaseDate(Receipt& receipt, const QString& text, const Locale& locale)
{
    // An empty text reads as no date and is refused too: the purchase date
    // is never cleared from the list.
    const auto date = readDate(text, locale);
    if (!date)
        return refuse();
    receipt.setPurchaseDate(*date);
    model_.scheduleSave();
    return true;
}

bool ListCellCommits::commitOptionalDate(Receipt& receipt, OptionalDate attribute, const QString& text,
                                         const Locale& locale)
{
    const auto read = readOptional<Date>(text, [&](const QString& typed) { return readDate(typed, locale); });
    if (!read.readable)
        return refuse();
    const std::optional<Date>& date = read.value;
    switch (attribute) {
    case OptionalDate::payBy:
        receipt.setPayBy(date);
        break;
    case OptionalDate::warrantyUntil:
        receipt.setWarrantyUntil(date);
        break;
    case OptionalDate::returnBy:
        receipt.setReturnBy(date);
        break;
    }
    model_.scheduleSave();
    return true;
}

bool ListCellCommits::editCustom(const std::shared_ptr<core::CustomField>& field,
                                 const std::shared_ptr<Receipt>& receipt,
                                 const std::function<void(core::CustomFieldValue&)>& edit)
{
    core::CustomFields::editValue(field, receipt, model_.mainContext(), edit);
    model_.scheduleSave();
    return true;
}

bool ListCellCommits::commitCustomText(const std::shared_ptr<core::CustomField>& field,
                                       const std::shared_ptr<Receipt>& receipt, const QString& text)
{
    const std::optional<QString> stored = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    return editCustom(field, receipt, [stored](core::CustomFieldValue& value) { value.setText(stored); });
}

bool ListCellCommits::commitCustomNumber(const std::shared_ptr<core::CustomField>& field,
                                         const std::shared_ptr<Receipt>& receipt, const QString& text,
                                         const Locale& locale)
{
    const auto number = readOptional<Decimal>(
        text, [&](const QString& typed) { return foundation::parseDecimalNumberLeniently(typed, locale); });
    if (!number.readable)
        return refuse();
    return editCustom(field, receipt,
                      [read = number.value](core::CustomFieldValue& value) { value.setNumber(read); });
}

bool ListCellCommits::commitCustomMoney(const std::shared_ptr<core::CustomField>& field,
                                        const std::shared_ptr<Receipt>& receipt, const QString& text,
                                        const Locale& locale)
{
    // Rounded for the receipt's currency; the value's own code is left alone.
    const auto amount = readOptional<Decimal>(
        text, [&](const QString& typed) { return readAmount(typed, receipt->currencyCode(), locale); });
    if (!amount.readable)
        return refuse();
    return editCustom(field, receipt,
                      [read = amount.value](core::CustomFieldValue& value) { value.setNumber(read); });
}

bool ListCellCommits::commitCustomDate(const std::shared_ptr<core::CustomField>& field,
                                       const std::shared_ptr<Receipt>& receipt, const QString& text,
                                       const Locale& locale)
{
    const auto date = readOptional<Date>(text, [&](const QString& typed) { return readDate(typed, locale); });
    if (!date.readable)
        return refuse();
    return editCustom(field, receipt,
                      [read = date.value](core::CustomFieldValue& value) { value.setDate(read); });
}

void ListCellCommits::chooseCategory(const std::shared_ptr<Receipt>& receipt,
                                     const std::shared_ptr<core::ReceiptCategory>& category)
{
    const bool differsFromDefault = model_.setCategory(category, receipt);
    const QString merchant = receipt->merchantName().value_or(QString()).trimmed();
    if (!differsFromDefault || !category || merchant.isEmpty())
        return;
    merchantOffer_ = MerchantOffer{receipt, MerchantDefaultOffer{category->name(), merchant}};
    Q_EMIT merchantOfferChanged();
}

void ListCellCommits::chooseBook(Receipt& receipt, const std::shared_ptr<core::Book>& book)
{
    receipt.setBook(book);
    model_.scheduleSave();
}

void ListCellCommits::choosePaymentMethod(Receipt& receipt, core::PaymentMethod method)
{
    // The card digits stay: choosing Card again brings the named card back.
    receipt.setPaymentMethod(method);
    model_.scheduleSave();
}

void ListCellCommits::chooseCard(Receipt& receipt, const core::PaymentCard& card)
{
    receipt.setPaymentMethod(core::PaymentMethod::card);
    receipt.setCardLastFour(card.lastFours().value(0));
    model_.scheduleSave();
}

void ListCellCommits::toggleTag(Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag)
{
    auto tags = receipt.tags();
    const auto sameTag = [&tag](const std::shared_ptr<core::ReceiptTag>& held) {
        return held->id() == tag->id();
    };
    if (std::any_of(tags.cbegin(), tags.cend(), sameTag))
        tags.removeIf(sameTag);
    else
        tags.append(tag);
    receipt.setTags(tags);
    model_.scheduleSave();
}

void ListCellCommits::chooseDocumentType(Receipt& receipt, const std::shared_ptr<core::DocumentType>& type)
{
    core::DocumentTypes::assignType(type, receipt);
    model_.scheduleSave();
}

void ListCellCommits::chooseCustomChoice(const std::shared_ptr<core::CustomField>& field,
                                         const std::shared_ptr<Receipt>& receipt,
                                         const std::optional<QString>& text)
{
    (void)editCustom(field, receipt, [text](core::CustomFieldValue& value) { value.setText(text); });
}

void ListCellCommits::toggleCustomCheckbox(const std::shared_ptr<core::CustomField>& field,
                                           const std::shared_ptr<Receipt>& receipt)
{
    const auto value = core::CustomFields::valueOf(*field, *receipt);
    const bool wasSet = value && value->flag() == true;
    core::CustomFields::editValue(field, receipt, model_.mainContext(),
                                  [wasSet](core::CustomFieldValue& edited) {
                                      edited.setFlag(wasSet ? std::nullopt : std::optional<bool>(true));
                                  });
    model_.scheduleSave();
}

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
    QPointer<ListCellCommits> self(this);
    const std::optional<QUuid> current = idOf(receipt->category());
    QList<ListMenuItem> items;
    items << ListMenuItem::choice(tr("None"), !current, [self, receipt] {
        if (self)
            self->chooseCategory(receipt, nullptr);
    });
    items << ListMenuItem::separator();
    for (const auto& category : fetchAll<core::ReceiptCategory>(model_.mainContext(), byOrderThenName())) {
        if (!offersChoice(category->isArchived(), category->id(), current))
            continue;
        items << ListMenuItem::choice(category->name(), current == category->id(), [self, receipt, category] {
            if (self)
                self->chooseCategory(receipt, category);
        });
    }
    return items;
}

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
                self->chooseBook(*receipt, book);
        });
    }
    return items;
}

QList<ListMenuItem> ListCellCommits::paidWithMenu(const std::shared_ptr<Receipt>& receipt)
{
    using core::PaymentMethod;
    QPointer<ListCellCommits> self(this);
    const PaymentMethod method = receipt->paymentMethod();
    const auto namedCard =
        method == PaymentMethod::card ? core::PaymentCards::card(receipt->cardLastFour(), cards_) : nullptr;
    QList<ListMenuItem> items;
    for (const PaymentMethod choice :
         {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::bankTransfer, PaymentMethod::other}) {
        const bool marked = method == choice && !(choice == PaymentMethod::card && namedCard);
        items << ListMenuItem::choice(StateTitles::paymentMethod(choice), marked, [self, receipt, choice] {
            if (self)
                self->choosePaymentMethod(*receipt, choice);
        });
    }
    QList<std::shared_ptr<core::PaymentCard>> numbered;
    for (const auto& card : cards_) {
        if (!card->lastFours().isEmpty())
            numbered.append(card);
    }
    if (!numbered.isEmpty()) {
        items << ListMenuItem::separator();
        for (const auto& card : numbered) {
            const bool marked = namedCard && namedCard->id() == card->id();
            items << ListMenuItem::choice(card->name(), marked, [self, receipt, card] {
                if (self)
                    self->chooseCard(*receipt, *card);
            });
        }
    }
    items << ListMenuItem::separator();
    items << ListMenuItem::choice(StateTitles::paymentMethod(PaymentMethod::unknown),
                                  method == PaymentMethod::unknown, [self, receipt] {
                                      if (self)
                                          self->choosePaymentMethod(*receipt, PaymentMethod::unknown);
                                  });
    return items;
}

QList<ListMenuItem> ListCellCommits::tagsMenu(const std::shared_ptr<Receipt>& receipt)
{
    QPointer<ListCellCommits> self(this);
    QSet<QUuid> held;
    for (const auto& tag : receipt->tags())
        held.insert(tag->id());
    QList<ListMenuItem> items;
    const std::vector<SortDescriptor> byName{
        SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
    for (const auto& tag : fetchAll<core::ReceiptTag>(model_.mainContext(), byName)) {
        items << ListMenuItem::choice(tag->name(), held.contains(tag->id()), [self, receipt, tag] {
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
    items << ListMenuItem::choice(tr("Default"), !current, [self, receipt] {
        if (self)
            self->chooseDocumentType(*receipt, nullptr);
    });
    items << ListMenuItem::separator();
    const std::vector<SortDescriptor> order{SortDescriptor{QStringLiteral("sortOrder"), true},
                                            SortDescriptor{QStringLiteral("createdAt"), true}};
    for (const auto& type : fetchAll<core::DocumentType>(model_.mainContext(), order)) {
        items << ListMenuItem::choice(type->name(), current == type->id(), [self, receipt, type] {
            if (self)
                self->chooseDocumentType(*receipt, type);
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
            self->chooseCustomChoice(field, receipt, std::nullopt);
    });
    items << ListMenuItem::separator();
    QStringList titles = field->choices();
    if (current && !titles.contains(*current))
        titles.append(*current);
    for (const QString& title : std::as_const(titles)) {
        items << ListMenuItem::choice(title, current == title, [self, field, receipt, title] {
            if (self)
                self->chooseCustomChoice(field, receipt, title);
        });
    }
    return items;
}

} // namespace qb::ui
