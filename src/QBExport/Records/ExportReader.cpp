/*
 * Fetches receipts through a private store context and flattens them into an ExportSet, and looks
 * up single attachments for their bytes, picture or proportions. The three read functions differ
 * only in how they select receipts: each ends in setOf, which sorts them, gathers card names,
 * custom fields and facts, and then rolls the context back. The attachment functions all start
 * from attachment() and tell a store error apart from a successful answer that holds nothing.
 * Model objects are read only while the context still holds them, so setOf copies what it needs
 * before the rollback.
 */
#include "ExportReader.h"

#include "AttachmentRendering.h"

#include "QBExport/Report/ReportImages.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/ObjectStore/FetchDescriptor.h"

#include <algorithm>

namespace qb::exporting {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::StoreResult;

namespace {

// The size of the picture that tells an image's proportions: small is enough.
constexpr int aspectPixels = 96;

// Receipt ids bound in one fetch: well under what one statement may bind.
constexpr qsizetype idsPerFetch = 500;

} // namespace

ExportReader::ExportReader(objectstore::ModelContainer& container, const AttachmentRendering* rendering)
    : context_(container)
    , rendering_(rendering)
{
    // Looking up the settings in setOf can leave a new row pending in this context. With autosave
    // on, that row could reach the store before the rollback.
    context_.setAutosaveEnabled(false);
}

StoreResult<ExportSet> ExportReader::readFilter(const core::ReceiptFilter& filter, bool includesNeedsReview)
{
    // The predicate is built with the Gregorian form of the current calendar, the same form setOf
    // uses for custom values.
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    return readPredicate(core::ReceiptPredicates::confirmedPredicate(filter, includesNeedsReview, calendar));
}

StoreResult<ExportSet> ExportReader::readIDs(const QSet<QUuid>& ids)
{
    // A few hundred ids a fetch: one statement binds one value per id, and
    // a statement takes only so many.
    const QList<QUuid> list(ids.begin(), ids.end());
    QList<std::shared_ptr<core::Receipt>> receipts;
    // With 1,200 ids the loop fetches 500, 500 and 200, as mid() stops at the end of the list. An
    // empty set fetches no receipts but still goes through setOf, which supplies the base
    // currency.
    for (qsizetype start = 0; start < list.size(); start += idsPerFetch) {
        auto fetched = fetchReceipts(Expression::listContains(
            Expression::list(list.mid(start, idsPerFetch)), Expression::root().member(QStringLiteral("id"))));
        if (!fetched.ok())
            return fetched.error();
        // The ids come from a set, so no id is in two batches and no receipt is appended twice.
        // The order of the batches has no meaning, because setOf sorts the whole list.
        receipts.append(std::move(*fetched));
    }
    return setOf(std::move(receipts));
}

StoreResult<ExportSet> ExportReader::readPredicate(const objectstore::Predicate& predicate)
{
    auto fetched = fetchReceipts(predicate);
    if (!fetched.ok())
        return fetched.error();
    return setOf(std::move(*fetched));
}

StoreResult<QList<std::shared_ptr<core::Receipt>>>
ExportReader::fetchReceipts(const objectstore::Predicate& predicate)
{
    FetchDescriptor descriptor = FetchDescriptor::of<core::Receipt>(predicate);
    // Every record needs these names.
    descriptor.relationshipKeyPathsForPrefetching = {QStringLiteral("category"), QStringLiteral("book"),
                                                     QStringLiteral("tags")};
    return context_.fetch<core::Receipt>(descriptor);
}

StoreResult<ExportSet> ExportReader::setOf(QList<std::shared_ptr<core::Receipt>> receipts)
{
    std::stable_sort(receipts.begin(), receipts.end(), [](const auto& a, const auto& b) {
        const foundation::Date left = a->effectiveDate();
        const foundation::Date right = b->effectiveDate();
        // The time of adding decides only between equal effective dates. Receipts equal in both
        // keep the order they were fetched in.
        if (left != right)
            return left < right;
        return a->createdAt() < b->createdAt();
    });

    auto settings = core::LibrarySettings::current(context_, core::RegionProfile::unitedStates);
    if (!settings.ok())
        return settings.error();
    auto cards = core::PaymentCards::allCards(context_);
    if (!cards.ok())
        return cards.error();
    // Built once for the whole set, so that each record looks its card up in a hash instead of
    // going through the cards again.
    const QHash<QString, QString> cardNames = core::PaymentCards::namesByDigits(*cards);

    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    ExportSet set;
    set.receipts.reserve(receipts.size());
    set.insights.facts.reserve(receipts.size());
    QSet<QUuid> used;
    for (const auto& receipt : receipts) {
        set.receipts.append(ExportReceipt::of(*receipt, cardNames, calendar));
        // Gathers the ids of the fields that gave this record a text. A field whose values were
        // all skipped by ExportReceipt::of therefore gets no entry in customFields.
        for (auto id = set.receipts.last().customValues.keyBegin();
             id != set.receipts.last().customValues.keyEnd(); ++id)
            used.insert(*id);
    }
    // Without custom values on the receipts there is no need to fetch the fields.
    if (!used.isEmpty()) {
        auto fields = core::CustomFields::allFields(context_);
        if (!fields.ok())
            return fields.error();
        // Goes through the library's fields and not through `used`, because a QSet has no order
        // and the fields have to keep the library's.
        for (const auto& field : *fields) {
            if (used.contains(field->id()))
                set.customFields.append(ExportField{field->id(), field->name(), field->kind()});
        }
    }
    // Walks the sorted list again, so that the fact at an index belongs to the record at the same
    // index.
    for (const auto& receipt : receipts)
        set.insights.facts.append(core::ReceiptFact::of(*receipt));
    // Has to be copied before the rollback, which may discard the very row `settings` points to.
    set.insights.baseCurrencyCode = (*settings)->baseCurrencyCode();
    // The settings row a library without one got stays unsaved: the reader
    // never writes.
    context_.rollback();
    return set;
}

StoreResult<std::shared_ptr<core::ReceiptAttachment>> ExportReader::attachment(const QUuid& id)
{
    auto found = context_.fetch<core::ReceiptAttachment>(
        FetchDescriptor::of<core::ReceiptAttachment>(core::ReceiptAttachment::idPredicate(id)));
    if (!found.ok())
        return found.error();
    return found->isEmpty() ? nullptr : found->first();
}

namespace {

// Keeps a missing blob (none) apart from a blob whose data is there but empty.
std::optional<QByteArray> bytesOf(const core::ReceiptAttachment& attachment)
{
    const auto blob = attachment.blob();
    if (!blob)
        return std::nullopt;
    return blob->data();
}

} // namespace

StoreResult<std::optional<QByteArray>> ExportReader::attachmentData(const QUuid& id)
{
    auto found = attachment(id);
    if (!found.ok())
        return found.error();
    // A successful result holding none. Returning an error here would make a deleted attachment
    // look like a failed store.
    if (!*found)
        return std::optional<QByteArray>();
    return bytesOf(**found);
}

StoreResult<std::optional<ReportPicture>> ExportReader::reportPicture(const QUuid& id, int maxPixelSize)
{
    auto found = attachment(id);
    if (!found.ok())
        return found.error();
    if (!*found)
        return std::optional<ReportPicture>();
    const std::optional<QByteArray> bytes = bytesOf(**found);
    if (!bytes)
        return std::optional<ReportPicture>();
    // Checked before drawing, so a PDF keeps its original bytes and maxPixelSize has no effect on
    // it.
    if (rendering_ && rendering_->isPdf(*bytes))
        return std::optional<ReportPicture>(ReportPicture{ReportPicture::Kind::pdf, {}, *bytes});
    // Without a rendering a PDF is not recognised either, so it too ends here with none.
    if (!rendering_)
        return std::optional<ReportPicture>();
    const std::optional<QImage> picture = rendering_->picture(**found, maxPixelSize);
    if (!picture)
        return std::optional<ReportPicture>();
    std::optional<QImage> compact = ReportImages::jpegRoundTrip(*picture, 0.8);
    if (!compact)
        return std::optional<ReportPicture>();
    return std::optional<ReportPicture>(ReportPicture{ReportPicture::Kind::image, std::move(*compact), {}});
}

StoreResult<std::optional<QList<double>>> ExportReader::pictureAspects(const QUuid& id)
{
    auto found = attachment(id);
    if (!found.ok())
        return found.error();
    if (!*found)
        return std::optional<QList<double>>();
    const std::optional<QByteArray> bytes = bytesOf(**found);
    if (!bytes || !rendering_)
        return std::optional<QList<double>>();
    // A PDF answers with a list even when that list is empty. None is kept for attachments without
    // bytes, rendering or a drawable picture.
    if (rendering_->isPdf(*bytes))
        return std::optional<QList<double>>(ReportImages::pdfPageAspects(*bytes));
    const std::optional<QImage> picture = rendering_->picture(**found, aspectPixels);
    // The height is the divisor below, so a picture without rows has to stop here.
    if (!picture || picture->height() <= 0)
        return std::optional<QList<double>>();
    // The cast comes before the division: a 96 x 72 picture gives 1.33, where whole numbers would
    // give 1. The list has one entry, as an image counts as a single page.
    return std::optional<QList<double>>(QList<double>{double(picture->width()) / picture->height()});
}

} // namespace qb::exporting
