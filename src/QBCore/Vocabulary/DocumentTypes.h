#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qb::core {

class Book;
class DocumentType;
class Receipt;

// The kinds of document the person defines (DocumentType): listing and
// creating them, the type a book gives its new receipts, and giving a receipt
// a type together with the type's default category and book. Types are listed
// by ascending `sortOrder`, then ascending `createdAt`; related objects are
// compared by `id`.
//
// Nothing here saves: the caller saves the context and registers the undo
// step. Use on the thread of the context whose objects are passed.
namespace DocumentTypes {

// Every type in list order. A failed fetch is returned as is.
objectstore::StoreResult<QList<std::shared_ptr<DocumentType>>> allTypes(objectstore::ModelContext& context);

// A new type of `name` with the symbol "doc.text", placed after every other
// type (`sortOrder` one above the largest, 0 for the first), hiding
// `hiddenFields`, inserted into `context` and attached to every custom field
// that shows on receipts without a type, so it starts out showing exactly
// those fields. A failed fetch of the types is returned before anything is
// inserted; a failed fetch of the custom fields is returned with the new type
// left inserted and no field attached.
objectstore::StoreResult<std::shared_ptr<DocumentType>>
create(const QString& name, const QStringList& hiddenFields, objectstore::ModelContext& context);

// Of the types whose `defaultBook` is `book`, the first in list order;
// nullptr for no book or when no type names it.
std::shared_ptr<DocumentType> defaultTypeOfBook(const std::shared_ptr<Book>& book);

// Makes `type` (nullptr for none) the book's default type: the current
// default type loses the book and `type` gains it. Other types that also
// name the book keep it. Nothing changes when `type` already is the default.
// Requires: `book` is not null.
void setDefaultBook(const std::shared_ptr<DocumentType>& type, const std::shared_ptr<Book>& book);

// Gives `receipt` the type `type` (nullptr clears it, keeping category and
// book). When the type changes to another one, its default category and its
// default book each replace the receipt's own when the receipt needs review,
// has none, or has the default of its previous type; a confirmed receipt
// keeps a category or book the person chose. A replaced category also brings
// the business flag in line with it (Receipt::syncBusinessFlagWithCategory).
void assignType(const std::shared_ptr<DocumentType>& type, Receipt& receipt);

} // namespace DocumentTypes

} // namespace qb::core
