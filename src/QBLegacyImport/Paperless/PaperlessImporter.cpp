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
    return PaperlessRunError{std::nullopt, error.description()};
}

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
        if (!index.contains(key))
            index.insert(key, object);
    }
    return index;
}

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
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// The collections' folders, parents first, each collection once. A parent
// chain that loops is cut where it closes: that folder goes to the top.
class FolderMaker {
public:
    FolderMaker(const QString& keyPrefix, ModelContext& context, PaperlessImportReport& report)
        : keyPrefix_(keyPrefix)
        , context_(context)
        , report_(report)
    {}

    QHash<qint64, PaperlessCollection> collections;
    QHash<QString, std::shared_ptr<core::Folder>> bySourceID;
    QHash<qint64, std::shared_ptr<core::Folder>> made;
    std::optional<QString> failure;

    std::shared_ptr<core::Folder> folderFor(const PaperlessCollection& collection)
    {
        if (collection.kind != PaperlessCollection::Kind::plain)
            return nullptr;
        if (handled_.contains(collection.pk))
            return made.value(collection.pk);
        visiting_.insert(collection.pk);
        std::shared_ptr<core::Folder> parent;
        if (collection.parentPK && collections.contains(*collection.parentPK) &&
            !visiting_.contains(*collection.parentPK))
            parent = folderFor(collections.value(*collection.parentPK));
        visiting_.remove(collection.pk);
        if (failure)
            return nullptr;
        handled_.insert(collection.pk);

        const QString key = keyPrefix_ + QStringLiteral("collection:") + QString::number(collection.pk);
        std::shared_ptr<core::Folder> folder = bySourceID.value(key);
        if (!folder) {
            auto created = core::Folders::create(collection.name, parent, std::nullopt, context_);
            if (!created) {
                failure = created.error().description();
                return nullptr;
            }
            folder = *created;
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
    QSet<qint64> handled_;
    QSet<qint64> visiting_;
};

} // namespace

PaperlessImporter::PaperlessImporter(PaperlessSource source, QString workFolder)
    : source(std::move(source))
    , workFolder(std::move(workFolder))
{}

foundation::Result<PaperlessLibrary, PaperlessImportError> PaperlessImporter::readLibrary() const
{
    // A folder of this call's own: the caller's folder may hold another's.
    const QString own = workFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The copy of a person's store is theirs alone to read.
    if (QDir().mkpath(workFolder))
        QFile::setPermissions(workFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto library = [&]() -> foundation::Result<PaperlessLibrary, PaperlessImportError> {
        auto copy = source.copyStore(own);
        if (!copy)
            return copy.error();
        return PaperlessLibrary::read(*copy);
    }();
    // Failures to remove are ignored: the copies are scratch.
    QDir(own).removeRecursively();
    QDir().rmdir(workFolder);
    return library;
}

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
        if (field.kind != core::CustomFieldKind::text && field.kind != core::CustomFieldKind::choice)
            continue;
        const QString key = core::foldForMatching(field.name);
        if (folded.contains(key))
            continue;
        folded.insert(key);
        summary.textFields.append(field.name);
    }
    std::sort(summary.textFields.begin(), summary.textFields.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    return summary;
}

QString PaperlessImporter::keyPrefix(const PaperlessLibrary& library)
{
    return QStringLiteral("paperless:") + library.uuid + u':';
}

bool PaperlessImporter::isReservedType(const PaperlessType& type)
{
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
        const auto* key = std::get_if<QString>(&row.values[0]);
        if (!key || !key->startsWith(keyPrefix))
            continue;
        if (std::holds_alternative<std::monostate>(row.values[1])) {
            present.insert(*key);
            continue;
        }
        // In Recently Deleted: it stays there, and its item comes anew.
        if (auto receipt = context.model<core::Receipt>(row.id)) {
            receipt->setLegacyID(std::nullopt);
            ++report.replacedDeleted;
        }
    }
    return present;
}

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

