/*
 * Writes a receipt, with its custom values and attachments, as the JSON object the agent reads.
 * Field values pass through small converters that turn dates into Gregorian day texts and amounts
 * into decimal texts, and an absent value becomes a missing key rather than a null. An optional
 * selection of keys narrows the object, and the costlier relations are not walked when their key
 * is not selected.
 */
#include "AgentReceiptJSON.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/ExtractionState.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBExport/Csv/ReceiptCSV.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>

namespace qb::ui::AgentCommands {

using foundation::JsonValue;

namespace {

// Sorts its own copy, so the answer does not depend on the order the relation is stored in. The
// comparison goes by character code, which puts “Zoo” before “apple”.
JsonValue sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end());
    JsonValue::Array array;
    for (const QString& name : names)
        array.emplace_back(name);
    return array;
}

} // namespace

// The time of day is dropped, and the day is the one in the current calendar's Gregorian
// equivalent, so the text does not follow the person's own calendar system.
std::optional<QString> dayText(const std::optional<foundation::Date>& date)
{
    if (!date)
        return std::nullopt;
    return exporting::ReceiptCSV::dayString(*date, foundation::Calendar::current().gregorianEquivalent());
}

std::optional<QString> decimalText(const std::optional<foundation::Decimal>& amount)
{
    if (!amount)
        return std::nullopt;
    return amount->toString();
}

// Keys are the names of the fields, so two fields sharing a name share one entry.
JsonValue customValuesJSON(const core::Receipt& receipt)
{
    JsonValue::Object entries;
    // The later value wins, and one without content removes the earlier entry: “A” = 1 followed by
    // an empty “A” leaves no “A”. Erasing before appending keeps the keys unique, and a replaced
    // key moves to the end.
    const auto set = [&entries](const QString& name, std::optional<JsonValue> value) {
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&name](const JsonValue::Member& m) { return m.first == name; });
        if (at != entries.end())
            entries.erase(at);
        if (value)
            entries.emplace_back(name, std::move(*value));
    };
    for (const auto& value : receipt.customValues()) {
        const auto field = value->field();
        // A value without a field has no name to be written under.
        if (!field)
            continue;
        std::optional<JsonValue> entry;
        // The kind picks which stored value is read; content held under another kind is ignored,
        // and the entry stays unset.
        switch (field->kind()) {
        case core::CustomFieldKind::text:
        case core::CustomFieldKind::choice:
            if (value->text())
                entry = *value->text();
            break;
        case core::CustomFieldKind::number:
        case core::CustomFieldKind::money:
            // Written as text, like the receipt's own amounts, to keep the exact decimal.
            if (value->number())
                entry = value->number()->toString();
            break;
        case core::CustomFieldKind::date:
            if (const auto day = dayText(value->date()))
                entry = *day;
            break;
        case core::CustomFieldKind::checkbox:
            // Tests that a flag is present, not that it is true, so an unticked box is written as
            // false and an unset one is left out.
            if (value->flag())
                entry = *value->flag();
            break;
        }
        set(field->name(), std::move(entry));
    }
    return entries;
}

// An attachment without a file name keeps its “name” key, with an empty text.
JsonValue attachmentJSON(const core::ReceiptAttachment& attachment)
{
    return JsonValue::Object{{QStringLiteral("id"), foundation::uuid::toString(attachment.id())},
                             {QStringLiteral("name"), attachment.originalFilename().value_or(QString())},
                             {QStringLiteral("content_type"), attachment.contentType()},
                             {QStringLiteral("pages"), static_cast<long long>(attachment.pageCount())}};
}

