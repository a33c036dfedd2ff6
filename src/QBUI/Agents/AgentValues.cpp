/*
 * Turns the JSON values of an agent's request into changes to a receipt, in two phases.
 * parseValues() checks the keys, settles the currency and has parseValue() make one change per
 * key; each change holds its checked value and a function to run later. A value that is refused
 * throws AgentFailure in this phase, while no receipt is involved yet. applyChanges() then runs
 * the changes on a receipt in an order that lets given values win over defaults from the merchant
 * and the book.
 */
#include "AgentValues.h"

#include "AgentFailure.h"
#include "AgentReaders.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"
#include "QBCore/Vocabulary/MerchantLinks.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "QBExtraction/Reading/ReceiptRules.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qb::ui::AgentCommands {

using foundation::JsonValue;
using Type = foundation::JsonValue::Type;
using ReceiptPointer = std::shared_ptr<core::Receipt>;

namespace {

// The keys in the order of the catalogue's field help, built on first use. This order matters
// beyond the error text: parseValues() walks it, so it is also the order in which changes are made
// and later applied.
const QStringList& valueKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const auto& [key, help] : agent::AgentCatalog::fieldHelp())
            list << key;
        return list;
    }();
    return keys;
}

ReceiptValueChange change(const QString& key, std::function<void(const ReceiptPointer&, LibraryModel&)> apply)
{
    return ReceiptValueChange{key, std::move(apply)};
}

// A text field: null and blank clear it.
ReceiptValueChange textChange(const QString& key, const JsonValue& value,
                              void (core::Receipt::*setter)(const std::optional<QString>&))
{
    // Read here and not inside the function below, so a bad value is refused while parsing. The
    // function captures only the finished text and the setter.
    const std::optional<QString> text = textValue(value, key);
    return change(
        key, [text, setter](const ReceiptPointer& receipt, LibraryModel&) { ((*receipt).*setter)(text); });
}

ReceiptValueChange dayChange(const QString& key, const JsonValue& value,
                             void (core::Receipt::*setter)(const std::optional<foundation::Date>&))
{
    // Stays empty for null, and the setter then clears the day. Anything else has to get through
    // dateValue().
    std::optional<foundation::Date> date;
    if (!value.isNull())
        date = dateValue(value, key);
    return change(
        key, [date, setter](const ReceiptPointer& receipt, LibraryModel&) { ((*receipt).*setter)(date); });
}

// `currency` is the one the request ends up with, not necessarily the receipt's present one, since
// the same request may change it. Null skips the reading and clears the amount.
ReceiptValueChange amountChange(const QString& key, const JsonValue& value, const QString& currency,
                                void (core::Receipt::*setter)(const std::optional<foundation::Decimal>&))
{
    std::optional<foundation::Decimal> amount;
    if (!value.isNull())
        amount = moneyValue(value, key, currency);
    return change(key, [amount, setter](const ReceiptPointer& receipt, LibraryModel&) {
        ((*receipt).*setter)(amount);
    });
}

std::shared_ptr<core::Folder> plainFolder(const QString& text, LibraryModel& model)
{
    auto folder = folderNamed(text, model);
    // Filter data marks a smart folder. Its content comes from its rules, so a receipt can't be
    // put there by hand.
    if (folder->filterData())
        throw AgentFailure{
            QStringLiteral("“%1” is a smart folder, which fills itself by its rules.").arg(folder->name())};
    return folder;
}

// What a "custom" value does to one field.
struct CustomEdit {
    std::shared_ptr<core::CustomField> field;
    // Tells customChange() to set a currency code beside the number. The code isn't fixed here,
    // because it comes from the receipt the edit is applied to.
    bool isMoney = false;
    core::CustomFields::Edit edit;
};

