/*
 * Builds the tools offered to agents, each with a description, hints and a JSON schema of its
 * arguments, and the help texts that go with them. makeTools writes the list out with small schema
 * builders, tools passes it through withLibraryArgument to add the shared library argument, and
 * tool searches that finished list by name. The tool list is built anew on each call, while the
 * fixed word lists and the field help are built once and handed out by reference. Limits and
 * defaults stand in the descriptions as text for the agent; the code here doesn't enforce them.
 */
#include "AgentCatalog.h"

namespace qb::agent {

using foundation::JsonValue;

// Derives four hints from two flags. A tool counts as idempotent just when it is read-only, so
// delete_receipts gives readOnlyHint false, destructiveHint true and idempotentHint false.
JsonValue AgentTool::annotations() const
{
    return JsonValue::Object{{QStringLiteral("readOnlyHint"), isReadOnly},
                             {QStringLiteral("destructiveHint"), isDestructive},
                             {QStringLiteral("idempotentHint"), isReadOnly},
                             {QStringLiteral("openWorldHint"), false}};
}

namespace AgentCatalog {

namespace {

// Keeps the order of the values, so an enum shows its words as the source list has them. An empty
// list gives an empty array.
JsonValue texts(const QStringList& values)
{
    JsonValue::Array array;
    for (const QString& value : values)
        array.emplace_back(value);
    return array;
}

// The type goes in unchecked, so it has to be a JSON Schema type name such as "string", "integer",
// "number" or "boolean".
JsonValue plain(const char16_t* type, const char16_t* description)
{
    return JsonValue::Object{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

// The key is read up to its terminating null, so pass a u"" literal and not a view into a longer
// text.
JsonValue::Member member(const char16_t* key, JsonValue value)
{
    return {QString::fromUtf16(key), std::move(value)};
}

QString text(const char16_t* value)
{
    return QString::fromUtf16(value);
}

// One receipt's values, as add_receipts and update_receipts take them.
QString valuesDescription()
{
    // The example uses the forms that fieldHelp asks for, such as a YYYY-MM-DD date and a plain
    // number for total. Change the two together, or the agent gets two different rules.
    return QStringLiteral(
        "Key to value, written as describe_library's field_help says. null clears a value. "
        "Example: {\"merchant\": \"Northway Fuel\", \"date\": \"2026-03-14\", \"total\": 48.38, "
        "\"currency\": \"EUR\", \"category\": \"Fuel\"}.");
}

// Lists no properties, so the schema by itself admits any key; which keys exist and how to write
// them is told by fieldHelp. add_receipts uses this for each array item, update_receipts for the
// values of one change.
JsonValue valuesSchema()
{
    return JsonValue::Object{{QStringLiteral("type"), u"object"},
                             {QStringLiteral("description"), valuesDescription()}};
}

// listSchema for a description given as a literal. A limit such as "up to 100" stays in that text
// and doesn't become a maxItems rule.
JsonValue idList(const char16_t* description)
{
    return listSchema(text(description));
}

// The two flags sit side by side and the compiler won't notice a swap: read-only comes first,
// destructive second. find_receipts passes true, false; add_receipts false, false; delete_receipts
// false, true.
AgentTool make(const char16_t* name, bool readOnly, bool destructive, const char16_t* description,
               JsonValue schema)
{
    return AgentTool{text(name), text(description), readOnly, destructive, std::move(schema)};
}

} // namespace

// Writes "properties" even when there are none, so a tool without arguments gets {"type":
// "object", "properties": {}} and withLibraryArgument finds a place for its argument. Names in
// required aren't compared with the properties, so a misspelt one would ask for an argument that
// the schema doesn't describe.
JsonValue objectSchema(JsonValue::Object properties, const QStringList& required)
{
    JsonValue::Object schema{{QStringLiteral("type"), u"object"},
                             {QStringLiteral("properties"), std::move(properties)}};
    // Left out when empty, which makes each argument optional.
    if (!required.isEmpty())
        schema.emplace_back(QStringLiteral("required"), texts(required));
    return schema;
}

// A closed choice of words. A default can be told in the description alone, as sort does with
// "date_newest by default."
JsonValue enumSchema(const QStringList& values, const QString& description)
{
    return JsonValue::Object{{QStringLiteral("type"), u"string"},
                             {QStringLiteral("enum"), texts(values)},
                             {QStringLiteral("description"), description}};
}

// Describes arrays of strings and nothing else; arrays of objects, as in add_receipts and
// update_receipts, are written out where they are used.
JsonValue listSchema(const QString& description)
{
    return JsonValue::Object{
        {QStringLiteral("type"), u"array"},
        {QStringLiteral("items"), JsonValue::Object{{QStringLiteral("type"), u"string"}}},
        {QStringLiteral("description"), description}};
}

// Shared by find_receipts, summarize_receipts and export_receipts, so a filter added here appears
// in all three. Each call returns a fresh list, to which the caller can append its own arguments.
// None of the three marks a filter as required.
JsonValue::Object filterProperties()
{
    // The date filters overlap by design of their wording: month "2026-03" names the same days as
    // date_from "2026-03-01" with date_to "2026-03-31", since both ends are included. The words
    // for payment_method and return_state also stand in fieldHelp and have to stay the same there.
    return {
        member(u"scope",
               enumSchema(scopes(), QStringLiteral("Which receipts: all by default, and only "
                                                   "recently_deleted shows what's in Recently Deleted."))),
        member(
            u"search",
            plain(u"string", u"Words to find in the merchant, notes, numbers and the text read from files.")),
        member(u"book", plain(u"string", u"Only this book, by name or ID.")),
        member(u"category", plain(u"string", u"Only this category, by name or ID.")),
        member(u"tag", plain(u"string", u"Only this tag, by name or ID.")),
        member(u"folder",
               plain(u"string", u"Only this folder, by name or ID. A smart folder uses its own rules. "
                                u"Can't be combined with scope.")),
        member(u"document_type", plain(u"string", u"Only this document type, by name or ID.")),
        member(u"merchant", plain(u"string", u"Merchant names containing this text.")),
        member(u"year", plain(u"integer", u"Only this year.")),
        member(u"month", plain(u"string", u"Only this month, as YYYY-MM.")),
        member(u"date_from", plain(u"string", u"From this day, included: YYYY-MM-DD.")),
        member(u"date_to", plain(u"string", u"To this day, included: YYYY-MM-DD.")),
        member(u"total_min", plain(u"number", u"At least this total.")),
        member(u"total_max", plain(u"number", u"At most this total.")),
        member(u"business", plain(u"boolean", u"Only business receipts, or only personal ones.")),
        member(u"payment_method",
               enumSchema({QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bankTransfer"),
                           QStringLiteral("other"), QStringLiteral("unknown")},
                          QStringLiteral("Only paid this way."))),
        member(u"return_state",
               enumSchema({QStringLiteral("none"), QStringLiteral("deciding"), QStringLiteral("toReturn"),
                           QStringLiteral("returned"), QStringLiteral("refunded")},
                          QStringLiteral("Only where a return stands so."))),
        member(u"to_pay", plain(u"boolean", u"true: only bills with a Pay By date that aren't paid yet.")),
    };
}

// Two ways to hand over one file, shared by add_attachment and capture_receipt. Neither tool lists
// one of them as required, since a call that uses url has no need of data_base64, and the other
// way round.
JsonValue::Object fileProperties()
{
    // Base64 turns 3 bytes into 4 characters: 47 MiB become about 62.7 MiB, which leaves some 1.3
    // MiB of the request for everything else, while 48 MiB would fill all 64 MiB.
    return {
        member(u"url",
               plain(u"string", u"An http or https address to download it from: a file of up to 100 MB.")),
        // One request is at most 64 MiB, so base64 carries at most 47 MiB.
        member(u"data_base64",
               plain(u"string", u"The file itself, as base64: at most 47 MB, as one request holds "
                                u"at most 64 MB; a larger file by url. On the command line, use "
                                u"--file - and pipe it.")),
    };
}

// The order here is the order tools() returns. A tool's name is also its key: tool() finds it by
// that name, toolsWithoutLibrary repeats two of them, and several descriptions send the agent on
// to other tools by name, so a rename has to reach those places too. The library argument isn't
// written here, because tools() adds it afterwards.
QList<AgentTool> makeTools()
{
    // Appends extra behind base without looking for equal keys, so extra must not repeat a name
    // that base has, such as "merchant" from filterProperties. Both lists are taken by value,
    // which lets the members be moved.
    const auto with = [](JsonValue::Object base, JsonValue::Object extra) {
        for (JsonValue::Member& m : extra)
            base.push_back(std::move(m));
        return base;
    };
    // Copied into add_attachment and capture_receipt. organize has a "name" of its own with
    // another meaning.
    const JsonValue name = plain(u"string", u"The file's name, with its extension.");
    QList<AgentTool> list;
    // Takes no arguments at all: toolsWithoutLibrary names it too, as it is where the agent learns
    // the ids to give as library.
    list.append(make(
        u"list_libraries", true, false,
        u"The libraries Tallyworth knows: the main library (id \"main\") and each library file, with its "
        u"id, name, path, where it is, whether it's open, and how many receipts it has. Give one's id, "
        u"name or path as library to any other command.",
        objectSchema({})));
    // The schema is empty here, but the finished tool has one argument, library, added by
    // withLibraryArgument.
    list.append(make(
        u"describe_library", true, false,
        u"The library: books, categories, tags, folders, document types and custom fields with their "
        u"IDs, counts, what's locked, what the agent is allowed to do, and field_help: how to write each "
        u"value and filter. Call this first.",
        objectSchema({})));
    // The filters come first, then the arguments for order and paging. next_cursor from one answer
    // goes back as cursor in the next call: by the stated default of 50, 120 matches take three
    // calls, with 50, 50 and 20 receipts.
    list.append(
        make(u"find_receipts", true, false,
             u"Receipts, by words and filters, in any order. Returns the total and a next_cursor when there "
             u"are more.",
             objectSchema(
                 with(filterProperties(),
                      {member(u"sort", enumSchema(sortValues(), QStringLiteral("date_newest by default."))),
                       member(u"fields", listSchema(QStringLiteral("Only these keys, besides id. All of "
                                                                   "them if left out."))),
                       member(u"limit", plain(u"integer", u"The most to return, 1 to 500. 50 by default.")),
                       member(u"cursor", plain(u"string", u"next_cursor from the previous call."))}))));
    // Its IDs are the ones find_receipts returns, and the attachment IDs in its answer are what
    // get_attachment asks for.
    list.append(make(
        u"get_receipts", true, false,
        u"Receipts in full by ID, with missing listing any that couldn't be read: every value, their "
        u"custom fields, attachments and what's been read from their files.",
        objectSchema(
            {member(u"receipts", idList(u"Receipt IDs, up to 100.")),
             member(u"include_text", plain(u"boolean", u"Also return all the text read from their files."))},
            {QStringLiteral("receipts")})));
    list.append(make(
        u"get_attachment", true, false,
        u"A receipt's file, from its attachment ID in get_receipts. A photo comes back as an image, a PDF "
        u"as a file.",
        objectSchema({member(u"attachment", plain(u"string", u"The attachment's ID.")),
                      member(u"full_size", plain(u"boolean", u"Send a photo at full size. Off by default: "
                                                             u"it's scaled to what a model can read."))},
                     {QStringLiteral("attachment")})));
    // No argument is required; without group_by the agent is promised one total, still kept apart
    // per currency, so EUR and USD receipts give two sums.
    list.append(make(
        u"summarize_receipts", true, false,
        u"Counts and totals of receipts, per currency, narrowed like find_receipts and grouped if asked. "
        u"Receipts still in Needs Review aren't counted unless asked for, as in the app.",
        objectSchema(
            with(filterProperties(),
                 {member(u"group_by",
                         enumSchema({QStringLiteral("category"), QStringLiteral("merchant"),
                                     QStringLiteral("month"), QStringLiteral("year"), QStringLiteral("book"),
                                     QStringLiteral("tag"), QStringLiteral("payment_method")},
                                    QStringLiteral("Left out for one total."))),
                  member(u"include_needs_review",
                         plain(u"boolean", u"Count receipts still in Needs Review."))}))));
    // Marked read-only because it hands out receipts in another format without changing them. Its
    // include_needs_review matches the one in summarize_receipts, so both leave the same receipts
    // out by default.
    list.append(
        make(u"export_receipts", true, false,
             u"Receipts as CSV, JSON or Excel, narrowed like find_receipts. Receipts still in Needs Review "
             u"are left out unless asked for, as in the app.",
             objectSchema(with(filterProperties(),
                               {member(u"format", enumSchema({QStringLiteral("csv"), QStringLiteral("json"),
                                                              QStringLiteral("xlsx")},
                                                             QStringLiteral("csv by default."))),
                                member(u"include_needs_review",
                                       plain(u"boolean", u"Include receipts still in Needs Review."))}))));
    // The array is spelled out because its items are objects, which listSchema can't describe. The
    // limit of 1000 is again just text.
    list.append(
        make(u"add_receipts", false, false,
             u"Adds receipts in one step (one Undo). All or nothing: if one value doesn't fit, nothing is "
             u"added and the error says which. New receipts start in Needs Review unless review says "
             u"confirmed. To add one from a photo or PDF, use capture_receipt.",
             objectSchema({member(u"receipts", JsonValue::Object{{QStringLiteral("type"), u"array"},
                                                                 {QStringLiteral("description"),
                                                                  u"The new receipts, up to 1000."},
                                                                 {QStringLiteral("items"), valuesSchema()}})},
                          {QStringLiteral("receipts")})));
    // Each change keeps the receipt's ID apart from the values, and both are required. Leaving a
    // key out and giving null differ: values {"notes": null} clears the notes and leaves the total
    // as it was.
    list.append(make(
        u"update_receipts", false, false,
        u"Changes receipts in one step (one Undo). Keys not named stay as they are. All or nothing.",
        objectSchema({member(u"updates",
                             JsonValue::Object{
                                 {QStringLiteral("type"), u"array"},
                                 {QStringLiteral("description"), u"The changes, up to 1000."},
                                 {QStringLiteral("items"),
                                  objectSchema({member(u"receipt", plain(u"string", u"The receipt's ID.")),
                                                member(u"values", valuesSchema())},
                                               {QStringLiteral("receipt"), QStringLiteral("values")})}})},
                     {QStringLiteral("updates")})));
    // Flagged destructive although restore_receipts can reverse it, so a client that heeds
    // destructiveHint can ask the person first.
    list.append(
        make(u"delete_receipts", false, true,
             u"Moves receipts to Recently Deleted, where the person can still get them back. "
             u"restore_receipts puts them back.",
             objectSchema({member(u"receipts", idList(u"Receipt IDs."))}, {QStringLiteral("receipts")})));
    // The counterpart of delete_receipts: it takes the same IDs but isn't flagged destructive.
    list.append(
        make(u"restore_receipts", false, false, u"Puts receipts back from Recently Deleted.",
             objectSchema({member(u"receipts", idList(u"Receipt IDs."))}, {QStringLiteral("receipts")})));
    list.append(
        make(u"add_attachment", false, false,
             u"Adds a photo or PDF to a receipt, from a web address or base64. It isn't an Undo step.",
             objectSchema(with(fileProperties(), {member(u"receipt", plain(u"string", u"The receipt's ID.")),
                                                  member(u"name", name)}),
                          {QStringLiteral("receipt")})));
    // Has no required list. The answer can come before the file has been read, so the description
    // tells the agent to look again with get_receipts, and names delete_receipts as the way back
    // because Undo doesn't cover it.
    list.append(
        make(u"capture_receipt", false, false,
             u"Makes a new receipt from a photo or PDF, from a web address or base64, and reads it in the "
             u"background: check it with get_receipts after a moment. It goes to Needs Review. It isn't an "
             u"Undo step: use delete_receipts to take it back.",
             objectSchema(with(fileProperties(),
                               {member(u"name", name),
                                member(u"book", plain(u"string", u"The book for it, by name or ID."))}))));
    // One required list serves both actions, so target, which rename alone uses, can't be in it
    // and its description says when it applies. name is required for both: the name to create, or
    // the new name in a rename.
    list.append(
        make(u"organize", false, false, u"Makes or renames a book, category, tag or folder. One Undo step.",
             objectSchema({member(u"action", enumSchema({QStringLiteral("create"), QStringLiteral("rename")},
                                                        QStringLiteral("What to do."))),
                           member(u"kind", enumSchema({QStringLiteral("book"), QStringLiteral("category"),
                                                       QStringLiteral("tag"), QStringLiteral("folder")},
                                                      QStringLiteral("What it is."))),
                           member(u"name", plain(u"string", u"create: its name. rename: the new name.")),
                           member(u"target", plain(u"string", u"rename: its current name or ID."))},
                          {QStringLiteral("action"), QStringLiteral("kind"), QStringLiteral("name")})));
    // Flagged destructive because it takes back earlier work. It is the second tool without a
    // library argument, as it goes by the latest change an agent made and not by a library the
    // agent names.
    list.append(
        make(u"undo", false, true,
             u"Undoes or redoes the latest change made by an agent, one command at a time. Refused when the "
             u"person has changed something since. The reply says what was undone.",
             objectSchema({member(u"action", enumSchema({QStringLiteral("undo"), QStringLiteral("redo")},
                                                        QStringLiteral("undo by default.")))})));
    return list;
}

// Adds an optional library argument: get_attachment goes in with attachment and full_size and
// comes out with library as a third property. The required list isn't touched, so leaving library
// out stays valid and means the main library. The tool's schema must be a JSON object, as
// objectSchema makes it.
AgentTool withLibraryArgument(AgentTool tool)
{
    if (toolsWithoutLibrary().contains(tool.name))
        return tool;
    // Built before the search because either of the two places below may take it; just one of them
    // runs, so it is moved once.
    JsonValue library =
        plain(u"string", u"Which library: its id, its name, or the path of its .tallyworth file, "
                         u"from list_libraries. The main library when left out.");
    JsonValue::Object& schema = tool.schema.object();
    for (JsonValue::Member& m : schema) {
        // The insertion changes the inner object and not the list being walked, and the function
        // returns right after it.
        if (m.first == QLatin1String("properties") && m.second.type() == JsonValue::Type::object) {
            m.second.insert(QStringLiteral("library"), std::move(library));
            return tool;
        }
    }
    // For a schema that has no properties object yet. objectSchema always writes one, so the tools
    // from makeTools are served by the loop above.
    tool.schema.insert(QStringLiteral("properties"),
                       JsonValue::Object{{QStringLiteral("library"), std::move(library)}});
    return tool;
}

// The finished list: 15 tools, of which 13 carry the library argument. Each caller gets its own
// copy and may change it or move from it.
QList<AgentTool> tools()
{
    QList<AgentTool> list = makeTools();
    // Each tool is moved out, extended and assigned back to its own place, so the order stays that
    // of makeTools.
    for (AgentTool& tool : list)
        tool = withLibraryArgument(std::move(tool));
    return list;
}

// Compares names exactly, case included, and gives none for an unknown one. The whole list is
// built for each lookup, so keep the result when it is needed more than once.
std::optional<AgentTool> tool(const QString& name)
{
    // The loop keeps the temporary list alive until it ends, and nobody else holds that list, so
    // the match can be moved out instead of copied. Inside the loop, tool means the element and
    // not this function.
    for (AgentTool& tool : tools()) {
        if (tool.name == name)
            return std::move(tool);
    }
    return std::nullopt;
}

// These names have to equal the ones in makeTools letter by letter. A name that matches no tool
// goes unnoticed, and the tool it was meant for would get a library argument.
const QSet<QString>& toolsWithoutLibrary()
{
    static const QSet<QString> names{QStringLiteral("list_libraries"), QStringLiteral("undo")};
    return names;
}

// A list of pairs and not a map, so the help keeps the order written here. The keys are those that
// the values of add_receipts and update_receipts use.
const QList<std::pair<QString, QString>>& fieldHelp()
{
    // Some entries carry rules beyond the format. tags and folders describe the full set, not an
    // addition: for a receipt tagged Car and Travel, ["Car"] asks for Car alone. tax_amount wins
    // when tax_rate is given too.
    static const QList<std::pair<QString, QString>> help{
        {QStringLiteral("merchant"),
         QStringLiteral("Text. null clears it. On a new receipt, a merchant Tallyworth "
                        "knows fills in its usual details, and anything you give wins.")},
        {QStringLiteral("tax_id"), QStringLiteral("The merchant's tax ID, as text.")},
        {QStringLiteral("document_type"),
         QStringLiteral("A document type from describe_library, by name or ID. It "
                        "can file the receipt by its own category and book.")},
        {QStringLiteral("book"), QStringLiteral("A book from describe_library, by name or ID.")},
        {QStringLiteral("category"), QStringLiteral("A category from describe_library, by name or ID.")},
        {QStringLiteral("business"), QStringLiteral("true or false.")},
        {QStringLiteral("date"), QStringLiteral("YYYY-MM-DD.")},
        {QStringLiteral("total"),
         QStringLiteral("The amount paid, tax and tip included, as a number with no more "
                        "decimals than its currency has.")},
        {QStringLiteral("currency"), QStringLiteral("An ISO code such as EUR.")},
        {QStringLiteral("tax_rate"), QStringLiteral("A percent from 0 to 100, such as 8.25.")},
        {QStringLiteral("tax_amount"),
         QStringLiteral("The exact tax on the receipt, as a number. It wins over tax_rate.")},
        {QStringLiteral("tip"), QStringLiteral("A number.")},
        {QStringLiteral("payment_method"),
         QStringLiteral("One of: cash, card, bankTransfer, other, unknown.")},
        {QStringLiteral("card_last_four"), QStringLiteral("Exactly four digits.")},
        {QStringLiteral("document_number"), QStringLiteral("Text.")},
        {QStringLiteral("reference"), QStringLiteral("An order number or similar, as text.")},
        {QStringLiteral("notes"), QStringLiteral("Text.")},
        {QStringLiteral("tags"),
         QStringLiteral("An array of tag names: all the tags the receipt should have. A name "
                        "that doesn't exist yet makes a new tag.")},
        {QStringLiteral("folders"),
         QStringLiteral("An array of ordinary folders, by name or ID: all the folders the "
                        "receipt should be in. Smart folders fill themselves.")},
        {QStringLiteral("review"),
         QStringLiteral("needs_review or confirmed. New receipts start as needs_review, so "
                        "the person can check them.")},
        {QStringLiteral("reimbursement"), QStringLiteral("One of: none, pending, reimbursed.")},
        {QStringLiteral("warranty_until"), QStringLiteral("YYYY-MM-DD.")},
        {QStringLiteral("return_state"),
         QStringLiteral("One of: none, deciding, toReturn, returned, refunded. "
                        "deciding: not sure yet whether to keep it.")},
        {QStringLiteral("return_by"), QStringLiteral("YYYY-MM-DD.")},
        {QStringLiteral("pay_by"), QStringLiteral("YYYY-MM-DD.")},
        {QStringLiteral("paid"), QStringLiteral("true or false.")},
        {QStringLiteral("custom"), QStringLiteral("An object of custom field name to value, written as "
                                                  "describe_library's custom_fields says for its kind.")},
    };
    return help;
}

// Feeds the enum of sort in find_receipts. That date_newest is the default is told by the
// description there, not by its first place here.
const QStringList& sortValues()
{
    static const QStringList values{QStringLiteral("date_newest"),   QStringLiteral("date_oldest"),
                                    QStringLiteral("merchant"),      QStringLiteral("merchant_descending"),
                                    QStringLiteral("total_highest"), QStringLiteral("total_lowest"),
                                    QStringLiteral("added"),         QStringLiteral("added_oldest")};
    return values;
}

// Goes into the scope enum of filterProperties, and so into the three tools that take filters. By
// the description there, "all" doesn't show deleted receipts; just recently_deleted does.
const QStringList& scopes()
{
    static const QStringList values{QStringLiteral("all"),
                                    QStringLiteral("needs_review"),
                                    QStringLiteral("not_reimbursed"),
                                    QStringLiteral("missing_attachment"),
                                    QStringLiteral("warranties"),
                                    QStringLiteral("returns"),
                                    QStringLiteral("uncategorized"),
                                    QStringLiteral("recently_deleted")};
    return values;
}

// Guidance for the agent on the tools as a whole. It repeats facts that the tool descriptions also
// state, such as which two commands aren't Undo steps and that describe_library comes first, so a
// change to one has to reach the other.
QString instructions()
{
    // The pieces join into one line of text without breaks, so each piece but the last has to end
    // with a space. Amounts come back as text because a value like 48.38 has no exact binary
    // floating-point form.
    return QStringLiteral(
        "Quillbin is the person's receipt database. Call describe_library first: it lists the books, "
        "categories, "
        "tags, folders, document types and custom fields by name, and its field_help says how to write each "
        "value "
        "and filter. Books, categories, tags, folders and document types can be named or given by ID, and "
        "receipts "
        "and attachments only by ID. Dates are YYYY-MM-DD. Give amounts as numbers with a point: they come "
        "back as "
        "text, so their digits stay exact. Totals are kept per currency, so never add different currencies "
        "together. Each command is one Undo step the person can take back, except files added with "
        "add_attachment "
        "or capture_receipt. Deleting moves receipts to Recently Deleted, and agents can't delete anything "
        "for "
        "good. These are the person's own financial records: change only what they asked you to. The person "
        "can "
        "keep several libraries (separate receipt databases, such as one for medical receipts). Commands "
        "work on "
        "the main library unless given library: a library's id, name or the path of its .tallyworth file, as "
        "list_libraries shows them. Every answer names the library it used. Call describe_library again for "
        "each "
        "library you work in.");
}

} // namespace AgentCatalog

} // namespace qb::agent
