/*
 * Turns one Paperless item into a receipt in the caller's model context and attaches its document.
 * The receipt's own values are set first, then it is inserted, then linked to the run's vocabulary
 * and custom values, and the document comes last. Vocabulary travels as persistent identifiers in
 * the lookups and is turned into model objects in the context at hand. Finding and reading a
 * document touches no context, so both can be done ahead and their results handed to `importItem`.
 * Nothing here saves; that is left to the caller.
 */
#include "PaperlessImporter.h"

#include "QBLegacyImport/Store/SourceFiles.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qb::legacyimport {

namespace {

using objectstore::ModelContext;

bool isBlank(const QString& text)
{
    return foundation::text::trimmedWhiteSpace(text).isEmpty();
}

// No kind and an unlisted kind differ: none gives unknown, while a number outside 1 to 3, such as
// 7, gives other.
core::PaymentMethod paymentMethod(const std::optional<qint64>& kind)
{
    if (!kind)
        return core::PaymentMethod::unknown;
    switch (*kind) {
    case 1:
    case 2:
        return core::PaymentMethod::card;
    case 3:
        return core::PaymentMethod::cash;
    default:
        return core::PaymentMethod::other;
    }
}

// The name without what follows its last dot; a leading dot is no
// extension's.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype slash = name.lastIndexOf(u'/');
    // The dot must stand at least one character into the last path component. "docs/scan.pdf" has
    // its slash at 4 and its dot at 9, giving "docs/scan"; "a/.b" and "a.b/c" come back whole.
    // Without a slash, `slash` is -1, so a dot at index 0 is kept as well.
    return dot > slash + 1 ? name.left(dot) : name;
}

// Null when the key has no entry, so callers must check before using the object. `Key` is deduced
// from both the map and the argument, which therefore have to agree exactly in type.
template <typename Model, typename Key>
std::shared_ptr<Model> resolve(ModelContext& context,
                               const QHash<Key, objectstore::PersistentIdentifier>& ids, const Key& key)
{
    const auto found = ids.constFind(key);
    return found == ids.constEnd() ? nullptr : context.model<Model>(*found);
}

} // namespace

QString PaperlessImporter::attachmentFileName(const QString& originalName, const QString& storedPath)
{
    // Both tests ignore case: "Scan.jpg" stored as "1.PDF" becomes "Scan.pdf", while "Scan.PDF" is
    // kept as it is.
    if (QFileInfo(storedPath).suffix().toLower() == u"pdf" &&
        !originalName.toLower().endsWith(QStringLiteral(".pdf")))
        return withoutExtension(originalName) + QStringLiteral(".pdf");
    return originalName;
}

std::optional<PaperlessImporter::DocumentFile>
PaperlessImporter::documentFile(const PaperlessItem& item) const
{
    if (!item.path)
        return std::nullopt;
    const QString root = QDir::cleanPath(source.path);
    // Cleaning resolves ".." in the text before the prefix test: with root "/a/P", the path
    // "../Q/x" becomes "/a/Q/x" and fails it. The slash in the prefix also keeps out a sibling
    // such as "/a/P2/x". The test sees text only, not links on the disk.
    const QString candidate = QDir::cleanPath(root + u'/' + *item.path);
    // A path that climbs out of the package is refused.
    if (!candidate.startsWith(root + u'/'))
        return std::nullopt;
    const QString relative = candidate.mid(root.size() + 1);
    if (SourceFiles::isFileInside(root, relative)) {
        const QString name = item.originalFileName ? attachmentFileName(*item.originalFileName, relative)
                                                   : QFileInfo(relative).fileName();
        return DocumentFile{relative, name};
    }
    // Some documents are kept as a folder named after the file.
    const QString folder = withoutExtension(relative);
    // For "docs/a.pdf" this looks in "docs/a"; an entry "x.pdf" gives the path "docs/a/x.pdf". The
    // attachment then takes the entry's name, not the item's original name.
    const auto entry = SourceFiles::firstVisibleEntryInside(root, folder);
    if (!entry)
        return std::nullopt;
    return DocumentFile{folder + u'/' + *entry, *entry};
}

