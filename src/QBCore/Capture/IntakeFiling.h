#pragma once

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

class Book;
class Merchant;
class Receipt;

// Where a receipt made from files taken in is filed, and what it starts
// with: the book given or the one in view, that book's default category and
// document type, a recurring bill's merchant defaults and period, a date
// given, and the file's cleaned name in its notes.
//
// Nothing here saves or creates anything. Use on the thread of the context
// whose objects are passed (the main context).
namespace IntakeFiling {

// The recurring bill files are taken in for. A plain value, copyable on
// purpose.
struct Bill {
    std::shared_ptr<Merchant> merchant;
    // The key of the bill's period, which the receipt's billPeriod takes.
    QString period;
};

// The book an intake files its receipts under: `given` when there is one;
// otherwise, unless `quietly` (a background intake takes no book from the
// window), the book `inView` shows when it is a book scope and the context
// holds that book; none for any other scope, a book not found or a failed
// fetch.
std::shared_ptr<Book> bookFor(const std::shared_ptr<Book>& given, bool quietly,
                              const ReceiptFilter::Scope& inView, objectstore::ModelContext& context);

// Files a receipt just made for files taken in (inserted into `context`):
// 1. its book is the bill's merchant's default book when a bill is given and
//    its merchant has one, else `book`; a book deleted since is none;
// 2. its category is that book's default category (none without a book), and
//    the category decides the business flag;
// 3. it gets its document type (assignNewReceiptType with `defaultsSuffix`);
// 4. with a bill: its category is cleared, the bill's merchant's defaults
//    are applied with the business flag (not those of a merchant deleted
//    since), the book's default category fills a category still missing,
//    and the bill's period is set;
// 5. the purchase date given, if any, is set.
void fileNewReceipt(Receipt& receipt, const std::shared_ptr<Book>& book, const std::optional<Bill>& bill,
                    const std::optional<foundation::Date>& purchaseDate, objectstore::ModelContext& context,
                    QStringView defaultsSuffix, const foundation::Defaults& defaults);

// A file's cleaned name in a new receipt's notes: the notes become the name
// alone when they are empty (white space counts as empty), else the notes
// trimmed, a line feed and the name.
void addNameToNotes(Receipt& receipt, const QString& cleanedName);

} // namespace IntakeFiling

} // namespace qb::core