// One custom field's edit, the value checked against the field's kind.
CustomEdit customEdit(const std::shared_ptr<core::CustomField>& field, const QString& key,
                      const JsonValue& entry, const QString& currency)
{
    const QString name = field->name();
    CustomEdit edit{field, false, {}};
    switch (field->kind()) {
    case core::CustomFieldKind::text: {
        const auto text = textValue(entry, key);
        edit.edit = [text](core::CustomFieldValue& v) { v.setText(text); };
        break;
    }
    case core::CustomFieldKind::choice: {
        const auto text = textValue(entry, key);
        // Compared exactly, case included: with the choices “Work” and “Home”, “work” is refused.
        // Without a text the check is skipped and the field is cleared.
        if (text && !field->choices().contains(*text)) {
            // The three texts go into one arg() call, which fills all places in a single pass.
            // Chained calls would also replace a “%2” that happens to stand in the agent's text.
            throw AgentFailure{QStringLiteral("“%1” isn't a choice of “%2”. The choices are: %3.")
                                   .arg(*text, name, field->choices().join(QStringLiteral(", ")))};
        }
        edit.edit = [text](core::CustomFieldValue& v) { v.setText(text); };
        break;
    }
    case core::CustomFieldKind::number: {
        std::optional<foundation::Decimal> number;
        if (!entry.isNull()) {
            number = numberValue(entry);
            // A parsed NaN is refused like an unreadable value, so it never reaches the field.
            // Null doesn't come here: it leaves `number` empty, which clears the field.
            if (!number || number->isNaN())
                throw AgentFailure{
                    QStringLiteral("“%1” holds a number, not “%2”.").arg(name, valueText(entry))};
        }
        edit.edit = [number](core::CustomFieldValue& v) { v.setNumber(number); };
        break;
    }
    case core::CustomFieldKind::money: {
        std::optional<foundation::Decimal> number;
        if (!entry.isNull())
            number = moneyValue(entry, key, currency);
        edit.isMoney = true;
        edit.edit = [number](core::CustomFieldValue& v) { v.setNumber(number); };
        break;
    }
    case core::CustomFieldKind::date: {
        std::optional<foundation::Date> date;
        if (!entry.isNull())
            date = dateValue(entry, key);
        edit.edit = [date](core::CustomFieldValue& v) { v.setDate(date); };
        break;
    }
    case core::CustomFieldKind::checkbox: {
        // Three states: true, false, and empty for null, which unsets the box instead of unticking
        // it.
        std::optional<bool> flag;
        if (!entry.isNull())
            flag = flagValue(entry, key);
        edit.edit = [flag](core::CustomFieldValue& v) { v.setFlag(flag); };
        break;
    }
    }
    return edit;
}

ReceiptValueChange customChange(const JsonValue& value, const QString& currency, LibraryModel& model)
{
    if (value.type() != Type::object)
        throw AgentFailure{QStringLiteral("“custom” needs an object of custom field name to value.")};
    auto fetched = core::CustomFields::allFields(model.mainContext());
    if (!fetched)
        throw AgentFailure{fetched.error().description()};
    const QList<std::shared_ptr<core::CustomField>> fields = std::move(*fetched);
    // Filled in the order of `fields`, because the index findByNameOrID() returns for `items` is
    // used to pick from `fields`. Skipping or sorting entries in one list alone would edit the
    // wrong field.
    QList<NamedItem> items;
    for (const auto& field : fields)
        items.append({field->id(), field->name()});

    // Sorted by key so that the outcome doesn't depend on the object's own order: with bad values
    // under both “B” and “A”, the failure is about “A”. When a name and an ID mean the same field,
    // both edits are kept and the one sorted later is applied last.
    std::vector<JsonValue::Member> entries(value.object().begin(), value.object().end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<CustomEdit> edits;
    for (const auto& [key, entry] : entries) {
        const auto field = fields.at(
            findByNameOrID(key, items, QStringLiteral("custom field"), QStringLiteral("custom fields")));
        edits.append(customEdit(field, key, entry, currency));
    }
    // The edits are captured by value, with shared pointers to their fields, since the local lists
    // are gone by the time this runs.
    return change(QStringLiteral("custom"), [edits](const ReceiptPointer& receipt, LibraryModel& model) {
        for (const CustomEdit& entry : edits) {
            core::CustomFields::editValue(
                entry.field, receipt, model.mainContext(), [&entry, &receipt](core::CustomFieldValue& v) {
                    entry.edit(v);
                    // Runs after the edit, so it sees the new number: an amount gets the receipt's
                    // currency, a cleared one loses its code. The currency is read only now, and
                    // as “custom” is the last key, a “currency” in the same request has already
                    // been applied.
                    if (entry.isMoney)
                        v.setCurrencyCode(v.number() ? std::optional<QString>(receipt->currencyCode())
                                                     : std::nullopt);
                });
        }
    });
}

} // namespace

