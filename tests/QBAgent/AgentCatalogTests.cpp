/*
 * Pins the catalog of tools that agents are offered: the names and their order, the read-only and
 * destructive flags, the JSON schemas of the arguments, and the word lists for fields, scopes and
 * sorting. Tests take the whole list from tools() or one entry from tool(), then walk its schema
 * through properties() and keys(). Objects keep the order in which their keys were added, so
 * comparing keys also compares their order. Schema texts are compared as written JSON, which makes
 * wording, types and key order fail a test when they change.
 */
#include "AgentTexts.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qb::agent {
namespace {

using foundation::JsonValue;
using testing::q;
using testing::qs;

// Keeps the catalog's order and any repeated name, so comparing the list catches a tool that moved
// or was entered twice.
QStringList names()
{
    QStringList list;
    for (const AgentTool& tool : AgentCatalog::tools())
        list.append(tool.name);
    return list;
}

// The reference points into the tool's own schema, so the tool must outlive it. A schema without
// "properties" mustn't be passed, as the pointer found is used unchecked.
const JsonValue& properties(const AgentTool& tool)
{
    return *tool.schema.find(u"properties");
}

// Lists the keys as stored, not sorted.
QStringList keys(const JsonValue& object)
{
    QStringList list;
    for (const auto& [key, value] : object.object())
        list.append(key);
    return list;
}

TEST(AgentCatalog, HoldsFifteenToolsInOrderWithTheirFlags)
{
    EXPECT_EQ(names(), (qs({"list_libraries", "describe_library", "find_receipts", "get_receipts",
                            "get_attachment", "summarize_receipts", "export_receipts", "add_receipts",
                            "update_receipts", "delete_receipts", "restore_receipts", "add_attachment",
                            "capture_receipt", "organize", "undo"})));
    const QList<AgentTool> tools = AgentCatalog::tools();
    for (qsizetype i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(tools[i].name.toStdString());
        // The first seven tools, list_libraries to export_receipts, are the ones that change
        // nothing. A new read-only tool therefore belongs before add_receipts, and the 7 has to
        // grow with it.
        EXPECT_EQ(tools[i].isReadOnly, i < 7);
        EXPECT_EQ(tools[i].isDestructive,
                  tools[i].name == q("delete_receipts") || tools[i].name == q("undo"));
        EXPECT_FALSE(tools[i].isReadOnly && tools[i].isDestructive);
        EXPECT_EQ(tools[i].schema.find(u"type")->toString(), q("object"));
    }
}

TEST(AgentCatalog, AddsTheLibraryArgumentToAllButTwo)
{
    for (const AgentTool& tool : AgentCatalog::tools()) {
        SCOPED_TRACE(tool.name.toStdString());
        const bool without = tool.name == q("list_libraries") || tool.name == q("undo");
        // Compares both ways: the two exceptions must lack the argument and the other thirteen
        // must have it.
        EXPECT_EQ(properties(tool).find(u"library") == nullptr, without);
    }
    const AgentTool describe = *AgentCatalog::tool(QStringLiteral("describe_library"));
    EXPECT_EQ(keys(properties(describe)), qs({"library"}));
    EXPECT_EQ(properties(describe).find(u"library")->find(u"description")->toString(),
              q("Which library: its id, its name, or the path of its .tallyworth file, from list_libraries. "
                "The main "
                "library when left out."));
    EXPECT_TRUE(properties(*AgentCatalog::tool(QStringLiteral("list_libraries"))).object().empty());
    // A schema without properties gets an object with the library alone.
    AgentTool bare{QStringLiteral("bare"), QString(), true, false, JsonValue::Object{{q("type"), u"object"}}};
    // The schema made above holds just "type", so withLibraryArgument() has to create the
    // properties object before it can add to it.
    EXPECT_EQ(keys(properties(AgentCatalog::withLibraryArgument(bare))), qs({"library"}));
}

TEST(AgentCatalog, FindsToolsByTheirExactNameOnly)
{
    // The lookup does no trimming, no change of case and no swap of hyphens for underscores.
    // Hyphenated spellings belong to the command line, which has to turn them into catalog names
    // before it looks a tool up.
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c :
         {Case{"find_receipts", true}, Case{"find-receipts", false}, Case{"Find_receipts", false},
          Case{"find_receipts ", false}, Case{"", false}, Case{"undo", true}}) {
        EXPECT_EQ(AgentCatalog::tool(QString::fromLatin1(c.name)).has_value(), c.found) << c.name;
    }
}

TEST(AgentCatalog, LeavesOutEmptyRequiredLists)
{
    // The tools that can be called with no arguments. Their schemas must leave the "required" key
    // out rather than hold an empty list, and the other eight must have it.
    const QStringList withoutRequired =
        qs({"list_libraries", "describe_library", "find_receipts", "summarize_receipts", "export_receipts",
            "capture_receipt", "undo"});
    for (const AgentTool& tool : AgentCatalog::tools()) {
        SCOPED_TRACE(tool.name.toStdString());
        EXPECT_EQ(tool.schema.find(u"required") == nullptr, withoutRequired.contains(tool.name));
    }
    const AgentTool organize = *AgentCatalog::tool(QStringLiteral("organize"));
    const JsonValue* required = organize.schema.find(u"required");
    EXPECT_EQ(foundation::json::write(*required), R"(["action","kind","name"])");
}

