/*
 * Writes receipt ids as one prefixed, comma-separated text and reads them back, skipping pieces
 * that are no id.
 */
#include "ReceiptDragText.h"

#include "Platform/Foundation/Uuid.h"

namespace qb::ui {

QString receiptDragText(const QList<QUuid>& ids)
{
    QString text;
    // Each id takes 36 characters and a comma; two ids need 73 after the prefix and 74 are
    // reserved.
    text.reserve(receiptDragPrefix.size() + ids.size() * 37);
    text += receiptDragPrefix;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += u',';
        text += foundation::uuid::toString(ids[i]);
    }
    return text;
}

QList<QUuid> parseReceiptDragText(QStringView text)
{
    if (text.size() > maximumReceiptDragTextLength || !text.startsWith(receiptDragPrefix, Qt::CaseSensitive))
        return {};
    QList<QUuid> ids;
    // The pieces are views into `text`, so splitting copies nothing.
    for (const QStringView piece : text.mid(receiptDragPrefix.size()).tokenize(u',', Qt::SkipEmptyParts)) {
        if (const auto id = foundation::uuid::fromString(piece))
            ids.append(*id);
    }
    return ids;
}

} // namespace qb::ui
