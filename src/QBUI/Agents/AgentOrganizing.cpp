/*
 * Creates and renames books, categories, tags and folders for an agent, each as one step that can
 * be undone. organize checks the arguments and the name before it changes anything, then hands
 * performChange a callback that makes the change and returns its inverse. The inverses form two
 * loops: deletion and recreation return each other, and renaming returns itself with the names
 * swapped. They find their item by identifier, which is why a created item gets its identifier
 * from here and keeps it when it is made again.
 */
#include "AgentOrganizing.h"

#include "AgentChanges.h"
#include "AgentFailure.h"
#include "AgentFiles.h"
#include "AgentReaders.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>

namespace qb::ui::AgentCommands {

using agent::AgentReply;
using foundation::JsonValue;

namespace {

// Selects the model class. stepName, namedItems, changeItem and makeItem each switch on it, so a
// new kind needs a case in all four, and its word and plural in organize.
enum class OrganizeKind { book, category, tag, folder };

// The step's name, as the Edit menu shows it.
QString stepName(OrganizeKind kind, bool renaming)
{
    // Every text is written out in its own translate call because Qt's lupdate collects string
    // literals; a name put together from parts would not be found for translation.
    switch (kind) {
    case OrganizeKind::book:
        return renaming ? QCoreApplication::translate("qb::ui::AgentCommands", "Rename Book")
                        : QCoreApplication::translate("qb::ui::AgentCommands", "New Book");
    case OrganizeKind::category:
        return renaming ? QCoreApplication::translate("qb::ui::AgentCommands", "Rename Category")
                        : QCoreApplication::translate("qb::ui::AgentCommands", "New Category");
    case OrganizeKind::tag:
        return renaming ? QCoreApplication::translate("qb::ui::AgentCommands", "Rename Tag")
                        : QCoreApplication::translate("qb::ui::AgentCommands", "New Tag");
    case OrganizeKind::folder:
        return renaming ? QCoreApplication::translate("qb::ui::AgentCommands", "Rename Folder")
                        : QCoreApplication::translate("qb::ui::AgentCommands", "New Folder");
    }
    return {};
}

// Copies just the identifier and name, so the name checks work on plain values whatever the model
// class, and a name read here stays the old one after the object is renamed.
template <typename Model>
QList<NamedItem> itemsOf(objectstore::ModelContext& context)
{
    QList<NamedItem> items;
    auto fetched = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    if (fetched) {
        for (const auto& object : *fetched)
            items.append({object->id(), object->name()});
    }
    return items;
}

QList<NamedItem> namedItems(OrganizeKind kind, objectstore::ModelContext& context)
{
    switch (kind) {
    case OrganizeKind::book:
        return itemsOf<core::Book>(context);
    case OrganizeKind::category:
        return itemsOf<core::ReceiptCategory>(context);
    case OrganizeKind::tag:
        return itemsOf<core::ReceiptTag>(context);
    case OrganizeKind::folder:
        return itemsOf<core::Folder>(context);
    }
    return {};
}

// Compares identifiers in memory over all objects of the class. Null means that none has the
// identifier or that the fetch failed.
template <typename Model>
std::shared_ptr<Model> itemWithID(objectstore::ModelContext& context, const QUuid& id)
{
    auto fetched = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    if (!fetched)
        return nullptr;
    for (const auto& object : *fetched) {
        if (object->id() == id)
            return object;
    }
    return nullptr;
}

// An item that is no longer there is passed over without an error, so an undo or redo step can
// still run after its item has gone.
template <typename Model>
void renameOrDelete(objectstore::ModelContext& context, const QUuid& id, const std::optional<QString>& name)
{
    if (const auto item = itemWithID<Model>(context, id)) {
        if (name)
            item->setName(*name);
        else
            context.deleteObject(item);
    }
}

// Renames the item (with a name) or deletes it (without one).
void changeItem(OrganizeKind kind, objectstore::ModelContext& context, const QUuid& id,
                const std::optional<QString>& name)
{
    switch (kind) {
    case OrganizeKind::book:
        return renameOrDelete<core::Book>(context, id, name);
    case OrganizeKind::category:
        return renameOrDelete<core::ReceiptCategory>(context, id, name);
    case OrganizeKind::tag:
        return renameOrDelete<core::ReceiptTag>(context, id, name);
    case OrganizeKind::folder:
        return renameOrDelete<core::Folder>(context, id, name);
    }
}

// Makes the item and then overwrites the identifier it was born with by `id`. Inverses hold on to
// that identifier, so without this an undo after a redo would look for an item that doesn't exist.
// Throws AgentFailure when a category, tag or folder can't be made.
void makeItem(const QString& name, const QUuid& id, objectstore::ModelContext& context, OrganizeKind kind)
{
    switch (kind) {
    case OrganizeKind::book: {
        auto book = core::Book::make(name, std::nullopt);
        // Counted before the insert, so the new book isn't included: with three books in the
        // library it gets sort order 3. If the count fails it gets 0.
        const auto count = context.fetchCount(objectstore::FetchDescriptor::of<core::Book>());
        book->setSortOrder(count ? *count : 0);
        book->setId(id);
        context.insert(book);
        return;
    }
    case OrganizeKind::category: {
        auto category = core::LibraryActions::findOrCreateCategory(name, std::nullopt, context);
        // There are two ways to fail: an error, which brings its own description, or a result that
        // holds no category, which needs a text from here. Tags are handled the same way below.
        if (!category || !*category)
            throw AgentFailure{category ? QStringLiteral("the category couldn't be made")
                                        : category.error().description()};
        (*category)->setId(id);
        return;
    }
    case OrganizeKind::tag: {
        auto tag = core::LibraryActions::findOrCreateTag(name, context);
        if (!tag || !*tag)
            throw AgentFailure{tag ? QStringLiteral("the tag couldn't be made") : tag.error().description()};
        (*tag)->setId(id);
        return;
    }
    case OrganizeKind::folder: {
        auto folder = core::Folders::create(name, nullptr, std::nullopt, context);
        if (!folder)
            throw AgentFailure{folder.error().description()};
        (*folder)->setId(id);
        return;
    }
    }
}

// Declared ahead because recreation and deletion each build the other.
AgentInverse deletion(OrganizeKind kind, QUuid id, QString name);

// Puts a deleted item back with its identifier and name.
AgentInverse recreation(OrganizeKind kind, QUuid id, QString name)
{
    // The kind, identifier and name are captured by value, since the inverse is kept long after
    // the call that built it. The library comes in as a parameter each time.
    return AgentInverse{[kind, id, name](LibraryModel& model) {
        try {
            makeItem(name, id, model.mainContext(), kind);
        } catch (const AgentFailure&) {
            // The item stays away; its deletion is harmless.
        }
        return deletion(kind, id, name);
    }};
}

AgentInverse deletion(OrganizeKind kind, QUuid id, QString name)
{
    return AgentInverse{[kind, id, name](LibraryModel& model) {
        // No name means delete.
        changeItem(kind, model.mainContext(), id, std::nullopt);
        return recreation(kind, id, name);
    }};
}

// `to` is the name this inverse sets and `back` the one its own inverse will set. After a rename
// from “Travel” to “Trips”, organize returns renaming to “Travel” and back “Trips”; applying it
// sets “Travel” and returns renaming to “Trips” and back “Travel”.
AgentInverse renaming(OrganizeKind kind, QUuid id, QString to, QString back)
{
    return AgentInverse{[kind, id, to, back](LibraryModel& model) {
        changeItem(kind, model.mainContext(), id, to);
        return renaming(kind, id, back, to);
    }};
}

} // namespace

// Arguments are read and refused in a fixed order: action, kind, name, then target for a rename.
// All these refusals come before performChange, so they leave the library as it was.
AgentReply organize(const JsonValue& arguments, LibraryModel& model, AgentService& service)
{
    const QString action = requiredString(arguments, u"action");
    if (action != u"create" && action != u"rename")
        throw AgentFailure{QStringLiteral("“action” can be: create, rename. Not “%1”.").arg(action)};
    const QString kindText = requiredString(arguments, u"kind");
    // These words are matched exactly and also appear in the refusals, through kindText.
    const QList<std::pair<QString, OrganizeKind>> kinds{{QStringLiteral("book"), OrganizeKind::book},
                                                        {QStringLiteral("category"), OrganizeKind::category},
                                                        {QStringLiteral("tag"), OrganizeKind::tag},
                                                        {QStringLiteral("folder"), OrganizeKind::folder}};
    const auto found =
        std::find_if(kinds.begin(), kinds.end(), [&](const auto& entry) { return entry.first == kindText; });
    if (found == kinds.end())
        throw AgentFailure{
            QStringLiteral("“kind” can be: book, category, tag, folder. Not “%1”.").arg(kindText)};
    const OrganizeKind kind = found->second;
    const QString name = requiredString(arguments, u"name");

    objectstore::ModelContext& context = model.mainContext();
    const QList<NamedItem> items = namedItems(kind, context);
    const QString folded = core::foldForMatching(name);
    // Names are compared in folded form, so a name that differs from an existing one only in what
    // folding ignores counts as taken. `except` leaves out the item being renamed, which may
    // therefore take a new spelling of its own name.
    const auto refuseTaken = [&](const std::optional<QUuid>& except) {
        for (const NamedItem& item : items) {
            if ((!except || item.id != *except) && core::foldForMatching(item.name) == folded) {
                throw AgentFailure{QStringLiteral("There's already a %1 called “%2”. Use another name.")
                                       .arg(kindText, name)};
            }
        }
    };

    if (action == u"rename") {
        const QString target = requiredString(arguments, u"target");
        // Only “category” has an irregular plural; the others take an s, as in “books”.
        const QString plural =
            kind == OrganizeKind::category ? QStringLiteral("categories") : kindText + u's';
        // A copy, not a reference to the live object, so item.name is still the old name when the
        // inverse is built after the change.
        const NamedItem item = items.at(findByNameOrID(target, items, kindText, plural));
        refuseTaken(item.id);
        performChange(
            stepName(kind, true),
            [&] {
                changeItem(kind, context, item.id, name);
                return renaming(kind, item.id, item.name, name);
            },
            model, service);
        return AgentReply::withResult(
            JsonValue::Object{{QStringLiteral("id"), foundation::uuid::toString(item.id)}});
    }

    refuseTaken(std::nullopt);
    // Made before the change so that the new item, its inverse and the reply all carry the same
    // identifier.
    const QUuid id = foundation::uuid::make();
    performChange(
        stepName(kind, false),
        [&] {
            // If makeItem throws, the callback ends without returning an inverse.
            makeItem(name, id, context, kind);
            return deletion(kind, id, name);
        },
        model, service);
    return AgentReply::withResult(JsonValue::Object{{QStringLiteral("id"), foundation::uuid::toString(id)}});
}

} // namespace qb::ui::AgentCommands
