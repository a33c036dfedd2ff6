/*
 * Imports a Paperless library into the object store. run() reads the library from a scratch copy,
 * finds which items are already there, makes the book, categories, tags, types, fields and folders
 * in one context and saves them, then imports the items in batches with a context each, and at
 * last links receipts to merchants. Later steps get persistent identifiers, not objects, from the
 * first context. Keys that begin with the library's own prefix let a repeated import recognise
 * what an earlier one made. A failure before the first save stores nothing; after it, what was
 * already saved stays.
 */
#include "PaperlessImporter.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"
#include "QBCore/Vocabulary/Folders.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>

namespace qb::legacyimport {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::PersistentIdentifier;

PaperlessRunError fromStore(const objectstore::StoreError& error)
{
    // The first member is left empty because the library itself was readable; run() fills it when
    // reading the library is what failed.
    return PaperlessRunError{std::nullopt, error.description()};
}

// QString's own comparison goes by UTF-16 units, which puts U+1F600 (stored as D83D DE00) before
// U+FF21. Comparing as UTF-32 puts it after, by code point.
bool byCodePoints(const QString& a, const QString& b)
{
    return a.toStdU32String() < b.toStdU32String();
}

template <typename Model>
objectstore::StoreResult<QList<std::shared_ptr<Model>>> all(ModelContext& context)
{
    return context.fetch<Model>(FetchDescriptor::of<Model>());
}

// Folded name to object; the first of a name wins.
template <typename Model>
QHash<QString, std::shared_ptr<Model>> byFoldedName(const QList<std::shared_ptr<Model>>& objects)
{
    QHash<QString, std::shared_ptr<Model>> index;
    for (const auto& object : objects) {
        const QString key = core::foldForMatching(object->name());
        // Without this test a later object of the same folded name would replace the first, since
        // inserting into a QHash overwrites.
        if (!index.contains(key))
            index.insert(key, object);
    }
    return index;
}

// Turns objects into their persistent identifiers under the same keys. The values must not be
// null. Batches work in contexts of their own, where objects of this context do not belong.
template <typename Key, typename Model>
QHash<Key, PersistentIdentifier> identifiers(const QHash<Key, std::shared_ptr<Model>>& objects)
{
    QHash<Key, PersistentIdentifier> ids;
    for (auto it = objects.begin(); it != objects.end(); ++it)
        ids.insert(it.key(), it.value()->persistentModelID());
    return ids;
}

// The distinct texts, sorted by code point.
QStringList sortedDistinct(QStringList texts)
{
    std::sort(texts.begin(), texts.end(), byCodePoints);
    // std::unique drops only neighbours that are equal, so the sort must come first. Names that
    // differ but fold to one key both stay; the callers then skip the later one, and the first by
    // code point gives the name.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// The collections' folders, parents first, each collection once. A parent
// chain that loops is cut where it closes: that folder goes to the top.
class FolderMaker {
public:
    // Keeps references to the prefix, the context and the report, so all three must outlive the
    // maker.
    FolderMaker(const QString& keyPrefix, ModelContext& context, PaperlessImportReport& report)
        : keyPrefix_(keyPrefix)
        , context_(context)
        , report_(report)
    {}

    // Collections by key, to find a parent from its number. RunVocabulary fills this and
    // bySourceID before the first call of folderFor.
    QHash<qint64, PaperlessCollection> collections;
    // Folders by source ID: those in the store before the run, and each one made since.
    QHash<QString, std::shared_ptr<core::Folder>> bySourceID;
    QHash<qint64, std::shared_ptr<core::Folder>> made;
    // Set when a folder could not be made. A null result from folderFor is not a failure in
    // itself, because smart collections give null too, so callers check this field.
    std::optional<QString> failure;

    // Makes the parent first by calling itself, then finds or makes this folder. If A and B name
    // each other as parent, a call for A goes to B, which sees A being visited and is made at the
    // top; A is then made inside B.
    std::shared_ptr<core::Folder> folderFor(const PaperlessCollection& collection)
    {
        if (collection.kind != PaperlessCollection::Kind::plain)
            return nullptr;
        // A parent may have been made earlier on behalf of a child; its own turn then returns the
        // same folder.
        if (handled_.contains(collection.pk))
            return made.value(collection.pk);
        visiting_.insert(collection.pk);
        std::shared_ptr<core::Folder> parent;
        // A missing parent, or one still being visited, leaves `parent` null and the folder goes
        // to the top. So does a smart parent, for which the call returns null.
        if (collection.parentPK && collections.contains(*collection.parentPK) &&
            !visiting_.contains(*collection.parentPK))
            parent = folderFor(collections.value(*collection.parentPK));
        visiting_.remove(collection.pk);
        // Checked before anything is made here: without it, a child whose parent failed would be
        // created at the top.
        if (failure)
            return nullptr;
        handled_.insert(collection.pk);

        const QString key = keyPrefix_ + QStringLiteral("collection:") + QString::number(collection.pk);
        std::shared_ptr<core::Folder> folder = bySourceID.value(key);
        // A folder from an earlier import is taken as it is: its present name and place are kept,
        // even where the library says otherwise.
        if (!folder) {
            auto created = core::Folders::create(collection.name, parent, std::nullopt, context_);
            if (!created) {
                failure = created.error().description();
                return nullptr;
            }
            folder = *created;
            // The source ID is what a later import finds this folder by, so it must have the same
            // form as the key looked up above.
            folder->setSourceID(key);
            bySourceID.insert(key, folder);
            report_.createdFolders.append(collection.name);
        }
        made.insert(collection.pk, folder);
        return folder;
    }

private:
    const QString& keyPrefix_;
    ModelContext& context_;
    PaperlessImportReport& report_;
    // Collections already dealt with, so that each gets one folder.
    QSet<qint64> handled_;
    // Collections on the current chain of parents; meeting one of them again means the chain
    // loops.
    QSet<qint64> visiting_;
};

using RunFailure = std::optional<PaperlessRunError>;

// The vocabulary of one run, found or made in one context before any item:
// the book, then categories and tags, document types, custom fields (with
// the legacy slots) and folders, in that order, since fields name types.
// Each step returns the first failure it meets; the caller then saves
// nothing.
class RunVocabulary {
public:
    // The library, prefix, context and report are held by reference and must outlive this object.
    RunVocabulary(const PaperlessLibrary& library, const QString& prefix, ModelContext& context,
                  PaperlessImportReport& report)
        : library_(library)
        , prefix_(prefix)
        , context_(context)
        , report_(report)
        , folders_(prefix, context, report)
    {}

    // The order matters: makeFields needs the types and the reserved set from makeTypes, and
    // makeLegacyFields needs the list of fields that makeFields fetched. New objects are inserted
    // in the context but not saved here; that is left to the caller.
    RunFailure make(const QList<const PaperlessItem*>& items, const QStringList& hiddenFields)
    {
        if (auto failed = findBook())
            return failed;
        if (auto failed = makeCategoriesAndTags(items))
            return failed;
        if (auto failed = makeTypes(hiddenFields))
            return failed;
        if (auto failed = makeFields())
            return failed;
        if (auto failed = makeLegacyFields())
            return failed;
        if (auto failed = makeFolders())
            return failed;
        return std::nullopt;
    }

    // Assumes: make() succeeded.
    PaperlessImporter::Lookups lookups(QSet<qint64> merchantFields) const
    {
        PaperlessImporter::Lookups lookups;
        lookups.book = book_->persistentModelID();
        // Categories and tags are looked up by folded name, while types, fields and folders go by
        // their numbers in the library. Whoever reads the lookups must fold a name in the same way
        // first.
        lookups.categories = identifiers(categories_);
        lookups.tags = identifiers(tags_);
        lookups.types = identifiers(types_);
        lookups.fields = identifiers(fields_);
        lookups.legacyFields = identifiers(legacyFields_);
        lookups.folders = identifiers(folders_.made);
        lookups.merchantFields = std::move(merchantFields);
        return lookups;
    }

private:
    // The book this library came in before, else the one of its name, else
    // a new one.
    RunFailure findBook()
    {
        auto books = all<core::Book>(context_);
        if (!books)
            return fromStore(books.error());
        const QString bookKey = prefix_ + QStringLiteral("library");
        for (const auto& each : *books) {
            // The key is tried before the name, so that a book renamed since the last import is
            // still found.
            if (each->legacyID() == bookKey) {
                book_ = each;
                break;
            }
        }
        // A book found by its name is not given the key, so the next import finds it by name
        // again. When no name matches, value() gives null and a book is made below.
        if (!book_)
            book_ = byFoldedName(*books).value(core::foldForMatching(report_.bookName));
        if (!book_) {
            book_ = core::Book::make(report_.bookName, std::nullopt);
            book_->setLegacyID(bookKey);
            context_.insert(book_);
        }
        return std::nullopt;
    }

    // Categories: only those of the items imported; subcategories are tags.
    RunFailure makeCategoriesAndTags(const QList<const PaperlessItem*>& items)
    {
        auto categoryList = all<core::ReceiptCategory>(context_);
        if (!categoryList)
            return fromStore(categoryList.error());
        categories_ = byFoldedName(*categoryList);
        QStringList categoryNames;
        QStringList tagNames;
        for (const PaperlessItem* item : items) {
            if (item->category)
                categoryNames.append(*item->category);
            tagNames.append(item->tags);
            if (item->subCategory)
                tagNames.append(*item->subCategory);
        }
        // Sorted, so that which spelling gives its name to a new category does not depend on the
        // order of the items.
        for (const QString& name : sortedDistinct(categoryNames)) {
            const QString key = core::foldForMatching(name);
            if (categories_.contains(key))
                continue;
            auto category =
                core::ReceiptCategory::make(name, QStringLiteral("tag"), QStringLiteral("#8E8E93"));
            context_.insert(category);
            // Entered at once, so that another spelling with the same folded key later in this
            // loop finds it and makes no second category.
            categories_.insert(key, category);
            report_.createdCategories.append(name);
        }

        auto tagList = all<core::ReceiptTag>(context_);
        if (!tagList)
            return fromStore(tagList.error());
        tags_ = byFoldedName(*tagList);
        // Item tags and subcategories share this one list, so a subcategory named like a tag
        // becomes the same tag. New tags are not added to the report.
        for (const QString& name : sortedDistinct(tagNames)) {
            const QString key = core::foldForMatching(name);
            if (tags_.contains(key))
                continue;
            auto tag = core::ReceiptTag::make(name);
            context_.insert(tag);
            tags_.insert(key, tag);
        }
        return std::nullopt;
    }

    // Document types, found by key, else by folded name, else made; the
    // reserved ones become none.
    RunFailure makeTypes(const QStringList& hiddenFields)
    {
        auto typeList = core::DocumentTypes::allTypes(context_);
        if (!typeList)
            return fromStore(typeList.error());
        // Fetched before the loop; types made below are not in this list.
        const QList<std::shared_ptr<core::DocumentType>> existingTypes = *typeList;
        for (const PaperlessType& type : library_.types) {
            if (PaperlessImporter::isReservedType(type)) {
                // Remembered for showWithTypes. A reserved type gets no entry in types_, so a
                // lookup by its number finds nothing.
                reserved_.insert(type.pk);
                continue;
            }
            const QString key = prefix_ + QStringLiteral("type:") + QString::number(type.pk);
            std::shared_ptr<core::DocumentType> found;
            // The key is searched through the whole list before any name is tried, so a type
            // renamed since an earlier import wins over another that now has its old name.
            for (const auto& each : existingTypes) {
                if (each->sourceID() == key) {
                    found = each;
                    break;
                }
            }
            if (!found) {
                const QString folded = core::foldForMatching(type.name);
                for (const auto& each : existingTypes) {
                    if (core::foldForMatching(each->name()) == folded) {
                        found = each;
                        break;
                    }
                }
            }
            if (!found) {
                auto created = core::DocumentTypes::create(type.name, hiddenFields, context_);
                if (!created)
                    return fromStore(created.error());
                found = *created;
                // Only a type made here gets the key. One matched by name keeps its source ID as
                // it was, and is matched by name again next time.
                found->setSourceID(key);
                report_.createdTypes.append(type.name);
            }
            types_.insert(type.pk, found);
        }
        return std::nullopt;
    }

    // Assumes: types made. Custom fields: fields of one folded name and
    // kind become one.
    RunFailure makeFields()
    {
        auto fieldList = core::CustomFields::allFields(context_);
        if (!fieldList)
            return fromStore(fieldList.error());
        // Kept as a member because existingField searches it, here and in makeLegacyFields. Fields
        // made in this run are not added.
        existingFields_ = *fieldList;
        // Fields made in this run, by name and kind. Their visibility may be set here; that of
        // fields found in the store is left alone.
        QHash<QString, std::shared_ptr<core::CustomField>> registry;
        for (const PaperlessField& field : library_.fields) {
            const QString key = prefix_ + QStringLiteral("field:") + QString::number(field.pk);
            // A field that came with this key earlier is used as it stands. Skipping the rest
            // keeps the types it shows with as they are now.
            if (auto byKey = existingField(key)) {
                fields_.insert(field.pk, byKey);
                continue;
            }
            const QString identity = core::CustomFields::identityKey(field.name, field.kind);
            // Fields 4 and 9 of one folded name and kind end as one: 4 makes the field, 9 finds it
            // here, and both numbers lead to it in fields_.
            std::shared_ptr<core::CustomField> chosen = registry.value(identity);
            if (!chosen) {
                for (const auto& each : existingFields_) {
                    if (core::CustomFields::identityKey(each->name(), each->kind()) == identity) {
                        chosen = each;
                        break;
                    }
                }
            }
            if (!chosen) {
                auto created = core::CustomFields::create(field.name, field.kind, context_);
                if (!created)
                    return fromStore(created.error());
                chosen = *created;
                chosen->setSourceID(key);
                // Starts hidden without a type; showWithTypes below turns this on if a library
                // field merged into it asks for that.
                chosen->setShowsWithoutType(false);
                report_.createdFields.append(field.name);
            }
            // The source ID equals this key just when the field was made above, since a stored
            // field with the key was handled at the top of the loop. A field matched by name and
            // kind in the store therefore stays out of the registry.
            if (!registry.contains(identity) && chosen->sourceID() == key)
                registry.insert(identity, chosen);
            // True for a field made in this run, by this entry or an earlier one. For a field from
            // the store the registry gives null, and its types are not touched.
            if (registry.value(identity) == chosen)
                showWithTypes(*chosen, field);
            fields_.insert(field.pk, chosen);
        }
        return std::nullopt;
    }

    // The field shows with the types of `field`, and without any type when
    // it has none or a reserved one.
    void showWithTypes(core::CustomField& chosen, const PaperlessField& field) const
    {
        // A reserved type becomes no type, so a field that belonged to one has to show without a
        // type to remain visible on such receipts.
        const bool showsWithoutType =
            field.typePKs.isEmpty() || std::any_of(field.typePKs.begin(), field.typePKs.end(),
                                                   [&](qint64 pk) { return reserved_.contains(pk); });
        if (showsWithoutType)
            chosen.setShowsWithoutType(true);
        // Types are added and not taken away, so a field merged from several library fields shows
        // with the types of each. Reserved or unknown types have no entry in types_ and are passed
        // over.
        for (qint64 typePK : field.typePKs) {
            if (const auto type = types_.value(typePK))
                core::CustomFields::setDocumentTypes(chosen, true, type);
        }
    }

    // Assumes: makeFields() ran (the fields there before this run are
    // known). Each legacy slot is a text field of its own.
    RunFailure makeLegacyFields()
    {
        for (auto it = library_.legacyCustomNames.begin(); it != library_.legacyCustomNames.end(); ++it) {
            // For slot 1 the key ends in "custom1". It is the only way a slot is matched here: an
            // existing field of the same name is not looked for.
            const QString key = prefix_ + QStringLiteral("custom") + QString::number(it.key());
            std::shared_ptr<core::CustomField> found = existingField(key);
            if (!found) {
                auto created = core::CustomFields::create(it.value(), core::CustomFieldKind::text, context_);
                if (!created)
                    return fromStore(created.error());
                found = *created;
                found->setSourceID(key);
                found->setShowsWithoutType(true);
                report_.createdFields.append(it.value());
            }
            legacyFields_.insert(it.key(), found);
        }
        return std::nullopt;
    }

    // The field there before this run that came with `key`.
    std::shared_ptr<core::CustomField> existingField(const QString& key) const
    {
        for (const auto& each : existingFields_) {
            // A field without a source ID does not match, since an empty optional differs from any
            // string.
            if (each->sourceID() == key)
                return each;
        }
        return nullptr;
    }

    // Collections become folders; smart ones are only named.
    RunFailure makeFolders()
    {
        auto folderList = all<core::Folder>(context_);
        if (!folderList)
            return fromStore(folderList.error());
        for (const auto& folder : *folderList) {
            // Folders without a source ID were not made from a collection and are left out. Of two
            // with the same ID the first is kept.
            if (folder->sourceID() && !folders_.bySourceID.contains(*folder->sourceID()))
                folders_.bySourceID.insert(*folder->sourceID(), folder);
        }
        // This must be complete before the first folder is made: a child may come before its
        // parent in the list, and a parent not found here would send it to the top.
        for (const PaperlessCollection& collection : library_.collections) {
            if (!folders_.collections.contains(collection.pk))
                folders_.collections.insert(collection.pk, collection);
        }
        QList<PaperlessCollection> ordered = library_.collections;
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            // The number breaks ties between equal sort indexes, so the order is the same in each
            // run. A parent is still made ahead of its turn when a child comes first.
            return std::pair(a.sortIndex, a.pk) < std::pair(b.sortIndex, b.pk);
        });
        for (const PaperlessCollection& collection : ordered) {
            if (collection.kind == PaperlessCollection::Kind::smart)
                report_.smartCollections.append(collection.name);
            else
                folders_.folderFor(folders_.collections.value(collection.pk));
            // Checked after every collection, so that the first failure ends the step.
            if (folders_.failure)
                return PaperlessRunError{std::nullopt, *folders_.failure};
        }
        return std::nullopt;
    }

