/*
 * Turns the words typed after the program's name into a help text, a failure message, a request
 * for the MCP server or a tool call with JSON arguments. The tool catalogue drives it: the first
 * word picks a tool, and the properties in that tool's schema decide which options exist and how
 * each value is converted. Options are collected left to right, then the repeated key=value pairs
 * are folded into one receipt, and required arguments are checked last. Nothing is sent or read
 * here; the caller acts on the outcome. The help texts come from the same catalogue, so they
 * follow its tools and schemas.
 */
#include "AgentArguments.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"

#include <algorithm>
#include <limits>

namespace qb::agent::AgentArguments {

using foundation::JsonValue;

namespace {

// Option and command words are brought to the catalogue's spelling before lookup, because that
// match is exact: "add-receipts" and "add_receipts" both become "add_receipts".
QString underscored(QString text)
{
    return text.replace(u'-', u'_');
}
QString dashed(QString text)
{
    return text.replace(u'_', u'-');
}

// Null covers three cases alike: not an object, no such key, or a value that isn't a string. The
// pointer leads into `object`, so it is good only while that value lives unchanged.
const JsonValue* stringMember(const JsonValue& object, QStringView key)
{
    const JsonValue* value = object.type() == JsonValue::Type::object ? object.find(key) : nullptr;
    return value && value->type() == JsonValue::Type::string ? value : nullptr;
}

// Falls back to an empty object, so callers can look up and iterate without checking the schema's
// shape first.
JsonValue propertiesOf(const AgentTool& tool)
{
    const JsonValue* properties = tool.schema.find(u"properties");
    return properties && properties->type() == JsonValue::Type::object ? *properties
                                                                       : JsonValue(JsonValue::Object{});
}

// One entry that isn't a string voids the whole list, and the tool then counts as having no
// required arguments.
QStringList requiredOf(const AgentTool& tool)
{
    QStringList names;
    const JsonValue* required = tool.schema.find(u"required");
    if (!required || required->type() != JsonValue::Type::array)
        return names;
    for (const JsonValue& name : required->array()) {
        if (name.type() != JsonValue::Type::string)
            return {};
        names.append(name.toString());
    }
    return names;
}

// JSON whose top level is an array or an object; none otherwise.
std::optional<JsonValue> structuredJson(const QString& text)
{
    auto parsed = foundation::json::parse(text.toUtf8());
    // A bare 42 or "x" is valid JSON too, but is refused here so that callers go on to treat it as
    // plain text.
    if (!parsed || (parsed->type() != JsonValue::Type::array && parsed->type() != JsonValue::Type::object))
        return std::nullopt;
    return std::move(*parsed);
}

// "+20", "-3", "42": base-10 digits with an optional sign, within 64 bits.
std::optional<qint64> wholeNumber(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Catches the empty text and a lone sign, which would otherwise come out as 0.
    if (i == text.size())
        return std::nullopt;
    // Accumulated negatively, so the smallest value fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds toward
        // zero: with -922337203685477580 so far, a next digit 8 passes and gives the minimum
        // exactly, while 9 makes the bound -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 is refused
        // while -9223372036854775808 is accepted.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// A decimal number with a point at the start of the text; what follows it
// is not looked at (the text passes on unchanged).
bool startsWithNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n'))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    // QChar::isDigit also accepts digits of other scripts; the bound keeps this to ASCII 0 to 9.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80) {
        digits = true;
        ++i;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            digits = true;
            ++i;
        }
    }
    // At least one digit is needed on either side of the point: "5.", ".5" and "48.38 EUR" pass,
    // while "-", "." and "EUR 5" don't.
    return digits;
}

// Splits at commas and trims spaces and tabs around each piece, giving strings only: "Fuel,
// Travel," becomes ["Fuel", "Travel"]. Empty pieces are dropped before the trimming.
JsonValue splitList(const QString& text)
{
    JsonValue::Array items;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && (piece[begin] == u' ' || piece[begin] == u'\t'))
            ++begin;
        while (end > begin && (piece[end - 1] == u' ' || piece[end - 1] == u'\t'))
            --end;
        items.emplace_back(piece.mid(begin, end - begin));
    }
    return items;
}

