/*
 * Turns a stream of seeded random numbers into changes to receipts and the records around them.
 * Each step draws one of twelve cases: most of them change objects in the context, and the last
 * ones save it. Changes work on stored records that pick() draws, and a change whose record is
 * missing or already deleted is skipped. A save that fails is rolled back, so the following steps
 * start again from what is stored. The tally carries the outcome, and its failure text marks a
 * result the work should not meet.
 */
#include "RandomLibraryWork.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptTag.h"

namespace qb::testsupport {

using namespace qb::core;
using namespace qb::objectstore;
using foundation::Decimal;

// The context is held by reference and must outlive this object. A seed fixes the numbers, but the
// same changes follow only while the store returns the same identifiers in the same order, which
// another writer can alter.
RandomLibraryWork::RandomLibraryWork(ModelContext& context, std::uint32_t seed)
    : context_(context)
    , rng_(seed)
{}

// Fetches the identifiers of one type and takes the one at the next random number modulo their
// count. Null means that the fetch failed or found nothing. Because pending changes are left out,
// the record may be one this context has deleted but not yet saved, so callers check isDeleted()
// as well as null.
template <typename Model>
std::shared_ptr<Model> RandomLibraryWork::pick()
{
    // The stored records only: unsaved ones are reached through their links.
    FetchDescriptor descriptor = FetchDescriptor::of<Model>();
    descriptor.includePendingChanges = false;
    auto ids = context_.fetchIdentifiers(descriptor);
    if (!ids || ids->empty())
        return nullptr;
    return context_.model<Model>((*ids)[rng_() % ids->size()]);
}

void RandomLibraryWork::save()
{
    // Taken before the save, as the check below needs it: a conflict in a context without changes
    // cannot have dropped any.
    const bool had = context_.hasChanges();
    const StoreStatus saved = context_.save();
    ++tally_.saves;
    if (saved.ok())
        return;
    if (saved.error().kind != StoreError::Kind::conflict) {
        // Keeps the first failure, since later ones may be mere consequences of it.
        if (tally_.failure.isEmpty())
            tally_.failure = saved.error().description();
    } else if (had && !context_.hasChanges() && tally_.failure.isEmpty()) {
        tally_.failure = QStringLiteral("a conflict dropped the context's changes");
    }
    ++tally_.conflicts;
    // Without this the refused changes would stay in the context and go out again with the next
    // save.
    context_.rollback();
}

void RandomLibraryWork::step()
{
    ++tally_.steps;
    // Bytes that differ from file to file.
    const auto bytes = [this](int size) {
        // One random byte fills the block and every 997th byte is then drawn anew, so large files
        // stay cheap: 64 KiB takes 66 further draws and 512 bytes take one.
        QByteArray data(size, static_cast<char>(rng_()));
        for (int i = 0; i < size; i += 997)
            data[i] = static_cast<char>(rng_());
        return data;
    };
    // New receipts and saves hold two of the twelve numbers each and the other cases one, so a
    // save comes about once in six steps and several changes usually gather before it.
    switch (rng_() % 12) {
    case 0:
    case 1: { // a new receipt, filed and tagged, maybe with a scan
        // A number below 100000 divided by 100 gives 0 to 999.99 in whole cents; 12345 becomes
        // 123.45 exactly, as Decimal does not go through binary fractions.
        auto receipt = Receipt::make(Decimal(static_cast<long long>(rng_() % 100000)) / Decimal(100),
                                     QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Shop %1").arg(rng_() % 50));
        receipt->setRecognizedText(QStringLiteral("TOTAL %1\n").arg(rng_()).repeated(20));
        context_.insert(receipt);
        if (auto book = pick<Book>(); book && !book->isDeleted())
            receipt->setBook(book);
        if (auto tag = pick<ReceiptTag>(); tag && !tag->isDeleted())
            receipt->setTags({tag});
        if (rng_() % 2) {
            auto attachment =
                ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("scan.pdf"));
            // One scan in three has 40 KiB and the others 512 bytes, so large and small files both
            // occur.
            attachment->setBlob(AttachmentBlob::make(bytes(rng_() % 3 == 0 ? 40 * 1024 : 512)));
            attachment->setReceipt(receipt);
        }
        break;
    }
    case 2: { // an edit
        if (auto receipt = pick<Receipt>(); receipt && !receipt->isDeleted()) {
            if (rng_() % 2)
                receipt->setTotal(Decimal(static_cast<long long>(rng_() % 100000)) / Decimal(100));
            else
                receipt->setNotes(QStringLiteral("note %1").arg(rng_()));
        }
        break;
    }
    case 3: { // filed in another book, or none
        auto receipt = pick<Receipt>();
        // One draw in four leaves the book null, which takes the receipt out of its book. pick()
        // also gives null while no book is stored.
        auto book = rng_() % 4 ? pick<Book>() : nullptr;
        if (receipt && !receipt->isDeleted() && (!book || !book->isDeleted()))
            receipt->setBook(book);
        break;
    }
    case 4: { // a tag added or removed
        auto receipt = pick<Receipt>();
        auto tag = pick<ReceiptTag>();
        if (receipt && tag && !receipt->isDeleted() && !tag->isDeleted()) {
            // This list is a copy, so the links change when setTags() hands it back.
            auto tags = receipt->tags();
            if (tags.contains(tag))
                tags.removeAll(tag);
            else
                tags << tag;
            receipt->setTags(tags);
        }
        break;
    }
    case 5: { // another attachment
        if (auto receipt = pick<Receipt>(); receipt && !receipt->isDeleted()) {
            auto attachment =
                ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("photo.jpg"));
            attachment->setThumbnail(bytes(rng_() % 2 ? 36 * 1024 : 200));
            attachment->setReceipt(receipt);
            attachment->setBlob(AttachmentBlob::make(bytes(64 * 1024)));
        }
        break;
    }
    case 6: { // a custom value
        auto receipt = pick<Receipt>();
        auto field = pick<CustomField>();
        if (receipt && field && !receipt->isDeleted() && !field->isDeleted()) {
            auto value = CustomFieldValue::make();
            value->setText(QStringLiteral("value %1").arg(rng_()));
            value->setField(field);
            value->setReceipt(receipt);
        }
        break;
    }
    case 7: { // a refund of another receipt
        auto receipt = pick<Receipt>();
        auto original = pick<Receipt>();
        if (receipt && original && !receipt->isDeleted() && !original->isDeleted())
            receipt->setRefundOf(original);
        break;
    }
    case 8: { // a receipt deleted, with its attachments, files and values
        if (auto receipt = pick<Receipt>(); receipt && !receipt->isDeleted())
            context_.deleteObject(receipt);
        break;
    }
    case 9: { // vocabulary made or deleted
        // Half of the six numbers make a record and half delete one. Names come from small ranges,
        // 20 for books and tags and 5 for fields, so equal names turn up often.
        switch (rng_() % 6) {
        case 0:
            context_.insert(Book::make(QStringLiteral("Book %1").arg(rng_() % 20), std::nullopt));
            break;
        case 1:
            context_.insert(ReceiptTag::make(QStringLiteral("tag %1").arg(rng_() % 20)));
            break;
        case 2:
            context_.insert(
                CustomField::make(QStringLiteral("field %1").arg(rng_() % 5), CustomFieldKind::text));
            break;
        case 3:
            if (auto book = pick<Book>(); book && !book->isDeleted())
                context_.deleteObject(book);
            break;
        case 4:
            if (auto tag = pick<ReceiptTag>(); tag && !tag->isDeleted())
                context_.deleteObject(tag);
            break;
        default:
            if (auto field = pick<CustomField>(); field && !field->isDeleted())
                context_.deleteObject(field);
            break;
        }
        break;
    }
    default:
        save();
        break;
    }
}

// Skips the save when nothing is pending, so the tally does not count an empty one. If this save
// meets a conflict, the remaining changes are lost to the rollback and are not tried again.
void RandomLibraryWork::finish()
{
    if (context_.hasChanges())
        save();
}

} // namespace qb::testsupport