foundation::Result<PaperlessImportReport, PaperlessRunError>
PaperlessImporter::run(objectstore::ModelContainer& container, const QString& currencyCode,
                       const QStringList& hiddenFields, const std::optional<QString>& merchantField,
                       const Progress& progress, const std::atomic_bool* cancel) const
{
    auto read = readLibrary();
    if (!read)
        return PaperlessRunError{read.error(), read.error().detail};
    const PaperlessLibrary& library = *read;

    PaperlessImportReport report;
    report.bookName = source.name();
    const QString prefix = keyPrefix(library);

    ModelContext context(container);
    context.setAutosaveEnabled(false);
    auto present = presentItemKeys(context, prefix, report);
    if (!present)
        return fromStore(present.error());

    QList<const PaperlessItem*> items;
    for (const PaperlessItem& item : library.items) {
        if (item.inTrash)
            ++report.skippedTrash;
        else if (present->contains(prefix + QStringLiteral("item:") + QString::number(item.pk)))
            ++report.alreadyPresent;
        else
            items.append(&item);
    }

    // The book.
    auto books = all<core::Book>(context);
    if (!books)
        return fromStore(books.error());
    const QString bookKey = prefix + QStringLiteral("library");
    std::shared_ptr<core::Book> book;
    for (const auto& each : *books) {
        if (each->legacyID() == bookKey) {
            book = each;
            break;
        }
    }
    if (!book)
        book = byFoldedName(*books).value(core::foldForMatching(report.bookName));
    if (!book) {
        book = core::Book::make(report.bookName, std::nullopt);
        book->setLegacyID(bookKey);
        context.insert(book);
    }

    // Categories: only those of the items imported; subcategories are tags.
    auto categoryList = all<core::ReceiptCategory>(context);
    if (!categoryList)
        return fromStore(categoryList.error());
    QHash<QString, std::shared_ptr<core::ReceiptCategory>> categories = byFoldedName(*categoryList);
    QStringList categoryNames;
    QStringList tagNames;
    for (const PaperlessItem* item : items) {
        if (item->category)
            categoryNames.append(*item->category);
        tagNames.append(item->tags);
        if (item->subCategory)
            tagNames.append(*item->subCategory);
    }
    for (const QString& name : sortedDistinct(categoryNames)) {
        const QString key = core::foldForMatching(name);
        if (categories.contains(key))
            continue;
        auto category = core::ReceiptCategory::make(name, QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        context.insert(category);
        categories.insert(key, category);
        report.createdCategories.append(name);
    }

    auto tagList = all<core::ReceiptTag>(context);
    if (!tagList)
        return fromStore(tagList.error());
    QHash<QString, std::shared_ptr<core::ReceiptTag>> tags = byFoldedName(*tagList);
    for (const QString& name : sortedDistinct(tagNames)) {
        const QString key = core::foldForMatching(name);
        if (tags.contains(key))
            continue;
        auto tag = core::ReceiptTag::make(name);
        context.insert(tag);
        tags.insert(key, tag);
    }

    // Document types.
    auto typeList = core::DocumentTypes::allTypes(context);
    if (!typeList)
        return fromStore(typeList.error());
    const QList<std::shared_ptr<core::DocumentType>> existingTypes = *typeList;
    QHash<qint64, std::shared_ptr<core::DocumentType>> types;
    QSet<qint64> reserved;
    for (const PaperlessType& type : library.types) {
        if (isReservedType(type)) {
            reserved.insert(type.pk);
            continue;
        }
        const QString key = prefix + QStringLiteral("type:") + QString::number(type.pk);
        std::shared_ptr<core::DocumentType> found;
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
            auto created = core::DocumentTypes::create(type.name, hiddenFields, context);
            if (!created)
                return fromStore(created.error());
            found = *created;
            found->setSourceID(key);
            report.createdTypes.append(type.name);
        }
        types.insert(type.pk, found);
    }

    // Custom fields: fields of one folded name and kind become one.
    auto fieldList = core::CustomFields::allFields(context);
    if (!fieldList)
        return fromStore(fieldList.error());
    const QList<std::shared_ptr<core::CustomField>> existingFields = *fieldList;
    QHash<QString, std::shared_ptr<core::CustomField>> registry;
    QHash<qint64, std::shared_ptr<core::CustomField>> fields;
    for (const PaperlessField& field : library.fields) {
        const QString key = prefix + QStringLiteral("field:") + QString::number(field.pk);
        const QString identity = core::CustomFields::identityKey(field.name, field.kind);
        const bool showsWithoutType =
            field.typePKs.isEmpty() || std::any_of(field.typePKs.begin(), field.typePKs.end(),
                                                   [&](qint64 pk) { return reserved.contains(pk); });
        std::shared_ptr<core::CustomField> byKey;
        for (const auto& each : existingFields) {
            if (each->sourceID() == key) {
                byKey = each;
                break;
            }
        }
        if (byKey) {
            fields.insert(field.pk, byKey);
            continue;
        }
        std::shared_ptr<core::CustomField> chosen = registry.value(identity);
        if (!chosen) {
            for (const auto& each : existingFields) {
                if (core::CustomFields::identityKey(each->name(), each->kind()) == identity) {
                    chosen = each;
                    break;
                }
            }
        }
        if (!chosen) {
            auto created = core::CustomFields::create(field.name, field.kind, context);
            if (!created)
                return fromStore(created.error());
            chosen = *created;
            chosen->setSourceID(key);
            chosen->setShowsWithoutType(false);
            report.createdFields.append(field.name);
        }
        if (!registry.contains(identity) && chosen->sourceID() == key)
            registry.insert(identity, chosen);
        if (registry.value(identity) == chosen) {
            if (showsWithoutType)
                chosen->setShowsWithoutType(true);
            for (qint64 typePK : field.typePKs) {
                if (const auto type = types.value(typePK))
                    core::CustomFields::setDocumentTypes(*chosen, true, type);
            }
        }
        fields.insert(field.pk, chosen);
    }

    QHash<qint64, std::shared_ptr<core::CustomField>> legacyFields;
    for (auto it = library.legacyCustomNames.begin(); it != library.legacyCustomNames.end(); ++it) {
        const QString key = prefix + QStringLiteral("custom") + QString::number(it.key());
        std::shared_ptr<core::CustomField> found;
        for (const auto& each : existingFields) {
            if (each->sourceID() == key) {
                found = each;
                break;
            }
        }
        if (!found) {
            auto created = core::CustomFields::create(it.value(), core::CustomFieldKind::text, context);
            if (!created)
                return fromStore(created.error());
            found = *created;
            found->setSourceID(key);
            found->setShowsWithoutType(true);
            report.createdFields.append(it.value());
        }
        legacyFields.insert(it.key(), found);
    }

    // Collections become folders; smart ones are only named.
    auto folderList = all<core::Folder>(context);
    if (!folderList)
        return fromStore(folderList.error());
    FolderMaker folders(prefix, context, report);
    for (const auto& folder : *folderList) {
        if (folder->sourceID() && !folders.bySourceID.contains(*folder->sourceID()))
            folders.bySourceID.insert(*folder->sourceID(), folder);
    }
    for (const PaperlessCollection& collection : library.collections) {
        if (!folders.collections.contains(collection.pk))
            folders.collections.insert(collection.pk, collection);
    }
    QList<PaperlessCollection> ordered = library.collections;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return std::pair(a.sortIndex, a.pk) < std::pair(b.sortIndex, b.pk);
    });
    for (const PaperlessCollection& collection : ordered) {
        if (collection.kind == PaperlessCollection::Kind::smart)
            report.smartCollections.append(collection.name);
        else
            folders.folderFor(folders.collections.value(collection.pk));
        if (folders.failure)
            return PaperlessRunError{std::nullopt, *folders.failure};
    }

    if (auto saved = context.save(); !saved.ok())
        return fromStore(saved.error());

    Lookups lookups;
    lookups.book = book->persistentModelID();
    lookups.categories = identifiers(categories);
    lookups.tags = identifiers(tags);
    lookups.types = identifiers(types);
    lookups.fields = identifiers(fields);
    lookups.legacyFields = identifiers(legacyFields);
    lookups.folders = identifiers(folders.made);
    lookups.merchantFields = merchantFieldPKs(library, merchantField);

    const foundation::Date importTime = foundation::Date::now();
    const qsizetype total = items.size();
    // The items' documents, read and described ahead.
    QList<std::optional<DocumentFile>> documents;
    QList<std::optional<QString>> paths;
    documents.reserve(total);
    paths.reserve(total);
    for (const PaperlessItem* item : items) {
        documents.append(documentFile(*item));
        paths.append(documents.back() ? std::optional(documents.back()->relativePath) : std::nullopt);
    }
    PictureReadAhead pictures(
        std::move(paths), [this](const QString& path) { return readDocument(path); }, picturesReadAtOnce,
        picturesReadAhead);
    qsizetype position = 0;
    while (position < total) {
        if (cancel && cancel->load())
            return PaperlessRunError{std::nullopt, QStringLiteral("The import was stopped.")};
        ModelContext batch(container);
        batch.setAutosaveEnabled(false);
        qint64 count = 0;
        qint64 bytes = 0;
        while (position < total && count < batchCount && bytes < batchBytes) {
            const qsizetype index = position++;
            bytes += importItem(*items[index], prefix, lookups, currencyCode, importTime, batch, report,
                                documents[index], pictures.take(index));
            ++count;
        }
        if (auto saved = batch.save(); !saved.ok())
            return fromStore(saved.error());
        if (progress)
            progress(position, total);
    }

    ModelContext linking(container);
    linking.setAutosaveEnabled(false);
    if (auto linked = core::LibraryActions::linkReceiptsToMerchants(linking, false, {}); !linked)
        return fromStore(linked.error());
    if (auto saved = linking.save(); !saved.ok())
        return fromStore(saved.error());
    return report;
}

} // namespace qb::legacyimport
