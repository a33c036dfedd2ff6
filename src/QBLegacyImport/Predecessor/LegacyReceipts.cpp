/*
 * Turns legacy receipts into receipts of the new library, with their pictures, and lists image
 * files that no receipt uses. importReceipt relies on the identifiers and the currency that
 * organize() has settled before, and it inserts into the caller's context without saving. Pictures
 * may be read and described beforehand by readPicture, or by importReceipt itself when none is
 * handed in. Counts and names of missing files gather in the shared report.
 */
#include "ImportReport.h"
#include "LegacyImporter.h"
#include "LegacyLibrary.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace qb::legacyimport {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;

// 50,400 seconds are 14 hours. usableDate takes a date this close to the reference date, on either
// side, as no date.
constexpr double noDateWindow = 50'400;

// The disk writes the files while the next pictures are described; a file
// that cannot be written ahead is written by the save.
void writeAhead(ReadPicture& picture, const objectstore::ExternalStorage& storage)
{
    // Notes just the writes that succeeded and gave a value back; a failure is passed over and
    // does not stop the import.
    const auto write = [&](const QByteArray& value) {
        if (auto written = storage.prewriteUnflushed(value); written && *written)
            picture.writtenAhead.append(*written);
    };
    // The picture must have bytes; both callers check that first.
    write(*picture.bytes);
    if (picture.facts.thumbnail)
        write(*picture.facts.thumbnail);
}

} // namespace

// Fetches the one field instead of whole receipts, and leaves out those without a legacy
// identifier. The set lets a caller tell which receipts are already there.
objectstore::StoreResult<QSet<QString>>
LegacyImporter::existingLegacyReceiptIDs(objectstore::ModelContainer& container)
{
    ModelContext context(container);
    auto values = context.fetchFieldValues(FetchDescriptor::of<core::Receipt>(Expression::notNil(
                                               Expression::root().member(QStringLiteral("legacyID")))),
                                           {QStringLiteral("legacyID")});
    if (!values)
        return values.error();
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(values->size()));
    for (const objectstore::FieldValues& row : *values) {
        if (const auto* id = std::get_if<QString>(&row.values.front()))
            ids.insert(*id);
    }
    return ids;
}

// Counts as well as filters, so it should be called once per date. An offset of 0 gives none
// uncounted, 7,200 seconds either way gives none and is counted as unusual, and 50,401 seconds is
// kept.
std::optional<foundation::Date> LegacyImporter::usableDate(const std::optional<foundation::Date>& date,
                                                           ImportReport& report)
{
    if (!date)
        return std::nullopt;
    const double seconds = date->timeIntervalSinceReferenceDate();
    if (std::abs(seconds) <= noDateWindow) {
        if (seconds != 0)
            ++report.unusualDefaultDates;
        return std::nullopt;
    }
    return date;
}

