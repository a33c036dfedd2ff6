#pragma once

#include "QBExport/Records/ExportReceipt.h"

#include "Platform/Foundation/Calendar.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// The folder of copies' index: the receipt CSV's 33 columns and a last one,
// "Files", with the relative paths of each receipt's copies joined by "; ".
// Pure; any thread.
namespace qb::exporting::ReceiptFolder {

inline QString indexFileName()
{
    return QStringLiteral("Receipts.csv");
}

// The whole file: UTF-8 with a byte-order mark, "," between fields, CR LF
// after every line, the header always there.
QByteArray indexData(const QList<ExportReceipt>& rows, const QHash<QUuid, QStringList>& pathsByReceipt,
                     const foundation::Calendar& calendar);

} // namespace qb::exporting::ReceiptFolder
