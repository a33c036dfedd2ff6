/*
 * Turns receipts into the relative path where each attachment's copy belongs. It gathers one item
 * per attachment, named after its receipt, sorts the items of all receipts together by creation
 * time, and then numbers those that would clash. The numbering has to follow that sort, because a
 * number depends on what was added earlier in any of the receipts.
 */
#include "ReceiptFolderNaming.h"

#include "ReceiptFolderPlan.h"

#include "QBExport/Originals/OriginalFiles.h"
#include "QBExport/Records/ExportReceipt.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/Uuid.h"

#include <QHash>

#include <algorithm>

namespace qb::exporting::ReceiptFolder {

namespace {

struct Item {
    std::shared_ptr<core::ReceiptAttachment> attachment;
    QString idText;
    foundation::Date created;
    QString name;
    QString extension;
    int year = 0;
};

} // namespace

QList<CopyPath> copyPaths(const QList<std::shared_ptr<core::Receipt>>& receipts,
                          const foundation::Calendar& calendar)
{
    std::vector<Item> items;
    for (const auto& receipt : receipts) {
        // Only what the name is made of: the whole export record would read
        // every relation of every receipt.
        ExportReceipt record;
        record.purchaseDate = receipt->purchaseDate();
        record.createdAt = receipt->createdAt();
        record.merchantName = receipt->merchantName();
        record.total = receipt->total();
        record.currencyCode = receipt->currencyCode();
        const QString base = OriginalFiles::fileName(record, calendar);
        const int year = calendar.components(receipt->effectiveDate()).year;

        QList<std::shared_ptr<core::ReceiptAttachment>> attachments = receipt->attachments();
        // The position after this sort becomes the "-2" or "-3" in the name. The writer sorts
        // attachments by the same rule for the index rows, so change both together.
        std::stable_sort(attachments.begin(), attachments.end(), [](const auto& a, const auto& b) {
            if (a->sortOrder() != b->sortOrder())
                return a->sortOrder() < b->sortOrder();
            return a->createdAt() < b->createdAt();
        });
        for (qsizetype k = 0; k < attachments.size(); ++k) {
            const auto& attachment = attachments[k];
            items.push_back(Item{attachment, foundation::uuid::toString(attachment->id()),
                                 attachment->createdAt(),
                                 k == 0 ? base : base + QStringLiteral("-%1").arg(k + 1),
                                 OriginalFiles::preferredExtension(attachment->contentType()), year});
        }
    }
    // The identifier settles equal creation times, so the numbers below do not depend on the order
    // in which the receipts came.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.created != b.created)
            return a.created < b.created;
        return plainLess(a.idText, b.idText);
    });

    QHash<QString, int> counts;
    QList<CopyPath> paths;
    paths.reserve(static_cast<qsizetype>(items.size()));
    for (Item& item : items) {
        const QString folder = QString::number(item.year) + u'/';
        const QString plain = folder + item.name + u'.' + item.extension;
        // The count is per lower-cased path, extension included. After "2024/A.pdf", a later
        // "2024/a.pdf" gets n = 2 and becomes "2024/a 2.pdf", while "2024/A.jpg" has its own count
        // and stays as it is.
        const int n = ++counts[plain.toLower()];
        paths.append({std::move(item.attachment),
                      n == 1 ? plain : folder + item.name + QStringLiteral(" %1.").arg(n) + item.extension});
    }
    return paths;
}

} // namespace qb::exporting::ReceiptFolder
