/*
 * Merges what was read from a document with values from its file name and its details, then writes
 * the outcome to the receipt. combine builds one set of values; applyReading cleans it, fills the
 * fields unchanged since the snapshot, lets the merchant sources, the matching rule and the
 * remembered merchant act in that order, and stores the final values on the receipt. The steps
 * build on each other through the receipt itself: later ones read the text and merchant name that
 * earlier ones wrote.
 */
#include "ReadValues.h"

#include "QBCore/Capture/FieldSnapshot.h"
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

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QRegularExpression>

namespace qb::core::ReadValues {

namespace {

using Field = ExtractedReceipt::Field;
using Source = ExtractedReceipt::Source;
using Value = ExtractedReceipt::Value;

// No category gives an empty id, so "none then, none now" compares as unchanged with the snapshot.
std::optional<QUuid> idOf(const std::shared_ptr<ReceiptCategory>& category)
{
    return category ? std::optional<QUuid>(category->id()) : std::nullopt;
}

std::optional<QUuid> idOf(const std::shared_ptr<Book>& book)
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
    // Turns the date back into its parts to catch a day that rolled over: if 2025-02-30 came out
    // as a day in March, the month would differ and the text is refused.
    const foundation::Calendar::Components back = calendar.components(*date);
    if (back.year != year || back.month != month || back.day != day)
        return std::nullopt;
    return date;
}

// Text that is no number and text that parses to NaN both give nothing, so callers only ever see a
// usable amount.
std::optional<foundation::Decimal> posixDecimal(const QString& text)
{
    std::optional<foundation::Decimal> value = foundation::Decimal::fromString(QStringView(text));
    if (value && value->isNaN())
        return std::nullopt;
    return value;
}

} // namespace

// Precedence is details, then the reading, then the file name, except where `readers` lets the
// file name win over a read value. With a total in all three, the one from the details is kept.
std::optional<ExtractedReceipt> combine(const std::optional<ExtractedReceipt>& read,
                                        const FieldValues& fileNameValues, const FieldValues& detailsValues,
                                        bool detailsCarryMore, const ReaderAnswers& readers)
{
    ExtractedReceipt result;
    if (read) {
        // The whole reading is copied, so its recognized text and QR payloads come along; only its
        // fields are overridden below.
        result = *read;
        for (const auto& [field, value] : fileNameValues) {
            const auto found = result.fields.find(field);
            if (found == result.fields.end() || readers.fileNameWins(fileNameValues, found->second))
                result.fields[field] = value;
        }
    } else {
        // Nothing from any side means no result at all. `detailsCarryMore` alone is enough for a
        // result with no fields, so the caller can tell the two cases apart.
        if (fileNameValues.empty() && detailsValues.empty() && !detailsCarryMore)
            return std::nullopt;
        result.fields = fileNameValues;
    }
    // Runs last and without a condition, which is what puts the details above both other origins.
    for (const auto& [field, value] : detailsValues)
        result.fields[field] = value;
    return result;
}

void applyDocumentDetails(const std::optional<QString>& category, const std::optional<QString>& notes,
                          Receipt& receipt, const FieldSnapshot& snapshot, objectstore::ModelContext& context)
{
    // Compared by id with the snapshot: a category chosen since queueing stands, even when the
    // details name another.
    if (category && idOf(receipt.category()) == snapshot.categoryID) {
        auto categories = context.fetch<ReceiptCategory>(objectstore::FetchDescriptor::of<ReceiptCategory>());
        if (categories) {
            // Both names are folded the same way before comparing, and the first match in fetch
            // order is taken. A name that matches no category, or a failed fetch, leaves the
            // category alone.
            const QString wanted = foldForMatching(*category);
            for (const auto& candidate : *categories) {
                if (foldForMatching(candidate->name()) == wanted) {
                    receipt.setCategory(candidate);
                    break;
                }
            }
        }
    }
    if (notes) {
        const QString present = receipt.notes().value_or(QString()).trimmed();
        // Text already in the notes is not added again, so applying the same details twice changes
        // nothing the second time. New text goes above what was there.
        if (!present.contains(*notes))
            receipt.setNotes(present.isEmpty() ? *notes : *notes + u'\n' + present);
    }
}

