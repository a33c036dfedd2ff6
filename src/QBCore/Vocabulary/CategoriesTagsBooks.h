#pragma once

#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::core {

class Book;
class Receipt;
class ReceiptCategory;
class ReceiptTag;

// Creating categories and tags by name without duplicates, keeping the order
// of categories, renaming and merging tags, and deleting categories and books
// while moving what depended on them to a replacement.
//
// Every operation changes objects of the context it is given (or of the
// objects' own context) and returns; none saves or registers an undo step:
// the caller does both, so one action of the person is one save. Operations
// that fetch fail with the store's error before they change anything. Use on
// the thread of the context.
//
// Two orders of categories are used. Display order: lower `sortOrder` first,
// equal ones by `name` in plain code-point order of the composed (NFC) text.
// Name order: `name` by the localized standard comparison (case ignored,
// digits by value), ties keeping the order they had.
//
// A tag name's matching key is the name trimmed and folded by
// foldForMatching; two tags of the same key are the same tag.
namespace LibraryActions {

// The category called `name` (trimmed), compared ignoring case and
// diacritics but not width: the first such in the store's order, taken out of
// the archive. Otherwise a new category with symbol "tag", colour "#8E8E93",
// the next `sortOrder` (1 in a library without categories), the tax line
// when given, and a deductible share of 50 for meals; inserted. When the
// categories were in name order before, they stay so: all are renumbered
// from 0 in name order, the new one among them; otherwise the new one comes
// last. Nothing for a blank name; `taxLine` is ignored for a found category.
objectstore::StoreResult<std::shared_ptr<ReceiptCategory>>
findOrCreateCategory(const QString& name, std::optional<TaxLine> taxLine, objectstore::ModelContext& context);

// Gives each category its position in the list (from 0) as `sortOrder`,
// writing only values that change.
void renumberCategories(const QList<std::shared_ptr<ReceiptCategory>>& categories);

// Every category, archived ones included, renumbered in name order.
objectstore::StoreStatus resortCategories(objectstore::ModelContext& context);

// Deletes `category` and returns how many receipts it had, those in Recently
// Deleted included. With a `replacement` of another id, its receipts, the
// books, merchants and document types that had it as default, and the
// reading rules that name it move to the replacement; with
// `adjustBusinessFlag`, each moved receipt's business flag follows the
// replacement's tax line (Receipt::syncBusinessFlagWithCategory). Without
// one (or with the category itself) the reading rules that name it are left
// without a category and the links go with the deletion. Reading rules that
// cannot be fetched count as none; the category is deleted all the same.
qsizetype deleteCategory(const std::shared_ptr<ReceiptCategory>& category,
                         const std::shared_ptr<ReceiptCategory>& replacement, bool adjustBusinessFlag,
                         objectstore::ModelContext& context);

// The first tag in the store's order, other than `excluded` (by id), whose
// name has the matching key of `name`; nothing when there is none.
objectstore::StoreResult<std::shared_ptr<ReceiptTag>> existingTag(const QString& name,
                                                                  const std::shared_ptr<ReceiptTag>& excluded,
                                                                  objectstore::ModelContext& context);

// The tag of that name (existingTag of the trimmed name), or a new tag with
// the trimmed name and no colour, inserted. Nothing for a blank name.
objectstore::StoreResult<std::shared_ptr<ReceiptTag>> findOrCreateTag(const QString& name,
                                                                      objectstore::ModelContext& context);

// The tag that carries `newName` (trimmed) afterwards. When another tag has
// that name, `tag` is merged into it (mergeTags) and the other tag, with its
// own spelling, is returned; otherwise `tag` is renamed (a change of letter
// case alone too). A blank name changes nothing.
objectstore::StoreResult<std::shared_ptr<ReceiptTag>>
renameTag(const std::shared_ptr<ReceiptTag>& tag, const QString& newName, objectstore::ModelContext& context);

// Folds `merged` into `kept` and deletes `merged`: every receipt of `merged`
// (Recently Deleted included) carries `kept` instead, once; `kept` takes the
// colour of `merged` when it has none; stored filters of folders and saved
// searches that name `merged` name `kept`. Folders or saved searches that
// cannot be fetched count as none. Nothing when both have the same id.
void mergeTags(const std::shared_ptr<ReceiptTag>& merged, const std::shared_ptr<ReceiptTag>& kept,
               objectstore::ModelContext& context);

// A stored filter with every occurrence of `oldIDText`, found ignoring case,
// replaced by `newIDText`, without decoding the filter. Data that is not
// UTF-8 text, or that does not hold the old text (or an empty old text),
// comes back unchanged.
QByteArray replaceTagID(const QByteArray& data, const QString& oldIDText, const QString& newIDText);

// The book's receipts that are not in Recently Deleted, in the order of the
// relationship.
QList<std::shared_ptr<Receipt>> liveReceipts(const Book& book);

// Deletes `book`. With a `target` of another id, every receipt of the book,
// Recently Deleted included, goes to the target first. Without one (or with
// the book itself) its live receipts go to Recently Deleted at `now`; those
// already there keep their date. Merchants and document types that had the
// book as default lose it; they are not moved to the target.
void deleteBook(const std::shared_ptr<Book>& book, const std::shared_ptr<Book>& target,
                objectstore::ModelContext& context, foundation::Date now);

} // namespace LibraryActions

} // namespace qb::core