TEST(AgentCatalog, DerivesTheAnnotations)
{
    // The two flags of the tool become the first two hints. In both examples the idempotent hint
    // equals the read-only one, and the open-world hint is false for both.
    EXPECT_EQ(foundation::json::write(AgentCatalog::tool(QStringLiteral("get_attachment"))->annotations()),
              R"({"readOnlyHint":true,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})");
    EXPECT_EQ(
        foundation::json::write(AgentCatalog::tool(QStringLiteral("undo"))->annotations()),
        R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":false})");
}

TEST(AgentCatalog, SharesTheFilterPropertiesAndWritesTheirSchemas)
{
    // These 18 keys are expected twice: alone, and at the head of find_receipts, where the tool's
    // own four and then library follow, 23 in all. A new filter has to be added here once.
    const QStringList filters = qs({"scope", "search", "book", "category", "tag", "folder", "document_type",
                                    "merchant", "year", "month", "date_from", "date_to", "total_min",
                                    "total_max", "business", "payment_method", "return_state", "to_pay"});
    EXPECT_EQ(keys(AgentCatalog::filterProperties()), filters);
    const AgentTool find = *AgentCatalog::tool(QStringLiteral("find_receipts"));
    EXPECT_EQ(keys(properties(find)), filters + qs({"sort", "fields", "limit", "cursor", "library"}));
    // The parts of a property come in a fixed order: its type, then the items or allowed values,
    // then the description.
    EXPECT_EQ(
        foundation::json::write(*properties(find).find(u"fields")),
        R"({"type":"array","items":{"type":"string"},"description":"Only these keys, besides id. All of them if left out."})");
    EXPECT_EQ(
        foundation::json::write(*properties(find).find(u"payment_method")),
        R"({"type":"string","enum":["cash","card","bankTransfer","other","unknown"],"description":"Only paid this way."})");
    EXPECT_EQ(foundation::json::write(*properties(find).find(u"total_min")),
              R"({"type":"number","description":"At least this total."})");
    const JsonValue* sortEnum = properties(find).find(u"sort")->find(u"enum");
    // The same number as the sort values listed in the vocabulary test below, so a new value has
    // to be counted here and named there.
    EXPECT_EQ(sortEnum->array().size(), 8u);
    // There is no file key here: the command line's --file is read there and sent as data_base64.
    EXPECT_EQ(keys(properties(*AgentCatalog::tool(QStringLiteral("capture_receipt")))),
              (qs({"url", "data_base64", "name", "book", "library"})));
}

TEST(AgentCatalog, DescribesOneReceiptsValuesWithAnExample)
{
    // A named copy, because the reference taken next points into its schema and would dangle if
    // the tool were a temporary.
    const AgentTool add = *AgentCatalog::tool(QStringLiteral("add_receipts"));
    const JsonValue& receipts = *properties(add).find(u"receipts");
    EXPECT_EQ(keys(receipts), (qs({"type", "description", "items"})));
    // Compared at its start and its end. The merchant in the example lies between the two and may
    // change freely.
    const QString v = receipts.find(u"items")->find(u"description")->toString();
    EXPECT_TRUE(
        v.startsWith(q("Key to value, written as describe_library's field_help says. null clears a value. "
                       "Example: {\"merchant\": \"")));
    EXPECT_TRUE(
        v.endsWith(q("\", \"date\": \"2026-03-14\", \"total\": 48.38, \"currency\": \"EUR\", \"category\": "
                     "\"Fuel\"}.")));
    const AgentTool update = *AgentCatalog::tool(QStringLiteral("update_receipts"));
    const JsonValue& items = *properties(update).find(u"updates")->find(u"items");
    EXPECT_EQ(foundation::json::write(*items.find(u"required")), R"(["receipt","values"])");
    // Adding and updating must describe a receipt's values in the very same words, so the text
    // taken from add_receipts is the measure here.
    EXPECT_EQ(items.find(u"properties")->find(u"values")->find(u"description")->toString(), v);
}

TEST(AgentCatalog, KeepsTheVocabularyTables)
{
    // A set drops repeats, so a key entered twice would leave fewer than 27 here while the table
    // still counts 27.
    QSet<QString> distinct;
    for (const auto& [key, help] : AgentCatalog::fieldHelp()) {
        distinct.insert(key);
        EXPECT_TRUE(help.endsWith(u'.')) << key.toStdString();
    }
    EXPECT_EQ(AgentCatalog::fieldHelp().size(), 27);
    EXPECT_EQ(distinct.size(), 27);
    EXPECT_EQ(AgentCatalog::fieldHelp().first().first, q("merchant"));
    EXPECT_EQ(AgentCatalog::fieldHelp().last().first, q("custom"));
    // Joined into one string, so order, spelling and number are checked at once.
    EXPECT_EQ(AgentCatalog::scopes().join(u','), q("all,needs_review,not_reimbursed,missing_attachment,"
                                                   "warranties,returns,uncategorized,recently_deleted"));
    EXPECT_EQ(AgentCatalog::sortValues().join(u','), q("date_newest,date_oldest,merchant,merchant_descending,"
                                                       "total_highest,total_lowest,added,added_oldest"));
}

} // namespace
} // namespace qb::agent
