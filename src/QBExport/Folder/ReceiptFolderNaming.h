#pragma once

#include "Platform/Foundation/Calendar.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace qb::core {
class Receipt;
class ReceiptAttachment;
} // namespace qb::core

namespace qb::exporting::ReceiptFolder {

using CopyPath = std::pair<std::shared_ptr<core::ReceiptAttachment>, QString>;

// Where each attachment's copy belongs: "year/date_merchant_total.ext", the
// k-th attachment of a receipt with "-k" before the extension, and later
// attachments (by when they were added) that would share a name in a year
// with " 2", " 3" ... Receipts in Recently Deleted are named too, so their
// copies stay. Reads the receipts, so it runs on their context's thread.
QList<CopyPath> copyPaths(const QList<std::shared_ptr<core::Receipt>>& receipts,
                          const foundation::Calendar& calendar);

} // namespace qb::exporting::ReceiptFolder
