/*
 * Takes an agent's command from its tool name to the function that runs it, and turns the outcome
 * into a reply. perform() is the way in: it applies the access gate, drops null arguments and
 * calls dispatch() under the answer's guard, which makes error replies of what is thrown.
 * dispatch() hands the answer itself to commands that may wait; the others return a reply, which
 * is held until the service has recorded its steps. The description of the library is also put
 * together here, from reads of the main context, and gives the agent the identifiers and value
 * formats in use.
 */
#include "AgentCommands.h"

#include "AgentChanges.h"
#include "AgentExport.h"
#include "AgentFiles.h"
#include "AgentOrganizing.h"
#include "AgentReading.h"
#include "AgentService.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>

namespace qb::ui::AgentCommands {

using agent::AgentAccess;
using agent::AgentReply;
using agent::AgentTool;
using foundation::JsonValue;

namespace {

// Turns a failed fetch into an AgentFailure with the store's own text, so describeLibrary() can
// use the lists without checking each, and one failure ends the whole description.
template <typename Model>
QList<std::shared_ptr<Model>> fetchAll(objectstore::ModelContext& context)
{
    auto fetched = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    if (!fetched)
        throw AgentFailure{fetched.error().description()};
    return std::move(*fetched);
}

// The sort is stable, so entries with equal order keep the sequence they were fetched in: orders
// 2, 1, 2 become 1, 2, 2 with the first 2 still ahead of the second.
template <typename Model>
void sortBySortOrder(QList<std::shared_ptr<Model>>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
}

// Uses the same text form as the identifiers addReceipts() returns, so an agent sees one spelling
// throughout.
JsonValue idText(const QUuid& id)
{
    return foundation::uuid::toString(id);
}

JsonValue texts(const QStringList& values)
{
    JsonValue::Array array;
    for (const QString& value : values)
        array.emplace_back(value);
    return array;
}

// Tells the agent in what form to give a custom field's value. A new kind needs its own case here,
// or it is described as text.
QString kindHelp(core::CustomFieldKind kind)
{
    switch (kind) {
    case core::CustomFieldKind::text:
        return QStringLiteral("Text.");
    case core::CustomFieldKind::number:
        return QStringLiteral("A number.");
    case core::CustomFieldKind::money:
        return QStringLiteral("An amount, as a number.");
    case core::CustomFieldKind::date:
        return QStringLiteral("YYYY-MM-DD.");
    case core::CustomFieldKind::checkbox:
        return QStringLiteral("true or false.");
    case core::CustomFieldKind::choice:
        return QStringLiteral("One of its choices.");
    }
    // Reached when the value matches none of the cases, which an enum's type alone does not rule
    // out.
    return QStringLiteral("Text.");
}

// Counts through the paging query with an empty search text, without loading the receipts here. A
// count that fails is given as 0, where fetchAll() would throw.
qint64 countOf(core::ReceiptFilter::Scope scope, objectstore::ModelContext& context)
{
    const auto counted = core::ReceiptPaging::count(core::ReceiptFilter(scope, QString(), {}), context);
    return counted ? *counted : 0;
}

} // namespace

// Decides from the tool's isReadOnly flag and the access level alone, without looking at arguments
// or touching the library. A new tool that changes anything must therefore not be marked
// read-only, or it would run under read access.
std::optional<AgentReply> checkAccess(const AgentTool& tool, AgentAccess access)
{
    switch (access) {
    // Refuses read-only tools as well, so describe_library gets this sentence too while agents are
    // off.
    case AgentAccess::off:
        return AgentReply::withError(
            QStringLiteral("AI agents are turned off. Turn them on in Tallyworth, Settings, Agents."));
    case AgentAccess::read:
        if (!tool.isReadOnly) {
            return AgentReply::withError(
                QStringLiteral("Tallyworth lets agents read but not change the library. The "
                               "person can change that in Settings, Agents."));
        }
        return std::nullopt;
    case AgentAccess::change:
        return std::nullopt;
    }
    return std::nullopt;
}

// Names are matched exactly, letter case included. A new command needs a branch here, and which
// half it belongs in depends on whether it can finish before it returns.
void dispatch(const AgentTool& tool, const JsonValue& arguments, AgentAccess access, LibraryModel& model,
              CaptureCoordinator* capture, AgentService& service, const AgentAnswer& answer)
{
    const QString& name = tool.name;
    // The commands that may wait answer on their own.
    if (name == QLatin1String("export_receipts"))
        return exportReceipts(arguments, model, answer);
    // `answer` is passed on and this function returns at once; falling through to the common reply
    // below would answer before the work is done.
    if (name == QLatin1String("add_attachment"))
        return addAttachment(arguments, model, answer);
    if (name == QLatin1String("capture_receipt"))
        return captureReceipt(arguments, model, capture, answer);
    // Undo reports through the service's own callback, so it has no reply to hand to the common
    // ending.
    if (name == QLatin1String("undo"))
        return undo(arguments, service, answer);

    // The commands from here on finish before they return, and their reply waits at the end for
    // the service. One that throws skips that ending; the guard in perform() catches it and
    // answers with the error.
    AgentReply reply;
    // The access level is passed on so that the description can tell the agent what it may do; the
    // gate itself was passed earlier, in perform().
    if (name == QLatin1String("describe_library"))
        reply = AgentReply::withResult(describeLibrary(model, access, foundation::Defaults::standard()));
    else if (name == QLatin1String("find_receipts"))
        reply = findReceipts(arguments, model);
    else if (name == QLatin1String("get_receipts"))
        reply = getReceipts(arguments, model);
    else if (name == QLatin1String("get_attachment"))
        reply = getAttachment(arguments, model);
    else if (name == QLatin1String("summarize_receipts"))
        reply = summarizeReceipts(arguments, model);
    else if (name == QLatin1String("add_receipts"))
        reply = addReceipts(arguments, model, service);
    else if (name == QLatin1String("update_receipts"))
        reply = updateReceipts(arguments, model, service);
    else if (name == QLatin1String("delete_receipts"))
        reply = deleteReceipts(arguments, model, service);
    else if (name == QLatin1String("restore_receipts"))
        reply = restoreReceipts(arguments, model, service);
    else if (name == QLatin1String("organize"))
        reply = organize(arguments, model, service);
    else
        throw AgentFailure{QStringLiteral("Tallyworth doesn't know the command %1.").arg(tool.name)};
    // A change's step may wait for an undo group to close: the agent hears
    // of the change once the step it can undo is there.
    service.whenStepsRecorded([answer, reply = std::move(reply)]() mutable { answer(std::move(reply)); });
}

// Looks at the top level only: {"a": 1, "b": null} becomes {"a": 1}, while a null inside a nested
// object or array stays for the command to interpret. That matters for updates, whose values are
// nested.
JsonValue withoutNulls(const JsonValue& arguments)
{
    // Anything but an object has no members to drop and goes on unchanged, leaving the command to
    // refuse it.
    if (arguments.type() != JsonValue::Type::object)
        return arguments;
    JsonValue::Object kept;
    // Members are appended in the order they came, so the order of the rest is kept.
    for (const auto& [key, value] : arguments.object()) {
        if (value.type() != JsonValue::Type::null)
            kept.emplace_back(key, value);
    }
    return kept;
}

void perform(const AgentTool& tool, const JsonValue& arguments, AgentAccess access, LibraryModel& model,
             CaptureCoordinator* capture, AgentService* service, const AgentAnswer& answer)
{
    // The gate comes before everything else, so a refused command never reaches dispatch() and its
    // arguments are not even read.
    if (std::optional<AgentReply> refused = checkAccess(tool, access))
        return answer(std::move(*refused));
    // MCP clients send null for a field left empty.
    const JsonValue given = withoutNulls(arguments);
    // The guard runs the body at once, so capturing by reference is sound. It catches only what is
    // thrown during that call, and `given` is gone once perform() returns: a command that waits
    // must copy what it needs and guard its later steps itself.
    answer.guarded([&] {
        dispatch(tool, given, access, model, capture, service ? *service : AgentService::shared(), answer);
    });
}

// Reads everything anew from the main context on each call. All that can throw comes before the
// reply is built, so the agent gets either the full description or an error.
JsonValue describeLibrary(LibraryModel& model, AgentAccess access, const foundation::Defaults& defaults)
{
    objectstore::ModelContext& context = model.mainContext();

    auto books = fetchAll<core::Book>(context);
    sortBySortOrder(books);
    auto categories = fetchAll<core::ReceiptCategory>(context);
    sortBySortOrder(categories);
    auto tags = fetchAll<core::ReceiptTag>(context);
    // Tags go by name, whereas books, categories, folders and document types go by their sort
    // order.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    auto folders = fetchAll<core::Folder>(context);
    sortBySortOrder(folders);
    auto documentTypes = fetchAll<core::DocumentType>(context);
    sortBySortOrder(documentTypes);
    // Unlike the lists above, the fields are not sorted here and appear in the order allFields()
    // gives them.
    auto fields = core::CustomFields::allFields(context);
    if (!fields)
        throw AgentFailure{fields.error().description()};
    auto settings = core::LibrarySettings::current(context, core::fromRegionCode(std::nullopt));
    if (!settings)
        throw AgentFailure{settings.error().description()};

    // This help comes from the agent catalog and fixed text, not from the library, so it is the
    // same whichever library is open.
    JsonValue::Object values;
    for (const auto& [key, help] : agent::AgentCatalog::fieldHelp())
        values.emplace_back(key, help);
    const JsonValue fieldHelp =
        JsonValue::Object{{QStringLiteral("values"), std::move(values)},
                          {QStringLiteral("sort"), texts(agent::AgentCatalog::sortValues())},
                          {QStringLiteral("scopes"), texts(agent::AgentCatalog::scopes())},
                          {QStringLiteral("filters"),
                           u"find_receipts, summarize_receipts and export_receipts all take the same "
                           u"filters, and every filter given has to hold. Dates are whole days and "
                           u"date_from and date_to are included."}};

    // Archived books stay in the list and carry a flag, so an agent can still recognise one that a
    // receipt refers to. Their receipt figure counts live receipts only.
    JsonValue::Array bookList;
    for (const auto& book : books) {
        JsonValue::Object item{{QStringLiteral("id"), idText(book->id())},
                               {QStringLiteral("name"), book->name()},
                               {QStringLiteral("archived"), book->isArchived()},
                               {QStringLiteral("receipts"),
                                static_cast<long long>(core::LibraryActions::liveReceipts(*book).size())}};
        // A book without a year has no "year" member at all, not a null or a zero.
        if (book->year())
            item.emplace_back(QStringLiteral("year"), static_cast<long long>(*book->year()));
        bookList.emplace_back(std::move(item));
    }
    JsonValue::Array categoryList;
    for (const auto& category : categories) {
        categoryList.emplace_back(JsonValue::Object{{QStringLiteral("id"), idText(category->id())},
                                                    {QStringLiteral("name"), category->name()},
                                                    {QStringLiteral("archived"), category->isArchived()}});
    }
    JsonValue::Array tagList;
    for (const auto& tag : tags)
        tagList.emplace_back(JsonValue::Object{{QStringLiteral("id"), idText(tag->id())},
                                               {QStringLiteral("name"), tag->name()}});
    JsonValue::Array folderList;
    for (const auto& folder : folders) {
        // A folder is reported as smart exactly when it has filter data, even if that data is
        // empty.
        folderList.emplace_back(
            JsonValue::Object{{QStringLiteral("id"), idText(folder->id())},
                              {QStringLiteral("name"), folder->name()},
                              {QStringLiteral("smart"), folder->filterData().has_value()}});
    }
    JsonValue::Array typeList;
    for (const auto& type : documentTypes)
        typeList.emplace_back(JsonValue::Object{{QStringLiteral("id"), idText(type->id())},
                                                {QStringLiteral("name"), type->name()}});
    JsonValue::Array fieldList;
    for (const auto& field : *fields) {
        // Archived custom fields are left out, in contrast to archived books and categories, which
        // are listed with a flag.
        if (field->isArchived())
            continue;
        // One reading of the kind supplies both its raw name and the help text, so the two cannot
        // disagree.
        const core::CustomFieldKind kind = field->kind();
        JsonValue::Object item{{QStringLiteral("id"), idText(field->id())},
                               {QStringLiteral("name"), field->name()},
                               {QStringLiteral("kind"), foundation::rawValue(kind)},
                               {QStringLiteral("value"), kindHelp(kind)}};
        // Only the choice kind gets a "choices" member; its help says "One of its choices." and
        // would point at nothing without the list.
        if (kind == core::CustomFieldKind::choice)
            item.emplace_back(QStringLiteral("choices"), texts(field->choices()));
        fieldList.emplace_back(std::move(item));
    }

    using Scope = core::ReceiptFilter::Scope;
    // The lists are moved into the result and must not be used after this. The three counts are
    // separate queries run while the object is built. The sync entry depends on the defaults
    // passed in, so a caller can describe a library against settings other than the standard ones.
    return JsonValue::Object{
        {QStringLiteral("access"), foundation::rawValue(access)},
        {QStringLiteral("base_currency"), (*settings)->baseCurrencyCode()},
        {QStringLiteral("counts"),
         JsonValue::Object{
             {QStringLiteral("receipts"), static_cast<long long>(countOf(Scope::all(), context))},
             {QStringLiteral("needs_review"), static_cast<long long>(countOf(Scope::needsReview(), context))},
             {QStringLiteral("recently_deleted"),
              static_cast<long long>(countOf(Scope::recentlyDeleted(), context))}}},
        {QStringLiteral("books"), std::move(bookList)},
        {QStringLiteral("categories"), std::move(categoryList)},
        {QStringLiteral("tags"), std::move(tagList)},
        {QStringLiteral("folders"), std::move(folderList)},
        {QStringLiteral("document_types"), std::move(typeList)},
        {QStringLiteral("custom_fields"), std::move(fieldList)},
        {QStringLiteral("field_help"), fieldHelp},
        {QStringLiteral("sync"), core::CloudSync::syncsWithICloud(defaults) ? u"iCloud" : u"off"},
    };
}

} // namespace qb::ui::AgentCommands
