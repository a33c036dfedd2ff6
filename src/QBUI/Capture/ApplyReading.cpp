/*
 * Turns the outcome of reading a captured receipt into changes to the stored receipt while keeping
 * what was edited in the meantime. combine() merges the values read with those from the file name
 * and the document's details, and applyReading() writes the merged result field by field.
 * applyDocumentDetails() handles a category and notes, which travel outside that result.
 * FieldSnapshot ties them together: it holds field values from the time of queuing, and a compared
 * field that no longer equals its snapshot is not overwritten with the value read.
 */
#include "CaptureCoordinator.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Reader/ReadingRules.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/KnownMerchants.h"
#include "QBCore/Vocabulary/MerchantLinks.h"
#include "QBExtraction/Reading/ReceiptExtractor.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QRegularExpression>

namespace qb::ui {

namespace {

using Field = core::ExtractedReceipt::Field;
using Source = core::ExtractedReceipt::Source;
using Value = core::ExtractedReceipt::Value;

// No category gives no id, so a receipt without one compares equal to a snapshot taken without
// one.
std::optional<QUuid> idOf(const std::shared_ptr<core::ReceiptCategory>& category)
{
    return category ? std::optional<QUuid>(category->id()) : std::nullopt;
}

std::optional<QUuid> idOf(const std::shared_ptr<core::Book>& book)
{
    return book ? std::optional<QUuid>(book->id()) : std::nullopt;
}

// "2025-03-14" exactly, as the first instant of that day where the person is
// now; nothing for any other text or a day the calendar does not have.
std::optional<foundation::Date> isoDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.capturedView(1).toInt();
    const int month = match.capturedView(2).toInt();
    const int day = match.capturedView(3).toInt();
    const foundation::Calendar calendar = foundation::Calendar::current();
    const std::optional<foundation::Date> date = calendar.date(year, month, day);
    if (!date)
        return std::nullopt;
    // Converted back and compared, in case the calendar rolls an impossible day over: 2025-02-30
    // turned into 2 March would give month 3 instead of 2 and be refused.
    const foundation::Calendar::Components back = calendar.components(*date);
    if (back.year != year || back.month != month || back.day != day)
        return std::nullopt;
    return date;
}

std::optional<foundation::Decimal> posixDecimal(const QString& text)
{
    std::optional<foundation::Decimal> value = foundation::Decimal::fromString(QStringView(text));
    if (value && value->isNaN())
        return std::nullopt;
    return value;
}

} // namespace

// applyReading() and applyDocumentDetails() compare these values with what the same getters return
// later, so each field must be read here exactly as it is there. Notes have no entry, which is why
// they are merged rather than compared.
FieldSnapshot FieldSnapshot::of(const core::Receipt& receipt)
{
    FieldSnapshot snapshot;
    snapshot.merchantName = receipt.merchantName();
    snapshot.purchaseDate = receipt.purchaseDate();
    snapshot.total = receipt.total();
    snapshot.taxAmount = receipt.taxAmountEntered();
    snapshot.tip = receipt.tipAmount();
    snapshot.paymentMethod = receipt.paymentMethod();
    snapshot.cardLastFour = receipt.cardLastFour();
    snapshot.taxID = receipt.merchantTaxID();
    snapshot.isBusiness = receipt.isBusiness();
    snapshot.currencyCode = receipt.currencyCode();
    snapshot.categoryID = idOf(receipt.category());
    snapshot.bookID = idOf(receipt.book());
    return snapshot;
}