// Returns the size of the imported picture in bytes, or 0 when there is none. A receipt whose
// picture is missing is still imported.
qint64 LegacyImporter::importReceipt(const LegacyReceipt& legacy, const IDs& ids, ModelContext& context,
                                     ImportReport& report, WrittenAhead* writtenAhead,
                                     std::optional<ReadPicture> picture) const
{
    // A missing amount becomes zero and is counted. An amount such as 12.345 is counted too, but
    // goes in unrounded.
    auto receipt = core::Receipt::make(legacy.amount.value_or(foundation::Decimal(0)), report.currencyCode);
    if (!legacy.amount)
        ++report.receiptsWithoutAmount;
    else if (core::Money::roundedToScale(*legacy.amount, 2) != *legacy.amount)
        ++report.amountsWithMoreThanTwoDecimals;

    // The name is stored trimmed, whereas the tax ID, number and notes below keep their spaces and
    // are merely dropped when blank.
    if (legacy.merchantName) {
        const QString name = legacy.merchantName->trimmed();
        receipt->setMerchantName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }
    receipt->setMerchantTaxID(nonBlank(legacy.merchantTaxID));
    receipt->setDocumentNumber(nonBlank(legacy.documentNumber));
    receipt->setNotes(nonBlank(legacy.notes));
    if (legacy.vatPercent && !legacy.vatPercent->isZero())
        receipt->setTaxRate(legacy.vatPercent);
    const auto purchased = usableDate(legacy.purchaseDateRaw, report);
    receipt->setPurchaseDate(purchased);
    const auto created = usableDate(legacy.createdAtRaw, report);
    // Falls back from the receipt's own creation date to the purchase date, then to the present
    // moment.
    receipt->setCreatedAt(created ? *created : (purchased ? *purchased : foundation::Date::now()));
    receipt->setLegacyID(legacy.legacyID);
    receipt->setImportedAt(report.startedAt);
    context.insert(receipt);

    // A receipt without a known account goes to the unassigned book, which organize() provides
    // whenever the library has such receipts.
    std::optional<objectstore::PersistentIdentifier> bookID;
    if (legacy.bookID && ids.books.contains(*legacy.bookID))
        bookID = ids.books.value(*legacy.bookID);
    else
        bookID = ids.unassigned;
    // Books, categories and merchants are looked up by identifier, because the receipt must be
    // linked to objects of this context, not of the one organize() used.
    if (bookID)
        receipt->setBook(context.model<core::Book>(*bookID));
    if (legacy.categoryID && ids.categories.contains(*legacy.categoryID))
        receipt->setCategory(context.model<core::ReceiptCategory>(ids.categories.value(*legacy.categoryID)));
    // Built from the same raw fields as in makeMerchants, so that the lookup meets the key stored
    // there.
    if (const auto key = merchantKey(legacy.merchantName, legacy.merchantTaxID);
        key && ids.merchants.contains(*key))
        receipt->setMerchant(context.model<core::Merchant>(ids.merchants.value(*key)));
    ++report.receiptsImported;

    if (!nonBlank(legacy.imageName))
        return 0;
    // The name is used as stored, untrimmed, because it has to match a file.
    const QString name = *legacy.imageName;
    if (!picture)
        picture = readPicture(name);
    std::optional<QByteArray>& bytes = picture->bytes;
    if (!bytes) {
        report.missingAttachments.append(name);
        return 0;
    }
    const PictureFacts& facts = picture->facts;
    // The hash and the size are taken before the bytes are moved into the blob below, which leaves
    // them unusable here.
    const QString sha256 = pictureSha256(facts, *bytes);
    auto attachment = core::ReceiptAttachment::make(facts.contentType, name);
    attachment->setSha256(sha256);
    attachment->setPageCount(std::max<qint64>(1, facts.pageCount));
    if (facts.thumbnail)
        attachment->setThumbnail(facts.thumbnail);
    const qint64 size = bytes->size();
    if (writtenAhead) {
        // A picture that readPicture has already written ahead is not written again. This too must
        // happen before the bytes are moved away.
        if (picture->writtenAhead.isEmpty())
            writeAhead(*picture, context.container().externalStorage());
        // Handed to the caller, who learns in this way which files were written before the save.
        writtenAhead->append(picture->writtenAhead);
    }
    attachment->setBlob(core::AttachmentBlob::make(std::move(*bytes)));
    receipt->setAttachments({attachment});
    // The receipt carries the same hash as its single attachment.
    receipt->setContentHash(sha256);
    ++report.attachmentsImported;
    return size;
}

// Without a storage the picture is just read and described; with one, its bytes and thumbnail are
// also written ahead. A picture that could not be read comes back without bytes, which
// importReceipt reports as missing.
ReadPicture LegacyImporter::readPicture(const QString& name,
                                        const objectstore::ExternalStorage* storage) const
{
    ReadPicture picture = described(source.readPicture(name, maxPictureBytes), describePicture);
    if (storage && picture.bytes)
        writeAhead(picture, *storage);
    return picture;
}

// Compares exact names, case included, so "A.jpg" is an orphan if receipts mention just "a.jpg".
// Subfolders are listed as well as files.
QStringList LegacyImporter::orphanImages(const QSet<QString>& referenced) const
{
    QStringList orphans;
    const QStringList names =
        QDir(source.imagesFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // Hidden entries are listed by the filter above, but names that start with a dot are left
        // out here.
        if (!name.startsWith(u'.') && !referenced.contains(name))
            orphans.append(name);
    }
    // Sorted by code point, so the result does not depend on the folder's order or the locale.
    std::sort(orphans.begin(), orphans.end(),
              [](const QString& a, const QString& b) { return a.toStdU32String() < b.toStdU32String(); });
    return orphans;
}

} // namespace qb::legacyimport
