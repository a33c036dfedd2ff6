#pragma once

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/ObjectStore/StoreError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

// Finding the target library's own category, book, merchant, tag, document
// type, folder and custom field for a source library's object, by name only
// (custom fields by name and kind), and making one in the target when none
// matches. One transfer builds its Lookup once and passes it, with the
// Report it fills, to every match; objects made are entered at once, so each
// missing name is made only once per transfer.
//
// Everything here runs on the thread of the target context; source objects
// are only read. Nothing saves.
namespace qb::core::LibraryTransfer {

// What one transfer made in the target library. Names are the source
// objects' names as stored, in the order made; objects found in the target
// and merchants made are not listed.
struct Report {
    QList<QUuid> copied;
    QStringList madeCategories;
    QStringList madeBooks;
    QStringList madeTags;
    QStringList madeFields;
    QStringList madeTypes;
    QStringList madeFolders;

    friend bool operator==(const Report&, const Report&) = default;
};

// The target library's vocabulary by key, with the orders for objects still
// to be made. Owned by one transfer; only grows.
struct Lookup {
    objectstore::ModelContext* context = nullptr;
    QHash<QString, std::shared_ptr<ReceiptCategory>> categories;
    QHash<QString, std::shared_ptr<Book>> books;
    QHash<QString, std::shared_ptr<Merchant>> merchants;
    QHash<QString, std::shared_ptr<ReceiptTag>> tags;
    QHash<QString, std::shared_ptr<DocumentType>> types;
    // Plain folders only: smart folders are never matched.
    QHash<QString, std::shared_ptr<Folder>> folders;
    QHash<QString, std::shared_ptr<CustomField>> fields;
    qint64 nextCategoryOrder = 0;
    qint64 nextBookOrder = 0;
    qint64 nextFolderOrder = 0;
};

// `name` trimmed of white space and line breaks at both ends, then folded
// for case and diacritics without a locale; width is kept, so full-width and
// ASCII letters stay apart.
QString nameKey(QStringView name);

// Each object under the name key of its `name`; of objects sharing a key the
// first in the list wins.
QHash<QString, std::shared_ptr<ReceiptCategory>>
indexByName(const QList<std::shared_ptr<ReceiptCategory>>& list);
QHash<QString, std::shared_ptr<Book>> indexByName(const QList<std::shared_ptr<Book>>& list);
QHash<QString, std::shared_ptr<Merchant>> indexByName(const QList<std::shared_ptr<Merchant>>& list);
QHash<QString, std::shared_ptr<ReceiptTag>> indexByName(const QList<std::shared_ptr<ReceiptTag>>& list);
QHash<QString, std::shared_ptr<DocumentType>> indexByName(const QList<std::shared_ptr<DocumentType>>& list);
QHash<QString, std::shared_ptr<Folder>> indexByName(const QList<std::shared_ptr<Folder>>& list);

// The name key of the field's `name`, "|", and its `kindRaw` as stored.
QString fieldKey(const CustomField& field);

// The lookup of the library of `context`: every category, book, merchant,
// tag, document type, plain folder and custom field (archived ones
// included) in store order, and the next category, book and folder orders
// (one above the largest, 0 when there is none). A failed fetch is returned
// as is, before anything is made.
objectstore::StoreResult<Lookup> makeLookup(objectstore::ModelContext& context);

// The target's object for the source's, found by key or made, inserted,
// entered into the lookup and reported. Never null, never fails.
std::shared_ptr<ReceiptCategory> matchCategory(const ReceiptCategory& source, Report& report, Lookup& lookup);
std::shared_ptr<Book> matchBook(const Book& source, Report& report, Lookup& lookup);
// Merchants made are not reported.
std::shared_ptr<Merchant> matchMerchant(const Merchant& source, Lookup& lookup);
std::shared_ptr<ReceiptTag> matchTag(const ReceiptTag& source, Report& report, Lookup& lookup);
// A type made gets the target fields matched for the source type's fields; a
// type found keeps its fields.
std::shared_ptr<DocumentType> matchDocumentType(const DocumentType& source, Report& report, Lookup& lookup);
// `source` is a plain folder; the folder made is top-level.
std::shared_ptr<Folder> matchFolder(const Folder& source, Report& report, Lookup& lookup);
// Matched by name and kind. When the field (found or made) is a choice field
// and `text` is not empty and not among its choices, the text is added to
// them, so the copied value stays one of its field's choices.
std::shared_ptr<CustomField> matchField(const CustomField& source, const std::optional<QString>& text,
                                        Report& report, Lookup& lookup);

} // namespace qb::core::LibraryTransfer