namespace {

// The texts and the days of the receipt.
std::optional<ReceiptValueChange> textOrDayChange(const QString& key, const JsonValue& value)
{
    using R = core::Receipt;
    if (key == u"merchant")
        return textChange(key, value, &R::setMerchantName);
    if (key == u"tax_id")
        return textChange(key, value, &R::setMerchantTaxID);
    if (key == u"date")
        return dayChange(key, value, &R::setPurchaseDate);
    if (key == u"document_number")
        return textChange(key, value, &R::setDocumentNumber);
    if (key == u"reference")
        return textChange(key, value, &R::setExternalReference);
    if (key == u"notes")
        return textChange(key, value, &R::setNotes);
    if (key == u"warranty_until")
        return dayChange(key, value, &R::setWarrantyUntil);
    if (key == u"return_by")
        return dayChange(key, value, &R::setReturnBy);
    if (key == u"pay_by")
        return dayChange(key, value, &R::setPayBy);
    // Nothing means only that the key isn't in this group, and parseValue() goes on to the next. A
    // bad value under a known key throws instead, so the two can't be confused. The other groups
    // work the same way.
    return std::nullopt;
}

// Where the receipt is filed: its type, book, category, tags and folders.
std::optional<ReceiptValueChange> filingChange(const QString& key, const JsonValue& value,
                                               LibraryModel& model)
{
    if (key == u"document_type") {
        // Stays null for a JSON null, which is then assigned as having no type; “book” and
        // “category” below clear in the same way.
        std::shared_ptr<core::DocumentType> type;
        if (!value.isNull())
            type = documentTypeNamed(nameOrID(value, key), model);
        return change(key, [type](const ReceiptPointer& receipt, LibraryModel&) {
            core::DocumentTypes::assignType(type, *receipt);
        });
    }
    if (key == u"book") {
        std::shared_ptr<core::Book> book;
        if (!value.isNull())
            book = bookNamed(nameOrID(value, key), model);
        return change(key, [book](const ReceiptPointer& receipt, LibraryModel&) { receipt->setBook(book); });
    }
    if (key == u"category") {
        std::shared_ptr<core::ReceiptCategory> category;
        if (!value.isNull())
            category = categoryNamed(nameOrID(value, key), model);
        return change(key, [category](const ReceiptPointer& receipt, LibraryModel&) {
            receipt->setCategory(category);
            // The business flag follows the new category, so it has to be synced after
            // setCategory(). If the request also gives “business”, the change that comes later in
            // the catalogue's order decides the flag.
            receipt->syncBusinessFlagWithCategory();
        });
    }
    if (key == u"business") {
        const bool flag = flagValue(value, key);
        return change(key,
                      [flag](const ReceiptPointer& receipt, LibraryModel&) { receipt->setIsBusiness(flag); });
    }
    if (key == u"tags") {
        if (value.type() != Type::array)
            throw AgentFailure{QStringLiteral("“tags” needs an array of names.")};
        // Only the names are kept while parsing. Looking a tag up may create it, and a request
        // refused for a later value must not leave new tags behind.
        QStringList names;
        for (const JsonValue& element : value.array()) {
            if (element.type() == Type::string)
                names << element.toString();
        }
        return change(key, [names](const ReceiptPointer& receipt, LibraryModel& model) {
            QList<std::shared_ptr<core::ReceiptTag>> tags;
            for (const QString& name : names) {
                auto tag = core::LibraryActions::findOrCreateTag(name, model.mainContext());
                // A tag that can't be found or created is left out without failing the request,
                // and two names that lead to the same tag add it once. The list replaces the
                // receipt's tags, so an empty array removes them all.
                if (tag && *tag && !tags.contains(*tag))
                    tags.append(*tag);
            }
            receipt->setTags(tags);
        });
    }
    if (key == u"folders") {
        if (value.type() != Type::array)
            throw AgentFailure{QStringLiteral("“folders” needs an array of names or IDs.")};
        // Looked up while parsing, unlike tags: nothing is created here, and a smart folder has to
        // refuse the request before anything is applied. The list becomes the receipt's whole set
        // of folders, so folders to keep must be named too.
        QList<std::shared_ptr<core::Folder>> folders;
        for (const JsonValue& element : value.array()) {
            if (element.type() == Type::string)
                folders.append(plainFolder(element.toString(), model));
        }
        return change(
            key, [folders](const ReceiptPointer& receipt, LibraryModel&) { receipt->setFolders(folders); });
    }
    return std::nullopt;
}

// The amounts, the currency and the payment.
std::optional<ReceiptValueChange> moneyChange(const QString& key, const JsonValue& value,
                                              const QString& currency)
{
    using R = core::Receipt;
    if (key == u"total") {
        // There is no branch for null as with “tax_amount” and “tip”: null goes to moneyValue()
        // like any other value.
        const foundation::Decimal total = moneyValue(value, key, currency);
        return change(key,
                      [total](const ReceiptPointer& receipt, LibraryModel&) { receipt->setTotal(total); });
    }
    // The value itself isn't looked at here. parseValues() has already checked it and passed its
    // upper-case form as `currency`, so “eur” is stored as “EUR”.
    if (key == u"currency") {
        return change(key, [currency](const ReceiptPointer& receipt, LibraryModel&) {
            receipt->setCurrencyCode(currency);
        });
    }
    if (key == u"tax_rate") {
        std::optional<foundation::Decimal> rate;
        if (!value.isNull()) {
            rate = numberValue(value);
            // Both ends are allowed, and the number is a percent, not a fraction: 20 means 20 %,
            // while 0.2 is accepted as a fifth of one percent.
            if (!rate || rate->isNaN() || *rate < foundation::Decimal(0) ||
                *rate > foundation::Decimal(100)) {
                throw AgentFailure{
                    QStringLiteral("“tax_rate” is a percent from 0 to 100, not “%1”.").arg(valueText(value))};
            }
        }
        return change(key,
                      [rate](const ReceiptPointer& receipt, LibraryModel&) { receipt->setTaxRate(rate); });
    }
    if (key == u"tax_amount")
        return amountChange(key, value, currency, &R::setTaxAmountEntered);
    if (key == u"tip")
        return amountChange(key, value, currency, &R::setTipAmount);
    if (key == u"payment_method") {
        const core::PaymentMethod method = caseValue<core::PaymentMethod>(value, key);
        return change(key, [method](const ReceiptPointer& receipt, LibraryModel&) {
            receipt->setPaymentMethod(method);
        });
    }
    if (key == u"card_last_four") {
        const std::optional<QString> text = textValue(value, key);
        // Matched as text, so leading zeros count and stay: “0042” is accepted and “42” refused. A
        // null or blank value has no text and clears the field.
        static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
        if (text && !fourDigits.match(*text).hasMatch())
            throw AgentFailure{
                QStringLiteral("“card_last_four” is exactly four digits, not “%1”.").arg(*text)};
        return change(
            key, [text](const ReceiptPointer& receipt, LibraryModel&) { receipt->setCardLastFour(text); });
    }
    return std::nullopt;
}

// The review, reimbursement, return and payment states.
std::optional<ReceiptValueChange> stateChange(const QString& key, const JsonValue& value)
{
    if (key == u"review") {
        // The type is checked along with the text, so a number, a flag or null falls through to
        // the refusal. Ending up confirmed also matters later, as applyChanges() links the
        // merchant only then.
        const bool confirmed = value.type() == Type::string && value.toString() == u"confirmed";
        const bool needsReview = value.type() == Type::string && value.toString() == u"needs_review";
        if (!confirmed && !needsReview) {
            throw AgentFailure{
                QStringLiteral("“review” can be: needs_review, confirmed. Not “%1”.").arg(valueText(value))};
        }
        return change(key, [confirmed](const ReceiptPointer& receipt, LibraryModel&) {
            receipt->setReviewState(confirmed ? core::ReviewState::confirmed
                                              : core::ReviewState::needsReview);
        });
    }
    if (key == u"reimbursement") {
        const core::Reimbursement state = caseValue<core::Reimbursement>(value, key);
        return change(key, [state](const ReceiptPointer& receipt, LibraryModel&) {
            // The time is taken when the change is applied, not when it is parsed; the return
            // state and “paid” do the same.
            core::LibraryActions::setReimbursement(state, foundation::Date::now(), *receipt);
        });
    }
    if (key == u"return_state") {
        const core::ReturnState state = caseValue<core::ReturnState>(value, key);
        return change(key, [state](const ReceiptPointer& receipt, LibraryModel&) {
            core::LibraryActions::setReturnState(state, foundation::Date::now(),
                                                 foundation::Calendar::current().gregorianEquivalent(),
                                                 *receipt);
        });
    }
    if (key == u"paid") {
        const bool paid = flagValue(value, key);
        return change(key, [paid](const ReceiptPointer& receipt, LibraryModel&) {
            core::LibraryActions::setPaid(paid, foundation::Date::now(), *receipt);
        });
    }
    return std::nullopt;
}

} // namespace