namespace {

// 1. The read merchant, cleaned; nothing left of it, no value.
void cleanReadMerchant(ExtractedReceipt& result)
{
    // Changes `result` itself, not just the receipt: an erased merchant is also absent for the
    // merchant sources and in the values stored at the end.
    if (auto found = result.fields.find(Field::merchant); found != result.fields.end()) {
        found->second.text = KnownMerchants::cleanedText(found->second.text);
        if (found->second.text.isEmpty())
            result.fields.erase(found);
    }
}

// 2.-11. The read values, each field only while it is as it was when
// queued; the merchant's name only while `merchantFree`.
void applyReadFields(const ExtractedReceipt& result, Receipt& r, const FieldSnapshot& snapshot,
                     bool merchantFree, const ReaderAnswers& readers, const foundation::Defaults& defaults)
{
    const auto value = [&](Field field) -> std::optional<Value> { return result.valueForField(field); };
    if (merchantFree) {
        if (auto merchant = value(Field::merchant))
            r.setMerchantName(merchant->text);
    }
    // The pattern for the fields below: if the total was 0 when queued and the person has since
    // typed 12.50, a read 12.05 is dropped. A value that doesn't parse leaves the field as it was.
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
            // A read tax of 0.00 is ignored, as is a tip of zero below, so the optional field
            // isn't filled with a zero. The total above does accept zero.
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
    // One setting governs both the payment method and the card digits; each is still compared with
    // the snapshot separately.
    if (AppSettings::readsPaymentMethodIsOn(defaults)) {
        if (r.paymentMethod() == snapshot.paymentMethod) {
            if (auto method = value(Field::paymentMethod)) {
                // Text that is not a raw value of PaymentMethod is skipped, not turned into
                // unknown.
                if (auto known = foundation::fromRaw<PaymentMethod>(method->text))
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
    // The code is not taken as read: `readers` settles it from the read text, the receipt's
    // present code and the recognized text, which is empty here if there was none.
    if (r.currencyCode() == snapshot.currencyCode) {
        if (auto currency = value(Field::currency))
            r.setCurrencyCode(readers.currencyCode(currency->text, r.currencyCode(),
                                                   result.recognizedText.value_or(QString())));
    }

    // 10.-11.
    if (result.recognizedText)
        r.setRecognizedText(result.recognizedText);
    // Only the first payload reaches the receipt's own field. Like the recognized text, it is
    // written without a look at the snapshot.
    if (!result.qrPayloads.isEmpty())
        r.setQrPayload(result.qrPayloads.front());
}

// The merchant names the person's merchant sources give, for one receipt:
// the known merchants are read once, when a source first needs them.
class MerchantSources {
public:
    MerchantSources(const Receipt& r, const std::shared_ptr<ReadingRule>& rule,
                    const std::optional<QString>& fileName, RegionProfile region,
                    const ReaderAnswers& readers, objectstore::ModelContext& context)
        : r_(r)
        , rule_(rule)
        , fileName_(fileName)
        , region_(region)
        , readers_(readers)
        , context_(context)
    {}

    // Gives the name one source offers, or nothing so that the caller can ask the next. It changes
    // neither the receipt nor the result.
    std::optional<QString> nameBy(MerchantSource source, const std::optional<Value>& readMerchant)
    {
        switch (source) {
        case MerchantSource::rules:
            // A rule without a merchant name, or with only white space, names nobody here; its
            // category and book can still be applied later.
            if (rule_ && rule_->merchantName()) {
                const QString trimmed = rule_->merchantName()->trimmed();
                if (!trimmed.isEmpty())
                    return trimmed;
            }
            return std::nullopt;
        case MerchantSource::knownInFileName:
            return merchantNamed(KnownMerchants::matchFileName(fileName_, knownEntries(), rank()));
        case MerchantSource::fileNameAsWritten:
            return readers_.merchantOfFileName(fileName_, region_);
        case MerchantSource::knownInText:
            if (readMerchant) {
                // The read name is tried first, as the narrower clue; the whole recognized text is
                // searched only if that finds no merchant or the lookup fails.
                auto matching =
                    MerchantAutofill::matchingMerchant(readMerchant->text, std::nullopt, context_);
                if (matching && *matching)
                    return (*matching)->name();
            }
            return merchantNamed(KnownMerchants::matchText(r_.recognizedText(), knownEntries(), rank()));
        }
        return std::nullopt;
    }

private:
    const QList<KnownMerchants::Entry>& knownEntries()
    {
        // Filled on first use and kept for this receipt, so asking both the file name and the text
        // source builds the list once.
        if (!entries_)
            entries_ = KnownMerchants::entries(context_);
        return *entries_;
    }
    KnownMerchants::Rank rank() const
    {
        // Captures the context rather than this object, so the function returned does not depend
        // on the MerchantSources that made it.
        return [&context = context_](const QUuid& id) { return KnownMerchants::receiptCount(id, context); };
    }
    std::optional<QString> merchantNamed(const std::optional<QUuid>& id) const
    {
        if (!id)
            return std::nullopt;
        auto found =
            context_.fetch<Merchant>(objectstore::FetchDescriptor::of<Merchant>(Merchant::idPredicate(*id)));
        // A failed fetch and an id without a merchant both count as no name, and the next source
        // gets its turn.
        if (!found || found->empty())
            return std::nullopt;
        return found->front()->name();
    }

    // Held by reference: the receipt, rule, file name, readers and context must outlive this
    // object, which is why it is made as a local within applyReading.
    const Receipt& r_;
    const std::shared_ptr<ReadingRule>& rule_;
    const std::optional<QString>& fileName_;
    const RegionProfile region_;
    const ReaderAnswers& readers_;
    objectstore::ModelContext& context_;
    std::optional<QList<KnownMerchants::Entry>> entries_;
};

// 13. The first of the person's merchant sources, in their order, that
// names a merchant names the receipt's; the source that did.
std::optional<MerchantSource> chooseMerchant(ExtractedReceipt& result, Receipt& r,
                                             const QList<MerchantSource>& sources, MerchantSources& names)
{
    const auto readMerchant = result.valueForField(Field::merchant);
    // A merchant from the document's details outranks the person's sources, so none is asked.
    if (readMerchant && readMerchant->source == Source::documentDetails)
        return std::nullopt;
    // If no source gives a name, the one already written by applyReadFields stays, which makes the
    // read name the last resort.
    for (MerchantSource source : sources) {
        const std::optional<QString> name = names.nameBy(source, readMerchant);
        if (!name)
            continue;
        r.setMerchantName(name);
        const bool byRule = source == MerchantSource::rules;
        const bool fromFileName =
            source == MerchantSource::knownInFileName || source == MerchantSource::fileNameAsWritten;
        // Records the choice in the result too, replacing the read merchant. With the order
        // knownInFileName, rules and no known name in the file name, a rule's "Corner Cafe" is
        // stored with 1.0 and userRule; a name from knownInText gets 0.9 and merchantMemory.
        result.setValue(
            Value{*name, byRule ? 1.0 : 0.9,
                  byRule ? Source::userRule : (fromFileName ? Source::fileName : Source::merchantMemory)},
            Field::merchant);
        return source;
    }
    return std::nullopt;
}

// 14.-15. The rule's category and book, each while it is as it was when
// queued; its merchant came in above.
void applyRule(const ReadingRule& rule, const std::shared_ptr<Receipt>& receipt,
               const FieldSnapshot& snapshot, objectstore::ModelContext& context)
{
    ReadingRules::Fields fields;
    if (idOf(receipt->category()) == snapshot.categoryID)
        fields |= ReadingRules::Field::category;
    if (idOf(receipt->book()) == snapshot.bookID)
        fields |= ReadingRules::Field::book;
    // If both were changed since queueing there is nothing left to fill, and the rule is not
    // applied.
    if (fields)
        ReadingRules::apply(rule, receipt, fields, context);
}

// 16. The remembered merchant's defaults; its name too while the merchant
// is free and no source of the person's wrote it as such.
void applyRememberedMerchant(ExtractedReceipt& result, Receipt& r, const FieldSnapshot& snapshot,
                             bool merchantFree, std::optional<MerchantSource> chosenBy,
                             objectstore::ModelContext& context)
{
    // Looks up by the name and tax ID the receipt has now, after the reading and the chosen
    // source, so it must run after both. No match and a failed lookup end the step alike.
    auto matching = MerchantAutofill::matchingMerchant(r.merchantName(), r.merchantTaxID(), context);
    if (!matching || !*matching)
        return;
    const std::shared_ptr<Merchant> merchant = *matching;
    // The flag is compared as it stands at this point, after the rule has been applied, and the
    // merchant's defaults are told whether it still equals the snapshot.
    MerchantAutofill::applyDefaults(merchant, r, r.isBusiness() == snapshot.isBusiness);
    // A name from a rule or taken from the file name as written keeps its spelling. A read or
    // known name takes the stored one: a read "CORNER CAFE" that matches the merchant "Corner
    // Cafe" becomes "Corner Cafe".
    const bool renamable =
        !chosenBy || chosenBy == MerchantSource::knownInFileName || chosenBy == MerchantSource::knownInText;
    if (merchantFree && renamable) {
        r.setMerchantName(merchant->name());
        result.setValue(Value{merchant->name(), 0.9, Source::merchantMemory}, Field::merchant);
    }
}

} // namespace

// `receipt` must not be null. `result` is taken by value because the steps rewrite its merchant
// before it is stored.
void applyReading(ExtractedReceipt result, const std::shared_ptr<Receipt>& receipt,
                  const FieldSnapshot& snapshot, const std::optional<QString>& fileName, RegionProfile region,
                  const QList<MerchantSource>& sources, const ReaderAnswers& readers,
                  objectstore::ModelContext& context, const foundation::Defaults& defaults)
{
    Receipt& r = *receipt;
    cleanReadMerchant(result);

    // 2. A name the person typed, or the name of the recurring bill the
    // receipt is filed under, stands.
    const bool attachedToBill = r.billPeriod() && r.merchant() && r.merchant()->isRecurring();
    // Decided once, before applyReadFields writes a name. Asked again afterwards, the name just
    // read would look like one the person had typed, and the later steps would stop.
    const bool merchantFree = r.merchantName() == snapshot.merchantName && !attachedToBill;
    applyReadFields(result, r, snapshot, merchantFree, readers, defaults);

    // 12. The first matching rule, only while rules are a source.
    std::shared_ptr<ReadingRule> rule;
    // Matches against the receipt's recognized text, so it has to follow applyReadFields, which
    // puts the new text there. With rules turned off no rule is looked up, and its category and
    // book are not applied either.
    if (sources.contains(MerchantSource::rules))
        rule = ReadingRules::firstMatch(r.recognizedText(), fileName, context);

    std::optional<MerchantSource> chosenBy;
    if (merchantFree) {
        MerchantSources names(r, rule, fileName, region, readers, context);
        chosenBy = chooseMerchant(result, r, sources, names);
    }
    // Does not depend on `merchantFree`: a typed merchant name still lets the rule set the
    // category and the book.
    if (rule)
        applyRule(*rule, receipt, snapshot, context);
    // Done only when a rule supplied the name, and before the remembered merchant is looked up.
    if (chosenBy == MerchantSource::rules)
        LibraryActions::relinkMerchant(receipt, context);

    // Comes last of the steps that change fields, so its defaults see the final category, book and
    // merchant name.
    if (AppSettings::merchantAutofillIsOn(defaults))
        applyRememberedMerchant(result, r, snapshot, merchantFree, chosenBy, context);

    // 17.
    r.setExtracted(result);
}

} // namespace qb::core::ReadValues