// Precedence rises from the values read, through the file name, to the document's details. With a
// total of 12.00 read and 12.50 in the details, the result has 12.50.
std::optional<core::ExtractedReceipt>
CaptureCoordinator::combine(const std::optional<core::ExtractedReceipt>& read,
                            const FieldValues& fileNameValues, extraction::FileNameReading::Policy policy,
                            const FieldValues& detailsValues, bool detailsCarryMore)
{
    core::ExtractedReceipt result;
    if (read) {
        result = *read;
        for (const auto& [field, value] : fileNameValues) {
            // A field the reading lacks takes the file name's value; one it has gives way only if
            // shouldApply() agrees under the policy.
            const auto found = result.fields.find(field);
            if (found == result.fields.end() ||
                extraction::FileNameReading::shouldApply(fileNameValues, found->second, policy))
                result.fields[field] = value;
        }
    } else {
        // detailsCarryMore alone is enough to return a result, even one without fields.
        if (fileNameValues.empty() && detailsValues.empty() && !detailsCarryMore)
            return std::nullopt;
        result.fields = fileNameValues;
    }
    for (const auto& [field, value] : detailsValues)
        result.fields[field] = value;
    return result;
}

void CaptureCoordinator::applyDocumentDetails(const std::optional<QString>& category,
                                              const std::optional<QString>& notes, core::Receipt& receipt,
                                              const FieldSnapshot& snapshot,
                                              objectstore::ModelContext& context)
{
    if (category && idOf(receipt.category()) == snapshot.categoryID) {
        auto categories =
            context.fetch<core::ReceiptCategory>(objectstore::FetchDescriptor::of<core::ReceiptCategory>());
        if (categories) {
            // Names are compared folded on both sides and the first match wins. A name that
            // matches none leaves the category unchanged; none is created.
            const QString wanted = core::foldForMatching(*category);
            for (const auto& candidate : *categories) {
                if (core::foldForMatching(candidate->name()) == wanted) {
                    receipt.setCategory(candidate);
                    break;
                }
            }
        }
    }
    if (notes) {
        const QString present = receipt.notes().value_or(QString()).trimmed();
        // Notes that are already there aren't added twice, so a second run adds nothing. “Order 7”
        // goes on a line above a present “Paid”. An empty text counts as contained and adds
        // nothing either.
        if (!present.contains(*notes))
            receipt.setNotes(present.isEmpty() ? *notes : *notes + u'\n' + present);
    }
}