// A value of "--set key=value": true, false, null, JSON for "[" and "{",
// text for everything else (numbers and dates included).
JsonValue looseValue(const QString& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    if (text == QLatin1String("null"))
        return nullptr;
    // Text that opens like JSON but doesn't parse, such as "[draft] lunch", falls through and is
    // kept as text.
    if (text.startsWith(u'[') || text.startsWith(u'{')) {
        if (std::optional<JsonValue> json = structuredJson(text))
            return std::move(*json);
    }
    return text;
}

} // namespace

const QSet<QString>& commandNames()
{
    // Built once, on the first call, and then shared, so the returned reference stays good and
    // later calls don't rebuild the catalogue.
    static const QSet<QString> names = [] {
        QSet<QString> set{QStringLiteral("help"), QStringLiteral("mcp")};
        for (const AgentTool& tool : AgentCatalog::tools()) {
            set.insert(tool.name);
            set.insert(dashed(tool.name));
        }
        return set;
    }();
    return names;
}

// The command list follows the catalogue, but the example lines at the end are fixed text:
// renaming a tool or an option they use means changing them by hand.
QString generalHelp()
{
    QStringList lines{QStringLiteral("tallyworth: talk to the Tallyworth app."), QString(),
                      QStringLiteral("Commands:")};
    for (const AgentTool& tool : AgentCatalog::tools()) {
        lines.append(QStringLiteral("  ") + dashed(tool.name));
        lines.append(QStringLiteral("      ") + tool.description);
    }
    lines.append(QStringLiteral("  mcp"));
    lines.append(QStringLiteral("      Runs as an MCP server over stdin and stdout."));
    lines.append(QString());
    lines.append(QStringLiteral("Answers are JSON. 'tallyworth help <command>' shows a command's options."));
    lines.append(QStringLiteral("Find:    tallyworth find-receipts --year 2026 --category Fuel --limit 20"));
    lines.append(QStringLiteral(
        "Add:     tallyworth add-receipts --set merchant=Northway --set date=2026-03-14 --set total=48.38"));
    lines.append(QStringLiteral("Capture: tallyworth capture-receipt --name scan.pdf --file - < scan.pdf"));
    lines.append(QStringLiteral("Export:  tallyworth export-receipts --year 2026 --format xlsx > 2026.xlsx"));
    return lines.join(u'\n');
}

Parsed commandHelp(const QString& command)
{
    // The catalogue hands back a copy or nothing, so either spelling of the command works and an
    // unknown one ends as a failure rather than as help.
    const std::optional<AgentTool> tool = AgentCatalog::tool(underscored(command));
    if (!tool)
        return Parsed::failure(QStringLiteral("Unknown command '%1'.").arg(command));
    QStringList lines{tool->description, QString(), QStringLiteral("Options:")};
    const JsonValue properties = propertiesOf(*tool);
    const QStringList required = requiredOf(*tool);
    // These pointers lead into `properties`, which therefore has to stay alive and unchanged until
    // the last line is built.
    std::vector<const JsonValue::Member*> members;
    for (const JsonValue::Member& member : properties.object())
        members.push_back(&member);
    // Orders the options by name, so the help doesn't depend on the order in which the schema was
    // put together.
    std::stable_sort(
        members.begin(), members.end(),
        [](const JsonValue::Member* a, const JsonValue::Member* b) { return a->first < b->first; });
    for (const JsonValue::Member* member : members) {
        const JsonValue* type = stringMember(member->second, u"type");
        const JsonValue* description = stringMember(member->second, u"description");
        QString line = QStringLiteral("  --") + dashed(member->first) + QStringLiteral(" <") +
                       (type ? type->toString() : QStringLiteral("value")) + QStringLiteral(">");
        if (required.contains(member->first))
            line += QStringLiteral(" (required)");
        line += QStringLiteral("  ") + (description ? description->toString() : QString());
        lines.append(line);
    }
    // The options added from here on aren't schema properties; parse handles them by name. The
    // conditions here have to match the ones there, or help would offer an option that parse
    // refuses.
    if (tool->name == QLatin1String("add_receipts") || tool->name == QLatin1String("update_receipts"))
        lines.append(
            QStringLiteral("  --set key=value  Instead of JSON, for one receipt. Repeat for each value."));
    if (tool->name == QLatin1String("update_receipts"))
        lines.append(QStringLiteral("  --receipt <id>  With --set: which receipt."));
    if (properties.find(u"data_base64"))
        lines.append(QStringLiteral("  --file <path>  Reads the file at the path, or from stdin with -."));
    return Parsed::help(lines.join(u'\n'));
}