// The keys put here are the names selectableFields() accepts, so a new key has to be added to
// both.
JsonValue receiptJSON(const core::Receipt& receipt, const std::optional<QSet<QString>>& selection)
{
    JsonValue::Object object;
    const auto wanted = [&selection](const char16_t* key) {
        return !selection || selection->contains(QString::fromUtf16(key));
    };
    // Drops both absent values and unselected keys. The value is computed before this test runs,
    // which is why tags, folders, custom values and attachments ask wanted() first.
    const auto put = [&](const char16_t* key, std::optional<JsonValue> value) {
        if (value && wanted(key))
            object.emplace_back(QString::fromUtf16(key), std::move(*value));
    };
    // Leaves out empty texts as well as absent ones, whereas optional() below drops absent ones
    // alone.
    const auto text = [](const std::optional<QString>& value) -> std::optional<JsonValue> {
        if (!value || value->isEmpty())
            return std::nullopt;
        return JsonValue(*value);
    };
    const auto optional = [](const std::optional<QString>& value) -> std::optional<JsonValue> {
        if (!value)
            return std::nullopt;
        return JsonValue(*value);
    };

    put(u"merchant", text(receipt.merchantName()));
    put(u"tax_id", text(receipt.merchantTaxID()));
    if (const auto type = receipt.documentType())
        put(u"document_type", JsonValue(type->name()));
    if (const auto book = receipt.book())
        put(u"book", JsonValue(book->name()));
    if (const auto category = receipt.category())
        put(u"category", JsonValue(category->name()));
    put(u"business", JsonValue(receipt.isBusiness()));
    // The purchase date as stored; unlike grouping, it does not fall back to the creation date, so
    // an undated receipt has no “date”.
    put(u"date", optional(dayText(receipt.purchaseDate())));
    put(u"total", JsonValue(receipt.total().toString()));
    put(u"currency", JsonValue(receipt.currencyCode()));
    put(u"tax_rate", optional(decimalText(receipt.taxRate())));
    put(u"tax_amount", optional(decimalText(receipt.taxAmountEntered())));
    put(u"tip", optional(decimalText(receipt.tipAmount())));
    put(u"payment_method", JsonValue(receipt.paymentMethodRaw()));
    put(u"card_last_four", text(receipt.cardLastFour()));
    put(u"document_number", text(receipt.documentNumber()));
    put(u"reference", text(receipt.externalReference()));
    put(u"notes", text(receipt.notes()));
    // A receipt without tags still gets an empty array here, and folders do the same; custom
    // values and attachments are left out when empty.
    if (wanted(u"tags")) {
        QStringList names;
        for (const auto& tag : receipt.tags())
            names << tag->name();
        put(u"tags", sortedNames(names));
    }
    if (wanted(u"folders")) {
        QStringList names;
        for (const auto& folder : receipt.folders())
            names << folder->name();
        put(u"folders", sortedNames(names));
    }
    put(u"review",
        JsonValue(receipt.reviewState() == core::ReviewState::needsReview ? u"needs_review" : u"confirmed"));
    put(u"reimbursement", JsonValue(receipt.reimbursementRaw()));
    put(u"warranty_until", optional(dayText(receipt.warrantyUntil())));
    put(u"return_state", JsonValue(receipt.returnStateRaw()));
    put(u"return_by", optional(dayText(receipt.returnBy())));
    put(u"pay_by", optional(dayText(receipt.payBy())));
    // Written when there is a date to pay by or a payment: false means due but not paid, and a
    // missing key means neither is recorded.
    if (receipt.payBy() || receipt.paidAt())
        put(u"paid", JsonValue(receipt.paidAt().has_value()));
    if (wanted(u"custom")) {
        JsonValue custom = customValuesJSON(receipt);
        if (!custom.object().empty())
            put(u"custom", std::move(custom));
    }
    if (wanted(u"attachments")) {
        const auto attachments = capture::AttachmentActions::orderedAttachments(receipt);
        if (!attachments.isEmpty()) {
            JsonValue::Array list;
            for (const auto& attachment : attachments)
                list.push_back(attachmentJSON(*attachment));
            put(u"attachments", std::move(list));
        }
    }
    // Present while the receipt waits to be read or is being read, and then true; it is never
    // written as false.
    const core::ExtractionState state = receipt.extractionState();
    if (state == core::ExtractionState::pending || state == core::ExtractionState::reading)
        put(u"reading", JsonValue(true));
    put(u"added", optional(dayText(receipt.createdAt())));
    put(u"deleted", optional(dayText(receipt.deletedAt())));
    // Appended without put(), so that a narrow selection still leaves the identifier getReceipts()
    // needs.
    object.emplace_back(QStringLiteral("id"), foundation::uuid::toString(receipt.id()));
    return object;
}

} // namespace qb::ui::AgentCommands