// The order of steps matters. The recognized text is stored before rules and known merchants are
// looked up in it, and the merchant sources run before the autofill that matches on the chosen
// name. result is a copy of its own and follows the changes of merchant until it is stored at the
// end.
void CaptureCoordinator::applyReading(core::ExtractedReceipt result,
                                      const std::shared_ptr<core::Receipt>& receipt,
                                      const FieldSnapshot& snapshot, const std::optional<QString>& fileName,
                                      core::RegionProfile region, const QList<MerchantSource>& sources,
                                      objectstore::ModelContext& context,
                                      const foundation::Defaults& defaults)
{
    core::Receipt& r = *receipt;

    // 1. The read merchant, cleaned; nothing left of it, no value.
    if (auto found = result.fields.find(Field::merchant); found != result.fields.end()) {
        // Erasing the entry, rather than keeping an empty one, stops step 2 from blanking the name
        // and lets step 13 treat the merchant as not read.
        found->second.text = core::KnownMerchants::cleanedText(found->second.text);
        if (found->second.text.isEmpty())
            result.fields.erase(found);
    }
    const auto value = [&](Field field) -> std::optional<Value> { return result.valueForField(field); };

    // 2. A name the person typed, or the name of the recurring bill the
    // receipt is filed under, stands.
    const bool attachedToBill = r.billPeriod() && r.merchant() && r.merchant()->isRecurring();
    // Worked out once, before the name is set: after setMerchantName() the name could differ from
    // the snapshot, and steps 13 and 16 would take the name just read for one typed by the person.
    const bool merchantFree = r.merchantName() == snapshot.merchantName && !attachedToBill;
    if (merchantFree) {
        if (auto merchant = value(Field::merchant))
            r.setMerchantName(merchant->text);
    }

    // 3.-9. Each field only while it is as it was when queued.
    if (r.purchaseDate() == snapshot.purchaseDate) {
        if (auto date = value(Field::date)) {
            if (auto day = isoDay(date->text))
                r.setPurchaseDate(day);
        }
    }
    if (r.total() == snapshot.total) {
        if (auto total = value(Field::total)) {
            if (auto amount = posixDecimal(total->text))
                r.setTotal(*amount);
        }
    }
    if (r.taxAmountEntered() == snapshot.taxAmount) {
        if (auto tax = value(Field::tax)) {
            // Zero counts as not found: a read “0.00” leaves the tax as it was, and the tip below
            // likewise. A total of zero, in contrast, is taken over.
            if (auto amount = posixDecimal(tax->text); amount && !amount->isZero())
                r.setTaxAmountEntered(amount);
        }
    }
    if (r.tipAmount() == snapshot.tip) {
        if (auto tip = value(Field::tip)) {
            if (auto amount = posixDecimal(tip->text); amount && !amount->isZero())
                r.setTipAmount(amount);
        }
    }
    if (core::AppSettings::readsPaymentMethodIsOn(defaults)) {
        if (r.paymentMethod() == snapshot.paymentMethod) {
            if (auto method = value(Field::paymentMethod)) {
                if (auto known = foundation::fromRaw<core::PaymentMethod>(method->text))
                    r.setPaymentMethod(*known);
            }
        }
        if (r.cardLastFour() == snapshot.cardLastFour) {
            if (auto digits = value(Field::cardLastFour))
                r.setCardLastFour(digits->text);
        }
    }
    if (r.merchantTaxID() == snapshot.taxID) {
        if (auto taxID = value(Field::taxID))
            r.setMerchantTaxID(taxID->text);
    }
    if (r.currencyCode() == snapshot.currencyCode) {
        if (auto currency = value(Field::currency))
            r.setCurrencyCode(extraction::ReceiptExtractor::currencyCode(
                currency->text, r.currencyCode(), result.recognizedText.value_or(QString())));
    }

    // 10.-11.
    if (result.recognizedText)
        r.setRecognizedText(result.recognizedText);
    if (!result.qrPayloads.isEmpty())
        r.setQrPayload(result.qrPayloads.front());

    // 12. The first matching rule, only while rules are a source.
    std::shared_ptr<core::ReadingRule> rule;
    // Without rules among the sources, rule stays null, which also switches off the rule's
    // category and book in steps 14 and 15.
    if (sources.contains(MerchantSource::rules))
        rule = core::ReadingRules::firstMatch(r.recognizedText(), fileName, context);

    // 13. The person's merchant sources, in their order.
    std::optional<MerchantSource> chosenBy;
    const auto readMerchant = value(Field::merchant);
    // A merchant from the document's details outranks the sources in the list. One that was read
    // in another way is a starting point they may replace.
    if (merchantFree && (!readMerchant || readMerchant->source != Source::documentDetails)) {
        std::optional<QList<core::KnownMerchants::Entry>> entries;
        // Fetched on first use and then kept, so a list without a known-merchant source costs no
        // fetch and one with both costs a single fetch.
        const auto knownEntries = [&]() -> const QList<core::KnownMerchants::Entry>& {
            if (!entries)
                entries = core::KnownMerchants::entries(context);
            return *entries;
        };
        const core::KnownMerchants::Rank rank = [&context](const QUuid& id) {
            return core::KnownMerchants::receiptCount(id, context);
        };
        const auto merchantNamed = [&context](const std::optional<QUuid>& id) -> std::optional<QString> {
            if (!id)
                return std::nullopt;
            auto found = context.fetch<core::Merchant>(
                objectstore::FetchDescriptor::of<core::Merchant>(core::Merchant::idPredicate(*id)));
            if (!found || found->empty())
                return std::nullopt;
            return found->front()->name();
        };
        // The first source that gives a name wins and ends the loop; one that finds none passes
        // the turn on. With rules before fileNameAsWritten, a matching rule without a merchant
        // name lets the file name decide.
        for (MerchantSource source : sources) {
            std::optional<QString> name;
            switch (source) {
            case MerchantSource::rules:
                if (rule && rule->merchantName()) {
                    const QString trimmed = rule->merchantName()->trimmed();
                    if (!trimmed.isEmpty())
                        name = trimmed;
                }
                break;
            case MerchantSource::knownInFileName:
                name = merchantNamed(core::KnownMerchants::matchFileName(fileName, knownEntries(), rank));
                break;
            case MerchantSource::fileNameAsWritten:
                name = extraction::FileNameReading::read(
                    fileName, region != core::RegionProfile::unitedStates, foundation::Date::now(),
                    foundation::Calendar::current().gregorianEquivalent());
                break;
            case MerchantSource::knownInText:
                // The merchant that was read is tried first; the full recognized text is searched
                // when that matches no known merchant or none was read.
                if (readMerchant) {
                    auto matching =
                        core::MerchantAutofill::matchingMerchant(readMerchant->text, std::nullopt, context);
                    if (matching && *matching)
                        name = (*matching)->name();
                }
                if (!name)
                    name = merchantNamed(
                        core::KnownMerchants::matchText(r.recognizedText(), knownEntries(), rank));
                break;
            }
            if (!name)
                continue;
            chosenBy = source;
            r.setMerchantName(name);
            const bool byRule = source == MerchantSource::rules;
            const bool fromFileName =
                source == MerchantSource::knownInFileName || source == MerchantSource::fileNameAsWritten;
            // Keeps the result in step with the receipt and records where the name came from: a
            // rule gives userRule, the two file name sources give fileName, and knownInText gives
            // merchantMemory.
            result.setValue(
                Value{*name, byRule ? 1.0 : 0.9,
                      byRule ? Source::userRule : (fromFileName ? Source::fileName : Source::merchantMemory)},
                Field::merchant);
            break;
        }
    }

    // 14.-15. The rule's category and book; its merchant came in above.
    if (rule) {
        // Only fields still equal to the snapshot are handed to the rule, so a category set by the
        // person, or by applyDocumentDetails() when it ran first, is kept. With neither field
        // free, apply() isn't called.
        core::ReadingRules::Fields fields;
        if (idOf(r.category()) == snapshot.categoryID)
            fields |= core::ReadingRules::Field::category;
        if (idOf(r.book()) == snapshot.bookID)
            fields |= core::ReadingRules::Field::book;
        if (fields)
            core::ReadingRules::apply(*rule, receipt, fields, context);
    }
    if (chosenBy == MerchantSource::rules)
        core::LibraryActions::relinkMerchant(receipt, context);

    // 16. The remembered merchant.
    if (core::AppSettings::merchantAutofillIsOn(defaults)) {
        auto matching =
            core::MerchantAutofill::matchingMerchant(r.merchantName(), r.merchantTaxID(), context);
        if (matching && *matching) {
            const std::shared_ptr<core::Merchant> merchant = *matching;
            core::MerchantAutofill::applyDefaults(merchant, r, r.isBusiness() == snapshot.isBusiness);
            // A name from a rule or from the file name as written keeps its own wording. A name
            // that was read, or that came from a known merchant, takes the matching merchant's
            // spelling: “CORNER CAFE” matched to “Corner Cafe” becomes “Corner Cafe”.
            const bool renamable = !chosenBy || chosenBy == MerchantSource::knownInFileName ||
                                   chosenBy == MerchantSource::knownInText;
            if (merchantFree && renamable) {
                r.setMerchantName(merchant->name());
                result.setValue(Value{merchant->name(), 0.9, Source::merchantMemory}, Field::merchant);
            }
        }
    }

    // 17.
    r.setExtracted(result);
}

} // namespace qb::ui
