#include "ReceiptFolderIndex.h"

#include "QBExport/Csv/CSVWriter.h"
#include "QBExport/Csv/ReceiptCSV.h"

namespace qb::exporting::ReceiptFolder {

QByteArray indexData(const QList<ExportReceipt>& rows, const QHash<QUuid, QStringList>& pathsByReceipt,
                     const foundation::Calendar& calendar)
{
    QList<QStringList> lines;
    lines.reserve(rows.size() + 1);
    QStringList header = ReceiptCSV::header({});
    header.append(QStringLiteral("Files"));
    lines.append(header);
    for (const ExportReceipt& receipt : rows) {
        QStringList line = ReceiptCSV::row(receipt, {}, calendar, false);
        line.append(pathsByReceipt.value(receipt.id).join(QStringLiteral("; ")));
        lines.append(line);
    }
    return CSVWriter::data(lines, u',');
}

} // namespace qb::exporting::ReceiptFolder
