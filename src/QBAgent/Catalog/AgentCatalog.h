#pragma once

#include "AgentTool.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace qb::agent {

// The one table of commands agents can run, with the vocabulary the
// application's commands share. It describes; it runs nothing.
namespace AgentCatalog {

// The fifteen tools in catalogue order, each with the "library" argument
// where it takes one. Built afresh on every call.
QList<AgentTool> tools();
// The tool named exactly `name` (case-sensitive, no trimming); none otherwise.
std::optional<AgentTool> tool(const QString& name);
// The tools without the "library" argument.
QList<AgentTool> makeTools();
// `tool` with "library" added to its properties, unless it is one of
// toolsWithoutLibrary().
AgentTool withLibraryArgument(AgentTool tool);
// {"list_libraries", "undo"}: they take no library and their answers name none.
const QSet<QString>& toolsWithoutLibrary();

// Schema builders.
foundation::JsonValue objectSchema(foundation::JsonValue::Object properties,
                                   const QStringList& required = {});
foundation::JsonValue enumSchema(const QStringList& values, const QString& description);
foundation::JsonValue listSchema(const QString& description);
foundation::JsonValue::Object filterProperties();
foundation::JsonValue::Object fileProperties();

// The 27 receipt value keys with their help, in order.
const QList<std::pair<QString, QString>>& fieldHelp();
const QStringList& sortValues();
const QStringList& scopes();

// What the MCP server tells an agent before anything else.
QString instructions();

} // namespace AgentCatalog

} // namespace qb::agent
