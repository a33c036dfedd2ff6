/*
 * Turns a receipt into an entry for the system's search index and leads a chosen entry back to its
 * receipt. makeItem() puts the entry together from the small builders here, which read the receipt
 * and its related records as they go. itemIdentifier() and receiptID() are each other's inverse,
 * and openItem() relies on that to find both the library and the receipt. Nothing is kept between
 * calls: an entry holds what the receipt said when it was built, so a changed receipt needs a new
 * one.
 */
#include "ReceiptSpotlight.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Uuid.h"

#include <QCoreApplication>

namespace qb::ui::ReceiptSpotlight {

namespace {

// The name without its last extension ("scan.final.pdf" -> "scan.final");
// a name that only starts with a dot keeps it.
QString withoutExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // Without a "/", slash is -1 and the test becomes dot > 0: "scan.pdf" has its dot at 4 and is
    // cut, ".env" has it at 0 and stays whole. A dot in a folder's name lies before the slash and
    // fails the test too.
    return dot > slash + 1 ? name.left(dot) : name;
}

QStringList keywords(const core::Receipt& receipt, const QString& merchant)
{
    QStringList words;
    if (!merchant.isEmpty())
        words.append(merchant);
    if (auto linked = receipt.merchant())
        words.append(linked->otherNames());
    if (auto category = receipt.category())
        words.append(category->name());
    if (auto book = receipt.book())
        words.append(book->name());
    if (auto type = receipt.documentType())
        words.append(type->name());
    for (const auto& tag : receipt.tags())
        words.append(tag->name());
    for (const auto& folder : receipt.folders()) {
        // Smart folders hold receipts by their filter, not by choice.
        if (!folder->filterData())
            words.append(folder->name());
    }
    for (const auto& attachment : receipt.attachments()) {
        if (const auto name = attachment->originalFilename())
            words.append(withoutExtension(*name));
    }
    if (const auto number = receipt.documentNumber(); number && !number->isEmpty())
        words.append(*number);
    // So that an amount typed into a search finds the receipt.
    words.append(receipt.total().toString());
    return words;
}

QString trimmedMerchant(const core::Receipt& receipt)
{
    // A missing name and one of blanks alone both come out empty, which title() and keywords()
    // take as no merchant.
    return receipt.merchantName().value_or(QString()).trimmed();
}

std::optional<QString> textContent(const core::Receipt& receipt)
{
    QStringList parts;
    if (const auto notes = receipt.notes(); notes && !notes->isEmpty())
        parts.append(*notes);
    // The limit cuts the recognized text only; notes go in whole and first, so the joined result
    // can be longer.
    if (const auto text = receipt.recognizedText(); text && !text->isEmpty())
        parts.append(text->left(recognizedTextLimit));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'\n');
}

} // namespace

QString itemIdentifier(const QString& libraryKey, const QUuid& receiptID)
{
    // The key must not be empty or hold a "/", or receiptID() could not read the identifier back.
    return libraryKey + u'/' + foundation::uuid::toString(receiptID);
}

std::optional<std::pair<QString, QUuid>> receiptID(const QString& identifier)
{
    QStringView rest(identifier);
    while (rest.startsWith(u'/'))
        rest = rest.mid(1);
    const qsizetype slash = rest.indexOf(u'/');
    // The first character is no "/" by now, so this catches a missing separator as well as an
    // identifier of slashes alone.
    if (slash <= 0)
        return std::nullopt;
    const QStringView key = rest.left(slash);
    const auto id = foundation::uuid::fromString(rest.mid(slash + 1));
    if (!id)
        return std::nullopt;
    return std::make_pair(key.toString(), *id);
}

QString title(const core::Receipt& receipt)
{
    const QString merchant = trimmedMerchant(receipt);
    return merchant.isEmpty() ? QCoreApplication::translate("qb::ui::ReceiptSpotlight", "Receipt") : merchant;
}

QString description(const core::Receipt& receipt, const std::optional<QString>& libraryName,
                    const foundation::Locale& locale)
{
    // Date and total are there for every receipt; a missing category adds no part, so date, total
    // and library name give three parts and two dots.
    QStringList parts{foundation::formatDate(receipt.effectiveDate().toDateTime(), u"yMMMd", locale),
                      core::MoneyInput::format(receipt.total(), receipt.currencyCode(), locale)};
    if (auto category = receipt.category())
        parts.append(category->name());
    if (libraryName && !libraryName->isEmpty())
        parts.append(*libraryName);
    return parts.join(QStringLiteral(" \u00B7 "));
}

searchindex::SearchableItem makeItem(const core::Receipt& receipt, const QString& libraryKey,
                                     const std::optional<QString>& libraryName,
                                     const foundation::Locale& locale)
{
    searchindex::SearchableItem item;
    item.identifier = itemIdentifier(libraryKey, receipt.id());
    // The domain lets a fill drop all of the library's items with one request.
    item.domain = libraryKey;

    item.title = title(receipt);
    item.displayName = item.title;
    item.contentDescription = description(receipt, libraryName, locale);
    const foundation::Date date = receipt.effectiveDate();
    item.creationDate = date;
    item.modificationDate = date;
    item.keywords = keywords(receipt, trimmedMerchant(receipt));
    item.textContent = textContent(receipt);
    const auto attachments = capture::AttachmentActions::orderedAttachments(receipt);
    if (!attachments.isEmpty())
        item.thumbnail = attachments.first()->thumbnail();
    // With an expiry this far off, items leave the index through explicit deletes.
    item.expiration = foundation::Date::distantFuture();
    return item;
}

void removeAllItems(searchindex::SearchIndex& index)
{
    index.deleteAllItems({});
}

void openItem(const QString& identifier, const Resolver& resolve, searchindex::SearchIndex& index)
{
    const auto read = receiptID(identifier);
    if (!read || !resolve)
        return;
    LibraryModel* model = resolve(read->first);
    // No model says nothing about whether the receipt exists, so its item stays.
    if (!model)
        return;
    // A count that fails is taken for a receipt that is gone.
    const auto count = model->mainContext().fetchCount(
        objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(read->second)));
    if (count && *count > 0) {
        model->revealReceipt(read->second);
        return;
    }
    // The identifier goes back exactly as it came, leading slashes included, not rebuilt from key
    // and id.
    index.deleteItems({identifier}, {});
}

} // namespace qb::ui::ReceiptSpotlight