// Tries the groups in turn. Their keys don't overlap, so the order of the tries has no effect on
// the result. The key must be one of valueKeys(), and `currency` already settled, because any key
// the groups don't know is treated as “custom”.
ReceiptValueChange parseValue(const QString& key, const JsonValue& value, const QString& currency,
                              LibraryModel& model)
{
    if (auto made = textOrDayChange(key, value))
        return std::move(*made);
    if (auto made = filingChange(key, value, model))
        return std::move(*made);
    if (auto made = moneyChange(key, value, currency))
        return std::move(*made);
    if (auto made = stateChange(key, value))
        return std::move(*made);
    // "custom", the last key of the list.
    return customChange(value, currency, model);
}

ChangeList parseValues(const JsonValue& object, const QString& defaultCurrency, LibraryModel& model)
{
    // All keys are checked before any value is read, so a misspelt key is reported ahead of a bad
    // value. Sorting makes the report predictable: of the unknown keys “zeta” and “alpha”, “alpha”
    // is named.
    QStringList keys;
    for (const auto& [key, value] : object.object())
        keys << key;
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        if (!valueKeys().contains(key)) {
            throw AgentFailure{QStringLiteral("There's no value “%1”. There are: %2.")
                                   .arg(key, valueKeys().join(QStringLiteral(", ")))};
        }
    }

    // Settled before the walk below, because amounts are read in this currency wherever “currency”
    // stands in the order. With a default of USD and a request giving “eur” and a total, the total
    // is read as EUR. A null currency is refused, since it yields an empty code.
    QString currency = defaultCurrency;
    if (const JsonValue* value = object.find(u"currency")) {
        const QString code = value->type() == Type::string ? value->toString().toUpper() : QString();
        if (code.isEmpty() || !extraction::ReceiptRules::isoCurrencyCodes().contains(code)) {
            throw AgentFailure{
                QStringLiteral("“currency” needs an ISO code such as EUR, not “%1”.").arg(valueText(*value))};
        }
        currency = code;
    }

    ChangeList changes;
    // Walks the catalogue's order, not the object's, so the same values give the same sequence of
    // changes. An absent key makes no change and leaves its field alone, while a key with null is
    // present and does make one.
    for (const QString& key : valueKeys()) {
        if (const JsonValue* value = object.find(key))
            changes.append(parseValue(key, *value, currency, model));
    }
    return changes;
}

