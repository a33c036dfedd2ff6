/*
 * Builds the texts for setting up an agent from one executable path, quoting it for the commands a
 * shell reads and leaving it to the JSON writer for the settings entry.
 */
#include "AgentSetup.h"

#include "Platform/Foundation/Json.h"

#include <QCoreApplication>

namespace qb::ui {

QString AgentSetup::shellQuoted(const QString& text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QList<AgentSetup> AgentSetup::lines(const QString& executable)
{
    using foundation::JsonValue;
    const auto tr = [](const char* text) { return QCoreApplication::translate("qb::ui::AgentSetup", text); };
    const QString exe = shellQuoted(executable);
    foundation::json::WriteOptions options;
    options.escapesSlashes = false;
    // Takes the raw path, not the quoted one: no shell reads this text, and shell quotes would
    // become part of the command's name.
    const QString json = QString::fromUtf8(foundation::json::write(
        JsonValue::Object{
            {QStringLiteral("mcpServers"),
             JsonValue::Object{{QStringLiteral("tallyworth"),
                                JsonValue::Object{{QStringLiteral("command"), executable},
                                                  {QStringLiteral("args"), JsonValue::Array{u"mcp"}}}}}}},
        options));
    return {
        {tr("Claude Code"), tr("Paste in Terminal."),
         QStringLiteral("claude mcp add --scope user tallyworth -- %1 mcp").arg(exe)},
        {tr("Codex"), tr("Paste in Terminal."),
         QStringLiteral("codex mcp add tallyworth -- %1 mcp").arg(exe)},
        {tr("Other MCP Apps"), tr("Add to the app's MCP settings."), json},
        {tr("Command Line"), tr("Paste in Terminal, then run tallyworth help."),
         QStringLiteral("sudo ln -sf %1 /usr/local/bin/tallyworth").arg(exe)},
    };
}

} // namespace qb::ui
