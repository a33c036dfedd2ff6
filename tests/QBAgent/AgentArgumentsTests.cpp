/*
 * Pins down how the words of a command line turn into a tool call, a help text, the MCP mode or a
 * failure message, and how the help texts are laid out. Most cases go through outcome(), which
 * parses the words and folds the result into one line, so that a table can compare it with a plain
 * string. The parser and help writers are called directly, with no application or socket behind
 * them. Expected texts are exact, so a change of wording in the catalog or the parser has to be
 * made here too.
 */
#include "AgentTexts.h"

#include "QBAgent/Catalog/AgentCatalog.h"
#include "QBAgent/CommandLine/AgentArguments.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

namespace qb::agent {
namespace {

using Kind = AgentArguments::Parsed::Kind;
using testing::q;
using testing::qs;

// What a parse gives, as one line: "call <tool> <arguments> [file]",
// "failure <message>", "help", "mcp".
std::string outcome(std::initializer_list<const char*> arguments)
{
    const AgentArguments::Parsed parsed = AgentArguments::parse(qs(arguments));
    switch (parsed.kind) {
    case Kind::help:
        return "help";
    case Kind::mcp:
        return "mcp";
    case Kind::failure:
        return "failure " + parsed.text.toStdString();
    case Kind::call:
        // Writing the arguments as JSON makes their types and order part of the comparison: 2026
        // and "2026" differ, as do two options that swap places.
        return "call " + parsed.tool.name.toStdString() + ' ' +
               foundation::json::write(parsed.arguments).toStdString() +
               (parsed.file ? ' ' + parsed.file->toStdString() : std::string());
    }
    // The switch has no default, so a kind it doesn't list would end here, with an empty line that
    // matches no expected text.
    return {};
}

TEST(AgentArguments, NamesEveryToolWithBothSpellings)
{
    const QSet<QString>& names = AgentArguments::commandNames();
    // The last 2 are help and mcp, which are commands without being tools: 30 - 2 + 2 = 30.
    EXPECT_EQ(names.size(), 15 * 2 - 2 + 2); // undo and organize have no underscore
    for (const char* name : {"find_receipts", "find-receipts", "help", "mcp", "undo", "list-libraries"})
        EXPECT_TRUE(names.contains(q(name))) << name;
    // Names match exactly, so capitals and a trailing space count. Options and the internal
    // __forward aren't command names even though the program answers to them elsewhere.
    for (const char* name : {"--help", "version", "Find-receipts", "__forward", "find_receipts "})
        EXPECT_FALSE(names.contains(q(name))) << name;
}

// The first word picks the command, in either spelling. After mcp, further words are ignored;
// after help, the second word picks the command to describe and the rest is dropped. Options take
// the next word as their value, so --limit=5 is read as one unknown name. A search text may itself
// start with --, while a boolean followed by another option counts as true.
TEST(AgentArguments, ParsesCommandLines)
{
    // An initializer_list doesn't own its elements. They live as long as the local table does, so
    // the list mustn't be copied out of this test.
    struct Case {
        std::initializer_list<const char*> arguments;
        // Failures about a value name the option with underscores, as in --date_from for
        // --date-from, while a missing required option is reported with the command as it was
        // typed.
        const char* expected;
    };
    // Whole numbers must fit 64 bits: -9223372036854775808 passes, twenty nines don't. Amounts
    // stay text, so "12.50" keeps its last zero. A list is either JSON or split at commas, trimmed
    // and without blanks: "merchant, total,,date" gives three entries. A repeated option keeps its
    // last value, but repeated --set pairs gather into one receipt. Such a pair splits at its
    // first =, so notes=a=b gives "a=b". Its value becomes JSON for true, null or a list, and
    // stays text for numbers and for broken JSON such as {bad. The pair's form is checked before
    // whether the command takes --set.
    const Case cases[] = {
        {{"find-receipts"}, R"(call find_receipts {})"},
        {{"find_receipts", "--year", "2026", "--category", "Fuel"},
         R"(call find_receipts {"year":2026,"category":"Fuel"})"},
        {{"mcp", "--anything"}, "mcp"},
        {{"help"}, "help"},
        {{"help", "find_receipts", "more"}, "help"},
        {{"help", "help"}, "failure Unknown command 'help'."},
        {{"frobnicate"},
         "failure Unknown command 'frobnicate'. Run 'tallyworth help' for the commands that exist."},
        {{"find-receipts", "--version"}, "failure --version needs a value."},
        {{"find-receipts", "year"}, "failure 'year' isn't an option. Options start with --."},
        {{"find-receipts", "-y", "2026"}, "failure '-y' isn't an option. Options start with --."},
        {{"find-receipts", "--limit"}, "failure --limit needs a value."},
        {{"find-receipts", "--limit", "2.5"}, "failure --limit needs a whole number."},
        {{"find-receipts", "--limit", " 5"}, "failure --limit needs a whole number."},
        {{"find-receipts", "--limit", "99999999999999999999"}, "failure --limit needs a whole number."},
        {{"find-receipts", "--limit", "+20"}, R"(call find_receipts {"limit":20})"},
        {{"find-receipts", "--limit", "-9223372036854775808"},
         R"(call find_receipts {"limit":-9223372036854775808})"},
        {{"find-receipts", "--limit=5", "--year", "1"},
         "failure find_receipts has no option --limit=5. Run 'tallyworth help find-receipts'."},
        {{"find-receipts", "--business"}, R"(call find_receipts {"business":true})"},
        {{"find-receipts", "--business", "--year", "2026"},
         R"(call find_receipts {"business":true,"year":2026})"},
        {{"find-receipts", "--business", "no"}, R"(call find_receipts {"business":false})"},
        {{"find-receipts", "--business", "maybe"}, R"(call find_receipts {"business":false})"},
        {{"find-receipts", "--business", "YES"}, R"(call find_receipts {"business":true})"},
        {{"find-receipts", "--fields", "merchant, total,,date"},
         R"(call find_receipts {"fields":["merchant","total","date"]})"},
        {{"find-receipts", "--fields", R"(["a", 1])"}, R"(call find_receipts {"fields":["a",1]})"},
        {{"find-receipts", "--fields", ""}, R"(call find_receipts {"fields":[]})"},
        {{"find-receipts", "--total-min", "12.50"}, R"(call find_receipts {"total_min":"12.50"})"},
        {{"find-receipts", "--total-min", "twelve"}, "failure --total_min needs a number."},
        {{"find-receipts", "--date-from"}, "failure --date_from needs a value."},
        {{"find-receipts", "--search", "--year"}, R"(call find_receipts {"search":"--year"})"},
        {{"find-receipts", "--json", "--year", "2025", "--year", "2026"},
         R"(call find_receipts {"year":2026})"},
        {{"find-receipts", "--set", "a=b"}, "failure find_receipts has no option --set."},
        {{"find-receipts", "--set", "ab"}, "failure --set needs key=value, not 'ab'."},
        {{"find-receipts", "--file", "x"},
         "failure find_receipts has no option --file. Run 'tallyworth help find-receipts'."},
        {{"add-receipts", "--set", "merchant=M", "--set", "total=48.38", "--set", "business=true"},
         R"(call add_receipts {"receipts":[{"merchant":"M","total":"48.38","business":true}]})"},
        {{"add-receipts", "--set", "notes=a=b", "--set", "tags=[\"x\"]", "--set", "paid=null", "--set",
          "x={bad"},
         R"(call add_receipts {"receipts":[{"notes":"a=b","tags":["x"],"paid":null,"x":"{bad"}]})"},
        {{"add-receipts"}, "failure add-receipts needs --receipts. Run 'tallyworth help add-receipts'."},
        {{"update-receipts", "--set", "total=1"}, "failure --set needs --receipt here."},
        {{"update-receipts", "--set", "total=1", "--receipt", "R"},
         R"(call update_receipts {"updates":[{"receipt":"R","values":{"total":"1"}}]})"},
        {{"get-receipts", "--receipts", "A,B"}, R"(call get_receipts {"receipts":["A","B"]})"},
        {{"get_receipts"}, "failure get_receipts needs --receipts. Run 'tallyworth help get_receipts'."},
        {{"capture-receipt", "--file", "scan.pdf"}, "call capture_receipt {} scan.pdf"},
        {{"capture-receipt", "--file", "-", "--name", "n.pdf"}, R"(call capture_receipt {"name":"n.pdf"} -)"},
        {{"organize", "--action", "create", "--kind", "tag", "--name", "T"},
         R"(call organize {"action":"create","kind":"tag","name":"T"})"},
        {{"organize", "--action", "create", "--kind", "tag"},
         "failure organize needs --name. Run 'tallyworth help organize'."},
    };
    for (const Case& c : cases) {
        // The words joined again, to tell which row failed.
        std::string line;
        for (const char* argument : c.arguments)
            line += std::string(argument) + ' ';
        EXPECT_EQ(outcome(c.arguments), c.expected) << line;
    }
}

TEST(AgentArguments, GivesTheCommandsHelpForTheHelpOption)
{
    // --receipts is required and missing here, which would be a failure by itself. Asking for help
    // has to win over that check.
    const AgentArguments::Parsed parsed =
        AgentArguments::parse(qs({"get-receipts", "--include-text", "--help"}));
    ASSERT_EQ(parsed.kind, Kind::help);
    // The options stand in alphabetical order, so library comes between the command's own two, and
    // hyphens replace the underscores of the schema names.
    EXPECT_EQ(
        parsed.text.toStdString(),
        "Receipts in full by ID, with missing listing any that couldn't be read: every value, their custom "
        "fields, attachments and what's been read from their files.\n"
        "\n"
        "Options:\n"
        "  --include-text <boolean>  Also return all the text read from their files.\n"
        "  --library <string>  Which library: its id, its name, or the path of its .tallyworth file, from "
        "list_libraries. The main library when left out.\n"
        "  --receipts <array> (required)  Receipt IDs, up to 100.");
}

TEST(AgentArguments, ListsTheExtraOptionsInCommandHelp)
{
    // Help is found by either spelling: an underscore name here, a hyphenated one below. --set,
    // --receipt and --file exist on the command line alone, so they come after the options taken
    // from the schema.
    const QString update = AgentArguments::commandHelp(q("update_receipts")).text;
    EXPECT_TRUE(
        update.endsWith(q("  --set key=value  Instead of JSON, for one receipt. Repeat for each value.\n"
                          "  --receipt <id>  With --set: which receipt.")));
    const QString capture = AgentArguments::commandHelp(q("capture-receipt")).text;
    EXPECT_TRUE(capture.contains(q("\n  --data-base64 <string>  The file itself, as base64: at most 47 MB")));
    EXPECT_TRUE(capture.endsWith(q("\n  --file <path>  Reads the file at the path, or from stdin with -.")));
    // Laid out like the help for get-receipts, four lines are the description, a blank line, the
    // heading and a single option.
    EXPECT_EQ(AgentArguments::commandHelp(q("undo")).text.split(u'\n').size(), 4);
    EXPECT_EQ(AgentArguments::commandHelp(q("nothing")).kind, Kind::failure);
}

TEST(AgentArguments, WritesTheGeneralHelp)
{
    const QStringList lines = AgentArguments::generalHelp().split(u'\n');
    // 3 opening lines, 2 for each of the 15 tools, 2 for mcp and 6 closing ones make 41. It
    // asserts because the fixed indexes below would otherwise run past the end of a shorter text.
    ASSERT_EQ(lines.size(), 3 + 15 * 2 + 2 + 6);
    EXPECT_EQ(lines[0], q("tallyworth: talk to the Tallyworth app."));
    EXPECT_EQ(lines[3], q("  list-libraries"));
    EXPECT_TRUE(lines[4].startsWith(q("      The libraries Tallyworth knows")));
    // undo is the fifteenth tool, and 14 tools of two lines follow the 3 opening ones: 3 + 14 * 2
    // = 31.
    EXPECT_EQ(lines[31], q("  undo"));
    EXPECT_EQ(lines[33], q("  mcp"));
    EXPECT_EQ(lines[34], q("      Runs as an MCP server over stdin and stdout."));
    EXPECT_EQ(lines[36], q("Answers are JSON. 'tallyworth help <command>' shows a command's options."));
    EXPECT_TRUE(lines[38].startsWith(q("Add:     tallyworth add-receipts --set merchant=")));
    EXPECT_EQ(lines.last(), q("Export:  tallyworth export-receipts --year 2026 --format xlsx > 2026.xlsx"));
    // help explains the others and isn't listed as a command itself.
    EXPECT_FALSE(AgentArguments::generalHelp().contains(q("  help\n")));
}

} // namespace
} // namespace qb::agent