// The order of the steps is the rule here: the names, then the merchant they match, then the other
// values, then the book's default category, and linking last. Moving the merchant step after the
// other values would let its defaults overwrite what the agent gave.
void applyChanges(const ChangeList& changes, const ReceiptPointer& receipt, bool isNew, LibraryModel& model)
{
    // Records which keys were given, whatever their value, so a field set to null on purpose can
    // be told from one left out.
    QSet<QString> given;
    for (const ReceiptValueChange& change : changes)
        given.insert(change.key);
    const auto isNameKey = [](const QString& key) { return key == u"merchant" || key == u"tax_id"; };

    for (const ReceiptValueChange& change : changes) {
        if (isNameKey(change.key))
            change.apply(receipt, model);
    }
    objectstore::ModelContext& context = model.mainContext();
    if (given.contains(QStringLiteral("merchant")) || given.contains(QStringLiteral("tax_id"))) {
        // Matches on the receipt's name and tax ID as they now stand, so a request that changes
        // one is still matched with the other. A failed search counts as no match.
        auto matched = core::MerchantAutofill::matchingMerchant(receipt->merchantName(),
                                                                receipt->merchantTaxID(), context);
        std::shared_ptr<core::Merchant> merchant = matched ? *matched : nullptr;
        // Defaults are filled in only on a new receipt. An existing one just has its merchant set,
        // which keeps its other values; without a match the merchant is cleared.
        if (isNew && merchant && core::AppSettings::merchantAutofillIsOn())
            core::MerchantAutofill::applyDefaults(merchant, *receipt, true);
        else
            receipt->setMerchant(merchant);
    }
    // Everything but the names, applied over the merchant's defaults: if the merchant brings
    // category A and the request gives B, the receipt ends with B.
    for (const ReceiptValueChange& change : changes) {
        if (!isNameKey(change.key))
            change.apply(receipt, model);
    }
    // Comes after the loop because the book may have been set there or by the merchant's defaults.
    // A “category” of null counts as given, so the receipt then stays without one. The business
    // flag follows the default category unless the request set it.
    if (isNew && !given.contains(QStringLiteral("category")) && !receipt->category()) {
        if (const auto book = receipt->book(); book && book->defaultCategory()) {
            receipt->setCategory(book->defaultCategory());
            if (!given.contains(QStringLiteral("business")))
                receipt->syncBusinessFlagWithCategory();
        }
    }
    // Looks at the state after all changes, so it covers a receipt confirmed by this request as
    // well as one confirmed earlier. Of the given keys only these four bring it about; a new note
    // on a confirmed receipt doesn't. The result is dropped, so a failure to link doesn't undo or
    // refuse the changes.
    if (receipt->reviewState() == core::ReviewState::confirmed &&
        (given.contains(QStringLiteral("merchant")) || given.contains(QStringLiteral("tax_id")) ||
         given.contains(QStringLiteral("category")) || given.contains(QStringLiteral("review"))))
        (void)core::LibraryActions::linkMerchant(receipt, context);
}

} // namespace qb::ui::AgentCommands