Parsed parse(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return Parsed::help(generalHelp());
    // The first word is read without a check, which the test for an empty list above allows.
    const QString& command = arguments.first();
    if (command == QLatin1String("help"))
        return arguments.size() == 1 ? Parsed::help(generalHelp()) : commandHelp(arguments[1]);
    if (command == QLatin1String("mcp"))
        return Parsed::of(Parsed::Kind::mcp);
    const std::optional<AgentTool> tool = AgentCatalog::tool(underscored(command));
    if (!tool) {
        return Parsed::failure(
            QStringLiteral("Unknown command '%1'. Run 'tallyworth help' for the commands that exist.")
                .arg(command));
    }

    const JsonValue properties = propertiesOf(*tool);
    JsonValue args = JsonValue::Object{};
    // Pairs from --set are gathered apart from `args`, because they become one receipt only after
    // the last option has been seen.
    JsonValue setValues = JsonValue::Object{};
    std::optional<QString> setReceipt;
    std::optional<QString> file;

    const qsizetype n = arguments.size();
    qsizetype i = 1;
    while (i < n) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1String("--")))
            return Parsed::failure(
                QStringLiteral("'%1' isn't an option. Options start with --.").arg(argument));
        // Drops the leading "--" and takes either spelling, so --data-base64 finds the property
        // data_base64.
        const QString name = underscored(argument.mid(2));
        // Wins wherever it stands, provided the options before it were accepted; what follows
        // isn't looked at.
        if (name == QLatin1String("help"))
            return commandHelp(command);
        // Accepted without effect and without a value, hence the step of one; answers are JSON
        // anyway.
        if (name == QLatin1String("json")) {
            ++i;
            continue;
        }
        const JsonValue* declared = properties.find(name);
        // A property whose schema isn't an object can't state a type, so it is treated as not
        // declared.
        if (declared && declared->type() != JsonValue::Type::object)
            declared = nullptr;
        const JsonValue* typeValue = declared ? stringMember(*declared, u"type") : nullptr;
        const QString type = typeValue ? typeValue->toString() : QString();
        // A boolean may stand alone as a flag. It means true when it comes last or when another
        // option follows; otherwise the next word is its value. This has to come before the check
        // for a missing value, which would refuse a flag at the end.
        if (declared && type == QLatin1String("boolean") &&
            (i + 1 == n || arguments[i + 1].startsWith(QLatin1String("--")))) {
            args.insert(name, true);
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return Parsed::failure(QStringLiteral("--%1 needs a value.").arg(name));
        // For the other types the next word is taken as it is, even when it starts with "--".
        const QString& value = arguments[i + 1];

        if (name == QLatin1String("set")) {
            // Splits at the first "=", so "note=a=b" gives the key "note" and the value "a=b".
            const qsizetype equals = value.indexOf(u'=');
            if (equals < 0)
                return Parsed::failure(QStringLiteral("--set needs key=value, not '%1'.").arg(value));
            setValues.insert(value.left(equals), looseValue(value.mid(equals + 1)));
            i += 2;
            continue;
        }
        // Only the path is kept; commandMode reads the content later and stores it as data_base64.
        // A tool without that property falls through to the ordinary lookup.
        if (name == QLatin1String("file") && properties.find(u"data_base64")) {
            file = value;
            i += 2;
            continue;
        }
        if (name == QLatin1String("receipt") && tool->name == QLatin1String("update_receipts")) {
            setReceipt = value;
            i += 2;
            continue;
        }
        // Comes after the specially handled names, since those needn't be in the schema.
        if (!declared) {
            // The three-argument form of arg() fills all places in one pass, so a "%1" typed by
            // the user isn't replaced in turn.
            return Parsed::failure(QStringLiteral("%1 has no option --%2. Run 'tallyworth help %3'.")
                                       .arg(tool->name, name, command));
        }

        if (type == QLatin1String("integer")) {
            const std::optional<qint64> number = wholeNumber(value);
            if (!number)
                return Parsed::failure(QStringLiteral("--%1 needs a whole number.").arg(name));
            args.insert(name, static_cast<long long>(*number));
        } else if (type == QLatin1String("number")) {
            // The number goes on as text, not converted, so "48.38" keeps its exact decimal
            // digits.
            if (!startsWithNumber(value))
                return Parsed::failure(QStringLiteral("--%1 needs a number.").arg(name));
            args.insert(name, value);
        } else if (type == QLatin1String("boolean")) {
            // Letter case doesn't matter: "YES" is true. Anything besides these three words is
            // false.
            const QString lower = value.toLower();
            args.insert(name, lower == QLatin1String("1") || lower == QLatin1String("true") ||
                                  lower == QLatin1String("yes"));
        } else if (type == QLatin1String("array")) {
            // JSON is tried first, so an item that contains a comma can be given as ["a,b"]; other
            // text is split at its commas.
            std::optional<JsonValue> json = structuredJson(value);
            args.insert(name, json ? std::move(*json) : splitList(value));
        } else if (type == QLatin1String("object")) {
            std::optional<JsonValue> json = structuredJson(value);
            if (!json)
                return Parsed::failure(QStringLiteral("--%1 needs JSON.").arg(name));
            args.insert(name, std::move(*json));
        } else {
            // Strings end up here, as do properties that state no type or one not handled above.
            args.insert(name, value);
        }
        i += 2;
    }

    // A tool that takes no --set is refused here, after the loop, so a mistake in another option
    // is reported first.
    if (!setValues.object().empty()) {
        if (tool->name == QLatin1String("add_receipts")) {
            // --set merchant=Northway --set total=48.38 becomes {"receipts": [{"merchant":
            // "Northway", "total": "48.38"}]}.
            args.insert(QStringLiteral("receipts"), JsonValue::Array{std::move(setValues)});
        } else if (tool->name == QLatin1String("update_receipts")) {
            if (!setReceipt)
                return Parsed::failure(QStringLiteral("--set needs --receipt here."));
            // An update also says which receipt it changes, so the values sit one level deeper,
            // beside the id from --receipt.
            args.insert(QStringLiteral("updates"), JsonValue::Array{JsonValue::Object{
                                                       {QStringLiteral("receipt"), *setReceipt},
                                                       {QStringLiteral("values"), std::move(setValues)}}});
        } else {
            return Parsed::failure(QStringLiteral("%1 has no option --set.").arg(tool->name));
        }
    }

    // Runs after the --set values are folded in, so "receipts" or "updates" made from them count
    // as given. Only presence is tested, not the value.
    for (const QString& required : requiredOf(*tool)) {
        if (!args.find(required)) {
            return Parsed::failure(
                QStringLiteral("%1 needs --%2. Run 'tallyworth help %1'.").arg(command, dashed(required)));
        }
    }

    // From here `args` and `file` are moved out, so nothing may use them afterwards.
    Parsed call = Parsed::of(Parsed::Kind::call);
    call.tool = *tool;
    call.arguments = std::move(args);
    call.file = std::move(file);
    return call;
}

} // namespace qb::agent::AgentArguments