    const PaperlessLibrary& library_;
    const QString& prefix_;
    ModelContext& context_;
    PaperlessImportReport& report_;
    std::shared_ptr<core::Book> book_;
    QHash<QString, std::shared_ptr<core::ReceiptCategory>> categories_;
    QHash<QString, std::shared_ptr<core::ReceiptTag>> tags_;
    QHash<qint64, std::shared_ptr<core::DocumentType>> types_;
    QSet<qint64> reserved_;
    QList<std::shared_ptr<core::CustomField>> existingFields_;
    QHash<qint64, std::shared_ptr<core::CustomField>> fields_;
    QHash<qint64, std::shared_ptr<core::CustomField>> legacyFields_;
    FolderMaker folders_;
};

} // namespace

PaperlessImporter::PaperlessImporter(PaperlessSource source, QString workFolder)
    : source(std::move(source))
    , workFolder(std::move(workFolder))
{}

// Copies the store into a scratch folder, reads it there and removes the copy, whether or not
// reading worked. The library returned is used after its files are gone, so it must hold
// everything in memory.
foundation::Result<PaperlessLibrary, PaperlessImportError> PaperlessImporter::readLibrary() const
{
    // A folder of this call's own: the caller's folder may hold another's.
    const QString own = workFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The copy of a person's store is theirs alone to read.
    if (QDir().mkpath(workFolder))
        QFile::setPermissions(workFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Run as a lambda so that its early return on a failed copy still leads to the clean-up below.
    auto library = [&]() -> foundation::Result<PaperlessLibrary, PaperlessImportError> {
        auto copy = source.copyStore(own);
        if (!copy)
            return copy.error();
        return PaperlessLibrary::read(*copy);
    }();
    // Failures to remove are ignored: the copies are scratch.
    QDir(own).removeRecursively();
    // rmdir removes an empty folder only, so the shared work folder stays while another call has
    // its copy in it.
    QDir().rmdir(workFolder);
    return library;
}

// Counts what an import would meet, without touching the object store. The number of items
// includes those in the trash, which are also counted on their own.
foundation::Result<PaperlessSummary, PaperlessImportError> PaperlessImporter::summarize() const
{
    auto library = readLibrary();
    if (!library)
        return library.error();
    PaperlessSummary summary;
    summary.items = library->items.size();
    summary.inTrash = std::count_if(library->items.begin(), library->items.end(),
                                    [](const PaperlessItem& item) { return item.inTrash; });
    summary.collections = std::count_if(
        library->collections.begin(), library->collections.end(),
        [](const PaperlessCollection& c) { return c.kind == PaperlessCollection::Kind::plain; });
    summary.fields = library->fields.size();
    QSet<QString> folded;
    for (const PaperlessField& field : library->fields) {
        // The same kinds and the same folding as in merchantFieldPKs, so that each name offered
        // here can be chosen as the merchant field and found again.
        if (field.kind != core::CustomFieldKind::text && field.kind != core::CustomFieldKind::choice)
            continue;
        const QString key = core::foldForMatching(field.name);
        // Fields of one folded name are listed once, in the spelling met first; choosing it stands
        // for all of them.
        if (folded.contains(key))
            continue;
        folded.insert(key);
        summary.textFields.append(field.name);
    }
    // Names are sorted for a reader, by the rules of the locale, unlike the fixed code point order
    // used for making objects.
    std::sort(summary.textFields.begin(), summary.textFields.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    return summary;
}

QString PaperlessImporter::keyPrefix(const PaperlessLibrary& library)
{
    // Gives keys such as "paperless:", the library's uuid, then ":item:42". The uuid keeps equal
    // numbers from two libraries apart.
    return QStringLiteral("paperless:") + library.uuid + u':';
}

bool PaperlessImporter::isReservedType(const PaperlessType& type)
{
    // Decided by the type's typeID, not by its name or its number in the library, so renaming a
    // type does not change the answer.
    switch (type.typeID) {
    case 1:
    case 2:
    case 201:
    case 202:
    case 203:
        return true;
    default:
        return false;
    }
}

// Returns the keys of live receipts that came from this library. As a side effect it releases the
// keys of deleted ones in `context`; the change lasts only if the caller saves that context, which
// run() does together with the vocabulary.
objectstore::StoreResult<QSet<QString>> PaperlessImporter::presentItemKeys(ModelContext& context,
                                                                           const QString& keyPrefix,
                                                                           PaperlessImportReport& report)
{
    auto values = context.fetchFieldValues(FetchDescriptor::of<core::Receipt>(Expression::notNil(
                                               Expression::root().member(QStringLiteral("legacyID")))),
                                           {QStringLiteral("legacyID"), QStringLiteral("deletedAt")});
    if (!values)
        return values.error();
    QSet<QString> present;
    for (const objectstore::FieldValues& row : *values) {
        // Values come in the order they were asked for: 0 is legacyID, 1 is deletedAt.
        const auto* key = std::get_if<QString>(&row.values[0]);
        // Receipts with a key of another origin, or of another Paperless library, are none of this
        // import's concern.
        if (!key || !key->startsWith(keyPrefix))
            continue;
        // An empty deletedAt means that the receipt is live, so its item will not be imported
        // again.
        if (std::holds_alternative<std::monostate>(row.values[1])) {
            present.insert(*key);
            continue;
        }
        // In Recently Deleted: it stays there, and its item comes anew.
        if (auto receipt = context.model<core::Receipt>(row.id)) {
            // Without its key the deleted receipt no longer stands for the item, and the key is
            // free for the new receipt.
            receipt->setLegacyID(std::nullopt);
            ++report.replacedDeleted;
        }
    }
    return present;
}

// May give several numbers, as fields of different kinds or spellings can share a folded name.
// Without a chosen field, or when none matches, the set is empty.
QSet<qint64> PaperlessImporter::merchantFieldPKs(const PaperlessLibrary& library,
                                                 const std::optional<QString>& merchantField)
{
    QSet<qint64> pks;
    if (!merchantField)
        return pks;
    const QString wanted = core::foldForMatching(*merchantField);
    for (const PaperlessField& field : library.fields) {
        if ((field.kind == core::CustomFieldKind::text || field.kind == core::CustomFieldKind::choice) &&
            core::foldForMatching(field.name) == wanted)
            pks.insert(field.pk);
    }
    return pks;
}

// The pointers returned point into library.items, so the library must outlive them and its list
// must not change meanwhile.
QList<const PaperlessItem*> PaperlessImporter::itemsToImport(const PaperlessLibrary& library,
                                                             const QSet<QString>& present,
                                                             const QString& keyPrefix,
                                                             PaperlessImportReport& report)
{
    QList<const PaperlessItem*> items;
    for (const PaperlessItem& item : library.items) {
        // The trash is tested first: an item imported earlier and since moved to the trash counts
        // as skipped, not as already present.
        if (item.inTrash)
            ++report.skippedTrash;
        else if (present.contains(keyPrefix + QStringLiteral("item:") + QString::number(item.pk)))
            ++report.alreadyPresent;
        else
            items.append(&item);
    }
    return items;
}

std::optional<PaperlessRunError> PaperlessImporter::importBatches(
    objectstore::ModelContainer& container, const QList<const PaperlessItem*>& items,
    const QString& keyPrefix, const Lookups& lookups, const QString& currencyCode,
    PaperlessImportReport& report, const Progress& progress, const std::atomic_bool* cancel) const
{
    // Taken once, so that every item of the run is given the same import time.
    const foundation::Date importTime = foundation::Date::now();
    const qsizetype total = items.size();
    // The items' documents, read and described ahead.
    QList<std::optional<DocumentFile>> documents;
    // Runs parallel to `items`: an item without a document gets an empty entry, so one index
    // serves items, documents and pictures alike.
    QList<std::optional<QString>> paths;
    documents.reserve(total);
    paths.reserve(total);
    for (const PaperlessItem* item : items) {
        documents.append(documentFile(*item));
        paths.append(documents.back() ? std::optional(documents.back()->relativePath) : std::nullopt);
    }
    // Reads documents ahead of the loop that uses them. The reading function captures `this`, so
    // the importer must stay alive as long as this object does.
    PictureReadAhead pictures(
        std::move(paths), [this](const QString& path) { return readDocument(path); }, picturesReadAtOnce,
        picturesReadAhead);
    qsizetype position = 0;
    while (position < total) {
        // Looked at between batches, not inside one. A stop leaves the batches already saved in
        // the store.
        if (cancel && cancel->load())
            return PaperlessRunError{std::nullopt, QStringLiteral("The import was stopped.")};
        // A new context for each batch, so that objects of finished batches need not pile up in
        // one. With autosave off, a batch is written as a whole by the save below.
        ModelContext batch(container);
        batch.setAutosaveEnabled(false);
        qint64 count = 0;
        qint64 bytes = 0;
        // The size is tested before an item is added, so a batch can go over by its last item. If
        // the limit were 10 and each item 6, a batch would take two items and hold 12. An item
        // larger than the limit still gets in.
        while (position < total && count < batchCount && bytes < batchBytes) {
            // The position moves on before the item is imported, so each index is handed to
            // pictures.take once, in rising order.
            const qsizetype index = position++;
            bytes += importItem(*items[index], keyPrefix, lookups, currencyCode, importTime, batch, report,
                                documents[index], pictures.take(index));
            ++count;
        }
        if (auto saved = batch.save(); !saved.ok())
            return fromStore(saved.error());
        // Reported after the save, so the position counts items that are already stored.
        if (progress)
            progress(position, total);
    }
    return std::nullopt;
}

foundation::Result<PaperlessImportReport, PaperlessRunError>
PaperlessImporter::run(objectstore::ModelContainer& container, const QString& currencyCode,
                       const QStringList& hiddenFields, const std::optional<QString>& merchantField,
                       const Progress& progress, const std::atomic_bool* cancel) const
{
    auto read = readLibrary();
    // The error is passed on whole, with its detail as the message.
    if (!read)
        return PaperlessRunError{read.error(), read.error().detail};
    // `items` and the vocabulary point into this library, so it has to live until the batches are
    // done.
    const PaperlessLibrary& library = *read;

    PaperlessImportReport report;
    report.bookName = source.name();
    const QString prefix = keyPrefix(library);

    ModelContext context(container);
    context.setAutosaveEnabled(false);
    // Comes before itemsToImport, which needs the keys, and uses the context of the vocabulary, so
    // that the released keys and the new objects are saved together or not at all.
    auto present = presentItemKeys(context, prefix, report);
    if (!present)
        return fromStore(present.error());
    const QList<const PaperlessItem*> items = itemsToImport(library, *present, prefix, report);

    RunVocabulary vocabulary(library, prefix, context, report);
    // Leaving here drops the unsaved context, so neither the vocabulary nor the released keys
    // reach the store.
    if (auto failed = vocabulary.make(items, hiddenFields))
        return *failed;
    if (auto saved = context.save(); !saved.ok())
        return fromStore(saved.error());

    // Taken after the save, so that the identifiers belong to objects the batches can find in the
    // store from contexts of their own.
    const Lookups lookups = vocabulary.lookups(merchantFieldPKs(library, merchantField));
    if (auto failed =
            importBatches(container, items, prefix, lookups, currencyCode, report, progress, cancel))
        return *failed;

    // Linking runs once, after the last batch, in a context that can see all the receipts saved.
    // If it fails, the caller gets an error although the items are already stored.
    ModelContext linking(container);
    linking.setAutosaveEnabled(false);
    if (auto linked = core::LibraryActions::linkReceiptsToMerchants(linking, false, {}); !linked)
        return fromStore(linked.error());
    if (auto saved = linking.save(); !saved.ok())
        return fromStore(saved.error());
    return report;
}

} // namespace qb::legacyimport