namespace {

// The first text of the fields that name the merchant, by pk, trimmed; none
// when every one is blank or missing.
std::optional<QString> merchantOfFields(const PaperlessItem& item, const QSet<qint64>& merchantFields)
{
    QList<qint64> pks = merchantFields.values();
    // A QSet has no dependable order, so sorting is what makes the choice repeatable: when fields
    // 9 and 4 both hold text, 4 wins on each run.
    std::sort(pks.begin(), pks.end());
    for (qint64 pk : pks) {
        const auto value = item.values.constFind(pk);
        if (value == item.values.constEnd())
            continue;
        // Values of another kind than text are passed over, even in a field that names the
        // merchant.
        if (const auto* text = std::get_if<QString>(&value->value)) {
            const QString trimmed = foundation::text::trimmedWhiteSpace(*text);
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

// The item's receipt with its values, not yet in a context.
std::shared_ptr<core::Receipt> receiptOf(const PaperlessItem& item, const QString& keyPrefix,
                                         const PaperlessImporter::Lookups& lookups,
                                         const QString& currencyCode, foundation::Date importTime)
{
    // Rounded before tax and tip are compared with it, so that all three are at two decimals. A
    // missing amount counts as 0, and then neither tax nor tip can pass its range test.
    const foundation::Decimal total =
        item.amount ? core::Money::roundedToScale(*item.amount, 2) : foundation::Decimal(0);
    auto receipt = core::Receipt::make(total, item.currencyCode(currencyCode));
    // Gives for example "paperless:unknown:item:42". Later imports recognise the item by this
    // text, so a changed format would bring it in again.
    receipt->setLegacyID(keyPrefix + QStringLiteral("item:") + QString::number(item.pk));
    receipt->setMerchantName(item.merchant);
    // Replaces the item's own merchant only when a field has text, so blank fields don't erase it.
    if (const std::optional<QString> name = merchantOfFields(item, lookups.merchantFields))
        receipt->setMerchantName(name);
    receipt->setPurchaseDate(item.date);
    // The first one present counts: the item's import date, its own date, then the time of this
    // run.
    receipt->setCreatedAt(item.importDate ? *item.importDate : item.date ? *item.date : importTime);
    receipt->setImportedAt(importTime);
    const foundation::Decimal zero(0);
    if (item.tax) {
        const foundation::Decimal tax = core::Money::roundedToScale(*item.tax, 2);
        // Tax is kept only strictly between 0 and the total. With a total of 10.00, a tax of 10.00
        // is dropped, and so is 0.004, which rounds to 0.00.
        if (tax > zero && tax < total)
            receipt->setTaxAmountEntered(tax);
    }
    if (item.tip) {
        const foundation::Decimal tip = core::Money::roundedToScale(*item.tip, 2);
        if (tip > zero && tip < total)
            receipt->setTipAmount(tip);
    }
    receipt->setPaymentMethod(paymentMethod(item.paymentKind));
    if (item.reimbursable)
        core::LibraryActions::setReimbursement(core::Reimbursement::pending, importTime, *receipt);
    QStringList noteLines;
    if (item.notes)
        noteLines.append(*item.notes);
    noteLines.append(item.lineItems);
    const QString notes = noteLines.join(u'\n');
    // Blank notes are stored as none; other text keeps its outer white space.
    receipt->setNotes(isBlank(notes) ? std::nullopt : std::optional<QString>(notes));
    receipt->setRecognizedText(item.ocrText);
    receipt->setReviewState(item.inInbox ? core::ReviewState::needsReview : core::ReviewState::confirmed);
    return receipt;
}

// Assumes: the receipt in `context`. Its book, category, tags, document
// type and folders, as the run's vocabulary holds them.
void fileReceipt(core::Receipt& receipt, const PaperlessItem& item, const PaperlessImporter::Lookups& lookups,
                 ModelContext& context)
{
    receipt.setBook(context.model<core::Book>(lookups.book));
    if (item.category) {
        // The lookups are keyed by folded name, so the name must be folded the same way here. A
        // category without an entry leaves the receipt with none.
        receipt.setCategory(resolve<core::ReceiptCategory>(context, lookups.categories,
                                                           core::foldForMatching(*item.category)));
        receipt.syncBusinessFlagWithCategory();
    }
    // The sub-category is brought over as one more tag; if it resolves to a tag already listed, it
    // is added once.
    QStringList tagNames = item.tags;
    if (item.subCategory)
        tagNames.append(*item.subCategory);
    QList<std::shared_ptr<core::ReceiptTag>> tags;
    for (const QString& name : tagNames) {
        auto tag = resolve<core::ReceiptTag>(context, lookups.tags, core::foldForMatching(name));
        // Compares pointers, not names, so it relies on the context giving the same object for the
        // same identifier.
        if (tag && !tags.contains(tag))
            tags.append(tag);
    }
    if (!tags.isEmpty())
        receipt.setTags(tags);
    if (item.typePK)
        receipt.setDocumentType(resolve<core::DocumentType>(context, lookups.types, *item.typePK));
    QList<std::shared_ptr<core::Folder>> folders;
    for (qint64 pk : item.collectionPKs) {
        auto folder = resolve<core::Folder>(context, lookups.folders, pk);
        if (folder && !folders.contains(folder))
            folders.append(folder);
    }
    if (!folders.isEmpty())
        receipt.setFolders(folders);
}

// Assumes: the receipt in `context`. The item's custom values, then its
// legacy slots' texts.
void setCustomValues(core::Receipt& receipt, const PaperlessItem& item,
                     const PaperlessImporter::Lookups& lookups, ModelContext& context)
{
    QList<std::shared_ptr<core::CustomFieldValue>> values;
    for (auto it = item.values.begin(); it != item.values.end(); ++it) {
        auto field = resolve<core::CustomField>(context, lookups.fields, it.key());
        if (!field)
            continue;
        auto value = core::CustomFieldValue::make();
        std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                // The branch is picked at compile time from the type held. Whatever is not text,
                // number or date ends in the last branch as a flag set to true, its payload
                // unused; a new type in the variant would land there without an error.
                if constexpr (std::is_same_v<T, QString>)
                    value->setText(payload);
                else if constexpr (std::is_same_v<T, foundation::Decimal>)
                    value->setNumber(payload);
                else if constexpr (std::is_same_v<T, foundation::Date>)
                    value->setDate(payload);
                else
                    value->setFlag(true);
            },
            it.value().value);
        value->setField(field);
        context.insert(value);
        values.append(value);
    }
    for (auto it = item.legacyCustom.begin(); it != item.legacyCustom.end(); ++it) {
        // The braces make the key exactly the map's key type, as `resolve` needs, and refuse a
        // narrowing conversion.
        auto field = resolve<core::CustomField>(context, lookups.legacyFields, qint64{it.key()});
        if (!field)
            continue;
        auto value = core::CustomFieldValue::make();
        value->setText(it.value());
        value->setField(field);
        context.insert(value);
        values.append(value);
    }
    // Both loops fill one list, so the relation is set once with all values; a second call per
    // kind could replace the first.
    if (!values.isEmpty())
        receipt.setCustomValues(values);
}

} // namespace

qint64 PaperlessImporter::importItem(const PaperlessItem& item, const QString& keyPrefix,
                                     const Lookups& lookups, const QString& currencyCode,
                                     foundation::Date importTime, ModelContext& context,
                                     PaperlessImportReport& report,
                                     const std::optional<DocumentFile>& document,
                                     std::optional<ReadPicture> picture) const
{
    auto receipt = receiptOf(item, keyPrefix, lookups, currencyCode, importTime);
    context.insert(receipt);
    fileReceipt(*receipt, item, lookups, context);
    setCustomValues(*receipt, item, lookups, context);
    // Counted before the document is looked at: an item whose document is missing still counts as
    // imported.
    ++report.imported;

    // An item that names no document is not listed as missing.
    if (!item.path)
        return 0;
    const auto missing = [&] {
        report.missingFiles.append(item.originalFileName ? *item.originalFileName
                                   : item.merchant       ? *item.merchant
                                                         : *item.path);
    };
    if (document && !picture)
        picture = readDocument(document->relativePath);
    // The order matters: `picture` is dereferenced only when there is a document, and by then the
    // step above has filled it if it came in empty.
    if (!document || !picture->bytes) {
        missing();
        return 0;
    }
    std::optional<QByteArray>& bytes = picture->bytes;
    const qint64 size = bytes->size();
    const PictureFacts& facts = picture->facts;
    // The hash and the size are taken before the bytes are moved into the blob below; afterwards
    // `bytes` no longer holds the document.
    const QString sha256 = pictureSha256(facts, *bytes);
    auto attachment = core::ReceiptAttachment::make(facts.contentType, document->fileName);
    attachment->setSha256(sha256);
    // Facts without a page count still give one page.
    attachment->setPageCount(std::max<qint64>(1, facts.pageCount));
    if (facts.thumbnail)
        attachment->setThumbnail(facts.thumbnail);
    attachment->setBlob(core::AttachmentBlob::make(std::move(*bytes)));
    receipt->setAttachments({attachment});
    receipt->setContentHash(sha256);
    return size;
}

ReadPicture PaperlessImporter::readDocument(const QString& relativePath) const
{
    // The root is cleaned as in `documentFile`, so the relative path found there means the same
    // file here. Files over `maxDocumentBytes` come back without bytes, which `importItem` lists
    // as missing.
    return described(SourceFiles::readInside(QDir::cleanPath(source.path), relativePath, maxDocumentBytes),
                     describePicture);
}

} // namespace qb::legacyimport
